// An aim server on a port the system picks, over a core of the test's own with a recording
// backend, with the shell's log lines collected from whatever thread writes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingBackend.h"
#include "VexlaronCore.h"
#include "VexlaronWebSocketServer.h"

namespace vx::test {

class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void StartServer(std::vector<std::string> pAllowedOrigins = {});
    void StartServer(TLinkOptions pOptions);
    void StopServer() { Server.reset(); }
    uint16_t Port() const { return Server->Port(); }
    std::string Url(const std::string& pHost = "127.0.0.1") const;

    std::vector<std::string> LogLines();
    // Lines that begin with pStart ("Client connected" counts every client's line).
    int CountLog(const std::string& pStart);
    // Whether a line that begins with pStart and holds pPart has come, within a few seconds.
    bool LogComes(const std::string& pStart, const std::string& pPart);
    int MsgCount();

    std::shared_ptr<TRecordingBackend> Rec = std::make_shared<TRecordingBackend>();
    TVexlaronCore Core{*Rec, *Rec};
    TVexlaronVariables& Vars = Core.Vars;
    std::unique_ptr<TWebSocket> Server;

private:
    std::mutex FLogLock;
    std::vector<std::string> FLog;
};

// Where the peer programs live, and the interpreters that run them.
std::string PeerScript(const std::string& pName);
std::string NodeProgram();
std::string PythonProgram();

} // namespace vx::test
