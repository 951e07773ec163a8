#include "Win32Scene.h"

#include <string>

namespace vx::win32 {

std::vector<RECT> UpdateRects(HWND pWindow) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(pWindow, region, FALSE);
    // Asked with a null buffer, GetRegionData returns the byte count it needs; a zero there leaves
    // the vector empty and the result has no rectangles.
    std::vector<uint8_t> data(GetRegionData(region, 0, nullptr));
    std::vector<RECT> rects;
    auto* header = reinterpret_cast<RGNDATA*>(data.data());
    if (!data.empty() && GetRegionData(region, static_cast<DWORD>(data.size()), header)) {
        const RECT* r = reinterpret_cast<const RECT*>(header->Buffer);
        rects.assign(r, r + header->rdh.nCount);
    }
    DeleteObject(region);
    return rects;
}

void PaintRect(HDC pTarget, const RECT& pRect, const TFrame& pFrame,
               const std::vector<TGraphicControl>& pGraphics, overlay::TScene& pScene) {
    const int w = pRect.right - pRect.left, h = pRect.bottom - pRect.top;
    if (w <= 0 || h <= 0) return;
    const HDC dc = CreateCompatibleDC(pTarget);
    const HBITMAP bitmap = CreateCompatibleBitmap(pTarget, w, h);
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    SetViewportOrgEx(dc, -pRect.left, -pRect.top, nullptr);
    FillRect(dc, &pRect, pFrame.Background);
    const HGDIOBJ oldFont = SelectObject(dc, pFrame.Font);
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    SetTextColor(dc, RGB(0, 0, 0));
    if (pFrame.Showing) {
        for (const overlay::TCircle& c : pFrame.Circles) {
            if (!Intersects(pRect, Rect(overlay::CircleBox(c)))) continue;
            pScene.Painted(c);
            HBRUSH fill = c.Held ? CreateSolidBrush(Colour(c.Fill)) : nullptr;
            const HGDIOBJ oldBrush = SelectObject(dc, fill ? fill : GetStockObject(NULL_BRUSH));
            const RECT ellipse = Rect(overlay::Ellipse(c));
            Ellipse(dc, ellipse.left, ellipse.top, ellipse.right, ellipse.bottom);
            SelectObject(dc, oldBrush);
            // Held, the number stands on the fill; released, on what is beneath it.
            SetBkMode(dc, c.Held ? OPAQUE : TRANSPARENT);
            SetBkColor(dc, Colour(c.Fill));
            const std::wstring number = std::to_wstring(c.Index);
            const overlay::TPoint2 at = overlay::NumberPlace(c);
            TextOutW(dc, at.X, at.Y, number.c_str(), static_cast<int>(number.size()));
            if (fill) DeleteObject(fill);
        }
    }
    SetBkMode(dc, TRANSPARENT);
    for (const TGraphicControl& g : pGraphics)
        g.Draw(dc, pRect);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    BitBlt(pTarget, pRect.left, pRect.top, w, h, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace vx::win32
