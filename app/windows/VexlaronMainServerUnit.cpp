#include "VexlaronMainServerUnit.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "SettingsPlace.h"
#include "VexlaronVariables.h"
#include "WideText.h"

namespace vx {

using win32::Colour;
using win32::Rect;

namespace {

constexpr wchar_t kClassName[] = L"VexlaronMain";
constexpr UINT_PTR kTimerOnStartup = 1, kTargetTimer = 2;
constexpr UINT kJobsMessage = WM_APP + 1, kTrayMessage = WM_APP + 2;
constexpr int kFirstControlId = 100;

} // namespace

TVexlaronMain::TVexlaronMain(int pArgCount, std::string pAppPath, std::string pSettingsFile)
    : FArgCount(pArgCount), FAppPath(std::move(pAppPath)), FSettingsFile(std::move(pSettingsFile)),
      FStartUp({[this](const TMonitorInfo& m) { PlaceOnMonitor(m); }, [this] { LoadPictures(); },
                [this](const std::string& l) {
                    std::fprintf(stderr, "VexlaronServer: %s\n", l.c_str());
                    AddLogLine(l);
                },
                [this](const std::string& w) { ShowError(w); }}) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    try {
        FIcon = TPicture::FromResource(kTrayPictureResource).Icon();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VexlaronServer: %s\n", e.what());
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    wc.hIconSm = FIcon;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    // CreateParams: topmost, never activated, on the taskbar, owned by the desktop.
    FHandle = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, kClassName, L"VexlaronMain",
                              WS_POPUP | WS_CLIPCHILDREN, 0, 0, overlay::kDesignWidth, overlay::kDesignHeight,
                              GetDesktopWindow(), nullptr, instance, this);
    if (!FHandle) throw std::runtime_error("Cannot create the overlay window");
    FWindowFont = Font(overlay::kWindowFontHeight);
    CreateControls();
    FormCreate();
    InstallShellRequests();
    FTray = std::make_unique<win32::TTrayIcon>(FHandle, kTrayMessage, FIcon, L"Ostrivalen");
    if (!FTray->Shown())
        std::fputs(
            "VexlaronServer: no system tray here; hold the menu button for 2.5 s to bring the overlay back\n",
            stderr);
}

// FormDestroy: the shell requests go first, so no connection thread posts to a window that is
// going away, then the devices and the server.
TVexlaronMain::~TVexlaronMain() {
    overlay::RemoveShellRequests();
    FStartUp.FreeDevices();
    FTray.reset();
    DestroyWindow(FHandle);
    for (HFONT f : FFonts)
        DeleteObject(f);
    for (HBRUSH b : {FPanelBrush, FBackgroundBrush})
        if (b) DeleteObject(b);
    if (FIcon) DestroyIcon(FIcon);
}

