#include "XvfbServer.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "WaitUntil.h"

namespace vx::test {

namespace {

// Xvfb writes its pid into the display's lock file, which it creates exclusively: reading our
// own child's pid there proves the display is ours and not a neighbour's started at the same time.
bool OwnsDisplay(int pDisplay, pid_t pPid) {
    std::ifstream lock("/tmp/.X" + std::to_string(pDisplay) + "-lock");
    long pid = 0;
    return lock >> pid && pid == pPid &&
           access(("/tmp/.X11-unix/X" + std::to_string(pDisplay)).c_str(), F_OK) == 0;
}

} // namespace

TXvfbServer::TXvfbServer() {
    if (const char* d = std::getenv("DISPLAY")) FPreviousDisplay = d;
    // Tests run in parallel, each with its own server: start from a number of our own.
    const int first = 200 + static_cast<int>(getpid() % 500);
    for (int n = first; n < first + 50 && FDisplay.empty(); ++n) {
        auto xvfb = std::make_unique<TChildProcess>(std::vector<std::string>{
            "Xvfb", ":" + std::to_string(n), "-screen", "0", "1920x1200x24", "-noreset", "-nolisten", "tcp"});
        if (WaitUntil([&] { return OwnsDisplay(n, xvfb->Pid()) || xvfb->Wait(std::chrono::milliseconds(0)); },
                      std::chrono::seconds(10)) &&
            OwnsDisplay(n, xvfb->Pid())) {
            FProcess = std::move(xvfb);
            FDisplay = ":" + std::to_string(n);
        }
    }
    if (!FDisplay.empty()) setenv("DISPLAY", FDisplay.c_str(), 1);
}

TXvfbServer::~TXvfbServer() {
    FProcess.reset();
    if (FPreviousDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", FPreviousDisplay.c_str(), 1);
}

} // namespace vx::test
