// The control state: the one record of configuration, monitor geometry, device presence and
// run-time state that every part of the program reads and writes, through the core that holds it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AimFilter.h"
#include "Configuration.h"
#include "DesktopInput.h"

namespace vx {

using TButtonStates = std::array<bool, kButtonCount + 1>; // [1..19]; [0] unused

// One gun's run-time state.
struct TGunState {
    int AimX = 0; // desktop point of the last aim
    int AimY = 0;
    bool AimValid = false; // the gun points at the monitor
    // The desktop point the gun points at: the aim before a game area spreads it (the same
    // without one). The crosshair stands here, on the picture, where the player sees it.
    int ScreenX = 0;
    int ScreenY = 0;
    TButtonStates ButtonState{};
    // The last aim fell outside the GameArea: on-screen buttons act as off-screen ones.
    bool OutsideArea = false;
    TAimFilter Filter; // the aim's smoothing, when Smoothing is on
    // DisplayID_<gun>: the monitor the gun aims at where it is not DisplayID's, in desktop pixels,
    // and the size its headset is told of it, in metres (0: ScreenWidthCM's and ScreenHeightCM's).
    std::optional<TRect> OwnMonitor;
    double OwnScaleX = 0.0, OwnScaleY = 0.0;
};

// A client connection, as the record of held buttons knows it; kNoClient for callers that keep
// no record of their own.
using TClientId = uint64_t;
constexpr TClientId kNoClient = 0;

// Who a message acts for: the client it came from, the controller number it gives, and the gun
// that controller drives.
struct TMsgContext {
    TClientId Client = kNoClient;
    int Controller = 0; // -1 when the message's character is not a digit
    int Gun = 1;
    // The gun's own controller: its buttons and its joystick axes reach the gun's devices. Any
    // other controller still aims the gun's pointer and fills its circles.
    bool Owner = false;
};

// What a button produces on the desktop.
struct TOutput {
    enum TKind : uint8_t { NoOutput, Key, MouseButton, JoyButton } Kind = NoOutput;
    int Device = 0; // MouseButton: the gun whose pointer clicks; JoyButton: the joystick device
    int Code = 0;   // Key: the virtual-key code; MouseButton: 1..3 (0: only the move); JoyButton: 1..19
    bool operator==(const TOutput&) const = default;
};

// One held button: who pressed it and how, so that it is let go the same way.
struct THeldButton {
    enum TPath : uint8_t { MouseClick, GunButton } Path = GunButton;
    TMsgContext By;
    int Index = 0;
    TOutput Output;
};

// An on-screen button pressed beside the game area, which became off-screen button Index + 10:
// its release goes the same way wherever the aim is by then.
struct TOutsidePress {
    TMsgContext By;
    int Index = 0;
};

// A press let go when its headset came back on a new link (Client): the new link's own release of
// it is that same release, and sends nothing again.
struct TReleasedPress {
    TClientId Client = kNoClient;
    int Controller = 0;
    int Index = 0; // as held: on-screen button, or off-screen button + 10
};

// A player that found every gun taken, waiting for one.
struct TWaitingPlayer {
    TClientId Client = kNoClient;
    std::string Address;
};

struct TVexlaronVariables : TConfiguration {
    // Geometry of the chosen monitor.
    int MonitorLeft = 0;
    int MonitorTop = 0;
    int MonitorWidth = 1920;
    int MonitorHeight = 1200;
    // The primary monitor's units of absolute mouse records per pixel.
    double AbsScaleX = 0.0;
    double AbsScaleY = 0.0;
    // Where more monitors make the desktop larger than the primary one, absolute moves span the
    // whole desktop: their units per pixel there, and the desktop point of units 0,0.
    struct TVirtualDesk {
        bool On = false;
        double ScaleX = 0.0, ScaleY = 0.0;
        int Left = 0, Top = 0;
    } VirtualDesk;

    std::string AppPath;

    // Run-time state.
    int GunId = 0;
    int LastX = 0;
    int LastY = 0;
    // The relative mode's origin is stale (a start, a change of mode): the next aim becomes it.
    bool RelativeRestart = true;
    bool OverlayShowing = false;
    bool MenuPending = false;
    uint32_t MenuPressTick = 0;
    int MsgCount = 0;
    bool FirstStart = true;
    std::array<TGunState, kMaxGuns + 1> GunState{}; // [1..kMaxGuns]; [0] unused
    std::vector<THeldButton> Held;                  // in the order they were pressed
    std::vector<TOutsidePress> OutsidePresses;
    std::vector<TReleasedPress> ReleasedAtReturn;
    // Players = headsets: the client that has each gun (kNoClient: free), and where it is.
    std::array<TClientId, kMaxGuns + 1> GunPlayer{};
    std::array<std::string, kMaxGuns + 1> PlayerAddress{};
    std::vector<TWaitingPlayer> WaitingPlayers; // the one waiting longest first
    std::string ActiveProfile;                  // the settings profile in use, "" for the base settings
    bool ProfilesInUse = false; // the settings file has profiles (the overlay names the one in use)
};

// The control state as a fresh program has it, with the configuration a file without keys gives.
TVexlaronVariables InitialVariables();

// The gun whose aim is the desktop's one cursor: the relative mode, the cursor warps and the
// joystick mode's calibration cursor are its.
constexpr int kCursorGun = 1;

} // namespace vx
