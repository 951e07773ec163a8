// Who may connect, from the AllowFrom setting: a comma-separated list of "lan" (the home
// network: loopback, private and link-local ranges, and the subnets of this machine's own
// interfaces), "local" (this machine only), "any", addresses and CIDR ranges; a peer that any of
// them lets in may connect.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Sockets.h"

namespace vx::net {

struct TIpAddress {
    bool V6 = false;
    std::array<uint8_t, 16> Bytes{}; // IPv4 in the first 4
};

struct TSubnet {
    TIpAddress Base;
    int PrefixLength = 0;
    bool Contains(const TIpAddress& pAddress) const;
};

// An IPv4-mapped IPv6 address reads as the IPv4 address it carries.
TIpAddress ToIpAddress(const sockaddr_storage& pAddress);
// "192.0.2.0/24", "2001:db8::/32", or one address (all of its bits); false when it is neither.
// An IPv4-mapped IPv6 range (::ffff:0:0/96 and within it) is the IPv4 range it carries.
bool ParseSubnet(std::string_view pText, TSubnet& pOut);

// The addresses of this machine's interfaces that are up, as they are now, each with its
// interface's name and its subnet's prefix length.
struct TInterfaceAddress {
    std::string Interface;
    TSubnet Subnet;
    sockaddr_storage Address;
};
std::vector<TInterfaceAddress> InterfaceAddresses();
// Not loopback, and not an IPv6 link-local address (whose URL must name its interface, which
// headsets do not take): an address another device can connect to.
bool ReachableFromElsewhere(const TIpAddress& pAddress);
// Not a bridge that only this machine's containers and virtual machines sit on (docker0, br-...,
// virbr0, vboxnet0, vmnet1, veth..., lxcbr0, podman0, Windows' "vEthernet (...)"): no headset is
// there. A bridge that holds the machine's own network (br0) is offered.
bool OfferedToHeadsets(const std::string& pInterface);
// Where an address stands among those offered to headsets, the lowest first: the home
// network's (an IPv4 private range: 192.168/16, 10/8, 172.16/12), then the other IPv4 ones, then
// IPv6 unique local (fc00::/7), then the other IPv6 ones. A headset on the Wi-Fi has the first.
int HeadsetOrder(const TIpAddress& pAddress);
// This machine itself: 127.0.0.0/8 and ::1, also as IPv4-mapped IPv6.
bool IsLoopback(const sockaddr_storage& pAddress);
// Their subnets.
std::vector<TSubnet> LocalSubnets();

class TPeerFilter {
public:
    // Throws std::invalid_argument naming an entry that is no keyword, address or range, an empty
    // entry, or a range whose address has bits set beyond its prefix (a typo as often as not).
    explicit TPeerFilter(std::string_view pAllowFrom);

    bool Allows(const sockaddr_storage& pPeer) const;
    // The same, against the interface subnets given.
    bool Allows(const TIpAddress& pPeer, const std::vector<TSubnet>& pLocalSubnets) const;
    // Whether any peer but this machine itself may connect.
    bool LetsInOtherMachines() const;
    // Who that is, in a few words: "this machine and the home network".
    std::string Describe() const;

private:
    enum class TKind { Lan, Local, Any, Range };
    struct TEntry {
        TKind Kind;
        TSubnet Range;
    };
    bool Has(TKind pKind) const;
    std::vector<TEntry> FEntries;
    std::string FText;
};

} // namespace vx::net
