#include "WindowsMonitors.h"

#include <windows.h>

namespace vx {

namespace {

TRect Rect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

BOOL CALLBACK AddMonitor(HMONITOR pMonitor, HDC, LPRECT, LPARAM pList) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(pMonitor, &info))
        reinterpret_cast<std::vector<TMonitorInfo>*>(pList)->push_back(
            {Rect(info.rcMonitor), Rect(info.rcWork), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

} // namespace

std::vector<TMonitorInfo> WindowsMonitors() {
    std::vector<TMonitorInfo> list;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

} // namespace vx
