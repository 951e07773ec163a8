/*
 * Opens an xcb connection on the screen a display name asks for, and looks up atoms at one round
 * trip each.
 */
#include "XcbScreen.h"

#include <cstdlib>
#include <cstring>

namespace vx {

TXcbScreen ConnectXcb(const char* pDisplay, std::string& pWhy) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(pDisplay, &screenNumber);
    const auto refuse = [&](std::string pText) {
        pWhy = std::move(pText);
        xcb_disconnect(connection);
        return TXcbScreen{};
    };
    // xcb_connect returns an object even on failure, so the error must be asked for, and refuse
    // disconnects that object too.
    if (xcb_connection_has_error(connection))
        return refuse(std::string("cannot reach the X display ") + pDisplay);
    // For ":0.1" screenNumber is 1 and the list advances once; a number past the end leaves rem at
    // 0.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) return refuse(std::string("the X display ") + pDisplay + " has no such screen");
    return {connection, screens.data};
}

xcb_atom_t InternAtom(xcb_connection_t* pConnection, const char* pName) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        pConnection, xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(std::strlen(pName)), pName),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace vx
