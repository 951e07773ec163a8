// The overlay program on Windows: a single instance, its Win32 overlay window, and the message
// loop until "Stop/Close Program".
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "CommandLine.h"
#include "ProgramEntry.h"
#include "StartUp.h"
#include "VexlaronMainServerUnit.h"
#include "WideText.h"
#include "WindowsMonitors.h"

namespace {

void Tell(const std::string& pText) {
    std::fprintf(stderr, "VexlaronServer: %s\n", pText.c_str());
    MessageBoxW(nullptr, vx::Wide(pText).c_str(), L"Ostrivalen", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

} // namespace

int main(int argc, char** argv) {
    // Written to a pipe or a file, the C runtime would hold the notes back until the end.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    const std::string appPath = vx::ProgramDirectory(argv[0]);
    const vx::TCommandLine line = vx::ParseCommandLine(argc, argv);
    if (const auto exit = vx::AnswerCommandLine(line, "VexlaronServer", vx::SettingsPlaces(appPath)))
        return *exit;
    const int argCount = static_cast<int>(line.Other.size());
    std::unique_ptr<vx::TSingleInstance> instance;
    if (const auto exit = vx::HoldSingleInstance(argCount, instance, Tell)) return *exit;

    const vx::TSettingsPlace settings = vx::FindSettingsFile(appPath, line.SettingsFile);
    vx::TellSettingsPlace(settings, "VexlaronServer");
    // The pictures are decoded by WIC, a COM service of the UI thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int code = 0;
    try {
        // The composition root: the program (its core, start-up, server and watchers), then the overlay
        // that draws it and forwards its controls; freed the other way round.
        vx::TVexlaronProgram program(vx::ThisSession(), vx::WindowsMonitors);
        vx::TVexlaronMain overlay(program, argCount, appPath, settings.File);
        overlay.Presenter().ForceProfile(line.Profile);
        overlay.ShowMinimised();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        code = static_cast<int>(msg.wParam);
    } catch (const std::exception& e) {
        Tell(e.what());
        code = 1;
    }
    CoUninitialize();
    return code;
}
