// What the Linux backends read from an X server: the pointer and the monitors (XRandR).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DesktopInput.h"
#include "Monitors.h"

namespace vx {

// One connection to the X server named by DISPLAY, used from one thread at a time.
class TXDisplay {
public:
    // The X server named pName (a session's XDisplay, ":0"); nothing when it is "" or does not
    // answer.
    static std::unique_ptr<TXDisplay> Open(const std::string& pName);
    ~TXDisplay();
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    void* Handle() const { return FDisplay; } // the Display*
    bool HasXTest() const;
    // The pointer in root-window coordinates.
    TPoint QueryPointer() const;
    // XRandR's monitors in root coordinates (the whole screen as one when XRandR has none).
    std::vector<TMonitorInfo> Monitors() const;
    // The primary monitor's top-left in root coordinates: the desktop's 0,0.
    TPoint PrimaryOrigin() const;
    // The pointer in desktop coordinates (primary monitor at 0,0).
    TPoint DesktopPointer() const;

private:
    explicit TXDisplay(void* pDisplay) : FDisplay(pDisplay) {}
    void* FDisplay;
};

// Monitors from the X server pDisplay in desktop coordinates (primary at 0,0); empty without one.
std::vector<TMonitorInfo> XMonitors(const std::string& pDisplay);

} // namespace vx
