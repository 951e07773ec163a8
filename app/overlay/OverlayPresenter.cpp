#include "OverlayPresenter.h"

#include <algorithm>
#include <cstdio>

#include "SettingsPlace.h"

namespace vx::overlay {

TOverlayPresenter::TOverlayPresenter(TVexlaronProgram& pProgram, TOverlayView& pView, int pArgCount,
                                     std::string pAppPath, std::string pSettingsFile)
    : FCore(pProgram.Core), FStartUp(pProgram.StartUp), FView(pView), FArgCount(pArgCount),
      FAppPath(std::move(pAppPath)), FSettingsFile(std::move(pSettingsFile)) {
    // The monitor is chosen again from other threads too (a profile's): the window moves on its own.
    FStartUp.Hook(
        {[this](const TMonitorInfo& m) {
             if (std::this_thread::get_id() == FUiThread)
                 FView.PlaceOnMonitor(m);
             else
                 FView.Post([this, m] { FView.PlaceOnMonitor(m); });
         },
         [this] { LoadPictures(); },
         [this](const std::string& l) {
             std::fprintf(stderr, "VexlaronServer: %s\n", l.c_str());
             AddLogLine(l);
         },
         // A start at login or as a service has no one to press OK: warnings wait in the log.
         [this](const std::string& w) {
             std::fprintf(stderr, "VexlaronServer: Warning: %s\n", w.c_str());
             AddLogLine("Warning: " + w);
         },
         [this](const std::string& a) {
             std::printf("VexlaronServer: %s\n", a.c_str());
             std::fflush(stdout);
             AddLogLine(a);
         },
         [this](const TConnectAddresses& pWhere) { FView.Post([this, pWhere] { ShowAddresses(pWhere); }); },
         [this](const std::vector<TAskingHeadset>& pAsking) {
             FView.Post([this, pAsking] { ShowAsking(pAsking); });
         },
         [this](const std::string& pLimit) {
             FView.Post([this, pLimit] {
                 if (std::find(FLimits.begin(), FLimits.end(), pLimit) != FLimits.end()) return;
                 FLimits.push_back(pLimit);
                 ShowTip();
             });
         }});
    InstallShellRequests(FCore,
                         {[this](std::function<void()> pJob) { FView.Post(std::move(pJob)); },
                          [this](const std::string& t) { AddLogLine(t); }, [this] { RepaintChanged(); },
                          [this] {
                              FView.ShowOverlay();
                              UpdateCrosshairs();
                          },
                          [this] {
                              FView.HideOverlay();
                              UpdateCrosshairs();
                          },
                          [this] { FCrosshairs.Update(false); },
                          // From a connection thread under VarsLock: one post until it is done.
                          [this] {
                              if (!FTickAsked.exchange(true)) FView.Post([this] { TickSoon(); });
                          }});
}

TOverlayPresenter::~TOverlayPresenter() {
    RemoveShellRequests(FCore);
    FStartUp.FreeDevices();
    FStartUp.Hook({});
}

void TOverlayPresenter::Click(std::string_view pControl) {
    static const std::pair<const char*, void (TOverlayPresenter::*)()> handlers[] = {
        {"TrayIcon1", &TOverlayPresenter::TrayIcon1Click},
        {"ReloadSettings", &TOverlayPresenter::ReloadSettingsClick},
        {"DebugCheckBox", &TOverlayPresenter::DebugCheckBoxClick},
        {"ExitButton", &TOverlayPresenter::ExitButtonClick},
        {"Button2", &TOverlayPresenter::Button2Click},
        {"OnlyMouseX", &TOverlayPresenter::OnlyMouseXClick},
        {"OnlyMouseY", &TOverlayPresenter::OnlyMouseYClick},
        {"NoMouse", &TOverlayPresenter::NoMouseClick},
        {"ToggleMoveBut", &TOverlayPresenter::ToggleMoveButClick},
        {"PosType", &TOverlayPresenter::PosTypeClick},
        {"MouseModeBox", &TOverlayPresenter::MouseModeBoxClick},
        {"AspectBox", &TOverlayPresenter::AspectBoxClick},
        {"AllowButton", &TOverlayPresenter::AllowButtonClick},
        {"DenyButton", &TOverlayPresenter::DenyButtonClick},
        {"ForgetButton", &TOverlayPresenter::ForgetButtonClick},
    };
    for (const auto& [control, handler] : handlers)
        if (pControl == control) (this->*handler)();
    // A control may have changed what the overlay shows.
    TickSoon();
}

void TOverlayPresenter::TickSoon() {
    const auto since = std::chrono::steady_clock::now() - FLastTick;
    const auto wait =
        std::chrono::milliseconds(kTickMs) - std::chrono::ceil<std::chrono::milliseconds>(since);
    FView.TickIn(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, kTickMs)));
}

