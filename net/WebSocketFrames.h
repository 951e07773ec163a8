// WebSocket frames (RFC 6455 section 5), each read by its header: FIN, opcode, mask bit, the 7,
// 16 or 64-bit length, the mask, the payload. A peer that breaks a rule is closed with the RFC's
// status code, and nothing it sent after that is acted on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TcpServer.h"

namespace vx::net {

enum class TOpcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

enum class TCloseCode : uint16_t { Normal = 1000, ProtocolError = 1002, TooBig = 1009 };

// The largest message accepted from a client; client messages are about a dozen bytes.
constexpr int64_t kMaxFramePayload = 64 * 1024;

struct TFrame {
    bool Fin = true;
    TOpcode Opcode = TOpcode::Text;
    std::string Payload; // unmasked
};

// One whole frame, or nothing once the connection ended. A frame against the rules (unmasked,
// reserved bits or opcodes, a control frame fragmented or over 125 bytes, a length with the top
// bit set, a payload over kMaxFramePayload) closes the connection with its status code first.
std::optional<TFrame> ReadFrame(TTcpConnection& pConn);

// A server frame: FIN set, unmasked, the shortest length form.
std::string EncodeFrame(TOpcode pOpcode, std::string_view pPayload);

// Sends a close frame with pCode and ends the connection once it went out; drops unread input.
void FailConnection(TTcpConnection& pConn, TCloseCode pCode);

// The next whole text message (fragments joined), answering ping, consuming pong and binary
// messages, and closing on close; nothing once the connection ended.
std::optional<std::string> ReadTextMessage(TTcpConnection& pConn);
bool WriteTextMessage(TTcpConnection& pConn, std::string_view pUtf8);

} // namespace vx::net
