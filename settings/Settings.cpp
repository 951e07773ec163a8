/*
 * Turns the texts of an ini file into the values of TConfiguration and TAppSettings, driven by the
 * settings table. For one key, ApplyKey has Parse read the text by the row's type, has Bound check
 * or adjust the result, and stores it through the row's Set. ApplyRows repeats this over the
 * table, with or without defaults for keys the file lacks. ReadSettings runs that first, then
 * reads the profiles and makes the checks that need the whole configuration. Problems are gathered
 * in TSettingsNotes, so one pass can report several.
 */
#include "Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "KeyNames.h"
#include "NumberText.h"
#include "Profiles.h"
#include "SettingsTable.h"
#include "Text.h"

namespace vx {

namespace {

// Gives nothing for empty text or text the type cannot read; the callers then parse the row's
// default instead. Ranges are not judged here but in Bound.
std::optional<TSettingValue> Parse(const TSettingRow& pRow, const std::string& pText) {
    if (pText.empty()) return std::nullopt;
    TSettingValue value;
    switch (pRow.Type) {
    case TSettingType::Integer:
    case TSettingType::Flag:
        if (const auto i = ParseIntegerText(pText)) {
            value.Integer = *i;
            return value;
        }
        return std::nullopt;
    case TSettingType::Key:
        // A name that names no key is kept as text, to be refused with the names there are.
        if (const auto i = ParseIntegerText(pText))
            value.Integer = *i;
        else if (const auto code = KeyCodeOfName(Trimmed(pText)))
            value.Integer = *code;
        else
            value.Text = pText;
        // Text is filled only for an unknown name, and that is how Bound knows to refuse the key.
        return value;
    case TSettingType::Monitor:
        // The word goes into Text so that the row's Set can tell it from a monitor number, -1
        // included.
        if (LowerCase(Trimmed(pText)) == "same") {
            value.Text = "same";
            return value;
        }
        if (const auto i = ParseIntegerText(pText)) {
            value.Integer = *i;
            return value;
        }
        return std::nullopt;
    case TSettingType::Measure:
        if (LowerCase(Trimmed(pText)) == "auto") {
            value.Text = "auto";
            return value;
        }
        [[fallthrough]];
    case TSettingType::Decimal:
        if (const auto d = ParseDecimalText(pText)) {
            value.Decimal = *d;
            return value;
        }
        return std::nullopt;
    case TSettingType::Text:
    case TSettingType::Choice:
    case TSettingType::Area:
        // Free text keeps its case; choices and areas are lowered, so that Hands in the file
        // matches hands in the table.
        value.Text = pRow.Type == TSettingType::Text ? pText : LowerCase(pText);
        return value;
    }
    return std::nullopt;
}

// Splits at each bar. In "hands|headsets" the first bar is at 5 and gives hands; from 6 on there
// is none, so min puts the end at 14, which gives headsets, and at becomes 15 and ends the loop. A
// row without Choices gives one empty word.
std::vector<std::string> ChoicesOf(const TSettingRow& pRow) {
    std::vector<std::string> words;
    std::string all = pRow.Choices ? pRow.Choices : "";
    for (size_t at = 0; at <= all.size();) {
        const size_t bar = std::min(all.find('|', at), all.size());
        words.push_back(all.substr(at, bar - at));
        at = bar + 1;
    }
    return words;
}

std::string BoundText(double pBound) {
    char text[32];
    // %g drops trailing zeros, so 65535.0 reads 65535; it keeps six significant digits, and a
    // longer bound would be shown rounded.
    std::snprintf(text, sizeof text, "%g", pBound);
    return text;
}

// " ([MAIN])" for a key of the table, "" for one it does not know.
std::string SectionHint(const std::string& pKey) {
    const std::string key = LowerCase(pKey);
    for (const TSettingRow& row : SettingsTable()) {
        bool found = false;
        ForEachKeyOf(row,
                     [&](int, int, const std::string& pName) { found = found || LowerCase(pName) == key; });
        if (found) return " ([" + std::string(row.Section) + "])";
    }
    return "";
}

// "1 to 65535", "hands or headsets".
std::string Allowed(const TSettingRow& pRow) {
    if (pRow.Type == TSettingType::Area)
        return "full, or x,y,w,h in percent of the monitor (a part inside it)";
    if (pRow.Type == TSettingType::Measure)
        return "a size in centimetres above 0, or auto for the size the monitor reports";
    if (pRow.Type == TSettingType::Key)
        return "a key code from 0 to 255 or a key's name, such as A, Digit7, F1, Space, Up, LeftCtrl, "
               "Keypad5 or "
               "MouseLeft (the README lists them)";
    if (pRow.Type != TSettingType::Choice)
        return BoundText(pRow.Bounds.Min) + " to " + BoundText(pRow.Bounds.Max);
    // Three words read "absolute, delta or joystick": a comma goes before the middle ones and "or"
    // before the last.
    const std::vector<std::string> words = ChoicesOf(pRow);
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

// Applies the row's bounds to a number, or its choices to a word; false when the value is refused.
bool Bound(const TSettingRow& pRow, TSettingValue& pValue) {
    if (pRow.Type == TSettingType::Choice) {
        const std::vector<std::string> words = ChoicesOf(pRow);
        // Parse has already lowered the word, so the table's choices must be written in lower case
        // to match.
        return std::find(words.begin(), words.end(), pValue.Text) != words.end();
    }
    // The GameArea row's Set dereferences the parsed area without a test, so text that does not
    // parse has to be stopped here.
    if (pRow.Type == TSettingType::Area) return ParseGameArea(pValue.Text).has_value();
    // A size is above nothing: a negative one would mirror the aim, none divide by it.
    if (pRow.Type == TSettingType::Measure) return pValue.Text == "auto" || pValue.Decimal > 0;
    if (pRow.Type == TSettingType::Key && !pValue.Text.empty()) return false;
    const TBounds& b = pRow.Bounds;
    // Decimals are held to their range only under Refuse; the adjusting policies below work on
    // integers.
    if (pRow.Type == TSettingType::Decimal)
        return b.Policy != TOutOfBounds::Refuse || (pValue.Decimal >= b.Min && pValue.Decimal <= b.Max);
    if ((pRow.Type != TSettingType::Integer && pRow.Type != TSettingType::Key) ||
        b.Policy == TOutOfBounds::Accept)
        return true;
    // Both ends belong to the range: 1 and 65535 are valid ports.
    if (pValue.Integer >= b.Min && pValue.Integer <= b.Max) return true;
    switch (b.Policy) {
    case TOutOfBounds::Clamp:
        pValue.Integer = static_cast<int>(std::clamp<double>(pValue.Integer, b.Min, b.Max));
        return true;
    case TOutOfBounds::Replace:
        pValue.Integer = b.Replacement;
        return true;
    case TOutOfBounds::LowByte:
        // Keeps the lowest eight bits: 321 becomes 65, and -1 becomes 255.
        pValue.Integer &= 0xFF;
        return true;
    default:
        return false;
    }
}

// Digits (after a sign, "$" or "0x") of any length: a whole number, if perhaps too big for one.
bool IsWholeNumberText(const std::string& pText) {
    const std::string trimmed = Trimmed(pText);
    std::string_view s = trimmed;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    const bool hex =
        (!s.empty() && s.front() == '$') || (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
    // The sign is gone by now, so "-0x1F" is tested as "1F". A lone "$" leaves nothing and is no
    // number; a lone "0x" is too short to count as hex and fails on its x.
    if (hex) s.remove_prefix(s.front() == '$' ? 1 : 2);
    return !s.empty() && std::all_of(s.begin(), s.end(), [hex](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ||
               (hex && std::isxdigit(static_cast<unsigned char>(c)));
    });
}

// The types whose fallback to the default is worth a note. An empty text, choice, area or key
// value takes its default without one.
bool IsNumberRow(const TSettingRow& pRow) {
    return pRow.Type == TSettingType::Integer || pRow.Type == TSettingType::Decimal ||
           pRow.Type == TSettingType::Flag || pRow.Type == TSettingType::Measure ||
           pRow.Type == TSettingType::Monitor;
}

// An absent pText means the file lacks the key, and its default is stored without a note. A
// refused value adds an error and leaves pTarget as it was.
void ApplyKey(const TSettingRow& pRow, int pGun, int pIndex, const std::optional<std::string>& pText,
              TSettingTarget& pTarget, TSettingsNotes& pNotes) {
    const std::string key = Expand(pRow.Key, pGun, pIndex);
    std::optional<TSettingValue> value = Parse(pRow, pText.value_or(""));
    const std::string where = key + "=" + pText.value_or("") + " in [" + pRow.Section + "]";
    // A number too big for its kind is out of the bounds of a key that has them.
    const bool tooBig = !value && pText && pRow.Type == TSettingType::Integer &&
                        pRow.Bounds.Policy == TOutOfBounds::Refuse && IsWholeNumberText(*pText);
    if ((value && !Bound(pRow, *value)) || tooBig) {
        pNotes.Errors.push_back(where + " cannot be used: it must be " + Allowed(pRow) + ".");
        return;
    }
    if (!value && pText && IsNumberRow(pRow))
        pNotes.Notes.push_back(where +
                               (Trimmed(*pText).empty() ? " has no value" : " is not a number of its kind") +
                               ": using the default, " + pRow.Default + ".");
    // The default does not pass through Bound, so a row's default must itself lie within the row's
    // bounds and choices.
    if (!value) value = Parse(pRow, pRow.Default);
    // A row whose default is the empty string parses to nothing even here, and Set gets a blank
    // value.
    pRow.Set(pTarget, value.value_or(TSettingValue{}), pGun, pIndex);
}

} // namespace

namespace {

TSettingsNotes ApplyRows(const TIniFile& pIni, TConfiguration& pConfig, TAppSettings& pApp, bool pDefaults) {
    TSettingsNotes notes;
    TSettingTarget target{pConfig, pApp};
    for (const TSettingRow& row : SettingsTable())
        ForEachKeyOf(row, [&](int pGun, int pIndex, const std::string& pKey) {
            // Without pDefaults a missing key is skipped, but one that is present and empty still
            // goes to ApplyKey and gets the row's default.
            if (const auto text = pIni.Get(row.Section, pKey); text || pDefaults)
                ApplyKey(row, pGun, pIndex, text, target, notes);
        });
    return notes;
}

} // namespace

TSettingsNotes ApplySettings(const TIniFile& pIni, TConfiguration& pConfig, TAppSettings& pApp) {
    return ApplyRows(pIni, pConfig, pApp, true);
}

TSettingsNotes ApplyGivenSettings(const TIniFile& pIni, TConfiguration& pConfig, TAppSettings& pApp) {
    return ApplyRows(pIni, pConfig, pApp, false);
}

TSettingsRead ReadSettings(const std::string& pFileName, TConfiguration& pConfig, TAppSettings& pApp) {
    TSettingsRead read;
    std::optional<TIniFile> ini = TIniFile::Read(pFileName, read.Problem);
    // Read is still false and Problem says why; pConfig and pApp have not been touched.
    if (!ini) return read;
    return ReadSettings(std::move(*ini), pFileName, pConfig, pApp);
}

TSettingsRead ReadSettings(TIniFile pIni, const std::string& pFileName, TConfiguration& pConfig,
                           TAppSettings& pApp) {
    TSettingsRead read;
    read.Read = true;
    read.Ini = std::move(pIni);
    const TIniFile& ini = *read.Ini;
    // This assigns the notes as a whole, so it must come before ReadProfiles and the checks below,
    // which add to them.
    read.Notes = ApplySettings(ini, pConfig, pApp);
    read.Profiles = ReadProfiles(ini, read.Notes);
    // The 4:3 correction and a game area each say where the picture is: one of them, not both.
    const auto clash = [&](const TConfiguration& c, const std::string& pWhere) {
        // Judged on the finished configuration, so a profile that sets GameArea over a base with
        // Aspect43=1 is caught too.
        if (c.Aspect43 && !c.GameArea.Full)
            read.Notes.Errors.push_back(
                "GameArea and Aspect43=1" + pWhere +
                " cannot be used together: a GameArea already says where the picture is.");
    };
    clash(pConfig, "");
    for (const TProfile& p : read.Profiles)
        clash(ProfileConfiguration(pConfig, p), " (with [PROFILE " + p.Name + "])");
    // A key above the first section's line belongs to none, and would be read by nothing.
    if (const TIniFile::TSection* none = ini.Section(""))
        for (const auto& e : none->Entries)
            read.Notes.Errors.push_back(pFileName + " line " + std::to_string(e.Line) + ": " + e.Key +
                                        "= stands before any [section], where no setting is read: move it "
                                        "under its section" +
                                        SectionHint(e.Key) + ".");
    // A file of another program, or one whose sections were all misspelt, would otherwise start
    // silently with every default.
    std::string names;
    bool anyKnown = false;
    for (const char* section : SettingsSections()) {
        anyKnown = anyKnown || ini.Section(section);
        names += std::string(names.empty() ? "" : ", ") + "[" + section + "]";
    }
    if (!anyKnown)
        read.Notes.Warnings.push_back(pFileName + " has none of the sections " + names +
                                      ": every setting has its default.");
    return read;
}

std::vector<TFixedChange> FixedKeysChanged(const TIniFile& pBefore, const TIniFile& pAfter) {
    // What a key's text gives, as the reader takes it: a missing key or one that does not read
    // gives the default.
    const auto given = [](const TSettingRow& pRow, const std::optional<std::string>& pText) {
        // Bounds are not applied: the values are compared as they parse. A choice changed from on
        // to ON is no change, while free text that differs only in case is one.
        std::optional<TSettingValue> value = Parse(pRow, pText.value_or(""));
        if (!value) value = Parse(pRow, pRow.Default);
        const TSettingValue v = value.value_or(TSettingValue{});
        return std::tuple(v.Integer, v.Decimal, v.Text);
    };
    std::vector<TFixedChange> changed;
    for (const TSettingRow& row : SettingsTable())
        if (!row.Live)
            ForEachKeyOf(row, [&](int, int, const std::string& pKey) {
                const auto before = pBefore.Get(row.Section, pKey), after = pAfter.Get(row.Section, pKey);
                if (given(row, before) != given(row, after))
                    changed.push_back({row.Section, pKey, before.value_or(row.Default)});
            });
    return changed;
}

const TSettings& DefaultSettings() {
    // Built on the first call from an empty file, where every key is missing and so gives its
    // default. The reference stays valid for the rest of the program.
    static const TSettings defaults = [] {
        TSettings s;
        ApplySettings(TIniFile(), s.Config, s.App);
        return s;
    }();
    return defaults;
}

TSettingsNotes ReadSettingsText(const std::string& pText, TConfiguration& pConfig, TAppSettings& pApp) {
    TIniFile::TReadError problem;
    const std::optional<TIniFile> ini = TIniFile::Parse(pText, "the text", problem);
    // Text that cannot be parsed still leaves pConfig and pApp filled, with the defaults. Profiles
    // are not read here.
    TSettingsNotes notes = ApplySettings(ini.value_or(TIniFile()), pConfig, pApp);
    // Put first, so that the cause stands ahead of anything the rows reported.
    if (!ini) notes.Errors.insert(notes.Errors.begin(), problem.Text);
    return notes;
}

} // namespace vx
