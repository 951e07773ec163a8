// The program's certificate, and TLS beside plain HTTP on the aim server's one port, on every
// system (under Wine too): OpenSSL's own client over a real socket.
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "NetFixture.h"
#include "RawClient.h"
#include "Settings.h"
#include "Tls.h"
#include "TlsCertificate.h"

namespace vx::test {
namespace {

struct TX509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using TCertificate = std::unique_ptr<X509, TX509Free>;

TCertificate ReadCertificate(const std::string& pPem) {
    BIO* in = BIO_new_mem_buf(pPem.data(), static_cast<int>(pPem.size()));
    TCertificate c(PEM_read_bio_X509(in, nullptr, nullptr, nullptr));
    BIO_free(in);
    return c;
}

// The certificate's names as "DNS:name" and "IP:address".
std::set<std::string> NamesOf(X509* pCertificate) {
    std::set<std::string> names;
    auto* list =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(pCertificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; list && i < sk_GENERAL_NAME_num(list); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(list, i);
        if (name->type == GEN_DNS) {
            names.insert("DNS:" +
                         std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                     static_cast<size_t>(ASN1_STRING_length(name->d.dNSName))));
        } else if (name->type == GEN_IPADD) {
            const unsigned char* b = name->d.iPAddress->data;
            std::string text;
            char part[20];
            if (name->d.iPAddress->length == 4) {
                std::snprintf(part, sizeof part, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
                text = part;
            } else {
                for (int g = 0; g < name->d.iPAddress->length / 2; ++g) {
                    std::snprintf(part, sizeof part, g ? ":%x" : "%x", (b[2 * g] << 8) | b[2 * g + 1]);
                    text += part;
                }
            }
            names.insert("IP:" + text);
        }
    }
    GENERAL_NAMES_free(list);
    return names;
}

TEST(TlsCertificate, NamesWhatCanBeNamedAndSignsItself) {
    const net::TPemPair pem =
        net::MakeSelfSignedCertificate({"pc", "pc.local", "localhost", "my pc", "a,DNS:evil"},
                                       {"127.0.0.1", "::1", "192.0.2.7", "not an address"});
    const TCertificate c = ReadCertificate(pem.Certificate);
    ASSERT_TRUE(c);
    // A name with a blank or a comma is no DNS name, and cannot add another.
    EXPECT_EQ(NamesOf(c.get()),
              (std::set<std::string>{"DNS:pc", "DNS:pc.local", "DNS:localhost", "IP:127.0.0.1",
                                     "IP:0:0:0:0:0:0:0:1", "IP:192.0.2.7"}));
    EVP_PKEY* key = X509_get0_pubkey(c.get());
    ASSERT_TRUE(key);
    EXPECT_TRUE(EVP_PKEY_is_a(key, "EC"));
    char group[32] = {};
    size_t length = 0;
    EXPECT_EQ(EVP_PKEY_get_group_name(key, group, sizeof group, &length), 1);
    EXPECT_STREQ(group, "prime256v1");
    EXPECT_EQ(X509_verify(c.get(), key), 1) << "signed by its own key";
    int days = 0, seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(c.get())), 1);
    EXPECT_NEAR(days, 3650, 1);
    // Two certificates never share a serial: a browser that remembers one would refuse the other.
    const TCertificate other = ReadCertificate(net::MakeSelfSignedCertificate({"pc"}, {}).Certificate);
    EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(c.get()), X509_get0_serialNumber(other.get())), 0);
}

TEST(TlsContext, TakesACertificateAndItsKeyOnly) {
    const net::TPemPair a = net::MakeSelfSignedCertificate({"a"}, {}),
                        b = net::MakeSelfSignedCertificate({"b"}, {});
    std::string error;
    const auto context = net::TTlsContext::FromPem(a.Certificate, a.Key, error);
    ASSERT_TRUE(context) << error;
    EXPECT_EQ(context->Fingerprint().size(), 95u) << context->Fingerprint();
    EXPECT_EQ(context->Fingerprint(), net::TTlsContext::FromPem(a.Certificate, a.Key, error)->Fingerprint());
    const struct {
        const char* Name;
        std::string Certificate, Key;
        const char* Why;
    } refused[] = {{"no certificate", "nothing", a.Key, "the certificate does not read as PEM"},
                   {"no key", a.Certificate, "nothing", "the key does not read"},
                   {"another's key", a.Certificate, b.Key, "the key is not the certificate's"}};
    for (const auto& r : refused) {
        error.clear();
        EXPECT_FALSE(net::TTlsContext::FromPem(r.Certificate, r.Key, error)) << r.Name;
        EXPECT_EQ(error.rfind(r.Why, 0), 0u) << r.Name << ": " << error;
    }
}

