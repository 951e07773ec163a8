/*
 * Start-up helpers that decide whether this copy may run and print notes about the settings file.
 */
#include "ProgramEntry.h"

#include <cstdio>

namespace vx {

std::optional<int> HoldSingleInstance(int pArgCount, std::unique_ptr<TSingleInstance>& pLock,
                                      const std::function<void(const std::string&)>& pTell) {
    // Two or more arguments skip the lock altogether and leave pLock as it was.
    if (pArgCount >= 2) return std::nullopt;
    std::string error;
    switch (TSingleInstance::Acquire(kInstanceName, pLock, error)) {
    case TSingleInstance::TResult::Acquired:
        return std::nullopt;
    case TSingleInstance::TResult::AlreadyRunning:
        // A copy that ends without a word looks like one that never started.
        pTell(std::string(kAlreadyRunningText));
        return 0;
    case TSingleInstance::TResult::Failed:
        // A failed lock leaves the switch to be told below and ends with 1, not 0.
        break;
    }
    pTell(error);
    return 1;
}

void TellSettingsPlace(const TSettingsPlace& pPlace, const char* pProgram) {
    if (!pPlace.CreatedFrom.empty())
        std::fprintf(stderr, "%s: created %s from %s\n", pProgram, pPlace.File.c_str(),
                     pPlace.CreatedFrom.c_str());
    // Independent of the note above: one call can print both, or nothing.
    if (!pPlace.Problem.empty()) std::fprintf(stderr, "%s: %s\n", pProgram, pPlace.Problem.c_str());
}

} // namespace vx
