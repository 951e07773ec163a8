#include "WebSocketServer.h"

#include <algorithm>
#include <chrono>

namespace vx::net {

namespace {

// A refusal goes out in full before the connection ends.
void RefuseRequest(TTcpConnection& pConn, const char* pStatus) {
    pConn.Send(std::string("HTTP/1.1 ") + pStatus + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    pConn.AbortAfterSending(1000);
}

} // namespace

TWebSocketServer::TWebSocketServer() : HashSHA1(std::make_unique<THashSHA1>()) {}

// Connection threads call back into this object, so they must be gone before it is.
TWebSocketServer::~TWebSocketServer() {
    Deactivate();
}

bool TWebSocketServer::OriginAllowed(const THeaders& pHeaders) const {
    const auto origin = pHeaders.find("Origin");
    if (origin == pHeaders.end()) return true;
    return std::any_of(AllowedOrigins.begin(), AllowedOrigins.end(),
                       [&](const std::string& a) { return a == "*" || EqualNoCase(a, origin->second); });
}

void TWebSocketServer::DoConnect(TTcpConnection& pConn) {
    pConn.Tag = kTagNotUpgraded;
    TTcpServer::DoConnect(pConn);
}

bool TWebSocketServer::DoExecute(TTcpConnection& pConn) {
    if (pConn.Tag == kTagNotUpgraded) Handshake(pConn);
    if (pConn.Tag != kTagUpgraded) return false;
    return TTcpServer::DoExecute(pConn);
}

// Waits for the whole request, in however many pieces it comes, up to the connection's deadline.
// What follows the blank line stays in the input: those are the first frames.
void TWebSocketServer::Handshake(TTcpConnection& pConn) {
    using namespace std::chrono;
    const auto deadline = pConn.AcceptedAt + milliseconds(kHandshakeTimeoutMs);
    size_t end;
    while ((end = pConn.InputBuffer().find("\r\n\r\n")) == std::string_view::npos) {
        if (pConn.InputBuffer().size() > kMaxRequestBytes) return RefuseRequest(pConn, "400 Bad Request");
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return pConn.Abort();
        if (!pConn.WaitForInput(static_cast<int>(left)) && !pConn.SocketOpen()) return pConn.Abort();
    }
    const THttpRequest request = ParseRequest(pConn.InputBuffer().substr(0, end + 2));
    pConn.Consume(end + 4);
    if (!IsWebSocketUpgrade(request)) return RefuseRequest(pConn, "400 Bad Request");
    if (!OriginAllowed(request.Headers)) return RefuseRequest(pConn, "403 Forbidden");
    // Broadcasts reach it from here on, and only behind the 101: a frame before it would break
    // the client.
    pConn.SendWithTag("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                          AcceptKey(*HashSHA1, request.Headers.at("Sec-WebSocket-Key")) + "\r\n\r\n",
                      kTagUpgraded);
}

} // namespace vx::net
