// Crosshairs under X11, without a compositor: per gun an override-redirect window (no window
// manager frames, focuses or moves it) shaped with the Shape extension to the mark's pixels, with
// an empty input shape so that every click goes to the window beneath, and the mark as its
// background picture, which the X server paints by itself, on an xcb connection of its own.
// A thread of the marks' own hears when a shown mark is covered: a window raised or mapped above
// it (a game that raises itself, with or without a window manager) has the marks raised above it
// again at once. A mark that moves and stays uncovered makes no event, so the aim wakes no one.
// The aim comes in desktop coordinates, whose 0,0 is the primary monitor's corner: the same thread
// hears of the monitors' changes (RandR) and keeps that corner's place in the root window.
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XSeams.h"
#include "XcbMonitorSizes.h"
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
        : FConnection(pConnection), FScreen(pScreen), FMarks(pColours.size()) {
        FWindowType = InternAtom(FConnection, "_NET_WM_WINDOW_TYPE");
        FDndType = InternAtom(FConnection, "_NET_WM_WINDOW_TYPE_DESKTOP");
        for (size_t g = 0; g < pColours.size(); ++g)
            Make(FMarks[g], static_cast<int>(g) + 1, pColours[g]);
        if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(FConnection, &xcb_randr_id);
            randr && randr->present) {
            FRandrEvent = randr->first_event;
            xcb_randr_select_input(FConnection, FScreen->root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
            ReadPrimaryOrigin();
        }
        xcb_flush(FConnection);
        FWatch = std::thread([this] { KeepOnTop(); });
    }
    ~TXCrosshairs() override {
        FStop = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = write(FWake, &one, sizeof one);
        FWatch.join();
        close(FWake);
        for (const TMark& mark : FMarks) {
            xcb_destroy_window(FConnection, mark.Window);
            xcb_free_pixmap(FConnection, mark.Picture);
        }
        xcb_disconnect(FConnection);
    }

    void Place(int pGun, int pX, int pY) override {
        TMark& mark = FMarks.at(static_cast<size_t>(pGun) - 1);
        const uint32_t where[] = {static_cast<uint32_t>(pX + FOriginX - kCrosshairCentre),
                                  static_cast<uint32_t>(pY + FOriginY - kCrosshairCentre),
                                  XCB_STACK_MODE_ABOVE};
        // Above every window each time it moves: a game raised since stays beneath it.
        xcb_configure_window(FConnection, mark.Window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE, where);
        if (!mark.Mapped) xcb_map_window(FConnection, mark.Window);
        mark.Mapped = true;
        xcb_flush(FConnection);
    }

    void Hide(int pGun) override {
        TMark& mark = FMarks.at(static_cast<size_t>(pGun) - 1);
        if (!mark.Mapped) return;
        xcb_unmap_window(FConnection, mark.Window);
        mark.Mapped = false;
        xcb_flush(FConnection);
    }

