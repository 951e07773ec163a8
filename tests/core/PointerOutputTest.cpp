/*
 * Checks how an aimed desktop point becomes pointer output in each mouse mode: absolute units,
 * relative steps or joystick axes. A point goes into MovePointer, where the 4:3 correction, the
 * axis restriction, the monitor edges and the scale may change it before it is recorded. The
 * relative tests also follow LastX and LastY, the origin that the next step is measured from and
 * that recentring and warping reset. Many tests set both scales to 1, so that the record shows
 * plain desktop pixels.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "PointerOutput.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

// Flags 0x8001 combine move (0x0001) with absolute (0x8000), so dx and dy are a position.
std::string Abs(int dx, int dy) {
    return "SendInput mouse dx=" + std::to_string(dx) + " dy=" + std::to_string(dy) +
           " data=0 flags=0x8001 time=0";
}
// Without the absolute bit, dx and dy are a distance from where the pointer is now.
std::string Rel(int dx, int dy) {
    return "SendInput mouse dx=" + std::to_string(dx) + " dy=" + std::to_string(dy) +
           " data=0 flags=0x0001 time=0";
}

// Ordinary rounding away from zero would give 1 for 0.5 and -3 for -2.5. The tie 16383.5 really
// occurs: it is the middle of a joystick axis that runs from 0 to 32767.
TEST(RoundEven, TiesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundEven(16383.5), 16384);
    EXPECT_EQ(RoundEven(0.5), 0);
    EXPECT_EQ(RoundEven(1.5), 2);
    EXPECT_EQ(RoundEven(-2.5), -2);
    EXPECT_EQ(RoundEven(960.096), 960);
}

struct AbsCase {
    bool Aspect43;
    int X, Y;
    int Dx, Dy;
};
// GoogleTest finds this by argument lookup and prints it for a failing case in place of the raw
// bytes of the struct.
void PrintTo(const AbsCase& c, std::ostream* os) {
    *os << (c.Aspect43 ? "4:3 " : "") << c.X << "," << c.Y;
}

class AbsoluteMove : public CoreTest, public ::testing::WithParamInterface<AbsCase> {};

// The scale maps the last pixel to 65535, so x=960 gives 960 * 65535 / 1919 = 32784.6, recorded as
// 32785. On a single monitor nothing is clamped: x=1920 is one past the last pixel and gives
// 65569, and the 4:3 correction may even push x below zero. It spreads points away from the centre
// by about 1.2, so 480, which is 480 left of centre, becomes 384, which is 576 left of it.
TEST_P(AbsoluteMove, ScalesToTheAbsoluteRange) {
    const auto& c = GetParam();
    Vars.Aspect43 = c.Aspect43;
    Core.MovePointer(Controller(1), c.X, c.Y);
    EXPECT_EQ(TakeInput(), Lines{Abs(c.Dx, c.Dy)});
}

// dx of the 4:3 cases is the corrected x times 65535/1919: 960, 384, 1536 and -191.
INSTANTIATE_TEST_SUITE_P(Cases, AbsoluteMove,
                         ::testing::Values(AbsCase{false, 960, 600, 32785, 32795},
                                           AbsCase{false, 1920, 1200, 65569, 65590},
                                           AbsCase{false, 0, 0, 0, 0}, AbsCase{true, 960, 600, 32785, 32795},
                                           AbsCase{true, 480, 600, 13114, 32795},
                                           AbsCase{true, 1440, 600, 52455, 32795},
                                           AbsCase{true, 0, 600, -6523, 32795}),
                         [](const auto& i) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. A case with a negative coordinate would need another
                             // spelling here.
                             return (i.param.Aspect43 ? "Aspect43At" : "FullAt") + std::to_string(i.param.X) +
                                    "_" + std::to_string(i.param.Y);
                         });

// Two monitors side by side, 3200x1200 together: the TV (1280x1024) right of the primary one, or
// left of it. The units span the whole desktop, and a point past the chosen monitor's edge stops
// at the edge instead of landing on its neighbour.
struct TwoMonitorCase {
    const char* Name;
    int DeskLeft; // the desktop's left edge: 0 with the TV on the right, -1280 on the left
    TRect Chosen; // the monitor aimed at
    // X and Y are the desktop point aimed at, Dx and Dy the units expected for it across the whole
    // desktop.
    int X, Y, Dx, Dy;
};
void PrintTo(const TwoMonitorCase& c, std::ostream* os) {
    *os << c.Name;
}

class AbsoluteMoveOnTwoMonitors : public CoreTest, public ::testing::WithParamInterface<TwoMonitorCase> {};

// Flags 0xc001 add the virtual desktop bit 0x4000, which makes 0..65535 span all monitors together
// instead of the primary one.
TEST_P(AbsoluteMoveOnTwoMonitors, SpansTheVirtualDesktop) {
    const auto& c = GetParam();
    // The scales divide by the desktop's last pixel, 3199 and 1199, and the last two values are
    // the desktop's left and top edge, taken off before scaling.
    Vars.VirtualDesk = {true, 65535.0 / 3199, 65535.0 / 1199, c.DeskLeft, 0};
    Vars.MonitorLeft = c.Chosen.Left;
    Vars.MonitorTop = c.Chosen.Top;
    Vars.MonitorWidth = c.Chosen.Width();
    Vars.MonitorHeight = c.Chosen.Height();
    Core.MovePointer(Controller(1), c.X, c.Y);
    EXPECT_EQ(TakeInput(), Lines{"SendInput mouse dx=" + std::to_string(c.Dx) +
                                 " dy=" + std::to_string(c.Dy) + " data=0 flags=0xc001 time=0"});
}

// The primary monitor's x=1920 is first held to its last pixel 1919, giving 1919 * 65535 / 3199 =
// 39313, while the TV's own first column 1920 gives 39333. With the TV on the left, x=0 lies 1280
// pixels into the desktop and gives 26222.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbsoluteMoveOnTwoMonitors,
    ::testing::Values(
        TwoMonitorCase{"TheTVsCorner", 0, {1920, 0, 3200, 1024}, 1920, 0, 39333, 0},
        TwoMonitorCase{"PastTheTVsFarCorner", 0, {1920, 0, 3200, 1024}, 3200, 1024, 65535, 55915},
        TwoMonitorCase{"PastThePrimarysEdgeStaysOffTheTV", 0, {0, 0, 1920, 1200}, 1920, 1200, 39313, 65535},
        TwoMonitorCase{"ThePrimaryRightOfTheTV", -1280, {0, 0, 1920, 1200}, 0, 0, 26222, 0},
        TwoMonitorCase{"TheTVLeftOfThePrimary", -1280, {-1280, 0, 0, 1024}, -1280, 0, 0, 0}),
    [](const auto& i) { return std::string(i.param.Name); });

// The correction has to work on the x within the monitor: 2400 is 480 from its left edge, becomes
// 384, and the offset is added back to make 2304. Correcting the desktop x itself would stretch it
// around the wrong centre.
TEST_F(CoreTest, AspectCorrectionKeepsTheMonitorOffset) {
    Vars.MonitorLeft = 1920;
    Vars.Aspect43 = true;
    Vars.AbsScaleX = 1.0; // read the corrected desktop x straight off the record
    Vars.AbsScaleY = 1.0;
    Core.MovePointer(Controller(1), 1920 + 480, 600);
    EXPECT_EQ(TakeInput(), Lines{Abs(1920 + 384, 600)});
}

struct RestrictCase {
    bool OnlyX, OnlyY, Showing;
    int X, Y; // desktop point that reaches the record (scale 1)
};
void PrintTo(const RestrictCase& c, std::ostream* os) {
    *os << "x" << c.OnlyX << " y" << c.OnlyY << " showing" << c.Showing;
}

class AxisRestriction : public CoreTest, public ::testing::WithParamInterface<RestrictCase> {};

// The pinned coordinate is held at 10: with OnlyMouseX the point 500,400 is sent as 500,10. While
// the overlay shows, both coordinates pass unchanged.
TEST_P(AxisRestriction, PinsTheOtherCoordinateOnlyWhileHidden) {
    const auto& c = GetParam();
    Vars.AbsScaleX = Vars.AbsScaleY = 1.0;
    Vars.OnlyMouseX = c.OnlyX;
    Vars.OnlyMouseY = c.OnlyY;
    Vars.OverlayShowing = c.Showing;
    Core.MovePointer(Controller(1), 500, 400);
    EXPECT_EQ(TakeInput(), Lines{Abs(c.X, c.Y)});
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisRestriction,
                         ::testing::Values(RestrictCase{true, false, false, 500, 10},
                                           RestrictCase{false, true, false, 10, 400},
                                           RestrictCase{true, true, false, 500, 10}, // OnlyMouseX wins
                                           RestrictCase{true, false, true, 500, 400},
                                           RestrictCase{false, true, true, 500, 400}),
                         [](const auto& i) {
                             // The name is built from the three flags alone, so two cases with the
                             // same flags would clash.
                             return std::string(i.param.OnlyX ? "OnlyX" : "") +
                                    (i.param.OnlyY ? "OnlyY" : "") + (i.param.Showing ? "Shown" : "Hidden");
                         });

TEST_F(CoreTest, DeltaModeMovesByTheDifference) {
    Vars.MouseMode = TMouseMode::Delta;
    Vars.LastX = 40;
    Vars.LastY = 70;
    // Without this the first aim would place the cursor instead of moving it by 100-40=60 and
    // 100-70=30.
    Vars.RelativeRestart = false;
    Core.MovePointer(Controller(1), 100, 100);
    Core.MovePointer(Controller(1), 130, 90);
    EXPECT_EQ(TakeInput(), (Lines{Rel(60, 30), Rel(30, -10)}));
    EXPECT_EQ(Vars.LastX, 130);
    EXPECT_EQ(Vars.LastY, 90);
}

// At a start, or after a profile switched the mode, the origin is stale: a centre aim moved the
// pointer by the whole aim (dx=960 dy=600) and it stayed that far off. The first aim places the
// pointer where it points and later ones move from there.
TEST_F(CoreTest, DeltaModeStartsAtTheFirstAimAfterARestart) {
    Vars.MouseMode = TMouseMode::Delta;
    for (int round = 0; round < 2; ++round) {
        Core.MovePointer(Controller(1), 960, 600);
        Core.MovePointer(Controller(1), 970, 590);
        EXPECT_EQ(TakeInput(), (Lines{"SetCursorPos x=960 y=600", Rel(10, -10)})) << "round " << round;
        // Makes the second round begin as the first did. Without it the next aim at 960,600 would
        // be sent as a step of -10,10 from the last one.
        Core.RestartRelativeMotion();
    }
}

TEST_F(CoreTest, JoystickModeFeedsTheAxesOrPlacesTheCursorWhileShowing) {
    Vars.MouseMode = TMouseMode::Joystick;
    Vars.GunConfig[1].JoyPresent = true;
    Vars.GunConfig[1].VJOY_ID = 1;
    Vars.GunId = 1;
    Core.MovePointer(Controller(1), 960, 600);
    // Half of the axis range is 16383.5, which rounds to the even 16384.
    EXPECT_EQ(TakeInput(),
              (Lines{"SetAxis value=16384 id=1 axis=0x30", "SetAxis value=16384 id=1 axis=0x31"}));
    // While the overlay shows, the same aim sets the cursor in pixels and leaves the axes alone.
    Vars.OverlayShowing = true;
    Core.MovePointer(Controller(1), 960, 600);
    EXPECT_EQ(TakeInput(), Lines{"SetCursorPos x=960 y=600"});
}

// Each call lacks one of the two conditions: first the controller is wrong, then the joystick is
// absent.
TEST_F(CoreTest, JoystickAxesNeedControllerOneAndAJoystick) {
    Vars.GunConfig[1].JoyPresent = true;
    Core.SetJoyAxes(Controller(2), 960, 600);
    Vars.GunConfig[1].JoyPresent = false;
    Core.SetJoyAxes(Controller(1), 960, 600);
    EXPECT_TRUE(TakeInput().empty());
}

// On a monitor right of the primary the axes still span 0..32767 over that monitor.
TEST_F(CoreTest, JoystickAxesAreRelativeToTheMonitor) {
    Vars.GunConfig[1].JoyPresent = true;
    Vars.GunConfig[1].VJOY_ID = 3;
    Vars.MonitorLeft = 1920;
    Vars.MonitorTop = -200;
    Vars.MonitorWidth = 1280;
    Vars.MonitorHeight = 1024;
    // The top right corner: x is a full monitor width from the left edge, giving 32767 on axis
    // 0x30, and y is at the top edge, giving 0 on axis 0x31.
    Core.SetJoyAxes(Controller(1), 1920 + 1280, -200);
    Core.SetJoyAxes(Controller(1), 1920 + 640, -200 + 512);
    EXPECT_EQ(TakeInput(),
              (Lines{"SetAxis value=32767 id=3 axis=0x30", "SetAxis value=0 id=3 axis=0x31",
                     "SetAxis value=16384 id=3 axis=0x30", "SetAxis value=16384 id=3 axis=0x31"}));
}

// Codes 1, 2 and 3 are the left, right and middle button, each with its own down and up flag. The
// move comes first because a button event carries dx=0 dy=0 and acts wherever the pointer stands.
TEST_F(CoreTest, MouseButtonsMoveThenPressAtThePoint) {
    Vars.AbsScaleX = Vars.AbsScaleY = 1.0;
    Core.MouseButtonDown(Controller(1), 10, 20, 1);
    Core.MouseButtonUp(Controller(1), 10, 20, 1);
    Core.MouseButtonDown(Controller(1), 10, 20, 2);
    Core.MouseButtonUp(Controller(1), 10, 20, 2);
    Core.MouseButtonDown(Controller(1), 10, 20, 3);
    Core.MouseButtonUp(Controller(1), 10, 20, 3);
    const std::string move = Abs(10, 20);
    EXPECT_EQ(TakeInput(), (Lines{move, "SendInput mouse dx=0 dy=0 data=0 flags=0x0002 time=0", move,
                                  "SendInput mouse dx=0 dy=0 data=0 flags=0x0004 time=0", move,
                                  "SendInput mouse dx=0 dy=0 data=0 flags=0x0008 time=0", move,
                                  "SendInput mouse dx=0 dy=0 data=0 flags=0x0010 time=0", move,
                                  "SendInput mouse dx=0 dy=0 data=0 flags=0x0020 time=0", move,
                                  "SendInput mouse dx=0 dy=0 data=0 flags=0x0040 time=0"}));
}

TEST_F(CoreTest, KeyCodeZeroMovesButPressesNothing) {
    Vars.AbsScaleX = Vars.AbsScaleY = 1.0;
    Core.MouseButtonDown(Controller(1), 10, 20, 0);
    Core.MouseButtonUp(Controller(1), 10, 20, 0);
    EXPECT_EQ(TakeInput(), (Lines{Abs(10, 20), Abs(10, 20)}));
}

// The centre is 1920+640=2560 and 100+512=612. The cursor is read back after it is set, and the
// distance it fell short, 60 and 12, is sent as a relative move. The origin becomes the centre
// itself, not the point read back.
TEST_F(CoreTest, RecentreRelativeUsesTheChosenMonitorsCentre) {
    Vars.MonitorLeft = 1920;
    Vars.MonitorTop = 100;
    Vars.MonitorWidth = 1280;
    Vars.MonitorHeight = 1024;
    Rec->CursorOverride = std::make_unique<TPoint>(TPoint{2500, 600}); // the cursor stopped short
    Core.RecentreRelative();
    EXPECT_EQ(TakeInput(), (Lines{"SetCursorPos x=2560 y=612", Rel(60, 12)}));
    EXPECT_EQ(Vars.LastX, 2560);
    EXPECT_EQ(Vars.LastY, 612);
}

// The relative move is sent even when the cursor arrived exactly and the distance is zero.
TEST_F(CoreTest, RecentreRelativeOnThePrimaryMonitor) {
    Core.RecentreRelative();
    EXPECT_EQ(TakeInput(), (Lines{"SetCursorPos x=960 y=600", Rel(0, 0)}));
}

// Setting the origin along with the cursor makes the next relative step start from the aim. Unlike
// recentring, no relative move follows.
TEST_F(CoreTest, WarpToAimRestartsRelativeMotionThere) {
    Vars.GunState[1].AimX = 123;
    Vars.GunState[1].AimY = 456;
    Core.WarpToAim();
    EXPECT_EQ(TakeInput(), Lines{"SetCursorPos x=123 y=456"});
    EXPECT_EQ(Vars.LastX, 123);
    EXPECT_EQ(Vars.LastY, 456);
}

} // namespace
} // namespace vx::test
