// The aim server: owns the WebSocket server on the configured port, hands every received text to
// message handling, logs connects and disconnects, and broadcasts replies to every client.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "AddressChanges.h"
#include "Approvals.h"
#include "HeadsetClients.h"
#include "LinkOptions.h"
#include "LogLimit.h"
#include "PeerFilter.h"
#include "StatusPage.h"
#include "VexlaronCore.h"
#include "WebSocketServer.h"

namespace vx {

// Received UTF-8 as the 8-bit string message handling takes: the ANSI code page on Windows
// (pCodePage 0: the system's), Latin-1 elsewhere; a character the code page lacks, or a byte
// that is not UTF-8, becomes '?'.
std::string ToAnsi(std::string_view pUtf8, unsigned pCodePage = 0);

// Where a headset connects: the headset page's https:// addresses (none without TLS), the ws://
// addresses for an app of its own, and the certificate's fingerprint ("" without TLS).
struct TConnectAddresses {
    std::vector<std::string> Page;
    std::vector<std::string> App;
    std::string Fingerprint;
    // Whose the addresses are: the network's, or this machine's own, because it has no network
    // yet or because AllowFrom or BindAddress let in nobody else.
    enum TReach { Network, NoNetworkYet, ThisMachineOnly } Reach = NoNetworkYet;
    bool operator==(const TConnectAddresses&) const = default;
};

// A client waiting to be allowed to play, as the player is asked about it.
struct TAskingHeadset {
    uint64_t Id = 0;     // its connection
    std::string Address; // without the port
    std::string Code;    // the six digits its headset page shows; "" for a client of the protocol
    bool operator==(const TAskingHeadset&) const = default;
};

class TWebSocket {
public:
    // Listens at once; a failed bind throws std::system_error with the system's own text, and
    // options that do not read (AllowFrom, BindAddress) std::invalid_argument. The port is a
    // 16-bit field, so it is taken modulo 65536. Every message is handed to pCore, which outlives
    // the server. With pTls, TLS (the headset page, wss://) is spoken on the same port.
    // With Approval, the headsets allowed to play are remembered in pAllowedFile ("" for none).
    TWebSocket(TVexlaronCore& pCore, int pPort, TLinkOptions pOptions,
               std::shared_ptr<const net::TTlsContext> pTls = nullptr, std::string pAllowedFile = {});
    virtual ~TWebSocket();
    TWebSocket(const TWebSocket&) = delete;
    TWebSocket& operator=(const TWebSocket&) = delete;

    // Queues pMsg as one text frame for every client that completed its handshake; never waits.
    void WriteWebSockMsg(const std::string& pMsg);
    // The same for one client, by the id its messages are handled under.
    void WriteWebSockMsgTo(uint64_t pClient, const std::string& pMsg);
    uint16_t Port() const { return FServer->BoundPort(); }
    // What to type into the headset: a line for each address of this machine's interfaces that
    // another device could reach (ws://192.168.1.23:8889/), then who AllowFrom lets in.
    std::vector<std::string> WhereToConnect() const;
    // Just the addresses of those lines (the loopback one where no other device can reach us).
    std::vector<std::string> ConnectUrls() const;
    // The same as https:// for the headset page; none without TLS.
    std::vector<std::string> PageUrls() const;
    TConnectAddresses Addresses() const;
    // Calls pChanged (on a thread of its own) whenever those addresses change: a laptop that
    // joins a Wi-Fi after the start, a cable pulled. Looks when the system tells of a change.
    void WatchAddresses(std::function<void(const TWebSocket&)> pChanged);
    static constexpr int kAddressSettleMs = 200;

    // The headset pages told again what their controllers drive (a profile switched, a reload).
    // Caller holds VarsLock.
    void TellHeadsets();
    // A game's pulse (0..1, pMs long) for the controller that drives pGun, to the headset pages
    // only. Caller holds VarsLock.
    void Pulse(int pGun, double pStrength, int pMs);

    // --- Who may play (Approval=ask): a client from another machine that the player has not
    // allowed may connect and is answered its configuration requests, and nothing else it sends
    // is acted on until the player allows it here. This machine's own clients play at once. ---

    // Told (from a connection's thread, under VarsLock) whenever the clients waiting change; the
    // list is theirs, the one waiting longest first.
    void OnAsking(std::function<void(const std::vector<TAskingHeadset>&)> pAsking);
    std::vector<TAskingHeadset> Asking() const;
    // The player's answer to pId: allowed (and remembered), or closed. False where it no longer waits.
    bool Allow(uint64_t pId);
    bool Deny(uint64_t pId);
    // The headsets remembered, and the player's removing one (its connections are closed).
    std::vector<net::TAllowedHeadset> AllowedHeadsets() const;
    bool Forget(const std::string& pKey);
    void ForgetAll();
    static constexpr int kMaxWaiting = 16, kMaxWaitingPerAddress = 2;

    // The first step of shutdown: no new client is accepted and no message is acted on any more
    // (the connections stay open, so that nothing they hold is released through a leaving
    // client). Takes VarsLock, so a message being handled finishes first.
    void StopMessages();

