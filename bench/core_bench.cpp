// Message parsing and handling cost with a backend that does nothing, so the figures are the
// core's own. Run: build/bin/core_bench
#include <benchmark/benchmark.h>

#include "InputPorts.h"
#include "VexlaronCore.h"

namespace {

// Stands in for the desktop with constant answers: each injection reports one event sent, and the
// tick count stays at 0, so no time passes between calls.
class TNullInput final : public vx::TDesktopInput {
public:
    uint32_t SendInput(const vx::TInput&) override { return 1; }
    bool SetCursorPos(int32_t, int32_t) override { return true; }
    vx::TPoint GetCursorPos() override { return {}; }
    uint32_t MapVirtualKeyW(uint32_t, uint32_t) override { return 30; }
    uintptr_t GetMessageExtraInfo() override { return 0; }
    int32_t GetSystemMetrics(int) override { return 1920; }
    uint32_t GetTickCount() override { return 0; }
};

// A core on a 1920x1200 primary monitor, as start-up leaves it for a file without keys.
struct TBenchCore {
    TBenchCore() {
        Core.Vars.AbsScaleX = 65535.0 / 1919.0;
        Core.Vars.AbsScaleY = 65535.0 / 1199.0;
    }
    TNullInput Input;
    vx::TInputPorts Joysticks; // none: every joystick call fails
    vx::TVexlaronCore Core{Input, Joysticks};
};

void BM_ParseGunMsg(benchmark::State& state, const char* text) {
    TBenchCore bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Core.ParseGunMsg(text));
}

void BM_ProcessGunMsg(benchmark::State& state, const char* text) {
    TBenchCore bench;
    for (auto _ : state)
        bench.Core.ProcessGunMsg(text);
}

// Parses to controller 1, command M, X 5000 and Y 5000; the press message gives command D and
// button 1.
BENCHMARK_CAPTURE(BM_ParseGunMsg, aim, "*1M50005000;");
BENCHMARK_CAPTURE(BM_ParseGunMsg, press, "*1D01;");
BENCHMARK_CAPTURE(BM_ProcessGunMsg, aim, "*1M50005000;");
BENCHMARK_CAPTURE(BM_ProcessGunMsg, press, "*1D01;");

} // namespace

BENCHMARK_MAIN();
