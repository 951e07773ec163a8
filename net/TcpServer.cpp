#include "TcpServer.h"

#include "Tls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <stdexcept>

#ifndef _WIN32
#include <arpa/inet.h>
#include <cerrno>
#endif

namespace vx::net {

namespace {

// Headsets that reconnect together after a Wi-Fi drop, or a port scan, must not find the queue
// of half-open connections full: let the system size it (it caps the value itself).
constexpr int kBacklog = SOMAXCONN;

using clock = std::chrono::steady_clock;

// Milliseconds left until pDeadline, rounded up so that a wait never ends just short of it and
// turns into a spin of zero-length waits.
int MsUntil(clock::time_point pDeadline) {
    // 1 microsecond left gives 1 ms, 1500 give 2 ms. The cap at 1 << 30 keeps a far deadline
    // within int.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(pDeadline - clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>((left + 999) / 1000, 1 << 30));
}

// The connection of pCandidates that gives way first: the one there longest.
TConnectionPtr Oldest(const std::vector<TConnectionPtr>& pCandidates) {
    TConnectionPtr oldest;
    for (const TConnectionPtr& c : pCandidates)
        if (!oldest || c->EnrolledAt < oldest->EnrolledAt) oldest = c;
    return oldest;
}

// Of pCandidates, those of the address (IPv6 /64) that has the most of them.
std::vector<TConnectionPtr> OfTheBusiestGroup(const std::vector<TConnectionPtr>& pCandidates) {
    std::map<std::string, std::vector<TConnectionPtr>> byGroup;
    for (const TConnectionPtr& c : pCandidates)
        byGroup[PeerGroup(c->PeerAddress())].push_back(c);
    std::vector<TConnectionPtr> busiest;
    for (auto& [group, members] : byGroup)
        if (members.size() > busiest.size() ||
            (members.size() == busiest.size() && Oldest(members)->EnrolledAt < Oldest(busiest)->EnrolledAt))
            busiest = std::move(members);
    return busiest;
}

} // namespace

bool ParseAddress(const std::string& pText, uint16_t pPort, sockaddr_storage& pOut) {
    pOut = {};
    auto& v4 = reinterpret_cast<sockaddr_in&>(pOut);
    if (inet_pton(AF_INET, pText.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(pPort);
        return true;
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(pOut);
    if (inet_pton(AF_INET6, pText.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(pPort);
        return true;
    }
    return false;
}

std::string PeerGroup(const sockaddr_storage& pAddress) {
    if (pAddress.ss_family != AF_INET6) return HostText(pAddress);
    const auto& bytes = reinterpret_cast<const sockaddr_in6&>(pAddress).sin6_addr.s6_addr;
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(std::begin(kMapped), std::end(kMapped), bytes)) {
        sockaddr_storage v4{};
        auto& a = reinterpret_cast<sockaddr_in&>(v4);
        a.sin_family = AF_INET;
        std::memcpy(&a.sin_addr, bytes + 12, 4);
        return HostText(v4);
    }
    char prefix[32];
    // Only the first 8 of the 16 bytes go in: 2001:db8:1:2::7 becomes 2001:0db8:0001:0002::/64, a
    // key to compare, not an address to connect to.
    std::snprintf(prefix, sizeof prefix, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
    return prefix;
}

// ---- TTcpConnection -------------------------------------------------------------------------

TTcpConnection::TTcpConnection(socket_t pSocket, const sockaddr_storage& pPeer)
    : FSocket(pSocket), FPeer(pPeer), FPeerText(AddressText(pPeer)), FPeerHost(HostText(pPeer)),
      FWaiter(pSocket) {}

uint64_t TTcpConnection::NextId() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

TTcpConnection::~TTcpConnection() {
    // Disconnect only shuts the socket down; closing waits until here, so the descriptor cannot be
    // reused for another peer while a thread still holds this connection.
    CloseSocket(FSocket);
}

void TTcpConnection::Disconnect() {
    // The exchange lets just one of several racing callers shut the socket down. Input already
    // buffered stays, so Connected can remain true until it is read.
    if (FOpen.exchange(false)) {
        ShutdownSocket(FSocket);
        FWaiter.Wake();
    }
}

// A reset instead of a FIN: the megabytes the peer never read are thrown away at once rather
// than kept in the system's buffers until it reads them or the link times out.
void TTcpConnection::Drop() {
    // Linger with a zero time makes the later close, in the destructor, send the reset.
    linger reset{1, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    Disconnect();
}

void TTcpConnection::Abort() {
    Disconnect();
    // Without this, Connected would stay true and RunConnection would keep handing the rest to
    // DoExecute. FInput has no lock, so only the connection's own thread may do it.
    FInput.clear();
    FReadPos = 0;
}

bool TTcpConnection::Send(std::string_view pBytes) {
    std::unique_lock guard(FOutputLock);
    return SendLocked(pBytes, guard);
}

// The tag changes under the output lock, before the bytes go out: a sender that sees the new tag
// queues behind them, so nothing can overtake them.
bool TTcpConnection::SendWithTag(std::string_view pBytes, int pTag) {
    std::unique_lock guard(FOutputLock);
    Tag = pTag;
    return SendLocked(pBytes, guard);
}

bool TTcpConnection::SendLocked(std::string_view pBytes, std::unique_lock<std::mutex>& pGuard) {
    if (!FOpen) return false;
    std::string cipher;
    if (FTls) {
        if (!FTls->Send(pBytes, cipher)) {
            Disconnect();
            return false;
        }
        pBytes = cipher; // nothing yet while the handshake is under way: it goes out behind it
        if (pBytes.empty()) return true;
    }
    if (FOutputPos == FOutput.size()) {
        // Nothing queued: straight to the socket, which is what almost every reply does.
        const long n = SendSome(FSocket, pBytes.data(), pBytes.size());
        if (n == static_cast<long>(pBytes.size())) return true;
        if (n > 0) pBytes.remove_prefix(static_cast<size_t>(n));
        if (n < 0 && !WouldBlock(LastSocketError())) {
            Disconnect();
            return false;
        }
    }
    if (FOutput.size() - FOutputPos + pBytes.size() > kMaxQueuedBytes) {
        Drop();
        return false;
    }
    FOutput.append(pBytes);
    pGuard.unlock();
    FWaiter.Wake();
    return true;
}

bool TTcpConnection::Flush() {
    std::lock_guard guard(FOutputLock);
    // An error ends the connection and with it this loop, and the rest of the queue is discarded.
    // Disconnect does not take FOutputLock, so calling it here cannot deadlock.
    while (FOutputPos < FOutput.size() && FOpen) {
        const long n = SendSome(FSocket, FOutput.data() + FOutputPos, FOutput.size() - FOutputPos);
        if (n > 0) {
            FOutputPos += static_cast<size_t>(n);
        } else if (n < 0 && WouldBlock(LastSocketError())) {
            return true;
        } else {
            Disconnect();
        }
    }
    FOutput.clear();
    FOutputPos = 0;
    return false;
}

void TTcpConnection::StartTls(std::shared_ptr<const TTlsContext> pContext) {
    const std::string early(InputBuffer());
    FInput.clear();
    FReadPos = 0;
    {
        std::lock_guard guard(FOutputLock);
        FTls = std::make_unique<TTlsStream>(std::move(pContext));
    }
    FSecure = true;
    if (!early.empty()) Take(early.data(), early.size());
}

bool TTcpConnection::Take(const char* pBytes, size_t pCount) {
    if (!FTls) {
        FInput.append(pBytes, pCount);
        return true;
    }
    std::string plain;
    bool ok;
    {
        std::string cipher;
        std::lock_guard guard(FOutputLock);
        ok = FTls->Receive(std::string_view(pBytes, pCount), plain, cipher);
        // The handshake's answers are a few KiB at most, and go out before anything else queued.
        FOutput.append(cipher);
        if (!ok) FTlsError = FTls->Error();
    }
    FInput.append(plain);
    if (!ok) {
        Flush(); // the alert that says why, where the socket takes it
        Disconnect();
    }
    return !plain.empty();
}

void TTcpConnection::AbortAfterSending(int pTimeoutMs) {
    if (std::lock_guard guard(FOutputLock); FTls && FOpen) {
        std::string cipher;
        FTls->Close(cipher);
        FOutput.append(cipher);
    }
    const auto deadline = clock::now() + std::chrono::milliseconds(pTimeoutMs);
    while (FOpen && Flush()) {
        const int left = MsUntil(deadline);
        if (left == 0 || !FWaiter.Wait(true, left)) break;
    }
    Abort();
}

// Input that is already there costs one recv.
bool TTcpConnection::WaitForInput(int pTimeoutMs) {
    if (FReadPos == FInput.size()) {
        FInput.clear();
        FReadPos = 0;
    }
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(pTimeoutMs, 0));
    // A read that came back short took all there was: the socket is waited on before it is read
    // again, rather than asked once more for nothing (one system call a message).
    bool read = !FDrained || pTimeoutMs == 0;
    for (;;) {
        const bool pending = Flush();
        if (!FOpen) return false;
        if (read) {
            char buf[4096];
            const long n = RecvSome(FSocket, buf, sizeof buf);
            if (n > 0) {
                FLastHeard = clock::now().time_since_epoch().count();
                FDrained = static_cast<size_t>(n) < sizeof buf;
                if (Take(buf, static_cast<size_t>(n))) return true;
                // A TLS handshake's bytes, which decrypt to nothing: its answer goes out on the
                // next pass, and the socket is read again if the last read did not drain it.
                if (!FOpen) return false;
                read = !FDrained;
                continue;
            }
            if (n == 0 || !WouldBlock(LastSocketError())) {
                Disconnect();
                return false;
            }
        }
        read = true;
        int wait = -1;
        if (pTimeoutMs >= 0 && (wait = MsUntil(deadline)) == 0) return false;
        const bool checked = pTimeoutMs < 0 && WhileQuiet;
        if (checked) wait = kQuietCheckMs;
        // A time-out shows as no time left on the next pass.
        if (!FWaiter.Wait(pending, wait) && checked) WhileQuiet(*this);
    }
}

int TTcpConnection::ReadByte() {
    if (InputBufferIsEmpty() && !WaitForInput(-1)) return -1;
    // The cast keeps a 0xFF byte at 255, distinct from the -1 that means the end.
    return static_cast<unsigned char>(FInput[FReadPos++]);
}

bool TTcpConnection::ReadBytes(uint8_t* pDest, size_t pCount) {
    while (pCount > 0) {
        if (InputBufferIsEmpty() && !WaitForInput(-1)) return false;
        // With 4 bytes buffered and 10 wanted, 4 are copied now and 6 later. If the connection
        // ends in between, pDest is left partly filled.
        const size_t n = std::min(pCount, FInput.size() - FReadPos);
        std::memcpy(pDest, FInput.data() + FReadPos, n);
        FReadPos += n;
        pDest += n;
        pCount -= n;
    }
    return true;
}

// ---- TTcpServer -----------------------------------------------------------------------------

TTcpServer::TTcpServer() {
    EnsureSocketsStarted();
}

TTcpServer::~TTcpServer() {
    // A derived class's overrides are already gone here, so a class that overrides the Do methods
    // must call Deactivate in its own destructor, while its connection threads can still use them.
    Deactivate();
}

socket_t TTcpServer::Listen(const sockaddr_storage& pAddress) {
    const int family = pAddress.ss_family;
    const uint16_t port = ntohs(reinterpret_cast<const sockaddr_in&>(pAddress).sin_port);
    const socket_t s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket) {
        const int err = LastSocketError();
#ifdef _WIN32
        // A system without IPv6 is no failure when both wildcards are wanted: Activate goes on
        // with IPv4 alone. An IPv6 BindAddress still throws.
        if (family == AF_INET6 && BindAddress.empty() && err == WSAEAFNOSUPPORT) return kNoSocket;
#else
        if (family == AF_INET6 && BindAddress.empty() && err == EAFNOSUPPORT) return kNoSocket;
#endif
        throw SocketError(err, "socket");
    }
    int on = 1;
#ifndef _WIN32
    // On POSIX this only lets a restarted server bind over connections still in TIME_WAIT; a port
    // with a live listener stays refused. (Windows gives the option another meaning: not set.)
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    if (family == AF_INET6)
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on);
    const socklen_t size = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (bind(s, reinterpret_cast<const sockaddr*>(&pAddress), size) != 0 || listen(s, kBacklog) != 0) {
        const int err = LastSocketError();
        CloseSocket(s);
        throw SocketError(err, "Could not bind socket to port " + std::to_string(port));
    }
    SetNonBlocking(s);
    return s;
}

void TTcpServer::Activate() {
    // StopListening leaves FActive set, so a server that only stopped listening needs a Deactivate
    // before it can be activated again.
    if (FActive) return;
    FStopping = false;
    std::vector<sockaddr_storage> addresses(1);
    if (BindAddress.empty()) {
        ParseAddress("0.0.0.0", DefaultPort, addresses[0]);
    } else if (!ParseAddress(BindAddress, DefaultPort, addresses[0])) {
        throw std::invalid_argument("BindAddress \"" + BindAddress + "\" is not an IPv4 or IPv6 address");
    }
    try {
        const socket_t first = Listen(addresses[0]);
        FListeners.push_back(std::make_unique<TListener>(TListener{first, nullptr}));
        // With DefaultPort 0 the system picks a port, say 50123; reading it back lets the IPv6
        // listener bind to the same one.
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        getsockname(first, reinterpret_cast<sockaddr*>(&bound), &len);
        FBoundPort = ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
        if (BindAddress.empty()) {
            sockaddr_storage v6;
            ParseAddress("::", FBoundPort, v6);
            if (const socket_t s = Listen(v6); s != kNoSocket)
                FListeners.push_back(std::make_unique<TListener>(TListener{s, nullptr}));
        }
    } catch (...) {
        for (auto& l : FListeners)
            CloseSocket(l->Socket);
        FListeners.clear();
        throw;
    }
    FActive = true;
    // Threads start only after the binds are done, so the cleanup above has none to stop. Each
    // needs its Waiter in place first.
    for (auto& l : FListeners) {
        l->Waiter = std::make_unique<TSocketWaiter>(l->Socket, true);
        FAcceptors.emplace_back([this, &l = *l] { AcceptLoop(l); });
    }
}

void TTcpServer::Pause(int pMs) {
    std::unique_lock guard(FStopLock);
    FStopSignal.wait_for(guard, std::chrono::milliseconds(pMs), [this] { return FStopping.load(); });
}

void TTcpServer::AcceptLoop(TListener& pListener) {
    int backoffMs = 0;
    while (!FStopping) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const socket_t s = accept(pListener.Socket, reinterpret_cast<sockaddr*>(&peer), &len);
        if (s == kNoSocket) {
            const int err = LastSocketError();
            if (OutOfDescriptors(err)) {
                // The peer stays in the backlog until a descriptor is free again; retrying at once
                // would spin on the same error.
                backoffMs = std::clamp(backoffMs * 2, 10, 1000);
                // Repeated failures wait 10, 20, 40 and so on up to 1000 ms; a successful accept
                // starts over. Stopping the server cuts the pause short.
                Pause(backoffMs);
            } else if (WouldBlock(err)) {
                pListener.Waiter->Wait(false);
            }
            continue; // anything else (a peer that reset before we took it) concerns that peer only
        }
        backoffMs = 0;
        ReapWorkers(false);
        try {
            Admit(s, peer);
        } catch (...) {
            // Out of memory or threads for this one peer: the server itself goes on.
        }
    }
}

void TTcpServer::Refuse(const sockaddr_storage& pPeer, const std::string& pWhy, const std::string& pDetail) {
    if (OnRefused) OnRefused(pPeer, pWhy, pDetail);
}

void TTcpServer::Admit(socket_t pSocket, const sockaddr_storage& pPeer) {
    if (std::string why = PeerCheck ? PeerCheck(pPeer) : std::string(); !why.empty()) {
        CloseSocket(pSocket);
        Refuse(pPeer, why);
        return;
    }
    int pendingThere = 0;
    const std::string group = PeerGroup(pPeer);
    TConnectionPtr makesRoom;
    {
        std::lock_guard guard(FConnectionsLock);
        std::vector<TConnectionPtr> pending;
        for (const TConnectionPtr& c : FConnections)
            if (!c->Enrolled && c->SocketOpen()) {
                pending.push_back(c);
                pendingThere += PeerGroup(c->PeerAddress()) == group;
            }
        // A pool that is full makes room: the oldest connection of the address that holds the most
        // gives way, so no number of addresses keeps a headset out for long.
        if (MaxPending > 0 && static_cast<int>(pending.size()) >= MaxPending &&
            !(MaxPendingPerAddress > 0 && pendingThere >= MaxPendingPerAddress))
            makesRoom = Oldest(OfTheBusiestGroup(pending));
    }
    if (MaxPendingPerAddress > 0 && pendingThere >= MaxPendingPerAddress) {
        CloseSocket(pSocket);
        Refuse(pPeer, "already " + std::to_string(MaxPendingPerAddress) +
                          " connections from that address on their way in");
        return;
    }
    if (makesRoom) {
        makesRoom->Disconnect();
        Refuse(makesRoom->PeerAddress(),
               "on its way in the longest, from the address with the most on their way in, "
               "when the pool of " +
                   std::to_string(MaxPending) + " was full");
    }
    SetNoDelay(pSocket);
    SetKeepAlive(pSocket, kKeepAliveIdleS, kKeepAliveIntervalS, kKeepAliveProbes);
    TConnectionPtr conn;
    try {
        conn = std::make_shared<TTcpConnection>(pSocket, pPeer);
    } catch (const std::exception& e) {
        CloseSocket(pSocket);
        Refuse(pPeer, std::string("no room for it: ") + e.what());
        return;
    }
    {
        std::lock_guard guard(FConnectionsLock);
        FConnections.push_back(conn);
    }
    auto worker = std::make_unique<TWorker>();
    try {
        worker->Thread = std::thread([this, conn, &w = *worker] { RunConnection(conn, w); });
    } catch (const std::exception& e) {
        {
            std::lock_guard guard(FConnectionsLock);
            std::erase(FConnections, conn);
        }
        conn->Disconnect();
        Refuse(pPeer, std::string("no thread for it: ") + e.what());
        return;
    }
    std::lock_guard guard(FWorkersLock);
    FWorkers.push_back(std::move(worker));
}

std::string TTcpServer::Enrol(TTcpConnection& pConn, bool pWaiting) {
    const std::string group = PeerGroup(pConn.PeerAddress());
    // Twice at most: once as things are, once after a client gave its place.
    for (int attempt = 0;; ++attempt) {
        TConnectionPtr waitingVictim;
        std::vector<TConnectionPtr> silent;
        std::string why;
        {
            std::lock_guard guard(FConnectionsLock);
            int clients = 0, fromThere = 0;
            std::vector<TConnectionPtr> waitingHere, waitingAll, allowedHere, allowedAll;
            for (const TConnectionPtr& c : FConnections) {
                if (!c->Enrolled || c.get() == &pConn || !c->SocketOpen()) continue;
                ++clients;
                const bool here = PeerGroup(c->PeerAddress()) == group;
                fromThere += here;
                (c->Waiting ? waitingAll : allowedAll).push_back(c);
                if (here) (c->Waiting ? waitingHere : allowedHere).push_back(c);
            }
            const bool full = MaxClients > 0 && clients >= MaxClients;
            const bool fullThere = MaxClientsPerAddress > 0 && fromThere >= MaxClientsPerAddress;
            const bool poolFull =
                pWaiting && MaxWaiting > 0 && static_cast<int>(waitingAll.size()) >= MaxWaiting;
            const bool poolFullThere = pWaiting && MaxWaitingPerAddress > 0 &&
                                       static_cast<int>(waitingHere.size()) >= MaxWaitingPerAddress;
            if (!full && !fullThere && !poolFull && !poolFullThere) {
                pConn.Enrolled = true;
                pConn.Waiting = pWaiting;
                pConn.EnrolledAt = std::chrono::steady_clock::now();
                return {};
            }
            why = fullThere ? "already " + std::to_string(MaxClientsPerAddress) +
                                  " clients from that address (MaxClientsPerAddress)"
                  : full          ? "already " + std::to_string(MaxClients) + " clients (MaxClients)"
                  : poolFullThere ? "already " + std::to_string(MaxWaitingPerAddress) +
                                        " clients from that address wait to be allowed"
                                  : "already " + std::to_string(MaxWaiting) + " clients wait to be allowed";
            if (attempt > 0) return why;
            // Who gives way: one of its own address where that has its share, else one of all.
            const bool ownShare = fullThere || poolFullThere;
            const std::vector<TConnectionPtr>& waiting = ownShare ? waitingHere : waitingAll;
            if (!waiting.empty()) {
                // Waiting newcomers make room among the waiting of the busiest address, so that
                // no number of addresses keeps another out; a client allowed to play takes the
                // place of the one waiting longest.
                waitingVictim = pWaiting && !ownShare ? Oldest(OfTheBusiestGroup(waiting)) : Oldest(waiting);
            } else if (!pWaiting && Holds) {
                // No one waits: an allowed client that has been silent a while, never for one waiting.
                const auto idleSince = std::chrono::steady_clock::now() - std::chrono::milliseconds(IdleMs);
                for (const TConnectionPtr& c : ownShare ? allowedHere : allowedAll)
                    if (c->LastHeard() <= idleSince) silent.push_back(c);
            }
        }
        std::sort(silent.begin(), silent.end(), [](const TConnectionPtr& a, const TConnectionPtr& b) {
            return a->LastHeard() < b->LastHeard();
        });
        TConnectionPtr victim = waitingVictim;
        for (const TConnectionPtr& c : silent)
            if (!victim && !Holds(*c)) victim = c;
        if (!victim) return why;
        bool wasWaiting;
        {
            std::lock_guard guard(FConnectionsLock);
            if (!victim->Enrolled) continue; // another newcomer took this one
            victim->Enrolled = false;
            wasWaiting = victim->Waiting;
        }
        const auto silentFor = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - victim->LastHeard());
        victim->Disconnect();
        if (OnMadeRoom) OnMadeRoom(victim->PeerText(), silentFor.count(), pConn, wasWaiting);
    }
}

