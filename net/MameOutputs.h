// A client of the output server MAME (and the emulators that speak its protocol) runs with
// "-output network": lines "name = value" ended by a carriage return, "mame_start = <game>" when
// a game starts and "mame_stop = 1" when it ends. It connects from a thread of its own and
// reconnects with a growing pause while no emulator runs, so it never holds up aim handling.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Sockets.h"

namespace vx::net {

struct THostPort {
    std::string Host; // an address or a name, without brackets
    uint16_t Port = 0;
};

// "127.0.0.1:8000", "[::1]:8000" or "localhost:8000"; nothing for a text that does not read as a
// host and a port.
std::optional<THostPort> ParseHostPort(const std::string& pText);

class TMameOutputs {
public:
    struct THandlers {
        std::function<void(const std::string& pGame)> Game; // "" when it stops or the emulator goes
        std::function<void(const std::string& pLine)> Log;  // the link's state and the outputs
    };

    TMameOutputs(THostPort pAddress, THandlers pHandlers);
    ~TMameOutputs(); // stops: no handler runs after it returns
    TMameOutputs(const TMameOutputs&) = delete;
    TMameOutputs& operator=(const TMameOutputs&) = delete;

    // Lines dropped so far: longer than kMaxLine, or not "name = value".
    int Dropped() const { return FDropped; }
    static constexpr size_t kMaxLine = 1024;
    // The pause between attempts while nothing listens: from the first to the longest.
    static constexpr int kFirstPauseMs = 250, kLongestPauseMs = 4000;

private:
    void Run();
    bool Resolve(sockaddr_storage& pOut) const;
    void Read(socket_t pSocket);
    void Line(const std::string& pLine);
    // Sleeps pMs unless the client stops first; false once it stops.
    bool Pause(int pMs);

    THostPort FAddress;
    THandlers FHandlers;
    std::atomic<int> FDropped{0};
    std::atomic<bool> FStop{false};
    std::mutex FStopLock;
    std::condition_variable FStopSignal;
    TSocketWaiter* FWaiter = nullptr; // the connection's, while there is one; under FStopLock
    std::string FGame;
    int FLoggedThisSecond = 0;
    long long FLogSecond = 0;
    std::thread FThread;
};

} // namespace vx::net
