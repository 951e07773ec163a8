// Chooses and installs the backend that carries injected input and joystick calls.
#pragma once

#include <string>
#include <vector>

#include "Configuration.h"
#include "DesktopSession.h"
#include "InputPorts.h"
#include "Monitors.h"

namespace vx {

// What the machine offers, as far as choosing a backend goes.
struct TBackendProbe {
    bool Windows = false;
    bool UinputOpens = false;
    bool XReachable = false;
};

// What "auto" means on such a machine: windows on Windows; on Linux uinput when /dev/uinput
// opens, else xtest when an X display is reachable, else "" (nothing here can inject). A named
// backend is kept as named.
std::string ResolveBackendName(const std::string& pName, const TBackendProbe& pProbe);

TBackendProbe ProbeThisMachine(const TDesktopSession& pSession);

struct TInstalledBackend {
    std::string Name;
    std::vector<std::string> Notes; // for the debug log
    std::string Warning;            // for the user at once (a message box), start-up goes on
    bool JoysticksAvailable = true; // false: no joystick objects are made, buttons use the key map
};

// What the backend is asked for.
struct TBackendWanted {
    bool Joysticks = false;
    int Guns = 1; // each gets an absolute pointer device of its own where the backend can make one
    // The guns' pointers' resolution in pixels per millimetre, from the monitor's size; 0: unknown.
    double PixelsPerMmX = 0, PixelsPerMmY = 0; // the chosen monitor's; 0 where unknown
    TJoystickKind JoystickKind = TJoystickKind::Generic;
};

// pName is the InputBackend setting; the backend goes into pPorts, for the desktop pSession, and
// sees the monitors pMonitors lists. A named backend that cannot start throws std::runtime_error
// with the cause; "auto" falling back to the dry run says so on stderr.
TInstalledBackend InstallInputBackend(TInputPorts& pPorts, const std::string& pName,
                                      const TBackendWanted& pWanted, const TDesktopSession& pSession,
                                      const TMonitorSource& pMonitors);

} // namespace vx
