#include "GunAxis.h"

#include <cmath>

namespace vx {

// The fewest units per pixel whose whole resolution is within half a per cent of the monitor's
// pixels per millimetre; a pixel stays a whole number of units, so no pixel is rounded away.
TGunAxis GunAxisOf(int pPixels, double pPixelsPerMm) {
    TGunAxis axis;
    axis.Maximum = pPixels - 1;
    if (!(pPixelsPerMm > 0) || pPixels < 2) return axis;
    constexpr int kMostPerPixel = 1000;
    for (int k = 1; k <= kMostPerPixel; ++k) {
        const double exact = pPixelsPerMm * k;
        const long resolution = std::lround(exact);
        if (resolution >= 1 && std::abs(resolution - exact) <= exact * 0.005) {
            axis.PerPixel = k;
            axis.Resolution = static_cast<int>(resolution);
            axis.Maximum = (pPixels - 1) * k;
            return axis;
        }
    }
    return axis;
}

} // namespace vx
