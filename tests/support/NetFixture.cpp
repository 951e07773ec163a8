#include "NetFixture.h"

#include <algorithm>

#include "WaitUntil.h"

#include "Settings.h"

#include "CoreFixture.h"

#ifndef VX_PEERS_DIR
#error "VX_PEERS_DIR names the folder of the WebSocket peer scripts"
#endif

namespace vx::test {

void NetTest::SetUp() {
    std::lock_guard guard(Core.VarsLock());
    ResetToSettingsDefaults(Vars);
    Core.ShellRequests().AddLogLine = [this](const std::string& l) {
        std::lock_guard g(FLogLock);
        FLog.push_back(l);
    };
}

void NetTest::TearDown() {
    Server.reset();
    std::lock_guard guard(Core.VarsLock());
    Core.ShellRequests() = {};
}

void NetTest::StartServer(std::vector<std::string> pAllowedOrigins) {
    TLinkOptions options = DefaultSettings().App.Link;
    options.AllowedOrigins = std::move(pAllowedOrigins);
    StartServer(std::move(options));
}

void NetTest::StartServer(TLinkOptions pOptions) {
    Server = std::make_unique<TWebSocket>(Core, 0, std::move(pOptions));
}

std::string NetTest::Url(const std::string& pHost) const {
    const std::string host = pHost.find(':') != std::string::npos ? "[" + pHost + "]" : pHost;
    return "ws://" + host + ":" + std::to_string(Port()) + "/";
}

std::vector<std::string> NetTest::LogLines() {
    std::lock_guard g(FLogLock);
    return FLog;
}

int NetTest::CountLog(const std::string& pStart) {
    std::lock_guard g(FLogLock);
    return static_cast<int>(std::count_if(FLog.begin(), FLog.end(),
                                          [&](const std::string& l) { return l.rfind(pStart, 0) == 0; }));
}

bool NetTest::LogComes(const std::string& pStart, const std::string& pPart) {
    return WaitUntil([&] {
        // Works on a copy, so the log lock is free between polls and writers can add the awaited
        // line.
        const auto lines = LogLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(pStart, 0) == 0 && l.find(pPart) != std::string::npos;
        });
    });
}

int NetTest::MsgCount() {
    std::lock_guard guard(Core.VarsLock());
    return Vars.MsgCount;
}

std::string PeerScript(const std::string& pName) {
    return std::string(VX_PEERS_DIR) + "/" + pName;
}
std::string NodeProgram() {
    return "node";
}
// Debian's interpreter, which sees Debian's python3-websockets whatever else is on PATH.
std::string PythonProgram() {
    return "/usr/bin/python3";
}

} // namespace vx::test
