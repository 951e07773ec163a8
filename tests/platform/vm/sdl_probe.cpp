// What a game that uses SDL sees of the joysticks.
//   sdl_probe            one line per joystick: its name, whether SDL offers it as a game
//                        controller, that controller's name and mapping
//   sdl_probe watch S    opens every game controller, prints each one's sticks as they rest,
//                        "ready", then for S seconds each button and trigger as SDL names it
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int List() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const int controller = SDL_IsGameController(i);
        // SDL allocates the mapping string for the caller, who frees it below; the name stays
        // SDL's own. SDL_free accepts the null of a joystick that is no controller.
        char* mapping = controller ? SDL_GameControllerMappingForDeviceIndex(i) : nullptr;
        const char* name = controller ? SDL_GameControllerNameForIndex(i) : nullptr;
        // The button and axis counts need an open joystick. If it cannot be opened the line is
        // still printed, with -1 for both.
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        std::printf("joystick %s|controller %d|buttons %d|axes %d|name %s|mapping %s\n",
                    SDL_JoystickNameForIndex(i), controller, joystick ? SDL_JoystickNumButtons(joystick) : -1,
                    joystick ? SDL_JoystickNumAxes(joystick) : -1, name ? name : "", mapping ? mapping : "");
        if (joystick) SDL_JoystickClose(joystick);
        SDL_free(mapping);
    }
    return 0;
}

// Events carry an instance id, not the device index used for opening. The lookup finds only
// controllers that are open, and gives "?" for others.
const char* NameOf(SDL_JoystickID pId) {
    SDL_GameController* c = SDL_GameControllerFromInstanceID(pId);
    return c ? SDL_JoystickName(SDL_GameControllerGetJoystick(c)) : "?";
}

int Watch(int pSeconds) {
    std::vector<SDL_GameController*> open;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (SDL_GameController* c = SDL_GameControllerOpen(i)) open.push_back(c);
    // Reads the devices' current state once, so the axes below have their values before any event
    // has been handled.
    SDL_GameControllerUpdate();
    for (SDL_GameController* c : open)
        std::printf("rest %s leftx %d lefty %d rightx %d righty %d\n",
                    SDL_JoystickName(SDL_GameControllerGetJoystick(c)),
                    SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                    SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY),
                    SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX),
                    SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    std::printf("ready\n");
    // Output to a pipe is buffered in full, so without the flush a program waiting for "ready"
    // would not see it until much later.
    std::fflush(stdout);
    const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(pSeconds) * 1000;
    SDL_Event e;
    while (SDL_GetTicks() < end) {
        // Waits at most 100 ms at a time, so the end time is checked even when nothing is pressed.
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
            std::printf(
                "button %s %s %d\n", NameOf(e.cbutton.which),
                SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button)),
                e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0);
        } else if (e.type == SDL_CONTROLLERAXISMOTION && (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                                                          e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) {
            std::printf("axis %s %s %d\n", NameOf(e.caxis.which),
                        SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis)),
                        e.caxis.value);
        } else {
            // Stick movements and all other events print nothing, so there is nothing to flush.
            continue;
        }
        std::fflush(stdout);
    }
    // The controllers have to be closed before main calls SDL_Quit.
    for (SDL_GameController* c : open)
        SDL_GameControllerClose(c);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        std::printf("SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    // Anything but "watch" with exactly one more argument gives the list. atoi makes 0 of a text
    // that is no number, so the watch then ends right after "ready".
    const int rc = argc == 3 && std::strcmp(argv[1], "watch") == 0 ? Watch(std::atoi(argv[2])) : List();
    SDL_Quit();
    return rc;
}
