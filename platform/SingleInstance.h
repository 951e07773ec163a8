// The single-instance lock: a named mutex on Windows, a lock file held with flock elsewhere.
// Held for the life of the object; the system frees it when the process ends, even by a crash.
#pragma once

#include <memory>
#include <string>

namespace vx {

inline constexpr const char* kInstanceName = "8F3C2A5E-6B1D-4E7A-9C2F-5D4B3A1E0F7C";

class TSingleInstance {
public:
    enum class TResult { Acquired, AlreadyRunning, Failed };

    virtual ~TSingleInstance() = default;
    // On Failed, pError holds the system's text.
    static TResult Acquire(const std::string& pName, std::unique_ptr<TSingleInstance>& pLock,
                           std::string& pError);
};

} // namespace vx
