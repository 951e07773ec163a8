/*
 * Settles which certificate and key the server runs with and reports the result as a context, log
 * notes or a problem text. With TLS on, a pair named in the settings is used or the load fails;
 * there is no fallback from it to the program's own pair. Without one, the stored pair is tried,
 * and if it is absent or unusable a new pair is made, loaded and then written to the folder.
 * Failures that leave no context fill Problem, while those that can be worked around become
 * warnings in Notes.
 */
#include "TlsIdentity.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "KeptFile.h"
#include "PeerFilter.h"
#include "Sockets.h"
#include "StartUp.h"
#include "TlsCertificate.h"

namespace vx {

namespace {

namespace fs = std::filesystem;

bool ReadFile(const fs::path& pPath, std::string& pText) {
    return net::ReadWholeFile(Utf8FromPath(pPath), pText);
}

void WriteFile(const fs::path& pPath, const std::string& pText, bool pPrivate) {
    net::WriteWholeFile(Utf8FromPath(pPath), pText, pPrivate);
}

// This machine's addresses, loopback too: the headset asks for the page by one of them.
std::vector<std::string> AddressesHere() {
    std::vector<std::string> addresses{"127.0.0.1", "::1"};
    for (const net::TInterfaceAddress& a : net::InterfaceAddresses()) {
        std::string host = net::HostText(a.Address);
        // An IPv6 address can carry its interface, so "fe80::1%eth0" becomes "fe80::1". The cut
        // comes before the duplicate check, so the same address on two interfaces is listed once.
        if (const size_t scope = host.find('%'); scope != std::string::npos) host.erase(scope);
        if (std::find(addresses.begin(), addresses.end(), host) == addresses.end()) addresses.push_back(host);
    }
    return addresses;
}

std::string Described(const std::shared_ptr<const net::TTlsContext>& pContext) {
    return "its SHA-256 fingerprint is " + pContext->Fingerprint();
}

} // namespace

TTlsIdentity LoadTlsIdentity(const TLinkOptions& pLink, const std::string& pSettingsFolder,
                             const std::string& pFolder) {
    TTlsIdentity identity;
    // Switched off by choice is no failure: it gives a note, and Problem stays empty.
    if (!pLink.Tls) {
        identity.Notes.push_back("TLS is off (Tls=off): no headset page, ws:// only");
        return identity;
    }
    // Starts with a semicolon because it is appended to each Problem text below.
    const std::string without = "; the server runs without TLS, so the headset page cannot run";
    std::string error;
    // One of the two being set is enough to enter here, so a half-filled setting is reported
    // instead of being passed over for the program's own pair.
    if (!pLink.TlsCertificate.empty() || !pLink.TlsKey.empty()) {
        if (pLink.TlsCertificate.empty() || pLink.TlsKey.empty()) {
            identity.Problem = "TlsCertificate and TlsKey go together, and only one is set" + without;
            return identity;
        }
        // A relative path counts from the settings folder, not from the directory the program was
        // started in.
        const auto place = [&](const std::string& p) {
            const fs::path path = PathFromUtf8(p);
            return path.is_absolute() ? path : PathFromUtf8(pSettingsFolder) / path;
        };
        std::string certificate, key;
        if (!ReadFile(place(pLink.TlsCertificate), certificate) || !ReadFile(place(pLink.TlsKey), key)) {
            identity.Problem = "TlsCertificate=" + pLink.TlsCertificate + " or TlsKey=" + pLink.TlsKey +
                               " cannot be read" + without;
            return identity;
        }
        identity.Context = net::TTlsContext::FromPem(certificate, key, error);
        if (!identity.Context) {
            identity.Problem =
                "TlsCertificate=" + pLink.TlsCertificate + " cannot be used: " + error + without;
            return identity;
        }
        identity.Notes.push_back("TLS certificate: " + Utf8FromPath(place(pLink.TlsCertificate)) + ", " +
                                 Described(identity.Context));
        return identity;
    }
    if (pFolder.empty()) {
        identity.Problem =
            "there is no user configuration folder to keep the program's certificate in" + without;
        return identity;
    }
    const fs::path folder = PathFromUtf8(pFolder);
    const fs::path certificatePath = folder / kCertificateFile, keyPath = folder / kKeyFile;
    std::error_code ec;
    // Either file alone is enough: a lone certificate or key fails the reads below and is handled
    // as a damaged pair. With the error code overload, a failing check gives false instead of
    // throwing.
    if (fs::exists(certificatePath, ec) || fs::exists(keyPath, ec)) {
        std::string certificate, key;
        if (ReadFile(certificatePath, certificate) && ReadFile(keyPath, key))
            identity.Context = net::TTlsContext::FromPem(certificate, key, error);
        else
            error = "it cannot be read";
        // Reached after both a failed read and a rejected pair; error then holds the reason for
        // the warning.
        if (identity.Context) {
            identity.Notes.push_back("TLS certificate: " + Utf8FromPath(certificatePath) + ", " +
                                     Described(identity.Context));
            return identity;
        }
        // A damaged one is kept aside, not lost, and a new one made: the headset asks once more.
        for (const fs::path& p : {certificatePath, keyPath})
            fs::rename(p, p.string() + ".damaged", ec);
        identity.Notes.push_back(
            "Warning: the TLS certificate in " + pFolder + " cannot be used (" + error +
            "); it was set aside as .damaged, and a new one is made: the headset's browser "
            "asks once more whether to trust it");
    }
    net::TPemPair made;
    try {
        made = net::MakeSelfSignedCertificate(net::MachineNames(net::MachineName()), AddressesHere());
        identity.Context = net::TTlsContext::FromPem(made.Certificate, made.Key, error);
        // Thrown into the catch just below, so a pair that cannot be loaded is reported like one
        // that cannot be made.
        if (!identity.Context) throw std::runtime_error(error);
    } catch (const std::exception& e) {
        identity.Problem = std::string("the program's TLS certificate cannot be made: ") + e.what() + without;
        return identity;
    }
    // The context is already loaded from memory, so a failure to store the pair costs only a
    // warning and TLS still runs in this session.
    try {
        fs::create_directories(folder);
        // The key first: a certificate without its key beside it would be damaged.
        WriteFile(keyPath, made.Key, true);
        // If this write fails, the next start can find the key alone, set it aside and make a new
        // pair.
        WriteFile(certificatePath, made.Certificate, false);
    } catch (const std::exception& e) {
        identity.Notes.push_back(
            "Warning: the TLS certificate cannot be kept in " + pFolder + " (" + e.what() +
            "): the headset's browser asks again after every start whether to trust it; " +
            Described(identity.Context));
        return identity;
    }
    identity.Notes.push_back("Made a TLS certificate for the headset page: " + Utf8FromPath(certificatePath) +
                             ", " + Described(identity.Context));
    return identity;
}

} // namespace vx
