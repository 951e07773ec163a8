#include "VexlaronMainServerUnit.h"

#include <algorithm>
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
constexpr UINT_PTR kTimerOnStartup = 1, kTargetTimer = 2, kMonitorsSettle = 3;
// Numbers from WM_APP up are left to the application, so these cannot collide with the system's or
// the controls' own messages.
constexpr UINT kJobsMessage = WM_APP + 1, kTrayMessage = WM_APP + 2;
// A control's id is this plus its index in the design table, and Message subtracts it again: id
// 103 is entry 3.
constexpr int kFirstControlId = 100;

} // namespace

TVexlaronMain::TVexlaronMain(TVexlaronProgram& pProgram, int pArgCount, std::string pAppPath,
                             std::string pSettingsFile)
    : FCore(pProgram.Core) {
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
    FPresenter = std::make_unique<overlay::TOverlayPresenter>(pProgram, *this, pArgCount, std::move(pAppPath),
                                                              std::move(pSettingsFile));
    FTray = std::make_unique<win32::TTrayIcon>(FHandle, kTrayMessage, FIcon, L"Ostrivalen");
    if (!FTray->Shown())
        std::fputs(
            "VexlaronServer: no system tray here; hold the menu button for 2.5 s to bring the overlay back\n",
            stderr);
}

// FormDestroy: the presenter lets go of the shell requests, the devices and the server first.
TVexlaronMain::~TVexlaronMain() {
    // With FPresenter empty, WindowProc stops calling Message, so the messages that DestroyWindow
    // sends cannot reach a presenter that is gone.
    FPresenter.reset();
    FTray.reset();
    // Takes the native child windows with it, so the fonts and brushes below are freed only once
    // no child window uses them.
    DestroyWindow(FHandle);
    for (HFONT f : FFonts)
        DeleteObject(f);
    for (HBRUSH b : {FPanelBrush, FBackgroundBrush})
        if (b) DeleteObject(b);
    if (FIcon) DestroyIcon(FIcon);
}

// FFonts owns every handle made here and the destructor frees them; callers must not delete what
// they get. Nothing is shared, so two controls of equal height get two fonts.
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
    Graphic("Label1")->SetFormat(DT_CENTER | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
    // Its lines wrap at the window's width, in a smaller font where they would need more height.
    Graphic("ConnectLabel")->SetFormat(DT_CENTER | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
    Graphic("ConnectLabel")->SetFitting(true);
    try {
        Graphic("Image1")->SetPicture(TPicture::FromResource(kInstructionsResource));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VexlaronServer: %s\n", e.what());
    }
    const overlay::TControl& panel = overlay::Control("PosType");
    FPanelColour = panel.Colour;
    FPanelBrush = CreateSolidBrush(Colour(panel.Colour));
}

// Gives both lists a first row, so SelectedRow returns 0 rather than -1 before the user picks one.
// Setting the row by message sends no selection notice.
void TVexlaronMain::FormCreate() {
    SendMessageW(Native("MouseModeBox"), LB_SETCURSEL, 0, 0);
    SendMessageW(Native("AspectBox"), LB_SETCURSEL, 0, 0);
}

// Each job runs on the UI thread: queued here, and the window told to take the queue.
void TVexlaronMain::Post(std::function<void()> pJob) {
    {
        std::lock_guard guard(FJobLock);
        FJobs.push_back(std::move(pJob));
    }
    // Posted after the push: a message taken before the job was queued would find nothing, and the
    // job would wait for the next Post.
    PostMessageW(FHandle, kJobsMessage, 0, 0);
}

// Takes the whole queue at once. If three jobs are posted before the first message is handled,
// that message runs all three in order and the other two find an empty queue.
void TVexlaronMain::RunJobs() {
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard guard(FJobLock);
        // The swap lets jobs run without the lock, so a job may call Post itself; its new job runs
        // on the message that call posts.
        jobs.swap(FJobs);
    }
    for (const auto& job : jobs)
        job();
}

