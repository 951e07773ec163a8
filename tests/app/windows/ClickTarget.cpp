// A plain window that tells each left click it gets, for the tests that put the crosshair above
// another program's window under Wine:
//   click_target.exe LEFT TOP WIDTH HEIGHT
// prints "ready" once shown, then "click X Y" (client coordinates) for each left button press.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK TargetProc(HWND pWindow, UINT pMessage, WPARAM pW, LPARAM pL) {
    switch (pMessage) {
    case WM_LBUTTONDOWN:
        std::printf("click %d %d\n", static_cast<short>(LOWORD(pL)), static_cast<short>(HIWORD(pL)));
        std::fflush(stdout);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(pWindow, pMessage, pW, pL);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    WNDCLASSW c{};
    c.lpfnWndProc = TargetProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = L"ClickTarget";
    RegisterClassW(&c);
    const HWND window = CreateWindowExW(0, L"ClickTarget", L"beneath", WS_POPUP | WS_VISIBLE,
                                        std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                                        std::atoi(argv[4]), nullptr, nullptr, c.hInstance, nullptr);
    if (!window) return 1;
    UpdateWindow(window);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
