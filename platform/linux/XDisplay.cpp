/*
 * Holds one Xlib connection and answers each query with a fresh request to the server, so nothing
 * is cached between calls. Pointer and monitors are read in root coordinates, and desktop
 * coordinates come from subtracting the primary monitor's corner. XMonitors runs that whole path
 * on a short-lived connection and adds the physical sizes read separately over xcb.
 */
#include "XDisplay.h"

#include "XcbMonitorSizes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace vx {

namespace {
Display* D(void* p) {
    return static_cast<Display*>(p);
}
} // namespace

std::unique_ptr<TXDisplay> TXDisplay::Open(const std::string& pName) {
    // Xlib would take an empty name to mean the DISPLAY variable.
    if (pName.empty()) return nullptr;
    Display* d = XOpenDisplay(pName.c_str());
    if (!d) return nullptr;
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<TXDisplay>(new TXDisplay(d));
}

TXDisplay::~TXDisplay() {
    XCloseDisplay(D(FDisplay));
}

bool TXDisplay::HasXTest() const {
    int event, error, major, minor;
    return XTestQueryExtension(D(FDisplay), &event, &error, &major, &minor) != 0;
}

TPoint TXDisplay::QueryPointer() const {
    Window root, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    XQueryPointer(D(FDisplay), DefaultRootWindow(D(FDisplay)), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

std::vector<TMonitorInfo> TXDisplay::Monitors() const {
    Display* d = D(FDisplay);
    std::vector<TMonitorInfo> list;
    int count = 0;
    int event, error;
    if (XRRQueryExtension(d, &event, &error)) {
        if (XRRMonitorInfo* m = XRRGetMonitors(d, DefaultRootWindow(d), True, &count)) {
            for (int i = 0; i < count; ++i) {
                // Right and Bottom are exclusive: x 1920 and width 1280 give 1920 to 3200.
                const TRect r{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
                list.push_back({r, r, m[i].primary != 0});
            }
            XRRFreeMonitors(m);
        }
    }
    if (list.empty()) {
        const int s = DefaultScreen(d);
        const TRect r{0, 0, DisplayWidth(d, s), DisplayHeight(d, s)};
        list.push_back({r, r, true});
    }
    // PrimaryOrigin dereferences the primary unchecked, so the list must leave here with one
    // marked.
    if (!PrimaryMonitor(list)) list.front().Primary = true;
    return list;
}

TPoint TXDisplay::PrimaryOrigin() const {
    const auto list = Monitors();
    const TMonitorInfo* p = PrimaryMonitor(list);
    return {p->Full.Left, p->Full.Top};
}

TPoint TXDisplay::DesktopPointer() const {
    const TPoint p = QueryPointer(), o = PrimaryOrigin();
    return {p.x - o.x, p.y - o.y};
}

std::vector<TMonitorInfo> XMonitors(const std::string& pDisplay) {
    const auto x = TXDisplay::Open(pDisplay);
    if (!x) return {};
    auto list = x->Monitors();
    // The same RandR monitors in the same order, unless the screen changed in between.
    if (const auto sized = XcbMonitorSizes(pDisplay); sized.size() == list.size())
        for (size_t i = 0; i < list.size(); ++i)
            if (sized[i].Full == list[i].Full) {
                // Rectangles are compared in root coordinates, so this must precede the shift
                // below.
                list[i].WidthMM = sized[i].WidthMM;
                list[i].HeightMM = sized[i].HeightMM;
            }
    const TPoint o = x->PrimaryOrigin();
    // Monitors left of or above the primary go negative: with the primary at 1920, Left 0 becomes
    // -1920.
    for (auto& m : list) {
        for (TRect* r : {&m.Full, &m.WorkArea})
            *r = {r->Left - o.x, r->Top - o.y, r->Right - o.x, r->Bottom - o.y};
    }
    return list;
}

} // namespace vx