// Compares the text of the names, not the pointers. Callers that try Graphic first end up here
// with an unknown name, so a misspelt control throws instead of being ignored.
HWND TVexlaronMain::Native(const char* pName) const {
    for (const TNative& n : FNatives)
        if (std::string_view(n.Design->Name) == pName) return n.Handle;
    throw std::out_of_range(std::string("no native control ") + pName);
}

bool TVexlaronMain::Checked(const char* pControl) const {
    return SendMessageW(Native(pControl), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int TVexlaronMain::SelectedRow(const char* pControl) const {
    // Gives -1 (LB_ERR) when no row is selected.
    return static_cast<int>(SendMessageW(Native(pControl), LB_GETCURSEL, 0, 0));
}

void TVexlaronMain::SetChecked(const char* pControl, bool pChecked) {
    // Setting the mark by message sends no BN_CLICKED, so this does not come back to the presenter
    // as a click.
    SendMessageW(Native(pControl), BM_SETCHECK, pChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TVexlaronMain::Select(const char* pControl, int pRow) {
    // A row of -1 clears the selection.
    SendMessageW(Native(pControl), LB_SETCURSEL, static_cast<WPARAM>(pRow), 0);
}

win32::TGraphicControl* TVexlaronMain::Graphic(const char* pName) {
    for (win32::TGraphicControl& g : FGraphics)
        if (std::string_view(g.Design().Name) == pName) return &g;
    return nullptr;
}

const win32::TGraphicControl* TVexlaronMain::Graphic(const char* pName) const {
    return const_cast<TVexlaronMain*>(this)->Graphic(pName);
}

// Answers in the overlay's client coordinates for both kinds of control, the same system Move
// takes.
overlay::TBox TVexlaronMain::Place(const char* pControl) const {
    RECT r;
    if (const win32::TGraphicControl* g = Graphic(pControl)) {
        r = g->Place();
    } else {
        GetWindowRect(Native(pControl), &r);
        // Maps both corners from screen to client. With the client area starting at 1920, a
        // control at 1930 to 2030 on screen becomes left 10, width 100.
        MapWindowPoints(nullptr, FHandle, reinterpret_cast<POINT*>(&r), 2);
    }
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TVexlaronMain::Move(const char* pControl, int pLeft, int pTop) {
    if (win32::TGraphicControl* g = Graphic(pControl))
        g->Move(pLeft, pTop);
    else
        SetWindowPos(Native(pControl), nullptr, pLeft, pTop, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TVexlaronMain::SetVisible(const char* pControl, bool pVisible) {
    if (win32::TGraphicControl* g = Graphic(pControl))
        g->SetVisible(pVisible);
    else
        ShowWindow(Native(pControl), pVisible ? SW_SHOWNA : SW_HIDE);
}

void TVexlaronMain::SetText(const char* pControl, const std::string& pText) {
    Graphic(pControl)->SetText(pText);
}

// One colour and brush serve the panel. The new brush is in place before the repaint is asked for,
// because WM_CTLCOLORSTATIC hands it out when the panel redraws.
void TVexlaronMain::SetPanel(const char* pControl, const std::string& pCaption, uint32_t pColour) {
    if (FPanelBrush) DeleteObject(FPanelBrush);
    FPanelColour = pColour;
    FPanelBrush = CreateSolidBrush(Colour(pColour));
    SetWindowTextW(Native(pControl), Wide(pCaption).c_str());
    InvalidateRect(Native(pControl), nullptr, TRUE);
}

void TVexlaronMain::AppendLine(const char* pControl, const std::string& pText) {
    const HWND memo = Native(pControl);
    const int end = GetWindowTextLengthW(memo);
    // An empty selection at the end makes the replacement an insertion there. The line break goes
    // in front of the text, so a first line in an empty memo has a blank one above it.
    SendMessageW(memo, EM_SETSEL, end, end);
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide("\r\n" + pText).c_str()));
}

void TVexlaronMain::Invalidate(const std::optional<overlay::TBox>& pBox) {
    if (!pBox) {
        // No box means the whole window. Nothing is erased first, as Paint fills what it is given.
        InvalidateRect(FHandle, nullptr, FALSE);
        return;
    }
    const RECT r = Rect(*pBox);
    InvalidateRect(FHandle, &r, FALSE);
}

// Anchored edges keep their design distance; the size stays what the control has, but for the
// instruction drawing, which shrinks on a small monitor and is decoded at that size again.
void TVexlaronMain::ApplyAnchors() {
    RECT client;
    GetClientRect(FHandle, &client);
    int rows;
    {
        std::lock_guard guard(FCore.VarsLock());
        rows = FCore.Vars.Guns;
    }
    const auto anchored = [&](const overlay::TControl& c, const RECT& r) {
        return Rect(overlay::Anchored(c, {r.left, r.top, r.right - r.left, r.bottom - r.top}, client.right,
                                      client.bottom, rows));
    };
    for (win32::TGraphicControl& g : FGraphics) {
        const overlay::TControl& c = g.Design();
        if (!c.AnchorRight && !c.AnchorBottom && !c.FullWidth && !c.BesideTarget) continue;
        const RECT r = anchored(c, g.Place());
        if (c.Shrinks && r.right - r.left != g.Picture().Width()) {
            try {
                g.SetPicture(
                    TPicture::FromResource(kInstructionsResource, r.right - r.left, r.bottom - r.top));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "VexlaronServer: %s\n", e.what());
            }
            g.SetSize(r.right - r.left, r.bottom - r.top);
        }
        g.Move(r.left, r.top);
        g.SetWidth(r.right - r.left);
    }
    for (const TNative& n : FNatives) {
        if (!n.Design->AnchorRight && !n.Design->AnchorBottom && !n.Design->FullWidth &&
            !n.Design->BesideTarget)
            continue;
        RECT r;
        GetWindowRect(n.Handle, &r);
        MapWindowPoints(nullptr, FHandle, reinterpret_cast<POINT*>(&r), 2);
        r = anchored(*n.Design, r);
        SetWindowPos(n.Handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(FHandle, nullptr, FALSE);
}

// FormShow and FormHide, called where this window shows and hides it: the system does not tell
// every show (none for a window shown minimised, under Wine). Each show brings an update.
void TVexlaronMain::FormShow() {
    TickIn(0);
    if (FPresenter->FormShow()) SetTimer(FHandle, kTimerOnStartup, 1000, nullptr);
}

void TVexlaronMain::FormHide() {
    KillTimer(FHandle, kTargetTimer);
    FTickDue.reset();
}

void TVexlaronMain::TickIn(int pMs) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(pMs);
    if (FTickDue && *FTickDue <= due) return;
    FTickDue = due;
    SetTimer(FHandle, kTargetTimer, static_cast<UINT>(std::max(pMs, USER_TIMER_MINIMUM)), nullptr);
}

void TVexlaronMain::ShowMinimised() {
    ShowWindow(FHandle, SW_SHOWMINNOACTIVE);
    FormShow();
}

// Full screen on the chosen monitor, above everything, without taking the focus.
void TVexlaronMain::ShowOverlay() {
    ShowWindow(FHandle, SW_SHOWNOACTIVATE);
    // Uses the rectangle PlaceOnMonitor stored, so that has to be called before the overlay can
    // cover the right monitor.
    SetWindowPos(FHandle, HWND_TOPMOST, FPlace.left, FPlace.top, FPlace.right - FPlace.left,
                 FPlace.bottom - FPlace.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FormShow();
}

void TVexlaronMain::HideOverlay() {
    ShowWindow(FHandle, SW_HIDE);
    FormHide();
}

// Rectangle by rectangle of what needs drawing: the markers' squares and the count can be far
// apart, and the rectangle around them all would be most of the window.
void TVexlaronMain::Paint() {
    const std::vector<RECT> rects = win32::UpdateRects(FHandle);
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(FHandle, &ps);
    RECT client;
    GetClientRect(FHandle, &client);
    overlay::TScene& scene = FPresenter->Scene();
    win32::TFrame frame{nullptr, FWindowFont, false, {}};
    uint32_t background;
    int count;
    {
        std::lock_guard guard(FCore.VarsLock());
        bool restMustFollow;
        background = scene.PaintBackground(!EqualRect(&ps.rcPaint, &client), restMustFollow);
        if (restMustFollow) InvalidateRect(FHandle, nullptr, FALSE);
        frame.Showing = FCore.Vars.OverlayShowing;
        if (frame.Showing) frame.Circles = overlay::Circles(FCore.Vars);
        count = FCore.Vars.MsgCount;
    }
    if (frame.Showing)
        if (const auto text = scene.Count(count, std::chrono::steady_clock::now()))
            SetText("msgCountlabel", *text);
    if (background != FBackgroundColour || !FBackgroundBrush) {
        if (FBackgroundBrush) DeleteObject(FBackgroundBrush);
        FBackgroundBrush = CreateSolidBrush(Colour(background));
        FBackgroundColour = background;
        for (const TNative& n : FNatives) // the check boxes stand on the window's colour
            if (n.Design->Kind == overlay::TKind::CheckBox) InvalidateRect(n.Handle, nullptr, TRUE);
    }
    frame.Background = FBackgroundBrush;
    for (const RECT& r : rects.empty() ? std::vector<RECT>{ps.rcPaint} : rects)
        win32::PaintRect(dc, r, frame, FGraphics, scene);
    EndPaint(FHandle, &ps);
}

void TVexlaronMain::Quit(int pExitCode) {
    PostQuitMessage(pExitCode);
}

// The overlay covers the monitor's full rectangle, taskbar included: the target and the pointer
// image are placed in monitor coordinates, so a window starting below a top taskbar would put
// them off by its size.
void TVexlaronMain::PlaceOnMonitor(const TMonitorInfo& pMonitor) {
    FPlace = {pMonitor.Full.Left, pMonitor.Full.Top, pMonitor.Full.Right, pMonitor.Full.Bottom};
    // A hidden or minimised window is left alone; ShowOverlay applies the stored place later.
    if (!IsIconic(FHandle) && IsWindowVisible(FHandle))
        SetWindowPos(FHandle, nullptr, FPlace.left, FPlace.top, FPlace.right - FPlace.left,
                     FPlace.bottom - FPlace.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TVexlaronMain::LoadPicture(const char* pControl, const std::string& pPath) {
    win32::TGraphicControl& box = *Graphic(pControl);
    // Loaded at the box's present size. If loading throws, the box keeps its picture and the error
    // goes to the caller.
    box.SetPicture(TPicture::FromFile(pPath, box.Width(), box.Height()));
}

// Starts from GunPointer's picture as it is now, so after a new one is loaded the other markers
// change only when recoloured again.
void TVexlaronMain::RecolourMarker(int pGun, uint32_t pColour) {
    Graphic(overlay::MarkerName(pGun).c_str())
        ->SetPicture(Graphic("GunPointer")->Picture().Recoloured(pColour));
}

// The tray icon's menu, at the pointer. The shell wants the menu's owner in the foreground while
// it is open, or a click elsewhere would not close it (the taskbar had the focus for the click).
void TVexlaronMain::TrayMenu() {
    static constexpr struct {
        const char* Item;
        const char* Control;
    } kItems[] = {{overlay::kShowFormItem, "TrayIcon1"},
                  {overlay::kHideFormItem, "Button2"},
                  {overlay::kReloadSettingsItem, "ReloadSettings"}};
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (UINT i = 0; i < std::size(kItems); ++i)
        AppendMenuW(menu, MF_STRING, i + 1, Wide(kItems[i].Item).c_str());
    POINT at{};
    GetCursorPos(&at);
    SetForegroundWindow(FHandle);
    const auto chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                         at.x, at.y, 0, FHandle, nullptr));
    PostMessageW(FHandle, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen >= 1 && chosen <= std::size(kItems)) FPresenter->Click(kItems[chosen - 1].Control);
}

void TVexlaronMain::SetTrayTip(const std::string& pText) {
    // The presenter is built before the tray icon, so a tip set that early is dropped.
    if (FTray) FTray->SetTip(Wide(pText));
}

void TVexlaronMain::Notify(const std::string& pText) {
    if (FTray) FTray->Notify(L"VexlaronServer", Wide(pText));
}

void TVexlaronMain::ShowMessage(const std::string& pText) {
    // Returns only when the box is closed, but its own message loop keeps delivering messages, so
    // timers and queued jobs can run meanwhile.
    MessageBoxW(nullptr, Wide(pText).c_str(), L"Ostrivalen",
                MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
}

LRESULT CALLBACK TVexlaronMain::WindowProc(HWND pHandle, UINT pMessage, WPARAM pW, LPARAM pL) {
    // The object travels as the last argument of CreateWindowExW. It is stored here so that later
    // messages find it, and FHandle is valid before that call returns; messages before this one
    // find no object and get default handling.
    if (pMessage == WM_NCCREATE) {
        auto* self = static_cast<TVexlaronMain*>(reinterpret_cast<CREATESTRUCTW*>(pL)->lpCreateParams);
        self->FHandle = pHandle;
        SetWindowLongPtrW(pHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TVexlaronMain*>(GetWindowLongPtrW(pHandle, GWLP_USERDATA));
    // Until the presenter exists (while the window is being made) the system's handling does.
    return self && self->FPresenter ? self->Message(pMessage, pW, pL)
                                    : DefWindowProcW(pHandle, pMessage, pW, pL);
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
    // The monitors changed: a change comes as a few of these, told once they have stopped.
    case WM_DISPLAYCHANGE:
        SetTimer(FHandle, kMonitorsSettle, 100, nullptr);
        return 0;
    case WM_TIMER:
        if (pW == kMonitorsSettle) {
            KillTimer(FHandle, kMonitorsSettle);
            FPresenter->MonitorsChanged();
            return 0;
        }
        if (pW == kTimerOnStartup) {
            KillTimer(FHandle, kTimerOnStartup);
            FPresenter->TimerOnStartupTimer();
        }
        if (pW == kTargetTimer) {
            // Once: the next change asks again.
            KillTimer(FHandle, kTargetTimer);
            FTickDue.reset();
            FPresenter->TargetTimerTimer();
        }
        return 0;
    case WM_COMMAND:
        // A click on a control, by the control's place in the design table.
        if (const size_t index = static_cast<size_t>(LOWORD(pW) - kFirstControlId);
            HIWORD(pW) == BN_CLICKED && index < overlay::Controls().size())
            FPresenter->Click(overlay::Controls()[index].Name);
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
        if (LOWORD(pL) == WM_LBUTTONUP || LOWORD(pL) == WM_LBUTTONDBLCLK) FPresenter->Click("TrayIcon1");
        if (LOWORD(pL) == WM_RBUTTONUP) TrayMenu();
        return 0;
    case WM_CLOSE: // as "Stop/Close Program": a task manager's polite end
        FPresenter->Click("ExitButton");
        return 0;
    case WM_ENDSESSION:
        // The session ends without a return to the message loop: let go of what clients hold now.
        if (pW) FPresenter->EndSession();
        return 0;
    default:
        if (FTray && FTray->ShellRestarted(pMessage)) return 0;
    }
    return DefWindowProcW(FHandle, pMessage, pW, pL);
}

} // namespace vx
