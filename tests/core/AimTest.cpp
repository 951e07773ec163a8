// The aim between the message and the pointer: the smoothing filter on its own, then the game
// area and the smoothing as the messages meet them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "AimFilter.h"
#include "CoreFixture.h"
#include "PointerOutput.h"
#include "ProcessGunMsgUnit1.h"
#include "Settings.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

// The defaults: a hand two metres from a 1920-pixel-wide monitor.
const TSmoothingParams kDefaults = {0.5, 0.007, 3.0};
// A double, so that i / kRate in Stream is not an integer division; sample 45 falls at 0.5 s.
constexpr double kRate = 90; // messages a second

// GameArea=pText read into pConfig as the settings file gives it.
TSettingsNotes ReadGameArea(const std::string& pText, TConfiguration& pConfig) {
    // The text goes through an ini object and ApplyGivenSettings, so the tests exercise the real
    // parsing. The app settings are scratch and dropped; the area lands in pConfig, and a refusal
    // shows in the Errors of the returned notes.
    TIniFile ini;
    ini.Set("MONITOR", "GameArea", pText);
    TAppSettings app;
    return ApplyGivenSettings(ini, pConfig, app);
}

// T is in seconds, X and Y in pixels.
struct TSample {
    double T, X, Y;
};
using TSamples = std::vector<TSample>;

// Each call runs a fresh filter, so no case inherits another's history. An output sample keeps its
// input's time and index, which lets the checks compare in[i] with out[i]. An interval of 0 stands
// for a message rate that is not known.
TSamples Through(const TSamples& pIn, const TSmoothingParams& pParams = kDefaults, double pInterval = 0) {
    TAimFilter filter;
    TSamples out;
    for (const TSample& s : pIn) {
        const auto [x, y] = filter.Filter(s.X, s.Y, s.T, pParams, pInterval);
        out.push_back({s.T, x, y});
    }
    return out;
}

// pSeconds of samples at kRate from pStart, x given by pX(t), y still at 300.
TSamples Stream(double pSeconds, const std::function<double(double)>& pX, double pStart = 0) {
    TSamples s;
    // The end is exclusive: half a second gives 45 samples, the last at 44/90 = 0.489 s.
    for (int i = 0; i < pSeconds * kRate; ++i) {
        const double t = pStart + i / kRate;
        s.push_back({t, pX(t), 300});
    }
    return s;
}

// Measures the deviation from pAbout, not from the samples' own mean, so a constant offset counts
// as error too. pFrom must be below the sample count, or the division has nothing to divide by.
double Rms(const TSamples& pSamples, size_t pFrom, double pAbout) {
    double sum = 0;
    for (size_t i = pFrom; i < pSamples.size(); ++i)
        sum += (pSamples[i].X - pAbout) * (pSamples[i].X - pAbout);
    return std::sqrt(sum / static_cast<double>(pSamples.size() - pFrom));
}

// Swings 3 pixels to each side of 960, eight times a second, which at 90 messages a second gives
// about 11 samples a cycle.
double Tremor(double t) {
    return 960 + 3 * std::sin(2 * std::numbers::pi * 8 * t);
}

// Check gets the input beside the output, since some cases judge the filter against what went in
// and others against fixed numbers.
struct TFilterCase {
    const char* Name;
    TSamples Input;
    std::function<void(const TSamples& pIn, const TSamples& pOut)> Check;
};

