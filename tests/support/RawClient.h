// A plain TCP client for the byte-level WebSocket cases: whatever bytes the test chooses, and
// reads with a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Sockets.h"

namespace vx::test {

class TRawClient {
public:
    // pHost is "127.0.0.1" or "::1"; pFrom, when given, the local address it connects from (any
    // of 127.0.0.0/8 on loopback), so one test can be peers at several addresses.
    TRawClient(const std::string& pHost, uint16_t pPort, const std::string& pFrom = "");
    ~TRawClient();
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    bool Connected() const { return FSocket != net::kNoSocket; }
    void Send(const std::string& pBytes);
    // Exactly pCount bytes, or fewer when the peer closed or the time ran out.
    std::string Read(size_t pCount, std::chrono::milliseconds pTimeout = std::chrono::seconds(5));
    // What one read gives once bytes arrive within pTimeout ("" when none, or the peer closed).
    std::string ReadSome(std::chrono::milliseconds pTimeout = std::chrono::seconds(5));
    // Everything up to and including "\r\n\r\n".
    std::string ReadHttpResponse(std::chrono::milliseconds pTimeout = std::chrono::seconds(5));
    // True when the peer closed the connection within pTimeout (bytes still in flight are read
    // and dropped).
    bool ClosedByPeer(std::chrono::milliseconds pTimeout = std::chrono::seconds(5));
    // Whether any byte arrives within pTimeout.
    bool Silent(std::chrono::milliseconds pTimeout);

    // Sends the opening handshake and reads the 101 reply; returns the reply.
    std::string Upgrade(const std::string& pKey = "dGhlIHNhbXBsZSBub25jZQ==", const std::string& pExtra = "");
    // A masked text frame, as a browser sends it. pLengthBytes forces the 2- or 8-byte length
    // form; 0 picks the shortest.
    static std::string MaskedFrame(const std::string& pPayload, int pLengthBytes = 0,
                                   uint32_t pMask = 0x37FA213D);
    void SendText(const std::string& pPayload) { Send(MaskedFrame(pPayload)); }
    // A masked frame with any first byte (FIN, reserved bits, opcode).
    static std::string Frame(uint8_t pFirstByte, const std::string& pPayload, uint32_t pMask = 0x37FA213D);

    struct TServerFrame {
        int First = -1; // FIN and opcode; -1 when nothing came
        std::string Payload;
    };
    TServerFrame ReadFrame(std::chrono::milliseconds pTimeout = std::chrono::seconds(5));
    // One unmasked server frame's payload (empty on time-out).
    std::string ReadText(std::chrono::milliseconds pTimeout = std::chrono::seconds(5));
    // Stops reading: keeps the socket open with a tiny receive buffer.
    void ShrinkReceiveBuffer();

private:
    net::socket_t FSocket = net::kNoSocket;
};

std::string HandshakeRequest(const std::string& pKey, const std::string& pExtra = "");

} // namespace vx::test
