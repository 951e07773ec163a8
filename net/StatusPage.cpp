/*
 * Builds the status page as one HTML string from a filled-in TStatus. StatusPage prepares the
 * varying parts first (addresses, guns, headset count), then joins them with the fixed markup;
 * text values from the struct pass through EscapeHtml on the way in. Neither function keeps state
 * or does I/O, so sending the result is left to the caller.
 */
#include "StatusPage.h"

#include <cstdio>

namespace vx::net {

std::string EscapeHtml(const std::string& pText) {
    std::string out;
    for (const char c : pText) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // The cast keeps UTF-8 bytes out of this branch where char is signed: 0xC3 would
            // compare as -61 and be escaped, splitting its character. The longest result,
            // "&#127;", takes 7 of the 8 bytes with its terminator.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "&#%d;", static_cast<unsigned char>(c));
                out += code;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string StatusPage(const TStatus& pStatus) {
    std::string urls;
    for (const std::string& url : pStatus.Urls)
        urls += "<li><code>" + EscapeHtml(url) + "</code></li>";
    std::string players;
    if (pStatus.Headsets) {
        // A GunPlayer longer than Guns is cut off, and a shorter one lists only the guns it has.
        for (size_t g = 0; g < pStatus.GunPlayer.size() && static_cast<int>(g) < pStatus.Guns; ++g)
            players +=
                "<li>Gun " + std::to_string(g + 1) + ": " +
                (pStatus.GunPlayer[g].empty() ? std::string("free") : EscapeHtml(pStatus.GunPlayer[g])) +
                "</li>";
    } else {
        players = "<li>One headset drives " +
                  (pStatus.Guns == 1 ? std::string("gun 1") : "guns 1 to " + std::to_string(pStatus.Guns)) +
                  ", controller n gun n</li>";
    }
    const std::string clients =
        std::to_string(pStatus.Clients) + (pStatus.Clients == 1 ? " headset" : " headsets");
    // VX_VERSION is joined to its neighbours at compile time, so it must be a string literal
    // macro.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>VexlaronServer " VX_VERSION "</title>"
           "<style>body{font-family:sans-serif;margin:2em;background:#f4f4ee;color:#222}"
           "h1{color:#006e6e}code{font-size:1.3em;background:#fff;padding:.1em .3em}"
           ".ok{color:#006e00;font-weight:bold}</style></head><body>"
           "<h1>VexlaronServer " VX_VERSION "</h1>"
           "<p class=\"ok\">This headset reaches " +
           EscapeHtml(pStatus.Machine) +
           ".</p>"
           "<p>Type one of these addresses into the headset's client:</p><ul>" +
           urls +
           "</ul>"
           "<p>Connected: " +
           clients + ".</p><ul>" + players +
           "</ul>"
           "<p>Profile: " +
           (pStatus.Profile.empty() ? std::string("none (the base settings)") : EscapeHtml(pStatus.Profile)) +
           "</p></body></html>\n";
}

} // namespace vx::net
