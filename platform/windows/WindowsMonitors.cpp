/*
 * Lists the monitors by letting Windows call AddMonitor for each one, with the result vector
 * passed through the LPARAM. AddMonitor takes the rectangles from the monitor's info and uses its
 * device name to fetch the EDID from the registry, from which the physical size in millimetres is
 * read. A monitor without a usable EDID is still listed, just without that size.
 */
#include "WindowsMonitors.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vx {

namespace {

TRect Rect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// The monitor's EDID as Windows keeps it: the device interface name of the display's monitor,
// \\?\DISPLAY#<model>#<instance>#{class}, names the key under Enum\DISPLAY that holds it.
std::vector<uint8_t> Edid(const wchar_t* pDisplay) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesW(pDisplay, 0, &device, EDD_GET_DEVICE_INTERFACE_NAME)) return {};
    std::wstring id = device.DeviceID;
    // For \\?\DISPLAY#ABC1234#5&1&0#{class} the three # marks enclose ABC1234 and 5&1&0, giving
    // the key ...\DISPLAY\ABC1234\5&1&0\Device Parameters. A missing mark carries npos forward, so
    // one test of the last position covers them all.
    const size_t model = id.find(L'#'),
                 instance = model == std::wstring::npos ? model : id.find(L'#', model + 1),
                 end = instance == std::wstring::npos ? instance : id.find(L'#', instance + 1);
    if (end == std::wstring::npos) return {};
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\" +
                             id.substr(model + 1, instance - model - 1) + L"\\" +
                             id.substr(instance + 1, end - instance - 1) + L"\\Device Parameters";
    std::vector<uint8_t> edid(256);
    // In: the buffer's capacity in bytes. Out: the bytes stored, to which the vector is then cut.
    DWORD size = static_cast<DWORD>(edid.size());
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"EDID", RRF_RT_REG_BINARY, nullptr, edid.data(),
                     &size) != ERROR_SUCCESS)
        return {};
    edid.resize(size);
    return edid;
}

BOOL CALLBACK AddMonitor(HMONITOR pMonitor, HDC, LPRECT, LPARAM pList) {
    MONITORINFOEXW info{};
    // The size of the EX structure is what tells Windows to fill szDevice too, which the EDID
    // lookup needs.
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(pMonitor, &info)) {
        TMonitorInfo monitor{Rect(info.rcMonitor), Rect(info.rcWork),
                             (info.dwFlags & MONITORINFOF_PRIMARY) != 0};
        if (const auto size = EdidSizeMM(Edid(info.szDevice))) {
            monitor.WidthMM = size->first;
            monitor.HeightMM = size->second;
        }
        reinterpret_cast<std::vector<TMonitorInfo>*>(pList)->push_back(monitor);
    }
    // TRUE continues the enumeration, so a monitor whose info cannot be read is skipped without
    // losing those after it.
    return TRUE;
}

} // namespace

std::vector<TMonitorInfo> WindowsMonitors() {
    std::vector<TMonitorInfo> list;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

} // namespace vx
