// Files the program keeps for itself (its certificate, the allowed headsets): read whole, and
// written whole or not at all, a new file renamed over the old, readable by the user alone where
// they hold a secret. Paths are UTF-8.
#pragma once

#include <string>

namespace vx::net {

// False where the file is not there or cannot be read.
bool ReadWholeFile(const std::string& pPath, std::string& pText);
// Throws std::system_error or std::runtime_error with the path where it cannot be written.
void WriteWholeFile(const std::string& pPath, const std::string& pText, bool pPrivate);

} // namespace vx::net
