#include <gtest/gtest.h>

#include <thread>

#include "LogBackend.h"
#include "Monitors.h"
#include "RecordingBackend.h"
#include "vJoyInterfaceUnit.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

TEST(LogBackend, WritesEachCallAsOneLine) {
    Lines lines;
    TLogBackend log([&](const std::string& l) { lines.push_back(l); });
    TMouseInput m;
    m.dx = 32785;
    m.dy = 32795;
    m.dwFlags = 0x8001;
    // The expected line ends at time, so this value must not show up in the text.
    m.dwExtraInfo = 99;
    log.SendInput(TInput::Mouse(m));
    TKeybdInput k;
    k.wScan = 30;
    k.dwFlags = 0x0008;
    log.SendInput(TInput::Keyboard(k));
    log.SetCursorPos(960, 600);
    log.AcquireVJD(1);
    log.SetBtn(-1, 1, 5);
    log.SetAxis(16384, 1, 0x30);
    log.RelinquishVJD(1);
    EXPECT_EQ(lines, (Lines{"SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0",
                            "SendInput key vk=0 scan=30 flags=0x0008 time=0", "SetCursorPos x=960 y=600",
                            "AcquireVJD id=1", "SetBtn on=-1 id=1 button=5",
                            "SetAxis value=16384 id=1 axis=0x30", "RelinquishVJD id=1"}));
    // The position given to SetCursorPos above is remembered and read back.
    EXPECT_EQ(log.GetCursorPos(), (TPoint{960, 600}));
    EXPECT_EQ(log.MapVirtualKeyW('A', 0), 30u);
    EXPECT_EQ(log.GetMessageExtraInfo(), 0u);
}

TEST(LogBackend, ScreenSizeIsThePrimaryMonitors) {
    TLogBackend none([](const std::string&) {});
    EXPECT_EQ(none.GetSystemMetrics(SystemMetric::ScreenWidth), 1920);
    EXPECT_EQ(none.GetSystemMetrics(SystemMetric::ScreenHeight), 1200);
    std::vector<TMonitorInfo> monitors;
    TLogBackend log([](const std::string&) {}, [&] { return monitors; });
    EXPECT_EQ(log.GetSystemMetrics(SystemMetric::ScreenWidth), 1920) << "no monitor yet";
    monitors = {{{-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, false},
                {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true}};
    EXPECT_EQ(log.GetSystemMetrics(SystemMetric::ScreenWidth), 2560);
    EXPECT_EQ(log.GetSystemMetrics(SystemMetric::ScreenHeight), 1440);
}

TEST(LogBackend, TickIsAMonotonicMillisecondClock) {
    TLogBackend log([](const std::string&) {});
    const uint32_t a = log.GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Unsigned subtraction gives the right gap even if the counter wraps between the two readings.
    const uint32_t elapsed = log.GetTickCount() - a;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(LogBackend, DefaultSinkIsStandardOutput) {
    TLogBackend log;
    testing::internal::CaptureStdout();
    log.SetCursorPos(1, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetCursorPos x=1 y=2\n");
}

TEST(TmyJoyInterface, HoldsTheDeviceForItsLifetime) {
    TRecordingBackend rec;
    { TmyJoyInterface joy(rec, 2); }
    EXPECT_EQ(rec.Lines(), (Lines{"AcquireVJD id=2", "RelinquishVJD id=2"}));
}

} // namespace
} // namespace vx::test
