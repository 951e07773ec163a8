#include "Win32Controls.h"

#include <cstdlib>

#include "WideText.h"

namespace vx::win32 {

namespace {

const wchar_t* WindowClass(overlay::TKind pKind) {
    switch (pKind) {
    case overlay::TKind::Memo:
        return L"EDIT";
    case overlay::TKind::Panel:
        return L"STATIC";
    case overlay::TKind::List:
        return L"LISTBOX";
    default:
        return L"BUTTON";
    }
}

DWORD Style(overlay::TKind pKind) {
    switch (pKind) {
    case overlay::TKind::Memo:
        return WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
    case overlay::TKind::Panel:
        // Without SS_NOTIFY a static control lets the mouse through to its parent, and NoFocusProc
        // would see no clicks.
        return SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY;
    case overlay::TKind::List:
        return LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    case overlay::TKind::CheckBox:
        return BS_CHECKBOX; // toggled by the click below, as the automatic kind would be
    default:
        return BS_PUSHBUTTON;
    }
}

// The controls' own procedure with the mouse taken over: a press would give the control the
// keyboard focus, and with it activate the overlay and take the focus from the game. A press
// and a release over the same control click it, as its own handling would.
LRESULT CALLBACK NoFocusProc(HWND pHandle, UINT pMessage, WPARAM pW, LPARAM pL) {
    // The system reports its own spelling, such as "Button" for a control made as "BUTTON", so
    // case is ignored.
    const auto is = [pHandle](const wchar_t* pClass) {
        wchar_t kind[16] = {};
        GetClassNameW(pHandle, kind, 16);
        return _wcsicmp(kind, pClass) == 0;
    };
    switch (pMessage) {
    case WM_MOUSEACTIVATE:
        // The window stays inactive, but the press is still delivered.
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Capture brings the release here even when it happens outside the control, so a button
        // does not stay pressed. The second press of a quick pair arrives as a double click and
        // counts as a press too.
        SetCapture(pHandle);
        if (is(L"Button")) SendMessageW(pHandle, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_LBUTTONUP: {
        if (GetCapture() != pHandle) return 0;
        ReleaseCapture();
        const bool button = is(L"Button");
        if (button) SendMessageW(pHandle, BM_SETSTATE, FALSE, 0);
        RECT client;
        GetClientRect(pHandle, &client);
        // Under capture the position can be negative: x = -5 arrives as 65531, and the cast to
        // short restores -5, which PtInRect then rejects.
        const POINT at{static_cast<short>(LOWORD(pL)), static_cast<short>(HIWORD(pL))};
        if (!PtInRect(&client, at)) return 0;
        if (is(L"ListBox")) {
            const LRESULT item = SendMessageW(pHandle, LB_ITEMFROMPOINT, 0, pL);
            if (HIWORD(item)) return 0; // below the last item
            SendMessageW(pHandle, LB_SETCURSEL, LOWORD(item), 0);
        }
        // Toggled before the parent is told, so a handler that asks for the check mark gets the
        // new state.
        if (button && (GetWindowLongW(pHandle, GWL_STYLE) & BS_TYPEMASK) == BS_CHECKBOX)
            SendMessageW(
                pHandle, BM_SETCHECK,
                SendMessageW(pHandle, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        SendMessageW(GetParent(pHandle), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(pHandle), BN_CLICKED),
                     reinterpret_cast<LPARAM>(pHandle));
        return 0;
    }
    default:
        // The user data holds the original procedure, so nothing else may be stored there for
        // these controls.
        return CallWindowProcW(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(pHandle, GWLP_USERDATA)), pHandle,
                               pMessage, pW, pL);
    }
}

} // namespace

// Right and bottom edges are exclusive: 0..10 and 10..20 only touch and do not intersect.
bool Intersects(const RECT& pA, const RECT& pB) {
    RECT common;
    return IntersectRect(&common, &pA, &pB) != 0;
}

HWND CreateNativeControl(const overlay::TControl& pControl, HWND pParent, int pId, HFONT pFont) {
    const RECT r = Rect(pControl.Design);
    // For a child window the menu argument is its id, which NoFocusProc reads back with
    // GetDlgCtrlID.
    const HWND h = CreateWindowExW(
        pControl.Kind == overlay::TKind::Memo ? WS_EX_CLIENTEDGE : 0, WindowClass(pControl.Kind),
        Wide(pControl.Caption).c_str(), WS_CHILD | (pControl.Visible ? WS_VISIBLE : 0) | Style(pControl.Kind),
        r.left, r.top, r.right - r.left, r.bottom - r.top, pParent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(pId)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(pFont), FALSE);
    for (const char* item : pControl.Items)
        SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    if (pControl.ItemHeight) SendMessageW(h, LB_SETITEMHEIGHT, 0, pControl.ItemHeight);
    // The inner call runs first and returns the original procedure, which the outer one keeps for
    // NoFocusProc.
    SetWindowLongPtrW(h, GWLP_USERDATA,
                      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoFocusProc)));
    return h;
}