    // Configuration requests of a connection answered to every client in a second (and at once);
    // the rest are answered to the asker alone.
    static constexpr int kConfigRequestsPerSecond = 4;
    // How long the destructor waits after the last connection thread has ended.
    static constexpr int kSettleMs = 500;
    // A link silent this long is dead when its headset (its address) connects again: a headset
    // sends dozens of messages a second, and the system takes far longer to find such a link dead.
    static constexpr int kDeadLinkMs = 2000;

private:
    // Each address to type into the headset with the interface it is on ("" for this machine only).
    std::vector<std::pair<std::string, std::string>> ReachableUrls() const;
    net::TStatus StatusNow() const;
    std::optional<net::TPage> Page(const net::TPageRequest& pRequest) const;
    // The page's forms on this machine: /allow, /deny (id=) and /forget (key=).
    bool Form(const net::TPageRequest& pRequest, const std::map<std::string, std::string>& pFields);
    void ServerConnect(net::TTcpConnection& pConn);
    void ServerUpgraded(net::TTcpConnection& pConn, const net::THttpRequest& pRequest);
    bool TakeOverDeadLinks(net::TTcpConnection& pConn, std::string_view pMessage);
    void KeepAlive(net::TTcpConnection& pConn, std::optional<std::chrono::steady_clock::time_point>& pPinged);
    void ServerDisconnect(net::TTcpConnection& pConn);
    void ServerExecute(net::TTcpConnection& pConn);
    void ServerRefused(const sockaddr_storage& pPeer, const std::string& pWhy, const std::string& pDetail);
    // Writes pLine unless the log has had enough lines of pKey, or about peers at all, lately.
    bool LogAboutPeer(const std::string& pKey, int pPerKey, const std::string& pLine);

    TVexlaronCore& FCore;
    std::shared_ptr<const net::TTlsContext> FTls;
    net::TPeerFilter FFilter;
    std::string FBindAddress;
    std::unique_ptr<net::TWebSocketServer> FServer;
    // Lines about peers (guarded by VarsLock): a refusal once per address and reason every
    // kRefusalLogMs, connects kConnectLinesPerWindow times in that while, all of them together a
    // few a second.
    net::TLogLimit FPeerLog{std::chrono::milliseconds(kRefusalLogMs), 60, 6};
    std::set<uint64_t> FConnectTold; // connections whose connect line was written
    net::THeadsetClients FHeadsets;  // guarded by VarsLock
    bool FTakingMessages = true;     // guarded by VarsLock
    // Configuration requests answered per connection: the reply goes to every client, so one
    // client asking as fast as it can would fill every other client's queue.
    struct TRequestRate {
        double Tokens = kConfigRequestsPerSecond;
        std::chrono::steady_clock::time_point Refilled = std::chrono::steady_clock::now();
        long long Dropped = 0;
        std::chrono::steady_clock::time_point Told{};
    };
    std::map<uint64_t, TRequestRate> FConfigRate; // by connection; guarded by VarsLock
    // Links that came while another from their address held something and had been silent less
    // than kDeadLinkMs, until when they may take it over; guarded by VarsLock.
    std::map<uint64_t, std::chrono::steady_clock::time_point> FMayTakeOver;
    std::unique_ptr<net::TAddressChanges> FAddressChanges;
    std::thread FAddressWatch;
    bool ConfigRequestAllowed(const net::TTcpConnection& pConn);
    // Who may play.
    bool MayPlay(const net::TTcpConnection& pConn, const net::THttpRequest& pRequest);
    void StartWaiting(net::TTcpConnection& pConn, bool pPage);
    void WaitingMessage(net::TTcpConnection& pConn, const std::string& pMessage);
    void TellAsking(); // caller holds VarsLock
    void CloseWhoWaitedTooLong();
    net::TConnectionPtr ConnectionOf(uint64_t pId) const;
    struct TWaitingClient {
        std::string Address, Code;
        bool Page = false;
        bool CodeTold = false;
        std::chrono::steady_clock::time_point Since = std::chrono::steady_clock::now();
    };
    bool FAsk = false;
    int FWaitMs = 60000;
    const int FPingHoldingMs, FPingQuietMs, FPongWaitMs; // TLinkOptions
    net::TAllowedList FAllowed;                          // guarded by VarsLock
    std::map<uint64_t, TWaitingClient> FWaiting;         // guarded by VarsLock
    std::map<uint64_t, std::string> FAllowedBy;          // the entry's key each allowed client came in by
    std::function<void(const std::vector<TAskingHeadset>&)> FAsking;
    std::mutex FWatchLock;
    std::condition_variable FWatchSignal;
    bool FWatchStop = false;
    bool FWatchChanged = false; // a client began to wait
    std::thread FWatch;         // closes who waited FWaitMs

public:
    static constexpr int kRefusalLogMs = 10000;
    static constexpr int kConnectLinesPerWindow = 30;
};

} // namespace vx
