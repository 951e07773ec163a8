// Crosshairs on Windows: per gun a layered, click-through (WS_EX_TRANSPARENT), topmost tool
// window that is never activated, cut to the mark's pixels by its window region and by a colour
// key around them (Wine honours the key, not a layered window's region), black where the edge is
// and the gun's colour inside.
#include <windows.h>

#include <string>
#include <vector>

#include "WindowsSeams.h"

namespace vx {

namespace {

constexpr wchar_t kClass[] = L"VexlaronCrosshair";
constexpr COLORREF kKey = RGB(255, 0, 255); // no gun's colour

LRESULT CALLBACK MarkProc(HWND pWindow, UINT pMessage, WPARAM pW, LPARAM pL) {
    switch (pMessage) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(pWindow, &ps);
        const RECT all = {0, 0, kCrosshairSize, kCrosshairSize};
        const HBRUSH key = CreateSolidBrush(kKey);
        FillRect(dc, &all, key);
        DeleteObject(key);
        for (const TMarkRect& r : CrosshairEdge()) {
            const RECT part = {r.X, r.Y, r.X + r.W, r.Y + r.H};
            FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        const HBRUSH colour =
            CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(pWindow, GWLP_USERDATA)));
        for (const TMarkRect& r : CrosshairInside()) {
            const RECT part = {r.X, r.Y, r.X + r.W, r.Y + r.H};
            FillRect(dc, &part, colour);
        }
        DeleteObject(colour);
        EndPaint(pWindow, &ps);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    default:
        return DefWindowProcW(pWindow, pMessage, pW, pL);
    }
}

class TWindowsCrosshairs final : public TCrosshairWindows {
public:
    explicit TWindowsCrosshairs(const std::vector<uint32_t>& pColours) {
        for (size_t g = 0; g < pColours.size(); ++g)
            FMarks.push_back(Make(static_cast<int>(g) + 1, pColours[g]));
    }
    ~TWindowsCrosshairs() override {
        for (const HWND mark : FMarks)
            DestroyWindow(mark);
    }

    // From a connection thread the move and the hiding are posted to the windows' own thread.
    void Place(int pGun, int pX, int pY) override {
        SetWindowPos(FMarks.at(static_cast<size_t>(pGun) - 1), HWND_TOPMOST, pX - kCrosshairCentre,
                     pY - kCrosshairCentre, kCrosshairSize, kCrosshairSize,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS);
    }

    void Hide(int pGun) override { ShowWindowAsync(FMarks.at(static_cast<size_t>(pGun) - 1), SW_HIDE); }

private:
    static HWND Make(int pGun, uint32_t pColour) {
        const std::wstring title = L"Vexlaron crosshair " + std::to_wstring(pGun);
        const HWND mark = CreateWindowExW(
            WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClass,
            title.c_str(), WS_POPUP, 0, 0, kCrosshairSize, kCrosshairSize, nullptr, nullptr,
            GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(mark, GWLP_USERDATA, static_cast<LONG_PTR>(pColour));
        SetLayeredWindowAttributes(mark, kKey, 255, LWA_COLORKEY);
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        for (const TMarkRect& r : CrosshairEdge()) {
            const HRGN part = CreateRectRgn(r.X, r.Y, r.X + r.W, r.Y + r.H);
            CombineRgn(shape, shape, part, RGN_OR);
            DeleteObject(part);
        }
        SetWindowRgn(mark, shape, FALSE); // the window owns the region now
        return mark;
    }

    std::vector<HWND> FMarks; // by gun, from gun 1
};

} // namespace

std::unique_ptr<TCrosshairWindows> MakeWin32CrosshairWindows(const std::vector<uint32_t>& pColours,
                                                             std::string& pWhy) {
    static const bool registered = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = MarkProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = kClass;
        return RegisterClassW(&c) != 0;
    }();
    if (!registered) {
        pWhy = "its window class could not be registered";
        return nullptr;
    }
    return std::make_unique<TWindowsCrosshairs>(pColours);
}

} // namespace vx
