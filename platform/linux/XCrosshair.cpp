// Crosshairs under X11, without a compositor: per gun an override-redirect window (no window
// manager frames, focuses or moves it) shaped with the Shape extension to the mark's pixels, with
// an empty input shape so that every click goes to the window beneath, and the mark as its
// background picture, which the X server paints by itself, on an xcb connection of its own.
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Crosshair.h"
#include "XcbScreen.h"

namespace vx {

namespace {

std::vector<xcb_rectangle_t> Rectangles(const std::vector<TMarkRect>& pRects) {
    std::vector<xcb_rectangle_t> out;
    for (const TMarkRect& r : pRects)
        out.push_back({static_cast<int16_t>(r.X), static_cast<int16_t>(r.Y), static_cast<uint16_t>(r.W),
                       static_cast<uint16_t>(r.H)});
    return out;
}

class TXCrosshairs final : public TCrosshairWindows {
public:
    TXCrosshairs(xcb_connection_t* pConnection, xcb_screen_t* pScreen, const std::vector<uint32_t>& pColours)
        : FConnection(pConnection), FScreen(pScreen) {
        for (size_t g = 0; g < pColours.size(); ++g)
            FMarks.push_back(Make(static_cast<int>(g) + 1, pColours[g]));
        xcb_flush(FConnection);
    }
    ~TXCrosshairs() override {
        for (const TMark& mark : FMarks) {
            xcb_destroy_window(FConnection, mark.Window);
            xcb_free_pixmap(FConnection, mark.Picture);
        }
        xcb_disconnect(FConnection);
    }

    void Place(int pGun, int pX, int pY) override {
        TMark& mark = FMarks.at(static_cast<size_t>(pGun) - 1);
        const uint32_t where[] = {static_cast<uint32_t>(pX - kCrosshairCentre),
                                  static_cast<uint32_t>(pY - kCrosshairCentre), XCB_STACK_MODE_ABOVE};
        // Above every window each time it moves: a game raised since stays beneath it.
        xcb_configure_window(FConnection, mark.Window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE, where);
        if (!mark.Mapped) xcb_map_window(FConnection, mark.Window);
        mark.Mapped = true;
        Flush();
    }

    void Hide(int pGun) override {
        TMark& mark = FMarks.at(static_cast<size_t>(pGun) - 1);
        if (!mark.Mapped) return;
        xcb_unmap_window(FConnection, mark.Window);
        mark.Mapped = false;
        Flush();
    }

private:
    struct TMark {
        xcb_window_t Window = 0;
        xcb_pixmap_t Picture = 0;
        bool Mapped = false;
    };

    // Nothing is asked of this connection's events; errors (a server that went) are dropped now
    // and then, not on every move: reading the connection would cost a system call each time.
    void Flush() {
        xcb_flush(FConnection);
        if (++FFlushes % 256 != 0) return;
        while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection))
            std::free(e);
    }

    uint32_t Pixel(uint32_t pColour) {
        const auto channel = [&](int pShift) {
            return static_cast<uint16_t>(((pColour >> pShift) & 0xFF) * 257);
        };
        xcb_alloc_color_reply_t* reply = xcb_alloc_color_reply(
            FConnection,
            xcb_alloc_color(FConnection, FScreen->default_colormap, channel(0), channel(8), channel(16)),
            nullptr);
        const uint32_t pixel = reply ? reply->pixel : FScreen->white_pixel;
        std::free(reply);
        return pixel;
    }

    TMark Make(int pGun, uint32_t pColour) {
        TMark mark;
        const xcb_window_t root = FScreen->root;
        // The picture: black where the edge is, the colour inside it.
        mark.Picture = xcb_generate_id(FConnection);
        xcb_create_pixmap(FConnection, FScreen->root_depth, mark.Picture, root, kCrosshairSize,
                          kCrosshairSize);
        const xcb_gcontext_t gc = xcb_generate_id(FConnection);
        const uint32_t black = FScreen->black_pixel;
        xcb_create_gc(FConnection, gc, mark.Picture, XCB_GC_FOREGROUND, &black);
        const xcb_rectangle_t all = {0, 0, kCrosshairSize, kCrosshairSize};
        xcb_poly_fill_rectangle(FConnection, mark.Picture, gc, 1, &all);
        const uint32_t colour = Pixel(pColour);
        xcb_change_gc(FConnection, gc, XCB_GC_FOREGROUND, &colour);
        const std::vector<xcb_rectangle_t> inside = Rectangles(CrosshairInside());
        xcb_poly_fill_rectangle(FConnection, mark.Picture, gc, static_cast<uint32_t>(inside.size()),
                                inside.data());
        xcb_free_gc(FConnection, gc);

        mark.Window = xcb_generate_id(FConnection);
        const uint32_t values[] = {mark.Picture, 1};
        xcb_create_window(FConnection, FScreen->root_depth, mark.Window, root, 0, 0, kCrosshairSize,
                          kCrosshairSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        const std::string name = "Vexlaron crosshair " + std::to_string(pGun);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, mark.Window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, static_cast<uint32_t>(name.size()), name.data());
        const std::vector<xcb_rectangle_t> edge = Rectangles(CrosshairEdge());
        xcb_shape_rectangles(FConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             mark.Window, 0, 0, static_cast<uint32_t>(edge.size()), edge.data());
        xcb_shape_rectangles(FConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             mark.Window, 0, 0, 0, nullptr);
        return mark;
    }

    xcb_connection_t* FConnection;
    xcb_screen_t* FScreen;
    std::vector<TMark> FMarks; // by gun, from gun 1
    unsigned FFlushes = 0;
};

} // namespace

std::unique_ptr<TCrosshairWindows> MakeCrosshairWindows(const std::vector<uint32_t>& pColours,
                                                        std::string& pWhy) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        pWhy = "under Wayland no program may place a window above the others";
        return nullptr;
    }
    if (!display || !*display) {
        pWhy = "no X display";
        return nullptr;
    }
    const TXcbScreen x = ConnectXcb(display, pWhy);
    if (!x.Connection) return nullptr;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x.Connection, &xcb_shape_id);
    if (!shape || !shape->present) {
        pWhy = "the X server has no Shape extension";
        xcb_disconnect(x.Connection);
        return nullptr;
    }
    return std::make_unique<TXCrosshairs>(x.Connection, x.Screen, pColours);
}

} // namespace vx
