/*
 * Reduces a program's path to its lower-case file name.
 */
#include "Foreground.h"

#include <algorithm>
#include <cctype>

namespace vx {

std::string ProgramFileName(const std::string& pPath) {
    // Either slash counts as a separator; without one the whole string is kept.
    std::string name =
        pPath.substr(pPath.find_last_of("/\\") == std::string::npos ? 0 : pPath.find_last_of("/\\") + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

} // namespace vx
