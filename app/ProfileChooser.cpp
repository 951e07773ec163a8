/*
 * Keeps the latest foreground program and game, and re-chooses the profile on each report.
 */
#include "ProfileChooser.h"

namespace vx {

TProfileChooser::TProfileChooser(const std::vector<TProfile>& pProfiles, TApply pApply)
    : FProfiles(pProfiles), FApply(std::move(pApply)) {}

void TProfileChooser::Foreground(const std::string& pProgram) {
    std::lock_guard guard(FLock);
    FRunning.Foreground = pProgram;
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
    // FLock is held during this call, so FApply must not call Foreground or MameGame: std::mutex
    // is not recursive.
    FApply(chosen, chosen ? MatchedRule(*chosen, FRunning) : std::string());
}

} // namespace vx
