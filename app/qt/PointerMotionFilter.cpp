/*
 * Keeps pointer moves from the toolkit in two stages: StopPointerMotion takes them out of what one
 * window selects at the X server, and the filter drops those that still arrive while no button is
 * held. X11 delivers moves as core events and as XInput 2 events, so both stages handle each form.
 * The application object must exist first, or neither does anything.
 */
#include "PointerMotionFilter.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xcb.h>

#include <memory>

namespace vx {

namespace {

// XInput 2's device event types, as the X server numbers them.
constexpr uint16_t kXIButtonPress = 4, kXIButtonRelease = 5, kXIMotion = 6;
constexpr uint16_t kCoreButtonMasks =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

} // namespace

void StopPointerMotion(quintptr pWindow) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !x11->connection() || !pWindow) return;
    Display* display = x11->display();
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(pWindow);
    // The toolkit's own selection, less the moves: whatever else it asked for stays.
    int opcode, event, error;
    if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        int count = 0;
        if (XIEventMask* masks = XIGetSelectedEvents(display, window, &count)) {
            // XI_Motion is 6, so its bit lies in byte 6 / 8 = 0; a shorter mask has no such byte
            // to clear.
            for (int i = 0; i < count; ++i)
                if (masks[i].mask_len > XI_Motion / 8) XIClearMask(masks[i].mask, XI_Motion);
            XISelectEvents(display, window, masks, count);
            XFree(masks);
        }
        XFlush(display);
    }
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), free);
    if (!attributes) return;
    // Setting the event mask replaces this client's whole selection, so the current one is read
    // and written back without the motion bits.
    const uint32_t mask =
        attributes->your_event_mask & ~uint32_t{XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_MOTION |
                                                XCB_EVENT_MASK_POINTER_MOTION_HINT};
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

TPointerMotionFilter::TPointerMotionFilter() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return;
    int event, error;
    // No event carries extension -1, so without XInput only core moves are filtered.
    if (!XQueryExtension(x11->display(), "XInputExtension", &FInputOpcode, &event, &error)) FInputOpcode = -1;
    qGuiApp->installNativeEventFilter(this);
    FInstalled = true;
}

TPointerMotionFilter::~TPointerMotionFilter() {
    // qGuiApp is null once the application is gone, and there is nothing left to remove the filter
    // from.
    if (FInstalled && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool TPointerMotionFilter::nativeEventFilter(const QByteArray& pEventType, void* pMessage, qintptr*) {
    if (pEventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(pMessage);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    switch (event->response_type & 0x7F) {
    case XCB_MOTION_NOTIFY:
        return !(reinterpret_cast<const xcb_motion_notify_event_t*>(event)->state & kCoreButtonMasks);
    case XCB_GE_GENERIC: {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != FInputOpcode) return false;
        if (generic->event_type == kXIButtonPress) ++FHeld;
        // Releasing one of two held buttons leaves 1, so the drag's moves still pass. The check
        // keeps a release whose press was not seen from taking the count below 0.
        if (generic->event_type == kXIButtonRelease && FHeld > 0) --FHeld;
        return generic->event_type == kXIMotion && FHeld == 0;
    }
    default:
        return false;
    }
}

} // namespace vx
