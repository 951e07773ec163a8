#include "XSeams.h"

#include <xcb/randr.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "XcbScreen.h"

namespace vx {

namespace {

// RandR's screen and output events on the X display's root window, on a connection of its own.
class TXMonitorWatch final : public TMonitorWatch {
public:
    TXMonitorWatch(TXcbScreen pX, uint8_t pFirstEvent, std::function<void()> pChanged)
        : FX(pX), FFirstEvent(pFirstEvent), FChanged(std::move(pChanged)), FWake(eventfd(0, EFD_CLOEXEC)) {
        FThread = std::thread([this] { Run(); });
    }
    ~TXMonitorWatch() override {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(FWake, &one, sizeof one);
        FThread.join();
        close(FWake);
        xcb_disconnect(FX.Connection);
    }

private:
    // True when the display sent something before pTimeoutMs; false on the end or a timeout.
    bool Wait(int pTimeoutMs, bool& pEnd) {
        pollfd fds[2] = {{xcb_get_file_descriptor(FX.Connection), POLLIN, 0}, {FWake, POLLIN, 0}};
        poll(fds, 2, pTimeoutMs);
        pEnd = (fds[1].revents & POLLIN) || xcb_connection_has_error(FX.Connection);
        return !pEnd && (fds[0].revents & POLLIN);
    }

    // Every event waiting; true when one was a monitor's.
    bool Drain() {
        bool changed = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(FX.Connection)) {
            const uint8_t type = e->response_type & 0x7f;
            changed = changed || type == FFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                      type == FFirstEvent + XCB_RANDR_NOTIFY;
            std::free(e);
        }
        return changed;
    }

    // A change comes as several events (the screen, each output and CRTC): once they have stopped
    // for a moment, it is told once.
    void Run() {
        bool end = false;
        while (!end) {
            if (!Wait(-1, end) || !Drain()) continue;
            while (Wait(100, end))
                Drain();
            if (!end) FChanged();
        }
    }

    TXcbScreen FX;
    uint8_t FFirstEvent;
    std::function<void()> FChanged;
    int FWake;
    std::thread FThread;
};

} // namespace

std::unique_ptr<TMonitorWatch> WatchXMonitors(const std::string& pDisplay, std::function<void()> pChanged) {
    std::string why;
    const TXcbScreen x = ConnectXcb(pDisplay.c_str(), why);
    if (!x.Connection) return nullptr;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x.Connection, &xcb_randr_id);
    if (!randr || !randr->present) {
        xcb_disconnect(x.Connection);
        return nullptr;
    }
    xcb_randr_select_input(x.Connection, x.Screen->root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    xcb_flush(x.Connection);
    return std::make_unique<TXMonitorWatch>(x, randr->first_event, std::move(pChanged));
}

} // namespace vx
