// A private X server (Xvfb, 1920x1200, no reset when clients leave) for the life of the object;
// DISPLAY names it meanwhile.
#pragma once

#include <memory>
#include <string>

#include "ChildProcess.h"

namespace vx::test {

class TXvfbServer {
public:
    TXvfbServer();
    ~TXvfbServer();
    const std::string& Display() const { return FDisplay; }
    bool Running() const { return !FDisplay.empty(); }

private:
    std::unique_ptr<TChildProcess> FProcess;
    std::string FDisplay;
    std::string FPreviousDisplay;
};

} // namespace vx::test
