// The settings file, Ostrivalen.ini: read once at start-up, every key by the settings table.
// Section and key names are matched without regard to case.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Configuration.h"
#include "IniFile.h"

namespace vx {

inline constexpr const char* kSettingsFileName = "Ostrivalen.ini";
inline constexpr const char* kMissingSettingsText = "ERROR:  no Ostrivalen.ini settings found";

// What reading the settings said besides the values.
struct TSettingsNotes {
    std::vector<std::string> Errors;   // values that cannot mean anything: start-up stops
    std::vector<std::string> Warnings; // told to the user; start-up goes on
    std::vector<std::string> Notes;    // for the log: a value that gave the default, and why
};

// Every row of the table from pIni into pConfig and pApp: a missing key, an empty value or one that
// does not read as a number of the key's type gives the row's default.
TSettingsNotes ApplySettings(const TIniFile& pIni, TConfiguration& pConfig, TAppSettings& pApp);
// The same for the keys pIni has only: the others keep what pConfig and pApp hold.
TSettingsNotes ApplyGivenSettings(const TIniFile& pIni, TConfiguration& pConfig, TAppSettings& pApp);

inline constexpr const char* kProfileSection = "PROFILE "; // followed by the profile's name

struct TMatchRule {
    enum class TKind { Exe, Mame, App } Kind;
    std::string Name; // a program's file name, a game's short name, or an app id; in lower case
};

struct TProfile {
    std::string Name;
    std::vector<TMatchRule> Match;
    std::vector<TIniFile::TEntry> Keys; // Match= aside
};

struct TSettingsRead {
    bool Read = false;
    TIniFile::TReadError Problem; // when not read
    TSettingsNotes Notes;
    std::vector<TProfile> Profiles; // the [PROFILE <name>] sections, in file order
    std::optional<TIniFile> Ini;    // the file as it was read
};
TSettingsRead ReadSettings(const std::string& pFileName, TConfiguration& pConfig, TAppSettings& pApp);
// The same from a file already read; pFileName names it in what is said.
TSettingsRead ReadSettings(TIniFile pIni, const std::string& pFileName, TConfiguration& pConfig,
                           TAppSettings& pApp);

// A key that cannot change while the program runs (the server's, the backend's, the monitor's
// choice) with another value in a file read again.
struct TFixedChange {
    std::string Section, Key;
    std::string Running; // the text it had, or its default where it had none
};
// Such keys whose values differ between two reads of a file, by what they give (a missing key
// gives its default: taking out ServerPort=8889 changes nothing), in the table's order.
std::vector<TFixedChange> FixedKeysChanged(const TIniFile& pBefore, const TIniFile& pAfter);

// What a file without keys gives.
struct TSettings {
    TConfiguration Config;
    TAppSettings App;
};
const TSettings& DefaultSettings();

// The same as ReadSettings, from the text of a file.
TSettingsNotes ReadSettingsText(const std::string& pText, TConfiguration& pConfig, TAppSettings& pApp);

} // namespace vx
