// The overlay window as real Qt widgets, on Qt's offscreen platform with one 1920x1200 screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <thread>

#include "CoreFixture.h"
#include "ProcessGunMsgUnit1.h"
#include "QtMonitors.h"
#include "Settings.h"
#include "VexlaronMainServerUnit.h"
#include "VexlaronWebSocketServer.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

// Drives the real overlay window from a test's side: a test changes the shared variables or clicks
// a control by name through the presenter, then looks at widgets, at grabbed pixels or at the
// variables. Window and core share Core.Vars, which a connection's thread may write too, so
// readers and writers of what the overlay shows take VarsLock. Clicks and direct calls of the
// timer's handler act at once, while show and hide requests and log lines from another thread are
// posted and arrive with processEvents. Tests that need a settings file drop the first window and
// build another.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Input calls end in the recording backend, so a test can compare them as text and the
        // real cursor stays where it is.
        Program.Ports.Install(Rec);
        ResetToSettingsDefaults(Vars);
        Vars.FirstStart = false; // the start-up timer is not under test here
        Window = std::make_unique<TVexlaronMain>(Program, 1, "/nonexistent/");
        // The pixel positions, the target's centre and the anchored distances in the tests all
        // count from this size.
        Window->resize(1920, 1200);
        Window->show();
        QApplication::processEvents();
        Vars.OverlayShowing = true; // as the first show leaves it
    }
    // The window goes first, while the program it refers to is still alive; then the core's
    // request callbacks are emptied.
    void TearDown() override {
        Window.reset();
        Core.ShellRequests() = {};
    }
    // grab() renders the widget at the moment of the call, so the colour shows the present
    // variables without waiting for a paint event. Each call renders the whole window; a test that
    // reads several points grabs once and reads them from one image.
    QColor PixelAt(int x, int y) { return Window->grab().toImage().pixelColor(x, y); }
    // The plain auto return type hands back a copy made while the lock is held, so the expectation
    // compares a value that no other thread can change any more.
    auto Locked(auto pRead) {
        std::lock_guard guard(Core.VarsLock());
        return pRead();
    }

    std::shared_ptr<TRecordingBackend> Rec = std::make_shared<TRecordingBackend>();
    TVexlaronProgram Program{ThisSession(), TMonitorSource()}; // no monitor: the design's own size
    // Core and Vars are references into Program and must stay declared after it, as members are
    // built in the order of their declaration.
    TVexlaronCore& Core = Program.Core;
    TVexlaronVariables& Vars = Core.Vars;
    // Declared last, so the window would be destroyed before Program even without the reset in
    // TearDown.
    std::unique_ptr<TVexlaronMain> Window;
};

// Exact colours for the pixel tests: red fills a held circle of gun 1, teal and grey are the
// background with and without a valid aim.
const QColor kRed(255, 0, 0), kTeal(0, 128, 128), kGrey(128, 128, 128);

// A click through the presenter changes the window and OverlayShowing before it returns, so no
// events are processed between a click and its checks. The request tests below need that step.
TEST_F(OverlayTest, ShowAndHideDriveOverlayShowing) {
    EXPECT_TRUE(Locked([&] { return Vars.OverlayShowing; }));
    Window->Presenter().Click("Button2");
    EXPECT_FALSE(Window->isVisible());
    EXPECT_FALSE(Locked([&] { return Vars.OverlayShowing; }));
    Window->Presenter().Click("TrayIcon1");
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Locked([&] { return Vars.OverlayShowing; }));
}

// Show and hide events the toolkit raises by itself do not overrule the last request.
TEST_F(OverlayTest, ToolkitShowAndHideEventsLeaveOverlayShowingAlone) {
    {
        std::lock_guard guard(Core.VarsLock());
        Core.RequestHideOverlay();
    }
    // Delivers the posted hide. Without it the window would still be visible at the next line.
    QApplication::processEvents();
    EXPECT_FALSE(Window->isVisible());
    // This show does not come through the presenter or the core. The window becomes visible, yet
    // OverlayShowing keeps the false that the hide request gave it.
    Window->show(); // as a window manager's restore would
    QApplication::processEvents();
    EXPECT_FALSE(Locked([&] { return Vars.OverlayShowing; }));
}