TEST(AimFilter, Sequences) {
    const TSamples beforeGap = Stream(0.5, [](double) { return 100.0; });
    // Adds one distant sample pGap seconds after the last still one. With 0.26 it arrives at 0.489
    // + 0.26 = 0.749 s, and only the length of the pause differs between the two cases that use
    // it.
    const auto gapOf = [&](double pGap) {
        TSamples s = beforeGap;
        s.push_back({beforeGap.back().T + pGap, 700, 500});
        return s;
    };
    const TFilterCase cases[] = {
        {"a still point stays exactly where it is", Stream(1, [](double) { return 512.0; }),
         [](const TSamples&, const TSamples& out) {
             for (const TSample& s : out)
                 ASSERT_EQ((std::pair{s.X, s.Y}), (std::pair{512.0, 300.0})) << s.T;
         }},
        {"an 8 Hz tremor at rest is damped to under a quarter", Stream(3, Tremor),
         [](const TSamples& in, const TSamples& out) {
             // Leaves out the first half second, while the filter is still settling. The raw
             // tremor's RMS is 3 / sqrt(2), about 2.12 pixels, so the output must stay under about
             // 0.53.
             const size_t settled = static_cast<size_t>(kRate / 2);
             EXPECT_LT(Rms(out, settled, 960), Rms(in, settled, 960) / 4);
         }},
        {"a step is followed without overshoot, within 2 pixels after 150 ms",
         Stream(1, [](double t) { return t < 0.5 ? 0.0 : 400.0; }),
         [](const TSamples&, const TSamples& out) {
             // The step comes at 0.5 s, so 0.65 is 150 ms later. The upper bound holds for every
             // sample, which is what rules out overshoot.
             for (const TSample& s : out) {
                 EXPECT_LE(s.X, 400.0) << s.T;
                 if (s.T >= 0.65) {
                     EXPECT_GT(s.X, 398.0) << s.T;
                 }
             }
         }},
        {"a sweep of a 1920-pixel width a second lags under 15 ms",
         Stream(1, [](double t) { return 1920 * t; }),
         [](const TSamples& in, const TSamples& out) {
             // The distance behind, divided by the speed of 1920 pixels a second, is the lag in
             // seconds: 0.015 allows 28.8 pixels. The first 0.3 s are skipped so that the filter
             // can get up to speed.
             for (size_t i = static_cast<size_t>(kRate * 0.3); i < out.size(); ++i)
                 EXPECT_LT((in[i].X - out[i].X) / 1920, 0.015) << out[i].T;
         }},
        {"a pause over 250 ms restarts it where the aim is", gapOf(0.26),
         [](const TSamples&, const TSamples& out) {
             // Exact equality, because a restarted filter must hand back the raw aim with nothing
             // left of the old 100, 300. The 0.2 s case below must still be held back by it.
             EXPECT_EQ((std::pair{out.back().X, out.back().Y}), (std::pair{700.0, 500.0}));
         }},
        {"a shorter pause does not", gapOf(0.2),
         [](const TSamples&, const TSamples& out) { EXPECT_LT(out.back().X, 700.0); }},
        {"samples that arrive together stay finite",
         TSamples{{0, 100, 100}, {0.011, 120, 100}, {0.011, 140, 100}, {0.011, 160, 100}},
         [](const TSamples&, const TSamples& out) {
             // The last three samples share one time, so the step between them is zero. The result
             // must be a number and stay within the range of the inputs, 100 to 160.
             for (const TSample& s : out)
                 EXPECT_TRUE(std::isfinite(s.X) && s.X >= 100 && s.X <= 160) << s.X;
         }},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An ASSERT that fails inside a check leaves only that lambda, so the remaining cases
        // still run.
        c.Check(c.Input, Through(c.Input));
    }
}

// A Wi-Fi stall holds 100 ms of a sweep's messages and hands them over at once. With a floor of
// 1 ms under the step they got almost no weight, and the pointer stood 38 to 94 px behind the hand
// until it jumped; at half the asked interval each counts, and the pointer catches up.
TEST(AimFilter, MessagesBunchedByAStallStillCount) {
    const TSamples steady = Stream(0.6, [](double t) { return 1920 * t; });
    TSamples in = steady;
    // In samples, 36 and 9: numbers 36 to 44 get the time of number 45, 0.5 s. Their positions are
    // left as they were, as only the delivery is late.
    const size_t stall = static_cast<size_t>(0.4 * kRate), held = static_cast<size_t>(0.1 * kRate);
    for (size_t i = stall; i < stall + held; ++i)
        in[i].T = in[stall + held].T; // they all arrive with the one after them
    // Measured at sample 45, the last of the bunch, where the pointer should have caught up. The
    // hand is then at 1920 * 0.5 = 960.
    const auto behind = [&](const TSamples& pOut) { return in[stall + held].X - pOut[stall + held].X; };
    const double unknownRate = behind(Through(in)), askedRate = behind(Through(in, kDefaults, 1 / kRate));
    const double withoutStall = behind(Through(steady, kDefaults, 1 / kRate));
    // Shows that the bunch really does harm when the interval is not given; without this the next
    // check could pass on an input that tests nothing.
    EXPECT_GT(unknownRate, withoutStall + 30) << "the fault this guards against";
    EXPECT_LT(askedRate, withoutStall + 15);
}

