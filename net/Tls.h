// TLS on the aim server's own port, over OpenSSL 3 on every system: the headset's browser runs
// its page only in a secure context, and such a page may open only wss://. A connection's TLS
// runs over memory buffers: the connection reads the peer's bytes and sends what the TLS gives it
// as it does for plain bytes, so the sockets, the queues and the limits stay the same.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace vx::net {

// The server's certificate (with the chain after it, if any) and its key, shared by every
// connection; made once at the start.
class TTlsContext {
public:
    // Nothing when the texts do not read as PEM, or the key is not the certificate's; pError says
    // why, in OpenSSL's words.
    static std::shared_ptr<const TTlsContext> FromPem(std::string_view pCertificatePem,
                                                      std::string_view pKeyPem, std::string& pError);
    ~TTlsContext();
    TTlsContext(const TTlsContext&) = delete;
    TTlsContext& operator=(const TTlsContext&) = delete;

    ssl_ctx_st* Native() const { return FContext; }
    // The leaf certificate's SHA-256 digest as browsers show it: "AB:CD:...", 32 pairs.
    const std::string& Fingerprint() const { return FFingerprint; }

private:
    explicit TTlsContext(ssl_ctx_st* pContext) : FContext(pContext) {}
    ssl_ctx_st* FContext;
    std::string FFingerprint;
};

// One connection's server side. Not thread-safe: the connection calls it under its own lock.
class TTlsStream {
public:
    explicit TTlsStream(std::shared_ptr<const TTlsContext> pContext);
    ~TTlsStream();
    TTlsStream(const TTlsStream&) = delete;
    TTlsStream& operator=(const TTlsStream&) = delete;

    // The peer's bytes: what they decrypt to is appended to pPlain, what the TLS answers (the
    // handshake, alerts) to pCipher. False once the TLS failed or the peer closed it; Error()
    // then says why ("" for a peer's orderly close).
    bool Receive(std::string_view pBytes, std::string& pPlain, std::string& pCipher);
    // Our bytes, encrypted onto pCipher. Before the handshake is done they wait, and go out
    // behind it. False once the TLS failed.
    bool Send(std::string_view pPlain, std::string& pCipher);
    // Ends the TLS with its close alert, onto pCipher.
    void Close(std::string& pCipher);
    bool HandshakeDone() const;
    const std::string& Error() const { return FError; }

private:
    bool Pump(std::string& pPlain, std::string& pCipher);
    void TakeOutput(std::string& pCipher);
    bool Failed(int pResult);

    std::shared_ptr<const TTlsContext> FContext;
    ssl_st* FSsl;
    std::string FWaiting; // plain bytes sent before the handshake was done
    bool FFailed = false;
    std::string FError;
};

// Whether pFirst can be the first byte of a TLS handshake (a record of type handshake, 22),
// which no HTTP request begins with.
inline bool StartsTls(unsigned char pFirst) {
    return pFirst == 0x16;
}

} // namespace vx::net
