// A gun's axes report the monitor's size as a device reader computes it from them.
#include <gtest/gtest.h>

#include <cmath>

#include "GunAxis.h"

namespace vx::test {
namespace {

// The size libinput reports: the axis's span over its resolution.
double ReportedMm(const TGunAxis& pAxis) {
    return static_cast<double>(pAxis.Maximum) / pAxis.Resolution;
}

// Rounded to whole pixels per millimetre, a 52 x 32.5 cm monitor was reported as 480 x 300 mm, and
// one of 384 cm or more got resolution 0. Every size and pixel count here comes out within 1 %.
TEST(GunAxis, ReportsTheMonitorsSizeWithinOnePerCent) {
    for (const int pixels : {640, 1024, 1080, 1200, 1920, 2560, 3840, 7680})
        for (double mm = 50; mm <= 10000; mm *= 1.07) {
            const TGunAxis axis = GunAxisOf(pixels, pixels / mm);
            ASSERT_GE(axis.Resolution, 1) << pixels << " px over " << mm << " mm";
            EXPECT_NEAR(ReportedMm(axis), mm, mm * 0.01) << pixels << " px over " << mm << " mm";
            EXPECT_EQ(axis.Maximum, (pixels - 1) * axis.PerPixel);
        }
}

TEST(GunAxis, APixelIsOneUnitWhereWholeUnitsPerMillimetreFitAndNoSizeMeansNoResolution) {
    EXPECT_EQ(GunAxisOf(1920, 4.0).PerPixel, 1);
    EXPECT_EQ(GunAxisOf(1920, 4.0).Resolution, 4);
    const TGunAxis unknown = GunAxisOf(1920, 0);
    EXPECT_EQ(unknown.Resolution, 0);
    EXPECT_EQ(unknown.PerPixel, 1);
    EXPECT_EQ(unknown.Maximum, 1919);
    const TGunAxis monitor = GunAxisOf(1920, 1920 / 520.0); // 52 cm wide
    EXPECT_NEAR(ReportedMm(monitor), 520, 5.2);
}

} // namespace
} // namespace vx::test
