// What the settings file configures: the control state's configuration fields, one record per
// gun, and what the program needs beyond the control state (who may connect, where input goes).
// Every field starts at zero; its default is the settings table's, applied by the reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LinkOptions.h"

namespace vx {

constexpr int kButtonCount = 19;    // button indices are 1..19
constexpr int kMaxGuns = 4;         // guns are numbered 1..kMaxGuns
constexpr int kNoMenuButton = -100; // MenuButtonNum when no button is the menu button

using TKeyMap = std::array<uint8_t, kButtonCount + 1>; // [1..19]; [0] unused

inline bool IsButtonIndex(int pIndex) {
    return pIndex >= 1 && pIndex <= kButtonCount;
}
inline bool IsGunNumber(int pGun) {
    return pGun >= 1 && pGun <= kMaxGuns;
}

// One gun's configuration.
struct TGunConfig {
    int VJOY_ID = 0;              // VJOY<gun>_ID: its virtual joystick device; negative for none
    bool UseKeyboardKeys = false; // its buttons become keys or mouse buttons through KeyMap
    TKeyMap KeyMap{};             // key code per button index
    bool JoyPresent = false;      // set at start-up when its joystick was opened
    // DisplayID_<gun>: a monitor of its own to aim at (two players at two screens); none: the one
    // DisplayID names.
    std::optional<int> DisplayID;
    // Rumble_<gun>: the emulator output that pulses its controller on the headset page, "" none.
    std::string Rumble;
};

// Who drives which gun: controller n gun n (one headset, its two hands), or each connection a gun
// of its own (a headset per player) whose controller 1 drives it.
enum class TPlayers { Hands, Headsets };

// What a virtual joystick looks like to games where the program makes the device (uinput): 19
// plain buttons, or a standard gamepad that game-controller interfaces (SDL's) map by themselves.
enum class TJoystickKind { Generic, Gamepad };

// The part of the monitor the game's picture covers, in percent of the monitor: the whole of it,
// or a part (a 4:3 or letterboxed picture) over which the aim is spread as over the whole.
struct TGameArea {
    bool Full = true;
    double X = 0, Y = 0, W = 100, H = 100;
    bool operator==(const TGameArea&) const = default;
};

// The aim point's smoothing: none, or the One Euro filter with its three parameters.
enum class TSmoothing { Off, OneEuro };
struct TSmoothingParams {
    double MinCutoff = 0; // Hz: the cut-off while the aim holds still
    double Beta = 0;      // how fast the cut-off rises with speed (per pixel per second)
    double DCutoff = 0;   // Hz: the cut-off of the speed estimate
};

// ScreenWidthCM=auto's and ScreenHeightCM=auto's size, in metres, of a monitor that reports none.
constexpr double kUnmeasuredMetres = 1.0;

// How gun 1's aim moves the cursor; the numbers are the original configuration's.
enum class TMouseMode : int {
    Unset = 0,    // before the settings are read
    Absolute = 1, // to the aimed pixel
    Delta = 2,    // by the aim's change since the last message ("delta")
    Joystick = 3, // the virtual joystick's axes instead
};

struct TConfiguration {
    int ServerType = 0;
    int ServerPort = 0;
    int DisplayID = 0;
    double ScaleX = 0.0;
    double ScaleY = 0.0;
    // ScreenWidthCM / ScreenHeightCM = auto: the scale comes from the size the monitor reports,
    // kUnmeasuredMetres where it reports none.
    bool ScaleXAuto = false;
    bool ScaleYAuto = false;
    double RotZ = 0.0;
    double CalibDist = 0.0;
    int FPS = 0;
    bool UseVJoyButtons = false;
    bool UseVJoyAxis = false;
    int MenuButtonNum = 0;
    int Guns = 0; // how many guns there are, 1..kMaxGuns
    TPlayers Players = TPlayers::Hands;
    TJoystickKind JoystickKind = TJoystickKind::Generic;
    // The aim's options, which the overlay's controls also change while the program runs.
    TMouseMode MouseMode = TMouseMode::Unset;
    bool Aspect43 = false;
    bool OnlyMouseX = false;
    bool OnlyMouseY = false;
    TGameArea GameArea;
    TSmoothing Smoothing = TSmoothing::Off;
    TSmoothingParams Smooth;
    bool Crosshair = false;                           // each gun's aim shown while the overlay is hidden
    std::array<TGunConfig, kMaxGuns + 1> GunConfig{}; // [1..kMaxGuns]; [0] unused

    TGunConfig& Gun(int pGun) { return GunConfig[static_cast<size_t>(pGun)]; }
    const TGunConfig& Gun(int pGun) const { return GunConfig[static_cast<size_t>(pGun)]; }
};

// What the file holds beyond the control state.
struct TAppSettings {
    TLinkOptions Link;
    std::string InputBackend; // lower case; "auto" chooses
    std::string MameOutputs;  // host:port of an emulator's output server; "" for none
};

} // namespace vx
