#include "QtMonitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#ifndef _WIN32
#include "XcbMonitorSizes.h"
#endif

#include <cmath>
#include <memory>
#include <mutex>

namespace vx {

namespace {

// Qt keeps a screen's origin in device pixels and scales only its extent.
TRect Physical(const QRect& pLogical, const QRect& pScreen, qreal pDpr) {
    const auto scale = [pDpr](int v) { return static_cast<int32_t>(std::lround(v * pDpr)); };
    const int32_t left = pScreen.left() + scale(pLogical.left() - pScreen.left());
    const int32_t top = pScreen.top() + scale(pLogical.top() - pScreen.top());
    return {left, top, left + scale(pLogical.width()), top + scale(pLogical.height())};
}

// Desktop coordinates put the primary monitor's top-left at 0,0, as Windows does; an X screen's
// origin is the top-left of all monitors together.
QPoint PrimaryOrigin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

TRect Shifted(TRect r, QPoint pBy) {
    r.Left -= pBy.x();
    r.Right -= pBy.x();
    r.Top -= pBy.y();
    r.Bottom -= pBy.y();
    return r;
}

// What each monitor reports of its size. Qt makes a size up from the dots per inch where the
// monitor reports none, so under X it comes from the X server's outputs themselves; a Wayland
// compositor passes on what the monitor reports, and other platforms (offscreen) know nothing.
void AddPhysicalSizes(std::vector<TMonitorInfo>& pMonitors, [[maybe_unused]] const std::string& pXDisplay) {
    const QString platform = QGuiApplication::platformName();
#ifndef _WIN32
    if (platform == QLatin1String("xcb")) {
        // The X screen's coordinates, where the monitors here are shifted to the primary's origin.
        const QPoint origin = PrimaryOrigin();
        const std::vector<TMonitorInfo> x = XcbMonitorSizes(pXDisplay);
        for (TMonitorInfo& m : pMonitors)
            for (const TMonitorInfo& xm : x)
                if (Shifted(xm.Full, origin) == m.Full) {
                    m.WidthMM = xm.WidthMM;
                    m.HeightMM = xm.HeightMM;
                    break;
                }
        return;
    }
#endif
    if (!platform.startsWith(QLatin1String("wayland"))) return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (size_t i = 0; i < pMonitors.size() && i < static_cast<size_t>(screens.size()); ++i) {
        pMonitors[i].WidthMM =
            static_cast<int>(std::lround(screens[static_cast<qsizetype>(i)]->physicalSize().width()));
        pMonitors[i].HeightMM =
            static_cast<int>(std::lround(screens[static_cast<qsizetype>(i)]->physicalSize().height()));
    }
}

std::vector<TMonitorInfo> ReadScreens(const std::string& pXDisplay) {
    std::vector<TMonitorInfo> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = PrimaryOrigin();
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qreal dpr = s->devicePixelRatio();
        monitors.push_back({Shifted(Physical(g, g, dpr), origin),
                            Shifted(Physical(s->availableGeometry(), g, dpr), origin), s == primary});
    }
    AddPhysicalSizes(monitors, pXDisplay);
    return monitors;
}

} // namespace

// Qt's screens belong to the UI thread.
TMonitorSource QtMonitorSource(const std::string& pXDisplay) {
    struct TLastRead {
        std::string XDisplay;
        std::mutex Lock;
        std::vector<TMonitorInfo> Monitors;
        void Refresh() {
            auto fresh = ReadScreens(XDisplay);
            std::lock_guard guard(Lock);
            Monitors = std::move(fresh);
        }
    };
    const auto last = std::make_shared<TLastRead>();
    last->XDisplay = pXDisplay;
    last->Refresh();
    return [last] {
        if (QThread::currentThread() == qApp->thread()) last->Refresh();
        std::lock_guard guard(last->Lock);
        return last->Monitors;
    };
}

QRect LogicalRect(const TRect& pDesktop) {
    const TRect pPhysical = Shifted(pDesktop, -PrimaryOrigin());
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qreal dpr = s->devicePixelRatio();
        const TRect full = Physical(g, g, dpr);
        if (pPhysical.Left >= full.Left && pPhysical.Left < full.Right && pPhysical.Top >= full.Top &&
            pPhysical.Top < full.Bottom) {
            const auto unscale = [dpr](int v) { return static_cast<int>(std::lround(v / dpr)); };
            return {g.left() + unscale(pPhysical.Left - g.left()), g.top() + unscale(pPhysical.Top - g.top()),
                    unscale(pPhysical.Width()), unscale(pPhysical.Height())};
        }
    }
    return {pPhysical.Left, pPhysical.Top, pPhysical.Width(), pPhysical.Height()};
}

} // namespace vx
