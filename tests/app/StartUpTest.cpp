/*
 * Runs the start-up against real settings files: a test writes Ostrivalen.ini into its own
 * directory, builds a TStartUp over core, ports, monitor list and hooks, calls LoadSettings and
 * checks the variables and what the hooks received. Some tests then change the monitor list or the
 * file and call MonitorsChanged or ReloadSettings on the same object. Together they pin an order:
 * monitor and scale are known before the server listens, and the pictures come after the server.
 * Destroying the TStartUp gives opened joysticks back, so several tests end its scope early. The
 * last test runs the start-up timer's steps on top.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "CoreFixture.h"
#include "LogBackend.h"
#include "Monitors.h"
#include "OverlayScene.h"
#include "ProcessGunMsgUnit1.h"
#include "RawClient.h"
#include "StartUp.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh core, a directory of its own and hooks that record the placed monitors
// and whether the pictures were loaded. A test that needs other monitors or hooks changes them
// before it builds its TStartUp.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        Vars = InitialVariables();
        // Process number and test name together keep tests apart, whether they run in one program
        // or side by side.
        Dir = fs::temp_directory_path() / ("vx-startup-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
    }
    // Runs after the test body has ended, so the TStartUp objects, which are local to it, no
    // longer use the directory.
    void TearDown() override { fs::remove_all(Dir); }
    // The slash at the end is needed: file names are joined to this path by plain concatenation.
    std::string AppPath() const { return Dir.string() + "/"; }
    // Replaces the whole file. The temporary stream closes with the statement, so a LoadSettings
    // or ReloadSettings that follows reads the complete text.
    void WriteIni(const std::string& pText) { std::ofstream(Dir / "Ostrivalen.ini") << pText; }

    TInputPorts Ports;
    // Core is built with Ports, so Ports has to be declared first; it also outlives Core that way.
    TVexlaronCore Core{Ports, Ports};
    TVexlaronVariables& Vars = Core.Vars;
    fs::path Dir;
    const TDesktopSession Session = ThisSession(); // the test's own desktop, if it has one
    // What the platform lists, as a start-up made after it is set sees it.
    TMonitorSource Monitors = [] {
        // Rectangles are left, top, right, bottom with the last two exclusive, so the second
        // monitor is 4480 - 2560 = 1920 wide. DisplayID counts from 0: the primary monitor is 0
        // and this second one 1. Neither gives a physical size.
        return std::vector<TMonitorInfo>{{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true},
                                         {{2560, 0, 4480, 1200}, {2560, 40, 4480, 1200}, false}};
    };
    std::vector<TMonitorInfo> Placed;
    bool PicturesLoaded = false;
    // The order here is the order of the fields in THooks. The first hook receives the monitor to
    // cover and the second stands for loading the pictures; the other six stay empty, and tests
    // set the ones they need by name.
    TStartUp::THooks Hooks{[this](const TMonitorInfo& m) { Placed.push_back(m); },
                           [this] { PicturesLoaded = true; },
                           {},
                           {},
                           {},
                           {},
                           {},
                           {}};
};

TEST_F(StartUpTest, MissingSettingsFileCreatesNothing) {
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    EXPECT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::NoSettingsFile);
    // The path is stored even when the file is missing, while placement and scale are not reached.
    EXPECT_EQ(Vars.AppPath, AppPath());
    EXPECT_TRUE(Placed.empty());
    EXPECT_EQ(Vars.AbsScaleX, 0.0);
}

TEST_F(StartUpTest, PrimaryMonitorAndScaleFactors) {
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n");
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_EQ(Vars.MonitorWidth, 2560);
    EXPECT_EQ(Vars.MonitorHeight, 1440);
    // Absolute coordinates run from 0 to 65535 over the pixels 0 to 2559, so the divisor is the
    // width less one: pixel 2559 times the scale gives exactly 65535. The height works the same
    // way with 1439.
    EXPECT_DOUBLE_EQ(Vars.AbsScaleX, 65535.0 / 2559);
    EXPECT_DOUBLE_EQ(Vars.AbsScaleY, 65535.0 / 1439);
    ASSERT_EQ(Placed.size(), 1u);
    EXPECT_EQ(Placed[0].WorkArea, (TRect{0, 0, 2560, 1400}));
}

TEST_F(StartUpTest, SecondaryMonitorByNumber) {
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[MONITOR]\nDisplayID=1\n");
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_EQ(Vars.MonitorLeft, 2560);
    EXPECT_EQ(Vars.MonitorTop, 0);
    // Width and height are differences of the edges: 4480 - 2560 = 1920 and 1200 - 0 = 1200.
    EXPECT_EQ(Vars.MonitorWidth, 1920);
    EXPECT_EQ(Vars.MonitorHeight, 1200);
    EXPECT_DOUBLE_EQ(Vars.AbsScaleX, 65535.0 / 2559) << "absolute moves scale by the primary screen";
}

TEST_F(StartUpTest, AbsoluteMovesSpanEveryMonitorWhereThereAreMore) {
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[MONITOR]\nDisplayID=1\n");
    {
        // The block ends the first start-up before the list is replaced and the second is made.
        TStartUp s(Core, Ports, Session, Monitors, Hooks);
        ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    }
    EXPECT_TRUE(Vars.VirtualDesk.On);
    // The desk runs from 0 to 4480, so its last column is 4479. Its height is that of the taller
    // monitor, 1440, whose last row is 1439.
    EXPECT_DOUBLE_EQ(Vars.VirtualDesk.ScaleX, 65535.0 / 4479) << "both monitors side by side, 4480 wide";
    EXPECT_DOUBLE_EQ(Vars.VirtualDesk.ScaleY, 65535.0 / 1439);
    EXPECT_EQ(Vars.VirtualDesk.Left, 0);

    Monitors = [] { return std::vector<TMonitorInfo>{{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true}}; };
    // Fresh variables, so that an off VirtualDesk is the second start-up's own result and not a
    // mix with the first one's.
    Vars = InitialVariables();
    TStartUp alone(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(alone.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_FALSE(Vars.VirtualDesk.On) << "one monitor: the records the primary monitor's scale gives";
}

// The TV goes away and comes back with another picture: the aim goes to the primary monitor while
// it is missing, the log says what the aim goes to at each change, and the headsets hear of the
// new size the TV reports.
TEST_F(StartUpTest, AMonitorThatGoesAndComesBackIsChosenAgain) {
    std::vector<TMonitorInfo> monitors{{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true, 597, 336},
                                       {{2560, 0, 4480, 1200}, {2560, 0, 4480, 1200}, false, 520, 325}};
    // Captures the vector by reference: each time the source is asked it returns the list as it is
    // then, which lets the test unplug a monitor with pop_back.
    Monitors = [&] { return monitors; };
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[MONITOR]\nDisplayID=1\nScreenWidthCM=auto\n"
             "ScreenHeightCM=auto\n");
    std::vector<std::string> log, sent;
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    {
        std::lock_guard guard(Core.VarsLock());
        // Set after LoadSettings, so log and sent hold only what the later changes say. The lock
        // is taken because the core's callbacks are shared with other threads.
        Core.ShellRequests().AddLogLine = [&](const std::string& l) { log.push_back(l); };
        Core.ShellRequests().WriteWebSockMsg = [&](const std::string& m) { sent.push_back(m); };
    }
    // Puts the four variables together as one rectangle while the lock is held, so the parts
    // belong to the same change.
    const auto monitor = [&] {
        std::lock_guard guard(Core.VarsLock());
        return TRect{Vars.MonitorLeft, Vars.MonitorTop, Vars.MonitorLeft + Vars.MonitorWidth,
                     Vars.MonitorTop + Vars.MonitorHeight};
    };
    monitors.pop_back();
    s.MonitorsChanged();
    EXPECT_EQ(monitor(), (TRect{0, 0, 2560, 1440}));
    // The exact comparison of the whole log further down would show a second "not there" line if
    // this call repeated it.
    s.MonitorsChanged(); // nothing changed: nothing more is said
    monitors.push_back({{2560, 0, 6400, 2160}, {2560, 0, 6400, 2160}, false, 1600, 900});
    s.MonitorsChanged();
    EXPECT_EQ(monitor(), (TRect{2560, 0, 6400, 2160}));
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "Monitor 1 is not there: aiming at the primary monitor (2560x1440 at 0,0) until it is.",
                  "Aiming at monitor 1 (3840x2160 at 2560,0)."}));
    ASSERT_EQ(sent.size(), 2u) << "the primary's size, then the new TV's";
    // The TV reports 1600 x 900 millimetres, which the headset receives in metres as 1.600 and
    // 0.900.
    EXPECT_NE(sent[1].find("\"ScaleX\": 1.600, \"ScaleY\":0.900"), std::string::npos) << sent[1];
    EXPECT_EQ(Placed.back().Full, (TRect{2560, 0, 6400, 2160})) << "the overlay goes with the monitor";
    // The callbacks refer to vectors local to this test and are emptied before those go away. The
    // guard is declared last, so it lets go of the lock before the start-up is destroyed.
    std::lock_guard guard(Core.VarsLock());
    Core.ShellRequests() = {};
}

// Two players at two screens: gun 2 aims at the TV (DisplayID_2=1) while gun 1 and the overlay
// keep the primary monitor; gun 2 follows the TV away and back, and a reload that takes the key
// away gives it DisplayID's monitor again.
TEST_F(StartUpTest, AGunAimsAtAMonitorOfItsOwn) {
    std::vector<TMonitorInfo> monitors{{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true, 597, 336},
                                       {{2560, 0, 4480, 1200}, {2560, 0, 4480, 1200}, false, 1040, 650}};
    Monitors = [&] { return monitors; };
    std::vector<std::string> started, log;
    // Lines told during the start come through this hook. The later ones go to the core's
    // AddLogLine, set below, so the two are collected apart.
    Hooks.Log = [&](const std::string& l) { started.push_back(l); };
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\nGuns=2\n[MONITOR]\nDisplayID_2=1\n");
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    // An empty result means that the gun has no monitor of its own and uses the shared
    // MonitorLeft, MonitorTop, MonitorWidth and MonitorHeight.
    const auto ownMonitor = [&](int pGun) {
        std::lock_guard guard(Core.VarsLock());
        return Vars.GunState[pGun].OwnMonitor;
    };
    EXPECT_EQ(ownMonitor(2), (TRect{2560, 0, 4480, 1200}));
    EXPECT_EQ(ownMonitor(1), std::nullopt);
    EXPECT_EQ((std::tuple{Vars.MonitorLeft, Vars.MonitorTop, Vars.MonitorWidth, Vars.MonitorHeight}),
              (std::tuple{0, 0, 2560, 1440}))
        << "gun 1 and the overlay keep DisplayID's monitor";
    EXPECT_NE(std::find(started.begin(), started.end(), "Gun 2 aims at monitor 1 (1920x1200 at 2560,0)."),
              started.end());
    {
        std::lock_guard guard(Core.VarsLock());
        // The reply is built per gun and with the lock held. The 1040 x 650 millimetres of monitor
        // 1 become 1.040 and 0.650 metres.
        EXPECT_NE(Core.BuildConfigReply(2).find("\"ScaleX\": 1.040, \"ScaleY\":0.650"), std::string::npos)
            << "gun 2's headset is told the size the TV reports";
        Core.ShellRequests().AddLogLine = [&](const std::string& l) { log.push_back(l); };
    }
    Core.ProcessGunMsg("*2M99999999;");
    // The largest position lands on the far edges of gun 2's own monitor: 2560 + 1920 = 4480 and 0
    // + 1200 = 1200. With the shared monitor it would have been 2560 and 1440.
    EXPECT_EQ((std::pair{Vars.GunState[2].AimX, Vars.GunState[2].AimY}), (std::pair{4480, 1200}));

    monitors.pop_back();
    s.MonitorsChanged();
    // While its monitor is missing the gun holds the primary monitor's rectangle as its own. That
    // differs from the empty value it gets when the key is gone.
    EXPECT_EQ(ownMonitor(2), (TRect{0, 0, 2560, 1440}));
    monitors.push_back({{2560, 0, 4480, 1200}, {2560, 0, 4480, 1200}, false, 1040, 650});
    s.MonitorsChanged();
    EXPECT_EQ(ownMonitor(2), (TRect{2560, 0, 4480, 1200}));
    // The same file without DisplayID_2. The reload clears the gun's own monitor and adds no line
    // to the log compared below.
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\nGuns=2\n");
    s.ReloadSettings();
    EXPECT_EQ(ownMonitor(2), std::nullopt);
    EXPECT_EQ(
        log,
        (std::vector<std::string>{
            "Gun 2: monitor 1 is not there: it aims at the primary monitor (2560x1440 at 0,0) until it is.",
            "Gun 2 aims at monitor 1 (1920x1200 at 2560,0)."}));
    std::lock_guard guard(Core.VarsLock());
    Core.ShellRequests() = {};
}

// Sizes go in as millimetres and come out as metres, 520 as 0.52. A size is refused when it is
// zero, when it is 160x90, although that has the 16:9 shape of the pixels, and when the shapes
// disagree: 1920 / 1200 is 1.6, but 1600 / 900 is about 1.78.
TEST(MeasuredSize, IsWhatTheMonitorReportsWhenItCanBeItsPicture) {
    const auto measured = [](int pWidth, int pHeight, int pWidthMM, int pHeightMM) {
        TMonitorInfo m{{0, 0, pWidth, pHeight}, {0, 0, pWidth, pHeight}, true, pWidthMM, pHeightMM};
        const auto size = MeasuredSize(m);
        // Turned into a pair so that one expectation covers both numbers and the empty case. Pairs
        // compare exactly, with no tolerance.
        return size ? std::optional(std::pair{size->Width, size->Height}) : std::nullopt;
    };
    EXPECT_EQ(measured(1920, 1200, 520, 325), std::optional(std::pair{0.52, 0.325}));
    EXPECT_EQ(measured(3840, 2160, 1600, 900), std::optional(std::pair{1.6, 0.9}));
    EXPECT_EQ(measured(1920, 1200, 0, 0), std::nullopt) << "reports none";
    EXPECT_EQ(measured(1920, 1080, 160, 90), std::nullopt) << "a projector's shape, not a size";
    EXPECT_EQ(measured(1920, 1200, 1600, 900), std::nullopt) << "a shape far from the pixels'";
}

TEST_F(StartUpTest, AutoSizeIsWhatTheMonitorReports) {
    Monitors = [] {
        return std::vector<TMonitorInfo>{{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true, 597, 336}};
    };
    // One key is written in capitals on purpose: "auto" is accepted in either case. The reported
    // 597 x 336 millimetres become 0.597 and 0.336 metres, and the log gives them as 59.7 x 33.6
    // cm.
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[MONITOR]\nScreenWidthCM=auto\nScreenHeightCM=AUTO\n");
    std::vector<std::string> log;
    Hooks.Log = [&](const std::string& l) { log.push_back(l); };
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_DOUBLE_EQ(Vars.ScaleX, 0.597);
    EXPECT_DOUBLE_EQ(Vars.ScaleY, 0.336);
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Monitor size: 59.7 x 33.6 cm, as the primary monitor reports it"),
        log.end());
}

TEST_F(StartUpTest, AutoSizeWithoutAReportIs100CentimetresAndNamesTheMonitor) {
    // Only the width asks for the monitor's size. With none reported it falls back to 100 cm,
    // stored as 1.0 metre, while the height keeps the 30 cm written in the file, stored as 0.3.
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[MONITOR]\nDisplayID=1\nScreenWidthCM=auto\n"
             "ScreenHeightCM=30\n");
    std::vector<std::string> log;
    Hooks.Log = [&](const std::string& l) { log.push_back(l); };
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_DOUBLE_EQ(Vars.ScaleX, 1.0);
    EXPECT_DOUBLE_EQ(Vars.ScaleY, 0.3);
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "Warning: monitor 1 (1920x1200 at 2560,0) reports no size; using 100.0 x 30.0 cm. Measure "
                  "the picture and write ScreenWidthCM and ScreenHeightCM in centimetres."),
        log.end());
}

// A monitor that is not there at the start (the TV still off) is the primary one until it comes,
// as when it goes while the program runs, and the log says so: the aim once went to a made-up
// 1920x1200 at 0,0, of which a larger desk showed only a part.
TEST_F(StartUpTest, AMonitorMissingAtTheStartIsThePrimaryOneAndIsTold) {
    // The list has monitors 0 and 1, so number 7 does not exist. The start still succeeds, and the
    // message goes to the Warn hook.
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[MONITOR]\nDisplayID=7\n");
    std::vector<std::string> warned;
    Hooks.Warn = [&](const std::string& w) { warned.push_back(w); };
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_EQ(Vars.MonitorWidth, 2560);
    EXPECT_EQ(Vars.MonitorHeight, 1440);
    EXPECT_EQ(Vars.MonitorLeft, 0);
    ASSERT_EQ(Placed.size(), 1u) << "the window covers the primary monitor";
    EXPECT_EQ(Placed[0].Full, (TRect{0, 0, 2560, 1440}));
    EXPECT_NE(
        std::find(warned.begin(), warned.end(),
                  "Monitor 7 is not there: aiming at the primary monitor (2560x1440 at 0,0) until it is."),
        warned.end());
}

TEST_F(StartUpTest, JoysticksAreOpenedAndFreedInOrder) {
    // The device numbers run against the controllers' order, 3 for the first and 2 for the second,
    // so the output shows that opening and giving back go by controller and not by device number.
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[KEYS]\nuseVJOYButtons=1\nVJOY1_ID=3\nVJOY2_ID=2\n");
    testing::internal::CaptureStdout();
    {
        TStartUp s(Core, Ports, Session, Monitors, Hooks);
        ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
        EXPECT_TRUE(Vars.GunConfig[1].JoyPresent);
        EXPECT_TRUE(Vars.GunConfig[2].JoyPresent);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "AcquireVJD id=3\nAcquireVJD id=2\nRelinquishVJD id=3\nRelinquishVJD id=2\n");
    EXPECT_FALSE(Vars.GunConfig[1].JoyPresent);
}

// A joystick driver that takes its time to open a device: each acquire waits until the test
// lets it through, and says that it has begun.
class TSlowFeeder final : public TvJoyFeeder {
public:
    // Serves one acquire only: a promise can be set once and its future taken once, and a second
    // call would throw. The limit of ten seconds lets a broken test end instead of hanging, and
    // the acquire then counts as failed.
    bool AcquireVJD(uint32_t) override {
        Begun.set_value();
        return Through.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    void RelinquishVJD(uint32_t) override {}
    bool SetBtn(int32_t, uint32_t, uint8_t) override { return true; }
    bool SetAxis(int32_t, uint32_t, uint32_t) override { return true; }
    // Begun goes from the driver to the test, Through from the test to the driver.
    std::promise<void> Begun, Through;
};

// A switch of the settings makes its devices while the aims go on: none waits for a joystick.
TEST_F(StartUpTest, NoAimWaitsForAJoystickASwitchMakes) {
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\nGuns=2\n[KEYS]\nVJOY2_ID=2\n");
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    ASSERT_TRUE(Vars.GunConfig[2].JoyPresent);
    auto slow = std::make_shared<TSlowFeeder>();
    // The driver is replaced while the start-up runs, after joystick 2 was opened through the
    // first one. It must happen before the reload, whose acquire of joystick 3 has to reach the
    // slow driver.
    Ports.Install(std::make_shared<TLogBackend>(), slow);
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\nGuns=2\n[KEYS]\nVJOY2_ID=3\n");
    std::thread reload([&] { s.ReloadSettings(); });
    // Once this returns true, the reload is known to be inside AcquireVJD and stays there until
    // Through is set. Only then does an aim show anything about waiting.
    const bool begun =
        slow->Begun.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // std::launch::async forces a thread of its own. A deferred call would not start before
    // wait(), and wait_for would never report it ready.
    auto aim = std::async(std::launch::async, [&] { Core.ProcessGunMsg("*1M50005000;"); });
    const bool aimed = aim.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // The reload is let go and joined before the first ASSERT. An ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the program.
    slow->Through.set_value();
    reload.join();
    aim.wait();
    ASSERT_TRUE(begun) << "the reload never opened joystick 3";
    EXPECT_TRUE(aimed) << "the aim waited for the joystick being made";
    std::lock_guard guard(Core.VarsLock());
    EXPECT_EQ(Vars.GunConfig[2].VJOY_ID, 3);
    EXPECT_TRUE(Vars.GunConfig[2].JoyPresent) << "the joystick made is the gun's once it is there";
}

// A device that cannot be opened is a failure the user is told of, and its controller's buttons
// go on through the key map.
TEST_F(StartUpTest, JoystickThatCannotBeOpenedIsToldAndTheKeysGoOn) {
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[KEYS]\nuseVJOYButtons=1\nVJOY1_ID=20\nVJOY2_ID=2\n");
    std::vector<std::string> warned;
    Hooks.Warn = [&](const std::string& w) { warned.push_back(w); };
    testing::internal::CaptureStdout();
    {
        TStartUp s(Core, Ports, Session, Monitors, Hooks);
        ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
        EXPECT_FALSE(Vars.GunConfig[1].JoyPresent);
        EXPECT_TRUE(Vars.GunConfig[2].JoyPresent);
        // Controller 1 has no joystick, so this button goes out as a key press. It is never
        // released by a message, so the release in the expected output comes from the end of the
        // start-up's scope.
        Core.ProcessGunMsg("*1D03;");
    }
    // The flags are those of Windows' SendInput: 0x0008 says that the key is given by its scan
    // code, and 0x000a adds 0x0002 for key up. Both lines carry scan code 30, so the key let go is
    // the one that was pressed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "AcquireVJD id=20\nAcquireVJD id=2\nSendInput key vk=0 scan=30 flags=0x0008 time=0\n"
              "SendInput key vk=0 scan=30 flags=0x000a time=0\nRelinquishVJD id=2\n")
        << "the device that was never opened is not relinquished, and the key held is let go at the end";
    EXPECT_EQ(warned,
              std::vector<std::string>{"Could not open virtual joystick 20 for controller 1: there is no "
                                       "device 20 (the joystick driver has devices 1 to 16)."});
}

// Start-up reaches the aim's monitor and scale before the pictures, whose loss is only told.
TEST_F(StartUpTest, MissingPictureIsToldAndTheAimStillWorks) {
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n");
    std::vector<std::string> warned;
    Hooks.Warn = [&](const std::string& w) { warned.push_back(w); };
    // The exception does not leave LoadSettings. Its text reaches the Warn hook unchanged, and the
    // result is still Started.
    Hooks.LoadPictures = [] { throw std::runtime_error("cannot read media/target_red.png"); };
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_EQ(warned, std::vector<std::string>{"cannot read media/target_red.png"});
    EXPECT_EQ(Vars.MonitorWidth, 2560);
    EXPECT_GT(Vars.AbsScaleX, 0.0);
    EXPECT_EQ(Placed.size(), 1u);
}

TEST_F(StartUpTest, JoysticksNeedTheSwitch) {
    // A device number is given, yet the 0 keeps the joystick closed.
    WriteIni("[MAIN]\nServerType=0\nInputBackend=log\n[KEYS]\nuseVJOYButtons=0\nVJOY1_ID=1\n");
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_FALSE(Vars.GunConfig[1].JoyPresent);
}

TEST_F(StartUpTest, ServerListensOnTheConfiguredPort) {
    // Find a free port by binding port 0 through a throwaway server.
    uint16_t port;
    {
        TWebSocket free(Core, 0, DefaultSettings().App.Link);
        port = free.Port();
    }
    WriteIni("[MAIN]\nInputBackend=log\nServerPort=" + std::to_string(port) + "\n");
    // The server lives as long as this object, which is still in scope when the client connects.
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    TRawClient c("127.0.0.1", port);
    EXPECT_TRUE(c.Connected());
}

TEST_F(StartUpTest, PortInUseStopsTheStartWithTheCause) {
    // Keeps its port for the whole test, so the start-up's own server cannot bind it.
    TWebSocket holder(Core, 0, DefaultSettings().App.Link);
    WriteIni("[MAIN]\nInputBackend=log\nServerPort=" + std::to_string(holder.Port()) + "\n");
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    try {
        s.LoadSettings(AppPath());
        FAIL() << "started on a port in use";
    } catch (const std::system_error& e) {
        // Compared with the portable std::errc condition, since the number behind the error
        // differs between systems.
        EXPECT_EQ(e.code(), std::errc::address_in_use);
    }
    EXPECT_FALSE(PicturesLoaded) << "the steps after the server did not run";
}

TEST_F(StartUpTest, TheServerListensOnlyOnceTheMonitorAndTheScaleAreKnown) {
    uint16_t port;
    {
        TWebSocket free(Core, 0, DefaultSettings().App.Link);
        port = free.Port();
    }
    WriteIni("[MAIN]\nInputBackend=log\nServerPort=" + std::to_string(port) + "\n[MONITOR]\nDisplayID=1\n");
    // Told where to connect, the server already answers.
    double scaleWhenListening = 0;
    int leftWhenListening = 0;
    // Copies the values at the moment the hook runs. Read after LoadSettings, they would be right
    // in whatever order the steps had run.
    Hooks.Announce = [&](const std::string&) {
        scaleWhenListening = Vars.AbsScaleX;
        leftWhenListening = Vars.MonitorLeft;
    };
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    ASSERT_EQ(s.LoadSettings(AppPath()), TStartUp::TResult::Started);
    EXPECT_DOUBLE_EQ(scaleWhenListening, 65535.0 / 2559);
    EXPECT_EQ(leftWhenListening, 2560);
}

TEST_F(StartUpTest, UnknownBackendIsAStartUpError) {
    WriteIni("[MAIN]\nServerType=0\nInputBackend=telepathy\n");
    TStartUp s(Core, Ports, Session, Monitors, Hooks);
    // An unknown backend leaves LoadSettings as an exception, not as a result. The timer's steps
    // below turn the same failure into Failed with its text.
    EXPECT_THROW(s.LoadSettings(AppPath()), std::runtime_error);
}

// The start-up timer's steps as both overlay views run them: once only, the window hidden unless
// an argument was given; a failure is told with its cause and leaves the window as it is.
TEST_F(StartUpTest, StartUpTimerRunsOnceAndHidesWithoutArguments) {
    using TStep = overlay::TStartUpOutcome::TStep;
    // One row of the table: a null Ini means no settings file, and the last two fields are the
    // values OverlayShowing and FirstStart must have afterwards.
    struct Case {
        const char* Ini;
        int ArgCount;
        TStep Step;
        bool Showing, FirstStart;
    };
    // The first two rows differ only in the argument count, which decides between hidden and
    // shown. In the two failing rows FirstStart stays true and the overlay stays showing.
    for (const Case& c :
         {Case{"[MAIN]\nServerType=0\nInputBackend=log\n", 0, TStep::Hidden, false, false},
          Case{"[MAIN]\nServerType=0\nInputBackend=log\n", 1, TStep::Shown, true, false},
          Case{"[MAIN]\nServerType=0\nInputBackend=telepathy\n", 0, TStep::Failed, true, true},
          Case{nullptr, 0, TStep::MissingSettings, true, true}}) {
        Vars = InitialVariables();
        // Takes away the file of the row before. Removing a file that is not there is no error,
        // which the first row relies on.
        fs::remove(Dir / "Ostrivalen.ini");
        if (c.Ini) WriteIni(c.Ini);
        // Has to come before the timer's steps: it marks the overlay as showing, the state a
        // failed start must leave alone.
        ASSERT_TRUE(overlay::FormShow(Core)) << "the first show starts the timer";
        TStartUp s(Core, Ports, Session, Monitors, Hooks);
        const overlay::TStartUpOutcome outcome = overlay::TimerOnStartupTimer(s, AppPath(), {}, c.ArgCount);
        EXPECT_EQ(outcome.Step, c.Step) << c.ArgCount << " " << (c.Ini ? c.Ini : "no file");
        EXPECT_EQ(Vars.OverlayShowing, c.Showing);
        EXPECT_EQ(Vars.FirstStart, c.FirstStart);
        if (c.Step == TStep::MissingSettings) {
            EXPECT_NE(outcome.Error.find(AppPath() + "Ostrivalen.ini"), std::string::npos) << outcome.Error;
        }
        if (c.Step == TStep::Failed) {
            EXPECT_NE(outcome.Error.find("telepathy"), std::string::npos) << outcome.Error;
        }
        if (c.Step == TStep::Hidden) {
            // The same call with the same arguments as in the first row now does nothing, because
            // the first run cleared FirstStart.
            EXPECT_EQ(overlay::TimerOnStartupTimer(s, AppPath(), {}, 0).Step, TStep::NotFirst);
            EXPECT_FALSE(overlay::FormShow(Core)) << "later shows start nothing";
            EXPECT_FALSE(Vars.OverlayShowing) << "nor change what the last request decided";
        }
    }
}

} // namespace
} // namespace vx::test
