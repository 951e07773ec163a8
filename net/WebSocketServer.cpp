#include "WebSocketServer.h"

#ifdef _WIN32
#include <bcrypt.h>
#include <windows.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <cctype>

namespace vx::net {

namespace {

const std::string kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

// Splits at every occurrence of pSep, left to right, keeping empty pieces.
std::vector<std::string_view> Split(std::string_view s, std::string_view pSep) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const size_t at = s.find(pSep);
        if (at == std::string_view::npos) {
            pieces.push_back(s);
            return pieces;
        }
        pieces.push_back(s.substr(0, at));
        s.remove_prefix(at + pSep.size());
    }
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// OpenSSL where it is the system's library; Windows' own CNG provider on Windows.
std::array<uint8_t, 20> THashSHA1::HashString(std::string_view pText) const {
    std::array<uint8_t, 20> digest{};
#ifdef _WIN32
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) == 0) {
        if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(pText.data())),
                           static_cast<ULONG>(pText.size()), 0);
            BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
            BCryptDestroyHash(hash);
        }
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
#else
    unsigned int len = 0;
    EVP_Digest(pText.data(), pText.size(), digest.data(), &len, EVP_sha1(), nullptr);
#endif
    return digest;
}

std::string Base64Encode(const uint8_t* pData, size_t pSize) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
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
    const auto digest = pHash.HashString(std::string(pKey) + kGuid);
    return Base64Encode(digest.data(), digest.size());
}

// Only "\r\n" ends a line and only ": " separates a key from its value; the request line and
// header lines without a blank after the colon therefore yield no entry.
THeaders ParseHeaders(std::string_view pText) {
    THeaders headers;
    if (pText.empty()) return headers;
    for (std::string_view line : Split(pText, "\r\n")) {
        const auto pieces = Split(line, ": ");
        if (pieces.size() >= 2) headers[std::string(Trim(pieces[0]))] = std::string(Trim(pieces[1]));
    }
    return headers;
}

std::string ReadFrame(TTcpConnection& pConn) {
    if (pConn.ReadByte() != 0x81) return {};
    const int b = pConn.ReadByte();
    if (b < 0) return {};
    int64_t length;
    if (b == 0xFE || b == 0xFF) {
        uint8_t ext[8];
        const size_t n = b == 0xFE ? 2 : 8;
        if (!pConn.ReadBytes(ext, n)) return {};
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | ext[i];
        length = static_cast<int64_t>(v);
    } else {
        length = b - 128; // the mask bit is taken to be set
    }
    if (length > kMaxFramePayload) {
        pConn.Disconnect();
        return {};
    }
    uint8_t mask[4];
    if (!pConn.ReadBytes(mask, 4) || length < 1) return {};
    std::string payload(static_cast<size_t>(length), '\0');
    if (!pConn.ReadBytes(reinterpret_cast<uint8_t*>(payload.data()), payload.size())) return {};
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    return payload;
}

bool WriteFrame(TTcpConnection& pConn, std::string_view pBytes) {
    const uint64_t len = pBytes.size();
    std::string frame;
    frame.reserve(pBytes.size() + 10);
    frame.push_back(static_cast<char>(0x81));
    if (len <= 125) {
        frame.push_back(static_cast<char>(len));
    } else if (len <= 65535) {
        frame.push_back(126);
        frame.push_back(static_cast<char>(len >> 8));
        frame.push_back(static_cast<char>(len & 0xFF));
    } else {
        frame.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((len >> shift) & 0xFF));
    }
    frame.append(pBytes);
    return pConn.Write(frame.data(), frame.size());
}

bool DecodeUtf8(std::string_view pBytes, std::u32string& pOut) {
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    pOut.clear();
    bool clean = true;
    size_t i = 0;
    while (i < pBytes.size()) {
        const auto c = static_cast<unsigned char>(pBytes[i]);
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
        ok = ok && i + extra < pBytes.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(pBytes[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        ok = ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            pOut.push_back(U'\uFFFD');
            clean = false;
            ++i;
            continue;
        }
        pOut.push_back(cp);
        i += extra + 1;
    }
    return clean;
}

std::u32string ReadTextMessage(TTcpConnection& pConn) {
    std::u32string text;
    DecodeUtf8(ReadFrame(pConn), text);
    return text;
}

bool WriteTextMessage(TTcpConnection& pConn, std::string_view pUtf8) {
    return WriteFrame(pConn, pUtf8);
}

TWebSocketServer::TWebSocketServer() : HashSHA1(std::make_unique<THashSHA1>()) {}

// Connection threads call back into this object, so they must be gone before it is.
TWebSocketServer::~TWebSocketServer() {
    Deactivate();
}

bool TWebSocketServer::OriginAllowed(const THeaders& pHeaders) const {
    const auto origin = std::find_if(pHeaders.begin(), pHeaders.end(),
                                     [](const auto& h) { return EqualNoCase(h.first, "Origin"); });
    if (origin == pHeaders.end()) return true;
    return std::any_of(AllowedOrigins.begin(), AllowedOrigins.end(),
                       [&](const std::string& a) { return a == "*" || EqualNoCase(a, origin->second); });
}

void TWebSocketServer::DoConnect(TTcpConnection& pConn) {
    pConn.Tag = kTagNotUpgraded;
    TTcpServer::DoConnect(pConn);
}

bool TWebSocketServer::DoExecute(TTcpConnection& pConn) {
    if (pConn.Tag == kTagNotUpgraded) Handshake(pConn);
    return TTcpServer::DoExecute(pConn);
}

// A request that is not (yet) a valid upgrade gets no reply: the next pass looks at whatever
// arrives next. Only "Upgrade" (its value compared exactly) and "Sec-WebSocket-Key" matter.
void TWebSocketServer::Handshake(TTcpConnection& pConn) {
    pConn.CheckForDataOnSource(10);
    if (pConn.InputBufferIsEmpty()) return;
    const std::string request = pConn.TakeInputBuffer();
    std::u32string decoded;
    const THeaders headers = DecodeUtf8(request, decoded) ? ParseHeaders(request) : THeaders{};
    const auto upgrade = headers.find("Upgrade");
    const auto key = headers.find("Sec-WebSocket-Key");
    if (upgrade == headers.end() || upgrade->second != "websocket" || key == headers.end()) return;
    if (!OriginAllowed(headers)) {
        const std::string refused =
            "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        pConn.Write(refused.data(), refused.size());
        pConn.Disconnect();
        return;
    }
    const std::string reply =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        AcceptKey(*HashSHA1, key->second) + "\r\n\r\n";
    pConn.Write(reply.data(), reply.size());
    pConn.Tag = kTagUpgraded;
}

} // namespace vx::net
