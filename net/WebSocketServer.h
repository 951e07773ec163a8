// A minimal WebSocket server (RFC 6455) over the TCP server: the opening handshake of a
// browser-style client, single unfragmented text frames in, text frames out. No extensions,
// subprotocols, control frames, fragmentation or closing handshake.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TcpServer.h"

namespace vx::net {

// Handshake state kept in a connection's tag.
constexpr int kTagNotUpgraded = -1;
constexpr int kTagUpgraded = 1;

// The largest payload accepted from a client; client messages are about a dozen bytes.
constexpr int64_t kMaxFramePayload = 64 * 1024;

// Computes each digest on its own, so handshakes on different connections share no state.
class THashSHA1 {
public:
    std::array<uint8_t, 20> HashString(std::string_view pText) const;
};

std::string Base64Encode(const uint8_t* pData, size_t pSize);
// The Sec-WebSocket-Accept value for a key.
std::string AcceptKey(const THashSHA1& pHash, std::string_view pKey);

using THeaders = std::map<std::string, std::string>;

THeaders ParseHeaders(std::string_view pText);
// The unmasked payload of one frame, or empty. A frame announcing more than kMaxFramePayload
// ends the connection before any of it is awaited.
std::string ReadFrame(TTcpConnection& pConn);
bool WriteFrame(TTcpConnection& pConn, std::string_view pBytes);
// ReadFrame, then UTF-8 decoding; empty when no frame was read.
std::u32string ReadTextMessage(TTcpConnection& pConn);
bool WriteTextMessage(TTcpConnection& pConn, std::string_view pUtf8);

// UTF-8 to code points; a malformed sequence becomes U+FFFD. Returns false when any was met.
bool DecodeUtf8(std::string_view pBytes, std::u32string& pOut);

class TWebSocketServer : public TTcpServer {
public:
    TWebSocketServer();
    ~TWebSocketServer() override;

    // Origins whose pages may connect ("*" for any). A handshake without an Origin header (a
    // native client) is always answered; one with an origin not listed gets 403 and is closed.
    std::vector<std::string> AllowedOrigins;

    bool OriginAllowed(const THeaders& pHeaders) const;

protected:
    void DoConnect(TTcpConnection& pConn) override;
    bool DoExecute(TTcpConnection& pConn) override;

private:
    void Handshake(TTcpConnection& pConn);

    std::unique_ptr<THashSHA1> HashSHA1;
};

} // namespace vx::net
