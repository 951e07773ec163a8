#include "InputBackends.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "DesktopSession.h"
#include "InputPorts.h"
#include "LogBackend.h"
#include "Monitors.h"

#ifdef _WIN32
#include "WideText.h"
#include "WindowsBackend.h"
#include "vJoyLibrary.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include "UinputBackend.h"
#include "XDisplay.h"
#include "XTestBackend.h"
#endif

namespace vx {

std::string ResolveBackendName(const std::string& pName, const TBackendProbe& pProbe) {
    if (pName != "auto") return pName;
    if (pProbe.Windows) return "windows";
    if (pProbe.UinputOpens) return "uinput";
    if (pProbe.XReachable) return "xtest";
    return "";
}

TBackendProbe ProbeThisMachine([[maybe_unused]] const TDesktopSession& pSession) {
    TBackendProbe probe;
#ifdef _WIN32
    probe.Windows = true;
#else
    if (const int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        probe.UinputOpens = true;
        close(fd);
    }
    probe.XReachable = TXDisplay::Open(pSession.XDisplay) != nullptr;
#endif
    return probe;
}

TInstalledBackend InstallInputBackend(TInputPorts& pPorts, const std::string& pName,
                                      const TBackendWanted& pWanted,
                                      [[maybe_unused]] const TDesktopSession& pSession,
                                      const TMonitorSource& pMonitors) {
    TInstalledBackend installed;
    installed.Name = ResolveBackendName(pName, ProbeThisMachine(pSession));
    // Nothing to inject through: a program that cannot do its job says so and ends, so that a
    // service manager's restart (once the desktop or the device is there) can help.
    if (installed.Name.empty())
        throw std::runtime_error(
            "neither /dev/uinput nor an X display can be used, so no input can reach the desktop. Give this "
            "user access to /dev/uinput (the package's udev rule does so for the user at the seat; a cabinet "
            "without a login gives its account a group of its own, as the README says), or start inside an X "
            "session; InputBackend=log prints the input instead (a dry run)");
    if (installed.Name == "log") {
        pPorts.Install(std::make_shared<TLogBackend>(TLogBackend::TSink(), pMonitors));
        return installed;
    }
#ifdef _WIN32
    if (installed.Name == "windows") {
        std::shared_ptr<TvJoyLibrary> library;
        if (pWanted.Joysticks) {
            library = TvJoyLibrary::Load();
            if (!library) {
                std::string looked;
                for (const std::wstring& place : TvJoyLibrary::SearchPlaces())
                    looked += (looked.empty() ? "" : "; ") + Utf8(place);
                installed.Warning =
                    "The virtual joystick library vJoyInterface.dll was not found (looked for " + looked +
                    "), so the program goes on without joysticks. Install the vJoy driver to "
                    "use them.";
                installed.JoysticksAvailable = false;
            }
        }
        pPorts.Install(std::make_shared<TWindowsBackend>(), std::move(library));
        return installed;
    }
#else
    if (installed.Name == "uinput") {
        // Under X the pointer can be read back; the display connection lives in the reader.
        std::shared_ptr<TXDisplay> x = TXDisplay::Open(pSession.XDisplay);
        TUinputBackend::TPointerReader reader;
        if (x) reader = [x]() -> std::optional<TPoint> { return x->DesktopPointer(); };
        TUinputOptions options;
        options.Guns = pWanted.Guns;
        options.PixelsPerMmX = pWanted.PixelsPerMmX;
        options.PixelsPerMmY = pWanted.PixelsPerMmY;
        options.JoystickRoom = pWanted.Joysticks ? kMaxGuns : 0;
        options.Joysticks = pWanted.JoystickKind == TJoystickKind::Gamepad ? TJoystickLayout::Gamepad
                                                                           : TJoystickLayout::Generic;
        pPorts.Install(std::make_shared<TUinputBackend>(ListMonitors(pMonitors), std::move(reader), options));
        return installed;
    }
    if (installed.Name == "xtest") {
        pPorts.Install(std::make_shared<TXTestBackend>(pSession.XDisplay), nullptr);
        installed.JoysticksAvailable = false;
        // Under Wayland the X server is XWayland, which hands input to its own windows only.
        if (pSession.Wayland())
            installed.Warning =
                "Under Wayland XTest reaches X programs only (through XWayland), not the native Wayland "
                "windows: give this user access to /dev/uinput (the package's udev rule does so for the user "
                "at the seat; a cabinet without a login gives its account a group of its own, as the README "
                "says), and start the program again";
        if (pWanted.Joysticks)
            installed.Notes.push_back("XTest offers no virtual joystick: joystick settings are ignored");
        return installed;
    }
#endif
    throw std::runtime_error("InputBackend \"" + pName + "\" is not available here (use auto, " +
#ifdef _WIN32
                             "windows or log)");
#else
                             "uinput, xtest or log)");
#endif
}

} // namespace vx
