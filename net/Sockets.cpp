#include "Sockets.h"

#ifdef _WIN32
#include <mutex>
#else
#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <unistd.h>
#endif

namespace vx::net {

#ifdef _WIN32

void EnsureSocketsStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int LastSocketError() {
    return WSAGetLastError();
}
bool WouldBlock(int pError) {
    return pError == WSAEWOULDBLOCK || pError == WSAEINTR;
}
void CloseSocket(socket_t pSocket) {
    closesocket(pSocket);
}
void ShutdownSocket(socket_t pSocket) {
    shutdown(pSocket, SD_BOTH);
}

bool SetNonBlocking(socket_t pSocket) {
    u_long on = 1;
    return ioctlsocket(pSocket, FIONBIO, &on) == 0;
}

int PollOne(socket_t pSocket, short pEvents, int pTimeoutMs) {
    WSAPOLLFD p{pSocket, pEvents, 0};
    const int n = WSAPoll(&p, 1, pTimeoutMs);
    return n > 0 ? p.revents : 0;
}

long RecvSome(socket_t pSocket, void* pBuffer, size_t pSize) {
    return recv(pSocket, static_cast<char*>(pBuffer), static_cast<int>(pSize), 0);
}

long SendSome(socket_t pSocket, const void* pBuffer, size_t pSize) {
    return send(pSocket, static_cast<const char*>(pBuffer), static_cast<int>(pSize), 0);
}

#else

void EnsureSocketsStarted() {}
int LastSocketError() {
    return errno;
}
bool WouldBlock(int pError) {
    return pError == EAGAIN || pError == EWOULDBLOCK || pError == EINTR;
}
void CloseSocket(socket_t pSocket) {
    close(pSocket);
}
void ShutdownSocket(socket_t pSocket) {
    shutdown(pSocket, SHUT_RDWR);
}

bool SetNonBlocking(socket_t pSocket) {
    const int flags = fcntl(pSocket, F_GETFL, 0);
    return flags >= 0 && fcntl(pSocket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int PollOne(socket_t pSocket, short pEvents, int pTimeoutMs) {
    pollfd p{pSocket, pEvents, 0};
    const int n = poll(&p, 1, pTimeoutMs);
    return n > 0 ? p.revents : 0;
}

long RecvSome(socket_t pSocket, void* pBuffer, size_t pSize) {
    return recv(pSocket, pBuffer, pSize, 0);
}

long SendSome(socket_t pSocket, const void* pBuffer, size_t pSize) {
    return send(pSocket, pBuffer, pSize, MSG_NOSIGNAL);
}

#endif

std::system_error SocketError(int pError, const std::string& pWhat) {
    return std::system_error(pError, std::system_category(), pWhat);
}

void SetNoDelay(socket_t pSocket) {
    int on = 1;
    setsockopt(pSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

} // namespace vx::net
