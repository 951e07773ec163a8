#include "RawClient.h"

#include <cstring>

#include "Sockets.h"
#include "TcpServer.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/tcp.h>
#endif

namespace vx::test {

using namespace vx::net;

TRawClient::TRawClient(const std::string& pHost, uint16_t pPort, const std::string& pFrom) {
    EnsureSocketsStarted();
    const bool v6 = pHost.find(':') != std::string::npos;
    FSocket = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    SetNoDelay(FSocket);
    // Port 0 leaves the local port to the system. The length given to bind has to match the
    // address family. A failed bind leaves FSocket at kNoSocket, so Connected() is false.
    if (sockaddr_storage from;
        !pFrom.empty() && ParseAddress(pFrom, 0, from) &&
        bind(FSocket, reinterpret_cast<sockaddr*>(&from),
             from.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)) != 0) {
        CloseSocket(FSocket);
        FSocket = kNoSocket;
        return;
    }
    int rc;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(pPort);
        inet_pton(AF_INET6, pHost.c_str(), &a.sin6_addr);
        rc = connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(pPort);
        inet_pton(AF_INET, pHost.c_str(), &a.sin_addr);
        rc = connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) {
        CloseSocket(FSocket);
        FSocket = kNoSocket;
    }
}

TRawClient::~TRawClient() {
    if (FSocket != kNoSocket) CloseSocket(FSocket);
}

void TRawClient::Send(const std::string& pBytes) {
    size_t off = 0;
    while (off < pBytes.size()) {
        // One call may take only part of the bytes, so off moves on by what was accepted. An error
        // ends the sending without a report.
        const long n = SendSome(FSocket, pBytes.data() + off, pBytes.size() - off);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

std::string TRawClient::Read(size_t pCount, std::chrono::milliseconds pTimeout) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    while (out.size() < pCount) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Zero means the wait ran out, and the loop then checks the deadline. Other results go on
        // to RecvSome, which ends the loop on a close or an error.
        if (PollOne(FSocket, POLLIN, static_cast<int>(left.count())) == 0) continue;
        char buf[65536];
        // Capped at what is still wanted, so the start of the next frame stays in the socket.
        const long n = RecvSome(FSocket, buf, std::min(sizeof buf, pCount - out.size()));
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string TRawClient::ReadSome(std::chrono::milliseconds pTimeout) {
    if (PollOne(FSocket, POLLIN, static_cast<int>(pTimeout.count())) == 0) return {};
    char buf[65536];
    const long n = RecvSome(FSocket, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string TRawClient::ReadHttpResponse(std::chrono::milliseconds pTimeout) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    while (out.find("\r\n\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // One byte at a time, because a frame may follow the blank line directly and must be left
        // for ReadFrame.
        const std::string b = Read(1, left);
        if (b.empty()) break;
        out += b;
    }
    return out;
}

bool TRawClient::ClosedByPeer(std::chrono::milliseconds pTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (PollOne(FSocket, POLLIN, static_cast<int>(left.count())) == 0) continue;
        char buf[65536];
        const long n = RecvSome(FSocket, buf, sizeof buf);
        // An error, such as a reset, counts as closed just like an orderly end.
        if (n <= 0) return true;
    }
}

bool TRawClient::Silent(std::chrono::milliseconds pTimeout) {
    // Also true when the peer has closed, since Read then returns nothing too. A byte that does
    // arrive is consumed.
    return Read(1, pTimeout).empty();
}

// pExtra goes in unchanged between two headers, so each line in it must end with "\r\n".
std::string HandshakeRequest(const std::string& pKey, const std::string& pExtra) {
    return "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: " +
           pKey + "\r\n" + pExtra + "Sec-WebSocket-Version: 13\r\n\r\n";
}

std::string TRawClient::Upgrade(const std::string& pKey, const std::string& pExtra) {
    Send(HandshakeRequest(pKey, pExtra));
    return ReadHttpResponse();
}

std::string TRawClient::MaskedFrame(const std::string& pPayload, int pLengthBytes, uint32_t pMask) {
    std::string f;
    f.push_back(static_cast<char>(0x81));
    const size_t n = pPayload.size();
    // The shortest form that fits: 125 bytes take 1 length byte, 126 take 2 and 65536 take 8.
    if (pLengthBytes == 0) pLengthBytes = n <= 125 ? 1 : n <= 65535 ? 2 : 8;
    if (pLengthBytes == 1) {
        // The high bit says that the payload is masked; 5 bytes give 0x85. Forcing this form needs
        // at most 125 bytes, as 126 and 127 announce the longer forms.
        f.push_back(static_cast<char>(0x80 | n));
    } else if (pLengthBytes == 2) {
        // 0xFE is the mask bit with 126, and the length follows high byte first: 300 is sent as 01
        // 2C.
        f.push_back(static_cast<char>(0xFE));
        f.push_back(static_cast<char>(n >> 8));
        f.push_back(static_cast<char>(n & 0xFF));
    } else {
        f.push_back(static_cast<char>(0xFF));
        for (int s = 56; s >= 0; s -= 8)
            f.push_back(static_cast<char>((static_cast<uint64_t>(n) >> s) & 0xFF));
    }
    // The key goes out high byte first, so 0x37FA213D is sent as 37 FA 21 3D. A payload starting
    // with "H", 0x48, then starts with 0x7F.
    const char key[4] = {static_cast<char>(pMask >> 24), static_cast<char>(pMask >> 16),
                         static_cast<char>(pMask >> 8), static_cast<char>(pMask)};
    f.append(key, 4);
    for (size_t i = 0; i < n; ++i)
        f.push_back(static_cast<char>(pPayload[i] ^ key[i % 4]));
    return f;
}

std::string TRawClient::Frame(uint8_t pFirstByte, const std::string& pPayload, uint32_t pMask) {
    std::string f = MaskedFrame(pPayload, 0, pMask);
    f[0] = static_cast<char>(pFirstByte);
    return f;
}

TRawClient::TServerFrame TRawClient::ReadFrame(std::chrono::milliseconds pTimeout) {
    const std::string h = Read(2, pTimeout);
    if (h.size() < 2) return {};
    // A server's frames are unmasked, so the high bit is clear and the whole byte is the length or
    // the code 126 or 127.
    size_t n = static_cast<unsigned char>(h[1]);
    if (n == 126) {
        const std::string e = Read(2, pTimeout);
        n = (static_cast<unsigned char>(e[0]) << 8) | static_cast<unsigned char>(e[1]);
    } else if (n == 127) {
        const std::string e = Read(8, pTimeout);
        n = 0;
        for (char c : e)
            n = (n << 8) | static_cast<unsigned char>(c);
    }
    // The header, a longer length and the payload each get the full pTimeout, so one call can last
    // up to three times that.
    return {static_cast<unsigned char>(h[0]), Read(n, pTimeout)};
}

std::string TRawClient::ReadText(std::chrono::milliseconds pTimeout) {
    // The opcode is dropped, so a close or ping frame's payload comes back like text, and an empty
    // frame looks like a time-out.
    return ReadFrame(pTimeout).Payload;
}

void TRawClient::ShrinkReceiveBuffer() {
    // With little room here and a test that does not read, the peer's sends soon back up.
    int size = 1024;
    setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
}

} // namespace vx::test