// OpenSSL's client, through memory buffers over a raw socket.
class TTlsClient {
public:
    explicit TTlsClient(uint16_t pPort)
        : FRaw("127.0.0.1", pPort), FContext(SSL_CTX_new(TLS_client_method())) {
        FSsl = SSL_new(FContext);
        SSL_set_bio(FSsl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
        SSL_set_connect_state(FSsl);
        SSL_set_tlsext_host_name(FSsl, "localhost");
    }
    ~TTlsClient() {
        SSL_free(FSsl);
        SSL_CTX_free(FContext);
    }
    bool Handshake() {
        for (int i = 0; i < 50; ++i) {
            const int r = SSL_do_handshake(FSsl);
            Flush();
            if (r == 1) return true;
            if (SSL_get_error(FSsl, r) != SSL_ERROR_WANT_READ || !Fill()) return false;
        }
        return false;
    }
    void Write(const std::string& pPlain) {
        SSL_write(FSsl, pPlain.data(), static_cast<int>(pPlain.size()));
        Flush();
    }
    // Plain bytes until pUntil has come (or nothing more does).
    std::string ReadUntil(const std::string& pUntil) {
        std::string plain;
        while (plain.find(pUntil) == std::string::npos) {
            char buf[4096];
            const int n = SSL_read(FSsl, buf, sizeof buf);
            if (n > 0) {
                plain.append(buf, static_cast<size_t>(n));
            } else if (SSL_get_error(FSsl, n) != SSL_ERROR_WANT_READ || !Fill()) {
                break;
            }
        }
        return plain;
    }
    // The SHA-256 of the certificate the server sent, as browsers show it.
    std::string PeerFingerprint() {
        unsigned char digest[32];
        unsigned int length = 0;
        X509_digest(SSL_get0_peer_certificate(FSsl), EVP_sha256(), digest, &length);
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            char pair[4];
            std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
            text += pair;
        }
        return text;
    }

private:
    void Flush() {
        char buf[16384];
        int n;
        while ((n = BIO_read(SSL_get_wbio(FSsl), buf, sizeof buf)) > 0)
            FRaw.Send(std::string(buf, static_cast<size_t>(n)));
    }
    bool Fill() {
        const std::string more = FRaw.ReadSome();
        if (more.empty()) return false;
        BIO_write(SSL_get_rbio(FSsl), more.data(), static_cast<int>(more.size()));
        return true;
    }

    TRawClient FRaw;
    SSL_CTX* FContext;
    SSL* FSsl;
};

class TlsLink : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        const net::TPemPair pem = net::MakeSelfSignedCertificate({"localhost"}, {"127.0.0.1"});
        std::string error;
        Context = net::TTlsContext::FromPem(pem.Certificate, pem.Key, error);
        ASSERT_TRUE(Context) << error;
        TLinkOptions options = DefaultSettings().App.Link;
        Server = std::make_unique<TWebSocket>(Core, 0, options, Context);
    }
    std::shared_ptr<const net::TTlsContext> Context;
};

TEST_F(TlsLink, OnePortSpeaksTlsAndPlainHttpToldApartByTheFirstByte) {
    TTlsClient secure(Port());
    ASSERT_TRUE(secure.Handshake());
    EXPECT_EQ(secure.PeerFingerprint(), Context->Fingerprint());
    secure.Write(HandshakeRequest("dGhlIHNhbXBsZSBub25jZQ=="));
    EXPECT_EQ(secure.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 101 ", 0), 0u);
    secure.Write(TRawClient::MaskedFrame("*1C;"));
    EXPECT_NE(secure.ReadUntil("}").find("{\"mt\" : 1, "), std::string::npos);
    TRawClient plain("127.0.0.1", Port());
    EXPECT_EQ(plain.Upgrade().rfind("HTTP/1.1 101 ", 0), 0u);
    plain.SendText("*1C;");
    EXPECT_EQ(plain.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
    EXPECT_EQ(MsgCount(), 2);
}

// Over TLS the page's origin is its own https:// address by the name it connected by, which is
// this machine's; any other page is refused as over plain HTTP.
TEST_F(TlsLink, OnlyThePagesOwnOriginConnectsOverTls) {
    const std::string port = std::to_string(Port());
    const struct {
        std::string Host, Origin;
        bool Upgraded;
    } cases[] = {{"localhost:" + port, "https://localhost:" + port, true},
                 {"127.0.0.1:" + port, "https://127.0.0.1:" + port, true},
                 {"localhost:" + port, "https://evil.example", false},
                 {"localhost:" + port, "https://localhost:" + std::to_string(Port() + 1), false},
                 {"evil.example:" + port, "https://evil.example:" + port, false}};
    for (const auto& c : cases) {
        TTlsClient client(Port());
        ASSERT_TRUE(client.Handshake());
        std::string request = HandshakeRequest("dGhlIHNhbXBsZSBub25jZQ==", "Origin: " + c.Origin + "\r\n");
        request.replace(request.find("Host: "),
                        request.find("\r\n", request.find("Host: ")) - request.find("Host: "),
                        "Host: " + c.Host);
        client.Write(request);
        const std::string reply = client.ReadUntil("\r\n\r\n");
        EXPECT_EQ(reply.rfind(c.Upgraded ? "HTTP/1.1 101 " : "HTTP/1.1 403 ", 0), 0u) << c.Origin << "\n"
                                                                                      << reply;
    }
}

TEST_F(TlsLink, AFailedHandshakeEndsThatConnectionAndIsTold) {
    TRawClient bad("127.0.0.1", Port());
    bad.Send(std::string("\x16\x03\x01\x00\x05", 5) + "12345" + std::string(300, '\x17'));
    EXPECT_TRUE(bad.ClosedByPeer());
    EXPECT_TRUE(LogComes("Client refused from 127.0.0.1:", "a TLS handshake that failed"));
    TTlsClient good(Port());
    EXPECT_TRUE(good.Handshake());
}

} // namespace
} // namespace vx::test
