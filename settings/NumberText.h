// Numbers in the settings file, read without regard to the user's locale.
#pragma once

#include <optional>
#include <string_view>

#include "Configuration.h"

namespace vx {

// Decimal with an optional sign, or hexadecimal after "$" or "0x"; the whole text (blanks around
// it aside) must be the number, and it must fit in 32 bits.
std::optional<int> ParseIntegerText(std::string_view pText);

// A finite decimal number with "." or "," as its separator.
std::optional<double> ParseDecimalText(std::string_view pText);

// "full", or "x,y,w,h": four numbers with "." as their separator, in percent of the monitor, for a
// part of it with a width and a height. Nothing for any other text.
std::optional<TGameArea> ParseGameArea(std::string_view pText);

} // namespace vx
