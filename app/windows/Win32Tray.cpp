#include "Win32Tray.h"

#include <shellapi.h>

#include <cwchar>
#include <functional>
#include <iterator>
#include <utility>

namespace vx::win32 {

TTrayIcon::TTrayIcon(HWND pWindow, UINT pMessage, HICON pIcon, std::wstring pTip)
    : FWindow(pWindow), FMessage(pMessage), FIcon(pIcon), FTip(std::move(pTip)),
      FTaskbarCreated(RegisterWindowMessageW(L"TaskbarCreated")) {
    Add();
}

TTrayIcon::~TTrayIcon() {
    if (!FAdded) return;
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = FWindow;
    tray.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &tray);
}

void TTrayIcon::Add() {
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = FWindow;
    tray.uID = 1;
    tray.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    tray.uCallbackMessage = FMessage;
    tray.hIcon = FIcon;
    // The structure starts zeroed and the last element is never written, so a tip cut short still
    // ends in a null.
    std::wcsncpy(tray.szTip, FTip.c_str(), std::size(tray.szTip) - 1);
    FAdded = Shell_NotifyIconW(NIM_ADD, &tray) != FALSE;
}

void TTrayIcon::SetTip(std::wstring pTip) {
    FTip = std::move(pTip);
    Modify(NIF_TIP, [this](NOTIFYICONDATAW& pTray) {
        std::wcsncpy(pTray.szTip, FTip.c_str(), std::size(pTray.szTip) - 1);
    });
}

void TTrayIcon::Notify(const std::wstring& pTitle, const std::wstring& pText) {
    Modify(NIF_INFO, [&](NOTIFYICONDATAW& pTray) {
        pTray.dwInfoFlags = NIIF_INFO;
        std::wcsncpy(pTray.szInfoTitle, pTitle.c_str(), std::size(pTray.szInfoTitle) - 1);
        std::wcsncpy(pTray.szInfo, pText.c_str(), std::size(pTray.szInfo) - 1);
    });
}

void TTrayIcon::Modify(UINT pFlags, const std::function<void(NOTIFYICONDATAW&)>& pFill) {
    if (!FAdded) return;
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = FWindow;
    tray.uID = 1;
    tray.uFlags = pFlags;
    pFill(tray);
    Shell_NotifyIconW(NIM_MODIFY, &tray);
}

bool TTrayIcon::ShellRestarted(UINT pMessage) {
    if (!FTaskbarCreated || pMessage != FTaskbarCreated) return false;
    Add();
    return true;
}

} // namespace vx::win32
