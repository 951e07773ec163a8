/*
 * Uses a named Windows mutex to tell whether another process already holds the same name. Acquire
 * creates the mutex and, on success, hands back a TNamedMutex whose lifetime is the claim:
 * destroying it closes the handle, and Windows drops the name with its last handle. The caller
 * must therefore keep pLock for as long as it wants to count as running.
 */
#include <windows.h>

#include <system_error>

#include "SingleInstance.h"

namespace vx {

namespace {

class TNamedMutex final : public TSingleInstance {
public:
    explicit TNamedMutex(HANDLE pMutex) : FMutex(pMutex) {}
    ~TNamedMutex() override { CloseHandle(FMutex); }

private:
    HANDLE FMutex;
};

} // namespace

TSingleInstance::TResult TSingleInstance::Acquire(const std::string& pName,
                                                  std::unique_ptr<TSingleInstance>& pLock,
                                                  std::string& pError) {
    const std::wstring name(pName.begin(), pName.end());
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    // Read straight after the create call, since a valid handle can still come with
    // ERROR_ALREADY_EXISTS and another API call could overwrite the code.
    const DWORD err = GetLastError();
    if (!mutex) {
        pError = std::system_category().message(static_cast<int>(err));
        return TResult::Failed;
    }
    // The handle here refers to the other holder's mutex; keeping it open would keep the name
    // alive after that holder exits.
    if (err == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return TResult::AlreadyRunning;
    }
    pLock = std::make_unique<TNamedMutex>(mutex);
    return TResult::Acquired;
}

} // namespace vx
