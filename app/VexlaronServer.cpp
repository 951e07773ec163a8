// The overlay program: a single instance, its overlay window, and the UI loop.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

#include "QtMonitors.h"
#include "SingleInstance.h"
#include "StartUp.h"
#include "VexlaronMainServerUnit.h"

#ifdef _WIN32
#include "WindowsMonitors.h"
#endif

int main(int argc, char** argv) {
    // Only the number of arguments matters; Qt may take some of them away, so count them first.
    const int argCount = argc - 1;
    const std::string appPath = vx::ProgramDirectory(argv[0]);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrivalen"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<vx::TSingleInstance> instance;
    if (argCount < 2) {
        std::string error;
        switch (vx::TSingleInstance::Acquire(vx::kInstanceName, instance, error)) {
        case vx::TSingleInstance::TResult::Acquired:
            break;
        case vx::TSingleInstance::TResult::AlreadyRunning:
            return 0;
        case vx::TSingleInstance::TResult::Failed:
            std::fprintf(stderr, "VexlaronServer: %s\n", error.c_str());
            QMessageBox::critical(nullptr, QStringLiteral("Ostrivalen"),
                                  QString::fromLocal8Bit(error.c_str()));
            return 1;
        }
    }

#ifdef _WIN32
    vx::InstallMonitorSource(vx::WindowsMonitors); // physical pixels, whatever Qt scales
#else
    vx::InstallQtMonitorSource();
#endif
    vx::TVexlaronMain overlay(argCount, appPath);
    overlay.showMinimized();
    return app.exec();
}
