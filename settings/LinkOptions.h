// Who may reach the aim server and how many at once.
#pragma once

#include <string>
#include <vector>

namespace vx {

struct TLinkOptions {
    std::vector<std::string> AllowedOrigins; // web origins allowed to connect; "*" for any
    std::string AllowFrom;                   // lan, local, any, or a list of addresses and ranges
    std::string BindAddress;                 // empty: every address
    int MaxClients = 0;                      // 0: no limit
    int MaxClientsPerAddress = 0;            // 0: no limit
    // A client from another machine plays once the player allowed it (Approval=ask); off: any.
    bool Approval = false;
    // How long such a client may wait to be allowed (no setting: the tests shorten it).
    int ApprovalWaitMs = 60000;
    // A client gone quiet is pinged after PingHoldingMs while it holds a press, after PingQuietMs
    // at all, and closed when it answers nothing for PongWaitMs (no settings: the tests change
    // them); PingQuietMs 0: no pings.
    int PingHoldingMs = 1000, PingQuietMs = 5000, PongWaitMs = 3000;
    // A client silent this long is not playing, and gives its place to a newcomer on a full
    // server; a connection that has not finished its handshake this long after it came is closed
    // (no settings: the tests shorten them).
    int IdleMs = 10000, HandshakeTimeoutMs = 5000;
    // TLS on the same port, for the headset page: with a certificate of the player's own, or
    // (both empty) the program's, made at the first start.
    bool Tls = false;
    std::string TlsCertificate; // a PEM file
    std::string TlsKey;         // its key's PEM file
};

} // namespace vx
