/*
 * Helpers that trim white space, lower letters and split at commas, each returning a new value and
 * leaving the caller's own text unchanged.
 */
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vx {

std::string Trimmed(const std::string& pText) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(pText.begin(), pText.end(), blank);
    const auto last = std::find_if_not(pText.rbegin(), pText.rend(), blank).base();
    // For text that is all blank, first stops at the end and last at the beginning, so the
    // comparison gives an empty string instead of a backward range.
    return first < last ? std::string(first, last) : std::string();
}

std::string LowerCase(std::string pText) {
    std::transform(pText.begin(), pText.end(), pText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return pText;
}

std::vector<std::string> CommaList(const std::string& pText) {
    std::vector<std::string> items;
    std::stringstream in(pText);
    for (std::string item; std::getline(in, item, ',');)
        if (auto t = Trimmed(item); !t.empty()) items.push_back(std::move(t));
    return items;
}

} // namespace vx
