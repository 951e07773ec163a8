// One run of a program, built by its main: the input ports, the core that acts through them, and
// the start-up that reads the settings into the core, installs the chosen backend in the ports,
// and owns what it makes (the joysticks, the aim server, the watchers). Members are built in this
// order and freed in the reverse one: the start-up's shutdown first, then the core, then the
// backend.
#pragma once

#include <utility>

#include "InputPorts.h"
#include "StartUp.h"
#include "VexlaronCore.h"

namespace vx {

struct TVexlaronProgram {
    // pSession: the desktop, found once by the main; pMonitors: its monitor list, which the
    // program holds for all that needs it.
    TVexlaronProgram(TDesktopSession pSession, TMonitorSource pMonitors, TStartUp::THooks pHooks = {})
        : StartUp(Core, Ports, std::move(pSession), std::move(pMonitors), std::move(pHooks)) {}
    TVexlaronProgram(const TVexlaronProgram&) = delete;
    TVexlaronProgram& operator=(const TVexlaronProgram&) = delete;

    TInputPorts Ports;
    TVexlaronCore Core{Ports, Ports};
    TStartUp StartUp;
};

} // namespace vx
