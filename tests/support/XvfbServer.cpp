#include "XvfbServer.h"

#include <cstdlib>

namespace vx::test {

TXvfbServer::TXvfbServer() {
    if (const char* d = std::getenv("DISPLAY")) FPreviousDisplay = d;
    FProcess = std::make_unique<TChildProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-noreset", "-nolisten", "tcp"});
    if (const auto n = FProcess->ReadLine()) {
        FDisplay = ":" + *n;
        setenv("DISPLAY", FDisplay.c_str(), 1);
    }
}

TXvfbServer::~TXvfbServer() {
    FProcess.reset();
    if (FPreviousDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", FPreviousDisplay.c_str(), 1);
}

} // namespace vx::test
