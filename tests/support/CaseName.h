// Names for the rows of a parametrised test, made from the row itself, so that a person can pick a
// case with `ctest -R` and the name stays the same from one build to the next.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace vx::test {

// The exact text of a row (a message, a number as written): letters and digits stay, every other
// byte is written as _ and its two hex digits, so no two texts share a name.
inline std::string CaseNameOfText(std::string_view pText) {
    if (pText.empty()) return "Empty";
    std::string name;
    for (const char c : pText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::isalnum(byte)) {
            name += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02X", byte);
            name += hex;
        }
    }
    return name;
}

} // namespace vx::test
