// The few socket calls the TCP server needs, over POSIX sockets or Winsock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace vx::net {

#ifdef _WIN32
using socket_t = SOCKET;
constexpr socket_t kNoSocket = INVALID_SOCKET;
using pollfd_t = WSAPOLLFD;
#else
using socket_t = int;
constexpr socket_t kNoSocket = -1;
using pollfd_t = pollfd;
#endif

// Starts Winsock once per process; nothing elsewhere.
void EnsureSocketsStarted();

int LastSocketError();
bool WouldBlock(int pError);
std::system_error SocketError(int pError, const std::string& pWhat);

void CloseSocket(socket_t pSocket);
void ShutdownSocket(socket_t pSocket);
bool SetNonBlocking(socket_t pSocket);
void SetNoDelay(socket_t pSocket);

// Waits up to pTimeoutMs (-1: without limit) for one socket; returns the revents, 0 on timeout.
int PollOne(socket_t pSocket, short pEvents, int pTimeoutMs);

// recv and send without blocking: > 0 bytes moved, 0 peer closed (recv only), < 0 error; the
// error code is left in LastSocketError().
long RecvSome(socket_t pSocket, void* pBuffer, size_t pSize);
long SendSome(socket_t pSocket, const void* pBuffer, size_t pSize);

} // namespace vx::net