// Circles stand 50 pixels apart, so button n has its circle at x = 200 + 50 * (n - 1): button 19
// is at 200 + 900 = 1100. The offset of 8 and 12 reaches a point inside the circle. The first and
// the last button are held, and their neighbours must stay hollow, which catches an index that is
// off by one at either end.
TEST_F(OverlayTest, HeldButtonsFillTheirCircles) {
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.GunState[1].ButtonState[1] = true;
        Vars.GunState[1].ButtonState[19] = true;
    }
    const QImage img = Window->grab().toImage();
    EXPECT_EQ(img.pixelColor(200 + 8, 200 + 12), kRed) << "circle 1 at x = 200";
    EXPECT_EQ(img.pixelColor(1100 + 8, 200 + 12), kRed) << "circle 19 at x = 1100";
    EXPECT_NE(img.pixelColor(250 + 8, 200 + 12), kRed) << "circle 2 is hollow";
    EXPECT_NE(img.pixelColor(1050 + 8, 200 + 12), kRed) << "circle 18 is hollow";
    // A twentieth circle would stand here, at 200 + 50 * 19 = 1150.
    EXPECT_NE(img.pixelColor(1150 + 8, 200 + 12), kRed) << "nothing past circle 19";
}

// The point 600,700 lies on bare background. Nothing but AimValid changes between the two grabs,
// so the colour follows that flag alone.
TEST_F(OverlayTest, BackgroundIsTealWhileAimingAndGreyOtherwise) {
    EXPECT_EQ(PixelAt(600, 700), kGrey);
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.GunState[1].AimValid = true;
    }
    EXPECT_EQ(PixelAt(600, 700), kTeal);
}

// The count follows the messages while the overlay shows, at most ten times a second; the last
// is shown though nothing follows it.
TEST_F(OverlayTest, PaintShowsTheMessageCount) {
    // The texts are worked out from the count found here, so the test does not depend on its being
    // zero.
    const int before = Locked([&] { return Vars.MsgCount; });
    for (int i = 0; i < 42; ++i)
        Core.ProcessGunMsg("*1X;");
    // The label may lag behind the messages, so this polls while events run until the text matches
    // or the macro's time runs out. An immediate comparison could see an earlier count.
    QTRY_COMPARE(Window->msgCountlabel->text(), QString("# msgs : %1").arg(before + 42));
    Core.ProcessGunMsg("*1X;"); // within 100 ms of the last shown
    QTRY_COMPARE(Window->msgCountlabel->text(), QString("# msgs : %1").arg(before + 43));
}

// Of 400 lines the last 300 are kept, "before 100" to "before 399". After the tick and one more
// line the memo holds 1 + 300 + 1 = 302: index 0 is the design's line, index 1 is "before 100",
// index 300 is "before 399" and index 301 is "after".
TEST_F(OverlayTest, DebugLogShowsTheLinesFromBeforeItWasTicked) {
    for (int i = 0; i < 400; ++i)
        Window->Presenter().AddLogLine("before " + std::to_string(i));
    QTest::mouseClick(Window->DebugCheckBox, Qt::LeftButton);
    EXPECT_TRUE(Window->DebugCheckBox->isChecked());
    EXPECT_TRUE(Window->Memo1->isVisible());
    Window->Presenter().AddLogLine("after");
    const QStringList lines = Window->Memo1->toPlainText().split('\n');
    // An ASSERT, because the next lines index into the list and would run past its end if it were
    // shorter.
    ASSERT_EQ(lines.size(), 1 + 300 + 1) << "the design's first line, the last 300, the new one";
    EXPECT_EQ(lines[1], "before 100");
    EXPECT_EQ(lines.back(), "after");
    QTest::mouseClick(Window->DebugCheckBox, Qt::LeftButton);
    EXPECT_FALSE(Window->Memo1->isVisible());
    // Added while the memo is hidden. The second tick must append just this line: a replay of the
    // whole kept log would put other lines between "after" and "unticked".
    Window->Presenter().AddLogLine("unticked");
    QTest::mouseClick(Window->DebugCheckBox, Qt::LeftButton);
    EXPECT_TRUE(Window->Memo1->toPlainText().endsWith("after\nunticked"));
}

