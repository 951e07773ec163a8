// News of this machine's network addresses: a wait that ends when an interface or an address
// comes, goes or changes (the system tells; nothing is looked at in between), or when it is
// stopped. Where the system cannot tell, the wait ends every kFallbackMs instead.
#pragma once

#include <atomic>
#include <memory>

namespace vx::net {

class TAddressChanges {
public:
    TAddressChanges();
    ~TAddressChanges();
    TAddressChanges(const TAddressChanges&) = delete;
    TAddressChanges& operator=(const TAddressChanges&) = delete;

    // Returns true after a change (or, without the system's news, after kFallbackMs), false
    // once Stop was called. One thread waits.
    bool Wait();
    // From any thread.
    void Stop();

    static constexpr int kFallbackMs = 3000;

private:
    struct TSystem;
    std::unique_ptr<TSystem> FSystem;
    std::atomic<bool> FStopped{false};
};

} // namespace vx::net
