// A fresh control state holding what an empty settings file gives, a recording backend, and a
// recording shell, for every core test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RecordingBackend.h"
#include "ShellRequests.h"
#include "VexlaronVariables.h"

namespace vx::test {

// The values the settings reader stores for a file without keys, on a 1920x1200 primary monitor.
void ResetToSettingsDefaults();

// What a message of controller pController, from no client in particular, acts for.
inline TMsgContext Controller(int pController) {
    return ContextOf(kNoClient, pController);
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs a recording shell whose show and hide requests behave as the overlay's do.
    void InstallShell();
    std::vector<std::string> TakeShell() { return std::exchange(Shell, {}); }
    std::vector<std::string> TakeInput() { return Rec->TakeLines(); }

    TInstalledRecorder Rec;
    std::vector<std::string> Shell;
};

} // namespace vx::test
