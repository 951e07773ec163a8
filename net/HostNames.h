// The names and addresses a browser may ask this machine's pages by: exactly this machine's own,
// so that a page elsewhere whose name was pointed at this machine (DNS rebinding) is not answered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::net {

struct TMachineNames {
    std::vector<std::string> Names;     // "vm", "vm.local", its full domain name, "localhost"
    std::vector<std::string> Addresses; // its interfaces' addresses and loopback's, as HostText writes them
};

// This machine's, as they are now, with pDomainName (MachineDomainName's, taken once: the system may
// ask a name server for it).
TMachineNames ThisMachine(const std::string& pDomainName);
// The system's full domain name of this machine ("" where it names none beyond the host name).
std::string MachineDomainName();

// Whether a Host header names this machine exactly: one of its names or addresses (letter case
// aside, a trailing dot allowed), an IPv6 address only in brackets, and, where a port is given,
// pPort.
bool NamesThisMachine(std::string_view pHost, const TMachineNames& pMachine, uint16_t pPort);

} // namespace vx::net
