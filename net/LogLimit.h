// How many lines the log takes about peers: whatever they do (a scan, a loop that connects and
// closes, refusals from every address of an IPv6 /64), the log stays readable and small. Each key
// (an address and what happened) gets at most the lines its caller allows it a window, those in
// between counted and told with its next one; all keys together at most Burst lines at once and
// PerSecond after that, the rest counted and told with the next line that goes out. Not
// thread-safe: its owner's lock guards it.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace vx::net {

class TLogLimit {
public:
    using TClock = std::chrono::steady_clock;

    // pOthers: what the lines left out for want of the overall rate are, as the next line says.
    TLogLimit(std::chrono::milliseconds pWindow, int pBurst, double pPerSecond,
              std::string pOthers = "lines about other clients")
        : FWindow(pWindow), FBurst(pBurst), FPerSecond(pPerSecond), FTokens(pBurst),
          FOthers(std::move(pOthers)) {}

    // pLine as it goes out, with what was left out before it; "" when it is left out itself.
    std::string Line(const std::string& pKey, const std::string& pLine, int pPerKey,
                     TClock::time_point pNow = TClock::now());

private:
    struct TKey {
        TClock::time_point WindowStart;
        int InWindow = 0;
        long long LeftOut = 0;
    };
    const std::chrono::milliseconds FWindow;
    const int FBurst;
    const double FPerSecond;
    double FTokens;
    const std::string FOthers;
    TClock::time_point FRefilled = TClock::now();
    long long FLeftOutOverall = 0;
    std::map<std::string, TKey> FKeys;
};

// A peer's text as a log line may carry it: printable ASCII as it is, every other byte as \xNN
// (a line feed cannot start a forged line), cut after pMax characters with "..." after it.
std::string SafeText(const std::string& pText, size_t pMax = 80);

} // namespace vx::net
