// Which peers AllowFrom lets in, by address alone; the interfaces of the machine are given.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CaseName.h"
#include "PeerFilter.h"
#include "TcpServer.h"

namespace vx::test {
namespace {

net::TIpAddress Ip(const char* pText) {
    sockaddr_storage a{};
    EXPECT_TRUE(net::ParseAddress(pText, 0, a)) << pText;
    return net::ToIpAddress(a);
}

net::TSubnet Subnet(const char* pText) {
    net::TSubnet s;
    EXPECT_TRUE(net::ParseSubnet(pText, s)) << pText;
    return s;
}

// A machine on a home network with a global IPv6 prefix, and one behind a default route.
const std::vector<net::TSubnet> kInterfaces{Subnet("127.0.0.1/8"), Subnet("198.51.100.7/24"),
                                            Subnet("2001:db8:5::10/64"), Subnet("192.0.2.1/0")};

struct PeerCase {
    const char* AllowFrom;
    const char* Peer;
    bool Allowed;
};

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.AllowFrom << " / " << c.Peer;
}

class PeerFilterTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerFilterTest, Classifies) {
    const net::TPeerFilter filter(GetParam().AllowFrom);
    EXPECT_EQ(filter.Allows(Ip(GetParam().Peer), kInterfaces), GetParam().Allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeerFilterTest,
    ::testing::Values(
        PeerCase{"lan", "127.0.0.1", true}, PeerCase{"lan", "127.8.9.10", true}, PeerCase{"lan", "::1", true},
        PeerCase{"lan", "10.1.2.3", true}, PeerCase{"lan", "172.16.0.1", true},
        PeerCase{"lan", "172.31.255.255", true}, PeerCase{"lan", "172.32.0.1", false},
        PeerCase{"lan", "172.15.255.255", false}, PeerCase{"lan", "192.168.1.20", true},
        PeerCase{"lan", "169.254.3.4", true}, PeerCase{"lan", "fe80::1", true},
        PeerCase{"lan", "fd12:3456::1", true}, PeerCase{"lan", "fc00::1", true},
        // The home network's own subnets, global addresses included.
        PeerCase{"lan", "198.51.100.200", true}, PeerCase{"lan", "2001:db8:5::99", true},
        PeerCase{"lan", "2001:db8:6::99", false}, PeerCase{"lan", "203.0.113.2", false},
        PeerCase{"lan", "8.8.8.8", false},
        // An interface with no prefix bits would contain everything; it counts for nothing.
        PeerCase{"lan", "192.0.2.99", false},
        // IPv4 peers seen through an IPv6 socket.
        PeerCase{"lan", "::ffff:192.168.1.20", true}, PeerCase{"lan", "::ffff:203.0.113.2", false},
        PeerCase{"LAN", "10.0.0.1", true}, PeerCase{"", "10.0.0.1", true},
        PeerCase{"local", "127.0.0.1", true}, PeerCase{"local", "::1", true},
        PeerCase{"local", "192.168.1.20", false}, PeerCase{"local", "198.51.100.200", false},
        PeerCase{"any", "203.0.113.2", true}, PeerCase{"Any", "2001:db8:6::99", true},
        PeerCase{"203.0.113.0/24, ::1", "203.0.113.2", true}, PeerCase{"203.0.113.0/24, ::1", "::1", true},
        PeerCase{"203.0.113.0/24, ::1", "127.0.0.1", false},
        PeerCase{"203.0.113.0/24, ::1", "203.0.114.2", false}, PeerCase{"192.168.1.5", "192.168.1.5", true},
        PeerCase{"192.168.1.5", "192.168.1.6", false}, PeerCase{"2001:db8::/32", "2001:db8:ffff::1", true},
        PeerCase{"2001:db8::/32", "2001:db9::1", false}, PeerCase{"10.0.0.0/9", "10.127.255.255", true},
        PeerCase{"10.0.0.0/9", "10.128.0.0", false},
        // A range of no bits is everything of its family.
        PeerCase{"0.0.0.0/0, ::/0", "127.0.0.1", true}, PeerCase{"0.0.0.0/0, ::/0", "::1", true},
        PeerCase{"0.0.0.0/0, ::/0", "203.0.113.2", true}, PeerCase{"0.0.0.0/0", "2001:db8::1", false},
        PeerCase{"::/0", "203.0.113.2", false}, PeerCase{"::/0", "::ffff:203.0.113.2", false},
        // Keywords and ranges together: either lets a peer in.
        PeerCase{"lan, 203.0.113.0/24", "203.0.113.2", true},
        PeerCase{"lan, 203.0.113.0/24", "10.1.2.3", true}, PeerCase{"lan, 203.0.113.0/24", "8.8.8.8", false},
        PeerCase{"local, 203.0.113.9", "192.168.1.20", false},
        PeerCase{"local, 203.0.113.9", "203.0.113.9", true}, PeerCase{"203.0.113.9, Any", "8.8.8.8", true},
        // IPv4-mapped ranges are the IPv4 ranges they carry.
        PeerCase{"::ffff:0:0/96", "203.0.113.2", true}, PeerCase{"::ffff:0:0/96", "2001:db8::1", false},
        PeerCase{"::ffff:192.168.0.0/112", "192.168.7.7", true},
        PeerCase{"::ffff:192.168.0.0/112", "192.169.0.1", false}),
    [](const auto& i) { return CaseNameOfText(std::string(i.param.AllowFrom) + " " + i.param.Peer); });

TEST(PeerFilter, EntriesThatAreNoAddressOrRangeAreRefusedByName) {
    for (const char* bad :
         {"10.0.0.0/33", "::/129", "192.168.1.0/x", "localhost", "10.0.0.0/",
          // Entries no client can come from.
          "0.0.0.0", "::", "224.0.0.1", "239.0.0.0/8", "255.255.255.255", "ff02::1", "10.0.0.0/8, 0.0.0.0",
          // Empty entries, and ranges written with host bits (a line cut short read as /2 once).
          "10.0.0.0/8,,::1", "10.0.0.0/8,", ",lan", "192.168.1.5/24", "192.168.104.0/2", "2001:db8::1/32",
          "::ffff:0:0/95"}) {
        try {
            net::TPeerFilter filter(bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("AllowFrom"), std::string::npos) << e.what();
        }
    }
}

// The interfaces of this machine are read as they are: loopback is always among them.
// The bridges only this machine's containers and virtual machines sit on are no headset's way in.
TEST(PeerFilter, OffersNoContainersOrVirtualMachinesBridge) {
    for (const char* name :
         {"docker0", "br-3f2a9c1d7e4b", "virbr0", "vboxnet0", "vmnet8", "veth12ab34", "lxcbr0", "lxdbr0",
          "podman0", "vEthernet (WSL)", "VirtualBox Host-Only Network"})
        EXPECT_FALSE(net::OfferedToHeadsets(name)) << name;
    for (const char* name : {"eth0", "enp3s0", "wlan0", "wlp2s0", "br0", "Wi-Fi", "Ethernet", "bond0"})
        EXPECT_TRUE(net::OfferedToHeadsets(name)) << name;
}

TEST(PeerFilter, LocalSubnetsIncludeLoopback) {
    const auto subnets = net::LocalSubnets();
    EXPECT_TRUE(std::any_of(subnets.begin(), subnets.end(), [](const net::TSubnet& s) {
        return s.PrefixLength > 0 && s.Contains(Ip("127.0.0.1"));
    }));
}

} // namespace
} // namespace vx::test
