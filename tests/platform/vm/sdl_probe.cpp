// What a game that uses SDL sees of the joysticks: one line per joystick, its name, whether SDL
// offers it as a game controller, and that controller's mapping.
#include <SDL.h>
#include <cstdio>

int main(void) {
    if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        std::printf("SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const int controller = SDL_IsGameController(i);
        char* mapping = controller ? SDL_GameControllerMappingForDeviceIndex(i) : nullptr;
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        std::printf("joystick %s|controller %d|buttons %d|axes %d|mapping %s\n", SDL_JoystickNameForIndex(i),
                    controller, joystick ? SDL_JoystickNumButtons(joystick) : -1,
                    joystick ? SDL_JoystickNumAxes(joystick) : -1, mapping ? mapping : "");
        if (joystick) SDL_JoystickClose(joystick);
        SDL_free(mapping);
    }
    SDL_Quit();
    return 0;
}
