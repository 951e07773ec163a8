// An xcb connection of a room's own to an X display, with the screen the display names: the UI
// toolkit keeps its own connection, and an error on this one stays here.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace vx {

struct TXcbScreen {
    xcb_connection_t* Connection = nullptr; // nullptr when there is none
    xcb_screen_t* Screen = nullptr;
};

// pDisplay as DISPLAY names it (":0"). Without a connection, pWhy says why and nothing stays open.
TXcbScreen ConnectXcb(const char* pDisplay, std::string& pWhy);

// The atom of pName, made where the server has none yet; XCB_ATOM_NONE on an error.
xcb_atom_t InternAtom(xcb_connection_t* pConnection, const char* pName);

} // namespace vx
