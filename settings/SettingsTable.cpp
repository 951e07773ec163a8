/*
 * Defines the settings as one table of rows, each with its section, key pattern, type, default,
 * bounds, a setter, a help text and whether it can change while the program runs. Reading code
 * walks SettingsTable, expands a pattern such as Keys<n>_<gun> for a gun and an index, and calls
 * the row's setter with a value that has already been parsed and checked. The setters therefore
 * convert units and words but do not validate. A row may also have a shipped value, which
 * ShippedValue prefers to the default that a missing key gets.
 */
#include "SettingsTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

#include "NumberText.h"
#include "Text.h"

namespace vx {

namespace {

using T = TSettingType;
using B = TOutOfBounds;
// Default-built bounds for the rows that state no range of their own. Choice, area and measure
// rows pass them too, but Bound checks those by their words, by parsing or against zero and does
// not look here. A change to the defaults of TBounds reaches all rows that use this.
constexpr TBounds kAny{};

// The shipped key map: a light gun as emulators' default keys expect one. The trigger shoots and,
// beside the screen, reloads the way MAME's offscreen_reload and the PC light-gun games do (the
// right button); the face buttons are each player's start and coin keys, the stick MAME's
// joystick keys of that player; the menu button (5) sends nothing, so holding it for the overlay
// does nothing in the game.
const char* LightGunKey(int pGun, int pIndex) {
    // The three tables are indexed by gun number less one. Should kMaxGuns grow, they would still
    // compile, but the added guns would get null pointers, so all three have to be extended along
    // with it.
    static constexpr std::array<const char*, kMaxGuns> kStart = {"Digit1", "Digit2", "Digit3", "Digit4"};
    static constexpr std::array<const char*, kMaxGuns> kCoin = {"Digit5", "Digit6", "Digit7", "Digit8"};
    // The order within a gun, up, down, left, right, is that of button indices 6 to 9, and the
    // lookup below depends on it.
    static constexpr std::array<std::array<const char*, 4>, kMaxGuns> kStick = {{
        {"Up", "Down", "Left", "Right"},
        {"R", "F", "D", "G"},
        {"I", "K", "J", "L"},
        {"Keypad8", "Keypad2", "Keypad4", "Keypad6"},
    }};
    // Clamped before one is taken away, so a gun number of 0 gives gun 1's keys instead of
    // wrapping round to a huge index, and a number above kMaxGuns gives the last gun's.
    const size_t gun = static_cast<size_t>(std::clamp(pGun, 1, kMaxGuns) - 1);
    // Has to come before the folding below, which would turn 11 into 1 and give the left button,
    // as for a shot on the screen.
    if (pIndex == 11) return "MouseRight";                 // the trigger beside the screen
    // Index 14 folds to 4 and gives the coin key, 16 folds to 6 and gives the stick's up key.
    // Index 10 is not folded and ends at None.
    const int button = pIndex > 10 ? pIndex - 10 : pIndex; // otherwise beside it as on it
    if (button == 1) return "MouseLeft";
    if (button == 2) return "MouseRight";
    if (button == 3) return kStart[gun];
    if (button == 4) return kCoin[gun];
    // Button 8 of gun 2 takes entry 2 of the second row, "D".
    if (button >= 6 && button <= 9) return kStick[gun][static_cast<size_t>(button - 6)];
    // Reached by 5 and 15, the menu button on and beside the screen, and by indices with no use
    // here, such as 0, 10 and 20.
    return "None";
}

// clang-format off
const std::array kRows = {
    // [MAIN]
    TSettingRow{"MAIN", "ServerType", T::Integer, "1", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.ServerType = v.Integer; },
        "1 starts the WebSocket aim server; any other value starts none", false},
    TSettingRow{"MAIN", "ServerPort", T::Integer, "8889", {1, 65535, B::Refuse},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.ServerPort = v.Integer; },
        "TCP port the aim server listens on", false},
    TSettingRow{"MAIN", "BindAddress", T::Text, "", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.BindAddress = v.Text; },
        "the one local address to listen on; empty listens on every address, IPv4 and IPv6", false},
    TSettingRow{"MAIN", "AllowFrom", T::Text, "lan", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.AllowFrom = v.Text; },
        "who may connect: lan (this machine and the home network), local (this machine only), any, or a "
        "comma-separated list of addresses and ranges such as 192.168.1.0/24, fd00::/8", false},
    // At least one client, and few enough that a flood of connections cannot exhaust threads.
    TSettingRow{"MAIN", "MaxClients", T::Integer, "16", {1, 256, B::Refuse},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.MaxClients = v.Integer; },
        "at most this many clients at once (1 to 256); more are refused at their handshake", false},
    // Every peer the home network lets in could otherwise take all of MaxClients.
    TSettingRow{"MAIN", "MaxClientsPerAddress", T::Integer, "4", {1, 256, B::Refuse},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.MaxClientsPerAddress = v.Integer; },
        "at most this many of them from one address (1 to 256)", false},
    TSettingRow{"MAIN", "Approval", T::Choice, "ask", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.Approval = v.Text == "ask"; },
        "ask: a headset on another machine plays once the player allowed it on this PC (and is remembered); off: "
        "every client AllowFrom lets in plays at once (a closed network, a cabinet)", false, "ask|off"},
    TSettingRow{"MAIN", "AllowedOrigins", T::Text, "", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.AllowedOrigins = CommaList(v.Text); },
        "web page origins allowed to connect, comma-separated (* for any); native clients send none and may",
        false},
    TSettingRow{"MAIN", "InputBackend", T::Text, "auto", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.InputBackend = NormalBackendName(v.Text); },
        "where input goes: auto, windows, uinput, xtest, or log (print instead of injecting)", false},
    TSettingRow{"MAIN", "Guns", T::Integer, "1", {1, kMaxGuns, B::Refuse},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.Guns = v.Integer; },
        "how many guns, 1 to 4; each gun after the first has its own pointer device under uinput, its own "
        "joystick (VJOY<gun>_ID) on Windows, and its own keys (Keys1_<gun> .. Keys19_<gun>)", true},
    TSettingRow{"MAIN", "MameOutputs", T::Text, "", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.MameOutputs = v.Text; },
        "host:port of an emulator's output server (MAME's -output network: 127.0.0.1:8000), whose game "
        "chooses the profile; empty for none", false},
    TSettingRow{"MAIN", "Players", T::Choice, "hands", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) {
            // ApplyKey refuses words outside the row's choices before it calls Set, so the other
            // branch stands for hands. A new choice needs its own test here as well as its word in
            // the list, or it would be taken as hands.
            t.Config.Players = v.Text == "headsets" ? TPlayers::Headsets : TPlayers::Hands;
        },
        "hands: controller n drives gun n (one headset, both hands); headsets: each headset that connects "
        "takes the lowest free gun and drives it with its controller 1", false, "hands|headsets"},
    TSettingRow{"MAIN", "Tls", T::Choice, "on", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.Tls = v.Text == "on"; },
        "on also speaks TLS on ServerPort: the headset page at https:// and its wss:// link, beside ws://; off "
        "speaks plain HTTP and ws:// only", false, "on|off"},
    TSettingRow{"MAIN", "TlsCertificate", T::Text, "", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.TlsCertificate = v.Text; },
        "a PEM certificate of your own for TLS (one from a local CA, its chain after it); empty: the program's "
        "own, made at the first start and kept in the user's configuration folder", false},
    TSettingRow{"MAIN", "TlsKey", T::Text, "", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.App.Link.TlsKey = v.Text; },
        "the unencrypted PEM key of TlsCertificate", false},

    // [MONITOR]
    TSettingRow{"MONITOR", "DisplayID", T::Integer, "-1", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.DisplayID = v.Integer; },
        "monitor to aim at, by its number from 0; -1 is the primary monitor", true},
    TSettingRow{"MONITOR", "DisplayID_<gun>", T::Monitor, "same", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int g, int) {
            // No value means that the gun follows DisplayID, which differs from a stored -1, the
            // primary monitor. The test is on Text because same leaves Integer unparsed.
            t.Config.Gun(g).DisplayID = v.Text == "same" ? std::nullopt : std::optional<int>(v.Integer);
        },
        "monitor gun <gun> aims at, by its number (-1 the primary), where it is not DisplayID's: same. Its "
        "headset is told the size that monitor reports, or ScreenWidthCM and ScreenHeightCM where it reports "
        "none", true},
    TSettingRow{"MONITOR", "ScreenWidthCM", T::Measure, "100", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) {
            // Assigned in both cases, so a number read later, from a profile for example, also
            // turns auto off again.
            t.Config.ScaleXAuto = v.Text == "auto";
            // Centimetres become metres: 100 is stored as 1, and 52.5 as 0.525. With auto no
            // number was parsed, so ScaleXAuto has to be looked at before ScaleX is used as a
            // size. The row ships auto, while a file without the key gets 100.
            t.Config.ScaleX = v.Decimal / 100;
        },
        "visible width of that monitor in centimetres, or auto for the size the monitor reports", true,
        nullptr, "auto"},
    TSettingRow{"MONITOR", "ScreenHeightCM", T::Measure, "100", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) {
            // Width and height are separate settings, so one can be auto while the other has a
            // fixed size.
            t.Config.ScaleYAuto = v.Text == "auto";
            // In metres like ScaleX; Bound has refused zero and negative sizes, so a height that
            // was given as a number is above 0.
            t.Config.ScaleY = v.Decimal / 100;
        },
        "visible height of that monitor in centimetres, or auto for the size the monitor reports", true,
        nullptr, "auto"},
    TSettingRow{"MONITOR", "ScreenZDegrees", T::Decimal, "0", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.RotZ = v.Decimal; },
        "tilt of the monitor in degrees", true},
    TSettingRow{"MONITOR", "CalibrateDistCM", T::Decimal, "30", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.CalibDist = v.Decimal / 100; },
        "distance from the monitor at which you calibrate, in centimetres", true},
    // The aim's options: the overlay's controls change them too while the program runs, until the
    // next profile change.
    TSettingRow{"MONITOR", "MouseMode", T::Choice, "absolute", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) {
            // The value is set for all three words, absolute included, so a profile can return to
            // absolute from a base that uses another mode.
            t.Config.MouseMode = v.Text == "delta"      ? TMouseMode::Delta
                                 : v.Text == "joystick" ? TMouseMode::Joystick
                                                        : TMouseMode::Absolute;
        },
        "how the aim moves the pointer: absolute, delta (relative moves), or joystick (the first gun's "
        "joystick axes)", true, "absolute|delta|joystick"},
    TSettingRow{"MONITOR", "Aspect43", T::Flag, "0", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.Aspect43 = v.Integer == 1; },
        "1 squeezes the horizontal aim into the centred 4:3 part of the monitor (absolute moves)", true},
    TSettingRow{"MONITOR", "OnlyMouseX", T::Flag, "0", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.OnlyMouseX = v.Integer == 1; },
        "1 moves only along x (y stays at 10) while the overlay is hidden", true},
    TSettingRow{"MONITOR", "OnlyMouseY", T::Flag, "0", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.OnlyMouseY = v.Integer == 1; },
        "1 moves only along y (x stays at 10) while the overlay is hidden; OnlyMouseX wins", true},
    TSettingRow{"MONITOR", "GameArea", T::Area, "full", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.GameArea = *ParseGameArea(v.Text); },
        "the part of the monitor the game's picture covers: full, or x,y,w,h in percent (12.5,0,75,100 for a 4:3 "
        "picture on a 16:10 monitor); the aim is spread over it, and outside it is off screen", true},
    TSettingRow{"MONITOR", "Smoothing", T::Choice, "off", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) {
            // Only the choice of filter is made here. The three Smooth values have rows of their
            // own and are stored even when this is off.
            t.Config.Smoothing = v.Text == "oneeuro" ? TSmoothing::OneEuro : TSmoothing::Off;
        },
        "smoothing of each gun's aim: off, or oneeuro (the One Euro filter)", true, "off|oneeuro"},
    TSettingRow{"MONITOR", "SmoothMinCutoff", T::Decimal, "0.5", {0.01, 100, B::Refuse},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.Smooth.MinCutoff = v.Decimal; },
        "the filter's cut-off in Hz while the aim holds still: lower is stiller, and lags more", true},
    TSettingRow{"MONITOR", "SmoothBeta", T::Decimal, "0.007", {0, 10, B::Refuse},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.Smooth.Beta = v.Decimal; },
        "how much the cut-off rises with the aim's speed (per pixel per second): higher lags less in fast moves",
        true},
    TSettingRow{"MONITOR", "SmoothDCutoff", T::Decimal, "3", {0.01, 100, B::Refuse},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.Smooth.DCutoff = v.Decimal; },
        "the cut-off in Hz of the filter's speed estimate", true},
    TSettingRow{"MONITOR", "Crosshair", T::Flag, "0", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.Crosshair = v.Integer == 1; },
        "1 shows a crosshair at each gun's aim, in its marker's colour, while the overlay is hidden", true},

    // [VRHEADSET]
    TSettingRow{"VRHEADSET", "UpdateRateFPS", T::Integer, "60", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.FPS = v.Integer; },
        "updates per second the headset client is asked to send", true},
    TSettingRow{"VRHEADSET", "Rumble_<gun>", T::Text, "", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int g, int) { t.Config.Gun(g).Rumble = v.Text; },
        "an emulator output (MameOutputs) whose turning on pulses the controller that drives gun <gun>, on the "
        "headset page: a gun's recoil; empty for none", true},

    // [KEYS]
    TSettingRow{"KEYS", "VJOY<gun>_ID", T::Integer, "-1", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int g, int) { t.Config.Gun(g).VJOY_ID = v.Integer; },
        "virtual joystick device of gun <gun>, -1 for none: its buttons with useVJOYButtons=1, and for a gun "
        "after the first its aim where the desktop has a single pointer (Windows)", true},
    TSettingRow{"KEYS", "useVJOYButtons", T::Flag, "0", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.UseVJoyButtons = v.Integer == 1; },
        "1 opens the virtual joysticks and sends each gun's buttons to its joystick", true},
    TSettingRow{"KEYS", "JoystickKind", T::Choice, "generic", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) {
            // This row is marked as not live, unlike most of its section: a different value in a
            // file read again is reported by FixedKeysChanged.
            t.Config.JoystickKind = v.Text == "gamepad" ? TJoystickKind::Gamepad : TJoystickKind::Generic;
        },
        "Linux: the virtual joysticks as 19 plain buttons (generic), or as a standard gamepad (gamepad) "
        "that games using SDL's game controllers offer", false, "generic|gamepad"},
    TSettingRow{"KEYS", "useVJOYAxis", T::Flag, "0", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.UseVJoyAxis = v.Integer == 1; },
        "1 lets the overlay's hidden controls switch the aim to the joystick axes", true},
    // A number that can name no button index, itself or plus ten, names none; kept small so the
    // "plus ten" of the menu test cannot overflow.
    TSettingRow{"KEYS", "MenuButtonNum", T::Integer, "5", {-9, kButtonCount, B::Replace, kNoMenuButton},
        [](TSettingTarget& t, const TSettingValue& v, int, int) { t.Config.MenuButtonNum = v.Integer; },
        "the controller button that shows and hides the overlay (held 2.5 s to show)", true},
    TSettingRow{"KEYS", "useKeyboardKeys_<gun>", T::Flag, "1", kAny,
        [](TSettingTarget& t, const TSettingValue& v, int g, int) {
            // Flags have no range check, so just 1 turns this on; 0, 2 or -1 turn it off without
            // an error.
            t.Config.Gun(g).UseKeyboardKeys = v.Integer == 1;
        },
        "1 turns gun <gun>'s buttons into the keys below when no joystick takes them", true},
    TSettingRow{"KEYS", "Keys<n>_<gun>", T::Key, "A", {0, 255, B::LowByte},
        [](TSettingTarget& t, const TSettingValue& v, int g, int n) {
            // The LowByte policy has brought the code into 0 to 255 before this, so the cast loses
            // nothing: 321 arrives as 65. The index is used as it stands, with nothing subtracted,
            // so KeyMap needs a slot for the highest n itself. A missing key gives A, but the
            // shipped value comes from LightGunKey, for example MouseLeft for Keys1_1.
            t.Config.Gun(g).KeyMap[static_cast<size_t>(n)] = static_cast<uint8_t>(v.Integer);
        },
        "gun <gun>, per button index: a key's name (A, Space, Up, F1, LeftCtrl, Keypad5, MouseLeft ...) or "
        "its code: 1 left, 2 right, 3 middle mouse button at the gun's aim (at gun 1's where the desktop "
        "has one pointer: Windows, XTest), above 3 a Windows virtual-key code (65 = A); None sends nothing",
        true, nullptr, nullptr, LightGunKey},
};
// clang-format on

