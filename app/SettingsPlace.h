// Where the settings file and the program's data are. A settings file beside the program wins (a
// portable folder). An installed program has none there: it uses the user's configuration folder,
// creating the file from the installed default on first start. Windows keeps to the program's
// folder.
#pragma once

#include <string>

namespace vx {

struct TSettingsPlace {
    std::string File;        // the file to read (UTF-8)
    std::string CreatedFrom; // the default it was just created from, "" when it already existed
    std::string Problem;     // why it could not be created, "" when fine
};

// pForced is --settings' file, used as it is.
TSettingsPlace FindSettingsFile(const std::string& pAppPath, const std::string& pForced = {});

// The user's own folder for what the program keeps (its certificate): the configuration folder's
// vexlaron-server on Linux, %APPDATA%\VexlaronServer on Windows; "" where neither is known.
std::string UserFolder();
// The headsets allowed to play, in that folder.
inline constexpr const char* kAllowedHeadsetsFile = "allowed-headsets";

// The places FindSettingsFile looks at, one a line, for --help.
std::string SettingsPlaces(const std::string& pAppPath);

// The folder holding media/ and the default settings file: the program's own when it has them,
// else the installed share/vexlaron-server beside its bin/. Ends in a separator.
std::string DataDirectory(const std::string& pAppPath);

} // namespace vx
