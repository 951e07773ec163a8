// The crosshair seam: a small mark per gun on the desktop, in a window that stays above every
// other, never takes the focus and lets every click through to the window beneath it. Made on the
// UI thread; its marks may be placed and hidden from any thread, one call at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DesktopSession.h"

namespace vx {

class TCrosshairWindows {
public:
    virtual ~TCrosshairWindows() = default;
    // pGun's mark with its centre on the desktop point pX, pY.
    virtual void Place(int pGun, int pX, int pY) = 0;
    virtual void Hide(int pGun) = 0;
};

// A mark for each of guns 1..pColours.size(), gun g's in pColours[g - 1] (0x00BBGGRR), made the
// way pSession offers. Nothing where no program may place such a window (Wayland, no display, an
// X server without the Shape extension); pWhy then says why.
std::unique_ptr<TCrosshairWindows> MakeCrosshairWindows(const TDesktopSession& pSession,
                                                        const std::vector<uint32_t>& pColours,
                                                        std::string& pWhy);

// The mark: a cross of four arms around a dot, each part drawn in the gun's colour with a black
// edge of one pixel, in a square of kCrosshairSize pixels whose centre is the aim.
constexpr int kCrosshairSize = 31;
constexpr int kCrosshairCentre = kCrosshairSize / 2;
struct TMarkRect {
    int X, Y, W, H;
};
const std::vector<TMarkRect>& CrosshairInside(); // in the colour
const std::vector<TMarkRect>& CrosshairEdge();   // the parts grown by the edge: the window's shape

} // namespace vx
