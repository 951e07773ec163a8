// The overlay's behaviour over time, apart from any toolkit: the start-up timer's steps, what the
// window's show, hide and tray events do to the state, and what the screen shows now, so that a
// view draws only what changed (the markers that moved, the circles whose button changed, the
// count, or everything when the background changes colour).
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OverlayDesign.h"
#include "StartUp.h"
#include "VexlaronCore.h"

namespace vx::overlay {

// The start-up timer, once stopped: the settings read and the devices opened on the first show.
struct TStartUpOutcome {
    enum class TStep {
        NotFirst,        // start-up has run already
        MissingSettings, // tell Error, then end the program with 1
        BadSettings,     // the file cannot be read or holds a value that means nothing: the same
        Failed,          // a step failed: tell Error, then end the program with 1
        Shown,           // started; the window keeps its state (an argument was given)
        Hidden,          // started; hide the window
    } Step;
    std::string Error;
};
TStartUpOutcome TimerOnStartupTimer(TStartUp& pStartUp, const std::string& pAppPath,
                                    const std::string& pSettingsFile, int pArgCount);

// The shell requests a view answers: a log line, a repaint, show, hide. Each is handed to Post,
// which runs it later on the view's UI thread, so a connection thread never waits for the UI;
// AimChanged and OverlayChanged run on the calling thread, under VarsLock.
struct TViewRequests {
    std::function<void(std::function<void()>)> Post;
    std::function<void(const std::string&)> AddLogLine;
    std::function<void()> Repaint, ShowOverlay, HideOverlay, AimChanged, OverlayChanged;
};
void InstallShellRequests(TVexlaronCore& pCore, TViewRequests pView);
// Before the view goes: no request reaches it afterwards.
void RemoveShellRequests(TVexlaronCore& pCore);

// The window's own events and its show and hide controls. Only the first show (start-up) and the
// show and hide requests decide OverlayShowing: a toolkit also raises show and hide events of its
// own (a minimise, a map a window manager refused), which must not turn it against the last request.
// FormShow tells whether to start the start-up timer.
bool FormShow(TVexlaronCore& pCore);
void TrayIcon1Click(TVexlaronCore& pCore); // before the view shows the window
void Button2Click(TVexlaronCore& pCore);   // before the view hides it

// The target's place (pPos 0 only; others change nothing), and a gun's marker's place while the
// overlay shows. Both take VarsLock.
std::optional<TBox> MoveTarget(TVexlaronCore& pCore, int pPos, const TBox& pTarget);
std::optional<TPointerPlace> MoveGunTarget(TVexlaronCore& pCore, int pGun, int px, int py, int pWidth,
                                           int pHeight);

// What the screen shows now. Used on the UI thread only.
class TScene {
public:
    // The scene of pCore's state, which outlives it.
    explicit TScene(TVexlaronCore& pCore) : FCore(pCore) {}

    // The aim's options the controls show; they start as the design draws them.
    struct TAimOptions {
        TMouseMode MouseMode = TMouseMode::Absolute;
        bool Aspect43 = false, OnlyMouseX = false, OnlyMouseY = false;
        bool operator==(const TAimOptions&) const = default;
    };
    // The update, at most every 25 ms while the overlay shows and something changed: which
    // markers to place again, the count's new text, and whether the background must change
    // colour. Takes VarsLock.
    struct TTick {
        std::array<std::optional<std::pair<int, int>>, kMaxGuns + 1> Aim; // by gun: place at this aim
        // By gun: the player's address to show beside its row ("" hides it), when it changed.
        std::array<std::optional<std::string>, kMaxGuns + 1> Player;
        // The profile's text when the profile changed ("" hides it): the settings changed with it.
        std::optional<std::string> Profile;
        // The options before and now, when the settings file, a profile or a control changed them.
        std::optional<std::pair<TAimOptions, TAimOptions>> AimOptions;
        std::optional<std::string> Count;
        // The count changed, but was shown less than 100 ms ago: the time until it may be.
        std::optional<std::chrono::milliseconds> CountDue;
        bool Whole = false;
        // Whether anything changed at all.
        bool Any() const;
    };
    TTick Tick(std::chrono::steady_clock::time_point pNow);

    // A posted repaint request: the circles whose button changed since they were drawn, or
    // everything when the background must change colour. Takes VarsLock.
    struct TDamage {
        bool Whole = false;
        std::vector<TBox> Boxes;
    };
    TDamage RepaintChanged();

    // A paint, under VarsLock: the colour to fill with, and true in pRestMustFollow when the
    // colour changed during a partial paint, so the rest of the window must be drawn again.
    uint32_t PaintBackground(bool pPartial, bool& pRestMustFollow);
    // Each circle drawn, so that a later repaint request knows what the screen shows.
    void Painted(const TCircle& pCircle);
    // The count's text when it changed, at most ten times a second: laying it out is the
    // dearest thing the shown overlay does, and a count that moves faster cannot be read anyway.
    std::optional<std::string> Count(int pCount, std::chrono::steady_clock::time_point pNow);

private:
    struct TMark {
        int X = 0, Y = 0;
        bool Valid = false, Placed = false;
        // True when the aim moved since the marker was placed; then remembers the new aim.
        bool Changed(int px, int py, bool pValid);
    };
    TVexlaronCore& FCore;
    uint32_t FBackground = kTeal;
    std::array<TButtonStates, kMaxGuns + 1> FPaintedHeld{};
    static constexpr std::chrono::milliseconds kCountEvery{100}; // the count's text changes no faster
    int FShownCount = -1;
    std::chrono::steady_clock::time_point FCountShownAt{};
    std::array<TMark, kMaxGuns + 1> FMark;
    std::array<std::string, kMaxGuns + 1> FPlayer;
    std::optional<std::string> FProfile;
    TAimOptions FAimOptions;
};

} // namespace vx::overlay
