// A thread-per-connection TCP server: one accepting thread per listening socket (IPv4 and, where
// the system has it, IPv6 on the same port), one thread per connection that runs the connect
// handling, the execute handling again and again, then the disconnect handling.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Sockets.h"

namespace vx::net {

class TTlsContext;
class TTlsStream;

// One accepted connection. Its own thread reads (an input buffer filled from the socket) and is
// also its writer: whatever other threads send is queued, and the connection's thread drains the
// queue whenever it waits. Nobody ever waits on another peer's socket.
class TTcpConnection {
public:
    TTcpConnection(socket_t pSocket, const sockaddr_storage& pPeer);
    ~TTcpConnection();
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    // ---- the connection's own thread ----
    // Waits up to pTimeoutMs (-1: without limit) for more input; false on time-out or end. Tries
    // the socket first; while waiting, the queued output goes out as the peer takes it.
    bool WaitForInput(int pTimeoutMs);
    bool InputBufferIsEmpty() const { return FReadPos == FInput.size(); }
    std::string_view InputBuffer() const { return std::string_view(FInput).substr(FReadPos); }
    void Consume(size_t pCount) { FReadPos += pCount; }
    // Waits without limit; -1 once the connection has ended.
    int ReadByte();
    bool ReadBytes(uint8_t* pDest, size_t pCount);
    // Open, or still holding input that arrived before the peer left.
    bool Connected() const { return FOpen.load() || !InputBufferIsEmpty(); }
    // Ends the connection and drops what it sent that was not read yet: after a protocol
    // violation nothing more of it may be acted on.
    void Abort();
    // Sends what is queued (waiting at most pTimeoutMs for the peer to take it), then Abort.
    void AbortAfterSending(int pTimeoutMs);
    // From here on the connection speaks TLS: what it read so far and everything it reads later
    // is the peer's TLS, the input is what that decrypts to, and whatever is sent is encrypted.
    // A TLS that fails ends the connection (TlsError says why).
    void StartTls(std::shared_ptr<const TTlsContext> pContext);
    // Why the TLS ended the connection ("" while it has not, or for the peer's orderly close).
    const std::string& TlsError() const { return FTlsError; }

    // ---- any thread ----
    // Queues the bytes as one piece, sent at once where the socket takes them. A peer whose queue
    // would pass kMaxQueuedBytes is disconnected: it is not reading. False once disconnected.
    bool Send(std::string_view pBytes);
    // Sets Tag to pTag and sends pBytes as one step: whoever sends after seeing the new tag is
    // queued behind pBytes (the handshake reply, before any broadcast).
    bool SendWithTag(std::string_view pBytes, int pTag);
    bool SocketOpen() const { return FOpen.load(); }
    // Ends the connection at once, without notice to the peer; wakes its thread.
    void Disconnect();
    // The same for a peer given up on: it is reset, and what it did not read is discarded.
    void Drop();
    const sockaddr_storage& PeerAddress() const { return FPeer; }
    const std::string& PeerText() const { return FPeerText; }
    const std::string& PeerHost() const { return FPeerHost; } // the address without the port
    // The connection speaks TLS.
    bool Secure() const { return FSecure.load(); }

    // Called on the connection's own thread every kQuietCheckMs that a wait for input without a
    // time-out goes on: a protocol's check that the peer is alive (a ping, a close). Set on that
    // thread, before it reads again.
    std::function<void(TTcpConnection&)> WhileQuiet;
    static constexpr int kQuietCheckMs = 250;

    std::atomic<int> Tag{0};
    const std::chrono::steady_clock::time_point AcceptedAt = std::chrono::steady_clock::now();
    // When the peer last sent anything (its acceptance until it does).
    std::chrono::steady_clock::time_point LastHeard() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FLastHeard.load()));
    }
    // Unique among every connection this process ever accepts; never 0.
    const uint64_t Id = NextId();
    // Counted among the clients (Enrol) rather than among the connections still on their way in.
    bool Enrolled = false; // under the server's connection-list lock
    // A client waiting to be allowed to play: it has a pool of its own, and gives way first.
    std::atomic<bool> Waiting{false};
    // When it was enrolled, or allowed: who waited longest gives way first.
    std::chrono::steady_clock::time_point EnrolledAt = AcceptedAt; // under the connection-list lock

    static constexpr size_t kMaxQueuedBytes = 256 * 1024;

private:
    static uint64_t NextId();
    bool SendLocked(std::string_view pBytes, std::unique_lock<std::mutex>& pGuard);
    // Sends from the queue what the socket takes; returns whether bytes remain queued.
    bool Flush();
    // The peer's bytes into the input, through the TLS where there is one; whether the input
    // grew. Own thread.
    bool Take(const char* pBytes, size_t pCount);

    socket_t FSocket;
    const sockaddr_storage FPeer;
    const std::string FPeerText;
    const std::string FPeerHost;
    TSocketWaiter FWaiter;
    std::atomic<bool> FOpen{true};
    std::atomic<std::chrono::steady_clock::rep> FLastHeard{AcceptedAt.time_since_epoch().count()};
    std::string FInput; // the connection's own thread only
    size_t FReadPos = 0;
    bool FDrained = false; // the last read came back short: it took all the socket held
    std::mutex FOutputLock;
    std::string FOutput; // queued bytes from FOutputPos on
    size_t FOutputPos = 0;
    std::unique_ptr<TTlsStream> FTls; // under FOutputLock: senders encrypt through it too
    std::atomic<bool> FSecure{false};
    std::string FTlsError; // own thread
};

using TConnectionPtr = std::shared_ptr<TTcpConnection>;
using TConnectionEvent = std::function<void(TTcpConnection&)>;

