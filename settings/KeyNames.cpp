/*
 * Translates key names from the settings file into one-byte key codes. KeyCodeOfName works out
 * letters and digit keys by arithmetic and looks up the rest in a constant table, which KeyNames
 * hands out as it is. Upper and lower case count as the same throughout.
 */
#include "KeyNames.h"

#include <array>
#include <string>

#include "Text.h"

namespace vx {

namespace {

// clang-format off
constexpr TKeyName kNames[] = {
    {"None", 0}, {"MouseLeft", 1}, {"MouseRight", 2}, {"MouseMiddle", 3},
    {"F1", 0x70}, {"F2", 0x71}, {"F3", 0x72}, {"F4", 0x73}, {"F5", 0x74}, {"F6", 0x75},
    {"F7", 0x76}, {"F8", 0x77}, {"F9", 0x78}, {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"F13", 0x7C}, {"F14", 0x7D}, {"F15", 0x7E}, {"F16", 0x7F}, {"F17", 0x80}, {"F18", 0x81},
    {"F19", 0x82}, {"F20", 0x83}, {"F21", 0x84}, {"F22", 0x85}, {"F23", 0x86}, {"F24", 0x87},
    {"Up", 0x26}, {"Down", 0x28}, {"Left", 0x25}, {"Right", 0x27},
    {"Space", 0x20}, {"Enter", 0x0D}, {"Escape", 0x1B}, {"Tab", 0x09}, {"Backspace", 0x08},
    {"Insert", 0x2D}, {"Delete", 0x2E}, {"Home", 0x24}, {"End", 0x23}, {"PageUp", 0x21}, {"PageDown", 0x22},
    {"Shift", 0x10}, {"Ctrl", 0x11}, {"Alt", 0x12},
    {"LeftShift", 0xA0}, {"RightShift", 0xA1}, {"LeftCtrl", 0xA2}, {"RightCtrl", 0xA3},
    {"LeftAlt", 0xA4}, {"RightAlt", 0xA5}, {"LeftWin", 0x5B}, {"RightWin", 0x5C}, {"Menu", 0x5D},
    {"CapsLock", 0x14}, {"NumLock", 0x90}, {"ScrollLock", 0x91}, {"PrintScreen", 0x2C},
    {"Keypad0", 0x60}, {"Keypad1", 0x61}, {"Keypad2", 0x62}, {"Keypad3", 0x63}, {"Keypad4", 0x64},
    {"Keypad5", 0x65}, {"Keypad6", 0x66}, {"Keypad7", 0x67}, {"Keypad8", 0x68}, {"Keypad9", 0x69},
    {"KeypadMultiply", 0x6A}, {"KeypadPlus", 0x6B}, {"KeypadMinus", 0x6D}, {"KeypadDot", 0x6E},
    {"KeypadDivide", 0x6F},
};
// clang-format on

} // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const TKeyName> KeyNames() {
    return kNames;
}

// No result means an unknown name; "None" is a known one and gives code 0, so callers must test
// the optional, not the code.
std::optional<uint8_t> KeyCodeOfName(std::string_view pName) {
    const std::string name = LowerCase(std::string(pName));
    // A letter's virtual-key code is its upper-case character, a digit key's its digit. A lone
    // digit is a code already, so the digit keys go by Digit0 .. Digit9.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return static_cast<uint8_t>(name[0] - 'a' + 'A');
    // "Digit7" gives the character '7', which is code 0x37. A lone "7" matches nothing here.
    if (name.size() == 6 && name.starts_with("digit") && name[5] >= '0' && name[5] <= '9')
        return static_cast<uint8_t>(name[5]);
    // Both sides are lowered, so the table can keep the spelling meant for people.
    for (const TKeyName& k : kNames)
        if (LowerCase(k.Name) == name) return k.Code;
    return std::nullopt;
}

} // namespace vx
