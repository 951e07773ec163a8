/*
 * Opens an xcb connection and finds the screen its display name selects; on success the caller
 * owns the connection.
 */
#include "XcbScreen.h"

namespace vx {

TXcbScreen ConnectXcb(const char* pDisplay, std::string& pWhy) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(pDisplay, &screenNumber);
    const auto refuse = [&](std::string pText) {
        pWhy = std::move(pText);
        xcb_disconnect(connection);
        return TXcbScreen{};
    };
    // xcb_connect returns an object even on failure, which must still be disconnected.
    if (xcb_connection_has_error(connection))
        return refuse(std::string("cannot reach the X display ") + pDisplay);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For ":0.1" screenNumber is 1, so this steps once.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) return refuse(std::string("the X display ") + pDisplay + " has no such screen");
    return {connection, screens.data};
}

} // namespace vx
