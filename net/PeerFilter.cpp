/*
 * Decides from a peer's address whether it may connect, and describes this machine's own network
 * interfaces. The constructor turns the AllowFrom text into entries, and Allows lets a peer in
 * when one of them matches. Addresses pass through ToIpAddress first, which makes an IPv4-mapped
 * IPv6 address plain IPv4, so the ranges need only one form of each. InterfaceAddresses, written
 * once for Windows and once for the other systems, supplies the subnets that the "lan" entry adds
 * to the fixed private ranges.
 */
#include "PeerFilter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "TcpServer.h"
#include "WebSocketHandshake.h"

#ifdef _WIN32
#include <iphlpapi.h>

#include "WideText.h"
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#endif

namespace vx::net {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// For constants only: what ParseSubnet returns is not looked at, so a mistyped range would go
// unreported.
TSubnet Range(const char* pText) {
    TSubnet s;
    ParseSubnet(pText, s);
    return s;
}

// Loopback, the private and link-local ranges, and IPv6 unique-local addresses.
const std::vector<TSubnet>& HomeRanges() {
    static const std::vector<TSubnet> ranges{
        Range("127.0.0.0/8"),    Range("10.0.0.0/8"), Range("172.16.0.0/12"), Range("192.168.0.0/16"),
        Range("169.254.0.0/16"), Range("::1/128"),    Range("fe80::/10"),     Range("fc00::/7")};
    return ranges;
}

const std::vector<TSubnet>& LoopbackRanges() {
    static const std::vector<TSubnet> ranges{Range("127.0.0.0/8"), Range("::1/128")};
    return ranges;
}

bool InAny(const TIpAddress& pAddress, const std::vector<TSubnet>& pRanges) {
    return std::any_of(pRanges.begin(), pRanges.end(),
                       [&](const TSubnet& s) { return s.Contains(pAddress); });
}

// An interface's subnet of no bits (a default route's) would let in the whole world: it never
// counts as the home network.
bool OnLocalSubnet(const TIpAddress& pAddress, const std::vector<TSubnet>& pSubnets) {
    return std::any_of(pSubnets.begin(), pSubnets.end(),
                       [&](const TSubnet& s) { return s.PrefixLength > 0 && s.Contains(pAddress); });
}

// The addresses no client connects from: unspecified, multicast, and the reserved block with
// the broadcast address.
const std::vector<TSubnet>& NoClientRanges() {
    static const std::vector<TSubnet> ranges{Range("0.0.0.0/32"), Range("224.0.0.0/4"), Range("240.0.0.0/4"),
                                             Range("::/128"), Range("ff00::/8")};
    return ranges;
}

bool CanNeverMatch(const TSubnet& pEntry) {
    return std::any_of(NoClientRanges().begin(), NoClientRanges().end(), [&](const TSubnet& r) {
        return pEntry.PrefixLength >= r.PrefixLength && r.Contains(pEntry.Base);
    });
}

} // namespace

bool TSubnet::Contains(const TIpAddress& pAddress) const {
    if (pAddress.V6 != Base.V6) return false;
    int bits = PrefixLength;
    // A prefix of 20 compares two whole bytes, then the third under the mask 0xF0. A prefix of 0
    // compares nothing and holds every address of its family. Both sides are masked, so Base may
    // carry bits beyond the prefix.
    for (size_t i = 0; bits > 0; ++i, bits -= 8) {
        const uint8_t mask = bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
        if ((pAddress.Bytes[i] & mask) != (Base.Bytes[i] & mask)) return false;
    }
    return true;
}

TIpAddress ToIpAddress(const sockaddr_storage& pAddress) {
    TIpAddress ip;
    if (pAddress.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(pAddress).sin6_addr;
        std::memcpy(ip.Bytes.data(), &a, 16);
        static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        // A socket that serves both families reports an IPv4 client as ::ffff:192.168.1.5. Without
        // this step such a client would match none of the IPv4 ranges.
        if (std::equal(kMapped, kMapped + 12, ip.Bytes.begin())) {
            std::copy(ip.Bytes.begin() + 12, ip.Bytes.end(), ip.Bytes.begin());
            std::fill(ip.Bytes.begin() + 4, ip.Bytes.end(), 0);
        } else {
            ip.V6 = true;
        }
    } else {
        std::memcpy(ip.Bytes.data(), &reinterpret_cast<const sockaddr_in&>(pAddress).sin_addr, 4);
    }
    return ip;
}

