/*
 * Sends message texts through ProcessGunMsg and checks the whole way to the aim state, the
 * recorded input and the requests to the shell. A text is a star, a controller, a letter, its
 * digits and a semicolon: M aims, X marks the gun as off-screen, D and U press and release
 * on-screen, d and u do so off-screen, and C asks for the configuration. The menu hold is checked
 * as messages arrive, so its tests set the tick before each text. The last tests cover several
 * threads at once and the release of what a client still holds.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CaseName.h"
#include "CoreFixture.h"
#include "ProcessGunMsgUnit1.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kCentre = "SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0";
const std::string kADown = "SendInput key vk=0 scan=30 flags=0x0008 time=0";
const std::string kAUp = "SendInput key vk=0 scan=30 flags=0x000a time=0";
// Sent to the headset when the grip is pressed while the overlay shows; its place in the expected
// shell list matters as well.
const std::string kCalib = "ws {\"mt\": 2 }";

// Left and Top move the monitor's origin; its size stays the fixture's 1920x1200.
struct AimCase {
    const char* Text;
    int Left, Top;
    int AimX, AimY;
};
void PrintTo(const AimCase& c, std::ostream* os) {
    *os << c.Text << " at " << c.Left << "," << c.Top;
}

class AimMapping : public CoreTest, public ::testing::WithParamInterface<AimCase> {};

// The first four digits are x and the next four y, each a share of the monitor, so 5000 lands on
// 960 and 9999 on the full width 1920, one past the last pixel. The origin is added afterwards:
// -1920 + 960 = -960. A controller that is not a digit, as in *AM, still aims gun 1.
TEST_P(AimMapping, MapsOntoTheChosenMonitor) {
    const auto& c = GetParam();
    Vars.MonitorLeft = c.Left;
    Vars.MonitorTop = c.Top;
    Core.ProcessGunMsg(c.Text);
    EXPECT_EQ(Vars.GunState[1].AimX, c.AimX);
    EXPECT_EQ(Vars.GunState[1].AimY, c.AimY);
    EXPECT_TRUE(Vars.GunState[1].AimValid);
}

INSTANTIATE_TEST_SUITE_P(Cases, AimMapping,
                         ::testing::Values(AimCase{"*1M50005000;", 0, 0, 960, 600},
                                           AimCase{"*1M99999999;", 0, 0, 1920, 1200},
                                           AimCase{"*1M00000000;", 0, 0, 0, 0},
                                           AimCase{"*1M50005000;", 1920, 0, 2880, 600},
                                           AimCase{"*AM50005000;", -1920, -300, -960, 300}),
                         [](const auto& i) {
                             // The offset belongs in the name because two cases send the same text
                             // and would otherwise get the same one.
                             return CaseNameOfText(i.param.Text + (" at " + std::to_string(i.param.Left) +
                                                                   "," + std::to_string(i.param.Top)));
                         });

TEST_F(CoreTest, AimMessageMovesThePointer) {
    Core.ProcessGunMsg("*1M50005000;");
    EXPECT_EQ(TakeInput(), Lines{kCentre});
}

// The x field is the four characters -001, so it reads as -1. The whole aim is then dropped: the
// old AimX stays, AimValid stays false and the pointer does not move.
TEST_F(CoreTest, NegativeAimChangesNothing) {
    Vars.GunState[1].AimX = 5;
    Core.ProcessGunMsg("*1M-0010500;");
    EXPECT_EQ(Vars.GunState[1].AimX, 5);
    EXPECT_FALSE(Vars.GunState[1].AimValid);
    EXPECT_TRUE(TakeInput().empty());
}

TEST_F(CoreTest, OffScreenClearsTheAim) {
    Core.ProcessGunMsg("*1M50005000;");
    Core.ProcessGunMsg("*1X;");
    EXPECT_FALSE(Vars.GunState[1].AimValid);
}

// One text lacks the star and the other the semicolon. Both raise MsgCount, but neither gets far
// enough to set GunId.
TEST_F(CoreTest, MalformedTextsAreCountedAndIgnored) {
    Core.ProcessGunMsg("1M50005000;");
    Core.ProcessGunMsg("*1M50005000");
    EXPECT_EQ(Vars.MsgCount, 2);
    EXPECT_EQ(Vars.GunId, 0);
    EXPECT_TRUE(TakeInput().empty());
}

// Input and Shell are separate records, so a case fixes the order within each list but not between
// the two.
struct ButtonMsgCase {
    const char* Name;
    bool Showing;
    std::vector<const char*> Texts;
    Lines Input;
    Lines Shell;
};

class ButtonMessages : public CoreTest, public ::testing::WithParamInterface<ButtonMsgCase> {};

TEST_P(ButtonMessages, DriveOutputAndShell) {
    const auto& c = GetParam();
    Vars.OverlayShowing = c.Showing;
    Vars.AbsScaleX = Vars.AbsScaleY = 1.0;
    // The aim is preset because the button texts carry no position: mouse presses and calibration
    // use this stored point.
    Vars.GunState[1].AimX = 100;
    Vars.GunState[1].AimY = 50;
    for (const char* t : c.Texts)
        Core.ProcessGunMsg(t);
    EXPECT_EQ(TakeInput(), c.Input);
    EXPECT_EQ(TakeShell(), c.Shell);
}

const std::string kAimMove = "SendInput mouse dx=100 dy=50 data=0 flags=0x8001 time=0";
// Calibration puts the cursor on the aim, which is how this line tells a calibrating press from a
// plain one.
const std::string kCursorAtAim = "SetCursorPos x=100 y=50";
std::string Mouse(const char* flags) {
    return std::string("SendInput mouse dx=0 dy=0 data=0 flags=") + flags + " time=0";
}

// An off-screen button is stored ten above its field, so d00 is index 10 and d02 is 12. While the
// overlay shows, on-screen buttons 1 and 2 act as the left and right mouse button, and higher ones
// still send their key. A release by a controller that did not make the press only moves the
// pointer. When the off-screen grip calibrates, its key is let go at once, so the later release
// adds no second key-up.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonMessages,
    ::testing::Values(
        ButtonMsgCase{"PressAndRelease",
                      false,
                      {"*1D03;", "*1U03;"},
                      {kADown, kAUp},
                      {"log down screen 3", "log button up onscreen 3"}},
        ButtonMsgCase{"OneDigitButtonIsIgnored", false, {"*1D1;"}, {}, {}},
        ButtonMsgCase{"Controller2OnlyRecords", false, {"*2D03;"}, {}, {"log down screen 3"}},
        ButtonMsgCase{"Controller0DoesNothing",
                      false,
                      {"*0D03;", "*0U03;"},
                      {},
                      {"log down screen 3", "log button up onscreen 3"}},
        ButtonMsgCase{"OffScreenButton0IsIndex10",
                      false,
                      {"*1d00;", "*1u00;"},
                      {kADown, kAUp},
                      {"log down off screen 10", "log button up off screen 10"}},
        ButtonMsgCase{"OffScreenField10IsIgnored", false, {"*1d10;"}, {}, {}},
        ButtonMsgCase{"OnScreenLeftClickWhileShowing",
                      true,
                      {"*0D01;", "*0U01;"},
                      {kAimMove, Mouse("0x0002"), kAimMove, Mouse("0x0004")},
                      {"log mouse down onscreen 1", "repaint", "log mouse up onscreen 1", "repaint"}},
        // Another controller's release is not this press's: the button stays down until its own.
        ButtonMsgCase{"OnScreenClickIsReleasedOnlyByItsController",
                      true,
                      {"*0D01;", "*2U01;", "*0U01;"},
                      {kAimMove, Mouse("0x0002"), kAimMove, kAimMove, Mouse("0x0004")},
                      {"log mouse down onscreen 1", "repaint", "log mouse up onscreen 1", "repaint",
                       "log mouse up onscreen 1", "repaint"}},
        ButtonMsgCase{"GripCalibratesWhileShowing",
                      true,
                      {"*1D02;", "*1U02;"},
                      {kAimMove, Mouse("0x0008"), kCursorAtAim, kAimMove, Mouse("0x0010")},
                      {"log mouse down onscreen 2", "repaint", kCalib, "log mouse up onscreen 2", "repaint"}},
        // The grip's own release later finds its key let go already: one release per press.
        ButtonMsgCase{
            "OffScreenGripCalibratesAndReleasesOnce",
            true,
            {"*1d02;", "*1u02;"},
            {kADown, kCursorAtAim, kAUp},
            {"repaint", kCalib, "log down off screen 12", "repaint", "log button up off screen 12"}},
        ButtonMsgCase{"ButtonAbove2WhileShowingRepaintsOnPressAndRelease",
                      true,
                      {"*1D03;", "*1U03;"},
                      {kADown, kAUp},
                      {"repaint", "log down screen 3", "repaint", "log button up onscreen 3"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The button's key goes out before the recentring, and the cursor already at the centre leaves a
// relative move of zero.
TEST_F(CoreTest, Button4RecentresInDeltaMode) {
    Vars.MouseMode = TMouseMode::Delta;
    Core.ProcessGunMsg("*1D04;");
    EXPECT_EQ(TakeInput(), (Lines{kADown, "SetCursorPos x=960 y=600",
                                  "SendInput mouse dx=0 dy=0 data=0 flags=0x0001 time=0"}));
}

// With the grip as menu button, hiding takes precedence over calibrating: neither the calibration
// text nor the early key-up of the off-screen grip case may appear.
TEST_F(CoreTest, MenuButton2WhileShowingHidesInsteadOfCalibrating) {
    Vars.MenuButtonNum = 2;
    Vars.OverlayShowing = true;
    Core.ProcessGunMsg("*1d02;");
    EXPECT_FALSE(Vars.OverlayShowing);
    EXPECT_EQ(TakeShell(), (Lines{"hide", "log down off screen 12"}));
    EXPECT_EQ(TakeInput(), Lines{kADown}) << "no calibration release";
}

TEST_F(CoreTest, ConfigRequestIsAnsweredAlsoForANonDigitController) {
    Core.ProcessGunMsg("*xC;");
    const Lines shell = TakeShell();
    // Stops the test here on an empty list, since the next line reads its first entry.
    ASSERT_EQ(shell.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix and leaves the rest of the reply open.
    EXPECT_EQ(shell[0].rfind("ws {\"mt\" : 1, ", 0), 0u);
}

struct HoldStep {
    uint32_t Tick;
    const char* Text;
    bool ShowingAfter;
};

struct HoldCase {
    const char* Name;
    uint32_t PressTick;
    std::vector<HoldStep> Steps;
};

class MenuHold : public CoreTest, public ::testing::WithParamInterface<HoldCase> {};

// The overlay appears on the first well-formed message at least 2500 ms after the press, whatever
// that message says.
TEST_P(MenuHold, ShowsTheOverlayAfter2500ms) {
    const auto& c = GetParam();
    Rec->Tick = c.PressTick;
    Core.ProcessGunMsg("*1D05;");
    // The steps mean nothing unless the press began a hold, so the test ends here if it did not.
    ASSERT_TRUE(Vars.MenuPending);
    for (const auto& s : c.Steps) {
        Rec->Tick = s.Tick;
        Core.ProcessGunMsg(s.Text);
        EXPECT_EQ(Vars.OverlayShowing, s.ShowingAfter) << "at tick " << s.Tick << " after " << s.Text;
    }
}

// The limit is inclusive: a press at 1000 shows at 3500. Across the wrap, 0xFFFFFF00 is 256 ticks
// before zero, so 0x8C4 (2244) is exactly 2500 later and the unsigned difference still holds. A
// release of button 3 by controller 1 cancels the hold although button 5 began it; one by
// controller 0 does not. A text without its semicolon leaves the overlay hidden even at 9000.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuHold,
    ::testing::Values(
        HoldCase{"AtTheMark", 1000, {{3000 - 16, "*1M50005000;", false}, {3500, "*1M50005000;", true}}},
        HoldCase{"AcrossTheTickWrap",
                 0xFFFFFF00u,
                 {{0xFFFFFF00u + 2499, "*1M50005000;", false}, {0x000008C4u, "*1M50005000;", true}}},
        HoldCase{"ReleaseByController1Cancels", 0, {{2000, "*1U03;", false}, {2600, "*1M50005000;", false}}},
        HoldCase{
            "ReleaseByController0DoesNotCancel", 0, {{2000, "*0U03;", false}, {2600, "*1M50005000;", true}}},
        HoldCase{"AnyWellFormedMessageChecks", 0, {{2500, "*;", true}}},
        HoldCase{"MalformedMessageDoesNotCheck", 0, {{9000, "*1M5000", false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CoreTest, MenuHoldEveryFrameShowsOnceAt2500) {
    Rec->Tick = 10;
    Core.ProcessGunMsg("*1D05;");
    // Drops the log line of the press, so that the final check sees the show request alone.
    TakeShell();
    for (uint32_t t = 10; t <= 3000; t += 16) {
        Rec->Tick = t;
        Core.ProcessGunMsg("*1M50005000;");
        if (Vars.OverlayShowing) {
            EXPECT_GE(t - 10, 2500u);
            // Frames come every 16 ms, so the overlay must show less than one frame late: 156
            // frames make 2496, too early, and 157 make 2512.
            EXPECT_LT(t - 10, 2516u);
            break;
        }
    }
    // Tells a loop that ended because the overlay showed from one that simply ran out of ticks.
    EXPECT_TRUE(Vars.OverlayShowing);
    EXPECT_EQ(TakeShell(), Lines{"show"});
    EXPECT_FALSE(Vars.MenuPending);
}

// Eight threads send 2000 aims and 2000 button texts each, 32000 in all. A lost update or a
// mixed-up message would disturb the counts below.
TEST_F(CoreTest, ConcurrentMessagesAreSerialised) {
    constexpr int kThreads = 8, kEach = 2000;
    Vars.AbsScaleX = Vars.AbsScaleY = 1.0;
    // A key of each thread's own: a key two threads hold goes down and up once for both.
    for (int n = 1; n <= kButtonCount; ++n)
        Vars.GunConfig[1].KeyMap[n] = static_cast<uint8_t>(0x40 + n);
    Core.ShellRequests() = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // Threads 0 to 7 get buttons 1 to 8, one each. With more than nine threads two would
            // share a button and the expected counts would no longer hold.
            const std::string press = "*1D0" + std::to_string(t % 9 + 1) + ";";
            const std::string release = "*1U0" + std::to_string(t % 9 + 1) + ";";
            for (int i = 0; i < kEach; ++i) {
                Core.ProcessGunMsg("*1M50005000;");
                // Even rounds press and odd ones release. kEach must stay even, so that each
                // thread ends on a release and no button is left down.
                Core.ProcessGunMsg(i % 2 ? release : press);
            }
        });
    // The checks below read the shared state directly, so all threads must have finished first.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(Vars.MsgCount, kThreads * kEach * 2);
    EXPECT_EQ(Vars.GunState[1].AimX, 960);
    const Lines input = TakeInput();
    EXPECT_EQ(input.size(), static_cast<size_t>(kThreads * kEach * 2));
    size_t moves = 0;
    for (const auto& l : input)
        moves += l == "SendInput mouse dx=960 dy=600 data=0 flags=0x8001 time=0";
    // Half of the records are aims, which leaves 16000 key events: one for each press and each
    // release.
    EXPECT_EQ(moves, static_cast<size_t>(kThreads * kEach));
    for (int n = 1; n <= kButtonCount; ++n)
        EXPECT_FALSE(Vars.GunState[1].ButtonState[n]) << n;
}

} // namespace
} // namespace vx::test

namespace vx::test {
namespace {

// A held press is undone in the way it was made: the on-screen click by a move and a mouse
// release, the off-screen button by a key-up.
TEST_F(CoreTest, ReleaseHeldButtonsUndoesEachPressItsOwnWay) {
    Vars.AbsScaleX = Vars.AbsScaleY = 1.0;
    Vars.GunState[1].AimX = 100;
    Vars.GunState[1].AimY = 50;
    Vars.OverlayShowing = true;
    constexpr TClientId client = 7;
    Core.ProcessGunMsg("*1D01;", client); // on-screen mouse press
    Core.ProcessGunMsg("*1d04;", client); // index 14, key A
    // The overlay went away meanwhile: the mouse press is still undone as a mouse release, not
    // through the key map that a release message would now take.
    Vars.OverlayShowing = false;
    TakeInput();
    TakeShell();
    const int count = Vars.MsgCount;
    Core.ReleaseHeldButtons(client);
    EXPECT_EQ(TakeInput(), (Lines{kAimMove, Mouse("0x0004"), kAUp}));
    EXPECT_EQ(TakeShell(), (Lines{"log mouse up onscreen 1", "repaint"}));
    // The releases are made by the core itself and do not count as messages.
    EXPECT_EQ(Vars.MsgCount, count);
    for (int n = 1; n <= kButtonCount; ++n)
        EXPECT_FALSE(Vars.GunState[1].ButtonState[n]) << n;
}

// Presses belong to the client that made them. Buttons 3 and 5 both send key A here, so letting go
// of the leaving client's button 5 sends no key-up while the staying client's button 3 still holds
// that key.
TEST_F(CoreTest, ReleaseHeldButtonsTouchesOnlyWhatThatClientStillHolds) {
    constexpr TClientId leaving = 1, staying = 2;
    Core.ProcessGunMsg("*1D03;", staying);
    Core.ProcessGunMsg("*2D04;", leaving); // controller 2: state only, no output
    Core.ProcessGunMsg("*1D05;", leaving);
    Core.ProcessGunMsg("*1U05;", staying); // a release of a press it never made: the leaving client's stays
    Core.ProcessGunMsg("*1D06;", leaving);
    Core.ProcessGunMsg("*1U06;", leaving); // released by itself
    TakeInput();
    TakeShell();
    Core.ReleaseHeldButtons(leaving);
    EXPECT_EQ(TakeInput(), Lines{}) << "controller 2 releases as controller 2: nothing, no spurious key-up";
    EXPECT_FALSE(Vars.GunState[1].ButtonState[4]);
    EXPECT_TRUE(Vars.GunState[1].ButtonState[3]) << "the staying client's press stays";
    Core.ReleaseHeldButtons(staying);
    // The key goes up now that its last holder has let go.
    EXPECT_EQ(TakeInput(), (Lines{kAUp}));
    EXPECT_FALSE(Vars.GunState[1].ButtonState[3]);
}

} // namespace
} // namespace vx::test
