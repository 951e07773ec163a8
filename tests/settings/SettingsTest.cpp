/*
 * Checks how settings text becomes configuration values, start-stopping errors or log notes, and
 * that the shipped file and the READMEs agree with the settings table. Most tests feed a short
 * piece of ini text through the same path: the text is parsed into a TIniFile, the settings are
 * read from it into a TConfiguration and a TAppSettings, and a TSettingsNotes gathers what was
 * refused or replaced. Profiles are read from the same parsed file and laid over a base
 * configuration that must be filled first. The messages are compared as text, so rewording one in
 * the program means changing it here too. The tests of the documents open files by paths that the
 * build supplies as VX_ macros.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CaseName.h"
#include "DefaultSettingsFile.h"
#include "IniFile.h"
#include "KeyNames.h"
#include "NumberText.h"
#include "Profiles.h"
#include "Settings.h"
#include "SettingsTable.h"

namespace vx::test {
namespace {

// A path of the build, in UTF-8 (a checkout's folder may have any name), as the system opens it.
std::filesystem::path Utf8Path(const char* pPath) {
    // The char8_t pointer makes the path constructor read the bytes as UTF-8 on every system. From
    // a plain char pointer Windows would take them in its narrow code page, and a folder with an
    // accented name would not be found.
    return std::filesystem::path(reinterpret_cast<const char8_t*>(pPath));
}

// One text and the number it must give; nullopt means that the parser must refuse it.
struct IntCase {
    const char* Text;
    std::optional<int> Value;
};
// GoogleTest finds this by the argument's type when it prints a failed case. Without it the struct
// would be shown as raw bytes, mostly the address of the text.
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class IntegerText : public ::testing::TestWithParam<IntCase> {};
TEST_P(IntegerText, Reads) {
    // Both sides are optionals, so a refused text equals only nullopt: a parser that gave 0 for
    // "abc" would fail here.
    EXPECT_EQ(ParseIntegerText(GetParam().Text), GetParam().Value);
}
// Both "$41" and "0x41" are hexadecimal, 4 * 16 + 1 = 65, and a sign may stand before the 0x. The
// two ends of int are read, and 2147483648, one past the top, is refused rather than wrapped. The
// lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an int
// before the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerText,
    ::testing::Values(IntCase{"8889", 8889}, IntCase{" -1 ", -1}, IntCase{"+5", 5}, IntCase{"$41", 65},
                      IntCase{"0x41", 65}, IntCase{"-0x10", -16}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", -2147483647 - 1}, IntCase{"2147483648", std::nullopt},
                      IntCase{"", std::nullopt}, IntCase{"12a", std::nullopt}, IntCase{"1.5", std::nullopt},
                      IntCase{"$", std::nullopt}, IntCase{"--1", std::nullopt}, IntCase{"abc", std::nullopt}),
    [](const auto& i) { return CaseNameOfText(i.param.Text); });

// The same pairing for numbers with a fraction: nullopt marks a text that must be refused.
struct DecimalCase {
    const char* Text;
    std::optional<double> Value;
};
void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class DecimalText : public ::testing::TestWithParam<DecimalCase> {};
TEST_P(DecimalText, Reads) {
    // This is an exact comparison, without a tolerance. It holds because the expected values, such
    // as 52.5, have an exact binary form; a case like 0.1 would depend on how the parser rounds.
    EXPECT_EQ(ParseDecimalText(GetParam().Text), GetParam().Value);
}
// One comma or one point may mark the fraction, so "52,5" is 52.5. A text with more than one mark,
// such as "1,000.5", is refused instead of being guessed at as thousands. Exponents, nan and inf
// are refused too, although the standard library's own number readers take them.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalText,
                         ::testing::Values(DecimalCase{"52.5", 52.5}, DecimalCase{"52,5", 52.5},
                                           DecimalCase{"-3", -3.0}, DecimalCase{" 100 ", 100.0},
                                           DecimalCase{"1,000.5", std::nullopt},
                                           DecimalCase{"1,2,3", std::nullopt},
                                           DecimalCase{"nan", std::nullopt}, DecimalCase{"inf", std::nullopt},
                                           DecimalCase{"1e3", std::nullopt}, DecimalCase{"x", std::nullopt},
                                           DecimalCase{"", std::nullopt}),
                         [](const auto& i) { return CaseNameOfText(i.param.Text); });

// Reads a text at construction and keeps all three results together, so a test can say
// Read("...").Vars in one expression. The notes are assigned in the body, after Vars and App have
// been constructed with their initial values, which the reader then fills.
struct Read {
    TConfiguration Vars;
    TAppSettings App;
    TSettingsNotes Notes;
    explicit Read(const std::string& pText) { Notes = ReadSettingsText(pText, Vars, App); }
};

TEST(Settings, EmptyFileGivesTheDefaults) {
    const Read r("");
    EXPECT_EQ(r.Vars.ServerType, 1);
    EXPECT_EQ(r.Vars.ServerPort, 8889);
    EXPECT_EQ(r.Vars.DisplayID, -1);
    EXPECT_DOUBLE_EQ(r.Vars.ScaleX, 1.0);
    EXPECT_DOUBLE_EQ(r.Vars.ScaleY, 1.0);
    // Decimals are compared with DOUBLE_EQ, which allows the last few bits to differ, since
    // several of them come out of a division of what the file says.
    EXPECT_DOUBLE_EQ(r.Vars.RotZ, 0.0);
    EXPECT_DOUBLE_EQ(r.Vars.CalibDist, 0.3);
    EXPECT_EQ(r.Vars.FPS, 60);
    EXPECT_EQ(r.Vars.GunConfig[1].VJOY_ID, -1);
    EXPECT_EQ(r.Vars.GunConfig[2].VJOY_ID, -1);
    EXPECT_FALSE(r.Vars.UseVJoyButtons);
    EXPECT_FALSE(r.Vars.UseVJoyAxis);
    EXPECT_EQ(r.Vars.MenuButtonNum, 5);
    EXPECT_TRUE(r.Vars.GunConfig[1].UseKeyboardKeys);
    // Guns and buttons are both counted from 1 here, so the loop includes kButtonCount itself. 65
    // is the code of the key A.
    for (int n = 1; n <= kButtonCount; ++n)
        EXPECT_EQ(r.Vars.GunConfig[1].KeyMap[n], 65) << n;
    EXPECT_TRUE(r.App.Link.AllowedOrigins.empty());
    EXPECT_EQ(r.App.InputBackend, "auto");
    // An empty text leaves out all the keys, and leaving a key out must not count as an error.
    EXPECT_TRUE(r.Notes.Errors.empty());
}

// The file the program ships is written from the settings table: every key with its default.
TEST(Settings, ShippedFileHoldsTheDefaults) {
    // Here the real file is opened by its path, while the later part of this test looks at
    // DefaultSettingsText(). The file has to read without errors and without warnings, since a new
    // user would meet either at the first start.
    TConfiguration shipped;
    TAppSettings shippedApp;
    const TSettingsRead read = ReadSettings(VX_DEFAULT_INI, shipped, shippedApp);
    ASSERT_TRUE(read.Read) << read.Problem.Text;
    EXPECT_TRUE(read.Notes.Errors.empty());
    EXPECT_TRUE(read.Notes.Warnings.empty());
    const TSettings& empty = DefaultSettings();
    EXPECT_EQ(shipped.ServerPort, empty.Config.ServerPort);
    EXPECT_DOUBLE_EQ(shipped.CalibDist, empty.Config.CalibDist);
    EXPECT_EQ(shipped.Guns, 1);
    for (int gun = 1; gun <= kMaxGuns; ++gun)
        EXPECT_EQ(shipped.GunConfig[gun].UseKeyboardKeys, empty.Config.GunConfig[gun].UseKeyboardKeys) << gun;
    // Its keys are a light gun's, each player with emulators' own start, coin and stick keys; the
    // defaults stay A.
    struct TKey {
        // The order is gun, then index, the reverse of the key's name: {1, 13, '1'} is Keys13_1.
        int Gun, Index;
        uint8_t Code;
    };
    // Only the first entry names its type: the list's element type is deduced from it, and the
    // bare braces after it are converted to that type. A character stands for the key code of the
    // same number, so '1' is 0x31.
    for (const TKey k : {TKey{1, 1, 1}, {1, 2, 2},    {1, 11, 2},   {1, 12, 2},   {1, 3, '1'}, {1, 4, '5'},
                         {1, 13, '1'},  {1, 14, '5'}, {1, 5, 0},    {1, 15, 0},   {1, 10, 0},  {1, 6, 0x26},
                         {1, 19, 0x27}, {2, 1, 1},    {2, 3, '2'},  {2, 4, '6'},  {2, 6, 'R'}, {3, 3, '3'},
                         {3, 9, 'L'},   {4, 4, '8'},  {4, 7, 0x62}, {4, 18, 0x64}}) {
        EXPECT_EQ(shipped.GunConfig[k.Gun].KeyMap[k.Index], k.Code) << "Keys" << k.Index << "_" << k.Gun;
        // The same key has two defaults: the shipped file's value and the A a file without the key
        // gives. Both are checked, so that changing one does not quietly change the other.
        EXPECT_EQ(empty.Config.GunConfig[k.Gun].KeyMap[k.Index], 'A');
    }
    EXPECT_EQ(shippedApp.InputBackend, "auto");
    // Every key of every row is written in it, under its section.
    const TIniFile ini = TIniFile::FromText(DefaultSettingsText());
    // A row that is not per gun or per index goes through its loop once, with 0, as both ends of
    // the range are then 0. ServerPort is thus checked once as (0, 0), while the Keys row is
    // checked for each gun with each index from 1.
    for (const TSettingRow& row : SettingsTable())
        for (int gun = IsPerGun(row) ? 1 : 0; gun <= (IsPerGun(row) ? kMaxGuns : 0); ++gun)
            for (int n = IsPerIndex(row) ? 1 : 0; n <= (IsPerIndex(row) ? kButtonCount : 0); ++n)
                EXPECT_EQ(ini.Get(row.Section, Expand(row.Key, gun, n)), ShippedValue(row, gun, n))
                    << Expand(row.Key, gun, n);
    // A comment about every gun names the keys' pattern, not a gun 0 that does not exist.
    const std::string text = DefaultSettingsText();
    // Gun 0 is what a row without guns is expanded with, so a "_0" or "VJOY0" in the text would
    // show that a per-gun pattern had been expanded for a gun that does not exist.
    EXPECT_EQ(text.find("_0"), std::string::npos);
    EXPECT_EQ(text.find("VJOY0"), std::string::npos);
    EXPECT_NE(text.find("(VJOY<gun>_ID)"), std::string::npos);
    EXPECT_NE(text.find("(Keys1_<gun> .. Keys19_<gun>)"), std::string::npos);
}

// A reload names a key that cannot change while the program runs by what it gives, not by its text.
TEST(Settings, AReloadFindsTheFixedKeysThatChanged) {
    // Before is the file the program is running with and After is the edited one. Changed holds
    // the running values, those of Before, because these stay in force until a restart.
    struct Case {
        const char *Before, *After;
        std::vector<std::string> Changed; // "Key=running value"
    };
    // Values count by what they come to. HANDS equals hands, and both "abc" and a missing
    // ServerPort come to 8889, so neither is a change. Removing a key that held its default is no
    // change either, but adding 9000 is one, reported with the running 8889. Guns, UpdateRateFPS
    // and DisplayID differ without being reported.
    const Case cases[] = {
        {"[MAIN]\nServerPort=8889\n", "[MAIN]\nServerPort=9000\n", {"ServerPort=8889"}},
        {"[MAIN]\nServerPort=8889\n", "", {}},                  // the default
        {"", "[MAIN]\nServerPort=9000\n", {"ServerPort=8889"}}, // from the default
        {"[MAIN]\nPlayers=hands\n", "[main]\nplayers=HANDS\n", {}},
        {"[MAIN]\nServerPort=abc\n", "", {}}, // both give the default
        {"[MAIN]\nGuns=1\n[VRHEADSET]\nUpdateRateFPS=60\n[MONITOR]\nDisplayID=0\n",
         "[MAIN]\nGuns=2\n[VRHEADSET]\nUpdateRateFPS=90\n[MONITOR]\nDisplayID=1\n",
         {}}, // keys a profile may set change at once
        {"[MAIN]\nBindAddress=\n[KEYS]\nJoystickKind=generic\n",
         "[MAIN]\nBindAddress=10.0.0.1\n[KEYS]\nJoystickKind=gamepad\n",
         {"BindAddress=", "JoystickKind=generic"}},
        {"[KEYS]\nJoystickKind=generic\n", "[KEYS]\nJoystickKind=gamepad\n", {"JoystickKind=generic"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> changed;
        for (const TFixedChange& f :
             FixedKeysChanged(TIniFile::FromText(c.Before), TIniFile::FromText(c.After)))
            changed.push_back(f.Key + "=" + f.Running);
        // The vectors are compared in order, so where two keys changed their order is checked as
        // well: BindAddress comes before JoystickKind.
        EXPECT_EQ(changed, c.Changed) << c.Before << " -> " << c.After;
    }
}

// The key names a text does not list, as pQuote'd words; a numbered series (F1 .. F24) by its
// first and last, pEllipsis between them.
std::vector<std::string> KeyNamesNotIn(const std::string& pText, const std::string& pQuote,
                                       const std::string& pEllipsis) {
    // Gathers the names that were not found instead of stopping at the first, so one failure shows
    // all that must be added to the text.
    std::vector<std::string> missing;
    // Looks for the word standing by itself, with no letter or digit directly before or after it.
    // Otherwise a text that lists only F12 would seem to list F1 as well.
    const auto has = [&](const std::string& pWord) {
        // A hit inside a longer word does not end the search: it goes on one character further, as
        // the word may still stand alone later in the text.
        for (size_t at = pText.find(pWord); at != std::string::npos; at = pText.find(pWord, at + 1)) {
            const auto word = [&](size_t i) {
                // An index past the end counts as no letter, so a word may close the text. The
                // cast is needed because the README holds bytes above 127, which are negative in a
                // signed char, and isalnum is undefined for those.
                return i < pText.size() && std::isalnum(static_cast<unsigned char>(pText[i]));
            };
            if ((at == 0 || !word(at - 1)) && !word(at + pWord.size())) return true;
        }
        return false;
    };
    // Maps what stands before the number to the lowest and the highest number seen with it.
    std::map<std::string, std::pair<int, int>> series;
    for (const TKeyName& k : KeyNames()) {
        const std::string name = k.Name;
        // Gives the position of the first digit of the number at the end. For F12 the last
        // character that is no digit is at 0, so digits is 1, the prefix is F and the number is
        // 12. A name without such a number gives its own length and is looked up whole.
        const size_t digits = name.find_last_not_of("0123456789") + 1;
        if (digits == name.size()) {
            if (!has(pQuote + name + pQuote)) missing.push_back(name);
            continue;
        }
        const int number = std::stoi(name.substr(digits));
        // A new prefix starts with its number as both ends, and one already there is left as it
        // was. The next line then widens the range, so the names may come in any order.
        auto [it, fresh] = series.try_emplace(name.substr(0, digits), number, number);
        it->second = {std::min(it->second.first, number), std::max(it->second.second, number)};
    }
    for (const auto& [prefix, range] : series) {
        // With a backtick as the quote and " … " between, F1 to F24 becomes `F1` … `F24`. Only
        // this phrase is looked for; the numbers between the ends need not be written out. If the
        // phrase is missing it is reported whole, ready to be put into the text.
        const std::string listed = pQuote + prefix + std::to_string(range.first) + pQuote + pEllipsis +
                                   pQuote + prefix + std::to_string(range.second) + pQuote;
        if (!has(listed)) missing.push_back(listed);
    }
    return missing;
}

// A file that cannot be opened gives an empty string and no error, so a caller that needs to tell
// the two apart has to test for it.
std::string FileText(const char* pPath) {
    std::ifstream in(Utf8Path(pPath));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A player finds every key name in the README, and in the one the Windows packages carry.
TEST(Settings, ReadmeListsEveryKeyName) {
    // An unreadable README fails here too, with the names listed as missing. The quote and the
    // dots are the README's own style; the Windows one below is plain text, with no quotes and
    // three full stops.
    EXPECT_EQ(KeyNamesNotIn(FileText(VX_README), "`", " … "), std::vector<std::string>{});
    const std::string windows = FileText(VX_WINDOWS_README);
    ASSERT_FALSE(windows.empty()) << VX_WINDOWS_README;
    EXPECT_EQ(KeyNamesNotIn(windows, "", " ... "), std::vector<std::string>{});
}

// The README's table of the controller's buttons says what the shipped file sends: a cell is
// "indices: gun 1's names", then guns 2, 3 and 4's where they differ, or "indices: as" the
// on-screen indices ten less.
TEST(Settings, ReadmeButtonTableIsTheShippedKeys) {
    // The table is held in one variable so that begin, end and the iterator found belong to the
    // same object, whatever SettingsTable() returns, and stay valid to the end of the test.
    const auto rows = SettingsTable();
    // A single row stands for the keys of all guns and indices; ShippedValue picks one of them out
    // by gun and index.
    const auto keys = std::find_if(
        rows.begin(), rows.end(), [](const TSettingRow& r) { return std::string(r.Key) == "Keys<n>_<gun>"; });
    ASSERT_NE(keys, rows.end());
    std::istringstream readme(FileText(VX_README));
    std::string line;
    // Reads up to the table's heading and stops with that line consumed. The heading has to start
    // with exactly these words, so renaming a column in the README means changing it here.
    while (std::getline(readme, line) && line.rfind("| controller | button: its key |", 0) != 0) {
    }
    ASSERT_FALSE(readme.eof()) << "no button table in the README";
    std::getline(readme, line); // |---|
    std::set<int> listed;
    // The first line that does not start with "| " ends the table.
    while (std::getline(readme, line) && line.rfind("| ", 0) == 0) {
        std::vector<std::string> cells;
        // The leading bar is dropped, as it would give an empty first cell. The closing bar gives
        // none, because getline has nothing left to read after it, so a row of three columns is
        // three cells.
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(cell);
        ASSERT_EQ(cells.size(), 3u) << line;
        // Cell 0 names the controller. The other two each hold a list of indices and the keys
        // these send.
        for (size_t c = 1; c < 3; ++c) {
            const std::string& cell = cells[c];
            const size_t colon = cell.find(':');
            ASSERT_NE(colon, std::string::npos) << cell;
            std::vector<int> indices;
            std::stringstream numbers(cell.substr(0, colon));
            // stoi skips the space before a number, so "1, 2" gives 1 and 2. A part that holds no
            // number throws, which fails the test.
            for (std::string n; std::getline(numbers, n, ',');)
                indices.push_back(std::stoi(n));
            listed.insert(indices.begin(), indices.end());
            const std::string said = cell.substr(colon + 1);
            std::vector<std::string> names;
            // Takes the text between each pair of backticks. Moving on to the closing one matters:
            // otherwise it would be taken as the opening of the next name, and the words between
            // two names would be read as a key.
            for (size_t at = said.find('`'); at != std::string::npos; at = said.find('`', at + 1)) {
                const size_t end = said.find('`', at + 1);
                names.push_back(said.substr(at + 1, end - at - 1));
                at = end;
            }
            for (int gun = 1; gun <= kMaxGuns; ++gun)
                for (size_t i = 0; i < indices.size(); ++i) {
                    // The expected name comes from one of three forms. After " as ", index 13
                    // takes what index 3 ships. With as many names as indices, all guns share
                    // them. With four times as many, they stand gun after gun: for two indices,
                    // gun 3's second name is names[2 * 2 + 1], the sixth. Another count fits none
                    // of these and ends the test.
                    const int n = indices[i];
                    std::string expected;
                    if (said.rfind(" as ", 0) == 0)
                        expected = ShippedValue(*keys, gun, n - 10);
                    else if (names.size() == indices.size())
                        expected = names[i];
                    else if (names.size() == indices.size() * kMaxGuns)
                        expected = names[static_cast<size_t>(gun - 1) * indices.size() + i];
                    else
                        FAIL() << "neither one gun's keys nor four guns' in: " << cell;
                    EXPECT_EQ(ShippedValue(*keys, gun, n), expected) << "Keys" << n << "_" << gun;
                }
        }
    }
    // Makes sure that no row was lost, since the loop checks only what the README happens to say.
    // Index 10 is absent from the table; gun 1's is shipped with code 0.
    EXPECT_EQ(listed, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

// The README's settings table lists exactly the table's keys, each with its default.
TEST(Settings, ReadmeListsEveryKeyWithItsDefault) {
    std::ifstream in(Utf8Path(VX_README));
    ASSERT_TRUE(in) << VX_README;
    // Both sides become sets of "section key default" strings, so the README may order its rows
    // freely, and a key missing from either side or a differing default shows up as a difference.
    std::set<std::string> readme;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        // Every second-level heading sets this anew, so the part ends at the next one. A "### "
        // heading does not match, as its third character is no space, and leaves the part open.
        if (line.rfind("## ", 0) == 0) inTable = line == "## Settings";
        if (!inTable || line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            std::erase(cell, '`');
            // Trims the spaces on both sides. substr throws on a cell that holds nothing but
            // spaces, which is why the README has to write an empty default as (empty).
            cells.push_back(cell.substr(cell.find_first_not_of(' '),
                                        cell.find_last_not_of(' ') + 1 - cell.find_first_not_of(' ')));
        }
        // Skips the table's heading row and shorter tables in the same part of the README.
        if (cells.size() < 3 || cells[0] == "section") continue;
        readme.insert(cells[0] + " " + cells[1] + " " + (cells[2] == "(empty)" ? "" : cells[2]));
    }
    std::set<std::string> table;
    for (const TSettingRow& row : SettingsTable())
        table.insert(std::string(row.Section) + " " + row.Key + " " + row.Default);
    EXPECT_EQ(readme, table);
}

TEST(Settings, EveryRowReadsItsOwnDefault) {
    // A default passes through the program's own parser for the row's type, so a typing error in
    // the table is caught here and not at a user's start. Text rows and empty defaults have no
    // form to check.
    for (const TSettingRow& row : SettingsTable()) {
        EXPECT_NE(std::string(row.Meaning), "") << row.Key;
        // The bars around both the list and the default make the search match whole choices only.
        // Without them a default of "headset" would pass as a part of "headsets".
        if (row.Type == TSettingType::Choice)
            EXPECT_NE(("|" + std::string(row.Choices) + "|").find("|" + std::string(row.Default) + "|"),
                      std::string::npos)
                << row.Key;
        else
            EXPECT_TRUE(std::string(row.Default).empty() || row.Type == TSettingType::Text ||
                        (row.Type == TSettingType::Area ? ParseGameArea(row.Default).has_value()
                         : row.Type == TSettingType::Decimal || row.Type == TSettingType::Measure
                             ? ParseDecimalText(row.Default).has_value()
                         : row.Type == TSettingType::Key ? KeyCodeOfName(row.Default).has_value()
                         : row.Type == TSettingType::Monitor
                             ? std::string(row.Default) == "same" || ParseIntegerText(row.Default).has_value()
                             : ParseIntegerText(row.Default).has_value()))
                << row.Key;
    }
}

struct KeyNameCase {
    const char* Text;
    // A code is never negative, which leaves -1 free to mark a text that must be refused.
    int Code; // -1: refused
};

class KeyByName : public ::testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyByName, GivesTheKeysCodeOrNamesTheKeyAndTheValue) {
    // The number after the underscore is the gun, so this key lands in GunConfig[2].KeyMap[4].
    const Read r(std::string("[KEYS]\nKeys4_2=") + GetParam().Text + "\n");
    if (GetParam().Code < 0) {
        ASSERT_EQ(r.Notes.Errors.size(), 1u);
        // rfind from position 0 tests how the message begins. The examples that follow in it are
        // left open here and have a test of their own.
        EXPECT_EQ(r.Notes.Errors[0].rfind(std::string("Keys4_2=") + GetParam().Text +
                                              " in [KEYS] cannot be used: it "
                                              "must be a key code from 0 to 255 or a key's name",
                                          0),
                  0u)
            << r.Notes.Errors[0];
    } else {
        EXPECT_TRUE(r.Notes.Errors.empty());
        EXPECT_EQ(r.Vars.GunConfig[2].KeyMap[4], GetParam().Code);
    }
}

// A bare number is a code and not the digit's key: "7" is 7, while Digit7 is 0x37. Names ignore
// case and the spaces around them. A number above 255 is not refused but keeps its low 8 bits, so
// 300 becomes 300 - 256 = 44. F25 and Digit10 look like members of a series but name no key.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyByName,
    ::testing::Values(KeyNameCase{"A", 0x41}, KeyNameCase{"z", 0x5A}, KeyNameCase{"Digit7", 0x37},
                      KeyNameCase{"7", 7}, KeyNameCase{"F1", 0x70}, KeyNameCase{"f24", 0x87},
                      KeyNameCase{"SPACE", 0x20}, KeyNameCase{" Up ", 0x26}, KeyNameCase{"PageDown", 0x22},
                      KeyNameCase{"RightCtrl", 0xA3}, KeyNameCase{"LeftShift", 0xA0},
                      KeyNameCase{"keypad5", 0x65}, KeyNameCase{"KeypadPlus", 0x6B},
                      KeyNameCase{"MouseLeft", 1}, KeyNameCase{"mousemiddle", 3}, KeyNameCase{"$41", 0x41},
                      KeyNameCase{"300", 44}, KeyNameCase{"Fire", -1}, KeyNameCase{"F25", -1},
                      KeyNameCase{"Digit10", -1}, KeyNameCase{"A B", -1}),
    [](const auto& i) { return CaseNameOfText(i.param.Text); });

// The refusal's examples are names a player can copy: each is a key's name, none a bare code.
TEST(KeyByName, TheRefusalsExamplesAreNamesOfKeys) {
    const Read r("[KEYS]\nKeys4_2=Fire\n");
    ASSERT_EQ(r.Notes.Errors.size(), 1u);
    const std::string& error = r.Notes.Errors[0];
    // The examples stand between "such as " and the next " (", so a reworded message has to keep
    // both marks. The 8 added below is the length of the first.
    const size_t from = error.find("such as "), to = error.find(" (", from);
    ASSERT_NE(from, std::string::npos) << error;
    std::string examples = error.substr(from + 8, to - from - 8);
    // Turns the last " or " into another comma, so that "A, F1 or Up" becomes "A, F1, Up" and one
    // loop can split it all.
    examples.replace(examples.find(" or "), 4, ", ");
    size_t count = 0;
    for (size_t at = 0; at < examples.size(); ++count) {
        // No comma follows the last name, so find gives npos and min cuts that back to the end of
        // the text. Adding 2 then carries the position past the end, which stops the loop.
        const size_t end = std::min(examples.find(", ", at), examples.size());
        const std::string name = examples.substr(at, end - at);
        EXPECT_TRUE(KeyCodeOfName(name).has_value()) << name << " in " << error;
        at = end + 2;
    }
    // Guards the splitting itself: if the message changed its form, the loop might check a single
    // name or none and still pass.
    EXPECT_GE(count, 5u) << error;
}

// The reader takes a line whole however long it is, and refuses what cannot mean one thing.
struct IniCase {
    const char* Name;
    // A std::string and not a char pointer, because one case holds a NUL byte, at which a
    // pointer's text would end.
    std::string Text;
    const char* Error; // the start of the error after the file's name, "" for none
};

class IniText : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniText, ReadsOrNamesTheLine) {
    // Parse gives no file when it refuses the text, and then fills the problem. The name passed to
    // it is used only for the message, so no F.ini has to exist.
    TIniFile::TReadError problem;
    const auto ini = TIniFile::Parse(GetParam().Text, "F.ini", problem);
    if (*GetParam().Error) {
        EXPECT_FALSE(ini);
        EXPECT_EQ(problem.Text.rfind(std::string("F.ini") + GetParam().Error, 0), 0u) << problem.Text;
    } else {
        ASSERT_TRUE(ini) << problem.Text;
        // Each accepted case sets Guns to 2, so one check shows that its line endings, spaces,
        // comment or byte order mark did not disturb the value.
        EXPECT_EQ(ini->Get("MAIN", "Guns"), "2");
    }
}

// Lines are counted from 1, and a carriage return alone ends one too. Keys and sections are the
// same whatever their case, so "guns" repeats "Guns" and "[Main]" repeats "[MAIN]". The length 28
// is given because the string would otherwise stop at its NUL byte. The Utf16 text does stop at
// its first NUL, so the reader gets FF FE and a bracket and has to decide by the first two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniText,
    ::testing::Values(
        IniCase{"Plain", "[MAIN]\nGuns=2\n", ""}, IniCase{"CrLf", "[main]\r\nguns = 2\r\n", ""},
        IniCase{"CrAlone", "[MAIN]\rPlayers=hands\rGuns=2\r", ""},
        IniCase{"EndingsMixed", "[MAIN]\r\nPlayers=hands\rGuns=2\n", ""},
        IniCase{"CommentAfterTheValue", "[MAIN]\nGuns=2 ; two players\n", ""},
        IniCase{"ByteOrderMark", "\xEF\xBB\xBF[MAIN]\nGuns=2", ""},
        IniCase{"IndentedLinesAreLines", "[MAIN]\n  Guns=2\n  Players=hands\n", ""},
        IniCase{"NulByte", std::string("[MAIN]\nGuns=2\nMaxClients=1\0\n", 28), " line 3: holds a NUL byte"},
        IniCase{"KeyTwice", "[MAIN]\nGuns=2\nguns=3\n",
                " line 3: guns= stands here and on line 2 in [MAIN]; which of the two values is meant"},
        IniCase{"SectionTwice", "[MAIN]\nGuns=2\n[KEYS]\n[Main]\n",
                " line 4: [Main] stands here and on line 1 too"},
        IniCase{"NeitherSectionNorKey", "[MAIN]\nGuns 2\n",
                " line 2: \"Guns 2\" is neither a [section] nor a key=value line"},
        IniCase{"UnclosedSection", "[MAIN\nGuns=2\n", " line 1: \"[MAIN\" has no ]"},
        IniCase{"Utf16", "\xFF\xFE[\0M\0", " is saved as UTF-16"}),
    [](const auto& i) { return std::string(i.param.Name); });

// What a file holds that no setting would read, or a size no monitor has, stops the start and
// names the line or the key.
struct FileCase {
    const char* Name;
    std::string Text;
    const char* Error; // the first error, whole; "" for none
};

class SettingsFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFile, ReadsOrSaysWhatCannotBeRead) {
    TIniFile::TReadError problem;
    // These texts are all well formed, so parsing has to succeed; what is wrong with them shows
    // only when the settings are read. The file is not const because it is moved into
    // ReadSettings.
    auto ini = TIniFile::Parse(GetParam().Text, "F.ini", problem);
    ASSERT_TRUE(ini) << problem.Text;
    TConfiguration config;
    TAppSettings app;
    const TSettingsRead read = ReadSettings(std::move(*ini), "F.ini", config, app);
    if (!*GetParam().Error) {
        // The message is evaluated only if the check fails, so Errors[0] is not touched when the
        // list is empty.
        EXPECT_TRUE(read.Notes.Errors.empty()) << read.Notes.Errors[0];
        EXPECT_EQ(config.Guns, 2);
    } else {
        ASSERT_FALSE(read.Notes.Errors.empty());
        EXPECT_EQ(read.Notes.Errors[0], GetParam().Error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFile,
    ::testing::Values(
        FileCase{"KeyOfTheTableBeforeAnySection", "InputBackend=log\n[MAIN]\nGuns=2\n",
                 "F.ini line 1: InputBackend= stands before any [section], where no setting is read: move it "
                 "under its section ([MAIN])."},
        FileCase{
            "GunsKeyBeforeAnySection", "; keys\n\nkeys3_2=B\n[MAIN]\nGuns=2\n",
            "F.ini line 3: keys3_2= stands before any [section], where no setting is read: move it under "
            "its section ([KEYS])."},
        FileCase{"UnknownKeyBeforeAnySection", "Colour=red\n[MAIN]\nGuns=2\n",
                 "F.ini line 1: Colour= stands before any [section], where no setting is read: move it under "
                 "its section."},
        FileCase{
            "NegativeWidth", "[MAIN]\nGuns=2\n[MONITOR]\nScreenWidthCM=-50\n",
            "ScreenWidthCM=-50 in [MONITOR] cannot be used: it must be a size in centimetres above 0, or "
            "auto for the size the monitor reports."},
        FileCase{"NoHeight", "[MAIN]\nGuns=2\n[MONITOR]\nScreenHeightCM=0\n",
                 "ScreenHeightCM=0 in [MONITOR] cannot be used: it must be a size in centimetres above 0, or "
                 "auto for the size the monitor reports."},
        FileCase{"SizesThatAre", "[MAIN]\nGuns=2\n[MONITOR]\nScreenWidthCM=auto\nScreenHeightCM=0.5\n", ""}),
    [](const auto& i) { return std::string(i.param.Name); });

// A line of a thousand characters is one line: a range list is not cut, and a comment's tail
// sets nothing.
TEST(Settings, LongLinesAreReadWhole) {
    // Builds 11 ranges of 16 characters with 10 separators of 2, which makes 196 characters for
    // the value alone.
    std::string ranges;
    for (int i = 0; i < 11; ++i)
        ranges += (i ? ", " : "") + std::string("192.168.") + std::to_string(100 + i) + ".0/24";
    // The comment line is 314 characters long and ends in what looks like a setting. A reader with
    // a fixed line buffer would take that tail for a line of its own and set MaxClients to 1; the
    // 16 expected below is the default.
    const Read r("[MAIN]\n; " + std::string(300, '-') + "MaxClients=1\nAllowFrom=" + ranges + "\n");
    EXPECT_TRUE(r.Notes.Errors.empty());
    EXPECT_EQ(r.App.Link.AllowFrom, ranges);
    EXPECT_EQ(r.App.Link.MaxClients, 16);
}

// Every gun's keys are read as the first's, under their own names; Guns is 1 to 4.
TEST(Settings, EachGunsKeys) {
    const Read none("");
    EXPECT_EQ(none.Vars.Guns, 1);
    EXPECT_TRUE(none.Vars.GunConfig[2].UseKeyboardKeys);
    // Compares the whole key map, so the second gun has the first one's defaults at all indices.
    EXPECT_EQ(none.Vars.GunConfig[2].KeyMap, none.Vars.GunConfig[1].KeyMap);
    // The two guns get different codes for the same index, with gun 2 first in the file, so a
    // reader that mixed up the two numbers in the name, or kept one map for both guns, would fail.
    const Read r("[MAIN]\nGuns=2\n[KEYS]\nKeys3_2=66\nKeys3_1=67\nuseKeyboardKeys_2=0\nVJOY2_ID=4\n");
    EXPECT_EQ(r.Vars.Guns, 2);
    EXPECT_EQ(r.Vars.GunConfig[2].KeyMap[3], 66);
    EXPECT_EQ(r.Vars.GunConfig[1].KeyMap[3], 67);
    EXPECT_EQ(r.Vars.GunConfig[2].KeyMap[4], 65);
    EXPECT_FALSE(r.Vars.GunConfig[2].UseKeyboardKeys);
    EXPECT_TRUE(r.Vars.GunConfig[1].UseKeyboardKeys);
    EXPECT_EQ(r.Vars.GunConfig[2].VJOY_ID, 4);
    EXPECT_EQ(r.Vars.GunConfig[1].VJOY_ID, -1);
    // Uses the highest gun and the highest index together, where a loop or an array one too short
    // would show.
    EXPECT_EQ(Read("[MAIN]\nGuns=4\n[KEYS]\nKeys19_4=68\nVJOY4_ID=4\n").Vars.GunConfig[4].KeyMap[19], 68);
    EXPECT_EQ(Read("[MAIN]\nGuns=4\n[KEYS]\nVJOY4_ID=4\n").Vars.GunConfig[4].VJOY_ID, 4);
    EXPECT_EQ(Read("[MAIN]\nGuns=two\n").Vars.Guns, 1) << "not a number: the default";
    // A number outside the range is an error, while "two" above falls back to the default: the
    // reader guesses only where no number was meant.
    for (const char* other : {"0", "5", "-2"})
        EXPECT_EQ(Read(std::string("[MAIN]\nGuns=") + other + "\n").Notes.Errors,
                  std::vector<std::string>{std::string("Guns=") + other +
                                           " in [MAIN] cannot be used: it must be 1 to 4."});
}

TEST(Settings, PlayersAreHandsOrHeadsets) {
    EXPECT_EQ(Read("").Vars.Players, TPlayers::Hands);
    EXPECT_EQ(Read("[MAIN]\nPlayers=Headsets\n").Vars.Players, TPlayers::Headsets);
    // The value has to be a whole choice: "headset" is refused although it begins one. Unlike text
    // in a number's place, a wrong word does not fall back to the default.
    EXPECT_EQ(
        Read("[MAIN]\nPlayers=headset\n").Notes.Errors,
        std::vector<std::string>{"Players=headset in [MAIN] cannot be used: it must be hands or headsets."});
}

TEST(Settings, ValuesOfEachKind) {
    // One text covers the kinds of value, with section and key names in mixed case. Lengths are
    // written in centimetres and kept as hundredths of that, so 52.5 becomes 0.525 and the comma
    // in 29,5 gives 0.295. Degrees are kept as they are.
    const Read r(
        "[MAIN]\nServerPort=9000\n[monitor]\nscreenwidthcm=52.5\nScreenHeightCM=29,5\nScreenZDegrees=-4.5\n"
        "CalibrateDistCM=45\nDisplayID=1\n[VRHEADSET]\nUpdateRateFPS=90\n"
        "[KEYS]\nuseVJOYButtons=2\nuseVJOYAxis=1\nKeys5_1=300\nKeys6_1=$70\nKEYS7_1=1\nMenuButtonNum=x\n"
        "useKeyboardKeys_1=0\nVJOY1_ID=1\n");
    EXPECT_EQ(r.Vars.ServerPort, 9000);
    EXPECT_DOUBLE_EQ(r.Vars.ScaleX, 0.525);
    EXPECT_DOUBLE_EQ(r.Vars.ScaleY, 0.295);
    EXPECT_DOUBLE_EQ(r.Vars.RotZ, -4.5);
    EXPECT_DOUBLE_EQ(r.Vars.CalibDist, 0.45);
    EXPECT_EQ(r.Vars.DisplayID, 1);
    EXPECT_EQ(r.Vars.FPS, 90);
    EXPECT_FALSE(r.Vars.UseVJoyButtons) << "only exactly 1 is true";
    EXPECT_TRUE(r.Vars.UseVJoyAxis);
    EXPECT_EQ(r.Vars.GunConfig[1].KeyMap[5], 44) << "low 8 bits of 300";
    EXPECT_EQ(r.Vars.GunConfig[1].KeyMap[6], 0x70);
    EXPECT_EQ(r.Vars.GunConfig[1].KeyMap[7], 1);
    EXPECT_EQ(r.Vars.MenuButtonNum, 5) << "not a number gives the default";
    EXPECT_FALSE(r.Vars.GunConfig[1].UseKeyboardKeys);
    EXPECT_EQ(r.Vars.GunConfig[1].VJOY_ID, 1);
}

TEST(Settings, AddedKeys) {
    const Read r("[MAIN]\nAllowedOrigins= http://a.example , ,https://b.example:8443\nInputBackend= LOG \n");
    // The list is split at commas, each part is trimmed, and the blank part between two commas is
    // dropped. The backend's name is trimmed and put in lower case, so later comparisons need only
    // one spelling.
    EXPECT_EQ(r.App.Link.AllowedOrigins,
              (std::vector<std::string>{"http://a.example", "https://b.example:8443"}));
    EXPECT_EQ(r.App.InputBackend, "log");
}

// Values that take part in arithmetic are bounded to what they can mean.
TEST(Settings, MenuButtonOutsideTheIndicesNamesNone) {
    // Values from -9 to 19 are kept as they are and any other becomes kNoMenuButton. The
    // neighbours 20 and -10 fix both edges, and the two ends of int show that the check comes
    // before any sum that could overflow.
    for (const auto& [text, expected] :
         std::vector<std::pair<const char*, int>>{{"19", 19},
                                                  {"1", 1},
                                                  {"0", 0},
                                                  {"-9", -9},
                                                  {"20", kNoMenuButton},
                                                  {"-10", kNoMenuButton},
                                                  {"2147483647", kNoMenuButton},
                                                  {"-2147483648", kNoMenuButton}}) {
        const Read r(std::string("[KEYS]\nMenuButtonNum=") + text + "\n");
        EXPECT_EQ(r.Vars.MenuButtonNum, expected) << text;
    }
}

TEST(Settings, LinkKeys) {
    const Read defaults("");
    EXPECT_EQ(defaults.App.Link.AllowFrom, "lan");
    EXPECT_EQ(defaults.App.Link.BindAddress, "");
    EXPECT_EQ(defaults.App.Link.MaxClients, 16);
    const Read r("[MAIN]\nAllowFrom= 192.168.1.0/24, ::1 \nBindAddress= 127.0.0.1 \nMaxClients=4\n");
    // Only the ends of the value are trimmed; the space after the comma stays, as the list is kept
    // here as text.
    EXPECT_EQ(r.App.Link.AllowFrom, "192.168.1.0/24, ::1");
    EXPECT_EQ(r.App.Link.BindAddress, "127.0.0.1");
    EXPECT_EQ(r.App.Link.MaxClients, 4);
}

// A number that cannot be meant stops the start-up; a value that is no number gives the default,
// and the log says so.
struct NumberCase {
    const char* Text;
    const char* Error; // "" where the start goes on
    const char* Note;  // "" where the log says nothing
};

class NumberValue : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberValue, IsToldAsItMustBe) {
    const Read r(std::string("[MAIN]\n") + GetParam().Text + "\n");
    // Both lists are compared whole, so a second, unexpected message fails the case as well.
    EXPECT_EQ(r.Notes.Errors,
              *GetParam().Error ? std::vector<std::string>{GetParam().Error} : std::vector<std::string>{});
    EXPECT_EQ(r.Notes.Notes,
              *GetParam().Note ? std::vector<std::string>{GetParam().Note} : std::vector<std::string>{});
}

// A number too large for its type is out of range and not "no number", so it stops the start.
// 4294988304 is 2^32 + 21008: cut to 32 bits it would pass as port 21008. A missing value has a
// wording of its own for a number, but for the text key AllowedOrigins empty is a valid value and
// gives no note. 0x10 is 16, within the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberValue,
    ::testing::Values(
        NumberCase{"ServerPort=abc", "",
                   "ServerPort=abc in [MAIN] is not a number of its kind: using the default, 8889."},
        NumberCase{"ServerPort=21008.0", "",
                   "ServerPort=21008.0 in [MAIN] is not a number of its kind: using the default, 8889."},
        NumberCase{"ServerPort=1e4", "",
                   "ServerPort=1e4 in [MAIN] is not a number of its kind: using the default, 8889."},
        NumberCase{"ServerPort=", "", "ServerPort= in [MAIN] has no value: using the default, 8889."},
        NumberCase{"ServerPort=99999999999999999999",
                   "ServerPort=99999999999999999999 in [MAIN] cannot be used: it must be 1 to 65535.", ""},
        NumberCase{"ServerPort=4294988304",
                   "ServerPort=4294988304 in [MAIN] cannot be used: it must be 1 to 65535.", ""},
        NumberCase{"Guns=abc", "", "Guns=abc in [MAIN] is not a number of its kind: using the default, 1."},
        NumberCase{"MaxClients=0", "MaxClients=0 in [MAIN] cannot be used: it must be 1 to 256.", ""},
        NumberCase{"MaxClients=-5", "MaxClients=-5 in [MAIN] cannot be used: it must be 1 to 256.", ""},
        NumberCase{"MaxClients=257", "MaxClients=257 in [MAIN] cannot be used: it must be 1 to 256.", ""},
        NumberCase{"MaxClients=256", "", ""}, NumberCase{"MaxClientsPerAddress=0x10", "", ""},
        NumberCase{"MaxClientsPerAddress=300",
                   "MaxClientsPerAddress=300 in [MAIN] cannot be used: it must be 1 to 256.", ""},
        NumberCase{"AllowedOrigins=", "", ""}),
    [](const auto& i) { return CaseNameOfText(i.param.Text); });

// A profile names keys of the other sections by their own names; what it does not name keeps the
// base value.
TEST(Profiles, KeysOfTheirOwnOverTheBase) {
    // The profile's keys come from several sections but stand in its own without naming them, in
    // any case. Keys3_1 is set in both places and Keys4_1 only in the base, so the test can tell
    // replacing from keeping.
    const TIniFile ini =
        TIniFile::FromText("[KEYS]\nKeys3_1=67\nKeys4_1=68\n[MONITOR]\nScreenWidthCM=52\n"
                           "[PROFILE Time Crisis]\nMatch = exe:Demul.exe, mame:tcrisis\n"
                           "keys3_1=66\nuseVJOYButtons=1\nGuns=2\nAspect43=1\nMouseMode=delta\n"
                           "VJOY2_ID=2\n[profile second]\nMatch=exe:mame\n");
    TConfiguration base;
    TAppSettings app;
    // The base must be filled before a profile is laid over it: ProfileConfiguration takes what
    // the profile leaves out from this configuration and not from the file.
    ASSERT_TRUE(ApplySettings(ini, base, app).Errors.empty());
    TSettingsNotes notes;
    const std::vector<TProfile> profiles = ReadProfiles(ini, notes);
    EXPECT_TRUE(notes.Errors.empty()) << notes.Errors.front();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].Name, "Time Crisis");
    ASSERT_EQ(profiles[0].Match.size(), 2u);
    // The rule's name is put in lower case when it is read, while the profile's own name keeps its
    // spelling.
    EXPECT_EQ(profiles[0].Match[0].Name, "demul.exe") << "compared without case";
    EXPECT_EQ(profiles[1].Name, "second");
    // Gives a new configuration and does not change the base, which is needed unchanged to go back
    // to when the profile's program is no longer in front.
    const TConfiguration c = ProfileConfiguration(base, profiles[0]);
    EXPECT_EQ(c.GunConfig[1].KeyMap[3], 66);
    EXPECT_EQ(c.GunConfig[1].KeyMap[4], 68) << "the base value stays";
    EXPECT_TRUE(c.UseVJoyButtons);
    EXPECT_EQ(c.Guns, 2);
    EXPECT_TRUE(c.Aspect43);
    EXPECT_EQ(c.MouseMode, TMouseMode::Delta);
    EXPECT_EQ(c.GunConfig[2].VJOY_ID, 2);
    EXPECT_DOUBLE_EQ(c.ScaleX, 0.52);
    EXPECT_EQ(base.MouseMode, TMouseMode::Absolute) << "the base is left as it is";
}

TEST(Profiles, KeysThatCannotChangeOrAreNoSettingAreRefused) {
    TSettingsNotes notes;
    // Only the notes matter here, so the profiles returned are dropped.
    ReadProfiles(
        TIniFile::FromText("[PROFILE a]\nMatch=exe:a\nServerPort=9000\nBindAddress=127.0.0.1\n"
                           "AllowFrom=any\nMaxClients=2\nInputBackend=log\nKeys20_1=66\nGuns=7\n"
                           "[PROFILE b]\nMatch=window:b\n[PROFILE c]\nMatch=\n[PROFILE d]\nMatch= , \n"
                           "[PROFILE]\nMatch=exe:e\n[PROFILES]\nMatch=exe:f\n"),
        notes);
    // One bad key does not stop the reading: the errors come one for each fault, in the file's
    // order. Guns may stand in a profile but keeps its range of 1 to 4. A Match of nothing but
    // commas counts as empty. The last two show that a profile's section needs a name after a
    // space, and that "[PROFILES]" is not ignored as some unknown section.
    EXPECT_EQ(
        notes.Errors,
        (std::vector<std::string>{
            "ServerPort in [PROFILE a] cannot change while the program runs: set it in [MAIN].",
            "BindAddress in [PROFILE a] cannot change while the program runs: set it in [MAIN].",
            "AllowFrom in [PROFILE a] cannot change while the program runs: set it in [MAIN].",
            "MaxClients in [PROFILE a] cannot change while the program runs: set it in [MAIN].",
            "InputBackend in [PROFILE a] cannot change while the program runs: set it in [MAIN].",
            "Keys20_1 in [PROFILE a] is no setting.",
            "Guns=7 in [PROFILE a] cannot be used: it must be 1 to 4.",
            "Match in [PROFILE b] takes exe:<program file or path>, app:<app id or window class> and "
            "mame:<game>, separated by "
            "commas.",
            "Match in [PROFILE c] takes exe:<program file or path>, app:<app id or window class> and "
            "mame:<game>, separated by "
            "commas.",
            "Match in [PROFILE d] takes exe:<program file or path>, app:<app id or window class> and "
            "mame:<game>, separated by "
            "commas.",
            "[PROFILE] is no profile: a profile's section is [PROFILE <name>], its name after a space.",
            "[PROFILES] is no profile: a profile's section is [PROFILE <name>], its name after a space."}));
}

// A game's rule wins over a program's wherever it stands: the game is more specific than the
// emulator that runs it. Within a kind the file's order decides.
TEST(Profiles, AGameBeatsAProgramAndThenTheFirstInTheFileWins) {
    TSettingsNotes notes;
    // The order is set up against the result: "All MAME" comes first and fits the emulator, yet
    // "one" has to win for pong. "two" fits pong as well but stands later, so it is never chosen.
    const std::vector<TProfile> profiles = ReadProfiles(
        TIniFile::FromText(
            "[PROFILE All MAME]\nMatch=exe:mame\n[PROFILE one]\nMatch=mame:pong\n"
            "[PROFILE two]\nMatch=exe:mame, mame:pong\n[PROFILE three]\nMatch=exe:xcalc\n"
            "[PROFILE clones]\nMatch=mame:PTBLANK*\n[PROFILE path]\nMatch=exe:/opt/games/bin/xwin\n"
            "[PROFILE wine]\nMatch=exe:C:\\Games\\Demul.exe\n"),
        notes);
    ASSERT_TRUE(notes.Errors.empty()) << notes.Errors[0];
    // Gives the profile's name and the rule that matched, or "none" for a null pointer, so each
    // check shows both the choice and its reason. The fields passed are the program and then the
    // game.
    const auto chosen = [&](TRunning r) {
        const TProfile* p = ChooseProfile(profiles, r);
        return p ? p->Name + " " + MatchedRule(*p, r) : std::string("none");
    };
    EXPECT_EQ(chosen({"/usr/games/mame", "pong"}), "one mame:pong");
    // Without a known game the program's rule is what is left, and a rule that is a bare name is
    // compared with the last part of the path.
    EXPECT_EQ(chosen({"/usr/games/mame", ""}), "All MAME exe:mame");
    EXPECT_EQ(chosen({"/usr/bin/xcalc", ""}), "three exe:xcalc");
    EXPECT_EQ(chosen({"xcalc", ""}), "three exe:xcalc") << "a bare WM_CLASS name";
    EXPECT_EQ(chosen({"/usr/bin/XCalc", ""}), "three exe:xcalc") << "without regard to case";
    EXPECT_EQ(chosen({"/usr/games/mame", "PONG"}), "one mame:pong") << "a game without regard to case";
    EXPECT_EQ(chosen({"", "ptblank2"}), "clones mame:ptblank*");
    // The star may also stand for nothing, so the name without an ending fits; "ptblan", one
    // letter short, does not.
    EXPECT_EQ(chosen({"", "ptblank"}), "clones mame:ptblank*");
    EXPECT_EQ(chosen({"", "ptblan"}), "none");
    EXPECT_EQ(chosen({"/opt/games/bin/xwin", ""}), "path exe:/opt/games/bin/xwin");
    // A rule that holds a path is compared whole, so the same file name in another folder is not
    // enough.
    EXPECT_EQ(chosen({"/usr/bin/xwin", ""}), "none") << "a path names one file";
    EXPECT_EQ(chosen({"C:\\Games\\demul.exe", ""}), "wine exe:c:\\games\\demul.exe");
    EXPECT_EQ(chosen({"c:/games/DEMUL.EXE", ""}), "wine exe:c:\\games\\demul.exe") << "either slash";
    EXPECT_EQ(chosen({"/opt/demul.exe", ""}), "none");
    // Nothing known about the window must match no rule, rather than match the first one.
    EXPECT_EQ(chosen({"", ""}), "none");
    EXPECT_EQ(chosen({"/usr/bin/firefox", "galaga"}), "none");
}

// A window's app id (Wayland) or class (X) names it where no program file does; a program's file
// beats it, as a game beats both.
TEST(Profiles, AnAppRuleNamesAWindowByItsAppIdOrClass) {
    TSettingsNotes notes;
    const std::vector<TProfile> profiles = ReadProfiles(
        TIniFile::FromText(
            "[PROFILE terminal]\nMatch=app:Foot\n[PROFILE calculator]\nMatch=app:xcalc, exe:xcalc\n"
            "[PROFILE pong]\nMatch=mame:pong\n"),
        notes);
    ASSERT_TRUE(notes.Errors.empty()) << notes.Errors[0];
    // Here the third field is filled too: the window's app id or class.
    const auto chosen = [&](TRunning r) {
        const TProfile* p = ChooseProfile(profiles, r);
        return p ? p->Name + " " + MatchedRule(*p, r) : std::string("none");
    };
    EXPECT_EQ(chosen({"", "", "foot"}), "terminal app:foot");
    EXPECT_EQ(chosen({"", "", "FOOT"}), "terminal app:foot") << "without regard to case";
    // Both of the profile's rules fit. MatchedRule gives the exe rule although app stands first in
    // the file, so the kind decides before the order does.
    EXPECT_EQ(chosen({"/usr/bin/xcalc", "", "XCalc"}), "calculator exe:xcalc") << "the file is told first";
    EXPECT_EQ(chosen({"", "", "XCalc"}), "calculator app:xcalc") << "an X window whose program is not known";
    EXPECT_EQ(chosen({"", "pong", "foot"}), "pong mame:pong");
    EXPECT_EQ(chosen({"/usr/bin/foot", "", ""}), "none") << "an app id is not a file";
    // An app id has to match whole; beginning with the rule's name is not enough.
    EXPECT_EQ(chosen({"", "", "footclient"}), "none");
}

// What the README shows a player to copy reads as it says.
TEST(Profiles, TheReadmesExampleReads) {
    std::ifstream in(Utf8Path(VX_README));
    ASSERT_TRUE(in) << VX_README;
    std::string example, section;
    bool inBlock = false;
    // Collects the lines of the first ini block under the Profiles heading. Blocks of another kind
    // before it are passed over, because only a line of exactly "```ini" opens one, and the fence
    // that closes it ends the search.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) section = line;
        if (section != "## Profiles") continue;
        if (line.rfind("```", 0) == 0) {
            if (inBlock) break;
            inBlock = line == "```ini";
            continue;
        }
        if (inBlock) example += line + "\n";
    }
    ASSERT_FALSE(example.empty()) << "no ini block under ## Profiles";
    const TIniFile ini = TIniFile::FromText(example);
    TConfiguration base;
    TAppSettings app;
    EXPECT_TRUE(ApplySettings(ini, base, app).Errors.empty());
    TSettingsNotes notes;
    const std::vector<TProfile> profiles = ReadProfiles(ini, notes);
    EXPECT_TRUE(notes.Errors.empty()) << notes.Errors.front();
    ASSERT_EQ(profiles.size(), 2u);
    // Compares addresses, so the result must be the element of the vector itself and not a copy.
    // The pointer is therefore good only as long as the vector lives and is not changed.
    EXPECT_EQ(ChooseProfile(profiles, {"demul.exe", ""}), &profiles[0]);
    EXPECT_EQ(ChooseProfile(profiles, {"", "ptblank"}), &profiles[1]);
}

TEST(Settings, MissingFileIsReported) {
    TConfiguration v;
    TAppSettings a;
    const TSettingsRead read = ReadSettings("/nonexistent/Ostrivalen.ini", v, a);
    EXPECT_FALSE(read.Read);
    // Missing sets a file that is not there apart from one that is there but cannot be read, so a
    // caller can treat the two differently.
    EXPECT_TRUE(read.Problem.Missing);
}

} // namespace
} // namespace vx::test
