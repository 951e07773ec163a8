// The page a plain "GET /" gets. In a secure context (over TLS, or opened on this machine itself)
// it is the headset's own client: Start enters WebXR, and its scripts (WebFiles) speak the aim
// protocol. Elsewhere it says where the secure page is. Either way it shows whether the headset's
// network reaches this machine, the addresses, who plays which gun and the profile. Nothing on it
// is secret and nothing on it changes a setting; it loads nothing from anywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::net {

struct TStatus {
    std::string Machine;               // this machine's name
    std::vector<std::string> Urls;     // the ws:// addresses for a headset's app
    std::vector<std::string> PageUrls; // the https:// addresses of this page ("" where TLS is off)
    std::string Fingerprint;           // the certificate's SHA-256, "AB:CD:..."; "" without TLS
    int Clients = 0;                   // connected headsets (completed handshakes)
    int Guns = 1;
    bool Headsets = false;                  // Players = headsets: each headset has a gun
    std::vector<std::string> GunPlayer;     // [gun - 1]: the address that has it ("" free), Headsets only
    std::vector<std::string> WaitingForGun; // the addresses of those every gun is taken for, longest first
    std::string Profile;                    // "" for the base settings
    // Who may play, on the page opened on this machine itself (Approval=ask): the clients waiting,
    // with the buttons that allow them or not, and the headsets allowed, with the one that forgets.
    bool Manage = false;
    struct TWaiting {
        uint64_t Id = 0;
        std::string Address, Code;
    };
    std::vector<TWaiting> Waiting;
    struct TAllowed {
        std::string Key, Name, When;
    };
    std::vector<TAllowed> Allowed;
};

enum class TPageKind {
    StatusOnly, // without TLS: no headset's browser can run the page from here
    Headset,    // a secure context: the page plays
    NeedsHttps, // plain HTTP from another machine, TLS on: the page is at the https:// address
};

// pSecureUrl: where the page is over TLS, by the name it was asked for (NeedsHttps).
std::string StatusPage(const TStatus& pStatus, TPageKind pKind = TPageKind::StatusOnly,
                       const std::string& pSecureUrl = {});

// What the headset page may load and connect to: its own scripts and its own server; the page on
// this machine itself sends its forms there too.
extern const char* const kHeadsetPagePolicy;
extern const char* const kManagingPagePolicy;
// The page a browser gets that asked by a name that is not this machine's: pUrls instead.
std::string MisnamedPage(const std::vector<std::string>& pUrls);

// "&", "<", ">", quotes and control bytes made safe inside HTML text and attributes.
std::string EscapeHtml(const std::string& pText);

} // namespace vx::net
