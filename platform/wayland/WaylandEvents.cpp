/*
 * One thread sleeps in poll on three descriptors: the compositor's socket, an eventfd that a stop
 * writes to, and a timerfd that holds the alarm. Once it runs, listeners and both callbacks are
 * called from it, so they must lock what they share with other threads. A stop sets its flag
 * before it writes, so that the woken loop sees it.
 */
#include "WaylandEvents.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>

namespace vx::wayland {

TEvents::TEvents(wl_display* pDisplay)
    : FDisplay(pDisplay), FWake(eventfd(0, EFD_CLOEXEC)),
      FAlarm(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

TEvents::~TEvents() {
    Stop();
    wl_display_flush(FDisplay);
    wl_display_disconnect(FDisplay);
    close(FWake);
    close(FAlarm);
}

void TEvents::Start(std::function<void()> pGone, std::function<void()> pAlarm) {
    FThread = std::thread([this, gone = std::move(pGone), alarm = std::move(pAlarm)] { Run(gone, alarm); });
}

void TEvents::Alarm(std::chrono::nanoseconds pAfter) {
    itimerspec when{};
    // Never zero, which would disarm it.
    const auto after = std::max(pAfter, std::chrono::nanoseconds(1));
    // With no interval set it fires once: 26,666,666 ns gives 0 s and 26,666,666 ns.
    when.it_value.tv_sec = static_cast<time_t>(after.count() / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(after.count() % 1000000000);
    timerfd_settime(FAlarm, 0, &when, nullptr);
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
void TEvents::Run(const std::function<void()>& pGone, const std::function<void()>& pAlarm) {
    pollfd fds[3] = {{wl_display_get_fd(FDisplay), POLLIN, 0}, {FWake, POLLIN, 0}, {FAlarm, POLLIN, 0}};
    while (!FStop) {
        // Preparing fails while events are queued; sleeping then would leave them undelivered.
        while (wl_display_prepare_read(FDisplay) != 0)
            wl_display_dispatch_pending(FDisplay);
        wl_display_flush(FDisplay);
        if (poll(fds, 3, -1) > 0 && (fds[0].revents & POLLIN)) {
            if (wl_display_read_events(FDisplay) != 0) break; // the compositor has gone
        } else {
            // A prepared read must be given up, or other reading threads would wait for it.
            wl_display_cancel_read(FDisplay);
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) break;
        wl_display_dispatch_pending(FDisplay);
        // The read clears the expiry, or poll would return at once again; if the alarm was set
        // anew meanwhile, it fails without blocking.
        if (uint64_t times = 0; (fds[2].revents & POLLIN) && read(FAlarm, &times, sizeof times) > 0 && pAlarm)
            pAlarm();
    }
    if (!FStop && pGone) pGone();
}

} // namespace vx::wayland
