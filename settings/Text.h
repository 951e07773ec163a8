// Small text helpers for what people type into settings and what peers send as lines.
#pragma once

#include <string>
#include <vector>

namespace vx {

// Without the white space at either end.
std::string Trimmed(const std::string& pText);
// In lower case (ASCII letters only; other bytes stay).
std::string LowerCase(std::string pText);
// The items between commas, each trimmed; empty items are left out.
std::vector<std::string> CommaList(const std::string& pText);

} // namespace vx
