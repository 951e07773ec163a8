#include "WebSocketServer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "HostNames.h"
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
// pointed at us (DNS rebinding): only this machine's own names and addresses are answered.
bool TWebSocketServer::NamesThisMachine(std::string_view pHost) const {
    std::call_once(FDomainTaken, [this] { FDomain = MachineDomainName(); });
    return net::NamesThisMachine(pHost, ThisMachine(FDomain), BoundPort());
}

namespace {

// The fields of an application/x-www-form-urlencoded body.
std::map<std::string, std::string> FormFields(std::string_view pBody) {
    const auto decode = [](std::string_view pText) {
        std::string out;
        for (size_t i = 0; i < pText.size(); ++i) {
            if (pText[i] == '+') {
                out += ' ';
            } else if (pText[i] == '%' && i + 2 < pText.size() &&
                       std::isxdigit(static_cast<unsigned char>(pText[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(pText[i + 2]))) {
                out += static_cast<char>(std::stoi(std::string(pText.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += pText[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    while (!pBody.empty()) {
        const size_t amp = pBody.find('&');
        const std::string_view pair = pBody.substr(0, amp);
        const size_t equals = pair.find('=');
        fields[decode(pair.substr(0, equals))] =
            equals == std::string_view::npos ? "" : decode(pair.substr(equals + 1));
        pBody = amp == std::string_view::npos ? std::string_view() : pBody.substr(amp + 1);
    }
    return fields;
}

// Every page: never cached, never in another site's frame, its type as said, and its address told
// to no other site (same-origin: its own forms still say where they come from, which a browser
// leaves out under no-referrer).
std::string PageHead(const char* pStatus, const TPage& pPage) {
    return std::string("HTTP/1.1 ") + pStatus + "\r\nContent-Type: " + pPage.ContentType +
           "\r\nCache-Control: no-store\r\nContent-Security-Policy: " + pPage.Policy +
           "; frame-ancestors 'none'\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: same-origin\r\n"
           "Content-Length: " +
           std::to_string(pPage.Body.size()) + "\r\nConnection: close\r\n\r\n";
}

} // namespace

void TWebSocketServer::AnswerPlainRequest(TTcpConnection& pConn, const THttpRequest& pRequest) {
    const bool head = pRequest.Method == "HEAD";
    if (pRequest.Method == "POST" && Forms && pRequest.Target.rfind("/", 0) == 0 && pRequest.Target != "/")
        return AnswerForm(pConn, pRequest);
    if (pRequest.Method != "GET" && !head)
        return RefuseRequest(pConn, "405 Method Not Allowed", "a request that is neither GET nor HEAD",
                             "Allow: GET, HEAD\r\n", pRequest.Method);
    const auto host = pRequest.Headers.find("Host");
    if (host == pRequest.Headers.end() || !NamesThisMachine(host->second)) {
        // Said in a few words to a player who typed a name the page does not answer to.
        const TPage where{"text/html; charset=utf-8", Misnamed ? Misnamed() : std::string()};
        pConn.Send(PageHead("403 Forbidden", where) + (head ? std::string() : where.Body));
        pConn.AbortAfterSending(1000);
        return Refuse(pConn.PeerAddress(), "a page asked for by a name that is not this machine's",
                      host == pRequest.Headers.end() ? std::string() : "Host: " + host->second);
    }
    const TPageRequest page{std::string_view(pRequest.Target).substr(0, pRequest.Target.find('?')),
                            host->second, pConn.Secure(), IsLoopback(pConn.PeerAddress())};
    const std::optional<TPage> answer = Pages ? Pages(page) : std::nullopt;
    if (!answer) return RefuseRequest(pConn, "404 Not Found", "a request for a page that is not here");
    pConn.Send(PageHead("200 OK", *answer) + (head ? std::string() : answer->Body));
    pConn.AbortAfterSending(1000);
}

// Any other page could send a form here (a form needs no script, and no permission of ours): its
// browser says where the form comes from (Origin), and only this machine's own page, asked for by
// this machine's own name, from this machine, is answered.
void TWebSocketServer::AnswerForm(TTcpConnection& pConn, const THttpRequest& pRequest) {
    using namespace std::chrono;
    const auto host = pRequest.Headers.find("Host");
    const auto origin = pRequest.Headers.find("Origin");
    if (!IsLoopback(pConn.PeerAddress()))
        return RefuseRequest(pConn, "403 Forbidden", "a form sent from another machine");
    if (host == pRequest.Headers.end() || !NamesThisMachine(host->second))
        return RefuseRequest(pConn, "403 Forbidden", "a form sent to a name that is not this machine's");
    if (origin == pRequest.Headers.end() ||
        !EqualNoCase(origin->second, (pConn.Secure() ? "https://" : "http://") + host->second))
        return RefuseRequest(pConn, "403 Forbidden", "a form from another page", {},
                             origin == pRequest.Headers.end() ? "no Origin" : "Origin: " + origin->second);
    const auto length = pRequest.Headers.find("Content-Length");
    size_t size = 0;
    if (length != pRequest.Headers.end()) {
        const auto [end, ec] =
            std::from_chars(length->second.data(), length->second.data() + length->second.size(), size);
        if (ec != std::errc{} || end != length->second.data() + length->second.size())
            size = kMaxFormBytes + 1;
    }
    if (size > kMaxFormBytes) return RefuseRequest(pConn, "413 Content Too Large", "a form over 4 KiB");
    const auto deadline = pConn.AcceptedAt + milliseconds(HandshakeTimeoutMs);
    while (pConn.InputBuffer().size() < size) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || (!pConn.WaitForInput(static_cast<int>(left)) && !pConn.SocketOpen())) {
            pConn.Abort();
            return Refuse(pConn.PeerAddress(), "a form that did not come whole within 5 s");
        }
    }
    const TPageRequest page{std::string_view(pRequest.Target).substr(0, pRequest.Target.find('?')),
                            host->second, pConn.Secure(), true};
    if (!Forms(page, FormFields(pConn.InputBuffer().substr(0, size))))
        return RefuseRequest(pConn, "404 Not Found", "a form for a page that is not here");
    // Back to the page, which shows what the form did.
    pConn.Send("HTTP/1.1 303 See Other\r\nLocation: /\r\nCache-Control: no-store\r\nContent-Length: 0\r\n"
               "Connection: close\r\n\r\n");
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
    const auto deadline = pConn.AcceptedAt + milliseconds(HandshakeTimeoutMs);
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
    if (const std::string full = Enrol(pConn, MayPlay && !MayPlay(pConn, request)); !full.empty())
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
