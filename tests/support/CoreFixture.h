// A core of the test's own, over a recording backend, holding what an empty settings file gives,
// with a recording shell, for every core test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingBackend.h"
#include "VexlaronCore.h"

namespace vx::test {

// The values the settings reader stores for a file without keys, on a 1920x1200 primary monitor.
void ResetToSettingsDefaults(TVexlaronVariables& pVars);

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;

    // What a message of controller pController, from no client in particular, acts for.
    TMsgContext Controller(int pController) const { return Core.ContextOf(kNoClient, pController); }

    // Installs a recording shell whose show and hide requests behave as the overlay's do.
    void InstallShell();
    std::vector<std::string> TakeShell() { return std::exchange(Shell, {}); }
    std::vector<std::string> TakeInput() { return Rec->TakeLines(); }

    std::shared_ptr<TRecordingBackend> Rec = std::make_shared<TRecordingBackend>();
    TVexlaronCore Core{*Rec, *Rec};
    TVexlaronVariables& Vars = Core.Vars;
    std::vector<std::string> Shell;
};

} // namespace vx::test
