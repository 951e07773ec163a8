// The settings file the program ships: every key of the settings table with its default, each
// under its one-line meaning.
#pragma once

#include <string>

namespace vx {

std::string DefaultSettingsText();

} // namespace vx