// Only the address of pDesign is kept, so the design entry must outlive the control.
TGraphicControl::TGraphicControl(const overlay::TControl& pDesign, HWND pOwner, HFONT pFont)
    : FDesign(&pDesign), FOwner(pOwner), FFont(pFont), FPlace(Rect(pDesign.Design)),
      FVisible(pDesign.Visible),
      FText(pDesign.Kind == overlay::TKind::Label ? Wide(pDesign.Caption) : std::wstring()) {}

void TGraphicControl::Invalidate() const {
    if (FVisible) InvalidateRect(FOwner, &FPlace, FALSE);
}

// Marks both the old and the new place: a control 20 wide moved from 10 to 100 repaints 10..30, to
// uncover what was behind it, and 100..120.
void TGraphicControl::Move(int pLeft, int pTop) {
    if (FPlace.left == pLeft && FPlace.top == pTop) return;
    Invalidate();
    OffsetRect(&FPlace, pLeft - FPlace.left, pTop - FPlace.top);
    Invalidate();
}

void TGraphicControl::SetWidth(int pWidth) {
    if (Width() == pWidth) return;
    Invalidate();
    FPlace.right = FPlace.left + pWidth;
    Invalidate();
}

void TGraphicControl::SetSize(int pWidth, int pHeight) {
    if (Width() == pWidth && Height() == pHeight) return;
    Invalidate();
    FPlace.right = FPlace.left + pWidth;
    FPlace.bottom = FPlace.top + pHeight;
    Invalidate();
}

void TGraphicControl::SetText(const std::string& pUtf8) {
    FText = Wide(pUtf8);
    Invalidate();
}

void TGraphicControl::SetVisible(bool pVisible) {
    if (FVisible == pVisible) return;
    FVisible = pVisible;
    // Not Invalidate(), which skips hidden controls and would leave a control just hidden on the
    // screen.
    InvalidateRect(FOwner, &FPlace, FALSE);
}

void TGraphicControl::SetPicture(TPicture pPicture) {
    FPicture = std::move(pPicture);
    Invalidate();
}

void TGraphicControl::Draw(HDC pDc, const RECT& pClip) const {
    if (!FVisible || !Intersects(pClip, FPlace)) return;
    FPicture.Draw(pDc, FPlace.left, FPlace.top);
    if (FText.empty()) return;
    const HFONT font = FFitting ? FittingFont(pDc) : FFont;
    SelectObject(pDc, font);
    RECT r = FPlace;
    DrawTextW(pDc, FText.c_str(), static_cast<int>(FText.size()), &r, FFormat);
    if (font != FFont) {
        SelectObject(pDc, FFont);
        DeleteObject(font);
    }
}

HFONT TGraphicControl::FittingFont(HDC pDc) const {
    LOGFONTW look;
    if (!GetObjectW(FFont, sizeof look, &look)) return FFont;
    HFONT font = FFont;
    for (int height = std::abs(look.lfHeight);; --height) {
        SelectObject(pDc, font);
        RECT needs = FPlace;
        DrawTextW(pDc, FText.c_str(), static_cast<int>(FText.size()), &needs, FFormat | DT_CALCRECT);
        if (needs.bottom - needs.top <= Height() || height <= kSmallestHeight) return font;
        if (font != FFont) DeleteObject(font);
        look.lfHeight = -(height - 1);
        font = CreateFontIndirectW(&look);
    }
}

} // namespace vx::win32
