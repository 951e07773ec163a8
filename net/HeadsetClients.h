// The program's own headset page among the clients: it connects to /headset, and it alone is told
// which gun each of its controllers drives and the profile ({"mt": 4, ...}), and gets a game's
// pulses for its guns ({"mt": 3, ...}). Every other client gets only what the protocol sends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "VexlaronCore.h"

namespace vx::net {

// The path a page's WebSocket asks for; any other path is a client of the protocol.
inline constexpr const char* kHeadsetPath = "/headset";

class THeadsetClients {
public:
    using TSend = std::function<void(uint64_t pClient, const std::string& pText)>;

    // Callers hold the core's VarsLock for every call.
    void Joined(uint64_t pClient) { FTold[pClient]; }
    void Left(uint64_t pClient) { FTold.erase(pClient); }
    bool Has(uint64_t pClient) const { return FTold.count(pClient) != 0; }

    // pClient told again what it drives, where that changed since it was last told.
    void Tell(const TVexlaronCore& pCore, uint64_t pClient, const TSend& pSend);
    void TellAll(const TVexlaronCore& pCore, const TSend& pSend);
    // A pulse of pStrength (0..1) for pMs on the controller that drives pGun, to each page that
    // has that controller. Returns how many pages it went to.
    int Pulse(const TVexlaronCore& pCore, int pGun, double pStrength, int pMs, const TSend& pSend) const;

    // The controllers a page uses: its two hands.
    static constexpr int kControllers = 2;

private:
    std::map<uint64_t, std::string> FTold; // each page's last "mt": 4, "" before the first
};

// {"mt": 4, "guns": [1, 0], "profile": "..."}: the gun each of pClient's controllers drives as its
// own (0 for none), and the profile in use.
std::string HeadsetInfoText(const TVexlaronCore& pCore, uint64_t pClient);
// {"mt": 3, "gun": 2, "pulse": 1.000, "ms": 80}
std::string PulseText(int pGun, double pStrength, int pMs);
// pText as a JSON string's content.
std::string JsonEscaped(const std::string& pText);

} // namespace vx::net
