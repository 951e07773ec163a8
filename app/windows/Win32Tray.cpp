#include "Win32Tray.h"

#include <shellapi.h>

#include <cwchar>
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
    std::wcsncpy(tray.szTip, FTip.c_str(), std::size(tray.szTip) - 1);
    FAdded = Shell_NotifyIconW(NIM_ADD, &tray) != FALSE;
}

void TTrayIcon::SetTip(std::wstring pTip) {
    FTip = std::move(pTip);
    if (!FAdded) return;
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = FWindow;
    tray.uID = 1;
    tray.uFlags = NIF_TIP;
    std::wcsncpy(tray.szTip, FTip.c_str(), std::size(tray.szTip) - 1);
    Shell_NotifyIconW(NIM_MODIFY, &tray);
}

void TTrayIcon::Notify(const std::wstring& pTitle, const std::wstring& pText) {
    if (!FAdded) return;
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = FWindow;
    tray.uID = 1;
    tray.uFlags = NIF_INFO;
    tray.dwInfoFlags = NIIF_INFO;
    std::wcsncpy(tray.szInfoTitle, pTitle.c_str(), std::size(tray.szInfoTitle) - 1);
    std::wcsncpy(tray.szInfo, pText.c_str(), std::size(tray.szInfo) - 1);
    Shell_NotifyIconW(NIM_MODIFY, &tray);
}

bool TTrayIcon::ShellRestarted(UINT pMessage) {
    if (!FTaskbarCreated || pMessage != FTaskbarCreated) return false;
    Add();
    return true;
}

} // namespace vx::win32
