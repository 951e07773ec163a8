// A small WebSocket server (RFC 6455) over the TCP server: the opening handshake, then text
// messages in (control frames answered, fragments joined) and text frames out. No extensions or
// subprotocols. Only connections that completed the handshake are ever executed or written to.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TcpServer.h"
#include "Tls.h"
#include "WebSocketFrames.h"
#include "WebSocketHandshake.h"

namespace vx::net {

// Handshake state kept in a connection's tag.
constexpr int kTagNotUpgraded = -1;
constexpr int kTagUpgraded = 1;

// A plain GET, as the pages are asked for.
struct TPageRequest {
    std::string_view Path; // without the query
    std::string Host;      // the Host header, which names this machine
    bool Secure = false;   // over TLS
    bool Loopback = false; // from this machine itself
};

struct TPage {
    std::string ContentType;
    std::string Body;
    // Content-Security-Policy: what the page may load and run.
    std::string Policy = "default-src 'none'; style-src 'unsafe-inline'";
};

class TWebSocketServer : public TTcpServer {
public:
    TWebSocketServer();
    ~TWebSocketServer() override;

    // Origins whose pages may connect ("*" for any). A handshake without an Origin header (a
    // native client) is always answered, and so is one whose origin is this server itself (an
    // IP literal and our port, as some native clients send it); one with any other origin not
    // listed gets 403 and is closed.
    std::vector<std::string> AllowedOrigins;

    bool OriginAllowed(const THeaders& pHeaders, bool pSecure = false) const;

    // Whether the client that made an upgrade request may play at once, or waits to be allowed
    // (it is enrolled as such); without it every client may.
    std::function<bool(const TTcpConnection&, const THttpRequest&)> MayPlay;
    // A connection whose handshake is being answered, on its own thread, just before its 101 and
    // so before any other client that connects once it has the 101; with the request it made.
    std::function<void(TTcpConnection&, const THttpRequest&)> OnUpgraded;

    // What a plain GET (no upgrade) of a path is answered with, made when asked; nothing (or no
    // handler) gets 404. Other methods get 405.
    std::function<std::optional<TPage>(const TPageRequest&)> Pages;
    // A form's fields (POST, application/x-www-form-urlencoded) sent to a path by this machine's own
    // page; whether it was one of the page's. It is answered by a new look at "/".
    std::function<bool(const TPageRequest&, const std::map<std::string, std::string>&)> Forms;
    // The page a browser gets that asked by a name that is not this machine's: where to go instead.
    std::function<std::string()> Misnamed;

    // TLS on the same port: a connection whose first byte begins a TLS handshake speaks TLS with
    // this certificate; without it such a connection is refused. Set before Activate.
    std::shared_ptr<const TTlsContext> Tls;

    // Connections still in their handshake at once, apart from the clients.
    static constexpr int kMaxPendingHandshakes = 64;
    static constexpr int kMaxPendingHandshakesPerAddress = 8;

    // The largest form the page on this machine sends.
    static constexpr size_t kMaxFormBytes = 4096;

    // A connection that has not completed its handshake this long after it was accepted is closed.
    int HandshakeTimeoutMs = 5000;

protected:
    void DoConnect(TTcpConnection& pConn) override;
    bool DoExecute(TTcpConnection& pConn) override;

private:
    void Handshake(TTcpConnection& pConn);
    // pWhy is the same text for every peer refused for one reason; pDetail what this peer sent.
    void RefuseRequest(TTcpConnection& pConn, const char* pStatus, const std::string& pWhy,
                       const std::string& pHeaders = {}, const std::string& pDetail = {});
    void AnswerPlainRequest(TTcpConnection& pConn, const THttpRequest& pRequest);
    bool NamesThisMachine(std::string_view pHost) const;
    // A form the page on this machine sent (POST): only from this machine, by its own name, from
    // its own page.
    void AnswerForm(TTcpConnection& pConn, const THttpRequest& pRequest);
    // The connection's first byte decides: TLS, or plain HTTP. False when it was refused.
    bool ChooseTransport(TTcpConnection& pConn, std::chrono::steady_clock::time_point pDeadline);

    std::unique_ptr<THashSHA1> HashSHA1;
    mutable std::once_flag FDomainTaken;
    mutable std::string FDomain;
};

} // namespace vx::net
