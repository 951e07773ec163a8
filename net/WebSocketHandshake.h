// The opening handshake of RFC 6455 as HTTP/1.1 defines its request: header names and the
// "websocket" and "upgrade" tokens without regard to case, list-valued headers, any blank or none
// after the colon.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace vx::net {

// Computes each digest on its own, so handshakes on different connections share no state.
class THashSHA1 {
public:
    std::array<uint8_t, 20> HashString(std::string_view pText) const;
};

std::string Base64Encode(const uint8_t* pData, size_t pSize);
// The Sec-WebSocket-Accept value for a key.
std::string AcceptKey(const THashSHA1& pHash, std::string_view pKey);

struct TNoCaseLess {
    bool operator()(std::string_view a, std::string_view b) const;
};
bool EqualNoCase(std::string_view a, std::string_view b);

// Header name to value. A name that comes again joins its values with ", ", as HTTP reads such
// repeats.
using THeaders = std::map<std::string, std::string, TNoCaseLess>;

// The header lines of a request, the request line skipped; lines end at "\r\n".
THeaders ParseHeaders(std::string_view pText);

// Whether a comma-separated header value lists pToken (letter case aside).
bool HasToken(std::string_view pValue, std::string_view pToken);

struct THttpRequest {
    std::string Method, Target, Version;
    THeaders Headers;
    // The header names the request gives more than once (their values are joined in Headers).
    std::set<std::string, TNoCaseLess> Repeated;
};

// The request up to its blank line.
THttpRequest ParseRequest(std::string_view pText);

// A GET that asks for the websocket upgrade and carries a key.
bool IsWebSocketUpgrade(const THttpRequest& pRequest);

// The largest request we wait for; a browser's is well under 2 KiB.
constexpr size_t kMaxRequestBytes = 16 * 1024;

} // namespace vx::net