TEST_F(OverlayTest, LogLinesFromAConnectionThreadArrivePosted) {
    Window->DebugCheckBox->setChecked(true);
    // The test holds no lock while it joins, since the thread has to take VarsLock to finish.
    // After the join the call has returned, so a memo that is still unchanged shows that the line
    // waits in the event queue of the window's thread.
    std::thread([&] {
        std::lock_guard guard(Core.VarsLock());
        Core.AddLogLine("Client connected");
    }).join();
    EXPECT_EQ(Window->Memo1->toPlainText(), "log:") << "not written from the other thread";
    QApplication::processEvents();
    EXPECT_EQ(Window->Memo1->toPlainText(), "log:\nClient connected");
}

// Both requests are made with VarsLock held. The variable is right before the lock is released, so
// other threads see the decision at once; the widget follows when its own thread processes events.
TEST_F(OverlayTest, HideRequestChangesTheStateAtOnceAndTheWindowLater) {
    {
        std::lock_guard guard(Core.VarsLock());
        Core.RequestHideOverlay();
        EXPECT_FALSE(Vars.OverlayShowing);
    }
    EXPECT_TRUE(Window->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(Window->isVisible());
    {
        std::lock_guard guard(Core.VarsLock());
        Core.RequestShowOverlay();
        EXPECT_TRUE(Vars.OverlayShowing);
    }
    QApplication::processEvents();
    EXPECT_TRUE(Window->isVisible());
}

TEST_F(OverlayTest, AspectBoxSwitchesTheCorrection) {
    // Selecting the row and clicking are two steps: the handler acts on the current row, so the
    // row has to be set first. Row 1 turns the correction on, row 0 turns it off.
    Window->AspectBox->setCurrentRow(1);
    Window->Presenter().Click("AspectBox");
    EXPECT_TRUE(Locked([&] { return Vars.Aspect43; }));
    Window->AspectBox->setCurrentRow(0);
    Window->Presenter().Click("AspectBox");
    EXPECT_FALSE(Locked([&] { return Vars.Aspect43; }));
}

TEST_F(OverlayTest, MouseModeBoxSwitchesModeAndWarps) {
    {
        std::lock_guard guard(Core.VarsLock());
        // The aim is stored before the clicks because the cursor is sent to it. The expected
        // record has one SetCursorPos for each of the two clicks, the switch to Joystick included,
        // both to 300,400.
        Vars.GunState[1].AimX = 300;
        Vars.GunState[1].AimY = 400;
    }
    Window->MouseModeBox->setCurrentRow(1);
    Window->Presenter().Click("MouseModeBox");
    EXPECT_EQ(Locked([&] { return Vars.MouseMode; }), TMouseMode::Joystick);
    Window->MouseModeBox->setCurrentRow(0);
    Window->Presenter().Click("MouseModeBox");
    EXPECT_EQ(Locked([&] { return Vars.MouseMode; }), TMouseMode::Absolute);
    EXPECT_EQ(Rec->Lines(), (Lines{"SetCursorPos x=300 y=400", "SetCursorPos x=300 y=400"}));
}

// Two clicks make a round trip, first to Delta and then back to Absolute, and the label has to
// change with each.
TEST_F(OverlayTest, ToggleMoveButSwitchesAbsoluteAndDelta) {
    Window->Presenter().Click("ToggleMoveBut");
    EXPECT_EQ(Locked([&] { return Vars.MouseMode; }), TMouseMode::Delta);
    EXPECT_EQ(Window->MouseMoveLabel->text(), "Mouse:  Delta Changing");
    Window->Presenter().Click("ToggleMoveBut");
    EXPECT_EQ(Locked([&] { return Vars.MouseMode; }), TMouseMode::Absolute);
    EXPECT_EQ(Window->MouseMoveLabel->text(), "Mouse:  Actual Position");
}

// While UseVJoyAxis is off, neither the box nor the button may leave Absolute. Once it is on, the
// same clicks reach Joystick.
TEST_F(OverlayTest, JoystickAxisControlsNeedTheSetting) {
    Window->NoMouse->setChecked(true);
    Window->Presenter().Click("NoMouse");
    Window->Presenter().Click("PosType");
    EXPECT_EQ(Locked([&] { return Vars.MouseMode; }), TMouseMode::Absolute);
    // This caption begins in lower case, while the one after switching back reads "Using Mouse
    // POS". The exact text therefore tells a refused click from a switch there and back.
    EXPECT_EQ(Window->PosType->text(), "using Mouse POS");
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.UseVJoyAxis = true;
    }
    Window->Presenter().Click("PosType");
    EXPECT_EQ(Locked([&] { return Vars.MouseMode; }), TMouseMode::Joystick);
    EXPECT_EQ(Window->PosType->text(), "Using Joy Axis");
    Window->Presenter().Click("PosType");
    EXPECT_EQ(Window->PosType->text(), "Using Mouse POS");
    // The box is still ticked from the start of the test; this click differs from the first one
    // only in the setting, which is now on.
    Window->Presenter().Click("NoMouse");
    EXPECT_EQ(Locked([&] { return Vars.MouseMode; }), TMouseMode::Joystick);
}

