// Waiting for something another thread or process does, with a time limit.
#pragma once

#include <chrono>
#include <thread>

namespace vx::test {

// Polls pDone every few milliseconds until it holds or pTimeout passes.
template <class F> bool WaitUntil(F pDone, std::chrono::milliseconds pTimeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    while (!pDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vx::test
