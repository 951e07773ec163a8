/*
 * Puts Winsock and POSIX sockets behind one set of functions, with one implementation for each
 * platform and a shared part after them. Transfers are meant to be tried first: RecvSome or
 * SendSome returns a negative number, WouldBlock tells from LastSocketError whether that only
 * means "not now", and TSocketWaiter::Wait then sleeps until trying again makes sense. Wake ends
 * such a wait from another thread. Errors are read through LastSocketError right after the failing
 * call, before another call can replace them.
 */
#include "Sockets.h"

#ifdef _WIN32
#include <mstcpip.h>
#include <mutex>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace vx::net {

#ifdef _WIN32

void EnsureSocketsStarted() {
    static std::once_flag once;
    // Threads that arrive together wait here until WSAStartup has finished.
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
bool OutOfDescriptors(int pError) {
    return pError == WSAEMFILE || pError == WSAENOBUFS;
}
void CloseSocket(socket_t pSocket) {
    closesocket(pSocket);
}
// Ends both directions but keeps the handle, so its number cannot be given to a new socket before
// CloseSocket.
void ShutdownSocket(socket_t pSocket) {
    shutdown(pSocket, SD_BOTH);
}

bool SetNonBlocking(socket_t pSocket) {
    u_long on = 1;
    return ioctlsocket(pSocket, FIONBIO, &on) == 0;
}

void SetKeepAlive(socket_t pSocket, int pIdleS, int pIntervalS, int) {
    // Windows takes the probe count from the system (10 since Vista); idle and interval are ours.
    tcp_keepalive values{1, static_cast<ULONG>(pIdleS) * 1000, static_cast<ULONG>(pIntervalS) * 1000};
    DWORD returned = 0;
    WSAIoctl(pSocket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr);
}

// Returns the events that occurred, which can include errors and hang-ups not asked for, or 0 on a
// timeout and on a failure alike.
int PollOne(socket_t pSocket, short pEvents, int pTimeoutMs) {
    WSAPOLLFD p{pSocket, pEvents, 0};
    const int n = WSAPoll(&p, 1, pTimeoutMs);
    return n > 0 ? p.revents : 0;
}

// Winsock has no flag to keep a single call from blocking, so the socket itself must be
// non-blocking, through SetNonBlocking or a TSocketWaiter. A result of 0 means the peer closed its
// side.
long RecvSome(socket_t pSocket, void* pBuffer, size_t pSize) {
    return recv(pSocket, static_cast<char*>(pBuffer), static_cast<int>(pSize), 0);
}

long SendSome(socket_t pSocket, const void* pBuffer, size_t pSize) {
    return send(pSocket, static_cast<const char*>(pBuffer), static_cast<int>(pSize), 0);
}

// Network events are edge-triggered here (FD_READ comes again only after a recv, FD_WRITE only
// after a send that would have blocked), which suits callers that always try before they wait.
TSocketWaiter::TSocketWaiter(socket_t pSocket, bool pListener)
    : FSocket(pSocket), FSocketEvent(WSACreateEvent()), FWakeEvent(WSACreateEvent()) {
    if (FSocketEvent == WSA_INVALID_EVENT || FWakeEvent == WSA_INVALID_EVENT) {
        // The error is taken before the closing calls can change it. The destructor does not run
        // for a constructor that throws, so the event that was created is closed here.
        const int err = LastSocketError();
        if (FSocketEvent != WSA_INVALID_EVENT) WSACloseEvent(FSocketEvent);
        if (FWakeEvent != WSA_INVALID_EVENT) WSACloseEvent(FWakeEvent);
        throw SocketError(err, "WSACreateEvent");
    }
    WSAEventSelect(FSocket, FSocketEvent, pListener ? FD_ACCEPT : FD_READ | FD_WRITE | FD_CLOSE);
}

TSocketWaiter::~TSocketWaiter() {
    WSACloseEvent(FSocketEvent);
    WSACloseEvent(FWakeEvent);
}

// The write flag has no use here, since FD_WRITE is always among a connection's events. True does
// not tell a socket event from a Wake, so callers try the socket and check their own stop flag.
bool TSocketWaiter::Wait(bool, int pTimeoutMs) {
    const WSAEVENT events[2] = {FSocketEvent, FWakeEvent};
    const DWORD r = WSAWaitForMultipleEvents(
        2, events, FALSE, pTimeoutMs < 0 ? WSA_INFINITE : static_cast<DWORD>(pTimeoutMs), FALSE);
    if (r == WSA_WAIT_TIMEOUT) return false;
    WSANETWORKEVENTS happened;
    // Enumerating also resets the socket's event. Both events are manual-reset: one left set would
    // make the next Wait return at once.
    WSAEnumNetworkEvents(FSocket, FSocketEvent, &happened);
    WSAResetEvent(FWakeEvent);
    return true;
}

void TSocketWaiter::Wake() {
    WSASetEvent(FWakeEvent);
}

#else

void EnsureSocketsStarted() {}
int LastSocketError() {
    return errno;
}
bool WouldBlock(int pError) {
    return pError == EAGAIN || pError == EWOULDBLOCK || pError == EINTR;
}
// Covers the limit of the process (EMFILE), that of the whole system (ENFILE) and a lack of memory
// for the socket.
bool OutOfDescriptors(int pError) {
    return pError == EMFILE || pError == ENFILE || pError == ENOBUFS || pError == ENOMEM;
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

void SetKeepAlive(socket_t pSocket, int pIdleS, int pIntervalS, int pCount) {
    int on = 1;
    setsockopt(pSocket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(pSocket, IPPROTO_TCP, TCP_KEEPIDLE, &pIdleS, sizeof pIdleS);
    setsockopt(pSocket, IPPROTO_TCP, TCP_KEEPINTVL, &pIntervalS, sizeof pIntervalS);
    setsockopt(pSocket, IPPROTO_TCP, TCP_KEEPCNT, &pCount, sizeof pCount);
    // Keep-alive only probes an idle link; data the peer never acknowledges (a reply sent just
    // before the link died) is retransmitted for many minutes. Bound that by the same time.
    const unsigned int userTimeoutMs = static_cast<unsigned int>(pIdleS + pIntervalS * pCount) * 1000;
    setsockopt(pSocket, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

int PollOne(socket_t pSocket, short pEvents, int pTimeoutMs) {
    pollfd p{pSocket, pEvents, 0};
    const int n = poll(&p, 1, pTimeoutMs);
    return n > 0 ? p.revents : 0;
}

long RecvSome(socket_t pSocket, void* pBuffer, size_t pSize) {
    return recv(pSocket, pBuffer, pSize, MSG_DONTWAIT);
}

long SendSome(socket_t pSocket, const void* pBuffer, size_t pSize) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error; without it SIGPIPE would by
    // default end the process.
    return send(pSocket, pBuffer, pSize, MSG_NOSIGNAL | MSG_DONTWAIT);
}

TSocketWaiter::TSocketWaiter(socket_t pSocket, bool)
    : FSocket(pSocket), FWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (FWakeFd < 0) throw SocketError(errno, "eventfd");
}

TSocketWaiter::~TSocketWaiter() {
    if (FWakeFd >= 0) close(FWakeFd);
}

bool TSocketWaiter::Wait(bool pWrite, int pTimeoutMs) {
    // POLLOUT is asked for only when there is something to send: a connected socket with room in
    // its buffer is writable all the time, and poll would return at once over and over.
    pollfd fds[2] = {{FSocket, static_cast<short>(POLLIN | (pWrite ? POLLOUT : 0)), 0}, {FWakeFd, POLLIN, 0}};
    const int n = poll(fds, FWakeFd >= 0 ? 2 : 1, pTimeoutMs);
    // Only a timeout gives false. An interrupted poll gives true, and the caller just tries again.
    if (n == 0) return false;
    if (fds[1].revents & POLLIN) {
        uint64_t count;
        // Reading sets the counter back to zero, so several Wakes end one Wait, and a Wake that
        // came before the Wait still ends it.
        [[maybe_unused]] const auto r = read(FWakeFd, &count, sizeof count);
    }
    return true;
}

void TSocketWaiter::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto r = write(FWakeFd, &one, sizeof one);
}

#endif

// Leaves the socket non-blocking, and open on failure: closing it is up to the caller.
bool ConnectWithin(socket_t pSocket, const sockaddr_storage& pAddress, int pTimeoutMs) {
    SetNonBlocking(pSocket);
    const socklen_t size = pAddress.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (connect(pSocket, reinterpret_cast<const sockaddr*>(&pAddress), size) == 0) return true;
    const int err = LastSocketError();
#ifdef _WIN32
    if (err != WSAEWOULDBLOCK) return false;
#else
    if (err != EINPROGRESS) return false;
#endif
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(pSocket, &writable);
    // Windows reports a failed connection in this set, whereas POSIX systems mark the socket
    // writable.
    FD_SET(pSocket, &failed);
    // 1500 ms becomes 1 s and 500000 µs.
    timeval limit{pTimeoutMs / 1000, (pTimeoutMs % 1000) * 1000};
    if (select(static_cast<int>(pSocket) + 1, nullptr, &writable, &failed, &limit) <= 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // Writable alone does not prove a connection, as a refused one can be writable too; the
    // pending error decides.
    getsockopt(pSocket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return error == 0 && FD_ISSET(pSocket, &writable);
}

// Returns the exception for the caller to throw.
std::system_error SocketError(int pError, const std::string& pWhat) {
    return std::system_error(pError, std::system_category(), pWhat);
}

void SetNoDelay(socket_t pSocket) {
    int on = 1;
    setsockopt(pSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

std::string MachineName() {
    // One byte is held back from gethostname, so the name ends in a zero even if it was cut short.
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::string HostText(const sockaddr_storage& pAddress) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (pAddress.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(pAddress).sin6_addr, host, sizeof host);
    else
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(pAddress).sin_addr, host, sizeof host);
    return host;
}

std::string AddressText(const sockaddr_storage& pAddress) {
    if (pAddress.ss_family == AF_INET6)
        return "[" + HostText(pAddress) +
               "]:" + std::to_string(ntohs(reinterpret_cast<const sockaddr_in6&>(pAddress).sin6_port));
    return HostText(pAddress) + ":" +
           std::to_string(ntohs(reinterpret_cast<const sockaddr_in&>(pAddress).sin_port));
}

} // namespace vx::net