bool TOverlayPresenter::FormShow() {
    return overlay::FormShow(FCore);
}

// A window left as the toolkit first showed it is minimised on Windows (out of sight) and a
// plain window on X11: with an argument the overlay comes up as the menu brings it up, on both.
void TOverlayPresenter::TimerOnStartupTimer() {
    using TStep = TStartUpOutcome::TStep;
    const TStartUpOutcome outcome =
        overlay::TimerOnStartupTimer(FStartUp, FAppPath, FSettingsFile, FArgCount);
    switch (outcome.Step) {
    case TStep::NotFirst:
        return;
    default:
        break;
    }
    // Headsets allowed at an earlier run can be forgotten from the start on.
    if (outcome.Step == TStep::Shown || outcome.Step == TStep::Hidden)
        FView.SetVisible("ForgetButton", FStartUp.AllowedHeadsets() > 0);
    switch (outcome.Step) {
    case TStep::NotFirst:
        return;
    case TStep::MissingSettings:
    case TStep::BadSettings:
        ShowError(outcome.Error);
        FView.Quit(1);
        return;
    case TStep::Failed:
        // Nothing listens after such an error: running on unseen would hold the single instance
        // and keep the next start from doing better.
        ShowError(outcome.Error);
        FView.Quit(1);
        return;
    case TStep::Shown:
        moveTarget(0);
        FView.ShowOverlay();
        return;
    case TStep::Hidden:
        moveTarget(0);
        FView.HideOverlay();
        UpdateCrosshairs();
        return;
    }
}

void TOverlayPresenter::TargetTimerTimer() {
    // A change from here on asks for the next update: none is lost between this read and the end.
    FTickAsked = false;
    FLastTick = std::chrono::steady_clock::now();
    const TScene::TTick tick = FScene.Tick(FLastTick);
    for (int gun = 1; gun <= kMaxGuns; ++gun) {
        if (tick.Aim[gun]) moveGunTarget(gun, tick.Aim[gun]->first, tick.Aim[gun]->second);
        if (const auto& player = tick.Player[gun]) {
            const std::string label = PlayerLabelName(gun);
            FView.SetText(label.c_str(), *player);
            FView.SetVisible(label.c_str(), !player->empty());
        }
    }
    ShowCount(tick.Count);
    if (tick.CountDue) FView.TickIn(static_cast<int>(tick.CountDue->count()));
    if (tick.AimOptions) ReflectAim(tick.AimOptions->first, tick.AimOptions->second);
    if (tick.Profile) {
        FView.SetText("ProfileLabel", *tick.Profile);
        FView.SetVisible("ProfileLabel", !tick.Profile->empty());
        // A profile may bring another number of guns.
        FView.Invalidate(std::nullopt);
    }
    if (tick.Whole) FView.Invalidate(std::nullopt);
    // While updates find changes (a stream of aims), the next is due by itself and the
    // connections need not ask for it; the first that finds none ends the run.
    if (tick.Any()) {
        FTickAsked = true;
        FView.TickIn(kTickMs);
    }
}

// The aim's controls show the options in use: the settings file's, a profile's, or what another
// control chose. Only what changed is touched, so a control keeps the look the design or its own
// click gave it until its option changes.
void TOverlayPresenter::ReflectAim(const TScene::TAimOptions& pWas, const TScene::TAimOptions& pNow) {
    if (pNow.Aspect43 != pWas.Aspect43) FView.Select("AspectBox", pNow.Aspect43 ? 1 : 0);
    if (pNow.OnlyMouseX != pWas.OnlyMouseX) FView.SetChecked("OnlyMouseX", pNow.OnlyMouseX);
    if (pNow.OnlyMouseY != pWas.OnlyMouseY) FView.SetChecked("OnlyMouseY", pNow.OnlyMouseY);
    if ((pNow.MouseMode == TMouseMode::Delta) != (pWas.MouseMode == TMouseMode::Delta))
        FView.SetText("MouseMoveLabel", MouseMoveText(pNow.MouseMode == TMouseMode::Delta));
    if ((pNow.MouseMode == TMouseMode::Joystick) != (pWas.MouseMode == TMouseMode::Joystick)) {
        const bool joystick = pNow.MouseMode == TMouseMode::Joystick;
        FView.Select("MouseModeBox", joystick ? 1 : 0);
        FView.SetChecked("NoMouse", joystick);
        const TPanelLook look = PosTypeLook(joystick);
        FView.SetPanel("PosType", look.Caption, look.Colour);
    }
}

