// The names a settings file may give a key instead of its code: what the keys read on a keyboard
// (letters, digit keys, F1..F24, the arrows, the modifiers, the keypad), the three mouse buttons
// and None.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vx {

struct TKeyName {
    const char* Name;
    uint8_t Code; // 0 nothing, 1..3 a mouse button, above 3 a Windows virtual-key code
};

// Every name but the letters (A .. Z) and the digit keys (Digit0 .. Digit9).
std::span<const TKeyName> KeyNames();
// The code of a name in any letter case: a letter, a digit key, or one of KeyNames().
std::optional<uint8_t> KeyCodeOfName(std::string_view pName);

} // namespace vx
