// The monitors on Windows: WM_DISPLAYCHANGE, which the system sends every top-level window, to a
// hidden one on a thread of its own. A change comes as a few messages; once they have stopped for
// a moment it is told once.
#include <windows.h>

#include <atomic>
#include <thread>

#include "WindowsSeams.h"

namespace vx {

namespace {

class TWindowsMonitorWatch final : public TMonitorWatch {
public:
    explicit TWindowsMonitorWatch(std::function<void()> pChanged) : FChanged(std::move(pChanged)) {
        FThread = std::thread([this] { Run(); });
    }
    ~TWindowsMonitorWatch() override {
        while (!FThreadId.load())
            Sleep(1);
        PostThreadMessageW(FThreadId, WM_QUIT, 0, 0);
        FThread.join();
    }

private:
    static constexpr UINT_PTR kSettle = 1;
    static constexpr UINT kSettleMs = 100;

    static LRESULT CALLBACK WindowProc(HWND pWindow, UINT pMessage, WPARAM pW, LPARAM pL) {
        auto* self = reinterpret_cast<TWindowsMonitorWatch*>(GetWindowLongPtrW(pWindow, GWLP_USERDATA));
        if (self && pMessage == WM_DISPLAYCHANGE) {
            SetTimer(pWindow, kSettle, kSettleMs, nullptr);
            return 0;
        }
        if (self && pMessage == WM_TIMER && pW == kSettle) {
            KillTimer(pWindow, kSettle);
            self->FChanged();
            return 0;
        }
        return DefWindowProcW(pWindow, pMessage, pW, pL);
    }

    void Run() {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, before anyone posts to it
        WNDCLASSW c{};
        c.lpfnWndProc = WindowProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"VexlaronMonitorWatch";
        RegisterClassW(&c);
        // A top-level window that is never shown: message-only windows hear no broadcasts.
        const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, c.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0,
                                            nullptr, nullptr, c.hInstance, nullptr);
        if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        FThreadId = GetCurrentThreadId();
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (window) DestroyWindow(window);
    }

    std::function<void()> FChanged;
    std::atomic<DWORD> FThreadId{0};
    std::thread FThread;
};

} // namespace

std::unique_ptr<TMonitorWatch> WatchWin32Monitors(std::function<void()> pChanged) {
    return std::make_unique<TWindowsMonitorWatch>(std::move(pChanged));
}

} // namespace vx
