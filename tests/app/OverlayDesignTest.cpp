// The overlay's toolkit-free design: the control table, the anchor arithmetic, the handlers'
// effects on the control state, and where the pictures and circles go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "CoreFixture.h"
#include "OverlayDesign.h"
#include "OverlayPresenter.h"

namespace vx::test {
namespace {

using namespace vx::overlay;

TEST(OverlayDesign, ControlsInDesignOrderWithTheirVisibility) {
    std::vector<std::string> names, hidden;
    for (const TControl& c : Controls()) {
        names.push_back(c.Name);
        if (!c.Visible) hidden.push_back(c.Name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "Image1",       "Label1",        "ConnectLabel",  "Target",         "GunPointer",
                  "GunPointer2",  "GunPointer3",   "GunPointer4",   "MouseMoveLabel", "msgCountlabel",
                  "ProfileLabel", "PlayerLabel1",  "PlayerLabel2",  "PlayerLabel3",   "PlayerLabel4",
                  "Memo1",        "DebugCheckBox", "ExitButton",    "Button2",        "OnlyMouseX",
                  "OnlyMouseY",   "NoMouse",       "ToggleMoveBut", "PosType",        "MouseModeBox",
                  "AspectBox",    "AskLabel",      "AllowButton",   "DenyButton",     "ForgetButton"}));
    EXPECT_EQ(hidden, (std::vector<std::string>{
                          "GunPointer",   "GunPointer2",  "GunPointer3",  "GunPointer4",  "MouseMoveLabel",
                          "ProfileLabel", "PlayerLabel1", "PlayerLabel2", "PlayerLabel3", "PlayerLabel4",
                          "Memo1",        "OnlyMouseX",   "OnlyMouseY",   "NoMouse",      "ToggleMoveBut",
                          "PosType",      "MouseModeBox", "AskLabel",     "AllowButton",  "DenyButton",
                          "ForgetButton"}));
    const auto& items = Control("AspectBox").Items;
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.end()),
              (std::vector<std::string>{"Full Screen", "4:3 Mode"}));
    EXPECT_THROW(Control("Button3"), std::out_of_range);
}

struct AnchorCase {
    const char* Name;
    int Width, Height;
    TBox Expected;
};

// The expected places are written as the monitor's size less the distance from the design's right
// or bottom edge, the design being 1151 by 805. Image1 at 1920x1200 thus gets Left 1920 - 854 =
// 1066 and Top 1200 - 638 = 562. ExitButton follows only the bottom edge, Target stays at its
// design place, and Label1 stretches with the width.
TEST(OverlayDesign, AnchoredEdgesKeepTheirDesignDistance) {
    for (const AnchorCase& c : {
             AnchorCase{"Image1", 1920, 1200, {1920 - (1151 - 297), 1200 - (805 - 167), 800, 600}},
             AnchorCase{"ExitButton", 1920, 1200, {448, 1200 - (805 - 722), 169, 62}},
             AnchorCase{"ExitButton", 1151, 805, {448, 722, 169, 62}},
             AnchorCase{"Label1", 2560, 1440, {0, 0, 2560, 42}},
             AnchorCase{"Target", 1920, 1200, {448, 208, 100, 100}},
             AnchorCase{"AspectBox", 1280, 720, {27, 720 - (805 - 370), 393, 204}},
         })
        EXPECT_EQ(Anchored(Control(c.Name), c.Width, c.Height), c.Expected) << c.Name << " " << c.Width;
    // As the controls are now: a button keeps its size, the title takes the window's width.
    EXPECT_EQ(Anchored(Control("ExitButton"), {5, 5, 100, 30}, 1920, 1200, 1),
              (TBox{448, 1200 - (805 - 722), 100, 30}));
    EXPECT_EQ(Anchored(Control("Label1"), {0, 0, 100, 42}, 2560, 1440, 1), (TBox{0, 0, 2560, 42}));
}

