// The overlay's scene drawn with GDI: the background, the rows of circles with their numbers,
// then the pictures and labels in design order, a rectangle at a time.
#pragma once

#include <windows.h>

#include <vector>

#include "OverlayScene.h"
#include "Win32Controls.h"

namespace vx::win32 {

// The rectangles of pWindow's update region; read before BeginPaint, which empties it.
std::vector<RECT> UpdateRects(HWND pWindow);

// What one paint draws, read by the window under VarsLock.
struct TFrame {
    HBRUSH Background;
    HFONT Font; // the numbers'
    bool Showing;
    std::vector<overlay::TCircle> Circles;
};

// pRect drawn off screen and copied in whole, so nothing flickers; each circle drawn is told to
// pScene, so that a later repaint request knows what the screen shows.
void PaintRect(HDC pTarget, const RECT& pRect, const TFrame& pFrame,
               const std::vector<TGraphicControl>& pGraphics, overlay::TScene& pScene);

} // namespace vx::win32
