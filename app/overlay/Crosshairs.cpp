/*
 * Turns each gun's aim into one act on its crosshair window: place it, hide it or leave it alone.
 * Update first works out the wanted places, has the windows made once on the UI thread, then
 * compares with what FShown remembers, so an unchanged aim costs no window call.
 */
#include "Crosshairs.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "OverlayDesign.h"

namespace vx::overlay {

void TCrosshairs::Update(bool pOnUiThread) {
    std::array<std::optional<std::pair<int, int>>, kMaxGuns + 1> wanted;
    bool any = false;
    for (int g = 1; g <= kMaxGuns; ++g)
        if (FCore.Vars.Crosshair && !FCore.Vars.OverlayShowing && g <= FCore.Vars.Guns &&
            FCore.Vars.GunState[g].AimValid) {
            wanted[g] = std::pair{FCore.Vars.GunState[g].ScreenX, FCore.Vars.GunState[g].ScreenY};
            any = true;
        }
    if (any && !FTried) {
        if (!pOnUiThread) {
            // One job is enough: it works out the wanted places anew when it runs, so later aims
            // need none of their own.
            if (!FWaiting)
                FPost([this] {
                    // The job runs later, without the caller's lock, so it takes VarsLock itself.
                    std::lock_guard guard(FCore.VarsLock());
                    Update(true);
                });
            FWaiting = true;
            return;
        }
        // Set before the attempt, so a failure is logged once and not tried again.
        FTried = true;
        std::vector<uint32_t> colours;
        for (int g = 1; g <= kMaxGuns; ++g)
            colours.push_back(GunColour(g));
        std::string why;
        FWindows = MakeCrosshairWindows(FSession, colours, why);
        // Told where the player looks (the overlay's log) and in the terminal the program runs in.
        if (!FWindows) {
            const std::string line = "The crosshair cannot be shown here: " + why + ".";
            std::fprintf(stderr, "VexlaronServer: %s\n", line.c_str());
            FCore.AddLogLine(line);
        }
    }
    if (!FWindows) return;
    for (int g = 1; g <= kMaxGuns; ++g) {
        TShown& shown = FShown[g];
        if (wanted[g]) {
            const auto [x, y] = *wanted[g];
            if (shown.Visible && shown.X == x && shown.Y == y) continue;
            FWindows->Place(g, x, y);
            shown = {true, x, y};
        } else if (shown.Visible) {
            FWindows->Hide(g);
            shown.Visible = false;
        }
    }
}

} // namespace vx::overlay
