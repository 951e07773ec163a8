// Chooses and installs the backend that carries injected input and joystick calls.
#pragma once

#include <string>
#include <vector>

namespace vx {

// What the machine offers, as far as choosing a backend goes.
struct TBackendProbe {
    bool Windows = false;
    bool UinputOpens = false;
    bool XReachable = false;
};

// What "auto" means on such a machine: windows on Windows; on Linux uinput when /dev/uinput
// opens, else xtest when an X display is reachable, else log. A named backend is kept as named.
std::string ResolveBackendName(const std::string& pName, const TBackendProbe& pProbe);

TBackendProbe ProbeThisMachine();

struct TInstalledBackend {
    std::string Name;
    std::vector<std::string> Notes; // for the debug log
    std::string Warning;            // for the user at once (a message box), start-up goes on
    bool JoysticksAvailable = true; // false: no joystick objects are made, buttons use the key map
};

// pName is the InputBackend setting. A named backend that cannot start throws
// std::runtime_error with the cause; "auto" falling back to the dry run says so on stderr.
// pGuns: how many guns there are; each gets an absolute pointer device of its own where the
// backend can make one.
TInstalledBackend InstallInputBackend(const std::string& pName, bool pJoysticksWanted, int pGuns = 1);

} // namespace vx
