// The aim server without a window, for machines without a desktop tray or a display: reads the
// settings file, opens the joysticks and the server, and runs until Ctrl+C or SIGTERM; SIGHUP
// reads the settings file again. The debug log goes to standard output.
#include <cstdio>
#include <exception>
#include <mutex>

#include "CommandLine.h"
#include "MessageLines.h"
#include "MonitorWatch.h"
#include "SettingsPlace.h"
#include "StopSignal.h"
#include "VexlaronProgram.h"

namespace {

// Text and line break go out in one call, so lines from different threads don't mix. The flush
// matters when output goes to a pipe or file, where lines would otherwise wait in the buffer.
void Say(const std::string& pLine) {
    std::fputs((pLine + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string appPath = vx::ProgramDirectory(argv[0]);
    const vx::TCommandLine line = vx::ParseCommandLine(argc, argv);
    if (const auto exit = vx::AnswerCommandLine(line, "VexlaronHeadless", vx::SettingsPlaces(appPath)))
        return *exit;
    vx::PrepareStopSignal();
    // The composition root: the core, its ports and the start-up that makes the rest, for the
    // desktop found once here, with its monitors.
    const vx::TDesktopSession session = vx::ThisSession();
    vx::TVexlaronProgram program(session, vx::MonitorSource(session), {{}, {}, Say, Say, Say, {}, {}, {}});
    vx::TVexlaronCore& core = program.Core;
    vx::TStartUp& startUp = program.StartUp;
    // A flood of presses from one client writes a few lines a second into the journal.
    vx::TMessageLines messageLines;
    {
        std::lock_guard guard(core.VarsLock());
        core.ShellRequests().AddLogLine = Say;
        core.ShellRequests().AddMessageLine = [&messageLines](const std::string& pLine) {
            if (const std::string line = messageLines.Line(pLine); !line.empty()) Say(line);
        };
    }
    const vx::TSettingsPlace settings = vx::FindSettingsFile(appPath, line.SettingsFile);
    if (!settings.CreatedFrom.empty()) Say("Created " + settings.File + " from " + settings.CreatedFrom);
    if (!settings.Problem.empty()) Say(settings.Problem);
    startUp.ForceProfile(line.Profile);
    try {
        switch (startUp.LoadSettings(appPath, settings.File)) {
        case vx::TStartUp::TResult::NoSettingsFile:
            Say(startUp.MissingSettingsText());
            return 1;
        case vx::TStartUp::TResult::SettingsError:
            std::fprintf(stderr, "VexlaronHeadless: %s\n", startUp.SettingsErrorText().c_str());
            return 1;
        case vx::TStartUp::TResult::Started:
            break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VexlaronHeadless: %s\n", e.what());
        return 1;
    }
    startUp.WatchMonitors();
    {
        std::lock_guard guard(core.VarsLock());
        core.Vars.FirstStart = false;
        Say("VexlaronHeadless: listening on port " + std::to_string(core.Vars.ServerPort) +
            "; Ctrl+C ends it");
    }
    while (vx::WaitForSignal() == vx::TSignal::Reload)
        startUp.ReloadSettings();
    startUp.StopTakingMessages();
    Say("VexlaronHeadless: stopping");
    startUp.FreeDevices();
    return 0;
}
