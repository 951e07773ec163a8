/*
 * Links the shared Vars to the overlay window: start-up, the showing flag, the requests posted to
 * the view, and what must be redrawn. TScene copies the state it needs under VarsLock, releases
 * it, then compares the copy with what it last reported or painted. Tick yields marker moves, the
 * count text and background changes; RepaintChanged yields the button circles whose state differs.
 */
#include "OverlayScene.h"

#include <mutex>

#include "ShellRequests.h"

namespace vx::overlay {

TStartUpOutcome TimerOnStartupTimer(TStartUp& pStartUp, const std::string& pAppPath,
                                    const std::string& pSettingsFile, int pArgCount) {
    using TStep = TStartUpOutcome::TStep;
    {
        std::lock_guard guard(VarsLock());
        if (!Vars.FirstStart) return {TStep::NotFirst, {}};
    }
    try {
        // The lock is not held while the settings load. A missing file or an exception leaves
        // FirstStart true, so a later call tries again.
        if (pStartUp.LoadSettings(pAppPath, pSettingsFile) == TStartUp::TResult::NoSettingsFile)
            return {TStep::MissingSettings, pStartUp.MissingSettingsText()};
    } catch (const std::exception& e) {
        return {TStep::Failed, e.what()};
    }
    std::lock_guard guard(VarsLock());
    Vars.FirstStart = false;
    if (pArgCount != 0) return {TStep::Shown, {}};
    Vars.OverlayShowing = false;
    return {TStep::Hidden, {}};
}

void InstallShellRequests(TViewRequests pView) {
    std::lock_guard guard(VarsLock());
    auto& s = ShellRequests();
    // pView and the text are captured by value, so posted work relies on neither the caller's
    // objects nor a later RemoveShellRequests.
    s.AddLogLine = [pView](const std::string& t) { pView.Post([pView, t] { pView.AddLogLine(t); }); };
    s.Repaint = [pView] { pView.Post(pView.Repaint); };
    s.ShowOverlay = [pView] { pView.Post(pView.ShowOverlay); };
    s.HideOverlay = [pView] { pView.Post(pView.HideOverlay); };
}

void RemoveShellRequests() {
    std::lock_guard guard(VarsLock());
    auto& s = ShellRequests();
    s.AddLogLine = nullptr;
    s.Repaint = nullptr;
    s.ShowOverlay = nullptr;
    s.HideOverlay = nullptr;
}

bool FormShow() {
    std::lock_guard guard(VarsLock());
    // Only a show before start-up has completed sets the flag; later ones leave it as it is.
    if (!Vars.FirstStart) return false;
    Vars.OverlayShowing = true;
    return true;
}

void TrayIcon1Click() {
    std::lock_guard guard(VarsLock());
    Vars.OverlayShowing = true;
}

void Button2Click() {
    std::lock_guard guard(VarsLock());
    Vars.OverlayShowing = false;
}

std::optional<TBox> MoveTarget(int pPos, const TBox& pTarget) {
    if (pPos != 0) return std::nullopt;
    std::lock_guard guard(VarsLock());
    return TargetPlace(pTarget);
}

std::optional<TPointerPlace> MoveGunTarget(int pGun, int px, int py, int pWidth, int pHeight) {
    std::lock_guard guard(VarsLock());
    if (!Vars.OverlayShowing) return std::nullopt;
    return PointerPlace(pGun, px, py, pWidth, pHeight);
}

bool TScene::TMark::Changed(int px, int py, bool pValid) {
    // Placed makes the first call report a change even when the aim equals the initial values.
    if (Placed && px == X && py == Y && pValid == Valid) return false;
    X = px;
    Y = py;
    Valid = pValid;
    Placed = true;
    return true;
}

TScene::TTick TScene::Tick(std::chrono::steady_clock::time_point pNow) {
    int count;
    bool valid;
    TGunState gun1, gun2;
    {
        std::lock_guard guard(VarsLock());
        // While hidden, the stored marks stay untouched, so the first tick after showing reports
        // whatever changed meanwhile.
        if (!Vars.OverlayShowing) return {};
        gun1.AimX = Vars.AimX;
        gun1.AimY = Vars.AimY;
        gun1.AimValid = valid = Vars.AimValid;
        count = Vars.MsgCount;
        gun2 = Vars.Gun2;
        gun2.AimValid = gun2.AimValid && Vars.Guns == 2;
    }
    TTick tick;
    // A marker moves only when its aim did; a move redraws just its old and new squares.
    for (size_t i = 0; i < 2; ++i) {
        const TGunState& gun = i == 0 ? gun1 : gun2;
        if (FMark[i].Changed(gun.AimX, gun.AimY, gun.AimValid)) tick.Aim[i] = std::pair{gun.AimX, gun.AimY};
    }
    tick.Count = Count(count, pNow);
    // The whole background changes colour with the aim's validity, not only what a marker uncovers.
    tick.Whole = (FBackground == kTeal) != valid;
    return tick;
}

TScene::TDamage TScene::RepaintChanged() {
    std::array<std::array<bool, kButtonCount + 1>, 2> held;
    bool valid, showing;
    {
        std::lock_guard guard(VarsLock());
        held = {Vars.ButtonState, Vars.Gun2.ButtonState};
        valid = Vars.AimValid;
        showing = Vars.OverlayShowing;
    }
    TDamage damage;
    if (showing && (FBackground == kTeal) != valid) {
        damage.Whole = true;
    } else {
        for (int row = 1; row <= 2; ++row)
            for (int i = 1; i <= kButtonCount; ++i)
                if (held[row - 1][i] != FPaintedHeld[row - 1][i]) damage.Boxes.push_back(CircleBox(i, row));
    }
    // Recorded before painting, so a second call does not list the same change again.
    FPaintedHeld = held;
    return damage;
}

uint32_t TScene::PaintBackground(bool pPartial, bool& pRestMustFollow) {
    pRestMustFollow = false;
    // While the overlay shows, Tick and RepaintChanged keep asking for a whole redraw until
    // FBackground is updated here. When a partial paint brings the new colour, the area outside it
    // still has the old one, so the caller must repaint the rest.
    if (const uint32_t now = Background(); Vars.OverlayShowing && now != FBackground) {
        FBackground = now;
        pRestMustFollow = pPartial;
    }
    return FBackground;
}

void TScene::Painted(const TCircle& pCircle) {
    FPaintedHeld[pCircle.Row - 1][static_cast<size_t>(pCircle.Index)] = pCircle.Held;
}

std::optional<std::string> TScene::Count(int pCount, std::chrono::steady_clock::time_point pNow) {
    // A count held back by the 100 ms limit is not stored as shown, so a later tick still delivers
    // it.
    if (pCount == FShownCount || pNow - FCountShownAt < std::chrono::milliseconds(100)) return std::nullopt;
    FCountShownAt = pNow;
    FShownCount = pCount;
    return CountText(pCount);
}

} // namespace vx::overlay
