/*
 * Gathers the names and addresses this machine goes by and checks the text of a Host header
 * against them. ThisMachine builds the two lists, with the full domain name handed in, and
 * NamesThisMachine splits host from port and looks the host up. Addresses are compared as HostText
 * writes them on both sides, so two spellings of one address meet in one form.
 */
#include "HostNames.h"

#include <algorithm>
#include <charconv>

#include "PeerFilter.h"
#include "TcpServer.h"
#include "WebSocketHandshake.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <netdb.h>
#endif

namespace vx::net {

std::string MachineDomainName() {
#ifdef _WIN32
    char name[256] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size)) return {};
    return name;
#else
    const std::string host = MachineName();
    if (host.empty()) return {};
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    std::string name = found->ai_canonname ? found->ai_canonname : "";
    freeaddrinfo(found);
    return name;
#endif
}

TMachineNames ThisMachine(const std::string& pDomainName) {
    TMachineNames machine;
    const std::string host = MachineName();
    if (!host.empty()) {
        machine.Names.push_back(host);
        machine.Names.push_back(host + ".local");
    }
    // Only a name with a dot is taken, so an empty pDomainName or a bare host name adds no entry.
    if (pDomainName.find('.') != std::string::npos) machine.Names.push_back(pDomainName);
    machine.Names.push_back("localhost");
    for (const TInterfaceAddress& a : InterfaceAddresses())
        machine.Addresses.push_back(HostText(a.Address));
    machine.Addresses.push_back("127.0.0.1");
    machine.Addresses.push_back("::1");
    return machine;
}

bool NamesThisMachine(std::string_view pHost, const TMachineNames& pMachine, uint16_t pPort) {
    std::string_view name = pHost, port;
    if (!name.empty() && name.front() == '[') {
        // "[::1]:8080" gives the name "::1" and the port "8080"; "[::1]" gives no port, and
        // "[::1]:" is refused.
        const size_t close = name.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view after = name.substr(close + 1);
        if (!after.empty() && (after.front() != ':' || after.size() == 1)) return false;
        port = after.empty() ? after : after.substr(1);
        name = name.substr(1, close - 1);
        sockaddr_storage v6;
        if (!ParseAddress(std::string(name), 0, v6) || v6.ss_family != AF_INET6) return false;
    } else if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        port = name.substr(colon + 1);
        name = name.substr(0, colon);
        // "::1" splits at its last colon into ":" and "1"; the colon left in the name gives it
        // away.
        if (port.empty() || name.find(':') != std::string_view::npos) return false; // IPv6 without brackets
    }
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The number must use up the whole text, so "80x" is refused although it starts with
        // digits.
        if (ec != std::errc{} || end != port.data() + port.size() || value != pPort) return false;
    }
    std::string bare(name);
    if (!bare.empty() && bare.back() == '.') bare.pop_back();
    if (bare.empty()) return false;
    // A text that parses as an address is settled here and is not tried as a name.
    if (sockaddr_storage address; ParseAddress(bare, 0, address)) {
        // An address is this machine's when it is one of its interfaces' or loopback's.
        if (IsLoopback(address)) return true;
        const std::string text = HostText(address);
        return std::find(pMachine.Addresses.begin(), pMachine.Addresses.end(), text) !=
               pMachine.Addresses.end();
    }
    return std::any_of(pMachine.Names.begin(), pMachine.Names.end(),
                       [&](const std::string& n) { return EqualNoCase(n, bare); });
}

} // namespace vx::net
