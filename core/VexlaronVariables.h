// The control state: the one process-wide record of configuration, monitor geometry, device
// presence and run-time state that every part of the program reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace vx {

constexpr int kButtonCount = 19;    // button indices are 1..19
constexpr int kNoMenuButton = -100; // MenuButtonNum when no button is the menu button

// Gun 2's own aim and buttons while Guns = 2; gun 1's are the control state's AimX, AimY,
// AimValid and ButtonState.
struct TGunState {
    int AimX = 0;
    int AimY = 0;
    bool AimValid = false;
    std::array<bool, kButtonCount + 1> ButtonState{}; // [1..19]; [0] unused
};

struct TVexlaronVariables {
    // Configuration, from the settings file.
    int ServerType = 1;
    int ServerPort = 8889;
    int DisplayID = -1;
    double ScaleX = 0.0;
    double ScaleY = 0.0;
    double RotZ = 0.0;
    double CalibDist = 0.0;
    int FPS = 0;
    int VJOY1_ID = -1;
    int VJOY2_ID = -1;
    bool UseVJoyButtons = false;
    bool UseVJoyAxis = false;
    bool UseKeyboardKeys = false;
    int MenuButtonNum = 5;
    std::array<uint8_t, kButtonCount + 1> KeyMap{}; // [1..19]; [0] unused
    // 2 makes controller 2 a gun of its own, with the key map and joystick below.
    int Guns = 1;
    bool UseKeyboardKeys2 = false;
    std::array<uint8_t, kButtonCount + 1> KeyMap2{}; // [1..19]; [0] unused

    // Geometry of the chosen monitor.
    int MonitorLeft = 0;
    int MonitorTop = 0;
    int MonitorWidth = 1920;
    int MonitorHeight = 1200;
    double AbsScaleX = 0.0;
    double AbsScaleY = 0.0;

    // Devices and paths.
    bool Joy1Present = false;
    bool Joy2Present = false;
    std::string AppPath;

    // Run-time state.
    int GunId = 0;
    int MouseMode = 1; // 1 absolute, 2 relative ("delta"), 3 joystick axis
    bool Aspect43 = false;
    bool OnlyMouseX = false;
    bool OnlyMouseY = false;
    int AimX = 0;
    int AimY = 0;
    int LastX = 0;
    int LastY = 0;
    bool AimValid = false;
    bool OverlayShowing = false;
    bool MenuPending = false;
    uint32_t MenuPressTick = 0;
    int MsgCount = 0;
    std::array<bool, kButtonCount + 1> ButtonState{}; // [1..19]; [0] unused
    bool FirstStart = true;
    TGunState Gun2;
};

extern TVexlaronVariables Vars;

// Guards every run-time field of Vars. Message handling holds it for a whole message; UI
// handlers take it to touch run-time fields. Taken before the server's connection-list lock.
std::mutex& VarsLock();

inline bool IsButtonIndex(int pIndex) {
    return pIndex >= 1 && pIndex <= kButtonCount;
}

// The gun a controller drives: controller 2 is gun 2 while Guns = 2; every other controller
// drives gun 1 as with one gun.
inline int GunOf(int pController) {
    return Vars.Guns == 2 && pController == 2 ? 2 : 1;
}

// The button states shown for a controller's gun.
inline std::array<bool, kButtonCount + 1>& ButtonStateOf(int pController) {
    return GunOf(pController) == 2 ? Vars.Gun2.ButtonState : Vars.ButtonState;
}

} // namespace vx
