// Each gun's crosshair while the overlay is hidden: shown where its aim is valid, in its marker's
// colour, and moved only when its aim changed. A move runs on the thread that changed the aim,
// so following the aim wakes no UI thread; the windows themselves are made on the UI thread,
// with the first crosshair shown.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "Crosshair.h"
#include "VexlaronCore.h"

namespace vx::overlay {

class TCrosshairs {
public:
    // The crosshairs of pCore's guns, which outlives them, made as pSession offers; pPost runs a
    // job later on the UI thread.
    TCrosshairs(TVexlaronCore& pCore, TDesktopSession pSession,
                std::function<void(std::function<void()>)> pPost)
        : FCore(pCore), FSession(std::move(pSession)), FPost(std::move(pPost)) {}

    // Any thread; the caller holds VarsLock.
    void Update(bool pOnUiThread);

private:
    struct TShown {
        bool Visible = false;
        int X = 0, Y = 0;
    };
    TVexlaronCore& FCore;
    const TDesktopSession FSession;
    std::function<void(std::function<void()>)> FPost;
    std::array<TShown, kMaxGuns + 1> FShown{};
    std::unique_ptr<TCrosshairWindows> FWindows;
    bool FTried = false;   // the windows were asked for (and told when there could be none)
    bool FWaiting = false; // their making is posted to the UI thread
};

} // namespace vx::overlay
