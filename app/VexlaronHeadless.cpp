// The aim server without a window, for machines without a desktop tray or a display: reads
// Ostrivalen.ini beside the program, opens the joysticks and the server, and runs until Ctrl+C
// or SIGTERM. The debug log goes to standard output.
#include <cstdio>
#include <exception>
#include <mutex>

#include "ShellRequests.h"
#include "StartUp.h"
#include "StopSignal.h"
#include "VexlaronVariables.h"

#ifdef _WIN32
#include "WindowsMonitors.h"
#else
#include "XDisplay.h"
#endif

namespace {

void Say(const std::string& pLine) {
    std::fputs((pLine + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int, char** argv) {
    vx::PrepareStopSignal();
#ifdef _WIN32
    vx::InstallMonitorSource(vx::WindowsMonitors);
#else
    vx::InstallMonitorSource(vx::XMonitors);
#endif
    {
        std::lock_guard guard(vx::VarsLock());
        vx::ShellRequests().AddLogLine = Say;
    }
    vx::TStartUp startUp({{}, {}, Say, Say});
    try {
        if (startUp.LoadSettings(vx::ProgramDirectory(argv[0])) == vx::TStartUp::TResult::NoSettingsFile) {
            Say(vx::kMissingSettingsText);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VexlaronHeadless: %s\n", e.what());
        return 1;
    }
    {
        std::lock_guard guard(vx::VarsLock());
        vx::Vars.FirstStart = false;
        Say("VexlaronHeadless: listening on port " + std::to_string(vx::Vars.ServerPort) +
            "; Ctrl+C ends it");
    }
    vx::WaitForStopSignal();
    Say("VexlaronHeadless: stopping");
    startUp.FreeDevices();
    return 0;
}