constexpr std::array<const char*, 4> kSections = {"MAIN", "MONITOR", "VRHEADSET", "KEYS"};

bool Holds(const char* pText, std::string_view pPart) {
    // A plain, case-sensitive search, so the marks in the table's patterns must be spelt exactly
    // <gun> and <n>. pText must not be null.
    return std::string_view(pText).find(pPart) != std::string_view::npos;
}

} // namespace

// The InputBackend row is free text, whose case Parse leaves alone, so its setter calls this: "
// XTest " becomes "xtest". Whether such a backend exists is not checked here.
std::string NormalBackendName(const std::string& pName) {
    return LowerCase(Trimmed(pName));
}

// A view of the table itself, valid as long as the program runs. Its order matters: settings are
// applied, and FixedKeysChanged lists its results, in the order of the rows.
std::span<const TSettingRow> SettingsTable() {
    return kRows;
}

// ReadSettings warns when a file has none of these sections. A row in a section not listed here
// would still be read, but a file with that section alone would get the warning, so a new section
// must be added to both.
std::span<const char* const> SettingsSections() {
    return kSections;
}

const char* ShippedValue(const TSettingRow& pRow, int pGun, int pIndex) {
    // A function for the row comes first, since its answer depends on gun and index: Keys3_2 ships
    // Digit2, although the row's default is A.
    if (pRow.ShippedFor) return pRow.ShippedFor(pGun, pIndex);
    // ScreenWidthCM ships auto in place of its default 100; ServerPort has no shipped value and
    // gives its default, 8889.
    return pRow.Shipped ? pRow.Shipped : pRow.Default;
}

// Decided by the key's pattern alone: Rumble_<gun> is per gun, while Guns is a single key.
bool IsPerGun(const TSettingRow& pRow) {
    return Holds(pRow.Key, "<gun>");
}

// Independent of IsPerGun: Keys<n>_<gun> is both, and VJOY<gun>_ID is per gun only.
bool IsPerIndex(const TSettingRow& pRow) {
    return Holds(pRow.Key, "<n>");
}

std::string Expand(const char* pTemplate, int pGun, int pIndex) {
    // Works on a copy, in which each mark gives way to its number: gun 2 and index 3 turn
    // Keys<n>_<gun> into Keys3_2. The search goes on from the place of the last replacement, and
    // as digits cannot form a mark, the loop ends.
    std::string s(pTemplate);
    // Without a number (0) the mark stays: a text about every gun names the pattern.
    for (const auto& [mark, number] :
         {std::pair{std::string("<gun>"), pGun}, std::pair{std::string("<n>"), pIndex}})
        for (size_t at = 0; number > 0 && (at = s.find(mark, at)) != std::string::npos;)
            s.replace(at, mark.size(), std::to_string(number));
    return s;
}

} // namespace vx