void TTcpServer::Allowed(TTcpConnection& pConn) {
    std::lock_guard guard(FConnectionsLock);
    pConn.Waiting = false;
    pConn.EnrolledAt = std::chrono::steady_clock::now();
}

void TTcpServer::RunConnection(const TConnectionPtr& pConn, TWorker& pWorker) {
    // An error escaping a handler ends this connection only.
    try {
        DoConnect(*pConn);
        while (pConn->Connected() && DoExecute(*pConn)) {
        }
    } catch (...) {
    }
    // The connection leaves the count before its disconnect is told, so a client that comes back
    // the moment its leaving is logged finds its place free.
    {
        std::lock_guard guard(FConnectionsLock);
        std::erase(FConnections, pConn);
    }
    try {
        DoDisconnect(*pConn);
    } catch (...) {
    }
    pConn->Disconnect();
    // Set last: from here on this thread may be joined and pWorker freed.
    pWorker.Done = true;
}

void TTcpServer::ReapWorkers(bool pAll) {
    std::vector<std::unique_ptr<TWorker>> finished;
    {
        std::lock_guard guard(FWorkersLock);
        // With A done, B running and C done, B stays and A and C move out; pAll moves out all
        // three.
        auto split = std::stable_partition(FWorkers.begin(), FWorkers.end(),
                                           [pAll](const auto& w) { return !(pAll || w->Done); });
        std::move(split, FWorkers.end(), std::back_inserter(finished));
        FWorkers.erase(split, FWorkers.end());
    }
    // Joined after the lock is released, so a slow thread does not keep Admit from storing its
    // worker.
    for (auto& w : finished)
        if (w->Thread.joinable()) w->Thread.join();
}