// On monitors from 1024x768 up the instruction drawing keeps its proportions and covers no
// control shown by design and no circle of any gun's row; on a large monitor it has its own size.
TEST(OverlayDesign, InstructionDrawingShrinksUntilItCoversNothing) {
    // The comparisons are strict, so boxes that merely share an edge do not intersect: one ending
    // at 64 and one starting at 64 are clear of each other.
    const auto intersect = [](const TBox& a, const TBox& b) {
        return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
               b.Top < a.Top + a.Height;
    };
    const TControl& image = Control("Image1");
    // Here the drawing has room for its full 800x600. Its right edge is 1066 + 800 = 1866, the
    // same 54 pixels from the monitor's edge that the loop below expects at each size.
    EXPECT_EQ(Anchored(image, {}, 1920, 1200, 1), (TBox{1920 - (1151 - 297), 1200 - (805 - 167), 800, 600}));
    for (const auto& [w, h] : {std::pair{1024, 768},
                               {1280, 800},
                               {1280, 1024},
                               {1366, 768},
                               {1440, 900},
                               {1600, 900},
                               {1920, 1080},
                               {1920, 1200},
                               {2560, 1440}})
        for (int rows = 1; rows <= kMaxGuns; ++rows) {
            const TBox box = Anchored(image, {}, w, h, rows);
            // A lower limit is needed because a drawing shrunk to almost nothing would pass the
            // overlap checks below.
            EXPECT_GT(box.Width, 300) << w << "x" << h;
            // The height is scaled to what it would be at a width of 800, where the design has
            // 600. The tolerance allows for whole pixels: at a width of 400, one pixel of height
            // already shifts the result by 2.
            EXPECT_NEAR(box.Height * 800.0 / box.Width, 600.0, 2.0) << w << "x" << h;
            EXPECT_EQ(box.Left + box.Width, w - 54) << "anchored right";
            EXPECT_EQ(box.Top + box.Height, h - 38) << "anchored bottom";
            // The number of rows is passed to both Anchored and CircleBox, so the drawing is
            // checked against the circles of the same layout, for each number of guns.
            for (int row = 1; row <= rows; ++row)
                for (int i = 1; i <= kButtonCount; ++i)
                    EXPECT_FALSE(intersect(box, CircleBox(i, row, w, h, rows)))
                        << w << "x" << h << " circle " << i;
            for (const char* name :
                 {"Label1", "msgCountlabel", "DebugCheckBox", "ExitButton", "Button2", "AspectBox"})
                EXPECT_FALSE(intersect(box, Anchored(Control(name), w, h))) << w << "x" << h << " " << name;
        }
    EXPECT_LT(Anchored(image, {}, 1366, 768, 1).Width, 800) << "a laptop's monitor";
}

// On monitors from 1024x768 up every gun's 19 circles lie inside the monitor and clear of every
// control shown by design and of the debug log; where the design fits, they stand where it puts
// them.
TEST(OverlayDesign, EveryCircleIsOnTheMonitorAndClearOfTheControls) {
    const auto intersect = [](const TBox& a, const TBox& b) {
        return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
               b.Top < a.Top + a.Height;
    };
    // In the design the circles stand 50 pixels apart, starting at 200, 200, and the box begins 21
    // pixels left of and above that place. Circle 19 of row 4 is therefore at 200 + 18 * 50 = 1100
    // and 200 + 3 * 50 = 350.
    EXPECT_EQ(CircleBox(1, 1, 1920, 1200, 4), (TBox{200 - 21, 200 - 21, 64, 44}));
    EXPECT_EQ(CircleBox(19, 4, 1280, 1024, 4), (TBox{1100 - 21, 350 - 21, 64, 44}))
        << "the design's places where they fit";
    for (const auto& [w, h] : {std::pair{1024, 768}, {1280, 800}, {1366, 768}, {1280, 1024}, {1920, 1200}})
        for (int rows = 1; rows <= kMaxGuns; ++rows) {
            std::vector<std::pair<const char*, TBox>> controls;
            // The memo counts although it is hidden by design. Pictures are left out here because
            // their design boxes are not where they end up: the drawing shrinks and the target is
            // centred, so both are added below with their real places.
            for (const TControl& c : Controls())
                if ((c.Visible || c.Kind == TKind::Memo) && c.Kind != TKind::Picture)
                    controls.emplace_back(c.Name, Anchored(c, c.Design, w, h, rows));
            controls.emplace_back("Image1", Anchored(Control("Image1"), {}, w, h, rows));
            // The same arithmetic that TargetPlace is expected to follow, for a picture of 100 by
            // 100.
            controls.emplace_back("Target, centred", TBox{(w - 100) / 2, (h - 100) / 2, 100, 100});
            for (int row = 1; row <= rows; ++row)
                for (int i = 1; i <= kButtonCount; ++i) {
                    const TBox circle = CircleBox(i, row, w, h, rows);
                    EXPECT_GE(circle.Left, 0) << w << "x" << h;
                    EXPECT_LE(circle.Left + circle.Width, w) << w << "x" << h << " circle " << i;
                    for (const auto& [name, box] : controls)
                        EXPECT_FALSE(intersect(box, circle))
                            << w << "x" << h << ", " << rows << " guns: " << name << " covers circle " << i
                            << " of row " << row;
                }
        }
}

