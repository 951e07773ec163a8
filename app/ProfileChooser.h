// Which settings profile applies: the first in file order whose rule matches what runs now, as the
// watchers tell it (the foreground program, the emulator's game), from their own threads.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Profiles.h"

namespace vx {

class TProfileChooser {
public:
    // pApply(profile or nothing, the rule that matched) runs on a change, one at a time.
    using TApply = std::function<void(const TProfile*, const std::string&)>;
    TProfileChooser(std::vector<TProfile> pProfiles, TApply pApply);

    // The settings were read again: these profiles take the place of the old ones, and the one
    // that matches what runs now is applied again, whether or not it is the same, since its
    // values or the base's may have changed.
    void Replace(std::vector<TProfile> pProfiles);

    void Foreground(const std::string& pProgram, const std::string& pApp);
    void MameGame(const std::string& pGame);

private:
    void Choose();

    std::vector<TProfile> FProfiles;
    TApply FApply;
    std::mutex FLock;
    TRunning FRunning;
    const TProfile* FActive = nullptr;
};

} // namespace vx
