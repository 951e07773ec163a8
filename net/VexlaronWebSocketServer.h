// The aim server: owns the WebSocket server on the configured port, hands every received text to
// message handling, logs connects and disconnects, and broadcasts replies to every client.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WebSocketServer.h"

namespace vx {

// Received text as the 8-bit string message handling takes: the ANSI code page on Windows,
// Latin-1 elsewhere; a character the code page lacks becomes '?'.
std::string ToAnsi(const std::u32string& pText);

class TWebSocket {
public:
    // Listens at once; a failed bind throws std::system_error with the system's own text. The
    // port is a 16-bit field, so it is taken modulo 65536.
    explicit TWebSocket(int pPort, std::vector<std::string> pAllowedOrigins = {});
    virtual ~TWebSocket();
    TWebSocket(const TWebSocket&) = delete;
    TWebSocket& operator=(const TWebSocket&) = delete;

    void WriteWebSockMsg(const std::string& pMsg);
    uint16_t Port() const { return FServer->BoundPort(); }

    // How long the destructor waits after the last connection thread has ended.
    static constexpr int kSettleMs = 500;

private:
    void ServerConnect(net::TTcpConnection& pConn);
    void ServerDisconnect(net::TTcpConnection& pConn);
    void ServerExecute(net::TTcpConnection& pConn);

    std::unique_ptr<net::TWebSocketServer> FServer;
    int FClients = 0; // guarded by VarsLock
};

} // namespace vx
