#include "CoreFixture.h"

namespace vx::test {

void ResetToSettingsDefaults() {
    Vars = TVexlaronVariables{};
    Vars.ScaleX = 1.0;
    Vars.ScaleY = 1.0;
    Vars.CalibDist = 0.3;
    Vars.FPS = 60;
    Vars.UseKeyboardKeys = true;
    Vars.KeyMap.fill(65);
    Vars.UseKeyboardKeys2 = true;
    Vars.KeyMap2.fill(65);
    Vars.AbsScaleX = 65535.0 / 1919.0;
    Vars.AbsScaleY = 65535.0 / 1199.0;
}

void CoreTest::SetUp() {
    ResetToSettingsDefaults();
    ShellRequests() = {};
    InstallShell();
}

void CoreTest::TearDown() {
    ShellRequests() = {};
}

void CoreTest::InstallShell() {
    auto& s = ShellRequests();
    s.WriteWebSockMsg = [this](const std::string& m) { Shell.push_back("ws " + m); };
    s.AddLogLine = [this](const std::string& m) { Shell.push_back("log " + m); };
    s.Repaint = [this] { Shell.push_back("repaint"); };
    s.ShowOverlay = [this] { Shell.push_back("show"); };
    s.HideOverlay = [this] { Shell.push_back("hide"); };
}

} // namespace vx::test