// Where to point the headset, on the screen and in the tray: a player on Windows has no console
// to read the start-up lines on. With TLS the headset's browser opens the page, and the player
// compares the certificate's fingerprint with what the browser shows.
TAddressTexts AddressTexts(const TConnectAddresses& pWhere) {
    const auto joined = [](const std::vector<std::string>& pUrls) {
        std::string text;
        for (size_t i = 0; i < pUrls.size() && i < kShownAddresses; ++i)
            text += (text.empty() ? "" : "   ") + pUrls[i];
        if (pUrls.size() > kShownAddresses)
            text += " and " + std::to_string(pUrls.size() - kShownAddresses) + " more (the log lists them)";
        return text;
    };
    const std::vector<std::string>& main = pWhere.Page.empty() ? pWhere.App : pWhere.Page;
    if (pWhere.Reach == TConnectAddresses::NoNetworkYet)
        return {"No network yet: connect this PC to the headset's Wi-Fi (or its network), and the address "
                "to open shows here",
                "Ostrivalen: no network yet"};
    if (pWhere.Reach == TConnectAddresses::ThisMachineOnly)
        return {"Only this PC itself may connect (see AllowFrom and BindAddress): " + joined(main),
                "Ostrivalen: only this PC may connect"};
    // The tray's tip holds 127 characters on Windows: the first address, and the fingerprint's
    // start that tells the certificate apart.
    const std::string tip = "Ostrivalen: " + (main.empty() ? std::string() : main.front());
    if (pWhere.Page.empty()) return {"Point the headset at " + joined(pWhere.App), tip};
    const std::string app = pWhere.App.size() == 1 ? pWhere.App.front() : "ws:// at the same addresses";
    return {"Open " + joined(pWhere.Page) + " in the headset's browser (an app: " + app +
                ")\nIts certificate's SHA-256 fingerprint: " + pWhere.Fingerprint,
            tip + " (certificate " + pWhere.Fingerprint.substr(0, 23) + "\u2026)"};
}

void TOverlayPresenter::ShowingBeforeTheStart(int pWidth, int pHeight) {
    std::lock_guard guard(FCore.VarsLock());
    FCore.Vars.MonitorWidth = pWidth;
    FCore.Vars.MonitorHeight = pHeight;
}

void TOverlayPresenter::ShowAddresses(const TConnectAddresses& pWhere) {
    const TAddressTexts texts = AddressTexts(pWhere);
    FView.SetText("ConnectLabel", texts.Label);
    FTipAddresses = texts.Tip;
    ShowTip();
}

// A desktop's limits are Linux desktops' (Windows has none to tell): its tip's length is not cut.
void TOverlayPresenter::ShowTip() {
    std::string tip = FTipAddresses;
    for (const std::string& limit : FLimits)
        tip += "\n" + limit + ".";
    FView.SetTrayTip(tip);
}

// The player is asked here, on the PC: a headset on the network cannot let itself in.
void TOverlayPresenter::ShowAsking(const std::vector<TAskingHeadset>& pAsking) {
    const bool newcomer = !pAsking.empty() && (FAsking.empty() || !(pAsking.front() == FAsking.front()));
    FAsking = pAsking;
    for (const char* control : {"AskLabel", "AllowButton", "DenyButton"})
        FView.SetVisible(control, !pAsking.empty());
    FView.SetVisible("ForgetButton", FStartUp.AllowedHeadsets() > 0);
    if (pAsking.empty()) return;
    const TAskingHeadset& first = pAsking.front();
    const std::string text =
        "A headset at " + first.Address + " asks to play" +
        (first.Code.empty() ? std::string() : ": its page shows the code " + first.Code) +
        (pAsking.size() > 1 ? " (" + std::to_string(pAsking.size() - 1) + " more wait)" : "");
    FView.SetText("AskLabel", text);
    if (!newcomer) return;
    FView.Notify(text);
    std::lock_guard guard(FCore.VarsLock());
    if (!FCore.Vars.OverlayShowing) FCore.RequestShowOverlay();
}

void TOverlayPresenter::AllowButtonClick() {
    if (!FAsking.empty()) FStartUp.AllowHeadset(FAsking.front().Id);
}

void TOverlayPresenter::DenyButtonClick() {
    if (!FAsking.empty()) FStartUp.DenyHeadset(FAsking.front().Id);
}

void TOverlayPresenter::ForgetButtonClick() {
    FStartUp.ForgetHeadsets();
    FView.SetVisible("ForgetButton", false);
}

