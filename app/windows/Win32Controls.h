// The overlay's controls on Win32: native controls made from the design table, which take clicks
// without ever taking the keyboard focus, and the controls the window draws itself (pictures and
// labels).
#pragma once

#include <windows.h>

#include <string>

#include "OverlayDesign.h"
#include "Win32Pictures.h"

namespace vx::win32 {

inline COLORREF Colour(uint32_t pBgr) {
    return static_cast<COLORREF>(pBgr); // the overlay's colours are Windows colour values
}
inline RECT Rect(const overlay::TBox& pBox) {
    return {pBox.Left, pBox.Top, pBox.Left + pBox.Width, pBox.Top + pBox.Height};
}
bool Intersects(const RECT& pA, const RECT& pB);

// A check box, button, panel, list or memo as designed, child pId of pParent. A click on it
// reaches pParent as WM_COMMAND with BN_CLICKED (a list's selection already moved, a check box
// already toggled), without the control ever taking the focus from the game.
HWND CreateNativeControl(const overlay::TControl& pControl, HWND pParent, int pId, HFONT pFont);

// A picture or a label without a window of its own: the window draws it, and is told which of
// its parts to draw again when it moves or changes.
class TGraphicControl {
public:
    TGraphicControl(const overlay::TControl& pDesign, HWND pOwner, HFONT pFont);

    const overlay::TControl& Design() const { return *FDesign; }
    const RECT& Place() const { return FPlace; }
    int Width() const { return FPlace.right - FPlace.left; }
    int Height() const { return FPlace.bottom - FPlace.top; }
    bool Visible() const { return FVisible; }
    const TPicture& Picture() const { return FPicture; }

    void Move(int pLeft, int pTop);
    void SetWidth(int pWidth);
    void SetSize(int pWidth, int pHeight);
    void SetText(const std::string& pUtf8);
    void SetVisible(bool pVisible);
    void SetPicture(TPicture pPicture);
    void SetFormat(UINT pFormat) { FFormat = pFormat; }
    // Drawn in a smaller font, down to kSmallestHeight pixels, where its lines need more height
    // than it has.
    void SetFitting(bool pFitting) { FFitting = pFitting; }
    static constexpr int kSmallestHeight = 9;
    // Within pClip only; the caller's DC is transparent for text.
    void Draw(HDC pDc, const RECT& pClip) const;

private:
    void Invalidate() const;
    HFONT FittingFont(HDC pDc) const; // FFont, or a smaller one the caller deletes

    const overlay::TControl* FDesign;
    HWND FOwner;
    HFONT FFont;
    RECT FPlace;
    bool FVisible;
    std::wstring FText;
    UINT FFormat = DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK;
    bool FFitting = false;
    TPicture FPicture;
};

} // namespace vx::win32
