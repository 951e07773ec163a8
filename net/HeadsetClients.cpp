/*
 * Writes the JSON messages that headset pages get and decides who gets them. FTold holds, for each
 * page, the last gun-and-profile text sent, so Tell stays silent until that text changes; Pulse
 * compares with no record. Sending itself is left to the caller's pSend.
 */
#include "HeadsetClients.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vx::net {

std::string JsonEscaped(const std::string& pText) {
    std::string out;
    for (const char c : pText) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string HeadsetInfoText(const TVexlaronCore& pCore, uint64_t pClient) {
    std::string guns;
    for (int c = 1; c <= THeadsetClients::kControllers; ++c) {
        const TMsgContext by = pCore.ContextOf(pClient, c);
        // Places stand for controllers, and 0 for one that owns no gun: [2, 0] says controller 1
        // has gun 2.
        guns += (c > 1 ? ", " : "") + std::to_string(by.Owner ? by.Gun : 0);
    }
    return "{\"mt\": 4, \"guns\": [" + guns + "], \"profile\": \"" + JsonEscaped(pCore.Vars.ActiveProfile) +
           "\"}";
}

// '.' as the decimal point whatever the process's locale.
std::string PulseText(int pGun, double pStrength, int pMs) {
    // to_chars writes no terminating zero, hence the end pointer; 0.5 becomes 0.500 and 1.7 is
    // clamped to 1.000.
    char strength[16];
    const auto [end, ec] = std::to_chars(strength, strength + sizeof strength,
                                         std::clamp(pStrength, 0.0, 1.0), std::chars_format::fixed, 3);
    return "{\"mt\": 3, \"gun\": " + std::to_string(pGun) +
           ", \"pulse\": " + std::string(strength, ec == std::errc{} ? end : strength) +
           ", \"ms\": " + std::to_string(pMs) + "}";
}

void THeadsetClients::Tell(const TVexlaronCore& pCore, uint64_t pClient, const TSend& pSend) {
    const auto page = FTold.find(pClient);
    if (page == FTold.end()) return;
    std::string info = HeadsetInfoText(pCore, pClient);
    if (info == page->second) return;
    pSend(pClient, info);
    page->second = std::move(info);
}

void THeadsetClients::TellAll(const TVexlaronCore& pCore, const TSend& pSend) {
    for (const auto& [client, told] : FTold)
        Tell(pCore, client, pSend);
}

int THeadsetClients::Pulse(const TVexlaronCore& pCore, int pGun, double pStrength, int pMs,
                           const TSend& pSend) const {
    int sent = 0;
    for (const auto& [client, told] : FTold)
        for (int c = 1; c <= kControllers; ++c) {
            const TMsgContext by = pCore.ContextOf(client, c);
            if (by.Owner && by.Gun == pGun) {
                pSend(client, PulseText(pGun, pStrength, pMs));
                ++sent;
                // One pulse per client, even where two of its controllers own the gun; sent counts
                // clients.
                break;
            }
        }
    return sent;
}

} // namespace vx::net
