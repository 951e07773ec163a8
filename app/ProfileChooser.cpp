/*
 * Remembers the latest report of each watcher and matches the profiles again after every one. A
 * report reaches FApply only when the chosen profile changes, while Replace calls it regardless.
 * FApply runs with FLock held, so it must not call back into this object: the mutex is not
 * recursive.
 */
#include "ProfileChooser.h"

namespace vx {

TProfileChooser::TProfileChooser(std::vector<TProfile> pProfiles, TApply pApply)
    : FProfiles(std::move(pProfiles)), FApply(std::move(pApply)) {}

void TProfileChooser::Replace(std::vector<TProfile> pProfiles) {
    std::lock_guard guard(FLock);
    FProfiles = std::move(pProfiles);
    // FActive pointed into the old list, so it is chosen anew before anything reads it.
    FActive = ChooseProfile(FProfiles, FRunning);
    FApply(FActive, FActive ? MatchedRule(*FActive, FRunning) : std::string());
}

void TProfileChooser::Foreground(const std::string& pProgram, const std::string& pApp) {
    std::lock_guard guard(FLock);
    FRunning.Foreground = pProgram;
    FRunning.ForegroundApp = pApp;
    Choose();
}

void TProfileChooser::MameGame(const std::string& pGame) {
    std::lock_guard guard(FLock);
    FRunning.MameGame = pGame;
    Choose();
}

void TProfileChooser::Choose() {
    const TProfile* chosen = ChooseProfile(FProfiles, FRunning);
    if (chosen == FActive) return;
    FActive = chosen;
    FApply(chosen, chosen ? MatchedRule(*chosen, FRunning) : std::string());
}

} // namespace vx
