#include "XvfbServer.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vx::test {

TXvfbServer::TXvfbServer() {
    if (const char* d = std::getenv("DISPLAY")) FPreviousDisplay = d;
    // Tests run in parallel, each with its own server: start from a number of our own. The number
    // is ours once the server says it accepts clients there (-displayfd, on its standard output); it
    // ends if another server has it. A lock file is no sign: one left by a server killed earlier
    // names that server's pid, which a new server can have again.
    const int first = 200 + static_cast<int>(getpid() % 500);
    for (int n = first; n < first + 50 && FDisplay.empty(); ++n) {
        auto xvfb = std::make_unique<TChildProcess>(
            std::vector<std::string>{"Xvfb", ":" + std::to_string(n), "-screen", "0", "1920x1200x24",
                                     "-displayfd", "1", "-noreset", "-nolisten", "tcp"});
        if (xvfb->ReadLine(std::chrono::seconds(30)) == std::to_string(n)) {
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