// Target and pointer are placed 50 pixels left of and above the point they mark. The middle of
// 1920x1200 is 960,600, so the target goes to 910,550. The aim 600,300 on a monitor that starts at
// 100,0 is window point 500,300, so the pointer goes to 450,250.
TEST_F(OverlayTest, TargetAndPointerFollowTheMonitorAndAim) {
    Window->Presenter().moveTarget(0);
    EXPECT_EQ(Window->Target->pos(), QPoint(910, 550));
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.MonitorLeft = 100; // the aim is in desktop pixels, the pointer in window pixels
        Vars.GunState[1].AimX = 600;
        Vars.GunState[1].AimY = 300;
        Vars.GunState[1].AimValid = true;
    }
    // Calling the handler directly runs one update now, with no wait for the timer.
    Window->Presenter().TargetTimerTimer();
    EXPECT_TRUE(Window->GunPointer->isVisible());
    EXPECT_EQ(Window->GunPointer->pos(), QPoint(450, 250));
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.GunState[1].AimValid = false;
    }
    Window->Presenter().TargetTimerTimer();
    EXPECT_FALSE(Window->GunPointer->isVisible());
}

// With two guns, gun 2 has its own pointer image and its own row of circles below gun 1's.
TEST_F(OverlayTest, SecondGunHasItsOwnPointerAndRow) {
    const QColor gun2(255, 200, 0);
    {
        // Gun 2 gets a valid aim and a held button while Guns is still 1, so the first checks show
        // that its state alone draws nothing.
        std::lock_guard guard(Core.VarsLock());
        Vars.GunState[1].AimX = 960;
        Vars.GunState[1].AimY = 600;
        Vars.GunState[1].AimValid = true;
        Vars.GunState[2].AimX = 480;
        Vars.GunState[2].AimY = 900;
        Vars.GunState[2].AimValid = true;
        Vars.GunState[2].ButtonState[3] = true;
    }
    Window->Presenter().TargetTimerTimer();
    EXPECT_FALSE(Window->Marker(2).isVisible()) << "one gun: no second pointer";
    EXPECT_NE(PixelAt(300 + 8, 250 + 12), gun2) << "one gun: no second row";
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.Guns = 2;
    }
    Window->Presenter().TargetTimerTimer();
    EXPECT_TRUE(Window->GunPointer->isVisible());
    // Each pointer is its gun's aim less 50: 960,600 gives 910,550 for gun 1 and 480,900 gives
    // 430,850 for gun 2.
    EXPECT_EQ(Window->GunPointer->pos(), QPoint(910, 550));
    EXPECT_TRUE(Window->Marker(2).isVisible());
    EXPECT_EQ(Window->Marker(2).pos(), QPoint(430, 850));
    const QImage img = Window->grab().toImage();
    // Circle 3 is at x = 200 + 2 * 50 = 300 in both rows; gun 2's row is at y = 250, 50 below gun
    // 1's. The same x is then read in gun 1's row to show that the held button did not leak
    // across.
    EXPECT_EQ(img.pixelColor(300 + 8, 250 + 12), gun2) << "gun 2's circle 3";
    EXPECT_NE(img.pixelColor(300 + 8, 200 + 12), kRed) << "gun 1's circle 3 stays hollow";
    EXPECT_NE(img.pixelColor(350 + 8, 250 + 12), gun2) << "gun 2's circle 4 is hollow";
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.GunState[2].AimValid = false;
    }
    Window->Presenter().TargetTimerTimer();
    EXPECT_FALSE(Window->Marker(2).isVisible());
    EXPECT_TRUE(Window->GunPointer->isVisible()) << "gun 1's aim is its own";
}

