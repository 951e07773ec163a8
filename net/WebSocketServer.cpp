#include "WebSocketServer.h"

#include <algorithm>
#include <chrono>

#include "PeerFilter.h"

namespace vx::net {

namespace {

// "127.0.0.1:8889", "[::1]:8889" or "localhost:8889" naming pPort: an IP literal, as a client
// that connects by address writes it, or the loopback's own name, which no other site can have.
bool IsLiteralHostOf(std::string_view pHost, uint16_t pPort) {
    const size_t colon = pHost.rfind(':');
    if (colon == std::string_view::npos || pHost.substr(colon + 1) != std::to_string(pPort)) return false;
    std::string_view address = pHost.substr(0, colon);
    if (EqualNoCase(std::string(address), "localhost")) return true;
    const bool bracketed = address.size() > 2 && address.front() == '[' && address.back() == ']';
    if (bracketed) address = address.substr(1, address.size() - 2);
    sockaddr_storage parsed;
    if (!ParseAddress(std::string(address), 0, parsed)) return false;
    return bracketed == (parsed.ss_family == AF_INET6);
}

} // namespace

TWebSocketServer::TWebSocketServer() : HashSHA1(std::make_unique<THashSHA1>()) {
    MaxPending = kMaxPendingHandshakes;
    MaxPendingPerAddress = kMaxPendingHandshakesPerAddress;
}

// A refusal goes out in full before the connection ends, and is told with its reason.
void TWebSocketServer::RefuseRequest(TTcpConnection& pConn, const char* pStatus, const std::string& pWhy,
                                     const std::string& pHeaders, const std::string& pDetail) {
    pConn.Send(std::string("HTTP/1.1 ") + pStatus + "\r\n" + pHeaders +
               "Content-Length: 0\r\nConnection: close\r\n\r\n");
    pConn.AbortAfterSending(1000);
    Refuse(pConn.PeerAddress(), pWhy, pDetail);
}

// A page fetched by a name this machine does not have is a page on another site whose name was
// pointed at us (DNS rebinding): only an address, localhost, or this machine's own name (with any
// domain after it) is answered.
bool TWebSocketServer::NamesThisMachine(std::string_view pHost) const {
    if (!pHost.empty() && pHost.front() == '[') return pHost.find(']') != std::string_view::npos;
    std::string name(
        pHost.substr(0, pHost.rfind(':') == std::string_view::npos ? pHost.size() : pHost.rfind(':')));
    if (sockaddr_storage address; ParseAddress(name, 0, address)) return true;
    if (!name.empty() && name.back() == '.') name.pop_back();
    const std::string first = name.substr(0, name.find('.'));
    if (EqualNoCase(name, "localhost")) return true;
    return !first.empty() && EqualNoCase(first, MachineName());
}

void TWebSocketServer::AnswerPlainRequest(TTcpConnection& pConn, const THttpRequest& pRequest) {
    const bool head = pRequest.Method == "HEAD";
    if (pRequest.Method != "GET" && !head)
        return RefuseRequest(pConn, "405 Method Not Allowed", "a request that is neither GET nor HEAD",
                             "Allow: GET, HEAD\r\n", pRequest.Method);
    const auto host = pRequest.Headers.find("Host");
    if (host == pRequest.Headers.end() || !NamesThisMachine(host->second))
        return RefuseRequest(pConn, "403 Forbidden", "a page asked for by a name that is not this machine's");
    const TPageRequest page{std::string_view(pRequest.Target).substr(0, pRequest.Target.find('?')),
                            host->second, pConn.Secure(), IsLoopback(pConn.PeerAddress())};
    const std::optional<TPage> answer = Pages ? Pages(page) : std::nullopt;
    if (!answer) return RefuseRequest(pConn, "404 Not Found", "a request for a page that is not here");
    pConn.Send("HTTP/1.1 200 OK\r\nContent-Type: " + answer->ContentType +
               "\r\nCache-Control: no-store\r\nContent-Security-Policy: " + answer->Policy +
               "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nContent-Length: " +
               std::to_string(answer->Body.size()) + "\r\nConnection: close\r\n\r\n" +
               (head ? std::string() : answer->Body));
    pConn.AbortAfterSending(1000);
}

// A TLS ClientHello begins with a handshake record; every HTTP request with a method's letter.
// What arrived so far goes to the TLS, which answers it.
bool TWebSocketServer::ChooseTransport(TTcpConnection& pConn,
                                       std::chrono::steady_clock::time_point pDeadline) {
    using namespace std::chrono;
    while (pConn.InputBufferIsEmpty()) {
        const auto left = duration_cast<milliseconds>(pDeadline - steady_clock::now()).count();
        if (left <= 0) {
            pConn.Abort();
            Refuse(pConn.PeerAddress(), "no handshake within 5 s");
            return false;
        }
        if (!pConn.WaitForInput(static_cast<int>(left)) && !pConn.SocketOpen()) {
            pConn.Abort();
            return false;
        }
    }
    if (!StartsTls(static_cast<unsigned char>(pConn.InputBuffer().front()))) return true;
    if (!Tls) {
        pConn.Abort();
        Refuse(pConn.PeerAddress(), "a TLS handshake, and TLS is off here");
        return false;
    }
    pConn.StartTls(Tls);
    if (!pConn.SocketOpen()) {
        pConn.Abort();
        Refuse(pConn.PeerAddress(), "a TLS handshake that failed", pConn.TlsError());
        return false;
    }
    return true;
}

// Connection threads call back into this object, so they must be gone before it is.
TWebSocketServer::~TWebSocketServer() {
    Deactivate();
}

// An origin that is the server itself, by address (or localhost) and port, is a native client's,
// which names what it connected to, or our own page's over plain HTTP, which only this machine
// runs (a secure context). Any other name could be rebound to any page's server, so it does not
// count. Over TLS a page's origin that is the name it connected by is our own page: a rebound
// name would have met a certificate that is not its own.
bool TWebSocketServer::OriginAllowed(const THeaders& pHeaders, bool pSecure) const {
    const auto origin = pHeaders.find("Origin");
    if (origin == pHeaders.end()) return true;
    if (const auto host = pHeaders.find("Host"); host != pHeaders.end()) {
        if (IsLiteralHostOf(host->second, BoundPort()) &&
            EqualNoCase(origin->second, "http://" + host->second))
            return true;
        if (pSecure && NamesThisMachine(host->second) &&
            EqualNoCase(origin->second, "https://" + host->second))
            return true;
    }
    return std::any_of(AllowedOrigins.begin(), AllowedOrigins.end(),
                       [&](const std::string& a) { return a == "*" || EqualNoCase(a, origin->second); });
}

void TWebSocketServer::DoConnect(TTcpConnection& pConn) {
    pConn.Tag = kTagNotUpgraded;
    TTcpServer::DoConnect(pConn);
}

bool TWebSocketServer::DoExecute(TTcpConnection& pConn) {
    if (pConn.Tag == kTagNotUpgraded) Handshake(pConn);
    if (pConn.Tag != kTagUpgraded) return false;
    return TTcpServer::DoExecute(pConn);
}

// Waits for the whole request, in however many pieces it comes, up to the connection's deadline.
// What follows the blank line stays in the input: those are the first frames.
void TWebSocketServer::Handshake(TTcpConnection& pConn) {
    using namespace std::chrono;
    // The TLS handshake counts against the same deadline as the request after it.
    const auto deadline = pConn.AcceptedAt + milliseconds(kHandshakeTimeoutMs);
    if (!ChooseTransport(pConn, deadline)) return;
    size_t end;
    while ((end = pConn.InputBuffer().find("\r\n\r\n")) == std::string_view::npos) {
        if (pConn.InputBuffer().size() > kMaxRequestBytes)
            return RefuseRequest(pConn, "400 Bad Request", "a request over 16 KiB");
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            pConn.Abort();
            return Refuse(pConn.PeerAddress(), "no handshake within 5 s");
        }
        if (!pConn.WaitForInput(static_cast<int>(left)) && !pConn.SocketOpen()) {
            pConn.Abort();
            if (!pConn.TlsError().empty())
                Refuse(pConn.PeerAddress(), "a TLS handshake that failed", pConn.TlsError());
            return;
        }
    }
    // However it was cut into reads, a request is at most so long.
    if (end + 4 > kMaxRequestBytes) return RefuseRequest(pConn, "400 Bad Request", "a request over 16 KiB");
    const THttpRequest request = ParseRequest(pConn.InputBuffer().substr(0, end + 2));
    pConn.Consume(end + 4);
    if (!IsWebSocketUpgrade(request)) {
        // A browser's plain visit (the headset's own browser, to see whether this machine can be
        // reached) gets the status page; a broken upgrade stays a bad request.
        if (request.Headers.count("Upgrade") == 0 && request.Version.rfind("HTTP/1.", 0) == 0)
            return AnswerPlainRequest(pConn, request);
        return RefuseRequest(pConn, "400 Bad Request", "not a WebSocket upgrade");
    }
    // Two keys would be answered with the hash of both joined, which matches neither.
    if (request.Repeated.count("Sec-WebSocket-Key"))
        return RefuseRequest(pConn, "400 Bad Request", "two Sec-WebSocket-Key headers");
    if (const auto version = request.Headers.find("Sec-WebSocket-Version");
        version != request.Headers.end() && version->second != "13")
        return RefuseRequest(pConn, "426 Upgrade Required", "a WebSocket version other than 13",
                             "Sec-WebSocket-Version: 13\r\n");
    if (!OriginAllowed(request.Headers, pConn.Secure())) {
        const auto origin = request.Headers.find("Origin");
        const auto host = request.Headers.find("Host");
        // A client that names what it connected to is no page of another site.
        const bool own =
            host != request.Headers.end() && EqualNoCase(origin->second, "http://" + host->second);
        return RefuseRequest(
            pConn, "403 Forbidden",
            own ? "a client whose Origin is the name it connected by, which is no address and "
                  "not in AllowedOrigins"
                : "a page from a site not in AllowedOrigins",
            {}, "Origin: " + origin->second);
    }
    if (const std::string full = Enrol(pConn); !full.empty())
        return RefuseRequest(pConn, "503 Service Unavailable", full);
    // What the upgrade gives it (a player's gun) is settled before the 101 goes out: a headset
    // that connects the moment the one before it got its 101 comes after it.
    if (OnUpgraded) OnUpgraded(pConn, request);
    // Broadcasts reach it from here on, and only behind the 101: a frame before it would break
    // the client.
    pConn.SendWithTag("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                          AcceptKey(*HashSHA1, request.Headers.at("Sec-WebSocket-Key")) + "\r\n\r\n",
                      kTagUpgraded);
}

} // namespace vx::net
