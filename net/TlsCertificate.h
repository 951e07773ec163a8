// The program's own certificate for the headset's page: self-signed, ECDSA P-256, ten years,
// naming this machine (its name, <name>.local, localhost) and its addresses. A headset's browser
// is asked to trust it once; later starts reuse it, so it does not ask again.
#pragma once

#include <string>
#include <vector>

namespace vx::net {

struct TPemPair {
    std::string Certificate;
    std::string Key;
};

// The DNS names and IP addresses (IPv4 or IPv6, as text) the certificate is for. A name that
// cannot be a DNS name is left out. Throws std::runtime_error where OpenSSL fails.
TPemPair MakeSelfSignedCertificate(const std::vector<std::string>& pNames,
                                   const std::vector<std::string>& pAddresses);

// The names such a certificate gives this machine: pMachine, pMachine.local and localhost.
std::vector<std::string> MachineNames(const std::string& pMachine);

} // namespace vx::net