// pOut may be partly written even when this returns false, so it is for use only after true.
bool ParseSubnet(std::string_view pText, TSubnet& pOut) {
    pText = Trim(pText);
    const size_t slash = pText.find('/');
    const std::string host(pText.substr(0, slash));
    sockaddr_storage a{};
    if (!ParseAddress(host, 0, a)) return false;
    pOut.Base = ToIpAddress(a);
    // Written as IPv6, an IPv4-mapped range counts its prefix over the 128 bits.
    const bool mapped = a.ss_family == AF_INET6 && !pOut.Base.V6;
    const int maxBits = pOut.Base.V6 || mapped ? 128 : 32;
    pOut.PrefixLength = maxBits;
    if (slash != std::string_view::npos) {
        const std::string_view bits = pText.substr(slash + 1);
        const auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), pOut.PrefixLength);
        // The digits must fill the rest of the text: "/", "/8x" and "/ 8" are refused, and so is a
        // negative number.
        if (ec != std::errc() || end != bits.data() + bits.size() || pOut.PrefixLength < (mapped ? 96 : 0) ||
            pOut.PrefixLength > maxBits)
            return false;
    }
    if (mapped) pOut.PrefixLength -= 96;
    return true;
}

#ifdef _WIN32

std::vector<TInterfaceAddress> InterfaceAddresses() {
    std::vector<TInterfaceAddress> addresses;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG r;
    // When the buffer is too small the call puts the size it needs into size. It is a loop because
    // the adapters can grow in number between two calls.
    do {
        buffer.resize(size);
        r = GetAdaptersAddresses(AF_UNSPEC,
                                 GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                 nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    } while (r == ERROR_BUFFER_OVERFLOW);
    if (r != NO_ERROR) return addresses;
    // The list's entries and the addresses they point to lie inside buffer, which must therefore
    // stay as it is until the loop is done.
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue; // its addresses reach no one now
        const std::string name = Utf8(a->FriendlyName ? a->FriendlyName : L"");
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            sockaddr_storage copy{};
            std::memcpy(&copy, u->Address.lpSockaddr, static_cast<size_t>(u->Address.iSockaddrLength));
            addresses.push_back({name, {ToIpAddress(copy), u->OnLinkPrefixLength}, copy});
        }
    }
    return addresses;
}

#else

namespace {

int PrefixFromMask(const sockaddr* pMask) {
    // Without a mask the subnet gets no bits, and OnLocalSubnet never counts such a one as local.
    if (!pMask) return 0;
    sockaddr_storage copy{};
    std::memcpy(&copy, pMask, pMask->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    const TIpAddress mask = ToIpAddress(copy);
    int bits = 0;
    for (uint8_t b : mask.Bytes)
        for (int i = 7; i >= 0 && (b >> i & 1); --i)
            ++bits;
    return bits;
}

} // namespace

std::vector<TInterfaceAddress> InterfaceAddresses() {
    std::vector<TInterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    // On failure the list is empty, so "lan" then comes down to the fixed home ranges.
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
            continue;
        // An interface that is down (a cable out, Wi-Fi off) has addresses no headset reaches.
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING)) continue;
        sockaddr_storage copy{};
        std::memcpy(&copy, i->ifa_addr,
                    i->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
        addresses.push_back(
            {i->ifa_name ? i->ifa_name : "", {ToIpAddress(copy), PrefixFromMask(i->ifa_netmask)}, copy});
    }
    freeifaddrs(list);
    return addresses;
}

#endif

bool IsLoopback(const sockaddr_storage& pAddress) {
    return InAny(ToIpAddress(pAddress), LoopbackRanges());
}

bool ReachableFromElsewhere(const TIpAddress& pAddress) {
    static const std::vector<TSubnet> linkLocal{Range("fe80::/10")};
    return !InAny(pAddress, LoopbackRanges()) && !InAny(pAddress, linkLocal);
}

int HeadsetOrder(const TIpAddress& pAddress) {
    static const std::vector<TSubnet> home{Range("192.168.0.0/16"), Range("10.0.0.0/8"),
                                           Range("172.16.0.0/12")};
    static const std::vector<TSubnet> ipv4{Range("0.0.0.0/0")};
    static const std::vector<TSubnet> uniqueLocal{Range("fc00::/7")};
    if (InAny(pAddress, home)) return 0;
    if (InAny(pAddress, ipv4)) return 1;
    return InAny(pAddress, uniqueLocal) ? 2 : 3;
}

bool OfferedToHeadsets(const std::string& pInterface) {
    static constexpr std::string_view kMachinesOwn[] = {"docker", "br-",       "virbr",     "vboxnet",
                                                        "vmnet",  "veth",      "lxcbr",     "lxdbr",
                                                        "podman", "vEthernet", "VirtualBox"};
    // Matches only at the start of the name and with its letter case: "br-1a2b" is left out, "br0"
    // is offered.
    for (const std::string_view prefix : kMachinesOwn)
        if (pInterface.rfind(prefix, 0) == 0) return false;
    return true;
}

std::vector<TSubnet> LocalSubnets() {
    std::vector<TSubnet> subnets;
    for (const TInterfaceAddress& a : InterfaceAddresses())
        subnets.push_back(a.Subnet);
    return subnets;
}

bool TPeerFilter::Has(TKind pKind) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Kind == pKind; });
}