void TTcpServer::StopListening() {
    {
        std::lock_guard guard(FStopLock);
        if (FStopping) return;
        // Set before the wake, or an accepting thread could wake, see no stop and sleep again.
        FStopping = true;
    }
    FStopSignal.notify_all();
    for (auto& l : FListeners)
        l->Waiter->Wake();
    // Joined before the sockets close, so no thread calls accept on a closed descriptor. PeerCheck
    // runs on such a thread and so must not call this.
    for (auto& t : FAcceptors)
        t.join();
    FAcceptors.clear();
    for (auto& l : FListeners)
        CloseSocket(l->Socket);
    FListeners.clear();
}

void TTcpServer::Deactivate() {
    if (!FActive.exchange(false)) return;
    // Accepting ends first, so no connection can join the list after the sweep below.
    StopListening();
    {
        std::lock_guard guard(FConnectionsLock);
        for (auto& c : FConnections)
            c->Disconnect();
    }
    // Waits for the running handlers to return, so a handler must not call Deactivate: its thread
    // would wait for itself.
    ReapWorkers(true);
}

void TTcpServer::DoConnect(TTcpConnection& pConn) {
    if (OnConnect) OnConnect(pConn);
}

bool TTcpServer::DoExecute(TTcpConnection& pConn) {
    // The loop in RunConnection has no pause of its own, so the handler has to wait in one of the
    // connection's reads, or an idle peer would keep the thread spinning.
    if (OnExecute) OnExecute(pConn);
    return pConn.Connected();
}

void TTcpServer::DoDisconnect(TTcpConnection& pConn) {
    // Also reached when OnConnect threw, so the handler cannot count on that having finished.
    if (OnDisconnect) OnDisconnect(pConn);
}

} // namespace vx::net
