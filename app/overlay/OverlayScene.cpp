/*
 * Works out what the overlay must change, leaving the drawing to the view. The free functions take
 * VarsLock themselves, update or read the shared state and hand back a result that the presenter
 * turns into view calls. Requests from the core are wrapped so that most run as jobs posted to the
 * view. TScene remembers what was last reported or painted: Tick compares aims, texts and options
 * with it, and RepaintChanged compares held buttons. PaintBackground and Painted then write back
 * what was really drawn, which the next comparison starts from.
 */
#include "OverlayScene.h"

#include <algorithm>
#include <mutex>

namespace vx::overlay {

// FirstStart is cleared only once LoadSettings reports Started, so a failed start still counts as
// the first. The lock is let go before LoadSettings runs and taken again for the flags.
TStartUpOutcome TimerOnStartupTimer(TStartUp& pStartUp, const std::string& pAppPath,
                                    const std::string& pSettingsFile, int pArgCount) {
    using TStep = TStartUpOutcome::TStep;
    TVexlaronCore& core = pStartUp.Core();
    {
        std::lock_guard guard(core.VarsLock());
        if (!core.Vars.FirstStart) return {TStep::NotFirst, {}};
    }
    try {
        switch (pStartUp.LoadSettings(pAppPath, pSettingsFile)) {
        case TStartUp::TResult::NoSettingsFile:
            return {TStep::MissingSettings, pStartUp.MissingSettingsText()};
        case TStartUp::TResult::SettingsError:
            return {TStep::BadSettings, pStartUp.SettingsErrorText()};
        case TStartUp::TResult::Started:
            break;
        }
    } catch (const std::exception& e) {
        return {TStep::Failed, e.what()};
    }
    std::lock_guard guard(core.VarsLock());
    core.Vars.FirstStart = false;
    // OverlayShowing is left alone here: FormShow already set it when the window first appeared.
    if (pArgCount != 0) return {TStep::Shown, {}};
    core.Vars.OverlayShowing = false;
    return {TStep::Hidden, {}};
}

// The lambdas hold their own copies of pView, and a log line's text is copied into its job, since
// both are used after the caller has returned. AimChanged and OverlayChanged are not posted: they
// run at once on the thread that raises them, so they must be brief and do their own posting.
void InstallShellRequests(TVexlaronCore& pCore, TViewRequests pView) {
    std::lock_guard guard(pCore.VarsLock());
    auto& s = pCore.ShellRequests();
    s.AddLogLine = [pView](const std::string& t) { pView.Post([pView, t] { pView.AddLogLine(t); }); };
    s.Repaint = [pView] { pView.Post(pView.Repaint); };
    s.ShowOverlay = [pView] { pView.Post(pView.ShowOverlay); };
    s.HideOverlay = [pView] { pView.Post(pView.HideOverlay); };
    s.AimChanged = pView.AimChanged;
    s.OverlayChanged = pView.OverlayChanged;
}

void RemoveShellRequests(TVexlaronCore& pCore) {
    std::lock_guard guard(pCore.VarsLock());
    auto& s = pCore.ShellRequests();
    s.AddLogLine = nullptr;
    s.Repaint = nullptr;
    s.ShowOverlay = nullptr;
    s.HideOverlay = nullptr;
    s.AimChanged = nullptr;
    s.OverlayChanged = nullptr;
}

bool FormShow(TVexlaronCore& pCore) {
    std::lock_guard guard(pCore.VarsLock());
    if (!pCore.Vars.FirstStart) return false;
    pCore.Vars.OverlayShowing = true;
    return true;
}

void TrayIcon1Click(TVexlaronCore& pCore) {
    std::lock_guard guard(pCore.VarsLock());
    pCore.Vars.OverlayShowing = true;
}

void Button2Click(TVexlaronCore& pCore) {
    std::lock_guard guard(pCore.VarsLock());
    pCore.Vars.OverlayShowing = false;
}

std::optional<TBox> MoveTarget(TVexlaronCore& pCore, int pPos, const TBox& pTarget) {
    if (pPos != 0) return std::nullopt;
    std::lock_guard guard(pCore.VarsLock());
    return TargetPlace(pCore.Vars, pTarget);
}

// Nothing means the overlay is hidden and the marker stays as it is; a place with Visible false
// means the marker itself must be hidden.
std::optional<TPointerPlace> MoveGunTarget(TVexlaronCore& pCore, int pGun, int px, int py, int pWidth,
                                           int pHeight) {
    std::lock_guard guard(pCore.VarsLock());
    if (!pCore.Vars.OverlayShowing) return std::nullopt;
    return PointerPlace(pCore.Vars, pGun, px, py, pWidth, pHeight);
}

// Placed makes the first call report a change even if the aim equals the initial values, so a
// marker gets its first placement.
bool TScene::TMark::Changed(int px, int py, bool pValid) {
    if (Placed && px == X && py == Y && pValid == Valid) return false;
    X = px;
    Y = py;
    Valid = pValid;
    Placed = true;
    return true;
}

TScene::TTick TScene::Tick(std::chrono::steady_clock::time_point pNow) {
    int count;
    std::array<TGunState, kMaxGuns + 1> guns;
    std::array<std::string, kMaxGuns + 1> players;
    std::string profile;
    TAimOptions aim;
    {
        std::lock_guard guard(FCore.VarsLock());
        // Returning before the remembered values are touched keeps the differences: the first tick
        // after a show reports what changed while hidden.
        if (!FCore.Vars.OverlayShowing) return {};
        aim = {FCore.Vars.MouseMode, FCore.Vars.Aspect43, FCore.Vars.OnlyMouseX, FCore.Vars.OnlyMouseY};
        count = FCore.Vars.MsgCount;
        guns = FCore.Vars.GunState;
        players = FCore.Vars.PlayerAddress;
        profile = FCore.Vars.ProfilesInUse ? ProfileText(FCore.Vars.ActiveProfile) : "";
        // Only the copy is altered. With Guns at 2, guns from 3 on count as invalid, so a marker
        // left from a larger number of guns is reported once more and hidden.
        for (int g = FCore.Vars.Guns + 1; g <= kMaxGuns; ++g)
            guns[g].AimValid = false;
    }
    const bool valid = guns[1].AimValid;
    TTick tick;
    // A marker moves only when its aim did; a move redraws just its old and new squares.
    for (int g = 1; g <= kMaxGuns; ++g)
        if (FMark[g].Changed(guns[g].AimX, guns[g].AimY, guns[g].AimValid))
            tick.Aim[g] = std::pair{guns[g].AimX, guns[g].AimY};
    // An emptied player text is still a change: the optional then holds an empty string, which
    // tells the presenter to hide the label.
    for (int g = 1; g <= kMaxGuns; ++g)
        if (players[g] != FPlayer[g]) tick.Player[g] = FPlayer[g] = players[g];
    if (profile != FProfile) tick.Profile = FProfile = profile;
    if (aim != FAimOptions) {
        tick.AimOptions = std::pair{FAimOptions, aim};
        FAimOptions = aim;
    }
    tick.Count = Count(count, pNow);
    // The count changed too soon after the last one shown, so the time left is returned for
    // another tick. It is rounded up because with 10.2 ms left a wake after 10 would be refused
    // again.
    if (!tick.Count && count != FShownCount)
        tick.CountDue = std::chrono::ceil<std::chrono::milliseconds>(FCountShownAt + kCountEvery - pNow);
    // The whole background changes colour with the aim's validity, not only what a marker uncovers.
    tick.Whole = (FBackground == kTeal) != valid;
    return tick;
}

bool TScene::TTick::Any() const {
    const auto some = [](const auto& pByGun) {
        return std::any_of(pByGun.begin(), pByGun.end(), [](const auto& p) { return p.has_value(); });
    };
    return some(Aim) || some(Player) || Profile || AimOptions || Count || CountDue || Whole;
}

TScene::TDamage TScene::RepaintChanged() {
    std::array<TButtonStates, kMaxGuns + 1> held{};
    bool valid, showing;
    {
        std::lock_guard guard(FCore.VarsLock());
        for (int g = 1; g <= kMaxGuns; ++g)
            held[g] = FCore.Vars.GunState[g].ButtonState;
        valid = FCore.Vars.GunState[1].AimValid;
        showing = FCore.Vars.OverlayShowing;
    }
    TDamage damage;
    // A whole repaint covers the circles too, so no boxes are listed with it.
    if (showing && (FBackground == kTeal) != valid) {
        damage.Whole = true;
    } else {
        for (int row = 1; row <= kMaxGuns; ++row)
            for (int i = 1; i <= kButtonCount; ++i)
                if (held[row][i] != FPaintedHeld[row][i])
                    damage.Boxes.push_back(CircleBox(FCore.Vars, i, row));
    }
    // Remembered at once, so a second request before the paint does not list the same circles
    // again.
    FPaintedHeld = held;
    return damage;
}

// Reads the shared state without locking, so the caller must hold VarsLock. If the colour changes
// during a partial paint, the area outside it still has the old colour, and pRestMustFollow asks
// for the rest. While hidden, the old colour is kept.
uint32_t TScene::PaintBackground(bool pPartial, bool& pRestMustFollow) {
    pRestMustFollow = false;
    if (const uint32_t now = Background(FCore.Vars); FCore.Vars.OverlayShowing && now != FBackground) {
        FBackground = now;
        pRestMustFollow = pPartial;
    }
    return FBackground;
}

// The button may have changed between RepaintChanged and the paint; storing the state actually
// drawn keeps the next comparison true to the screen.
void TScene::Painted(const TCircle& pCircle) {
    FPaintedHeld[pCircle.Row][static_cast<size_t>(pCircle.Index)] = pCircle.Held;
}

// A refused count leaves FShownCount as it was, so the change stays pending: going from 100 to 130
// and then 150 within kCountEvery shows 150 next, never 130.
std::optional<std::string> TScene::Count(int pCount, std::chrono::steady_clock::time_point pNow) {
    if (pCount == FShownCount || pNow - FCountShownAt < kCountEvery) return std::nullopt;
    FCountShownAt = pNow;
    FShownCount = pCount;
    return CountText(pCount);
}

} // namespace vx::overlay