class TTcpServer {
public:
    TTcpServer();
    virtual ~TTcpServer();
    TTcpServer(const TTcpServer&) = delete;
    TTcpServer& operator=(const TTcpServer&) = delete;

    uint16_t DefaultPort = 0;
    // Empty: the IPv4 and IPv6 wildcard addresses. Otherwise one numeric address.
    std::string BindAddress;
    // Clients (connections enrolled by Enrol) at once, in all and from one address (one IPv6 /64,
    // as PeerGroup counts it); 0: no limit.
    int MaxClients = 0;
    int MaxClientsPerAddress = 0;
    // Of them, clients waiting to be allowed, in all and from one address; 0: no limit.
    int MaxWaiting = 0;
    int MaxWaitingPerAddress = 0;
    // Connections not enrolled yet (still on their way in) beyond this many are closed as soon as
    // they are accepted; 0: no limit. They are a pool of their own, so peers that never finish
    // coming in cannot keep clients out.
    int MaxPending = 0;
    // Of them, from one address (one IPv6 /64, the most a single device holds): so one peer
    // cannot fill the pool; 0: no limit.
    int MaxPendingPerAddress = 0;
    // Returns why a peer may not connect, or "" to let it in. Runs on the accepting thread.
    std::function<std::string(const sockaddr_storage&)> PeerCheck;
    TConnectionEvent OnConnect, OnExecute, OnDisconnect;
    // Whether a client holds anything (a gun, a pressed button): such a client keeps its place
    // however long it is silent. Called without the connection-list lock.
    std::function<bool(const TTcpConnection&)> Holds;
    // A client closed for pConn: its address, how long it had been silent (ms), pConn, and
    // whether it was one waiting to be allowed.
    std::function<void(const std::string& pPeer, long long pSilentMs, const TTcpConnection& pFor,
                       bool pWaiting)>
        OnMadeRoom;
    // A client silent this long is not playing (a headset sends dozens of messages a second).
    int IdleMs = 10000;
    // A connection closed before it became a client: the peer, why (a fixed text) and what the peer
    // sent that shows it (its own text, "" for none).
    std::function<void(const sockaddr_storage& pPeer, const std::string& pWhy, const std::string& pDetail)>
        OnRefused;

    // Binds and listens; on failure nothing stays open and the error carries the system's text.
    void Activate();
    // Stops accepting: the listening sockets close, the connections stay.
    void StopListening();
    // Stops accepting, closes every connection without notice and waits for their threads.
    void Deactivate();
    bool Active() const { return FActive.load(); }
    // The port actually bound (DefaultPort, or the one the system chose for port 0).
    uint16_t BoundPort() const { return FBoundPort; }

    // A waiting client is allowed to play now; it keeps its place whatever waits.
    void Allowed(TTcpConnection& pConn);

    // The live connections, in the order they were accepted. Hold ConnectionsLock while using it.
    std::mutex& ConnectionsLock() { return FConnectionsLock; }
    const std::vector<TConnectionPtr>& Connections() const { return FConnections; }

    // Keep-alive for every accepted socket.
    static constexpr int kKeepAliveIdleS = 10, kKeepAliveIntervalS = 3, kKeepAliveProbes = 3;

protected:
    // Counts pConn among the clients, as one allowed to play or one waiting to be (pWaiting);
    // returns why not (a limit reached), "" when it is one now. Where a limit is reached, a client
    // gives its place: for a client allowed to play, the one waiting longest, else the allowed one
    // silent the longest if it has been silent IdleMs or more and Holds says it holds nothing; for
    // a waiting one, only another waiting one, the oldest of the address that has the most waiting
    // (its own, where its address has its share). It is closed and OnMadeRoom told.
    std::string Enrol(TTcpConnection& pConn, bool pWaiting = false);
    void Refuse(const sockaddr_storage& pPeer, const std::string& pWhy, const std::string& pDetail = {});
    virtual void DoConnect(TTcpConnection& pConn);
    // Returns whether the connection's loop goes on.
    virtual bool DoExecute(TTcpConnection& pConn);
    virtual void DoDisconnect(TTcpConnection& pConn);

private:
    struct TWorker {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };
    struct TListener {
        socket_t Socket;
        std::unique_ptr<TSocketWaiter> Waiter;
    };

    socket_t Listen(const sockaddr_storage& pAddress);
    void AcceptLoop(TListener& pListener);
    void Admit(socket_t pSocket, const sockaddr_storage& pPeer);
    void RunConnection(const TConnectionPtr& pConn, TWorker& pWorker);
    void ReapWorkers(bool pAll);
    // Sleeps pMs unless the server stops first.
    void Pause(int pMs);

    std::atomic<bool> FActive{false};
    std::atomic<bool> FStopping{false};
    std::mutex FStopLock;
    std::condition_variable FStopSignal;
    uint16_t FBoundPort = 0;
    std::vector<std::unique_ptr<TListener>> FListeners;
    std::vector<std::thread> FAcceptors;

    std::mutex FConnectionsLock;
    std::vector<TConnectionPtr> FConnections;

    std::mutex FWorkersLock;
    std::vector<std::unique_ptr<TWorker>> FWorkers;
};

// What counts as one peer's address for the limits: an IPv4 address (also written as IPv6), or
// the /64 of an IPv6 one, inside which a device may take as many addresses as it likes.
std::string PeerGroup(const sockaddr_storage& pAddress);

// The IPv4 or IPv6 address in pText with pPort; false when pText is neither.
bool ParseAddress(const std::string& pText, uint16_t pPort, sockaddr_storage& pOut);

} // namespace vx::net