// A headset per player: each gun's row is labelled with its player's address while it has one.
TEST_F(OverlayTest, EachRowIsLabelledWithItsPlayer) {
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.Guns = 2;
        Vars.Players = TPlayers::Headsets;
        // Only gun 2 gets an address, so the label of gun 1 must stay hidden although both guns
        // are in use.
        Vars.PlayerAddress[2] = "192.0.2.7:50000";
    }
    Window->Presenter().TargetTimerTimer();
    TGraphicControl* second = Window->Graphic("PlayerLabel2");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->text(), "192.0.2.7:50000");
    EXPECT_FALSE(Window->Graphic("PlayerLabel1")->isVisible()) << "gun 1 has no player yet";
    EXPECT_EQ(second->geometry().center().y(), 250) << "beside its row";
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.PlayerAddress[2].clear();
    }
    Window->Presenter().TargetTimerTimer();
    EXPECT_FALSE(second->isVisible()) << "the player left";
}

// The active profile is named under the title once the settings have profiles at all, and the
// aim's controls show the options the profile brought.
TEST_F(OverlayTest, TheActiveProfileIsNamedAndTheControlsShowItsAim) {
    TGraphicControl* label = Window->Graphic("ProfileLabel");
    ASSERT_NE(label, nullptr);
    Window->Presenter().TargetTimerTimer();
    EXPECT_FALSE(label->isVisible()) << "no profiles, no line";
    {
        // The variables are changed directly, with no click on a control. The boxes can then only
        // follow through the update, which is what a profile switched elsewhere relies on.
        std::lock_guard guard(Core.VarsLock());
        Vars.ProfilesInUse = true;
        Vars.ActiveProfile = "Point Blank";
        Vars.MouseMode = TMouseMode::Joystick;
        Vars.Aspect43 = true;
    }
    Window->Presenter().TargetTimerTimer();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "Profile: Point Blank");
    EXPECT_EQ(Window->MouseModeBox->currentRow(), 1);
    EXPECT_EQ(Window->AspectBox->currentRow(), 1);
    EXPECT_TRUE(Window->NoMouse->isChecked());
    {
        std::lock_guard guard(Core.VarsLock());
        // ProfilesInUse stays on, so the line reads "Profile: none" instead of naming the old
        // profile, and the controls go back with the mode and the correction.
        Vars.ActiveProfile.clear();
        Vars.MouseMode = TMouseMode::Absolute;
        Vars.Aspect43 = false;
    }
    Window->Presenter().TargetTimerTimer();
    EXPECT_EQ(label->text(), "Profile: none");
    EXPECT_EQ(Window->MouseModeBox->currentRow(), 0);
    EXPECT_EQ(Window->AspectBox->currentRow(), 0);
    EXPECT_FALSE(Window->NoMouse->isChecked());
}

// A player without a console learns where to point the headset from the overlay and the tray.
TEST_F(OverlayTest, WhereToPointTheHeadsetIsOnTheScreenAndInTheTray) {
    // The process number in the name keeps test programs that run side by side out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vx-overlay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    uint16_t port;
    {
        // Port 0 lets the system choose a free port. This server is gone at the end of the block,
        // so the overlay's own server can listen on the number.
        TWebSocket free(Core, 0, DefaultSettings().App.Link);
        port = free.Port();
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the new window's start-up reads it.
    std::ofstream(dir / "Ostrivalen.ini") << "[MAIN]\nServerPort=" << port << "\nInputBackend=log\n";
    // Without this reset the assignment below would build the second window while the first still
    // exists.
    Window.reset();
    // Beside this test program, as beside the program, are the overlay's pictures.
    Window = std::make_unique<TVexlaronMain>(Program, 1, ProgramDirectory(nullptr),
                                             (dir / "Ostrivalen.ini").string());
    // SetUp switched the first start off; with it off the start-up timer's handler would do
    // nothing.
    Vars.FirstStart = true;
    Window->Presenter().TimerOnStartupTimer();
    QApplication::processEvents();
    // The headset's browser opens the page over TLS; the player compares the certificate's
    // fingerprint with the browser's.
    const QStringList label = Window->Graphic("ConnectLabel")->text().split('\n');
    ASSERT_EQ(label.size(), 2) << label.join('|').toStdString();
    EXPECT_TRUE(label[0].startsWith("Open https://")) << label[0].toStdString();
    EXPECT_TRUE(label[0].contains(":" + QString::number(port) + "/ in the headset's browser (an app: ws://"));
    const QString prefix = "Its certificate's SHA-256 fingerprint: ";
    ASSERT_TRUE(label[1].startsWith(prefix)) << label[1].toStdString();
    const QString fingerprint = label[1].mid(prefix.size());
    // SHA-256 gives 32 bytes: 31 pairs of hex digits with a colon after each, then a last pair
    // without one.
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{2}:){31}[0-9A-F]{2}$").match(fingerprint).hasMatch())
        << fingerprint.toStdString();
    EXPECT_TRUE(Window->Graphic("ConnectLabel")->isVisible());
    const QString tip = Window->TrayIcon1->toolTip();
    EXPECT_TRUE(tip.startsWith("Ostrivalen: https://")) << tip.toStdString();
    // 23 characters are the first eight bytes of the fingerprint: 8 * 2 digits and 7 colons. The
    // full 95 would take up most of a tray tip.
    EXPECT_TRUE(tip.contains("(certificate " + fingerprint.left(23))) << tip.toStdString();
    EXPECT_LE(tip.size(), 127) << "what a Windows tray shows";
    Window.reset();
    std::filesystem::remove_all(dir);
}

