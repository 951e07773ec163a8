// Every key of the settings file, declared once: its section, name, type, default, bounds, the
// field it sets and what it means. The reader, the shipped default file, the README's table (a
// test compares them) and the profiles' allowed keys all come from these rows.
#pragma once

#include <span>
#include <string>

#include "Configuration.h"

namespace vx {

enum class TSettingType {
    Integer, // decimal, or hexadecimal after "$" or "0x"
    Decimal, // "." or "," as the separator
    Flag,    // on only for exactly 1
    Text,    // trimmed
    Choice,  // one of the row's Choices, in any letter case; stored in lower case
    Area,    // "full", or "x,y,w,h" in percent of the monitor, inside it
    Key,     // a key's code as an Integer, or its name (KeyNames.h) in any letter case
    Measure, // a Decimal, or "auto" (any letter case) for what the system measures: Text "auto"
    Monitor, // an Integer, or "same" (any letter case) for the monitor another key names: Text "same"
};

// What a number outside [Min, Max] becomes.
enum class TOutOfBounds {
    Accept,  // no bounds
    Clamp,   // the nearer bound
    Replace, // Replacement
    LowByte, // its low 8 bits
    Refuse,  // start-up stops and says why
};

// For Integer rows, and for Decimal rows that Refuse.
struct TBounds {
    double Min = 0, Max = 0;
    TOutOfBounds Policy = TOutOfBounds::Accept;
    int Replacement = 0;
};

struct TSettingValue {
    int Integer = 0; // Integer and Flag
    double Decimal = 0.0;
    std::string Text;
};

struct TSettingTarget {
    TConfiguration& Config;
    TAppSettings& App;
};

// pGun and pIndex are the numbers in the key (0 where the key has none).
using TSetter = void (*)(TSettingTarget& pTarget, const TSettingValue& pValue, int pGun, int pIndex);

struct TSettingRow {
    const char* Section;
    // "<gun>" stands for a gun number (1..kMaxGuns) and "<n>" for a button index (1..19): such a
    // row is one key for every gun, or every index.
    const char* Key;
    TSettingType Type;
    const char* Default; // as the file writes it; an empty value in the file gives it too
    TBounds Bounds;
    TSetter Set;
    const char* Meaning;           // one line; "<gun>" as in the key
    bool Live;                     // may change while the program runs, so a profile may set it
    const char* Choices = nullptr; // a Choice's words, "|" between them
    const char* Shipped = nullptr; // what the shipped file writes, where that is not the default
    // Where the shipped value differs by gun or index: it, for the key's gun and index.
    const char* (*ShippedFor)(int pGun, int pIndex) = nullptr;
};

std::span<const TSettingRow> SettingsTable();

// What the shipped file writes for the key of pRow with these numbers.
const char* ShippedValue(const TSettingRow& pRow, int pGun, int pIndex);

bool IsPerGun(const TSettingRow& pRow);
bool IsPerIndex(const TSettingRow& pRow);
// The row's text with its placeholders filled in; a number 0 leaves its placeholder as written.
std::string Expand(const char* pTemplate, int pGun, int pIndex);
// Every key pRow stands for, as pEach(gun, index, key): one key, or one per gun, per index, or
// both (a number 0 where the key has none).
template <class F> void ForEachKeyOf(const TSettingRow& pRow, F pEach) {
    const int guns = IsPerGun(pRow) ? kMaxGuns : 0;
    const int indices = IsPerIndex(pRow) ? kButtonCount : 0;
    for (int gun = guns ? 1 : 0; gun <= guns; ++gun)
        for (int n = indices ? 1 : 0; n <= indices; ++n)
            pEach(gun, n, Expand(pRow.Key, gun, n));
}

// The sections the table reads, in the order of the file.
std::span<const char* const> SettingsSections();

// An input backend's name as the program compares it: trimmed, in lower case.
std::string NormalBackendName(const std::string& pName);

} // namespace vx