HFONT TVexlaronMain::Font(int pHeight) {
    // Tahoma's heights as designed: negative the character height, positive the cell height.
    HFONT f =
        CreateFontW(pHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    FFonts.push_back(f);
    return f;
}

void TVexlaronMain::CreateControls() {
    int id = kFirstControlId;
    for (const overlay::TControl& c : overlay::Controls()) {
        const HFONT font = c.FontHeight ? Font(c.FontHeight) : FWindowFont;
        if (c.Kind == overlay::TKind::Picture || c.Kind == overlay::TKind::Label)
            FGraphics.emplace_back(c, FHandle, font);
        else
            FNatives.push_back({&c, win32::CreateNativeControl(c, FHandle, id, font)});
        ++id;
    }
    Graphic("Label1").SetFormat(DT_CENTER | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
    win32::TGraphicControl& image = Graphic("Image1");
    try {
        image.SetPicture(TPicture::FromResource(kInstructionsResource));
        image.SetWidth(image.Picture().Width()); // sized to its picture, whose height is the design's
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VexlaronServer: %s\n", e.what());
    }
    const overlay::TControl& panel = overlay::Control("PosType");
    FPanelColour = panel.Colour;
    FPanelBrush = CreateSolidBrush(Colour(panel.Colour));
}

void TVexlaronMain::FormCreate() {
    SendMessageW(Native("MouseModeBox"), LB_SETCURSEL, 0, 0);
    SendMessageW(Native("AspectBox"), LB_SETCURSEL, 0, 0);
}

// Each request runs on the UI thread: queued here, and the window told to take the queue.
void TVexlaronMain::InstallShellRequests() {
    const HWND h = FHandle;
    overlay::InstallShellRequests({[this, h](std::function<void()> pJob) {
                                       {
                                           std::lock_guard guard(FJobLock);
                                           FJobs.push_back(std::move(pJob));
                                       }
                                       PostMessageW(h, kJobsMessage, 0, 0);
                                   },
                                   [this](const std::string& t) { AddLogLine(t); },
                                   [this] { RepaintChanged(); }, [this] { ShowOverlay(); },
                                   [this] { HideOverlay(); }});
}

void TVexlaronMain::RunJobs() {
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard guard(FJobLock);
        jobs.swap(FJobs);
    }
    for (const auto& job : jobs)
        job();
}

HWND TVexlaronMain::Native(const char* pName) const {
    for (const TNative& n : FNatives)
        if (std::string_view(n.Design->Name) == pName) return n.Handle;
    throw std::out_of_range(std::string("no native control ") + pName);
}

bool TVexlaronMain::Checked(const char* pName) const {
    return SendMessageW(Native(pName), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

win32::TGraphicControl& TVexlaronMain::Graphic(const char* pName) {
    for (win32::TGraphicControl& g : FGraphics)
        if (std::string_view(g.Design().Name) == pName) return g;
    throw std::out_of_range(std::string("no graphic control ") + pName);
}

// Anchored edges keep their design distance; the size stays what the control has.
void TVexlaronMain::ApplyAnchors() {
    RECT client;
    GetClientRect(FHandle, &client);
    const auto anchored = [&](const overlay::TControl& c, const RECT& r) {
        return Rect(overlay::Anchored(c, {r.left, r.top, r.right - r.left, r.bottom - r.top}, client.right,
                                      client.bottom));
    };
    for (win32::TGraphicControl& g : FGraphics) {
        const overlay::TControl& c = g.Design();
        if (!c.AnchorRight && !c.AnchorBottom && !c.FullWidth) continue;
        const RECT r = anchored(c, g.Place());
        g.Move(r.left, r.top);
        g.SetWidth(r.right - r.left);
    }
    for (const TNative& n : FNatives) {
        if (!n.Design->AnchorRight && !n.Design->AnchorBottom && !n.Design->FullWidth) continue;
        RECT r;
        GetWindowRect(n.Handle, &r);
        MapWindowPoints(nullptr, FHandle, reinterpret_cast<POINT*>(&r), 2);
        r = anchored(*n.Design, r);
        SetWindowPos(n.Handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(FHandle, nullptr, FALSE);
}

void TVexlaronMain::moveTarget(int pPos) {
    win32::TGraphicControl& target = Graphic("Target");
    if (const auto place = overlay::MoveTarget(pPos, {0, 0, target.Width(), target.Height()}))
        target.Move(place->Left, place->Top);
}

void TVexlaronMain::moveGunTarget(int px, int py) {
    PlacePointer(Graphic("GunPointer"), 1, px, py);
}

void TVexlaronMain::moveGun2Target(int px, int py) {
    PlacePointer(Graphic("GunPointer2"), 2, px, py);
}

void TVexlaronMain::PlacePointer(win32::TGraphicControl& pPointer, int pGun, int px, int py) {
    const auto place = overlay::MoveGunTarget(pGun, px, py, pPointer.Width(), pPointer.Height());
    if (!place) return;
    if (place->Visible) pPointer.Move(place->Left, place->Top);
    pPointer.SetVisible(place->Visible);
}

void TVexlaronMain::AddLogLine(const std::string& pText) {
    if (!Checked("DebugCheckBox")) return;
    const HWND memo = Native("Memo1");
    const int end = GetWindowTextLengthW(memo);
    SendMessageW(memo, EM_SETSEL, end, end);
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide("\r\n" + pText).c_str()));
}

// FormShow and FormHide, called where this window shows and hides it: the system does not tell
// every show (none for a window shown minimised, under Wine). The pointer timer runs only while
// the overlay shows.
void TVexlaronMain::FormShow() {
    SetTimer(FHandle, kTargetTimer, 25, nullptr);
    if (overlay::FormShow()) SetTimer(FHandle, kTimerOnStartup, 1000, nullptr);
}

void TVexlaronMain::FormHide() {
    KillTimer(FHandle, kTargetTimer);
}

void TVexlaronMain::ShowMinimised() {
    ShowWindow(FHandle, SW_SHOWMINNOACTIVE);
    FormShow();
}

// Full screen on the chosen monitor, above everything, without taking the focus.
void TVexlaronMain::ShowOverlay() {
    ShowWindow(FHandle, SW_SHOWNOACTIVATE);
    SetWindowPos(FHandle, HWND_TOPMOST, FPlace.left, FPlace.top, FPlace.right - FPlace.left,
                 FPlace.bottom - FPlace.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FormShow();
}

void TVexlaronMain::HideOverlay() {
    ShowWindow(FHandle, SW_HIDE);
    FormHide();
}

void TVexlaronMain::RepaintChanged() {
    const overlay::TScene::TDamage damage = FScene.RepaintChanged();
    if (damage.Whole) InvalidateRect(FHandle, nullptr, FALSE);
    for (const overlay::TBox& box : damage.Boxes) {
        const RECT r = Rect(box);
        InvalidateRect(FHandle, &r, FALSE);
    }
}

void TVexlaronMain::ShowCount(const std::optional<std::string>& pText) {
    if (pText) Graphic("msgCountlabel").SetText(*pText);
}

// Rectangle by rectangle of what needs drawing: the markers' squares and the count can be far
// apart, and the rectangle around them all would be most of the window.
void TVexlaronMain::Paint() {
    const std::vector<RECT> rects = win32::UpdateRects(FHandle);
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(FHandle, &ps);
    RECT client;
    GetClientRect(FHandle, &client);
    win32::TFrame frame{nullptr, FWindowFont, false, {}};
    uint32_t background;
    int count;
    {
        std::lock_guard guard(VarsLock());
        bool restMustFollow;
        background = FScene.PaintBackground(!EqualRect(&ps.rcPaint, &client), restMustFollow);
        if (restMustFollow) InvalidateRect(FHandle, nullptr, FALSE);
        frame.Showing = Vars.OverlayShowing;
        if (frame.Showing) frame.Circles = overlay::Circles();
        count = Vars.MsgCount;
    }
    if (frame.Showing) ShowCount(FScene.Count(count, std::chrono::steady_clock::now()));
    if (background != FBackgroundColour || !FBackgroundBrush) {
        if (FBackgroundBrush) DeleteObject(FBackgroundBrush);
        FBackgroundBrush = CreateSolidBrush(Colour(background));
        FBackgroundColour = background;
        for (const TNative& n : FNatives) // the check boxes stand on the window's colour
            if (n.Design->Kind == overlay::TKind::CheckBox) InvalidateRect(n.Handle, nullptr, TRUE);
    }
    frame.Background = FBackgroundBrush;
    for (const RECT& r : rects.empty() ? std::vector<RECT>{ps.rcPaint} : rects)
        win32::PaintRect(dc, r, frame, FGraphics, FScene);
    EndPaint(FHandle, &ps);
}

void TVexlaronMain::TimerOnStartupTimer() {
    KillTimer(FHandle, kTimerOnStartup);
    using TStep = overlay::TStartUpOutcome::TStep;
    const overlay::TStartUpOutcome outcome =
        overlay::TimerOnStartupTimer(FStartUp, FAppPath, FSettingsFile, FArgCount);
    switch (outcome.Step) {
    case TStep::NotFirst:
        return;
    case TStep::MissingSettings:
        ShowError(outcome.Error);
        PostQuitMessage(1);
        return;
    case TStep::Failed:
        ShowError(outcome.Error);
        return;
    case TStep::Shown:
        moveTarget(0);
        // Windows keeps a minimised window out of sight: with an argument the overlay is brought
        // up, as it stands on a Linux desktop.
        ShowOverlay();
        return;
    case TStep::Hidden:
        moveTarget(0);
        HideOverlay();
    }
}

void TVexlaronMain::TargetTimerTimer() {
    const overlay::TScene::TTick tick = FScene.Tick(std::chrono::steady_clock::now());
    if (tick.Aim[0]) moveGunTarget(tick.Aim[0]->first, tick.Aim[0]->second);
    if (tick.Aim[1]) moveGun2Target(tick.Aim[1]->first, tick.Aim[1]->second);
    ShowCount(tick.Count);
    if (tick.Whole) InvalidateRect(FHandle, nullptr, FALSE);
}

void TVexlaronMain::TrayIcon1Click() {
    overlay::TrayIcon1Click();
    ShowOverlay();
}

void TVexlaronMain::Button2Click() {
    overlay::Button2Click();
    HideOverlay();
}

void TVexlaronMain::ExitButtonClick() {
    PostQuitMessage(0);
}

void TVexlaronMain::DebugCheckBoxClick() {
    ShowWindow(Native("Memo1"), Checked("DebugCheckBox") ? SW_SHOWNA : SW_HIDE);
}

void TVexlaronMain::AspectBoxClick() {
    overlay::AspectBoxClick(static_cast<int>(SendMessageW(Native("AspectBox"), LB_GETCURSEL, 0, 0)));
}

void TVexlaronMain::MouseModeBoxClick() {
    overlay::MouseModeBoxClick(static_cast<int>(SendMessageW(Native("MouseModeBox"), LB_GETCURSEL, 0, 0)));
}

void TVexlaronMain::ToggleMoveButClick() {
    Graphic("MouseMoveLabel").SetText(overlay::ToggleMoveButClick());
}

void TVexlaronMain::NoMouseClick() {
    overlay::NoMouseClick(Checked("NoMouse"));
}

void TVexlaronMain::PosTypeClick() {
    const auto look = overlay::PosTypeClick();
    if (!look) return;
    DeleteObject(FPanelBrush);
    FPanelColour = look->Colour;
    FPanelBrush = CreateSolidBrush(Colour(look->Colour));
    SetWindowTextW(Native("PosType"), Wide(look->Caption).c_str());
    InvalidateRect(Native("PosType"), nullptr, TRUE);
}

void TVexlaronMain::OnlyMouseXClick() {
    overlay::OnlyMouseXClick(Checked("OnlyMouseX"));
}

void TVexlaronMain::OnlyMouseYClick() {
    overlay::OnlyMouseYClick(Checked("OnlyMouseY"));
}

void TVexlaronMain::Command(int pId) {
    const size_t index = static_cast<size_t>(pId - kFirstControlId);
    if (index >= overlay::Controls().size()) return;
    const std::string_view name = overlay::Controls()[index].Name;
    static const std::pair<const char*, void (TVexlaronMain::*)()> handlers[] = {
        {"DebugCheckBox", &TVexlaronMain::DebugCheckBoxClick},
        {"ExitButton", &TVexlaronMain::ExitButtonClick},
        {"Button2", &TVexlaronMain::Button2Click},
        {"OnlyMouseX", &TVexlaronMain::OnlyMouseXClick},
        {"OnlyMouseY", &TVexlaronMain::OnlyMouseYClick},
        {"NoMouse", &TVexlaronMain::NoMouseClick},
        {"ToggleMoveBut", &TVexlaronMain::ToggleMoveButClick},
        {"PosType", &TVexlaronMain::PosTypeClick},
        {"MouseModeBox", &TVexlaronMain::MouseModeBoxClick},
        {"AspectBox", &TVexlaronMain::AspectBoxClick},
    };
    for (const auto& [control, handler] : handlers)
        if (name == control) (this->*handler)();
}

// The overlay covers the monitor's full rectangle, taskbar included: the target and the pointer
// image are placed in monitor coordinates, so a window starting below a top taskbar would put
// them off by its size.
void TVexlaronMain::PlaceOnMonitor(const TMonitorInfo& pMonitor) {
    FPlace = {pMonitor.Full.Left, pMonitor.Full.Top, pMonitor.Full.Right, pMonitor.Full.Bottom};
    if (!IsIconic(FHandle) && IsWindowVisible(FHandle))
        SetWindowPos(FHandle, nullptr, FPlace.left, FPlace.top, FPlace.right - FPlace.left,
                     FPlace.bottom - FPlace.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TVexlaronMain::LoadPictures() {
    overlay::LoadPictures(
        DataDirectory(FAppPath),
        [this](const char* pControl, const std::string& pPath) {
            win32::TGraphicControl& box = Graphic(pControl);
            box.SetPicture(TPicture::FromFile(pPath, box.Width(), box.Height()));
        },
        [this] {
            Graphic("GunPointer2")
                .SetPicture(Graphic("GunPointer").Picture().Recoloured(overlay::kGun2Colour));
        });
}

// The text also goes to standard error, for a user who started the program from a console.
void TVexlaronMain::ShowError(const std::string& pText) {
    std::fprintf(stderr, "VexlaronServer: %s\n", pText.c_str());
    MessageBoxW(nullptr, Wide(pText).c_str(), L"Ostrivalen",
                MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
}

LRESULT CALLBACK TVexlaronMain::WindowProc(HWND pHandle, UINT pMessage, WPARAM pW, LPARAM pL) {
    if (pMessage == WM_NCCREATE) {
        auto* self = static_cast<TVexlaronMain*>(reinterpret_cast<CREATESTRUCTW*>(pL)->lpCreateParams);
        self->FHandle = pHandle;
        SetWindowLongPtrW(pHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TVexlaronMain*>(GetWindowLongPtrW(pHandle, GWLP_USERDATA));
    return self ? self->Message(pMessage, pW, pL) : DefWindowProcW(pHandle, pMessage, pW, pL);
}

LRESULT TVexlaronMain::Message(UINT pMessage, WPARAM pW, LPARAM pL) {
    switch (pMessage) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1; // the paint covers everything
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        ApplyAnchors();
        return 0;
    case WM_TIMER:
        if (pW == kTimerOnStartup) TimerOnStartupTimer();
        if (pW == kTargetTimer) TargetTimerTimer();
        return 0;
    case WM_COMMAND:
        if (HIWORD(pW) == BN_CLICKED) Command(LOWORD(pW));
        return 0;
    case WM_CTLCOLORSTATIC: {
        // The panel in its colour, the check boxes on the window's; the memo keeps its own.
        const size_t index = static_cast<size_t>(GetDlgCtrlID(reinterpret_cast<HWND>(pL)) - kFirstControlId);
        const overlay::TKind kind =
            index < overlay::Controls().size() ? overlay::Controls()[index].Kind : overlay::TKind::Memo;
        const auto paint = [&](uint32_t pColour, HBRUSH pBrush) {
            SetBkColor(reinterpret_cast<HDC>(pW), Colour(pColour));
            return reinterpret_cast<LRESULT>(pBrush);
        };
        if (kind == overlay::TKind::Panel) return paint(FPanelColour, FPanelBrush);
        if (kind == overlay::TKind::CheckBox && FBackgroundBrush)
            return paint(FBackgroundColour, FBackgroundBrush);
        break;
    }
    case kJobsMessage:
        RunJobs();
        return 0;
    case kTrayMessage:
        if (LOWORD(pL) == WM_LBUTTONUP || LOWORD(pL) == WM_LBUTTONDBLCLK) TrayIcon1Click();
        return 0;
    case WM_CLOSE: // as "Stop/Close Program": a task manager's polite end
        ExitButtonClick();
        return 0;
    case WM_ENDSESSION:
        // The session ends without a return to the message loop: let go of what clients hold now.
        if (pW) FStartUp.FreeDevices();
        return 0;
    default:
        if (FTray && FTray->ShellRestarted(pMessage)) return 0;
    }
    return DefWindowProcW(FHandle, pMessage, pW, pL);
}

} // namespace vx