// On the monitors players have, with one to four guns and the debug log shown: everything lies
// inside the window, and nothing covers anything else, but for the debug log over the drawing
// (shown when asked for, above it by design) and the count on the title's band, left of its
// centred text. The debug log stays beside the target, its check box just above it.
TEST(OverlayDesign, NothingCoversAnythingElseOnCommonMonitors) {
    const auto intersect = [](const TBox& a, const TBox& b) {
        return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
               b.Top < a.Top + a.Height;
    };
    const std::set<std::pair<std::string, std::string>> byDesign{{"Image1", "Memo1"},
                                                                 {"Label1", "msgCountlabel"}};
    for (const auto& [w, h] : {std::pair{1024, 768},
                               {1280, 720},
                               {1280, 800},
                               {1366, 768},
                               {1600, 900},
                               {1920, 1080},
                               {1920, 1200},
                               {2560, 1440}})
        for (int rows = 1; rows <= kMaxGuns; ++rows) {
            std::vector<std::pair<std::string, TBox>> boxes;
            for (const TControl& c : Controls())
                if ((c.Visible || c.Kind == TKind::Memo) && c.Kind != TKind::Picture)
                    boxes.emplace_back(c.Name, Anchored(c, c.Design, w, h, rows));
            boxes.emplace_back("Image1", Anchored(Control("Image1"), {}, w, h, rows));
            boxes.emplace_back("Target", TBox{(w - 100) / 2, (h - 100) / 2, 100, 100});
            for (int i = 1; i <= kButtonCount; ++i)
                boxes.emplace_back("circle " + std::to_string(i) + " of the last row",
                                   CircleBox(i, rows, w, h, rows));
            const std::string where =
                std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(rows) + " guns: ";
            for (size_t a = 0; a < boxes.size(); ++a) {
                const TBox& box = boxes[a].second;
                EXPECT_TRUE(box.Left >= 0 && box.Top >= 0 && box.Left + box.Width <= w &&
                            box.Top + box.Height <= h)
                    << where << boxes[a].first << " is off the window";
                for (size_t b = a + 1; b < boxes.size(); ++b) {
                    const bool allowed = byDesign.count({boxes[a].first, boxes[b].first}) ||
                                         byDesign.count({boxes[b].first, boxes[a].first}) ||
                                         boxes[a].first.rfind("circle", 0) == 0; // a number may pass its ring
                    EXPECT_FALSE(!allowed && intersect(box, boxes[b].second))
                        << where << boxes[a].first << " and " << boxes[b].first << " overlap";
                }
            }
            const TBox log = Anchored(Control("Memo1"), Control("Memo1").Design, w, h, rows);
            const TBox tick = Anchored(Control("DebugCheckBox"), Control("DebugCheckBox").Design, w, h, rows);
            EXPECT_EQ(log.Top - tick.Top, 154 - 131) << where;
            EXPECT_EQ(log.Left - tick.Left, 680 - 864) << where;
            EXPECT_LT(std::abs(log.Left - (w - 100) / 2 - 155), 60) << where << "beside the target";
        }
}

