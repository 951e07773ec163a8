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
using socklen_t = int;
#else
using socket_t = int;
constexpr socket_t kNoSocket = -1;
#endif

// Starts Winsock once per process; nothing elsewhere.
void EnsureSocketsStarted();

int LastSocketError();
bool WouldBlock(int pError);
// Out of descriptors or handles: worth waiting for, not worth giving up over.
bool OutOfDescriptors(int pError);
std::system_error SocketError(int pError, const std::string& pWhat);

void CloseSocket(socket_t pSocket);
void ShutdownSocket(socket_t pSocket);
bool SetNonBlocking(socket_t pSocket);
void SetNoDelay(socket_t pSocket);
// Probes an idle peer after pIdleS seconds, pCount times pIntervalS apart, so a headset whose
// link died is noticed in under half a minute instead of the system's two hours.
void SetKeepAlive(socket_t pSocket, int pIdleS, int pIntervalS, int pCount);

// Waits up to pTimeoutMs (-1: without limit) for one socket; returns the revents, 0 on timeout.
int PollOne(socket_t pSocket, short pEvents, int pTimeoutMs);

// recv and send without blocking: > 0 bytes moved, 0 peer closed (recv only), < 0 error; the
// error code is left in LastSocketError().
long RecvSome(socket_t pSocket, void* pBuffer, size_t pSize);
long SendSome(socket_t pSocket, const void* pBuffer, size_t pSize);

// Connects pSocket (made non-blocking here) to pAddress, waiting at most pTimeoutMs; false when
// refused, unreachable or too slow.
bool ConnectWithin(socket_t pSocket, const sockaddr_storage& pAddress, int pTimeoutMs);

// "192.0.2.7:50000" or "[2001:db8::7]:50000".
std::string AddressText(const sockaddr_storage& pAddress);
// The address alone: "192.0.2.7", "2001:db8::7".
std::string HostText(const sockaddr_storage& pAddress);
// This machine's name, as the network knows it ("" where the system does not say).
std::string MachineName();

// Sleeps until its socket can be read (or written, or accepted from), or until another thread
// calls Wake. No periodic wake-ups: an idle waiter costs nothing. Owns the wake signal (an
// eventfd, or a Winsock event); on Windows it also selects the socket's network events, which
// makes the socket non-blocking.
class TSocketWaiter {
public:
    explicit TSocketWaiter(socket_t pSocket, bool pListener = false);
    ~TSocketWaiter();
    TSocketWaiter(const TSocketWaiter&) = delete;
    TSocketWaiter& operator=(const TSocketWaiter&) = delete;

    // pTimeoutMs -1 waits without limit. Returns false when the time ran out. The caller tries
    // its operation again after every return: readiness is a hint, the socket call decides.
    bool Wait(bool pWrite, int pTimeoutMs = -1);
    // Any thread. A wake that comes before the Wait still ends it.
    void Wake();

private:
    socket_t FSocket;
#ifdef _WIN32
    WSAEVENT FSocketEvent;
    WSAEVENT FWakeEvent;
#else
    int FWakeFd;
#endif
};

} // namespace vx::net