TEST(AimFilter, ResetStartsAfresh) {
    TAimFilter filter;
    filter.Filter(100, 100, 0, kDefaults);
    // Proves that the filter was holding the aim back before the reset. The samples are 11 ms
    // apart, too close for the restart after a long pause to explain the exact result below.
    EXPECT_NE(filter.Filter(300, 100, 0.011, kDefaults).first, 300);
    filter.Reset();
    EXPECT_EQ(filter.Filter(500, 200, 0.022, kDefaults), (std::pair{500.0, 200.0}));
}

class SmoothedAim : public CoreTest {
protected:
    // The base fixture goes first, so that the smoothing values set here are the ones that stand.
    void SetUp() override {
        CoreTest::SetUp();
        Vars.Smoothing = TSmoothing::OneEuro;
        Vars.Smooth = kDefaults;
    }
};

// Through the messages, timed by their arrival: the first aim lands where it points, the next
// ones are smoothed, and an X starts the smoothing again.
TEST_F(SmoothedAim, MessagesAreSmoothedAndXStartsAgain) {
    // The four digits of each coordinate run from 0 to 9999 across the monitor: 5000 / 9999 * 1920
    // rounds to 960, 6000 to 1152 and 7500 to 1440.
    Core.ProcessGunMsg("*1M50005000;");
    EXPECT_EQ(Vars.GunState[1].AimX, 960);
    Core.ProcessGunMsg("*1M60005000;");
    EXPECT_GT(Vars.GunState[1].AimX, 960);
    EXPECT_LT(Vars.GunState[1].AimX, 1152) << "a jump is not followed at once";
    Core.ProcessGunMsg("*1X;");
    Core.ProcessGunMsg("*1M75005000;");
    // Landing exactly on 1440 shows that no earlier aim was mixed in.
    EXPECT_EQ(Vars.GunState[1].AimX, 1440);
    EXPECT_TRUE(Vars.GunState[1].AimValid);
}

TEST_F(SmoothedAim, EachGunHasItsOwn) {
    Vars.Guns = 2;
    Core.ProcessGunMsg("*1M50005000;");
    Core.ProcessGunMsg("*2M10001000;");
    EXPECT_EQ(Vars.GunState[2].AimX, 192) << "gun 2's first aim is its own first";
    Core.ProcessGunMsg("*1M60005000;");
    // Gun 1 still remembers its first aim. Had gun 2's message restarted gun 1's filter, this aim
    // would have landed on 1152 itself.
    EXPECT_LT(Vars.GunState[1].AimX, 1152);
}

// The aim's outputs for one message in each pointer mode, on a 1920x1200 monitor.
struct TAreaCase {
    const char* Name;
    // Left, top, width and height, in that order, so "25,0,50,100" is the middle half across and
    // the full height.
    const char* Area; // percent of the monitor
    const char* Text;
    bool Inside;
    // Not looked at when Inside is false, where the aim has to stay at its earlier place.
    int AimX, AimY; // where an aim inside lands
};

class GameArea : public CoreTest, public ::testing::WithParamInterface<TAreaCase> {
protected:
    void Use(const char* pArea) {
        const TSettingsNotes notes = ReadGameArea(pArea, Vars);
        // A failed ASSERT returns from this helper only, not from the test that called it. The
        // message is built only on failure, so front() is not reached on an empty list.
        ASSERT_TRUE(notes.Errors.empty()) << notes.Errors.front();
    }
};

