// Qt's screens as the monitors seam sees them: desktop coordinates with the primary monitor at
// 0,0, here with the primary monitor right of another, as an X screen often has it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <algorithm>

#include "QtMonitors.h"

namespace vx::test {
namespace {

// Which configured screen the offscreen platform makes primary is its own choice; the test
// reads it back and expects everything relative to it.
TEST(QtMonitors, PrimaryIsTheOrigin) {
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    ASSERT_NE(origin, QPoint(0, 0)) << "the configuration puts neither screen at the X origin";
    const auto m = QtMonitorSource("")();
    ASSERT_EQ(m.size(), 2u);
    const auto primary = std::find_if(m.begin(), m.end(), [](const TMonitorInfo& i) { return i.Primary; });
    ASSERT_NE(primary, m.end());
    EXPECT_EQ(primary->Full.Left, 0);
    EXPECT_EQ(primary->Full.Top, 0);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (size_t i = 0; i < m.size(); ++i) {
        const QRect g = screens[static_cast<int>(i)]->geometry();
        EXPECT_EQ(m[i].Full, (TRect{g.left() - origin.x(), g.top() - origin.y(), g.right() + 1 - origin.x(),
                                    g.bottom() + 1 - origin.y()}));
        // And back again, to place a window there.
        EXPECT_EQ(LogicalRect(m[i].Full), g);
    }
}

} // namespace
} // namespace vx::test