// The tray's menu reads the settings file again: a live key applies while the program runs.
TEST_F(OverlayTest, TheTraysReloadReadsTheSettingsAgain) {
    const auto dir = std::filesystem::temp_directory_path() / ("vx-reload-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "Ostrivalen.ini";
    std::ofstream(file) << "[MAIN]\nServerType=0\nInputBackend=log\n[VRHEADSET]\nUpdateRateFPS=60\n";
    Window.reset();
    Window = std::make_unique<TVexlaronMain>(Program, 1, ProgramDirectory(nullptr), file.string());
    Vars.FirstStart = true;
    Window->Presenter().TimerOnStartupTimer();
    QApplication::processEvents();
    // Shows that the file was read at the start, so the 90 further down can only come from the
    // reload.
    ASSERT_EQ(Locked([&] { return Vars.FPS; }), 60);
    // Opening the stream again empties the file, so the whole text is written anew with only the
    // rate changed.
    std::ofstream(file) << "[MAIN]\nServerType=0\nInputBackend=log\n[VRHEADSET]\nUpdateRateFPS=90\n";
    ASSERT_NE(Window->TrayIcon1->contextMenu(), nullptr);
    auto* reload = Window->TrayIcon1->contextMenu()->findChild<QAction*>("ReloadSettings");
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->text(), "Reload settings");
    // The action's handler runs inside trigger(), so the new rate is in the variables when it
    // returns.
    reload->trigger();
    EXPECT_EQ(Locked([&] { return Vars.FPS; }), 90);
    Window.reset();
    std::filesystem::remove_all(dir);
}

// The tray's menu shows and hides the overlay too, where a click on the icon cannot reach it.
TEST_F(OverlayTest, TheTraysMenuShowsAndHidesTheOverlay) {
    // Finds a menu entry by its object name, which is that of the control it stands for. ASSERT
    // macros cannot be used in a function that returns a value, so a missing entry is reported
    // here and stops the test at the ASSERT after both lookups.
    const auto item = [&](const char* pName, const char* pText) {
        auto* action = Window->TrayIcon1->contextMenu()->findChild<QAction*>(pName);
        EXPECT_TRUE(action && action->text() == pText) << pName;
        return action;
    };
    QAction* hide = item("Button2", "Hide Form");
    QAction* show = item("TrayIcon1", "Show Form");
    ASSERT_TRUE(hide && show);
    hide->trigger();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_FALSE(Locked([&] { return Vars.OverlayShowing; }));
    show->trigger();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Locked([&] { return Vars.OverlayShowing; }));
}

// A top panel's 40 pixels are covered too: the target and the pointer are placed in monitor
// coordinates from the window's corner.
TEST_F(OverlayTest, CoversTheMonitorsFullRectangleNotItsWorkArea) {
    // The work area starts at y = 40 and the full rectangle at 0. A window placed by the work area
    // would sit 40 pixels too low and be 40 too short.
    Window->PlaceOnMonitor(TMonitorInfo{{0, 0, 1920, 1200}, {0, 40, 1920, 1200}, true});
    EXPECT_EQ(Window->geometry(), QRect(0, 0, 1920, 1200));
    Window->ShowOverlay();
    QApplication::processEvents();
    EXPECT_TRUE(Window->windowState() & Qt::WindowFullScreen);
}