private:
    struct TMark {
        xcb_window_t Window = 0;
        xcb_pixmap_t Picture = 0;
        std::atomic<bool> Mapped = false;
    };

    // The primary monitor's corner in the root window (the first monitor's where none is marked
    // primary, 0,0 where there are none).
    void ReadPrimaryOrigin() {
        const std::vector<TMonitorInfo> monitors = XcbMonitors({FConnection, FScreen});
        const TMonitorInfo* primary = PrimaryMonitor(monitors);
        if (!primary && !monitors.empty()) primary = &monitors.front();
        FOriginX = primary ? primary->Full.Left : 0;
        FOriginY = primary ? primary->Full.Top : 0;
    }

    bool Ours(xcb_window_t pWindow) const {
        for (const TMark& mark : FMarks)
            if (mark.Window == pWindow) return true;
        return false;
    }

    bool Shown(xcb_window_t pWindow) const {
        for (const TMark& mark : FMarks)
            if (mark.Window == pWindow) return mark.Mapped;
        return false;
    }

    // Whether a shown window other than the marks stands above a shown mark: the marks may cover
    // each other, and raising them for that would only have them cover each other again. One
    // round trip for the stacking and the states of the windows above, asked together.
    bool CoveredByAnother() {
        using TTree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>;
        const TTree tree(
            xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FScreen->root), nullptr),
            std::free);
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get()); // from the bottom up
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> above;
        bool markBelow = false;
        for (int i = 0; i < count; ++i) {
            if (Ours(children[i]))
                markBelow = markBelow || Shown(children[i]);
            else if (markBelow)
                above.push_back(xcb_get_window_attributes(FConnection, children[i]));
        }
        bool covered = false;
        for (const auto& cookie : above) {
            const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
                xcb_get_window_attributes_reply(FConnection, cookie, nullptr), std::free);
            covered = covered || (a && a->map_state == XCB_MAP_STATE_VIEWABLE);
        }
        return covered;
    }

    // Two programs that both keep a window on top would raise theirs in turn for ever; the
    // raises are kept kRaiseGapMs apart.
    void KeepOnTop() {
        using TClock = std::chrono::steady_clock;
        constexpr int kRaiseGapMs = 20;
        TClock::time_point lastRaise{};
        bool due = false;
        while (!FStop && !xcb_connection_has_error(FConnection)) {
            xcb_generic_event_t* e = xcb_poll_for_queued_event(FConnection);
            if (!e) {
                int timeout = -1;
                if (due) {
                    const auto since =
                        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - lastRaise);
                    timeout = std::max(0, kRaiseGapMs - static_cast<int>(since.count()));
                }
                pollfd fds[2] = {{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FWake, POLLIN, 0}};
                if (timeout != 0) poll(fds, 2, timeout);
                if (FStop) break;
                e = xcb_poll_for_event(FConnection);
            }
            bool monitors = false;
            for (; e; e = xcb_poll_for_event(FConnection)) {
                const uint8_t type = e->response_type & 0x7f;
                if (type == XCB_VISIBILITY_NOTIFY)
                    due = due || reinterpret_cast<xcb_visibility_notify_event_t*>(e)->state !=
                                     XCB_VISIBILITY_UNOBSCURED;
                monitors =
                    monitors || (FRandrEvent && (type == FRandrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                                 type == FRandrEvent + XCB_RANDR_NOTIFY));
                std::free(e);
            }
            if (monitors) ReadPrimaryOrigin();
            if (!due || TClock::now() - lastRaise < std::chrono::milliseconds(kRaiseGapMs)) continue;
            due = false;
            if (!CoveredByAnother()) continue;
            lastRaise = TClock::now();
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            for (const TMark& mark : FMarks)
                if (mark.Mapped)
                    xcb_configure_window(FConnection, mark.Window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_flush(FConnection);
        }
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

    void Make(TMark& mark, int pGun, uint32_t pColour) {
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
        // Told when something covers it, and when that ends.
        const uint32_t values[] = {mark.Picture, 1, XCB_EVENT_MASK_VISIBILITY_CHANGE};
        xcb_create_window(FConnection, FScreen->root_depth, mark.Window, root, 0, 0, kCrosshairSize,
                          kCrosshairSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const std::string name = "Vexlaron crosshair " + std::to_string(pGun);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, mark.Window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, static_cast<uint32_t>(name.size()), name.data());
        // Compositors draw no shadow around a window of the desktop's own type (picom 9 still
        // shadows a drag's icon); no window manager reads the type of an override-redirect one.
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, mark.Window, FWindowType, XCB_ATOM_ATOM, 32,
                            1, &FDndType);
        const std::vector<xcb_rectangle_t> edge = Rectangles(CrosshairEdge());
        xcb_shape_rectangles(FConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             mark.Window, 0, 0, static_cast<uint32_t>(edge.size()), edge.data());
        xcb_shape_rectangles(FConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             mark.Window, 0, 0, 0, nullptr);
    }

    xcb_connection_t* FConnection;
    xcb_screen_t* FScreen;
    std::vector<TMark> FMarks; // by gun, from gun 1; made before the watch starts, never resized
    int FWake = eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> FStop{false};
    std::thread FWatch;
    xcb_atom_t FWindowType = XCB_ATOM_NONE, FDndType = XCB_ATOM_NONE;
    uint8_t FRandrEvent = 0; // RandR's first event number; 0 without RandR
    std::atomic<int> FOriginX{0}, FOriginY{0};
};

} // namespace

std::unique_ptr<TCrosshairWindows>
MakeXCrosshairWindows(const std::string& pDisplay, const std::vector<uint32_t>& pColours, std::string& pWhy) {
    const TXcbScreen x = ConnectXcb(pDisplay.c_str(), pWhy);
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
