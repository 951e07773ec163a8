/*
 * Decides for each log line whether it goes out, by a window per key and a token bucket over all
 * keys, and makes peers' text printable.
 */
#include "LogLimit.h"

#include <algorithm>
#include <cstdio>

namespace vx::net {

std::string TLogLimit::Line(const std::string& pKey, const std::string& pLine, int pPerKey,
                            TClock::time_point pNow) {
    // With a burst of 40 and 20 a second, half a second's quiet gives back 10 tokens, up to 40.
    FTokens = std::min<double>(FBurst, FTokens + std::chrono::duration<double>(pNow - FRefilled).count() *
                                                     FPerSecond);
    FRefilled = pNow;
    // Keys whose window is over know nothing worth keeping but their count, which is lost with
    // them only when there are very many (addresses that vary without end).
    if (FKeys.size() > 4096)
        std::erase_if(FKeys, [&](const auto& k) { return pNow - k.second.WindowStart >= FWindow; });
    TKey& key = FKeys[pKey];
    // LeftOut outlives the window: at 5 a window, 8 lines leave out 3, and the key's next line
    // says so.
    if (key.InWindow == 0 || pNow - key.WindowStart >= FWindow) {
        key.WindowStart = pNow;
        key.InWindow = 0;
    }
    if (key.InWindow >= pPerKey) {
        ++key.LeftOut;
        return {};
    }
    // This does not count in the key's window, so a line lost here costs the key none of its
    // allowance.
    if (FTokens < 1) {
        ++FLeftOutOverall;
        return {};
    }
    FTokens -= 1;
    ++key.InWindow;
    std::string line = pLine;
    if (key.LeftOut)
        line += " (and " + std::to_string(key.LeftOut) + " more such lines left out since the last)";
    if (FLeftOutOverall)
        line += " (" + std::to_string(FLeftOutOverall) + " " + FOthers + " left out: too many at once)";
    key.LeftOut = 0;
    FLeftOutOverall = 0;
    return line;
}

std::string SafeText(const std::string& pText, size_t pMax) {
    std::string out;
    for (size_t i = 0; i < pText.size(); ++i) {
        // pMax counts bytes of pText, and an escaped one takes four characters. A text of exactly
        // pMax bytes gets no dots.
        if (i == pMax) return out + "...";
        const auto c = static_cast<unsigned char>(pText[i]);
        // The backslash is escaped too, so a peer that sends the text "\x0a" cannot pass it off as
        // an escaped byte.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

} // namespace vx::net