// The address line and the tray's tip: the network's addresses as the server lists them (the home
// network's first), at most four on the line; this machine's own only where nobody else may come,
// and no loopback address offered as the headset's before there is a network.
TEST(OverlayAddresses, SayWhereToPointTheHeadset) {
    const std::string fp = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:"
                           "01:23:45:67:89";
    const auto at = [](const char* pScheme, std::vector<std::string> pHosts) {
        for (std::string& h : pHosts)
            h = pScheme + h + ":8889/";
        return pHosts;
    };
    const std::vector<std::string> six{"192.168.1.23",   "10.0.0.5",
                                       "172.20.0.5",     "[fd00::23]",
                                       "[2001:db8::23]", "[2001:db8:1234:5678:9abc:def0:1234:5678]"};
    struct TCase {
        TConnectAddresses Where;
        std::string Label, Tip;
    };
    for (const TCase& c : std::initializer_list<TCase>{
             {{at("https://", {"192.168.1.23"}), at("ws://", {"192.168.1.23"}), fp,
               TConnectAddresses::Network},
              "Open https://192.168.1.23:8889/ in the headset's browser (an app: ws://192.168.1.23:8889/)\n"
              "Its certificate's SHA-256 fingerprint: " +
                  fp,
              "Ostrivalen: https://192.168.1.23:8889/ (certificate AB:CD:EF:01:23:45:67:89\u2026)"},
             {{at("https://", six), at("ws://", six), fp, TConnectAddresses::Network},
              "Open https://192.168.1.23:8889/   https://10.0.0.5:8889/   https://172.20.0.5:8889/   "
              "https://[fd00::23]:8889/ and 2 more (the log lists them) in the headset's browser (an app: "
              "ws:// "
              "at the same addresses)\nIts certificate's SHA-256 fingerprint: " +
                  fp,
              "Ostrivalen: https://192.168.1.23:8889/ (certificate AB:CD:EF:01:23:45:67:89\u2026)"},
             {{{}, at("ws://", {"192.168.1.23", "10.0.0.5"}), "", TConnectAddresses::Network},
              "Point the headset at ws://192.168.1.23:8889/   ws://10.0.0.5:8889/",
              "Ostrivalen: ws://192.168.1.23:8889/"},
             {{at("https://", {"127.0.0.1"}), at("ws://", {"127.0.0.1"}), fp,
               TConnectAddresses::NoNetworkYet},
              "No network yet: connect this PC to the headset's Wi-Fi (or its network), and the address to "
              "open "
              "shows here",
              "Ostrivalen: no network yet"},
             {{at("https://", {"127.0.0.1"}), at("ws://", {"127.0.0.1"}), fp,
               TConnectAddresses::ThisMachineOnly},
              "Only this PC itself may connect (see AllowFrom and BindAddress): https://127.0.0.1:8889/",
              "Ostrivalen: only this PC may connect"},
         }) {
        const TAddressTexts texts = AddressTexts(c.Where);
        EXPECT_EQ(texts.Label, c.Label);
        EXPECT_EQ(texts.Tip, c.Tip);
        EXPECT_LE(texts.Tip.size(), 127u) << "what a Windows tray shows";
    }
}

// The handlers take no state argument: they read and write the Vars that the tests set up through
// the fixture, so each test prepares Vars first and checks it after the call.
class OverlayHandlers : public CoreTest {};

TEST_F(OverlayHandlers, ToggleMoveButSwitchesBetweenAbsoluteAndDelta) {
    Vars.GunState[1].AimX = 300;
    Vars.GunState[1].AimY = 400;
    EXPECT_STREQ(ToggleMoveButClick(Core), "Mouse:  Delta Changing");
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Delta);
    EXPECT_EQ((std::pair{Vars.LastX, Vars.LastY}), (std::pair{300, 400}))
        << "relative motion restarts at the aim";
    EXPECT_STREQ(ToggleMoveButClick(Core), "Mouse:  Actual Position");
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Absolute);
    Vars.MouseMode = TMouseMode::Joystick;
    EXPECT_STREQ(ToggleMoveButClick(Core), "Mouse:  Actual Position");
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Absolute);
}

TEST_F(OverlayHandlers, JoystickControlsActOnlyWithTheJoystickAxes) {
    EXPECT_FALSE(PosTypeClick(Core));
    NoMouseClick(Core, true);
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Absolute);
    Vars.UseVJoyAxis = true;
    const auto joystick = PosTypeClick(Core);
    ASSERT_TRUE(joystick);
    EXPECT_STREQ(joystick->Caption, "Using Joy Axis");
    EXPECT_EQ(joystick->Colour, kBlue);
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Joystick);
    EXPECT_STREQ(PosTypeClick(Core)->Caption, "Using Mouse POS");
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Absolute);
    NoMouseClick(Core, true);
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Joystick);
}

TEST_F(OverlayHandlers, ListsAndBoxesSetTheirFields) {
    MouseModeBoxClick(Core, 1);
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Joystick);
    MouseModeBoxClick(Core, 0);
    EXPECT_EQ(Vars.MouseMode, TMouseMode::Absolute);
    AspectBoxClick(Core, 1);
    EXPECT_TRUE(Vars.Aspect43);
    AspectBoxClick(Core, 0);
    EXPECT_FALSE(Vars.Aspect43);
    OnlyMouseXClick(Core, true);
    OnlyMouseYClick(Core, true);
    EXPECT_TRUE(Vars.OnlyMouseX && Vars.OnlyMouseY);
}