// False only when each entry is "local" or a range wholly inside loopback, such as 127.0.0.1.
// "lan" and "any" count as letting others in without a closer look.
bool TPeerFilter::LetsInOtherMachines() const {
    return std::any_of(FEntries.begin(), FEntries.end(), [](const TEntry& e) {
        return e.Kind != TKind::Local &&
               (e.Kind != TKind::Range ||
                !std::any_of(LoopbackRanges().begin(), LoopbackRanges().end(), [&](const TSubnet& l) {
                    return e.Range.PrefixLength >= l.PrefixLength && l.Contains(e.Range.Base);
                }));
    });
}

std::string TPeerFilter::Describe() const {
    if (FEntries.size() == 1 && FEntries[0].Kind == TKind::Lan)
        return "this machine and the home network (private and link-local addresses, and the subnets of this "
               "machine's interfaces)";
    if (FEntries.size() == 1 && FEntries[0].Kind == TKind::Local) return "this machine only";
    // One "any" among several entries already lets everyone in, so the others are not worth
    // telling.
    if (Has(TKind::Any)) return "every address";
    return FText;
}

// An empty text means "lan". A bad entry throws std::invalid_argument with the reason, so a
// mistyped list makes no filter at all instead of one with that entry missing.
TPeerFilter::TPeerFilter(std::string_view pAllowFrom) {
    const std::string_view text = Trim(pAllowFrom);
    FText = std::string(text);
    if (text.empty()) {
        FEntries.push_back({TKind::Lan, {}});
        return;
    }
    const auto refuse = [](std::string_view pEntry, const std::string& pWhy) {
        throw std::invalid_argument("AllowFrom: \"" + std::string(pEntry) + "\" " + pWhy);
    };
    std::string_view rest = text;
    for (bool more = true; more;) {
        const size_t comma = rest.find(',');
        const std::string_view entry = Trim(rest.substr(0, comma));
        // After a trailing comma the loop runs once more on an empty rest, so "lan," is refused
        // for its empty entry instead of passing as "lan".
        more = comma != std::string_view::npos;
        rest.remove_prefix(more ? comma + 1 : rest.size());
        if (entry.empty())
            throw std::invalid_argument("AllowFrom has an empty entry (two commas, or one at an end): \"" +
                                        std::string(text) + "\"");
        if (EqualNoCase(entry, "lan") || EqualNoCase(entry, "local") || EqualNoCase(entry, "any")) {
            FEntries.push_back({EqualNoCase(entry, "lan")     ? TKind::Lan
                                : EqualNoCase(entry, "local") ? TKind::Local
                                                              : TKind::Any,
                                {}});
            continue;
        }
        TSubnet s;
        // refuse always throws, so s is used below only after it has parsed.
        if (!ParseSubnet(entry, s)) refuse(entry, "is not lan, local, any, an address or an address range");
        TSubnet base = s;
        // Clears the bits beyond the prefix. With 20 the bytes see 20, 12, 4 and then 0 bits left,
        // which gives the masks 0xFF, 0xFF, 0xF0 and 0. The count is held at 0 because an unsigned
        // one would wrap around below it.
        for (size_t i = 0, bits = static_cast<size_t>(s.PrefixLength);
             i<base.Base.Bytes.size(); ++i, bits = bits> 8 ? bits - 8 : 0)
            base.Base.Bytes[i] &= bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
        if (base.Base.Bytes != s.Base.Bytes)
            refuse(entry, "has bits set beyond its prefix of " + std::to_string(s.PrefixLength) +
                              ": write the range's first address (or the address alone)");
        if (CanNeverMatch(s))
            refuse(entry, "can never match a client, which never connects from such an address "
                          "(0.0.0.0/0 is every IPv4 address, ::/0 every IPv6 one, any both)");
        FEntries.push_back({TKind::Range, s});
    }
}

bool TPeerFilter::Allows(const sockaddr_storage& pPeer) const {
    const TIpAddress peer = ToIpAddress(pPeer);
    // The interfaces are read only when they can change the answer: there is a "lan" entry and the
    // peer is outside the fixed home ranges. They are read anew for each such peer, so a network
    // joined since the start counts.
    if (!Has(TKind::Lan) || InAny(peer, HomeRanges())) return Allows(peer, {});
    return Allows(peer, LocalSubnets());
}

// The entries only ever add peers: their order does not matter, and none can shut out what another
// lets in.
bool TPeerFilter::Allows(const TIpAddress& pPeer, const std::vector<TSubnet>& pLocalSubnets) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& e) {
        switch (e.Kind) {
        case TKind::Any:
            return true;
        case TKind::Local:
            return InAny(pPeer, LoopbackRanges());
        case TKind::Range:
            return e.Range.Contains(pPeer);
        case TKind::Lan:
            return InAny(pPeer, HomeRanges()) || OnLocalSubnet(pPeer, pLocalSubnets);
        }
        return false;
    });
}

} // namespace vx::net
