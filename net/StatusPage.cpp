/*
 * Builds the server's HTML pages as strings from a status snapshot. Nothing here opens a socket,
 * keeps state between calls or sends headers, so the two content policies are only offered for
 * whoever answers the request. StatusPage picks a middle part by page kind, adds the address
 * lists, the allow and forget buttons when Manage is set, and the account of who plays. Text taken
 * from the snapshot or from a URL argument goes through EscapeHtml on its way into the markup,
 * while the fixed fragments are joined as they are; a new field has to keep to that split.
 */
#include "StatusPage.h"

#include <cstdio>

namespace vx::net {

// Works byte by byte in one pass, so an ampersand it has just written is never escaped again:
// a<b&c becomes a&lt;b&amp;c. Both kinds of quote are covered because callers also place the
// result inside quoted attributes. Call it once per value, since a second call would show the
// entities as text.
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
            // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative
            // there, count as below 0x20 and be torn into separate references. With it, bytes from
            // 0x80 up pass through unchanged, and a newline becomes &#10;.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                // The longest result is &#127;, six characters and the terminator, so eight bytes
                // are enough.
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

// Styles must be allowed inline because StatusPage writes its style block into the page, whereas
// the script is loaded from /js/main.js and 'self' covers it. An inline script added to the page
// would be blocked.
const char* const kHeadsetPagePolicy = "default-src 'none'; script-src 'self'; connect-src 'self'; "
                                       "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";
// Differs from the headset policy only in form-action: the buttons made by FormButton post back to
// this server, and with 'none' the browser would refuse to send them.
const char* const kManagingPagePolicy = "default-src 'none'; script-src 'self'; connect-src 'self'; "
                                        "style-src 'unsafe-inline'; base-uri 'none'; form-action 'self'";

std::string MisnamedPage(const std::vector<std::string>& pUrls) {
    std::string links;
    for (const std::string& url : pUrls)
        links += "<li><a href=\"" + EscapeHtml(url) + "\">" + EscapeHtml(url) + "</a></li>";
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta "
           "charset=\"utf-8\"><title>VexlaronServer</title></head>"
           "<body><p>VexlaronServer answers its page only by this PC's own names and addresses. Open one of "
           "these instead:</p><ul>" +
           links + "</ul></body></html>\n";
}

namespace {

// Items appear as text to type or copy, not as links. No items gives an empty list element, so a
// caller that wants no heading over nothing has to test for that first.
std::string List(const std::vector<std::string>& pItems) {
    std::string items;
    for (const std::string& item : pItems)
        items += "<li><code>" + EscapeHtml(item) + "</code></li>";
    return "<ul>" + items + "</ul>";
}

// Start, the link's state, the hands, and which button is which.
const char* const kPlay =
    "<section id=\"play\"><p><button id=\"start\" disabled>Start</button> <span id=\"mode\">Looking for "
    "WebXR&hellip;</span></p>"
    "<p id=\"link\" class=\"state\">Looking for the program&hellip;</p>"
    "<p><label><input type=\"checkbox\" id=\"swap\"> The left controller is controller 1</label></p>"
    "<p>Press Start and look at the PC's screen: hold the stick pressed for 2.5 s until the target shows "
    "there, aim at it from the calibration distance, and press the grip once. Then play.</p>"
    "<table><tr><th>Button</th><th>Number</th></tr>"
    "<tr><td>Trigger</td><td>1</td></tr><tr><td>Grip (calibrates while the target shows)</td><td>2</td></tr>"
    "<tr><td>A or X</td><td>3</td></tr><tr><td>B or Y</td><td>4</td></tr>"
    "<tr><td>Stick pressed (held 2.5 s: the target)</td><td>5</td></tr>"
    "<tr><td>Stick up, down, left, right</td><td>6, 7, 8, 9</td></tr></table>"
    "<p>Pointing beside the monitor a button counts ten more: the trigger is 11, a reload in many "
    "games.</p></section>";

} // namespace

namespace {

// A button that sends one field to one of the page's forms.
std::string FormButton(const char* pAction, const char* pField, const std::string& pValue,
                       const char* pLabel) {
    // Only the value is escaped. The action, field name and label go in raw, so pass literals for
    // them. FormButton("/allow", "id", "7", "Allow") makes a button that posts id=7 to /allow.
    return std::string("<form method=\"post\" action=\"") + pAction + "\"><input type=\"hidden\" name=\"" +
           pField + "\" value=\"" + EscapeHtml(pValue) + "\"><button class=\"small\">" + pLabel +
           "</button></form>";
}

// Both lists are gathered before any surrounding text, so that an empty one can be replaced by a
// sentence of its own.
std::string WhoMayPlay(const TStatus& pStatus) {
    std::string waiting, allowed;
    for (const TStatus::TWaiting& w : pStatus.Waiting)
        waiting +=
            "<li>A headset at " + EscapeHtml(w.Address) + " asks to play" +
            (w.Code.empty() ? std::string() : ", its page shows the code <b>" + EscapeHtml(w.Code) + "</b>") +
            " " + FormButton("/allow", "id", std::to_string(w.Id), "Allow") +
            FormButton("/deny", "id", std::to_string(w.Id), "Deny") + "</li>";
    // The name and time are only shown; what the button sends back is the key, so two headsets
    // with the same name can still be told apart.
    for (const TStatus::TAllowed& a : pStatus.Allowed)
        allowed += "<li>" + EscapeHtml(a.Name) + ", since " + EscapeHtml(a.When) + " " +
                   FormButton("/forget", "key", a.Key, "Forget") + "</li>";
    return "<section id=\"who\"><h2>Who may play</h2>" +
           (waiting.empty() ? std::string("<p>No headset is waiting to play.</p>")
                            : "<p>Waiting to be allowed:</p><ul>" + waiting + "</ul>") +
           (allowed.empty() ? std::string("<p>No headset from another machine is allowed yet.</p>")
                            : "<p>Allowed to play:</p><ul>" + allowed + "</ul>") +
           "</section>";
}

// Who plays which gun, who waits for one, and what to do next, in a player's words.
std::string WhoPlays(const TStatus& pStatus) {
    // Comes before the mode is looked at, so with no client connected the list of guns is left out
    // even when each headset has its own.
    if (pStatus.Clients == 0)
        return "<p>Nobody is playing yet: open one of the addresses above in the headset's browser (or "
               "type the ws:// one into its app).</p>";
    // When guns are shared, a controller's number is its gun's number on each headset. With Guns
    // at 3 the text reads: controller 1 drives gun 1, controller 2 gun 2, controller 3 gun 3.
    if (!pStatus.Headsets) {
        std::string controllers = "controller 1 drives gun 1";
        for (int g = 2; g <= pStatus.Guns; ++g)
            controllers += ", controller " + std::to_string(g) + " gun " + std::to_string(g);
        return pStatus.Clients == 1
                   ? "<p>One headset is connected: its " + controllers + ".</p>"
                   : "<p>" + std::to_string(pStatus.Clients) +
                         " headsets are connected and share the guns: on each, " + controllers + ".</p>";
    }
    std::string page = "<p>Playing:</p><ul>";
    // Bounded by both the list and Guns, so a shorter list is not read past its end and surplus
    // entries are not shown. Index 0 is shown as Gun 1.
    for (size_t g = 0; g < pStatus.GunPlayer.size() && static_cast<int>(g) < pStatus.Guns; ++g)
        page += "<li>Gun " + std::to_string(g + 1) + ": " +
                (pStatus.GunPlayer[g].empty() ? std::string("free, for the next headset that connects")
                                              : "the headset at " + EscapeHtml(pStatus.GunPlayer[g])) +
                "</li>";
    page += "</ul>";
    if (!pStatus.WaitingForGun.empty()) {
        // The number is the configured count of guns, not a count of the taken ones above, and the
        // names follow in the order the snapshot holds them.
        page += "<p>Waiting for a gun (all " + std::to_string(pStatus.Guns) +
                " are taken; the first one freed goes to the headset waiting longest):</p><ul>";
        for (const std::string& w : pStatus.WaitingForGun)
            page += "<li>the headset at " + EscapeHtml(w) + "</li>";
        page += "</ul>";
    }
    return page;
}

} // namespace

std::string StatusPage(const TStatus& pStatus, TPageKind pKind, const std::string& pSecureUrl) {
    std::string where;
    switch (pKind) {
    case TPageKind::Headset:
        where = kPlay;
        break;
    // The one kind that reads pSecureUrl, so its caller has to supply it; it serves as both link
    // target and visible text. The fingerprint is given here too, so that it can be compared while
    // the browser's warning is showing.
    case TPageKind::NeedsHttps:
        where = "<p class=\"warn\">The headset plays from the secure page: open <a href=\"" +
                EscapeHtml(pSecureUrl) + "\"><code>" + EscapeHtml(pSecureUrl) +
                "</code></a> in the headset's browser. It asks once whether to trust this PC's own "
                "certificate: choose Advanced, then Proceed. The certificate's SHA-256 fingerprint, "
                "which the browser shows under the certificate's details, is <code>" +
                EscapeHtml(pStatus.Fingerprint) + "</code>.</p>";
        break;
    case TPageKind::StatusOnly:
        where = "<p>The headset's own page needs TLS, which is off here (<code>Tls=off</code>, or no "
                "certificate could be made): a headset's browser runs WebXR only from an https:// page.</p>";
        break;
    }
    std::string addresses;
    // The browser addresses vanish together with their heading when there are none, while the app
    // addresses below are printed regardless.
    if (!pStatus.PageUrls.empty())
        addresses += "<p>Open one of these addresses in the headset's browser:</p>" + List(pStatus.PageUrls);
    addresses += "<p>Type one of these addresses into a headset's app:</p>" + List(pStatus.Urls);
    if (!pStatus.Fingerprint.empty())
        addresses +=
            "<p>Certificate SHA-256: <code class=\"fp\">" + EscapeHtml(pStatus.Fingerprint) + "</code></p>";
    // VX_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
    // The script is a module, which browsers run only after the document is parsed, so it can sit
    // in the head and still find the elements of kPlay; the other kinds lack those elements and
    // get no script. Requests to play come ahead of the page's main part.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>VexlaronServer " VX_VERSION "</title>"
           "<style>body{font-family:sans-serif;margin:2em;background:#f4f4ee;color:#222}"
           "h1{color:#006e6e}code{font-size:1.3em;background:#fff;padding:.1em .3em}"
           ".fp{font-size:1em;word-break:break-all}.ok{color:#006e00;font-weight:bold}.warn{font-size:1.2em}"
           "button{font-size:2em;padding:.3em 1.6em}.state{font-size:1.3em;white-space:pre-line}"
           "td,th{text-align:left;padding:.1em 1em .1em 0}form{display:inline;margin-left:.5em}"
           ".small{font-size:1em;padding:.2em .8em}</style>" +
           std::string(pKind == TPageKind::Headset ? "<script type=\"module\" src=\"/js/main.js\"></script>"
                                                   : "") +
           "</head><body>"
           "<h1>VexlaronServer " VX_VERSION "</h1>"
           "<p class=\"ok\">This headset reaches " +
           EscapeHtml(pStatus.Machine) + ".</p>" + (pStatus.Manage ? WhoMayPlay(pStatus) : std::string()) +
           where + addresses + WhoPlays(pStatus) + "<p>Profile: " +
           (pStatus.Profile.empty() ? std::string("none (the base settings)") : EscapeHtml(pStatus.Profile)) +
           "</p></body></html>\n";
}

} // namespace vx::net
