#include "AddressChanges.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <windows.h>
#else
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>

namespace vx::net {

#ifdef _WIN32

// The system calls back on a thread of its own for each unicast address that comes, goes or
// changes; the callback only sets the event the wait sleeps on.
struct TAddressChanges::TSystem {
    HANDLE Changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE Notification = nullptr;

    static void WINAPI OnChange(PVOID pContext, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) {
        SetEvent(static_cast<TSystem*>(pContext)->Changed);
    }
    TSystem() {
        if (NotifyUnicastIpAddressChange(AF_UNSPEC, OnChange, this, FALSE, &Notification) != NO_ERROR)
            Notification = nullptr;
    }
    ~TSystem() {
        if (Notification) CancelMibChangeNotify2(Notification); // waits for a callback under way
        CloseHandle(Changed);
        CloseHandle(Stop);
    }
};

bool TAddressChanges::Wait() {
    const HANDLE handles[] = {FSystem->Stop, FSystem->Changed};
    const DWORD timeout = FSystem->Notification ? INFINITE : kFallbackMs;
    return WaitForMultipleObjects(2, handles, FALSE, timeout) != WAIT_OBJECT_0 && !FStopped;
}

void TAddressChanges::Stop() {
    FStopped = true;
    SetEvent(FSystem->Stop);
}

#else

// A route netlink socket in the groups of links and of IPv4 and IPv6 addresses: the kernel sends
// a message for every change. A sandbox without netlink gets the timed wait.
struct TAddressChanges::TSystem {
    int News = -1;
    int Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    TSystem() {
        News = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (News < 0) return;
        sockaddr_nl groups{};
        groups.nl_family = AF_NETLINK;
        groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (bind(News, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
            close(News);
            News = -1;
        }
    }
    ~TSystem() {
        if (News >= 0) close(News);
        if (Wake >= 0) close(Wake);
    }
};

bool TAddressChanges::Wait() {
    pollfd fds[2] = {{FSystem->Wake, POLLIN, 0}, {FSystem->News, POLLIN, 0}};
    const int count = FSystem->News >= 0 ? 2 : 1;
    for (;;) {
        if (FStopped) return false;
        const int n = poll(fds, static_cast<nfds_t>(count), FSystem->News >= 0 ? -1 : kFallbackMs);
        if (FStopped) return false;
        if (n == 0) return true; // the timed wait
        if (n < 0) continue;
        if (!(fds[1].revents & (POLLIN | POLLERR))) continue;
        // What the messages say is read again from the system by the caller; a burst (an
        // address and then its routes) is one change. An overrun (ENOBUFS) is news too.
        char buffer[8192];
        while (recv(FSystem->News, buffer, sizeof buffer, 0) > 0 || errno == ENOBUFS) {
        }
        return true;
    }
}

void TAddressChanges::Stop() {
    FStopped = true;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = write(FSystem->Wake, &one, sizeof one);
}

#endif

TAddressChanges::TAddressChanges() : FSystem(std::make_unique<TSystem>()) {}
TAddressChanges::~TAddressChanges() = default;

} // namespace vx::net
