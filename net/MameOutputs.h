// A client of the output server MAME (and the emulators that speak its protocol) runs with
// "-output network": lines "name = value" ended by a carriage return, "mame_start = <game>" when
// a game starts and "mame_stop = 1" when it ends. It connects from a thread of its own and
// reconnects after a pause that grows to a second while no emulator runs (or one accepts and
// closes at once), so it never holds up aim handling and never spins; TryNow cuts the pause short.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "LogLimit.h"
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
        // Every other output as it changes: a lamp, a gun's recoil ("name = value").
        std::function<void(const std::string& pName, const std::string& pValue)> Output;
    };

    TMameOutputs(THostPort pAddress, THandlers pHandlers);
    ~TMameOutputs(); // stops: no handler runs after it returns
    TMameOutputs(const TMameOutputs&) = delete;
    TMameOutputs& operator=(const TMameOutputs&) = delete;

    // An attempt at once, where the link waits for its next one (a window came up: the emulator
    // may have started). Any thread.
    void TryNow();

    // Lines dropped so far: longer than kMaxLine, or not "name = value".
    int Dropped() const { return FDropped; }
    static constexpr size_t kMaxLine = 1024;
    // A peer that sends a line this long, or a byte no text holds (a control character other than
    // a tab and the line ends), speaks something else: the connection ends and the next attempt
    // waits the longest pause.
    static constexpr size_t kForeignLine = 4096;
    // The pause after every attempt that failed or connection that ended, from the first to the
    // longest; a refused local connect costs nothing, and a game that starts is seen within it.
    static constexpr int kFirstPauseMs = 250, kLongestPauseMs = 1000;
    // A connection that lasted this long was an emulator's: the pause starts from the first again.
    static constexpr int kSettledMs = 5000;
    // Game changes reach the handler this far apart at least; the last one in between wins.
    static constexpr int kGameGapMs = 250;
    // Each kind of line about the link (connected, went away, ...) is told this often a minute at
    // most, the ones left out counted in the next.
    static constexpr int kLinkLinesPerMinute = 3;

private:
    void Run();
    bool Resolve(sockaddr_storage& pOut) const;
    // Until the peer goes or the client stops; false where the peer spoke something else.
    bool Read(socket_t pSocket);
    void Line(const std::string& pLine);
    void Log(const std::string& pKind, const std::string& pLine, int pPerSecond);
    void LinkLog(const std::string& pKind, const std::string& pLine);
    void GameChanged(const std::string& pGame);
    // The game change held back by kGameGapMs, when its time has come; the ms until it has.
    int GameDue();
    // Sleeps pMs unless the client stops first; false once it stops.
    bool Pause(int pMs);

    THostPort FAddress;
    THandlers FHandlers;
    std::atomic<int> FDropped{0};
    std::atomic<bool> FStop{false};
    std::mutex FStopLock;
    std::condition_variable FStopSignal;
    TSocketWaiter* FWaiter = nullptr; // the connection's, while there is one; under FStopLock
    bool FTryNow = false;             // under FStopLock
    std::string FGame;                // the game the handler was last told
    std::optional<std::string> FPendingGame;
    std::chrono::steady_clock::time_point FGameTold{};
    TLogLimit FLogLimit{std::chrono::seconds(1), 40, 20};
    // The link's own lines, a few a minute each: a peer that accepts and closes is met every second.
    TLogLimit FLinkLog{std::chrono::minutes(1), 10, 1, "lines about the link"};
    std::thread FThread;
};

} // namespace vx::net