// The design is 1151x805 and the window 1920x1200. The exit button keeps its distance to the
// bottom: 1200 - (805 - 722) = 1117. The drawing keeps its distances to the right and bottom
// edges: 1920 - 854 = 1066 and 1200 - 638 = 562. The title stretches over the whole width.
TEST_F(OverlayTest, AnchoredControlsKeepTheirEdgeDistances) {
    EXPECT_EQ(Window->ExitButton->geometry(), QRect(448, 1200 - (805 - 722), 169, 62));
    EXPECT_EQ(Window->Image1->pos(), QPoint(1920 - (1151 - 297), 1200 - (805 - 167)));
    EXPECT_EQ(Window->Label1->width(), 1920);
    EXPECT_EQ(Window->Target->pos(), QPoint(448, 208)) << "not anchored";
}

// The overlay lies above other programs, so neither showing it nor clicking its button may take
// the keyboard from the one in use.
TEST_F(OverlayTest, WindowNeverTakesTheFocus) {
    const Qt::WindowFlags f = Window->windowFlags();
    EXPECT_TRUE(f & Qt::FramelessWindowHint);
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(Window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(Window->ExitButton->focusPolicy(), Qt::NoFocus);
}

TEST_F(OverlayTest, ControlsCarryTheirCaptions) {
    EXPECT_EQ(Window->Label1->text(), "Vuridozerod' Ostrivalen");
    EXPECT_EQ(Window->ExitButton->text(), "Stop/Close Program");
    EXPECT_EQ(Window->Button2->text(), "Hide Form");
    EXPECT_EQ(Window->DebugCheckBox->text(), "Show Debug Log");
    EXPECT_EQ(Window->AspectBox->item(1)->text(), "4:3 Mode");
    EXPECT_EQ(Window->MouseModeBox->item(1)->text(), "JoyStick Axis");
    EXPECT_EQ(Window->TrayIcon1->toolTip(), "Ostrivalen");
    // SetUp gives the window a directory that does not exist, so the drawing cannot have been read
    // from there.
    EXPECT_FALSE(Window->Image1->pixmap().isNull()) << "the instruction drawing is built in";
    EXPECT_EQ(Window->Image1->pixmap().size(), QSize(800, 600));
}

// The shown overlay wakes when something it shows changed, and for nothing else: an aim from a
// connection is drawn within an update, and then no timer waits.
TEST_F(OverlayTest, TheShownOverlayUpdatesWhenSomethingChangedAndOtherwiseSleeps) {
    Window->ShowOverlay();
    // Showing the overlay may start updates of its own. The test waits until these have ended, so
    // that an active timer later on means a new change.
    QTRY_VERIFY(!Window->TargetTimer->isActive());
    QTest::qWait(3 * overlay::TOverlayPresenter::kTickMs);
    EXPECT_FALSE(Window->TargetTimer->isActive()) << "nothing changed, nothing waits";
    EXPECT_FALSE(Window->GunPointer->isVisible());
    // Called without VarsLock held, unlike the log and show requests above. The join makes sure
    // that the message has been handled before the pointer is looked at.
    std::thread([&] { Core.ProcessGunMsg("*1M50005000;"); }).join(); // as a connection's thread
    EXPECT_FALSE(Window->GunPointer->isVisible()) << "drawn by the update, not by the connection";
    QTRY_VERIFY(Window->GunPointer->isVisible());
    EXPECT_EQ(Window->Graphic("msgCountlabel")->text(), "# msgs : 1");
    QTRY_VERIFY(!Window->TargetTimer->isActive());
}

TEST(QtMonitors, ReadsTheConfiguredScreen) {
    // The first call makes the source, the second asks it for the list. Right and bottom are one
    // past the last pixel, so the rectangle reads 1920 and 1200.
    const auto monitors = QtMonitorSource("")();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].Full, (TRect{0, 0, 1920, 1200}));
    EXPECT_TRUE(monitors[0].Primary);
}

} // namespace
} // namespace vx::test