TEST_P(GameArea, SpreadsItsPartOverTheMonitorAndIsOffScreenBesideIt) {
    const TAreaCase& c = GetParam();
    Use(c.Area);
    Core.ProcessGunMsg("*1M50005000;"); // the gun first aims somewhere inside every area here
    const int x = Vars.GunState[1].AimX, y = Vars.GunState[1].AimY;
    struct TMode {
        const char* Name;
        TMouseMode MouseMode;
    };
    for (const TMode mode : {TMode{"absolute", TMouseMode::Absolute}, TMode{"relative", TMouseMode::Delta},
                             TMode{"joystick", TMouseMode::Joystick}}) {
        SCOPED_TRACE(mode.Name);
        Vars.MouseMode = mode.MouseMode;
        Vars.GunConfig[1].VJOY_ID = 1;
        Vars.GunConfig[1].JoyPresent = true;
        // Each mode starts again from the same aim and last position. Otherwise the relative
        // movement, and the aim expected to stay put outside the area, would depend on the mode
        // that ran before.
        Vars.LastX = x;
        Vars.LastY = y;
        Vars.RelativeRestart = false;
        Vars.GunState[1].AimX = x;
        Vars.GunState[1].AimY = y;
        Vars.GunState[1].AimValid = true;
        // Drops the input recorded so far, so that the next TakeInput holds only what c.Text
        // caused.
        TakeInput();
        Core.ProcessGunMsg(c.Text);
        const Lines input = TakeInput();
        EXPECT_EQ(Vars.GunState[1].AimValid, c.Inside);
        // Beside the area nothing may be sent in any mode, and the aim keeps its last place inside
        // while AimValid turns false.
        if (!c.Inside) {
            EXPECT_TRUE(input.empty()) << "the pointer stays: " << input.front();
            EXPECT_EQ((std::pair{Vars.GunState[1].AimX, Vars.GunState[1].AimY}), (std::pair{x, y}));
            continue;
        }
        // For the area "0,12,100,76", Y 8799 is 87.9988 % of the monitor, so (87.9988 - 12) / 76 *
        // 1200 rounds to 1200. Y 8800 is 88.0088 %, past the edge at 88.
        EXPECT_EQ((std::pair{Vars.GunState[1].AimX, Vars.GunState[1].AimY}), (std::pair{c.AimX, c.AimY}));
        const auto axis = [](double p, int size) { return std::to_string(RoundEven(p / size * 32767.0)); };
        // One entry for each mode. The relative one is a difference: from the centre to the left
        // edge case it is -960, -600, and the centre case still expects a message with dx=0 dy=0.
        // The joystick sends two lines, X before Y.
        const Lines expected[] = {
            {"SendInput mouse dx=" + std::to_string(RoundEven(c.AimX * Vars.AbsScaleX)) +
             " dy=" + std::to_string(RoundEven(c.AimY * Vars.AbsScaleY)) + " data=0 flags=0x8001 time=0"},
            {"SendInput mouse dx=" + std::to_string(c.AimX - x) + " dy=" + std::to_string(c.AimY - y) +
             " data=0 flags=0x0001 time=0"},
            {"SetAxis value=" + axis(c.AimX, 1920) + " id=1 axis=0x30",
             "SetAxis value=" + axis(c.AimY, 1200) + " id=1 axis=0x31"},
        };
        // Picks the entry by the enum's value less one, so the order of expected must follow the
        // values of Absolute, Delta and Joystick, starting at 1.
        EXPECT_EQ(input, expected[static_cast<size_t>(mode.MouseMode) - 1]);
    }
}

// 25..75 % across: X 2500 is 25.0025 %, 2499 is 24.99 %; 7499 is 74.9975 %, 7500 is 75.0075 %.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameArea,
    ::testing::Values(TAreaCase{"centre of a middle half", "25,0,50,100", "*1M50005000;", true, 960, 600},
                      TAreaCase{"its left edge", "25,0,50,100", "*1M25000000;", true, 0, 0},
                      TAreaCase{"just left of it", "25,0,50,100", "*1M24995000;", false, 0, 0},
                      TAreaCase{"its right edge", "25,0,50,100", "*1M74999999;", true, 1920, 1200},
                      TAreaCase{"just right of it", "25,0,50,100", "*1M75005000;", false, 0, 0},
                      TAreaCase{"a 4:3 picture on 16:10", "12.5,0,75,100", "*1M12505000;", true, 0, 600},
                      TAreaCase{"a letterbox's top edge", "0,12,100,76", "*1M50001200;", true, 960, 0},
                      TAreaCase{"above a letterbox", "0,12,100,76", "*1M50001199;", false, 0, 0},
                      TAreaCase{"a letterbox's bottom edge", "0,12,100,76", "*1M50008799;", true, 960, 1200},
                      TAreaCase{"below a letterbox", "0,12,100,76", "*1M50008800;", false, 0, 0}),
    [](const auto& pInfo) {
        // GoogleTest takes only letters, digits and underscores in these names and needs them
        // unique, so "its left edge" becomes its_left_edge. Two cases must not differ in
        // punctuation alone.
        std::string name = pInfo.param.Name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

class BesideTheArea : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Vars.GameArea = {false, 25, 0, 50, 100};
        // Button 3 has its off-screen counterpart at 13. Giving them different keys lets the tests
        // tell from the key sent which of the two was used.
        Vars.GunConfig[1].KeyMap[3] = 0x42;  // B
        Vars.GunConfig[1].KeyMap[13] = 0x43; // C
    }
    // Flag 0x0008 sends a scan code, which is why vk is 0, and 0x0002 added to it makes 0x000a, a
    // release. Scan 48 is B and 46 is C.
    const std::string kBDown = "SendInput key vk=0 scan=48 flags=0x0008 time=0";
    const std::string kBUp = "SendInput key vk=0 scan=48 flags=0x000a time=0";
    const std::string kCDown = "SendInput key vk=0 scan=46 flags=0x0008 time=0";
    const std::string kCUp = "SendInput key vk=0 scan=46 flags=0x000a time=0";
};

