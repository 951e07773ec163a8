// The tray icon: its tip, its clicks posted to the window as pMessage, and its return after the
// shell restarts (the shell forgets every icon then).
#pragma once

#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include <functional>
#include <string>

namespace vx::win32 {

class TTrayIcon {
public:
    TTrayIcon(HWND pWindow, UINT pMessage, HICON pIcon, std::wstring pTip);
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    bool Shown() const { return FAdded; }
    // True when pMessage is the shell's news that it restarted; the icon is then added again.
    bool ShellRestarted(UINT pMessage);
    // A new tip; the shell cuts it to the length its icons take (127 characters).
    void SetTip(std::wstring pTip);
    // A notification beside the icon (a balloon, or the system's toast).
    void Notify(const std::wstring& pTitle, const std::wstring& pText);

private:
    void Add();
    // A change of the icon's pFlags, filled in by pFill; nothing while the icon is not shown.
    void Modify(UINT pFlags, const std::function<void(NOTIFYICONDATAW&)>& pFill);

    HWND FWindow;
    UINT FMessage;
    HICON FIcon;
    std::wstring FTip;
    UINT FTaskbarCreated;
    bool FAdded = false;
};

} // namespace vx::win32
