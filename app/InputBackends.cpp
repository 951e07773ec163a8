#include "InputBackends.h"

#include <memory>
#include <stdexcept>

#include "DesktopInput.h"
#include "LogBackend.h"
#include "SharedBackend.h"

namespace vx {

namespace {

void InstallLog() {
    InstallSharedBackend(std::make_shared<TLogBackend>());
}

} // namespace

std::string InstallInputBackend(const std::string& pName, bool) {
    if (pName == "auto" || pName == "log") {
        InstallLog();
        return "log";
    }
    throw std::runtime_error("Unknown InputBackend \"" + pName + "\" in the settings file (use auto or log)");
}

} // namespace vx
