// On X11, the pointer's moves over the overlay are dropped before the toolkit dispatches them,
// unless a mouse button is held. The gun moves the pointer up to ninety times a second, across
// the overlay whenever it shows, and nothing of the overlay follows the pointer: its controls
// act on a press and a release, which carry their own position (they lose only their hover
// highlight). Dispatching each move through the toolkit was a fifth of the shown overlay's cost.
#pragma once

#include <QAbstractNativeEventFilter>

namespace vx {

// Asks the X server to send the window pWindow no pointer moves at all, neither through XInput 2
// nor the core protocol: presses and releases still come, with their positions. What the filter
// then drops is only what another client's selection or an older server still sends. Does nothing
// off X11.
void StopPointerMotion(quintptr pWindow);

class TPointerMotionFilter : public QAbstractNativeEventFilter {
public:
    // Installs itself on the application when it runs on X11 with XInput 2 or the core protocol;
    // elsewhere (Wayland, Windows, offscreen) it does nothing.
    TPointerMotionFilter();
    // Not installed, for the XInput extension's opcode given: the filter alone.
    explicit TPointerMotionFilter(int pInputOpcode) : FInputOpcode(pInputOpcode) {}
    ~TPointerMotionFilter() override;

    bool nativeEventFilter(const QByteArray& pEventType, void* pMessage, qintptr* pResult) override;

private:
    int FInputOpcode = -1; // the XInput extension's major opcode, -1 without it
    int FHeld = 0;         // buttons held, as the press and release events told
    bool FInstalled = false;
};

} // namespace vx
