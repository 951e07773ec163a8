/*
 * Renders the settings table as the text of a settings file, each value coming from ShippedValue.
 * DefaultSettingsText goes through the sections in their listed order and picks out the rows of
 * each in table order, while Comment wraps a row's meaning into the lines above its keys. Nothing
 * is kept between calls.
 */
#include "DefaultSettingsFile.h"

#include <string_view>

#include "SettingsTable.h"

namespace vx {

namespace {

// A comment of several lines, each short enough for a plain editor's window.
std::string Comment(const std::string& pText) {
    constexpr size_t kWidth = 98;
    std::string out, line;
    size_t at = 0;
    while (at < pText.size()) {
        size_t end = pText.find(' ', at);
        if (end == std::string::npos) end = pText.size();
        const std::string word = pText.substr(at, end - at);
        // The width leaves out the leading "; ", so a written line has at most 100 columns. Words
        // are not split: one longer than 98 gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            out += "; " + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + "; " + line + "\n";
}

} // namespace

std::string DefaultSettingsText() {
    std::string text =
        "; VexlaronServer settings. Edit by hand; the program reads this file once at start-up.\n";
    const auto rows = SettingsTable();
    for (const char* section : SettingsSections()) {
        text += std::string("\n[") + section + "]\n";
        // A run of rows for every gun is written gun by gun, so each gun's keys stand together.
        for (size_t first = 0; first < rows.size();) {
            // Rows first to end - 1 form one run. Two per-gun rows A and B come out as A, B for
            // gun 1, then A, B for gun 2; any other row is a run of one, written once with gun 0.
            size_t end = first + 1;
            if (IsPerGun(rows[first]))
                while (end < rows.size() && IsPerGun(rows[end]) && rows[end].Section == rows[first].Section)
                    ++end;
            if (std::string_view(rows[first].Section) == section)
                for (int gun = IsPerGun(rows[first]) ? 1 : 0; gun <= (IsPerGun(rows[first]) ? kMaxGuns : 0);
                     ++gun)
                    for (size_t r = first; r < end; ++r) {
                        text += Comment(Expand(rows[r].Meaning, gun, 0));
                        for (int n = IsPerIndex(rows[r]) ? 1 : 0;
                             n <= (IsPerIndex(rows[r]) ? kButtonCount : 0); ++n)
                            text += Expand(rows[r].Key, gun, n) + "=" + ShippedValue(rows[r], gun, n) + "\n";
                    }
            first = end;
        }
    }
    return text;
}

} // namespace vx
