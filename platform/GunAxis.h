// A gun pointer's absolute axis, sized so that what a device reader reports as its width in
// millimetres ((maximum - minimum) / resolution, as libinput reads it) is the monitor's own,
// within a per cent, at any size: the resolution is whole units per millimetre, so a pixel is
// PerPixel units rather than one.
#pragma once

namespace vx {

struct TGunAxis {
    int PerPixel = 1;   // units per pixel
    int Resolution = 0; // units per millimetre; 0 where the size is unknown
    int Maximum = 0;    // the last pixel's unit; the first's is 0
};

// pPixels across the axis at pPixelsPerMm (0: unknown).
TGunAxis GunAxisOf(int pPixels, double pPixelsPerMm);

} // namespace vx
