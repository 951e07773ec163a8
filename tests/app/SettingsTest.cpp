/*
 * Checks how settings text becomes values, from single numbers up to a whole file. Two tables of
 * cases feed the integer and decimal parsers. The other tests pass INI text through
 * ReadSettingsText, mostly by way of a small helper that keeps the results in objects of its own,
 * so nothing is shared between tests. They pin down the defaults, the scaling of units and what
 * happens to values out of range, which differs from key to key: some fall back to the default,
 * some are clamped and some become a special value.
 */
#include <gtest/gtest.h>

#include "NumberText.h"
#include "Settings.h"

namespace vx::test {
namespace {

// An empty Value means that the text must be refused, which is different from reading as 0.
struct IntCase {
    const char* Text;
    std::optional<int> Value;
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class IntegerText : public ::testing::TestWithParam<IntCase> {};
TEST_P(IntegerText, Reads) {
    EXPECT_EQ(ParseIntegerText(GetParam().Text), GetParam().Value);
}
// Both $ and 0x introduce hexadecimal, so $41 is 4 * 16 + 1 = 65, and a sign may stand before the
// prefix. Spaces around the number are ignored. The range is exactly that of int: one past the
// largest value is refused, not wrapped. The smallest is written as a subtraction because
// 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerText,
                         ::testing::Values(IntCase{"8889", 8889}, IntCase{" -1 ", -1}, IntCase{"+5", 5},
                                           IntCase{"$41", 65}, IntCase{"0x41", 65}, IntCase{"-0x10", -16},
                                           IntCase{"2147483647", 2147483647},
                                           IntCase{"-2147483648", -2147483647 - 1},
                                           IntCase{"2147483648", std::nullopt}, IntCase{"", std::nullopt},
                                           IntCase{"12a", std::nullopt}, IntCase{"1.5", std::nullopt},
                                           IntCase{"$", std::nullopt}, IntCase{"--1", std::nullopt},
                                           IntCase{"abc", std::nullopt}));

struct DecimalCase {
    const char* Text;
    std::optional<double> Value;
};
void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class DecimalText : public ::testing::TestWithParam<DecimalCase> {};
TEST_P(DecimalText, Reads) {
    // Exact comparison is fine here, as the expected values, such as 52.5, have an exact binary
    // form.
    EXPECT_EQ(ParseDecimalText(GetParam().Text), GetParam().Value);
}
// A comma counts as the decimal point, never as a thousands separator, so a text with two
// separators is refused. So are exponents, nan and inf, which the standard library's own
// conversions would accept.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalText,
                         ::testing::Values(DecimalCase{"52.5", 52.5}, DecimalCase{"52,5", 52.5},
                                           DecimalCase{"-3", -3.0}, DecimalCase{" 100 ", 100.0},
                                           DecimalCase{"1,000.5", std::nullopt},
                                           DecimalCase{"1,2,3", std::nullopt},
                                           DecimalCase{"nan", std::nullopt}, DecimalCase{"inf", std::nullopt},
                                           DecimalCase{"1e3", std::nullopt}, DecimalCase{"x", std::nullopt},
                                           DecimalCase{"", std::nullopt}));

// Reads the text into fresh objects of its own. Its member Vars is separate from the shared Vars
// of the overlay tests, so no reset is needed between cases.
struct Read {
    TVexlaronVariables Vars;
    TAppSettings App;
    explicit Read(const std::string& pText) { ReadSettingsText(pText, Vars, App); }
};

TEST(Settings, EmptyFileGivesTheDefaults) {
    const Read r("");
    EXPECT_EQ(r.Vars.ServerType, 1);
    EXPECT_EQ(r.Vars.ServerPort, 8889);
    EXPECT_EQ(r.Vars.DisplayID, -1);
    EXPECT_DOUBLE_EQ(r.Vars.ScaleX, 1.0);
    EXPECT_DOUBLE_EQ(r.Vars.ScaleY, 1.0);
    EXPECT_DOUBLE_EQ(r.Vars.RotZ, 0.0);
    EXPECT_DOUBLE_EQ(r.Vars.CalibDist, 0.3);
    EXPECT_EQ(r.Vars.FPS, 60);
    EXPECT_EQ(r.Vars.VJOY1_ID, -1);
    EXPECT_EQ(r.Vars.VJOY2_ID, -1);
    EXPECT_FALSE(r.Vars.UseVJoyButtons);
    EXPECT_FALSE(r.Vars.UseVJoyAxis);
    EXPECT_EQ(r.Vars.MenuButtonNum, 5);
    EXPECT_TRUE(r.Vars.UseKeyboardKeys);
    // Buttons are numbered from 1, so the loop starts there and includes kButtonCount.
    for (int n = 1; n <= kButtonCount; ++n)
        EXPECT_EQ(r.Vars.KeyMap[n], 65) << n;
    EXPECT_TRUE(r.App.Link.AllowedOrigins.empty());
    EXPECT_EQ(r.App.InputBackend, "auto");
}

TEST(Settings, ShippedFileHoldsTheDefaults) {
    TVexlaronVariables shipped, empty;
    TAppSettings shippedApp, emptyApp;
    // Stops the test if the file cannot be read. Otherwise the comparisons below would run on
    // objects that were never filled from it.
    ASSERT_TRUE(ReadSettings(VX_DEFAULT_INI, shipped, shippedApp));
    ReadSettingsText("", empty, emptyApp);
    EXPECT_EQ(shipped.ServerPort, empty.ServerPort);
    EXPECT_EQ(shipped.KeyMap, empty.KeyMap);
    EXPECT_DOUBLE_EQ(shipped.CalibDist, empty.CalibDist);
    EXPECT_EQ(shipped.UseKeyboardKeys, empty.UseKeyboardKeys);
    EXPECT_EQ(shippedApp.InputBackend, "auto");
    EXPECT_EQ(shipped.Guns, 1);
    EXPECT_EQ(shipped.KeyMap2, empty.KeyMap2);
    EXPECT_EQ(shipped.UseKeyboardKeys2, empty.UseKeyboardKeys2);
}

// The second gun's keys are read as the first's, under their own names; Guns is 1 or 2.
TEST(Settings, SecondGun) {
    const Read none("");
    EXPECT_EQ(none.Vars.Guns, 1);
    EXPECT_TRUE(none.Vars.UseKeyboardKeys2);
    EXPECT_EQ(none.Vars.KeyMap2, none.Vars.KeyMap);
    // In Keys3_2 the 3 is the button and the 2 the gun. Different codes for the same button show
    // that neither gun's key overwrites the other's.
    const Read r("[MAIN]\nGuns=2\n[KEYS]\nKeys3_2=66\nKeys3_1=67\nuseKeyboardKeys_2=0\n");
    EXPECT_EQ(r.Vars.Guns, 2);
    EXPECT_EQ(r.Vars.KeyMap2[3], 66);
    EXPECT_EQ(r.Vars.KeyMap[3], 67);
    // Button 4 is not in the text, so it keeps the default even though its neighbour was set.
    EXPECT_EQ(r.Vars.KeyMap2[4], 65);
    EXPECT_FALSE(r.Vars.UseKeyboardKeys2);
    EXPECT_TRUE(r.Vars.UseKeyboardKeys);
    // Values out of range are not clamped: 3 gives 1, not 2, just as a word does.
    for (const char* other : {"0", "3", "two", "-2"})
        EXPECT_EQ(Read(std::string("[MAIN]\nGuns=") + other + "\n").Vars.Guns, 1) << other;
}

TEST(Settings, ValuesOfEachKind) {
    // Names are matched without regard to case, as KEYS7_1 beside Keys5_1 shows. Lengths are given
    // in centimetres and kept divided by 100, so 52.5 becomes 0.525 and 45 becomes 0.45.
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
    // 300 is 256 + 44, and the 44 is what remains.
    EXPECT_EQ(r.Vars.KeyMap[5], 44) << "low 8 bits of 300";
    EXPECT_EQ(r.Vars.KeyMap[6], 0x70);
    EXPECT_EQ(r.Vars.KeyMap[7], 1);
    EXPECT_EQ(r.Vars.MenuButtonNum, 5) << "not a number gives the default";
    EXPECT_FALSE(r.Vars.UseKeyboardKeys);
    EXPECT_EQ(r.Vars.VJOY1_ID, 1);
}

TEST(Settings, AddedKeys) {
    // The origins are split at commas and trimmed, and the blank entry between two commas is
    // dropped rather than kept as an empty origin. The backend's name is trimmed and put in lower
    // case.
    const Read r("[MAIN]\nAllowedOrigins= http://a.example , ,https://b.example:8443\nInputBackend= LOG \n");
    EXPECT_EQ(r.App.Link.AllowedOrigins,
              (std::vector<std::string>{"http://a.example", "https://b.example:8443"}));
    EXPECT_EQ(r.App.InputBackend, "log");
}

// Values that take part in arithmetic are bounded to what they can mean.
TEST(Settings, MenuButtonOutsideTheIndicesNamesNone) {
    // The range kept is -9 to 19, tested at both ends and one step beyond each. A number outside
    // it means no button at all, unlike text that is not a number, which gives the default 5.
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
    // Only the outer spaces are removed. The list stays one string, with its inner comma and space
    // as written.
    EXPECT_EQ(r.App.Link.AllowFrom, "192.168.1.0/24, ::1");
    EXPECT_EQ(r.App.Link.BindAddress, "127.0.0.1");
    EXPECT_EQ(r.App.Link.MaxClients, 4);
    // At least one client may connect, and never so many that threads run out.
    EXPECT_EQ(Read("[MAIN]\nMaxClients=0\n").App.Link.MaxClients, 1);
    // MaxClients is clamped to 1 to 256, so too large a number gives the upper limit and not the
    // default of 16.
    EXPECT_EQ(Read("[MAIN]\nMaxClients=2147483647\n").App.Link.MaxClients, 256);
}

TEST(Settings, MissingFileIsReported) {
    TVexlaronVariables v;
    TAppSettings a;
    // The result tells a missing file from an empty one, which reads successfully as all defaults.
    EXPECT_FALSE(ReadSettings("/nonexistent/Ostrivalen.ini", v, a));
}

} // namespace
} // namespace vx::test
