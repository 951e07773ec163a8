/*
 * Returns true for pointer motion to drop it and false to let an event through. Core motion events
 * carry their button state themselves; for XInput events the held buttons are counted from presses
 * and releases, which pass through.
 */
#include "PointerMotionFilter.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace vx {

namespace {

// XInput 2's device event types, as the X server numbers them.
constexpr uint16_t kXIButtonPress = 4, kXIButtonRelease = 5, kXIMotion = 6;
constexpr uint16_t kCoreButtonMasks =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

} // namespace

TPointerMotionFilter::TPointerMotionFilter() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return;
    int event, error;
    // An extension opcode is one unsigned byte, so -1 matches no generic event.
    if (!XQueryExtension(x11->display(), "XInputExtension", &FInputOpcode, &event, &error)) FInputOpcode = -1;
    qGuiApp->installNativeEventFilter(this);
    FInstalled = true;
}

TPointerMotionFilter::~TPointerMotionFilter() {
    // The application may already be gone, and qGuiApp is then null.
    if (FInstalled && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool TPointerMotionFilter::nativeEventFilter(const QByteArray& pEventType, void* pMessage, qintptr*) {
    if (pEventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(pMessage);
    // The top bit only marks events sent by another client.
    switch (event->response_type & 0x7F) {
    case XCB_MOTION_NOTIFY:
        return !(reinterpret_cast<const xcb_motion_notify_event_t*>(event)->state & kCoreButtonMasks);
    case XCB_GE_GENERIC: {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != FInputOpcode) return false;
        if (generic->event_type == kXIButtonPress) ++FHeld;
        // A release whose press was not seen must not take the count below 0, or motion would no
        // longer be dropped.
        if (generic->event_type == kXIButtonRelease && FHeld > 0) --FHeld;
        return generic->event_type == kXIMotion && FHeld == 0;
    }
    default:
        return false;
    }
}

} // namespace vx
