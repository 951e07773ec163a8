// The overlay's behaviour for a view: the handlers of its controls, the start-up timer and what
// its outcome does to the window, the pointer timer, the repaint requests, the debug log, and the
// shell requests the core sends. A view forwards its events here by control name and does what
// the presenter asks through TOverlayView.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Crosshairs.h"
#include "OverlayScene.h"
#include "OverlayView.h"
#include "VexlaronProgram.h"

namespace vx::overlay {

// The tray icon's menu: the overlay shown and hidden (as a click on the icon and the overlay's own
// "Hide Form" do), and the settings file read again.
inline constexpr const char* kShowFormItem = "Show Form";
inline constexpr const char* kHideFormItem = "Hide Form";
inline constexpr const char* kReloadSettingsItem = "Reload settings";

// What the overlay's address line and the tray's tip say of where to point the headset: at
// most kShownAddresses addresses, the home network's first (the log names every one); the line's
// text wraps in its control, and shrinks there to fit.
struct TAddressTexts {
    std::string Label, Tip;
};
inline constexpr size_t kShownAddresses = 4;
TAddressTexts AddressTexts(const TConnectAddresses& pWhere);

class TOverlayPresenter {
public:
    // The overlay of pProgram, which outlives it: its start-up's steps and its core's shell requests
    // are the presenter's. pArgCount: the command-line arguments after the program name;
    // pSettingsFile "" reads Ostrivalen.ini in pAppPath.
    TOverlayPresenter(TVexlaronProgram& pProgram, TOverlayView& pView, int pArgCount, std::string pAppPath,
                      std::string pSettingsFile);
    // FormDestroy: the shell requests go first, so no connection thread posts to a window that is
    // going away, then the devices and the server.
    ~TOverlayPresenter();
    TOverlayPresenter(const TOverlayPresenter&) = delete;
    TOverlayPresenter& operator=(const TOverlayPresenter&) = delete;

    // A click on a control (or the tray icon "TrayIcon1", or its menu's item "ReloadSettings"),
    // after the control took it: a check box already toggled, a list's selection already moved.
    void Click(std::string_view pControl);

    // The window's first show; true when the start-up timer is to start.
    bool FormShow();
    void TimerOnStartupTimer();
    // The overlay's update: what changed since the last is drawn. It runs when something the
    // overlay shows changed, at most every kTickMs, and once at each show.
    void TargetTimerTimer();
    static constexpr int kTickMs = 25;

    void moveTarget(int pPos);
    void moveGunTarget(int pGun, int px, int py);
    void AddLogLine(const std::string& pText);
    void ShowError(const std::string& pText);
    // Let go of what clients hold now: the session ends without a return to the UI loop.
    void EndSession();
    // The view heard that the monitors changed (on the UI thread).
    void MonitorsChanged() { FStartUp.MonitorsChanged(); }
    // The window shows, before the start-up found its monitor, on a screen pWidth x pHeight: the
    // circles are laid out for it meanwhile.
    void ShowingBeforeTheStart(int pWidth, int pHeight);

    TScene& Scene() { return FScene; }
    // --profile NAME, before the start-up timer runs.
    void ForceProfile(std::string pName);

    // Log lines kept while the debug log is not ticked, shown when it is.
    static constexpr size_t kEarlierLines = 300;

private:
    void RepaintChanged();
    void ShowCount(const std::optional<std::string>& pText);
    void LoadPictures();
    void ReflectAim(const TScene::TAimOptions& pWas, const TScene::TAimOptions& pNow);
    void ShowAddresses(const TConnectAddresses& pWhere);
    // The first of the headsets waiting to be allowed, with Allow and Deny; the overlay comes up
    // for one that begins to wait. On the UI thread.
    void ShowAsking(const std::vector<TAskingHeadset>& pAsking);
    void UpdateCrosshairs(); // on the UI thread
    void TickSoon();         // on the UI thread: the next update, no sooner than kTickMs after the last

    // The handlers, under the controls' names.
    void TrayIcon1Click();
    void ReloadSettingsClick();
    void Button2Click();
    void ExitButtonClick();
    void DebugCheckBoxClick();
    void AspectBoxClick();
    void MouseModeBoxClick();
    void ToggleMoveButClick();
    void NoMouseClick();
    void PosTypeClick();
    void OnlyMouseXClick();
    void OnlyMouseYClick();
    void AllowButtonClick();
    void DenyButtonClick();
    void ForgetButtonClick();

    TVexlaronCore& FCore;
    TStartUp& FStartUp;
    TOverlayView& FView;
    const std::thread::id FUiThread = std::this_thread::get_id();
    std::atomic<bool> FTickAsked{false}; // an update was asked for and has not begun
    std::chrono::steady_clock::time_point FLastTick{};
    std::deque<std::string> FEarlierLines;
    std::vector<TAskingHeadset> FAsking; // on the UI thread
    // The tray's tip: where to point the headset, then this desktop's limits, a line each.
    std::string FTipAddresses = "Ostrivalen";
    std::vector<std::string> FLimits;
    void ShowTip();
    int FArgCount;
    std::string FAppPath;
    std::string FSettingsFile;
    TScene FScene{FCore};
    TCrosshairs FCrosshairs{FCore, FStartUp.Session(),
                            [this](std::function<void()> pJob) { FView.Post(std::move(pJob)); }};
};

} // namespace vx::overlay
