#include "TlsCertificate.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace vx::net {

namespace {

template <class T, void (*Free)(T*)> struct TFree {
    void operator()(T* p) const { Free(p); }
};
using TX509 = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;
using TNames = std::unique_ptr<GENERAL_NAMES, TFree<GENERAL_NAMES, GENERAL_NAMES_free>>;

[[noreturn]] void Fail(const char* pWhat) {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    throw std::runtime_error(std::string("cannot make a certificate: ") + pWhat +
                             (reason ? std::string(": ") + reason : ""));
}

void Check(int pOk, const char* pWhat) {
    if (pOk != 1) Fail(pWhat);
}

// Letters, digits and hyphens between dots: what a certificate's DNS name may hold.
bool IsDnsName(const std::string& pName) {
    if (pName.empty() || pName.size() > 253 || pName.front() == '.' || pName.back() == '.') return false;
    return std::all_of(pName.begin(), pName.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
}

void AddExtension(X509* pCertificate, X509V3_CTX& pContext, int pNid, const char* pValue) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &pContext, pNid, pValue);
    if (!extension) Fail("an extension");
    const int added = X509_add_ext(pCertificate, extension, -1);
    X509_EXTENSION_free(extension);
    Check(added, "an extension");
}

std::string PemOf(int (*pWrite)(BIO*, void*), void* pObject) {
    TBio out(BIO_new(BIO_s_mem()));
    if (!out || pWrite(out.get(), pObject) != 1) Fail("its PEM text");
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

std::vector<std::string> MachineNames(const std::string& pMachine) {
    std::vector<std::string> names;
    if (!pMachine.empty()) {
        names.push_back(pMachine);
        names.push_back(pMachine + ".local");
    }
    names.push_back("localhost");
    return names;
}

TPemPair MakeSelfSignedCertificate(const std::vector<std::string>& pNames,
                                   const std::vector<std::string>& pAddresses) {
    ERR_clear_error();
    TKey key(EVP_EC_gen("P-256"));
    if (!key) Fail("its key");
    TX509 certificate(X509_new());
    if (!certificate) Fail("the certificate");
    X509* x = certificate.get();
    Check(X509_set_version(x, 2), "its version");
    // A random serial: a browser that remembers an earlier certificate of the same issuer and
    // serial refuses a new one.
    std::unique_ptr<BIGNUM, TFree<BIGNUM, BN_free>> serial(BN_new());
    if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)))
        Fail("its serial number");
    // An hour back, for a headset whose clock is a little behind.
    if (!X509_gmtime_adj(X509_getm_notBefore(x), -3600) ||
        !X509_time_adj_ex(X509_getm_notAfter(x), 3650, 0, nullptr))
        Fail("its validity");
    Check(X509_set_pubkey(x, key.get()), "its public key");
    const std::string common = !pNames.empty() && IsDnsName(pNames.front()) ? pNames.front() : "localhost";
    X509_NAME* subject = X509_get_subject_name(x);
    Check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("VexlaronServer"), -1, -1, 0),
          "its subject");
    Check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0),
          "its subject");
    Check(X509_set_issuer_name(x, subject), "its issuer");

    // The names one by one, not through a configuration text that a name could break into.
    TNames names(sk_GENERAL_NAME_new_null());
    if (!names) Fail("its names");
    const auto push = [&](GENERAL_NAME* pName) {
        if (!pName || sk_GENERAL_NAME_push(names.get(), pName) <= 0) {
            GENERAL_NAME_free(pName);
            Fail("its names");
        }
    };
    for (const std::string& name : pNames) {
        if (!IsDnsName(name)) continue;
        GENERAL_NAME* entry = GENERAL_NAME_new();
        ASN1_IA5STRING* text = ASN1_IA5STRING_new();
        if (!entry || !text || ASN1_STRING_set(text, name.data(), static_cast<int>(name.size())) != 1) {
            ASN1_IA5STRING_free(text);
            GENERAL_NAME_free(entry);
            Fail("its names");
        }
        GENERAL_NAME_set0_value(entry, GEN_DNS, text);
        push(entry);
    }
    for (const std::string& address : pAddresses) {
        ASN1_OCTET_STRING* bytes = a2i_IPADDRESS(address.c_str());
        if (!bytes) {
            ERR_clear_error();
            continue;
        }
        GENERAL_NAME* entry = GENERAL_NAME_new();
        if (!entry) {
            ASN1_OCTET_STRING_free(bytes);
            Fail("its names");
        }
        GENERAL_NAME_set0_value(entry, GEN_IPADD, bytes);
        push(entry);
    }
    Check(X509_add1_ext_i2d(x, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT), "its names");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
    AddExtension(x, context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(x, context, NID_key_usage, "critical,digitalSignature");
    AddExtension(x, context, NID_ext_key_usage, "serverAuth");
    AddExtension(x, context, NID_subject_key_identifier, "hash");
    if (X509_sign(x, key.get(), EVP_sha256()) <= 0) Fail("its signature");

    TPemPair pem;
    pem.Certificate = PemOf([](BIO* b, void* o) { return PEM_write_bio_X509(b, static_cast<X509*>(o)); }, x);
    pem.Key = PemOf(
        [](BIO* b, void* o) {
            return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(o), nullptr, nullptr, 0, nullptr,
                                            nullptr);
        },
        key.get());
    return pem;
}

} // namespace vx::net
