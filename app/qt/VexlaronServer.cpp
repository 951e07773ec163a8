// The overlay program: a single instance, its overlay window, and the UI loop.
#include <QApplication>
#include <QMessageBox>
#include <QThreadPool>

#include <cstdio>
#include <memory>

#include "CommandLine.h"
#include "OverlayWindowKind.h"
#include "ProgramEntry.h"
#include "QtMonitors.h"
#include "SettingsPlace.h"
#include "StartUp.h"
#include "VexlaronMainServerUnit.h"

#ifdef _WIN32
#include "WindowsMonitors.h"
#else
#include <QSocketNotifier>

#include "PointerMotionFilter.h"
#include "XcbScreen.h"
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = write(gSignalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the program as "Stop/Close Program" does: the UI loop quits,
// the window's destruction releases what clients hold, frees the joysticks and closes the server.
// The handler only writes a byte; the UI thread reads it.
void QuitOnStopSignals(QObject* pParent) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, pParent);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] const auto n = read(gSignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
}
#endif

// The X display is opened once to see that it opens: the toolkit's own attempt ends the program
// without a word of why (it aborts) where it does not.
vx::TToolkitPlatform ChoosePlatform(const vx::TDesktopSession& session) {
    bool opens = false;
#ifndef _WIN32
    if (!session.XDisplay.empty()) {
        std::string why;
        if (const vx::TXcbScreen x = vx::ConnectXcb(session.XDisplay.c_str(), why); x.Connection) {
            opens = true;
            xcb_disconnect(x.Connection);
        }
    }
#endif
    return vx::ChooseToolkitPlatform(session, qEnvironmentVariable("QT_QPA_PLATFORM").toStdString(), opens);
}

} // namespace

int main(int argc, char** argv) {
    const std::string appPath = vx::ProgramDirectory(argv[0]);
    const vx::TCommandLine line = vx::ParseCommandLine(argc, argv);
    if (const auto exit = vx::AnswerCommandLine(line, "VexlaronServer", vx::SettingsPlaces(appPath)))
        return *exit;
    // Only the number of the other arguments matters; Qt may take some of them away, so count
    // them first.
    const int argCount = static_cast<int>(line.Other.size());

    // Under Wayland the overlay is one of XWayland's windows, where there is XWayland: only such a
    // window can stand above full-screen games without taking their keyboard.
    // The desktop, found once: the toolkit's platform, the monitors and the backends follow it.
    const vx::TDesktopSession session = vx::ThisSession();
    const vx::TToolkitPlatform platform = ChoosePlatform(session);
    if (!platform.Why.empty()) {
        std::fprintf(stderr, "VexlaronServer: cannot start: %s.\n", platform.Why.c_str());
        return 1;
    }
    if (!platform.Platform.empty()) qputenv("QT_QPA_PLATFORM", platform.Platform.c_str());
    if (!platform.Note.empty()) std::fprintf(stderr, "VexlaronServer: %s.\n", platform.Note.c_str());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrivalen"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<vx::TSingleInstance> instance;
    if (const auto exit = vx::HoldSingleInstance(argCount, instance, [](const std::string& e) {
            std::fprintf(stderr, "VexlaronServer: %s\n", e.c_str());
            QMessageBox::critical(nullptr, QStringLiteral("Ostrivalen"), QString::fromUtf8(e.c_str()));
        }))
        return *exit;
#ifndef _WIN32
    QuitOnStopSignals(&app);
    const vx::TPointerMotionFilter motion;
#endif

    const vx::TSettingsPlace settings = vx::FindSettingsFile(appPath, line.SettingsFile);
    vx::TellSettingsPlace(settings, "VexlaronServer");

    // The composition root: the program (its core, start-up, server and watchers, and the monitor
    // list they share), then the overlay that draws it and forwards its controls; freed the other
    // way round.
#ifdef _WIN32
    vx::TVexlaronProgram program(session, vx::WindowsMonitors); // physical pixels, whatever Qt scales
#else
    vx::TVexlaronProgram program(session, vx::QtMonitorSource(session.XDisplay));
#endif
    vx::TVexlaronMain overlay(program, argCount, appPath, settings.File);
    if (!platform.Note.empty()) overlay.Presenter().AddLogLine(platform.Note + ".");
    overlay.Presenter().ForceProfile(line.Profile);
    overlay.ShowAtStart();
    const int exitCode = app.exec();
    // The toolkit's pooled threads (its smooth scaling's) end here, while the program still runs,
    // not in the process's exit handlers: a thread ending there meets the leak checker's scan of
    // the threads (a sanitizer build ended by a signal on a loaded machine crashed in it).
    QThreadPool::globalInstance()->waitForDone();
    return exitCode;
}
