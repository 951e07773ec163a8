/*
 * Builds the crosshair's rectangles once, on first use, and derives the edge from the coloured
 * parts, so a change to an arm carries over to both.
 */
#include "Crosshair.h"

namespace vx {

const std::vector<TMarkRect>& CrosshairInside() {
    // With centre 15 the left arm covers x 2 to 11; its edge starts at 1, still inside the square.
    constexpr int c = kCrosshairCentre, arm = 10, gap = 3, half = 1;
    static const std::vector<TMarkRect> inside = {
        {c - gap - arm, c - half, arm, 2 * half + 1}, // left
        {c + gap + 1, c - half, arm, 2 * half + 1},   // right
        {c - half, c - gap - arm, 2 * half + 1, arm}, // top
        {c - half, c + gap + 1, 2 * half + 1, arm},   // bottom
        {c, c, 1, 1},                                 // the aim itself
    };
    return inside;
}

const std::vector<TMarkRect>& CrosshairEdge() {
    static const std::vector<TMarkRect> edge = [] {
        std::vector<TMarkRect> grown;
        for (const TMarkRect& r : CrosshairInside())
            grown.push_back({r.X - 1, r.Y - 1, r.W + 2, r.H + 2});
        return grown;
    }();
    return edge;
}

} // namespace vx