TEST_F(OverlayHandlers, PicturesGoWhereTheMonitorAndTheAimSay) {
    Vars.MonitorWidth = 2560;
    Vars.MonitorHeight = 1440;
    EXPECT_EQ(TargetPlace(Vars, {448, 208, 100, 100}), (TBox{1230, 670, 100, 100}));
    Vars.MonitorLeft = 1920; // the aim is in desktop pixels, the window's in its own
    Vars.GunState[1].AimX = 2000;
    Vars.GunState[1].AimY = 300;
    EXPECT_FALSE(PointerPlace(Vars, 1, Vars.GunState[1].AimX, Vars.GunState[1].AimY, 100, 100).Visible);
    Vars.GunState[1].AimValid = true;
    const TPointerPlace gun1 = PointerPlace(Vars, 1, Vars.GunState[1].AimX, Vars.GunState[1].AimY, 100, 100);
    EXPECT_TRUE(gun1.Visible);
    EXPECT_EQ((std::pair{gun1.Left, gun1.Top}), (std::pair{30, 250}));
    Vars.GunState[2].AimX = 2020;
    Vars.GunState[2].AimY = 500;
    Vars.GunState[2].AimValid = true;
    EXPECT_FALSE(PointerPlace(Vars, 2, Vars.GunState[2].AimX, Vars.GunState[2].AimY, 100, 100).Visible)
        << "one gun";
    Vars.Guns = 2;
    const TPointerPlace gun2 = PointerPlace(Vars, 2, Vars.GunState[2].AimX, Vars.GunState[2].AimY, 100, 100);
    EXPECT_TRUE(gun2.Visible);
    EXPECT_EQ((std::pair{gun2.Left, gun2.Top}), (std::pair{50, 450}));
}

TEST_F(OverlayHandlers, ARowOfCirclesPerGun) {
    Vars.GunState[1].ButtonState[1] = Vars.GunState[1].ButtonState[19] = true;
    std::vector<TCircle> circles = Circles(Vars);
    ASSERT_EQ(circles.size(), 19u);
    EXPECT_EQ((std::pair{circles.front().X, circles.front().Y}), (std::pair{200, 200}));
    EXPECT_EQ(circles.back().X, 1100);
    EXPECT_TRUE(circles.front().Held && circles.back().Held && !circles[1].Held);
    EXPECT_EQ(circles.front().Fill, kRed);
    Vars.Guns = 2;
    Vars.GunState[2].ButtonState[3] = true;
    circles = Circles(Vars);
    ASSERT_EQ(circles.size(), 38u);
    const TCircle& third = circles[19 + 2];
    EXPECT_EQ((std::tuple{third.Index, third.Row, third.X, third.Y, third.Held, third.Fill}),
              (std::tuple{3, 2, 300, 250, true, GunColour(2)}));
    EXPECT_FALSE(circles[2].Held) << "gun 1's circle 3";
    EXPECT_EQ(Background(Vars), kGrey);
    Vars.GunState[1].AimValid = true;
    EXPECT_EQ(Background(Vars), kTeal);
    EXPECT_EQ(CountText(42), "# msgs : 42");
}

// Each picture on its own: one that cannot be loaded leaves the other and gun 2's marker to load,
// and its cause is told.
TEST(OverlayDesign, PicturesLoadEachOnItsOwnAndTellWhatFailed) {
    std::vector<std::string> loaded;
    std::vector<int> recoloured;
    // The throw comes before the record is made, so loaded holds only the pictures that succeeded.
    const auto load = [&](const char* pControl, const std::string& pPath) {
        if (std::string(pControl) == "Target") throw std::runtime_error("no " + pPath);
        loaded.push_back(std::string(pControl) + " " + pPath);
    };
    try {
        // LoadPictures has to hold back the failure until the other picture and the markers are
        // done, then throw it; the lists checked after the catch would be short if it stopped at
        // once.
        LoadPictures("/opt/vx/", load, [&](int pGun, uint32_t) { recoloured.push_back(pGun); });
        FAIL() << "the missing picture was not told";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "no /opt/vx/media/target_black.png");
    }
    EXPECT_EQ(loaded, std::vector<std::string>{"GunPointer /opt/vx/media/target_red.png"});
    EXPECT_EQ(recoloured, (std::vector<int>{2, 3, 4})) << "every gun after the first gets its marker";
    loaded.clear();
    // With nothing failing, this also fixes the order, Target before GunPointer, so the failure
    // above hit the first picture. The separator follows the folder passed in, not the system the
    // test runs on.
    LoadPictures(
        "C:\\vx\\", [&](const char* c, const std::string& p) { loaded.push_back(std::string(c) + " " + p); },
        [](int, uint32_t) {});
    EXPECT_EQ(loaded, (std::vector<std::string>{"Target C:\\vx\\media\\target_black.png",
                                                "GunPointer C:\\vx\\media\\target_red.png"}))
        << "the folder's own separator";
}

} // namespace
} // namespace vx::test
