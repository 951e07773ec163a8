// The settings file, Ostrivalen.ini beside the program: read once at start-up into the control
// state. Section and key names are matched without regard to case.
#pragma once

#include <string>
#include <vector>

#include "VexlaronVariables.h"
#include "VexlaronWebSocketServer.h"

namespace vx {

inline constexpr const char* kSettingsFileName = "Ostrivalen.ini";
inline constexpr const char* kMissingSettingsText = "ERROR:  no Ostrivalen.ini settings found";

// What the file holds beyond the control state.
struct TAppSettings {
    TLinkOptions Link;                 // who may connect to the aim server
    std::string InputBackend = "auto"; // lower case
};

// Reads every key into pVars (configuration fields) and pApp, with the defaults for missing keys
// and values that do not read as numbers. Returns false when the file cannot be read.
bool ReadSettings(const std::string& pFileName, TVexlaronVariables& pVars, TAppSettings& pApp);

#ifndef _WIN32
// The same, from the text of a file.
void ReadSettingsText(const std::string& pText, TVexlaronVariables& pVars, TAppSettings& pApp);
#endif

} // namespace vx
