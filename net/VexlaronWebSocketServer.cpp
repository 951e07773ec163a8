#include "VexlaronWebSocketServer.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "StatusPage.h"
#include "WebFiles.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx {

namespace {

// The next code point of pText from pAt on (pAt moves past it); U+FFFD for a byte that does not
// start a well-formed sequence, which then counts as one byte.
char32_t NextCodePoint(std::string_view pText, size_t& pAt) {
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    const auto c = static_cast<unsigned char>(pText[pAt]);
    size_t extra = 0;
    char32_t cp = c;
    bool ok = true;
    if (c >= 0x80) {
        if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07;
        else
            ok = false;
    }
    ok = ok && pAt + extra < pText.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(pText[pAt + k]);
        ok = (cc & 0xC0) == 0x80;
        cp = (cp << 6) | (cc & 0x3F);
    }
    ok = ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    pAt += ok ? extra + 1 : 1;
    return ok ? cp : U'\uFFFD';
}

bool IsAscii(std::string_view pText) {
    for (char c : pText)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

std::string ToAnsi(std::string_view pUtf8, [[maybe_unused]] unsigned pCodePage) {
    // Every message of the protocol is ASCII, which reads the same in every code page.
    if (IsAscii(pUtf8)) return std::string(pUtf8);
#ifdef _WIN32
    const UINT codePage = pCodePage ? pCodePage : GetACP();
    std::wstring wide;
    for (size_t i = 0; i < pUtf8.size();) {
        const char32_t c = NextCodePoint(pUtf8, i);
        if (c == U'\uFFFD') {
            wide.push_back(L'?');
        } else if (c < 0x10000) {
            wide.push_back(static_cast<wchar_t>(c));
        } else {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    // UTF-8 as the system code page (Windows' beta option) refuses both the flag and a default
    // character: with them the call fails and every message would be lost.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = utf8 ? nullptr : "?";
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      fallback, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                            fallback, nullptr);
    return out;
#else
    std::string out;
    out.reserve(pUtf8.size());
    for (size_t i = 0; i < pUtf8.size();) {
        const char32_t c = NextCodePoint(pUtf8, i);
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
#endif
}

TWebSocket::TWebSocket(TVexlaronCore& pCore, int pPort, TLinkOptions pOptions,
                       std::shared_ptr<const net::TTlsContext> pTls, std::string pAllowedFile)
    : FCore(pCore), FTls(std::move(pTls)), FFilter(pOptions.AllowFrom), FBindAddress(pOptions.BindAddress),
      FServer(std::make_unique<net::TWebSocketServer>()), FAsk(pOptions.Approval),
      FWaitMs(pOptions.ApprovalWaitMs), FPingHoldingMs(pOptions.PingHoldingMs),
      FPingQuietMs(pOptions.PingQuietMs), FPongWaitMs(pOptions.PongWaitMs),
      FAllowed(std::move(pAllowedFile)) {
    if (FAsk) {
        const std::vector<std::string> told = FAllowed.Load();
        std::lock_guard guard(FCore.VarsLock());
        for (const std::string& line : told)
            FCore.AddLogLine(line);
        FServer->MayPlay = [this](const net::TTcpConnection& c, const net::THttpRequest& r) {
            return MayPlay(c, r);
        };
        FServer->MaxWaiting = kMaxWaiting;
        FServer->MaxWaitingPerAddress = kMaxWaitingPerAddress;
    }
    FServer->DefaultPort = static_cast<uint16_t>(pPort & 0xFFFF);
    FServer->Tls = FTls;
    FServer->AllowedOrigins = std::move(pOptions.AllowedOrigins);
    FServer->BindAddress = pOptions.BindAddress;
    FServer->MaxClients = pOptions.MaxClients;
    FServer->MaxClientsPerAddress = pOptions.MaxClientsPerAddress;
    FServer->IdleMs = pOptions.IdleMs;
    FServer->HandshakeTimeoutMs = pOptions.HandshakeTimeoutMs;
    FServer->PeerCheck = [this](const sockaddr_storage& a) {
        return FFilter.Allows(a) ? std::string() : std::string("not allowed by AllowFrom");
    };
    FServer->OnExecute = [this](net::TTcpConnection& c) { ServerExecute(c); };
    FServer->OnConnect = [this](net::TTcpConnection& c) { ServerConnect(c); };
    FServer->OnUpgraded = [this](net::TTcpConnection& c, const net::THttpRequest& r) {
        ServerUpgraded(c, r);
    };
    FServer->OnDisconnect = [this](net::TTcpConnection& c) { ServerDisconnect(c); };
    FServer->OnRefused = [this](const sockaddr_storage& p, const std::string& w, const std::string& d) {
        ServerRefused(p, w, d);
    };
    FServer->Pages = [this](const net::TPageRequest& r) { return Page(r); };
    FServer->Misnamed = [this] {
        const std::vector<std::string> pages = PageUrls();
        return net::MisnamedPage(pages.empty() ? ConnectUrls() : pages);
    };
    if (FAsk)
        FServer->Forms = [this](const net::TPageRequest& r, const std::map<std::string, std::string>& f) {
            return Form(r, f);
        };
    FServer->Holds = [this](const net::TTcpConnection& c) {
        std::lock_guard guard(FCore.VarsLock());
        return FCore.HoldsAnything(c.Id);
    };
    FServer->OnMadeRoom = [this](const std::string& pPeer, long long pSilentMs,
                                 const net::TTcpConnection& pFor, bool pWaiting) {
        std::lock_guard guard(FCore.VarsLock());
        LogAboutPeer("made room", 1,
                     pWaiting ? "Client " + pPeer + ", waiting to be allowed, closed to make room for " +
                                    pFor.PeerText()
                              : "Client " + pPeer + " closed after " + std::to_string(pSilentMs / 1000) +
                                    " s without a word, to make room for " + pFor.PeerText());
    };
    FServer->Activate();
    if (FAsk) FWatch = std::thread([this] { CloseWhoWaitedTooLong(); });
    std::lock_guard guard(FCore.VarsLock());
    FCore.ShellRequests().WriteWebSockMsg = [this](const std::string& m) { WriteWebSockMsg(m); };
    FCore.ShellRequests().WriteWebSockMsgTo = [this](uint64_t c, const std::string& m) {
        WriteWebSockMsgTo(c, m);
    };
}

void TWebSocket::WatchAddresses(std::function<void(const TWebSocket&)> pChanged) {
    FAddressChanges = std::make_unique<net::TAddressChanges>();
    // The addresses as they are once the changes are heard of, before anything else runs: an
    // address that comes while the watch starts is a change.
    FAddressWatch = std::thread([this, changed = std::move(pChanged), last = ConnectUrls()]() mutable {
        while (FAddressChanges->Wait()) {
            // A new address comes with its routes and its state changes in a few messages;
            // what they add up to is read once they have come.
            std::this_thread::sleep_for(std::chrono::milliseconds(kAddressSettleMs));
            if (std::vector<std::string> now = ConnectUrls(); now != last) {
                last = std::move(now);
                changed(*this);
            }
        }
    });
}

// Called without VarsLock held: connection threads need it to finish their last message.
TWebSocket::~TWebSocket() {
    if (FWatch.joinable()) {
        {
            std::lock_guard guard(FWatchLock);
            FWatchStop = true;
        }
        FWatchSignal.notify_all();
        FWatch.join();
    }
    if (FAddressWatch.joinable()) {
        FAddressChanges->Stop();
        FAddressWatch.join();
    }
    FServer->Deactivate();
    {
        std::lock_guard guard(FCore.VarsLock());
        FCore.ShellRequests().WriteWebSockMsg = nullptr;
        FCore.ShellRequests().WriteWebSockMsgTo = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
}

// One frame for all: built once, queued on each connection.
void TWebSocket::WriteWebSockMsg(const std::string& pMsg) {
    if (!FServer->Active()) return;
    const std::string frame = net::EncodeFrame(net::TOpcode::Text, pMsg);
    std::lock_guard guard(FServer->ConnectionsLock());
    for (const auto& conn : FServer->Connections())
        if (conn->Tag == net::kTagUpgraded) conn->Send(frame);
}

void TWebSocket::WriteWebSockMsgTo(uint64_t pClient, const std::string& pMsg) {
    if (!FServer->Active()) return;
    std::lock_guard guard(FServer->ConnectionsLock());
    for (const auto& conn : FServer->Connections())
        if (conn->Id == pClient && conn->Tag == net::kTagUpgraded)
            conn->Send(net::EncodeFrame(net::TOpcode::Text, pMsg));
}

std::vector<std::pair<std::string, std::string>> TWebSocket::ReachableUrls() const {
    const auto url = [&](const sockaddr_storage& a) {
        const std::string host = net::HostText(a);
        return (a.ss_family == AF_INET6 ? "[" + host + "]" : host) + ":" + std::to_string(Port()) + "/";
    };
    // Listening on one address, the server is reached there only; on a wildcard address, on
    // every address of its family.
    std::string boundHost;
    int family = AF_UNSPEC;
    if (sockaddr_storage bound; !FBindAddress.empty() && net::ParseAddress(FBindAddress, 0, bound)) {
        boundHost = net::HostText(bound);
        if (boundHost == "0.0.0.0" || boundHost == "::") {
            family = bound.ss_family;
            boundHost.clear();
        }
    }
    std::vector<net::TInterfaceAddress> offered;
    for (const net::TInterfaceAddress& a : net::InterfaceAddresses()) {
        if (!net::ReachableFromElsewhere(a.Subnet.Base) || !net::OfferedToHeadsets(a.Interface)) continue;
        if (!boundHost.empty() && net::HostText(a.Address) != boundHost) continue;
        if (family != AF_UNSPEC && a.Address.ss_family != family) continue;
        // With only this machine let in (AllowFrom=local), no headset can use any of them.
        if (!FFilter.LetsInOtherMachines()) continue;
        offered.push_back(a);
    }
    std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
        return net::HeadsetOrder(net::ToIpAddress(a.Address)) <
               net::HeadsetOrder(net::ToIpAddress(b.Address));
    });
    std::vector<std::pair<std::string, std::string>> urls;
    for (const net::TInterfaceAddress& a : offered)
        urls.emplace_back(url(a.Address), a.Interface);
    if (urls.empty()) {
        sockaddr_storage loopback;
        net::ParseAddress(!boundHost.empty()   ? FBindAddress
                          : family == AF_INET6 ? "::1"
                                               : "127.0.0.1",
                          0, loopback);
        urls.emplace_back(url(loopback), "");
    }
    return urls;
}

// Read under the control-state lock, then the connection list's, in that order.
net::TStatus TWebSocket::StatusNow() const {
    net::TStatus status;
    status.Machine = net::MachineName();
    status.Urls = ConnectUrls();
    status.PageUrls = PageUrls();
    status.Fingerprint = FTls ? FTls->Fingerprint() : "";
    {
        std::lock_guard guard(FCore.VarsLock());
        status.Guns = FCore.Vars.Guns;
        status.Headsets = FCore.Vars.Players == TPlayers::Headsets;
        status.Profile = FCore.Vars.ActiveProfile;
        for (int g = 1; g <= FCore.Vars.Guns; ++g)
            status.GunPlayer.push_back(FCore.Vars.GunPlayer[g] == kNoClient ? ""
                                                                            : FCore.Vars.PlayerAddress[g]);
        for (const TWaitingPlayer& w : FCore.Vars.WaitingPlayers)
            status.WaitingForGun.push_back(w.Address);
    }
    std::lock_guard guard(FServer->ConnectionsLock());
    for (const auto& conn : FServer->Connections())
        status.Clients += conn->Tag == net::kTagUpgraded ? 1 : 0;
    return status;
}

namespace {

std::vector<std::string> WithScheme(const char* pScheme,
                                    const std::vector<std::pair<std::string, std::string>>& pUrls) {
    std::vector<std::string> urls;
    for (const auto& [place, where] : pUrls)
        urls.push_back(pScheme + place);
    return urls;
}

} // namespace

std::vector<std::string> TWebSocket::ConnectUrls() const {
    return WithScheme("ws://", ReachableUrls());
}

std::vector<std::string> TWebSocket::PageUrls() const {
    return FTls ? WithScheme("https://", ReachableUrls()) : std::vector<std::string>();
}

// The interfaces are read once for all of it.
TConnectAddresses TWebSocket::Addresses() const {
    const auto urls = ReachableUrls();
    sockaddr_storage bound;
    const bool boundHere =
        !FBindAddress.empty() && net::ParseAddress(FBindAddress, 0, bound) && net::IsLoopback(bound);
    const TConnectAddresses::TReach reach =
        !urls.empty() && !urls.front().second.empty() ? TConnectAddresses::Network
        : boundHere || !FFilter.LetsInOtherMachines() ? TConnectAddresses::ThisMachineOnly
                                                      : TConnectAddresses::NoNetworkYet;
    return {FTls ? WithScheme("https://", urls) : std::vector<std::string>(), WithScheme("ws://", urls),
            FTls ? FTls->Fingerprint() : std::string(), reach};
}

std::vector<std::string> TWebSocket::WhereToConnect() const {
    std::vector<std::string> lines;
    for (const auto& [place, where] : ReachableUrls()) {
        if (where.empty()) {
            lines.push_back("No network address of this machine can be reached from another device; "
                            "this machine itself connects to ws://" +
                            place);
            continue;
        }
        if (FTls)
            lines.push_back("A headset's browser on the network opens the headset page at https://" + place +
                            " (" + where + ")");
        lines.push_back("A headset on the network can connect to ws://" + place + " (" + where + ")");
    }
    if (FTls)
        lines.push_back("The headset page's certificate has the SHA-256 fingerprint " + FTls->Fingerprint() +
                        ": the headset's browser shows the same under the certificate's details");
    lines.push_back("AllowFrom lets in " + FFilter.Describe());
    return lines;
}

// The page in a secure context (TLS, or this machine itself) is the headset's client; over plain
// HTTP from another machine it says where that is. The scripts are served to anyone the page is.
std::optional<net::TPage> TWebSocket::Page(const net::TPageRequest& pRequest) const {
    if (pRequest.Path == "/") {
        net::TStatus status = StatusNow();
        const bool secure = pRequest.Secure || pRequest.Loopback;
        const net::TPageKind kind = secure ? net::TPageKind::Headset
                                    : FTls ? net::TPageKind::NeedsHttps
                                           : net::TPageKind::StatusOnly;
        // On this machine itself the page says who may play, and lets the player say so.
        if (FAsk && pRequest.Loopback) {
            status.Manage = true;
            std::lock_guard guard(FCore.VarsLock());
            for (const TAskingHeadset& a : Asking())
                status.Waiting.push_back({a.Id, a.Address, a.Code});
            for (const net::TAllowedHeadset& a : FAllowed.Entries())
                status.Allowed.push_back({a.Key, a.Name, a.When});
        }
        net::TPage page{"text/html; charset=utf-8",
                        net::StatusPage(status, kind, "https://" + pRequest.Host + "/")};
        if (kind == net::TPageKind::Headset)
            page.Policy = status.Manage ? net::kManagingPagePolicy : net::kHeadsetPagePolicy;
        return page;
    }
    for (const net::TWebFile& file : net::WebFiles())
        if (file.Path == pRequest.Path)
            return net::TPage{std::string(file.ContentType), std::string(file.Body)};
    return std::nullopt;
}

void TWebSocket::StopMessages() {
    FServer->StopListening();
    std::lock_guard guard(FCore.VarsLock());
    FTakingMessages = false;
}

// A loop that connects and closes again (thousands of times a second) writes a few lines; a
// disconnect line is written where its connect line was.
void TWebSocket::ServerConnect(net::TTcpConnection& pConn) {
    std::lock_guard guard(FCore.VarsLock());
    if (LogAboutPeer(net::PeerGroup(pConn.PeerAddress()) + " connected", kConnectLinesPerWindow,
                     "Client connected from " + pConn.PeerText()))
        FConnectTold.insert(pConn.Id);
}

// A headset whose Wi-Fi dropped connects again before its old link is found dead (that takes
// many seconds), from the same address: the old link, silent since and holding a gun or a press,
// is closed now, what it held let go, and its gun is the new link's. Links from one address that
// still talk, or hold nothing, are left alone (other headsets behind one router, a watcher).
void TWebSocket::ServerUpgraded(net::TTcpConnection& pConn, const net::THttpRequest& pRequest) {
    std::lock_guard guard(FCore.VarsLock());
    const std::string_view path = std::string_view(pRequest.Target).substr(0, pRequest.Target.find('?'));
    if (FPingQuietMs > 0)
        pConn.WhileQuiet = [this, pinged = std::optional<std::chrono::steady_clock::time_point>()](
                               net::TTcpConnection& pQuiet) mutable { KeepAlive(pQuiet, pinged); };
    if (pConn.Waiting) return StartWaiting(pConn, path == net::kHeadsetPath);
    if (path == net::kHeadsetPath) FHeadsets.Joined(pConn.Id);
    if (TakeOverDeadLinks(pConn, {}))
        FMayTakeOver[pConn.Id] =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(FServer->IdleMs);
    FCore.PlayerArrived(pConn.Id, pConn.PeerText());
}

// The links from pConn's address that hold something and have been silent kDeadLinkMs, or that
// hold the press pMessage releases (the headset let go of it on its new link), are closed, what
// they held let go and their gun pConn's. Returns whether others from there hold something yet
// and are silent: they may be found dead in a while, as pConn's messages go on coming. Caller holds
// VarsLock.
bool TWebSocket::TakeOverDeadLinks(net::TTcpConnection& pConn, std::string_view pMessage) {
    std::vector<net::TConnectionPtr> dead;
    bool pending = false;
    {
        std::lock_guard list(FServer->ConnectionsLock());
        const auto now = std::chrono::steady_clock::now();
        for (const net::TConnectionPtr& c : FServer->Connections()) {
            if (c.get() == &pConn || c->Tag != net::kTagUpgraded || !c->SocketOpen() ||
                c->PeerHost() != pConn.PeerHost() || !FCore.HoldsAnything(c->Id))
                continue;
            if (now - c->LastHeard() >= std::chrono::milliseconds(kDeadLinkMs) ||
                FCore.ReleasesAPressOf(pMessage, c->Id))
                dead.push_back(c);
            else if (c->LastHeard() < pConn.AcceptedAt)
                pending = true; // silent since before pConn came
        }
    }
    for (const net::TConnectionPtr& c : dead) {
        const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - c->LastHeard());
        FCore.AddLogLine("Client " + c->PeerText() + " closed: silent for " +
                         std::to_string(silent.count() / 1000) + "." +
                         std::to_string(silent.count() % 1000 / 100) + " s, and its headset is back as " +
                         pConn.PeerText());
        FCore.TakeOver(c->Id, pConn.Id, pConn.PeerText());
        c->Disconnect();
    }
    return pending;
}

// A client gone quiet is asked for a pong, which every WebSocket library answers by itself: a
// headset whose program hangs keeps its link up, and its key held, for as long as the system keeps
// the connection. Anything it sends answers. On the connection's own thread, while it waits for a
// frame (VarsLock not held).
void TWebSocket::KeepAlive(net::TTcpConnection& pConn,
                           std::optional<std::chrono::steady_clock::time_point>& pPinged) {
    const auto now = std::chrono::steady_clock::now();
    const auto heard = pConn.LastHeard();
    if (pPinged && heard >= *pPinged) pPinged.reset();
    std::lock_guard guard(FCore.VarsLock());
    if (pPinged) {
        if (now - *pPinged < std::chrono::milliseconds(FPongWaitMs)) return;
        FCore.AddLogLine("Client " + pConn.PeerText() + " closed: it answered no ping for " +
                         std::to_string(FPongWaitMs / 1000) + " s (its program may have stopped)");
        pConn.Disconnect();
        return;
    }
    if (now - heard < std::chrono::milliseconds(FCore.HoldsAPress(pConn.Id) ? FPingHoldingMs : FPingQuietMs))
        return;
    pConn.Send(net::EncodeFrame(net::TOpcode::Ping, {}));
    pPinged = now;
}

// Whatever this client still holds is released the way it was pressed, so a headset that drops
// mid-press leaves no key or button down; other clients' presses stay.
void TWebSocket::ServerDisconnect(net::TTcpConnection& pConn) {
    std::lock_guard guard(FCore.VarsLock());
    if (FConnectTold.erase(pConn.Id)) FCore.AddLogLine("Client disconnected from " + pConn.PeerText());
    FConfigRate.erase(pConn.Id);
    FAllowedBy.erase(pConn.Id);
    FMayTakeOver.erase(pConn.Id);
    if (FWaiting.erase(pConn.Id)) TellAsking();
    FCore.ReleaseHeldButtons(pConn.Id);
    FCore.PlayerLeft(pConn.Id);
    FHeadsets.Left(pConn.Id);
    // Its gun may have gone to a page that waited for one.
    TellHeadsets();
}

void TWebSocket::TellHeadsets() {
    FHeadsets.TellAll(FCore, [this](uint64_t c, const std::string& t) { WriteWebSockMsgTo(c, t); });
}

void TWebSocket::Pulse(int pGun, double pStrength, int pMs) {
    FHeadsets.Pulse(FCore, pGun, pStrength, pMs,
                    [this](uint64_t c, const std::string& t) { WriteWebSockMsgTo(c, t); });
}

// A peer that is refused again and again (one reconnecting in a loop, a scan) gets a line every
// ten seconds with the count, rather than a line each time; what it sent is shown, made safe, but
// does not make a line of its own.
void TWebSocket::ServerRefused(const sockaddr_storage& pPeer, const std::string& pWhy,
                               const std::string& pDetail) {
    std::lock_guard guard(FCore.VarsLock());
    LogAboutPeer(net::PeerGroup(pPeer) + " refused: " + pWhy, 1,
                 "Client refused from " + net::AddressText(pPeer) + ": " + pWhy +
                     (pDetail.empty() ? "" : " (" + net::SafeText(pDetail) + ")"));
}

// Caller holds VarsLock.
bool TWebSocket::LogAboutPeer(const std::string& pKey, int pPerKey, const std::string& pLine) {
    const std::string line = FPeerLog.Line(pKey, pLine, pPerKey);
    if (!line.empty()) FCore.AddLogLine(line);
    return !line.empty();
}

void TWebSocket::ServerExecute(net::TTcpConnection& pConn) {
    const auto text = net::ReadTextMessage(pConn);
    if (!text || text->empty()) return;
    const std::string message = ToAnsi(*text);
    std::lock_guard guard(FCore.VarsLock());
    if (!FTakingMessages) return;
    if (FWaiting.count(pConn.Id)) return WaitingMessage(pConn, message);
    // A headset back within kDeadLinkMs of its old link's last word: that link is found dead as
    // this one talks on.
    if (const auto may = FMayTakeOver.find(pConn.Id); may != FMayTakeOver.end())
        if (!TakeOverDeadLinks(pConn, message) || std::chrono::steady_clock::now() > may->second)
            FMayTakeOver.erase(may);
    // A configuration request past the rate is answered to the asker alone: a client that waits
    // for the reply as a sign that its messages were handled still gets it.
    const bool configRequest =
        message.size() > 3 && message.front() == '*' && message.back() == ';' && message[2] == 'C';
    if (configRequest && !ConfigRequestAllowed(pConn)) {
        FCore.ParseGunMsg(message); // counted as every message is
        WriteWebSockMsgTo(pConn.Id, FCore.ConfigReplyFor(FCore.ContextOf(pConn.Id, 1)));
    } else {
        FCore.ProcessGunMsgLocked(message, pConn.Id);
    }
    // A page learns what it drives behind the first reply it asked for, and again when that changes.
    if (FHeadsets.Has(pConn.Id))
        FHeadsets.Tell(FCore, pConn.Id,
                       [this](uint64_t c, const std::string& t) { WriteWebSockMsgTo(c, t); });
}

// A bucket of kConfigRequestsPerSecond, refilled as time passes; what is past it is told at most
// every ten seconds a connection. Caller holds VarsLock.
bool TWebSocket::ConfigRequestAllowed(const net::TTcpConnection& pConn) {
    const auto now = std::chrono::steady_clock::now();
    TRequestRate& rate = FConfigRate[pConn.Id];
    const double seconds = std::chrono::duration<double>(now - rate.Refilled).count();
    rate.Tokens =
        std::min<double>(kConfigRequestsPerSecond, rate.Tokens + seconds * kConfigRequestsPerSecond);
    rate.Refilled = now;
    if (rate.Tokens >= 1) {
        rate.Tokens -= 1;
        return true;
    }
    ++rate.Dropped;
    if (now - rate.Told >= std::chrono::seconds(10)) {
        FCore.AddLogLine("Client " + pConn.PeerText() + ": " + std::to_string(rate.Dropped) +
                         " configuration requests answered to it alone (at most " +
                         std::to_string(kConfigRequestsPerSecond) + " a second go to every client)");
        rate.Told = now;
        rate.Dropped = 0;
    }
    return false;
}

} // namespace vx
