/*
 * Loads a PEM certificate and key into a shared OpenSSL server context, and runs one server-side
 * TLS session per stream entirely in memory. The peer's encrypted bytes go into a read BIO,
 * decrypted text is appended to the caller's plain string, and whatever OpenSSL produces is
 * appended to the caller's cipher string, which the caller must transmit. Plain text sent before
 * the handshake finishes is held and encrypted later. Once a session has failed or been closed by
 * the peer, it refuses further input and output. Nothing here locks, so calls on one stream must
 * not overlap.
 */
#include "Tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <limits>

namespace vx::net {

namespace {

// The reason of OpenSSL's newest error, in its own words, or pFallback where it has none.
std::string OpenSslReason(const std::string& pFallback) {
    // Peek leaves the queue intact, so it is emptied afterwards to keep this error from being
    // blamed on a later call.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return pFallback;
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : pFallback;
}

template <class T, void (*Free)(T*)> struct TFree {
    void operator()(T* p) const { Free(p); }
};
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;
using TX509 = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;

// The BIO reads the caller's memory without copying it, so the text must outlive the BIO.
TBio MemoryOf(std::string_view pText) {
    return TBio(BIO_new_mem_buf(pText.data(), static_cast<int>(pText.size())));
}

// SHA-256 over the certificate's DER form, as colon-separated uppercase hex: 32 bytes give 95
// characters. Empty if the digest fails.
std::string FingerprintOf(X509* pCertificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(pCertificate, EVP_sha256(), digest, &size) != 1) return {};
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // Room for a colon, two digits and the terminating zero.
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
        text += pair;
    }
    return text;
}

} // namespace

std::shared_ptr<const TTlsContext> TTlsContext::FromPem(std::string_view pCertificatePem,
                                                        std::string_view pKeyPem, std::string& pError) {
    ERR_clear_error();
    TBio certs = MemoryOf(pCertificatePem), keyText = MemoryOf(pKeyPem);
    // Only the first certificate is read here; the BIO keeps its position, so the chain loop below
    // continues with the second.
    TX509 leaf(PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr));
    if (!leaf) {
        pError = "the certificate does not read as PEM (" + OpenSslReason("no certificate") + ")";
        return nullptr;
    }
    TKey key(PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
    if (!key) {
        pError = "the key does not read as an unencrypted PEM key (" + OpenSslReason("no key") + ")";
        return nullptr;
    }
    SSL_CTX* native = SSL_CTX_new(TLS_server_method());
    if (!native) {
        pError = OpenSslReason("no TLS context");
        return nullptr;
    }
    // Owns the native context from here on, so the early returns below free it.
    std::shared_ptr<TTlsContext> context(new TTlsContext(native));
    // Every browser of the last years speaks 1.2 and 1.3; older versions are broken.
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_mode(native, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION);
    // Both use calls take their own references, so leaf and key may be freed on return.
    if (SSL_CTX_use_certificate(native, leaf.get()) != 1 || SSL_CTX_use_PrivateKey(native, key.get()) != 1 ||
        SSL_CTX_check_private_key(native) != 1) {
        pError = "the key is not the certificate's (" + OpenSslReason("no match") + ")";
        return nullptr;
    }
    // The rest of the file is the chain up to a CA of the player's own.
    while (X509* more = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr))
        if (SSL_CTX_add0_chain_cert(native, more) != 1) X509_free(more);
    ERR_clear_error(); // the end of the file reads as an error
    context->FFingerprint = FingerprintOf(leaf.get());
    return context;
}

TTlsContext::~TTlsContext() {
    SSL_CTX_free(FContext);
}

