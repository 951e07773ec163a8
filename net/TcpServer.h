// A thread-per-connection TCP server: one accepting thread per listening socket (IPv4 and, where
// the system has it, IPv6 on the same port), one thread per connection that runs the connect
// handling, the execute handling again and again, then the disconnect handling.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sockets.h"

namespace vx::net {

class TTcpServer;

// One accepted connection and its I/O: an input buffer filled from the socket, blocking reads
// that give up when the server stops, and whole writes that give up after a second.
class TTcpConnection {
public:
    TTcpConnection(socket_t pSocket, const std::atomic<bool>& pStopping);
    ~TTcpConnection();
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    // Waits up to pTimeoutMs for data and moves what arrived into the input buffer.
    void CheckForDataOnSource(int pTimeoutMs);
    bool InputBufferIsEmpty() const { return FReadPos == FInput.size(); }
    std::string TakeInputBuffer();
    // Waits without limit; -1 once the connection has ended.
    int ReadByte();
    bool ReadBytes(uint8_t* pDest, size_t pCount);
    // The whole buffer in one send where the socket takes it; a peer that takes nothing for a
    // second is disconnected, so one stalled client cannot hold up the others.
    bool Write(const void* pData, size_t pSize);
    // Open, or still holding input that arrived before the peer left. The connection's own thread.
    bool Connected() const { return FOpen.load() || !InputBufferIsEmpty(); }
    // Whether the socket is still open, without touching the input: safe from any thread.
    bool SocketOpen() const { return FOpen.load(); }
    // Ends the connection at once, without notice to the peer; wakes a blocked reader.
    void Disconnect();

    std::atomic<int> Tag{0};

    static constexpr int kWriteTimeoutMs = 1000;

private:
    bool Fill(int pTimeoutMs);

    socket_t FSocket;
    const std::atomic<bool>& FStopping;
    std::atomic<bool> FOpen{true};
    std::string FInput; // read by the connection's own thread only
    size_t FReadPos = 0;
    std::mutex FWriteLock;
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
    TConnectionEvent OnConnect, OnExecute, OnDisconnect;

    // Binds and listens; on failure nothing stays open and the error carries the system's text.
    void Activate();
    // Stops accepting, closes every connection without notice and waits for their threads.
    void Deactivate();
    bool Active() const { return FActive.load(); }
    // The port actually bound (DefaultPort, or the one the system chose for port 0).
    uint16_t BoundPort() const { return FBoundPort; }

    // The live connections, in the order they were accepted. Hold ConnectionsLock while using it.
    std::mutex& ConnectionsLock() { return FConnectionsLock; }
    const std::vector<TConnectionPtr>& Connections() const { return FConnections; }

protected:
    virtual void DoConnect(TTcpConnection& pConn);
    // Returns whether the connection's loop goes on.
    virtual bool DoExecute(TTcpConnection& pConn);
    virtual void DoDisconnect(TTcpConnection& pConn);

private:
    struct TWorker {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };

    socket_t Listen(int pFamily, uint16_t pPort);
    void AcceptLoop(socket_t pListener);
    void RunConnection(const TConnectionPtr& pConn, TWorker& pWorker);
    void ReapWorkers(bool pAll);

    std::atomic<bool> FActive{false};
    std::atomic<bool> FStopping{false};
    uint16_t FBoundPort = 0;
    std::vector<socket_t> FListeners;
    std::vector<std::thread> FAcceptors;

    std::mutex FConnectionsLock;
    std::vector<TConnectionPtr> FConnections;

    std::mutex FWorkersLock;
    std::vector<std::unique_ptr<TWorker>> FWorkers;
};

} // namespace vx::net
