// What both overlay programs (the Qt one and the Win32 one) do before their window exists: the
// single-instance rule of the argument count, and the notes on where the settings file is.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SettingsPlace.h"
#include "SingleInstance.h"

namespace vx {

// With fewer than two arguments only one copy runs: a second tells kAlreadyRunningText through
// pTell and ends (0); a lock that cannot be made is told through pTell with the system's text (1). Returns
// the exit code when this copy ends here; pLock holds the instance for the program's life.
inline constexpr const char* kAlreadyRunningText =
    "VexlaronServer is running already (its icon is in the tray; hold the menu button for 2.5 s to bring "
    "its overlay up), so this copy ends. To run a second one, start it with two arguments.";
std::optional<int> HoldSingleInstance(int pArgCount, std::unique_ptr<TSingleInstance>& pLock,
                                      const std::function<void(const std::string&)>& pTell);

// The settings file's notes for standard error: the file created from the default, a problem.
void TellSettingsPlace(const TSettingsPlace& pPlace, const char* pProgram);

} // namespace vx
