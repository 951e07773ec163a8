// The certificate the aim server speaks TLS with: the player's own (TlsCertificate, TlsKey), or
// the program's, made at the first start in the user's configuration folder and used again at
// every later start, so a headset's browser asks only once whether to trust it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LinkOptions.h"
#include "Tls.h"

namespace vx {

struct TTlsIdentity {
    std::shared_ptr<const net::TTlsContext> Context; // nothing: no TLS
    std::vector<std::string> Notes;                  // for the log: which certificate, from where
    std::string Problem; // why TLS is on and there is none (the program goes on without it)
};

// The program's own certificate and key in pFolder.
inline constexpr const char* kCertificateFile = "certificate.pem";
inline constexpr const char* kKeyFile = "certificate-key.pem";

// pSettingsFolder: the folder relative TlsCertificate and TlsKey paths are in. pFolder: where the
// program keeps its own ("" where there is none).
TTlsIdentity LoadTlsIdentity(const TLinkOptions& pLink, const std::string& pSettingsFolder,
                             const std::string& pFolder);

} // namespace vx
