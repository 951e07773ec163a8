// The overlay on plain Win32: a borderless, topmost window over the chosen monitor that is never
// activated and owned by the desktop, with the controls of the design table, a tray icon with
// the tip "Ostrivalen", and the scene drawn with GDI. What the controls do, the timers and the
// repaints are the presenter's; this view makes the controls, forwards their events and draws.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OverlayPresenter.h"
#include "OverlayView.h"
#include "Win32Controls.h"
#include "Win32Pictures.h"
#include "Win32Scene.h"
#include "Win32Tray.h"

namespace vx {

// The resources built into the program (VexlaronServer.rc).
constexpr int kIconResource = 1;
constexpr int kInstructionsResource = 101;
constexpr int kTrayPictureResource = 102;

class TVexlaronMain final : public overlay::TOverlayView {
public:
    // The overlay of pProgram, which outlives it. pArgCount: the number of command-line arguments
    // after the program name.
    TVexlaronMain(TVexlaronProgram& pProgram, int pArgCount, std::string pAppPath, std::string pSettingsFile);
    ~TVexlaronMain() override;
    TVexlaronMain(const TVexlaronMain&) = delete;
    TVexlaronMain& operator=(const TVexlaronMain&) = delete;

    HWND Handle() const { return FHandle; }
    overlay::TOverlayPresenter& Presenter() { return *FPresenter; }
    // Program entry's show: minimised, as designed; the first show starts the start-up timer.
    void ShowMinimised();

    // The view's side of the presenter.
    overlay::TBox Place(const char* pControl) const override;
    void Move(const char* pControl, int pLeft, int pTop) override;
    void SetVisible(const char* pControl, bool pVisible) override;
    void SetText(const char* pControl, const std::string& pText) override;
    void SetPanel(const char* pControl, const std::string& pCaption, uint32_t pColour) override;
    bool Checked(const char* pControl) const override;
    int SelectedRow(const char* pControl) const override;
    void SetChecked(const char* pControl, bool pChecked) override;
    void Select(const char* pControl, int pRow) override;
    void AppendLine(const char* pControl, const std::string& pText) override;
    void Invalidate(const std::optional<overlay::TBox>& pBox) override;
    void ShowOverlay() override;
    void HideOverlay() override;
    void PlaceOnMonitor(const TMonitorInfo& pMonitor) override;
    void LoadPicture(const char* pControl, const std::string& pPath) override;
    void RecolourMarker(int pGun, uint32_t pColour) override;
    void SetTrayTip(const std::string& pText) override;
    void Notify(const std::string& pText) override;
    void ShowMessage(const std::string& pText) override;
    void Quit(int pExitCode) override;
    void Post(std::function<void()> pJob) override;
    void TickIn(int pMs) override;

private:
    void TrayMenu();
    // A native control and what it was made from.
    struct TNative {
        const overlay::TControl* Design;
        HWND Handle;
    };

    static LRESULT CALLBACK WindowProc(HWND pHandle, UINT pMessage, WPARAM pW, LPARAM pL);
    LRESULT Message(UINT pMessage, WPARAM pW, LPARAM pL);

    void FormShow();
    void FormHide();
    void CreateControls();
    void FormCreate();
    void RunJobs();
    HWND Native(const char* pName) const;
    win32::TGraphicControl* Graphic(const char* pName);
    const win32::TGraphicControl* Graphic(const char* pName) const;
    void ApplyAnchors();
    void Paint();
    HFONT Font(int pHeight);

    HWND FHandle = nullptr;
    RECT FPlace{0, 0, overlay::kDesignWidth, overlay::kDesignHeight}; // where the shown overlay goes
    std::vector<win32::TGraphicControl> FGraphics;                    // in design order
    std::vector<TNative> FNatives;
    std::vector<HFONT> FFonts;
    HFONT FWindowFont = nullptr;
    HBRUSH FPanelBrush = nullptr;
    uint32_t FPanelColour = 0;
    HBRUSH FBackgroundBrush = nullptr; // the check boxes' background, the window's colour
    uint32_t FBackgroundColour = 0;
    HICON FIcon = nullptr;
    std::optional<std::chrono::steady_clock::time_point> FTickDue; // the update asked for
    std::unique_ptr<win32::TTrayIcon> FTray;
    std::mutex FJobLock; // the shell requests posted by connection threads
    std::deque<std::function<void()>> FJobs;
    TVexlaronCore& FCore;
    std::unique_ptr<overlay::TOverlayPresenter> FPresenter;
};

} // namespace vx
