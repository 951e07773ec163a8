#include "CoreFixture.h"

namespace vx::test {

// What start-up leaves after reading a settings file without keys on a 1920x1200 primary monitor.
void ResetToSettingsDefaults(TVexlaronVariables& pVars) {
    pVars = InitialVariables();
    pVars.AbsScaleX = 65535.0 / 1919.0;
    pVars.AbsScaleY = 65535.0 / 1199.0;
}

void CoreTest::SetUp() {
    ResetToSettingsDefaults(Vars);
    InstallShell();
}

void CoreTest::InstallShell() {
    auto& s = Core.ShellRequests();
    s.WriteWebSockMsg = [this](const std::string& m) { Shell.push_back("ws " + m); };
    s.WriteWebSockMsgTo = [this](uint64_t c, const std::string& m) {
        Shell.push_back("ws to " + std::to_string(c) + " " + m);
    };
    s.AddLogLine = [this](const std::string& m) { Shell.push_back("log " + m); };
    s.Repaint = [this] { Shell.push_back("repaint"); };
    s.ShowOverlay = [this] { Shell.push_back("show"); };
    s.HideOverlay = [this] { Shell.push_back("hide"); };
}

} // namespace vx::test
