/*
 * Reads the profile sections of a settings file, chooses the profile that fits what is running,
 * and lays its values over a base configuration. ReadProfiles checks each section and keeps only
 * keys that name a setting changeable at run time; ProfileValues depends on that filter.
 * ProfileConfiguration and the check in ReadProfiles both go through ProfileValues, so a value is
 * judged as it will later be applied. ChooseProfile and MatchedRule try the kinds of rule in the
 * same order, so the rule reported is the one that decided.
 */
#include "Profiles.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "SettingsTable.h"
#include "Text.h"

namespace vx {

namespace {

// The row a key of a profile names, with the gun and index in its name; nothing for no setting.
struct TNamedRow {
    // Points into the settings table, which must outlive this record.
    const TSettingRow* Row = nullptr;
    int Gun = 0, Index = 0;
};
// Tries every key that each row stands for, one per gun and index where the row has them, and
// keeps the first whose name is equal without regard to case.
TNamedRow RowNamed(const std::string& pKey) {
    const std::string key = LowerCase(pKey);
    TNamedRow found;
    for (const TSettingRow& row : SettingsTable())
        ForEachKeyOf(row, [&](int pGun, int pIndex, const std::string& pName) {
            if (!found.Row && LowerCase(pName) == key) found = {&row, pGun, pIndex};
        });
    return found;
}

// Good items are kept even when others are bad: "exe:a.exe, foo" gives one rule and sets pBad.
// pBad is only ever set, so the caller must clear it first. Names are stored in lower case, which
// the matching functions rely on.
std::vector<TMatchRule> ParseMatch(const std::string& pText, bool& pBad) {
    std::vector<TMatchRule> rules;
    std::stringstream in(pText);
    for (std::string item; std::getline(in, item, ',');) {
        item = Trimmed(item);
        // Only the first colon divides, so "exe:C:\Games\a.exe" keeps its drive letter in the
        // name. Without a colon the name is empty and the item is refused.
        const size_t colon = item.find(':');
        const std::string kind = LowerCase(Trimmed(item.substr(0, colon)));
        const std::string name = colon == std::string::npos ? "" : LowerCase(Trimmed(item.substr(colon + 1)));
        if (name.empty() || (kind != "exe" && kind != "mame" && kind != "app")) {
            pBad = true;
            continue;
        }
        rules.push_back({kind == "exe"    ? TMatchRule::TKind::Exe
                         : kind == "mame" ? TMatchRule::TKind::Mame
                                          : TMatchRule::TKind::App,
                         name});
    }
    // An empty Match= is an error too, unlike a missing one, which is only warned about.
    if (rules.empty()) pBad = true;
    return rules;
}

// The profile's keys, under the sections they belong to, over pConfig.
TSettingsNotes ProfileValues(const TProfile& pProfile, TConfiguration& pConfig) {
    // ApplyGivenSettings needs somewhere to put the settings beyond the control state; what lands
    // here is dropped.
    TAppSettings unused;
    TIniFile keys;
    for (const TIniFile::TEntry& e : pProfile.Keys) {
        // Row is used without a test, so every key in the profile must name a setting;
        // ReadProfiles drops the others.
        const TNamedRow named = RowNamed(e.Key);
        // A profile lists its keys without their sections, so each is put back under its row's
        // section, in the table's spelling, before being applied.
        keys.Set(named.Row->Section, Expand(named.Row->Key, named.Gun, named.Index), e.Value);
    }
    return ApplyGivenSettings(keys, pConfig, unused);
}

// Paths are compared as written, without regard to case, with either slash.
std::string PathForm(const std::string& pPath) {
    std::string path = LowerCase(pPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool ProgramMatches(const std::string& pRule, const std::string& pPath) {
    if (pPath.empty()) return false;
    // A rule with a slash must equal the whole path; one without is held against the file name
    // alone, so "game.exe" matches "C:\Games\Game.exe".
    if (pRule.find_first_of("/\\") != std::string::npos) return PathForm(pRule) == PathForm(pPath);
    return pRule == ProgramFileName(pPath);
}

// A trailing * stands for the clones of a game, whose names share its beginning.
bool GameMatches(const std::string& pRule, const std::string& pGame) {
    if (pGame.empty()) return false;
    const std::string game = LowerCase(pGame);
    // "pacman*" matches "pacman" and "pacmanjr"; "*" alone matches any game, but not the empty
    // name ruled out above.
    if (!pRule.empty() && pRule.back() == '*') return game.rfind(pRule.substr(0, pRule.size() - 1), 0) == 0;
    return pRule == game;
}

bool Matches(const TMatchRule& pRule, const TRunning& pRunning) {
    switch (pRule.Kind) {
    case TMatchRule::TKind::Exe:
        return ProgramMatches(pRule.Name, pRunning.Foreground);
    case TMatchRule::TKind::Mame:
        return GameMatches(pRule.Name, pRunning.MameGame);
    case TMatchRule::TKind::App:
        return !pRunning.ForegroundApp.empty() && pRule.Name == LowerCase(pRunning.ForegroundApp);
    }
    return false;
}

// The same prefixes ParseMatch accepts, so a reported rule reads as it would in Match=.
const char* RulePrefix(TMatchRule::TKind pKind) {
    switch (pKind) {
    case TMatchRule::TKind::Exe:
        return "exe:";
    case TMatchRule::TKind::Mame:
        return "mame:";
    case TMatchRule::TKind::App:
        return "app:";
    }
    return "";
}

// Looks at one kind only, which lets the callers put kinds in order of precedence; within a kind
// the first rule written wins. The pointer is into pProfile.
const TMatchRule* MatchingRule(const TProfile& pProfile, const TRunning& pRunning, TMatchRule::TKind pKind) {
    for (const TMatchRule& r : pProfile.Match)
        if (r.Kind == pKind && Matches(r, pRunning)) return &r;
    return nullptr;
}

// The game is more specific than the emulator that runs it: a game's rule wins over a program's
// wherever the two stand in the file, and a program's file over the name its window gives.
constexpr TMatchRule::TKind kRuleOrder[] = {TMatchRule::TKind::Mame, TMatchRule::TKind::Exe,
                                            TMatchRule::TKind::App};

} // namespace

std::vector<TProfile> ReadProfiles(const TIniFile& pIni, TSettingsNotes& pNotes) {
    std::vector<TProfile> profiles;
    const std::string prefix = LowerCase(kProfileSection);
    const std::string bare = Trimmed(prefix);
    for (const TIniFile::TSection& section : pIni.Sections()) {
        const std::string lower = LowerCase(section.Name);
        // Sections that do not begin with the profile word are passed over without a note.
        if (lower.rfind(bare, 0) != 0) continue;
        // [PROFILE] and [PROFILES] read as profiles to a person and as nothing to a plain reader.
        if (lower.rfind(prefix, 0) != 0 || Trimmed(section.Name.substr(bare.size())).empty()) {
            pNotes.Errors.push_back("[" + section.Name + "] is no profile: a profile's section is [" +
                                    std::string(kProfileSection) + "<name>], its name after a space.");
            continue;
        }
        // The name is cut from the section's own spelling, so it keeps its capitals for display.
        TProfile profile{Trimmed(section.Name.substr(prefix.size())), {}, {}};
        const std::string where = " in [" + section.Name + "]";
        bool badMatch = false, matchGiven = false;
        for (const TIniFile::TEntry& e : section.Entries) {
            if (LowerCase(e.Key) == "match") {
                matchGiven = true;
                profile.Match = ParseMatch(e.Value, badMatch);
                continue;
            }
            // Refused keys are noted and left out of Keys, while the rest of the profile is still
            // read.
            const TNamedRow named = RowNamed(e.Key);
            if (!named.Row)
                pNotes.Errors.push_back(e.Key + where + " is no setting.");
            else if (!named.Row->Live)
                pNotes.Errors.push_back(e.Key + where + " cannot change while the program runs: set it in [" +
                                        named.Row->Section + "].");
            else
                profile.Keys.push_back(e);
        }
        if (!matchGiven && profile.Match.empty())
            pNotes.Warnings.push_back("[" + section.Name +
                                      "] has no Match=: it applies only when named with --profile.");
        if (badMatch)
            pNotes.Errors.push_back("Match" + where +
                                    " takes exe:<program file or path>, app:<app id or window class> and "
                                    "mame:<game>, separated by "
                                    "commas.");
        // Its values are held to the rows' bounds as the base's are.
        TConfiguration scratch;
        // A trial run on a throwaway configuration: only the errors are wanted here, and the
        // values are applied again when the profile is used.
        const TSettingsNotes values = ProfileValues(profile, scratch);
        // The errors name the section the setting belongs to, so it is swapped for the profile's:
        // "K in [S] why" becomes "K in [Profile a] why".
        for (const std::string& e : values.Errors)
            pNotes.Errors.push_back(e.substr(0, e.find(" in [")) + where + e.substr(e.find("] ") + 1));
        // A profile with errors is returned as well; the caller learns of them only from pNotes.
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

// Works on a copy, so keys the profile leaves out keep the base's values and pBase stays as it was
// for the next profile.
TConfiguration ProfileConfiguration(const TConfiguration& pBase, const TProfile& pProfile) {
    TConfiguration config = pBase;
    ProfileValues(pProfile, config);
    return config;
}

// The kind is the outer loop: if the first profile has exe:mame.exe and the second mame:pacman,
// and both match, the second is chosen. Within a kind the earlier profile wins. The result points
// into pProfiles, or is null when nothing matches.
const TProfile* ChooseProfile(const std::vector<TProfile>& pProfiles, const TRunning& pRunning) {
    for (const TMatchRule::TKind kind : kRuleOrder)
        for (const TProfile& p : pProfiles)
            if (MatchingRule(p, pRunning, kind)) return &p;
    return nullptr;
}

std::string ProgramFileName(const std::string& pPath) {
    const size_t slash = pPath.find_last_of("/\\");
    return LowerCase(slash == std::string::npos ? pPath : pPath.substr(slash + 1));
}

bool SameProfileName(const std::string& pA, const std::string& pB) {
    return LowerCase(pA) == LowerCase(pB);
}

// Empty when none of the profile's rules match, as for a profile without Match=.
std::string MatchedRule(const TProfile& pProfile, const TRunning& pRunning) {
    for (const TMatchRule::TKind kind : kRuleOrder)
        if (const TMatchRule* r = MatchingRule(pProfile, pRunning, kind)) return RulePrefix(kind) + r->Name;
    return {};
}

} // namespace vx
