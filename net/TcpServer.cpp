#include "TcpServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#ifndef _WIN32
#include <cerrno>
#include <netinet/in.h>
#endif

namespace vx::net {

namespace {

constexpr int kBacklog = 15;
// Blocking waits run in slices so that a stopping server is noticed even by a reader whose
// socket the system did not wake.
constexpr int kSliceMs = 100;

} // namespace

// ---- TTcpConnection -------------------------------------------------------------------------

TTcpConnection::TTcpConnection(socket_t pSocket, const std::atomic<bool>& pStopping)
    : FSocket(pSocket), FStopping(pStopping) {}

TTcpConnection::~TTcpConnection() {
    CloseSocket(FSocket);
}

void TTcpConnection::Disconnect() {
    if (FOpen.exchange(false)) ShutdownSocket(FSocket);
}

bool TTcpConnection::Fill(int pTimeoutMs) {
    if (!FOpen) return false;
    if (FReadPos == FInput.size()) {
        FInput.clear();
        FReadPos = 0;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(pTimeoutMs);
    for (;;) {
        if (FStopping) Disconnect();
        if (!FOpen) return false;
        int wait = kSliceMs;
        if (pTimeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            wait = static_cast<int>(std::clamp<long long>(left, 0, kSliceMs));
        }
        if (PollOne(FSocket, POLLIN, wait) != 0) {
            char buf[4096];
            const long n = RecvSome(FSocket, buf, sizeof buf);
            if (n > 0) {
                FInput.append(buf, static_cast<size_t>(n));
                return true;
            }
            if (n == 0 || !WouldBlock(LastSocketError())) {
                Disconnect();
                return false;
            }
        }
        if (pTimeoutMs >= 0 && clock::now() >= deadline) return false;
    }
}

void TTcpConnection::CheckForDataOnSource(int pTimeoutMs) {
    if (InputBufferIsEmpty()) Fill(pTimeoutMs);
}

std::string TTcpConnection::TakeInputBuffer() {
    std::string taken = FInput.substr(FReadPos);
    FInput.clear();
    FReadPos = 0;
    return taken;
}

int TTcpConnection::ReadByte() {
    if (InputBufferIsEmpty() && !Fill(-1)) return -1;
    return static_cast<unsigned char>(FInput[FReadPos++]);
}

bool TTcpConnection::ReadBytes(uint8_t* pDest, size_t pCount) {
    while (pCount > 0) {
        if (InputBufferIsEmpty() && !Fill(-1)) return false;
        const size_t n = std::min(pCount, FInput.size() - FReadPos);
        std::memcpy(pDest, FInput.data() + FReadPos, n);
        FReadPos += n;
        pDest += n;
        pCount -= n;
    }
    return true;
}

bool TTcpConnection::Write(const void* pData, size_t pSize) {
    std::lock_guard guard(FWriteLock);
    if (!FOpen) return false;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    auto p = static_cast<const char*>(pData);
    while (pSize > 0) {
        const long n = SendSome(FSocket, p, pSize);
        if (n > 0) {
            p += n;
            pSize -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && !WouldBlock(LastSocketError())) {
            Disconnect();
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            Disconnect();
            return false;
        }
        PollOne(FSocket, POLLOUT, static_cast<int>(std::min<long long>(left, kSliceMs)));
    }
    return true;
}

// ---- TTcpServer -----------------------------------------------------------------------------

TTcpServer::TTcpServer() {
    EnsureSocketsStarted();
}

TTcpServer::~TTcpServer() {
    Deactivate();
}

socket_t TTcpServer::Listen(int pFamily, uint16_t pPort) {
    const socket_t s = socket(pFamily, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket) {
        const int err = LastSocketError();
#ifdef _WIN32
        if (pFamily == AF_INET6 && err == WSAEAFNOSUPPORT) return kNoSocket;
#else
        if (pFamily == AF_INET6 && err == EAFNOSUPPORT) return kNoSocket;
#endif
        throw SocketError(err, "socket");
    }
    int on = 1;
#ifndef _WIN32
    // On POSIX this only lets a restarted server bind over connections still in TIME_WAIT; a port
    // with a live listener stays refused. (Windows gives the option another meaning: not set.)
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    int bound;
    if (pFamily == AF_INET6) {
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(pPort);
        bound = bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(pPort);
        bound = bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    if (bound != 0 || listen(s, kBacklog) != 0) {
        const int err = LastSocketError();
        CloseSocket(s);
        throw SocketError(err, "Could not bind socket to port " + std::to_string(pPort));
    }
    SetNonBlocking(s);
    return s;
}

void TTcpServer::Activate() {
    if (FActive) return;
    FStopping = false;
    try {
        const socket_t v4 = Listen(AF_INET, DefaultPort);
        FListeners.push_back(v4);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(v4, reinterpret_cast<sockaddr*>(&a), &len);
        FBoundPort = ntohs(a.sin_port);
        if (const socket_t v6 = Listen(AF_INET6, FBoundPort); v6 != kNoSocket) FListeners.push_back(v6);
    } catch (...) {
        for (socket_t s : FListeners)
            CloseSocket(s);
        FListeners.clear();
        throw;
    }
    FActive = true;
    for (socket_t s : FListeners)
        FAcceptors.emplace_back([this, s] { AcceptLoop(s); });
}

void TTcpServer::AcceptLoop(socket_t pListener) {
    while (!FStopping) {
        ReapWorkers(false);
        if (PollOne(pListener, POLLIN, kSliceMs) == 0) continue;
        const socket_t s = accept(pListener, nullptr, nullptr);
        if (s == kNoSocket) continue;
        SetNoDelay(s);
        SetNonBlocking(s);
        auto conn = std::make_shared<TTcpConnection>(s, FStopping);
        {
            std::lock_guard guard(FConnectionsLock);
            FConnections.push_back(conn);
        }
        std::lock_guard guard(FWorkersLock);
        auto& worker = *FWorkers.emplace_back(std::make_unique<TWorker>());
        worker.Thread = std::thread([this, conn, &worker] { RunConnection(conn, worker); });
    }
}

void TTcpServer::RunConnection(const TConnectionPtr& pConn, TWorker& pWorker) {
    // An error escaping a handler ends this connection only.
    try {
        DoConnect(*pConn);
        while (pConn->Connected() && DoExecute(*pConn)) {
        }
    } catch (...) {
    }
    try {
        DoDisconnect(*pConn);
    } catch (...) {
    }
    pConn->Disconnect();
    {
        std::lock_guard guard(FConnectionsLock);
        std::erase(FConnections, pConn);
    }
    pWorker.Done = true;
}

void TTcpServer::ReapWorkers(bool pAll) {
    std::vector<std::unique_ptr<TWorker>> finished;
    {
        std::lock_guard guard(FWorkersLock);
        auto split = std::stable_partition(FWorkers.begin(), FWorkers.end(),
                                           [pAll](const auto& w) { return !(pAll || w->Done); });
        std::move(split, FWorkers.end(), std::back_inserter(finished));
        FWorkers.erase(split, FWorkers.end());
    }
    for (auto& w : finished)
        if (w->Thread.joinable()) w->Thread.join();
}

void TTcpServer::Deactivate() {
    if (!FActive.exchange(false)) return;
    FStopping = true;
    for (auto& t : FAcceptors)
        t.join();
    FAcceptors.clear();
    for (socket_t s : FListeners)
        CloseSocket(s);
    FListeners.clear();
    {
        std::lock_guard guard(FConnectionsLock);
        for (auto& c : FConnections)
            c->Disconnect();
    }
    ReapWorkers(true);
}

void TTcpServer::DoConnect(TTcpConnection& pConn) {
    if (OnConnect) OnConnect(pConn);
}

bool TTcpServer::DoExecute(TTcpConnection& pConn) {
    if (OnExecute) OnExecute(pConn);
    return pConn.Connected();
}

void TTcpServer::DoDisconnect(TTcpConnection& pConn) {
    if (OnDisconnect) OnDisconnect(pConn);
}

} // namespace vx::net
