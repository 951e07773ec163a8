#include "StopSignal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#endif

namespace vx {

#ifdef _WIN32

namespace {
HANDLE gStop = nullptr;
BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(gStop);
    // Closing the console ends the process when this returns: give the main thread time to
    // free the devices first.
    Sleep(5000);
    return TRUE;
}
} // namespace

void PrepareStopSignal() {
    gStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

TSignal WaitForSignal() {
    WaitForSingleObject(gStop, INFINITE);
    return TSignal::Stop;
}

#else

namespace {
sigset_t WaitedSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}
} // namespace

void PrepareStopSignal() {
    const sigset_t set = WaitedSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TSignal WaitForSignal() {
    const sigset_t set = WaitedSet();
    int signal = 0;
    sigwait(&set, &signal);
    return signal == SIGHUP ? TSignal::Reload : TSignal::Stop;
}

#endif

} // namespace vx