void TOverlayPresenter::UpdateCrosshairs() {
    std::lock_guard guard(FCore.VarsLock());
    FCrosshairs.Update(true);
}

void TOverlayPresenter::ForceProfile(std::string pName) {
    FStartUp.ForceProfile(std::move(pName));
}

void TOverlayPresenter::moveTarget(int pPos) {
    const TBox target = FView.Place("Target");
    if (const auto place = MoveTarget(FCore, pPos, {0, 0, target.Width, target.Height}))
        FView.Move("Target", place->Left, place->Top);
}

void TOverlayPresenter::moveGunTarget(int pGun, int px, int py) {
    const std::string marker = MarkerName(pGun);
    const TBox box = FView.Place(marker.c_str());
    const auto place = MoveGunTarget(FCore, pGun, px, py, box.Width, box.Height);
    if (!place) return;
    if (place->Visible) FView.Move(marker.c_str(), place->Left, place->Top);
    FView.SetVisible(marker.c_str(), place->Visible);
}

// Only what changed is repainted: the circles whose button changed since they were drawn, or
// everything when the background colour changes.
void TOverlayPresenter::RepaintChanged() {
    const TScene::TDamage damage = FScene.RepaintChanged();
    if (damage.Whole) FView.Invalidate(std::nullopt);
    for (const TBox& box : damage.Boxes)
        FView.Invalidate(box);
}

void TOverlayPresenter::ShowCount(const std::optional<std::string>& pText) {
    if (pText) FView.SetText("msgCountlabel", *pText);
}

// While the box is not ticked the last lines wait, so that ticking it after the start (the
// overlay shows for a second only) still shows where to point the headset and what came since.
void TOverlayPresenter::AddLogLine(const std::string& pText) {
    if (FView.Checked("DebugCheckBox")) {
        FView.AppendLine("Memo1", pText);
        return;
    }
    FEarlierLines.push_back(pText);
    if (FEarlierLines.size() > kEarlierLines) FEarlierLines.pop_front();
}

// The text also goes to standard error, for a user who started the program from a terminal.
void TOverlayPresenter::ShowError(const std::string& pText) {
    std::fprintf(stderr, "VexlaronServer: %s\n", pText.c_str());
    FView.ShowMessage(pText);
}

void TOverlayPresenter::EndSession() {
    FStartUp.FreeDevices();
}

void TOverlayPresenter::LoadPictures() {
    overlay::LoadPictures(
        DataDirectory(FAppPath),
        [this](const char* pControl, const std::string& pPath) { FView.LoadPicture(pControl, pPath); },
        [this](int pGun, uint32_t pColour) { FView.RecolourMarker(pGun, pColour); });
}

void TOverlayPresenter::TrayIcon1Click() {
    overlay::TrayIcon1Click(FCore);
    FView.ShowOverlay();
    UpdateCrosshairs();
}

void TOverlayPresenter::ReloadSettingsClick() {
    FStartUp.ReloadSettings();
}

void TOverlayPresenter::Button2Click() {
    overlay::Button2Click(FCore);
    FView.HideOverlay();
    UpdateCrosshairs();
}

void TOverlayPresenter::ExitButtonClick() {
    FView.Quit(0);
}

void TOverlayPresenter::DebugCheckBoxClick() {
    const bool ticked = FView.Checked("DebugCheckBox");
    if (ticked) {
        for (const std::string& line : FEarlierLines)
            FView.AppendLine("Memo1", line);
        FEarlierLines.clear();
    }
    FView.SetVisible("Memo1", ticked);
}

void TOverlayPresenter::AspectBoxClick() {
    overlay::AspectBoxClick(FCore, FView.SelectedRow("AspectBox"));
}

void TOverlayPresenter::MouseModeBoxClick() {
    overlay::MouseModeBoxClick(FCore, FView.SelectedRow("MouseModeBox"));
}

void TOverlayPresenter::ToggleMoveButClick() {
    FView.SetText("MouseMoveLabel", overlay::ToggleMoveButClick(FCore));
}

void TOverlayPresenter::NoMouseClick() {
    overlay::NoMouseClick(FCore, FView.Checked("NoMouse"));
}

void TOverlayPresenter::PosTypeClick() {
    if (const auto look = overlay::PosTypeClick(FCore))
        FView.SetPanel("PosType", look->Caption, look->Colour);
}

void TOverlayPresenter::OnlyMouseXClick() {
    overlay::OnlyMouseXClick(FCore, FView.Checked("OnlyMouseX"));
}

void TOverlayPresenter::OnlyMouseYClick() {
    overlay::OnlyMouseYClick(FCore, FView.Checked("OnlyMouseY"));
}

} // namespace vx::overlay
