// The foreground program on Windows: the process image of the foreground window's process, told
// by EVENT_SYSTEM_FOREGROUND on a thread with a message loop of its own. A window whose process
// cannot be read yet (it is still starting) is read again a moment later, once; otherwise the
// thread sleeps until the next event. Wine (8.0) sends an out-of-context hook no such event at
// all: there, and only there, the foreground is read again twice a second.
#include <windows.h>

#include <atomic>
#include <thread>

#include "WideText.h"
#include "WindowsSeams.h"

namespace vx {

namespace {

std::string ForegroundProgram() {
    const HWND window = GetForegroundWindow();
    DWORD pid = 0;
    if (!window || !GetWindowThreadProcessId(window, &pid) || !pid) return {};
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    wchar_t path[MAX_PATH * 4];
    DWORD size = static_cast<DWORD>(std::size(path));
    const bool ok = QueryFullProcessImageNameW(process, 0, path, &size) != 0;
    CloseHandle(process);
    return ok ? Utf8(path, static_cast<int>(size)) : std::string();
}

class TWindowsForegroundWatch final : public TForegroundWatch {
public:
    explicit TWindowsForegroundWatch(TForegroundChanged pChanged) : FChanged(std::move(pChanged)) {
        FThread = std::thread([this] { Run(); });
    }
    ~TWindowsForegroundWatch() override {
        while (!FThreadId.load())
            Sleep(1);
        PostThreadMessageW(FThreadId, WM_QUIT, 0, 0);
        FThread.join();
    }

private:
    static void CALLBACK OnForeground(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
        if (TWindowsForegroundWatch* self = Current) self->Check(true);
    }

    void Check(bool pMayRetry) {
        const std::string now = ForegroundProgram();
        if (pMayRetry && now.empty() && GetForegroundWindow() && !FRetry)
            FRetry = SetTimer(nullptr, 0, kRetryMs, nullptr);
        if (now != FLast) FChanged({FLast = now, ""});
    }

    static bool UnderWine() {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }

    void Run() {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, before anyone posts to it
        Current = this;
        const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                                   OnForeground, 0, 0, WINEVENT_OUTOFCONTEXT);
        const UINT_PTR recheck = UnderWine() ? SetTimer(nullptr, 0, kWineRecheckMs, nullptr) : 0;
        FLast = ForegroundProgram();
        FChanged({FLast, ""});
        FThreadId = GetCurrentThreadId();
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && !msg.hwnd) {
                if (msg.wParam == FRetry) {
                    KillTimer(nullptr, FRetry);
                    FRetry = 0;
                }
                Check(false);
            }
            DispatchMessageW(&msg);
        }
        if (recheck) KillTimer(nullptr, recheck);
        if (FRetry) KillTimer(nullptr, FRetry);
        if (hook) UnhookWinEvent(hook);
        Current = nullptr;
    }

    // The hook's callback has no context; one watch runs at a time.
    static inline TWindowsForegroundWatch* Current = nullptr;
    static constexpr UINT kRetryMs = 300, kWineRecheckMs = 500;
    UINT_PTR FRetry = 0;
    TForegroundChanged FChanged;
    std::string FLast;
    std::atomic<DWORD> FThreadId{0};
    std::thread FThread;
};

} // namespace

std::unique_ptr<TForegroundWatch> WatchWin32Foreground(TForegroundChanged pChanged) {
    return std::make_unique<TWindowsForegroundWatch>(std::move(pChanged));
}

} // namespace vx
