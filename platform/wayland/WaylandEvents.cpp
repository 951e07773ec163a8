#include "WaylandEvents.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vx::wayland {

TEvents::TEvents(wl_display* pDisplay) : FDisplay(pDisplay), FWake(eventfd(0, EFD_CLOEXEC)) {}

TEvents::~TEvents() {
    Stop();
    wl_display_flush(FDisplay);
    wl_display_disconnect(FDisplay);
    close(FWake);
}

void TEvents::Start(std::function<void()> pGone) {
    FThread = std::thread([this, gone = std::move(pGone)] { Run(gone); });
}

void TEvents::Stop() {
    if (!FThread.joinable()) return;
    FStop = true;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = write(FWake, &one, sizeof one);
    FThread.join();
}

// The reading side of libwayland's protocol for more than one thread: the requests other threads
// send meanwhile go out with each flush.
void TEvents::Run(const std::function<void()>& pGone) {
    pollfd fds[2] = {{wl_display_get_fd(FDisplay), POLLIN, 0}, {FWake, POLLIN, 0}};
    while (!FStop) {
        while (wl_display_prepare_read(FDisplay) != 0)
            wl_display_dispatch_pending(FDisplay);
        wl_display_flush(FDisplay);
        if (poll(fds, 2, -1) > 0 && (fds[0].revents & POLLIN)) {
            if (wl_display_read_events(FDisplay) != 0) break; // the compositor has gone
        } else {
            wl_display_cancel_read(FDisplay);
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) break;
        wl_display_dispatch_pending(FDisplay);
    }
    if (!FStop && pGone) pGone();
}

} // namespace vx::wayland
