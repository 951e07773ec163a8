/*
 * Turns the text of an HTTP request into its parts, decides whether they ask for a WebSocket, and
 * derives the accept value from the client's key. ParseRequest fills the struct that
 * IsWebSocketUpgrade then tests, while AcceptKey chains the hash and the Base64 encoder. Parsing
 * moves views along the caller's buffer and copies what it keeps into strings, so the buffer may
 * be consumed once a request is parsed.
 */
#include "WebSocketHandshake.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace vx::net {

namespace {

// Fixed by RFC 6455: the client hashes its key with the same text, so a changed character here
// makes it reject the handshake.
const std::string kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

char Lower(char c) {
    // A negative char is undefined behaviour for tolower, hence the cast first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// HTTP's optional whitespace, and the control characters a sloppy client may leave.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

// Cuts the text before the first pSep off pText and returns it; the rest of pText stays.
std::string_view TakeUntil(std::string_view& pText, std::string_view pSep) {
    const size_t at = pText.find(pSep);
    const std::string_view piece = pText.substr(0, at);
    // Without a separator the piece is the whole text and pText ends up empty, which is what ends
    // the callers' loops.
    pText.remove_prefix(at == std::string_view::npos ? pText.size() : at + pSep.size());
    return piece;
}

} // namespace

std::array<uint8_t, 20> THashSHA1::HashString(std::string_view pText) const {
    std::array<uint8_t, 20> digest{};
    unsigned int len = 0;
    EVP_Digest(pText.data(), pText.size(), digest.data(), &len, EVP_sha1(), nullptr);
    return digest;
}

std::string Base64Encode(const uint8_t* pData, size_t pSize) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each group of three bytes, begun or whole: a 20-byte digest gives 4 * 7
    // = 28, the last one '='.
    out.reserve(4 * ((pSize + 2) / 3));
    for (size_t i = 0; i < pSize; i += 3) {
        const uint32_t n = (uint32_t{pData[i]} << 16) | (i + 1 < pSize ? uint32_t{pData[i + 1]} << 8 : 0) |
                           (i + 2 < pSize ? uint32_t{pData[i + 2]} : 0);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(i + 1 < pSize ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < pSize ? kAlphabet[n & 63] : '=');
    }
    return out;
}

std::string AcceptKey(const THashSHA1& pHash, std::string_view pKey) {
    // The key is hashed as the text the client sent, not Base64-decoded.
    const auto digest = pHash.HashString(std::string(pKey) + kGuid);
    return Base64Encode(digest.data(), digest.size());
}

bool TNoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

namespace {

THeaders ParseHeaderLines(std::string_view pText, std::set<std::string, TNoCaseLess>* pRepeated) {
    THeaders headers;
    // Left in, a target with a colon would be read as a header.
    TakeUntil(pText, "\r\n"); // the request line
    while (!pText.empty()) {
        const std::string_view line = TakeUntil(pText, "\r\n");
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        if (name.empty()) continue;
        // The first spelling stays as the map's key: "Host: a" then "host: b" leaves Host with "a,
        // b".
        const auto [at, added] = headers.try_emplace(std::string(name), value);
        if (added) continue;
        at->second += ", " + std::string(value);
        if (pRepeated) pRepeated->insert(std::string(name));
    }
    return headers;
}

} // namespace

THeaders ParseHeaders(std::string_view pText) {
    return ParseHeaderLines(pText, nullptr);
}

// Compares whole list items: "keep-alive, Upgrade" has the token "upgrade", "upgrade-x" does not.
bool HasToken(std::string_view pValue, std::string_view pToken) {
    while (!pValue.empty())
        if (EqualNoCase(Trim(TakeUntil(pValue, ",")), pToken)) return true;
    return false;
}

THttpRequest ParseRequest(std::string_view pText) {
    THttpRequest request;
    std::string_view line = pText.substr(0, pText.find("\r\n"));
    // Each cut shortens line, so the order matters; a line of just "GET" leaves Target and Version
    // empty.
    request.Method = TakeUntil(line, " ");
    request.Target = TakeUntil(line, " ");
    request.Version = Trim(line);
    request.Headers = ParseHeaderLines(pText, &request.Repeated);
    return request;
}

bool IsWebSocketUpgrade(const THttpRequest& pRequest) {
    const auto has = [&](const char* pName, const char* pToken) {
        const auto h = pRequest.Headers.find(pName);
        return h != pRequest.Headers.end() && HasToken(h->second, pToken);
    };
    // The count is 1 for repeated keys too, since they share one entry; the caller looks in
    // Repeated for those.
    return pRequest.Method == "GET" && pRequest.Version.rfind("HTTP/1.", 0) == 0 &&
           has("Upgrade", "websocket") && has("Connection", "upgrade") &&
           pRequest.Headers.count("Sec-WebSocket-Key") == 1;
}

} // namespace vx::net