TTlsStream::TTlsStream(std::shared_ptr<const TTlsContext> pContext)
    : FContext(std::move(pContext)), FSsl(SSL_new(FContext->Native())) {
    if (!FSsl) {
        FFailed = true;
        FError = OpenSslReason("no TLS session");
        return;
    }
    // A memory buffer that is empty asks for more rather than ending the stream.
    SSL_set_bio(FSsl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_accept_state(FSsl);
}

TTlsStream::~TTlsStream() {
    SSL_free(FSsl);
}

bool TTlsStream::HandshakeDone() const {
    return FSsl && SSL_is_init_finished(FSsl);
}

void TTlsStream::TakeOutput(std::string& pCipher) {
    BIO* out = SSL_get_wbio(FSsl);
    while (const size_t pending = BIO_ctrl_pending(out)) {
        const size_t at = pCipher.size();
        // Grows by what is pending, then cuts back to what was read: with 100 bytes held and 40
        // pending it becomes 140, and returns to 100 if the read fails.
        pCipher.resize(at + pending);
        const int n = BIO_read(out, pCipher.data() + at, static_cast<int>(pending));
        pCipher.resize(at + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) break;
    }
}

// An SSL call's result: false, with the reason, where it ended the TLS.
bool TTlsStream::Failed(int pResult) {
    // True means the session is over. SSL_get_error also looks at the thread's error queue, which
    // is why callers clear it before their SSL calls.
    switch (SSL_get_error(FSsl, pResult)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return false;
    case SSL_ERROR_ZERO_RETURN:
        // The peer closed in an orderly way: the session still ends, but with an empty error text.
        FError.clear();
        break;
    default:
        FError = OpenSslReason("the TLS broke off");
    }
    FFailed = true;
    return true;
}

// Everything the input so far decrypts to, and the waiting bytes once the handshake is done.
bool TTlsStream::Pump(std::string& pPlain, std::string& pCipher) {
    char buf[16384];
    for (;;) {
        // SSL_read also advances the handshake, so this loop runs even before any application data
        // can arrive. It stops when the input BIO is used up.
        const int n = SSL_read(FSsl, buf, sizeof buf);
        if (n > 0) {
            pPlain.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (Failed(n)) {
            TakeOutput(pCipher); // the alert that tells the peer why
            return false;
        }
        break;
    }
    if (!FWaiting.empty() && HandshakeDone()) {
        // Moved out first because Send may append to FWaiting again while working through these
        // bytes.
        const std::string waiting = std::move(FWaiting);
        FWaiting.clear();
        if (!Send(waiting, pCipher)) return false;
    }
    TakeOutput(pCipher);
    return true;
}

bool TTlsStream::Receive(std::string_view pBytes, std::string& pPlain, std::string& pCipher) {
    if (FFailed) return false;
    ERR_clear_error();
    BIO* in = SSL_get_rbio(FSsl);
    while (!pBytes.empty()) {
        // BIO_write takes an int length, so larger input goes in by pieces.
        const int chunk = static_cast<int>(std::min<size_t>(pBytes.size(), std::numeric_limits<int>::max()));
        const int n = BIO_write(in, pBytes.data(), chunk);
        if (n <= 0) {
            FFailed = true;
            FError = OpenSslReason("out of memory for the TLS input");
            return false;
        }
        pBytes.remove_prefix(static_cast<size_t>(n));
    }
    return Pump(pPlain, pCipher);
}

bool TTlsStream::Send(std::string_view pPlain, std::string& pCipher) {
    if (FFailed) return false;
    // True here means accepted, not encrypted: Pump sends these bytes once the handshake
    // completes.
    if (!HandshakeDone()) {
        FWaiting.append(pPlain);
        return true;
    }
    ERR_clear_error();
    while (!pPlain.empty()) {
        const int chunk = static_cast<int>(std::min<size_t>(pPlain.size(), 1 << 20));
        const int n = SSL_write(FSsl, pPlain.data(), chunk);
        if (n <= 0) {
            if (Failed(n)) return false;
            FWaiting.append(pPlain); // the TLS wants the peer's bytes first (a key update)
            break;
        }
        // Partial writes are enabled, so n can be less than chunk; the loop goes on with the
        // remainder.
        pPlain.remove_prefix(static_cast<size_t>(n));
    }
    TakeOutput(pCipher);
    return true;
}

void TTlsStream::Close(std::string& pCipher) {
    if (FFailed || !FSsl) return;
    ERR_clear_error();
    // Queues the closing alert without waiting for the peer's answer. During a handshake the call
    // fails instead, and the error it leaves is cleared below.
    SSL_shutdown(FSsl);
    TakeOutput(pCipher);
    ERR_clear_error();
}

} // namespace vx::net
