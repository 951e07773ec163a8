// Settings profiles: [PROFILE <name>] sections of the settings file, each with a Match= rule that
// says when it applies (a program in the foreground, a game an emulator reports) and keys of the
// other sections, by their own names, that it changes; a key it does not name keeps the base value.
#pragma once

#include <string>
#include <vector>

#include "Configuration.h"
#include "IniFile.h"
#include "Settings.h"

namespace vx {

// Every [PROFILE <name>] section in file order. A key that cannot change while the program runs,
// one that is no setting at all, and a Match= rule that reads as nothing are errors in pNotes.
std::vector<TProfile> ReadProfiles(const TIniFile& pIni, TSettingsNotes& pNotes);

// The configuration a profile gives: pBase with the profile's keys over it.
TConfiguration ProfileConfiguration(const TConfiguration& pBase, const TProfile& pProfile);

// What runs now, as the watchers last saw it.
struct TRunning {
    std::string Foreground;      // the foreground program's path as the desktop names it; "" when unknown
    std::string MameGame;        // the game an emulator reports running; "" for none
    std::string ForegroundApp{}; // the foreground window's app id (Wayland) or class (X); "" when unknown
};

// The first profile in file order with a mame: rule that matches, else the first with an exe:
// rule that matches, else the first with an app: rule that matches; nothing when none does.
const TProfile* ChooseProfile(const std::vector<TProfile>& pProfiles, const TRunning& pRunning);
// What matched, for the log: "exe:demul.exe", "mame:pong", "app:foot".
std::string MatchedRule(const TProfile& pProfile, const TRunning& pRunning);

// A program's file name as exe: rules name it: the path's last part, in lower case.
std::string ProgramFileName(const std::string& pPath);

// Profile names are matched without regard to case, as the file's section names are.
bool SameProfileName(const std::string& pA, const std::string& pB);

} // namespace vx