// A trigger pulled beside the picture is the off-screen button: a reload on every side.
TEST_F(BesideTheArea, AnOnScreenButtonBesideTheAreaIsItsOffScreenButton) {
    // 10 % and 90 % across, to the left and to the right of the area's 25 to 75 %.
    for (const char* beside : {"*1M10005000;", "*1M90005000;"}) {
        SCOPED_TRACE(beside);
        Core.ProcessGunMsg(beside);
        TakeInput();
        Core.ProcessGunMsg("*1D03;");
        EXPECT_EQ(TakeInput(), Lines{kCDown});
        EXPECT_TRUE(Vars.GunState[1].ButtonState[13]);
        Core.ProcessGunMsg("*1M50005000;"); // back inside before the release
        TakeInput();
        // The release has to follow the button recorded at the press, not the present aim.
        // Otherwise C would stay held down and B would be released without a press.
        Core.ProcessGunMsg("*1U03;");
        EXPECT_EQ(TakeInput(), Lines{kCUp}) << "released as it was pressed";
        EXPECT_FALSE(Vars.GunState[1].ButtonState[13]);
    }
}

TEST_F(BesideTheArea, APressInsideIsReleasedAsPressedAfterMovingOut) {
    Core.ProcessGunMsg("*1M50005000;");
    Core.ProcessGunMsg("*1D03;");
    Core.ProcessGunMsg("*1M10005000;");
    // Clears the press of B and the aim's movement, leaving the release alone to be checked.
    TakeInput();
    Core.ProcessGunMsg("*1U03;");
    EXPECT_EQ(TakeInput(), Lines{kBUp});
    EXPECT_FALSE(Vars.GunState[1].ButtonState[3]);
    // The next press beside it is the off-screen one again.
    Core.ProcessGunMsg("*1D03;");
    EXPECT_EQ(TakeInput(), Lines{kCDown});
}

TEST_F(BesideTheArea, WithTheFullMonitorNothingIsBesideIt) {
    // An empty value stands for the full monitor.
    Vars.GameArea = {};
    Core.ProcessGunMsg("*1M00005000;");
    Core.ProcessGunMsg("*1D03;");
    // Nothing was taken between the two messages, so the list holds both the pointer's move and
    // the key, in that order.
    EXPECT_EQ(TakeInput(), (Lines{"SendInput mouse dx=0 dy=32795 data=0 flags=0x8001 time=0", kBDown}));
}

// A profile without an area follows one with it: the last aim beside the old area leaves no trace.
TEST_F(BesideTheArea, AnAimAfterTheAreaIsGoneIsOnTheScreen) {
    Core.ProcessGunMsg("*1M10005000;");
    Vars.GameArea = {};
    // The same message as before, now on the screen as the area is gone. It must clear the
    // off-screen state, or the press below would send C.
    Core.ProcessGunMsg("*1M10005000;");
    TakeInput();
    Core.ProcessGunMsg("*1D03;");
    EXPECT_EQ(TakeInput(), Lines{kBDown});
}

TEST(GameAreaSettings, ReadAndRefused) {
    struct TCase {
        const char* Text;
        bool Read;
    };
    // A decimal comma makes five numbers and is refused, as is 60 + 50 = 110 %, which runs past
    // the monitor. Letter case and spaces around the numbers do not matter.
    for (const TCase c : {TCase{"full", true}, TCase{"FULL", true}, TCase{"12.5,0,75,100", true},
                          TCase{" 0 , 12 , 100 , 76 ", true}, TCase{"12,5,0,75,100", false},
                          TCase{"0,0,100", false}, TCase{"-1,0,50,50", false}, TCase{"60,0,50,100", false},
                          TCase{"0,0,0,100", false}, TCase{"a,b,c,d", false}}) {
        // New for each text, so no case sees an area read by an earlier one. Only the presence of
        // an error is checked here, not the values stored.
        TConfiguration config;
        EXPECT_EQ(ReadGameArea(c.Text, config).Errors.empty(), c.Read) << c.Text;
    }
}

} // namespace
} // namespace vx::test
