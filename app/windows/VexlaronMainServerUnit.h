// The overlay on plain Win32: a borderless, topmost window over the chosen monitor that is never
// activated and owned by the desktop, with the controls of the design table, a tray icon with
// the tip "Ostrivalen", and the scene drawn with GDI. What the controls do, what a repaint draws
// and where the pictures go come from the toolkit-free overlay layer, shared with the Qt view.
#pragma once

#include <windows.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OverlayDesign.h"
#include "OverlayScene.h"
#include "StartUp.h"
#include "Win32Controls.h"
#include "Win32Pictures.h"
#include "Win32Scene.h"
#include "Win32Tray.h"

namespace vx {

// The resources built into the program (VexlaronServer.rc).
constexpr int kIconResource = 1;
constexpr int kInstructionsResource = 101;
constexpr int kTrayPictureResource = 102;

class TVexlaronMain {
public:
    // pArgCount: the number of command-line arguments after the program name.
    TVexlaronMain(int pArgCount, std::string pAppPath, std::string pSettingsFile);
    ~TVexlaronMain();
    TVexlaronMain(const TVexlaronMain&) = delete;
    TVexlaronMain& operator=(const TVexlaronMain&) = delete;

    HWND Handle() const { return FHandle; }
    // Program entry's show: minimised, as designed; the first show starts the start-up timer.
    void ShowMinimised();

    void moveTarget(int pPos);
    void moveGunTarget(int px, int py);
    void moveGun2Target(int px, int py);
    void AddLogLine(const std::string& pText);
    void ShowOverlay();
    void HideOverlay();

    // The handlers, under the controls' names.
    void TimerOnStartupTimer();
    void TargetTimerTimer();
    void TrayIcon1Click();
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

private:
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
    void InstallShellRequests();
    void RunJobs();
    void Command(int pId);
    HWND Native(const char* pName) const;
    bool Checked(const char* pName) const;
    win32::TGraphicControl& Graphic(const char* pName);
    void PlacePointer(win32::TGraphicControl& pPointer, int pGun, int px, int py);
    void ShowCount(const std::optional<std::string>& pText);
    void ApplyAnchors();
    void Paint();
    void RepaintChanged();
    void PlaceOnMonitor(const TMonitorInfo& pMonitor);
    void LoadPictures();
    void ShowError(const std::string& pText);
    HFONT Font(int pHeight);

    HWND FHandle = nullptr;
    int FArgCount;
    std::string FAppPath;
    std::string FSettingsFile;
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
    std::unique_ptr<win32::TTrayIcon> FTray;
    std::mutex FJobLock; // the shell requests posted by connection threads
    std::deque<std::function<void()>> FJobs;
    overlay::TScene FScene;
    TStartUp FStartUp;
};

} // namespace vx
