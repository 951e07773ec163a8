#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "CaseName.h"
#include "LogLimit.h"
#include "StatusPage.h"
#include "VexlaronWebSocketServer.h"
#include "WebSocketServer.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx::test {
namespace {

using net::THeaders;

// Text is what the parser gets, request line included, and Expected is what iterating over the
// result must give.
struct HeaderCase {
    const char* Name;
    std::string Text;
    std::vector<std::pair<std::string, std::string>> Expected;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.Name;
}

class ParseHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ParseHeadersTest, ReadsHeaderLinesAsHttpDefinesThem) {
    const THeaders headers = net::ParseHeaders(GetParam().Text);
    // Copied into plain pairs so that names are compared exactly. The lookup in THeaders
    // disregards case and would not show which spelling was kept.
    const std::vector<std::pair<std::string, std::string>> read(headers.begin(), headers.end());
    EXPECT_EQ(read, GetParam().Expected);
}

// The first line is skipped, each further line is split at its first colon, and blanks and control
// characters are trimmed from both parts. The bytes c2 a0, a no-break space in UTF-8, are not
// trimmed. Repeats are joined with ", " under the spelling that came first. Several texts lack the
// closing blank line, which the parser does not need.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHeadersTest,
    ::testing::Values(
        HeaderCase{"Empty", "", {}},
        HeaderCase{"RequestLineSkipped", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", {{"Host", "a"}}},
        HeaderCase{"ValueKeepsItsColons",
                   "GET / HTTP/1.1\r\nOrigin: http://a.example:80\r\n",
                   {{"Origin", "http://a.example:80"}}},
        HeaderCase{
            "NoBlankAfterColon", "GET / HTTP/1.1\r\nOrigin:http://evil\r\n", {{"Origin", "http://evil"}}},
        HeaderCase{"LineWithoutColonSkipped", "GET / HTTP/1.1\r\nnonsense\r\nA: 1\r\n", {{"A", "1"}}},
        HeaderCase{"EmptyValue", "GET / HTTP/1.1\r\nSec-WebSocket-Key: \r\n", {{"Sec-WebSocket-Key", ""}}},
        HeaderCase{
            "TrimsBlanksAndControls", "GET / HTTP/1.1\r\nK \x01: \t v\xc2\xa0 \r\n", {{"K", "v\xc2\xa0"}}},
        HeaderCase{"NamesWithoutRegardToCaseRepeatsJoined",
                   "GET / HTTP/1.1\r\nconnection: keep-alive\r\nCONNECTION: Upgrade\r\n",
                   {{"connection", "keep-alive, Upgrade"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ParseHeaders, LooksUpNamesWithoutRegardToCase) {
    const THeaders h = net::ParseHeaders("GET / HTTP/1.1\r\nsec-websocket-key: k\r\n");
    // Asserted first because at() throws if the name is missing.
    ASSERT_EQ(h.count("Sec-WebSocket-Key"), 1u);
    EXPECT_EQ(h.at("SEC-WEBSOCKET-KEY"), "k");
}

struct UpgradeCase {
    const char* Name;
    std::string Request;
    bool Upgrade;
};

void PrintTo(const UpgradeCase& c, std::ostream* os) {
    *os << c.Name;
}

class UpgradeRequest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeRequest, IsRecognised) {
    // This asks only about the shape of the request. GoKeyCase passes with the key "x", so the
    // key's form is not judged here, and no case names a WebSocket version.
    EXPECT_EQ(net::IsWebSocketUpgrade(net::ParseRequest(GetParam().Request)), GetParam().Upgrade);
}

// Ends its own line but adds no blank line, so the requests built with it stop right after their
// last header.
const std::string kKey = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeRequest,
    ::testing::Values(
        UpgradeCase{"Browser", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + kKey,
                    true},
        UpgradeCase{"Undici", "GET / HTTP/1.1\r\nupgrade: websocket\r\nconnection: upgrade\r\n" + kKey, true},
        UpgradeCase{"TokenCase", "GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: UPGRADE\r\n" + kKey,
                    true},
        UpgradeCase{"ConnectionList",
                    "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" + kKey,
                    true},
        UpgradeCase{"GoKeyCase",
                    "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-Websocket-Key: x\r\n",
                    true},
        UpgradeCase{"NoConnectionUpgrade", "GET / HTTP/1.1\r\nUpgrade: websocket\r\n" + kKey, false},
        UpgradeCase{"NoKey", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", false},
        UpgradeCase{"Post", "POST / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + kKey, false},
        UpgradeCase{"NotHttp", "hello\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + kKey, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AcceptKey, MatchesTheRfcSample) {
    net::THashSHA1 hash;
    // The key with the protocol's GUID behind it is hashed with SHA-1, and the 20 bytes of the
    // hash give these 28 Base64 characters. RawSocketTest expects the same value from the running
    // server.
    EXPECT_EQ(net::AcceptKey(hash, "dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(AcceptKey, EmptyKeyHashesTheGuidAlone) {
    net::THashSHA1 hash;
    // SHA-1 of "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", Base64.
    EXPECT_EQ(net::AcceptKey(hash, ""), "Kfh9QIsMVZcl6xEPYxPHzW8SZ8w=");
}

struct AnsiCase {
    std::string Utf8;
    std::string Ansi;
};

// Windows converts the two UTF-16 halves of such a character one by one.
#ifdef _WIN32
const std::string kBeyondBmp = "??x";
#else
// Here the character is converted whole, so its four bytes give one mark. The x behind it shows
// that reading goes on at the right byte.
const std::string kBeyondBmp = "?x";
#endif

class ToAnsiTest : public ::testing::TestWithParam<AnsiCase> {};

// Latin-1 here; Windows' 1252 agrees with it on these.
TEST_P(ToAnsiTest, KeepsLatin1AndMarksTheRest) {
    EXPECT_EQ(ToAnsi(GetParam().Utf8, 1252), GetParam().Ansi);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToAnsiTest,
                         ::testing::Values(AnsiCase{"*1C;", "*1C;"}, AnsiCase{"\xc3\xa9", "\xe9"},
                                           AnsiCase{"\xe4\xb8\x80", "?"}, // a CJK character
                                           AnsiCase{"\xf0\x9f\x99\x82x", kBeyondBmp},
                                           AnsiCase{"a\xffz", "a?z"},   // not UTF-8 at all
                                           AnsiCase{"\xc0\xaf", "??"},  // overlong
                                           AnsiCase{"\xe2\x82", "??"}), // cut short
                         [](const auto& i) { return CaseNameOfText(i.param.Utf8); });

#ifdef _WIN32
// With UTF-8 as the system code page the text stays UTF-8; the conversion must not fail on it.
TEST(ToAnsi, Utf8SystemCodePageKeepsTheText) {
    // The literals are split before the C because it is a hexadecimal digit, and \x80C would be
    // read as one escape.
    EXPECT_EQ(ToAnsi("*\xc3\xa9\xe4\xb8\x80"
                     "C;",
                     CP_UTF8),
              "*\xc3\xa9\xe4\xb8\x80"
              "C;");
    // Keeping UTF-8 does not mean copying bytes blindly: one that is not valid UTF-8 is still
    // marked.
    EXPECT_EQ(ToAnsi("a\xffz", CP_UTF8), "a?z");
}
#endif

// What the settings file and the peers name stays text on the status page.
TEST(StatusPage, WritesNamesAsText) {
    net::TStatus status;
    status.Machine = "pc<1>";
    status.Urls = {"ws://192.0.2.7:8889/"};
    status.Clients = 2;
    status.Guns = 2;
    status.Headsets = true;
    status.GunPlayer = {"", "192.0.2.9:5000"};
    status.Profile = "<script>alert('x')</script> & \"co\"\n";
    const std::string page = net::StatusPage(status);
    EXPECT_NE(page.find("This headset reaches pc&lt;1&gt;."), std::string::npos);
    EXPECT_NE(page.find("<li>Gun 1: free, for the next headset that connects</li><li>Gun 2: the headset at "
                        "192.0.2.9:5000</li>"),
              std::string::npos)
        << page;
    EXPECT_NE(
        page.find("Profile: &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;co&quot;&#10;</p>"),
        std::string::npos)
        << page;
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// The page says who plays which gun, who waits for one and what to do next, in a player's words.
TEST(StatusPage, SaysWhoPlaysWhichGunAndWhoWaits) {
    struct TCase {
        bool Headsets;
        int Clients, Guns;
        std::vector<std::string> Players, Waiting;
        const char* Says;
    };
    for (const TCase& c : {
             TCase{false,
                   0,
                   2,
                   {},
                   {},
                   "<p>Nobody is playing yet: open one of the addresses above in the headset's "
                   "browser (or type the ws:// one into its app).</p>"},
             TCase{false, 1, 1, {}, {}, "<p>One headset is connected: its controller 1 drives gun 1.</p>"},
             TCase{false,
                   3,
                   2,
                   {},
                   {},
                   "<p>3 headsets are connected and share the guns: on each, controller 1 drives gun 1, "
                   "controller 2 gun 2.</p>"},
             TCase{true,
                   3,
                   2,
                   {"192.0.2.1:1", "192.0.2.2:2"},
                   {"192.0.2.3:3"},
                   "<p>Playing:</p><ul><li>Gun 1: the headset at 192.0.2.1:1</li><li>Gun 2: the headset at "
                   "192.0.2.2:2</li></ul><p>Waiting for a gun (all 2 are taken; the first one freed goes to "
                   "the "
                   "headset waiting longest):</p><ul><li>the headset at 192.0.2.3:3</li></ul>"},
         }) {
        net::TStatus status;
        status.Headsets = c.Headsets;
        status.Clients = c.Clients;
        status.Guns = c.Guns;
        status.GunPlayer = c.Players;
        status.WaitingForGun = c.Waiting;
        const std::string page = net::StatusPage(status);
        EXPECT_NE(page.find(c.Says), std::string::npos) << page;
    }
}

// Addresses that vary without end (a /64 gives any number of them) still make a few lines a
// second; each key's own lines come once a window, counting those left out.
TEST(LogLimit, KeepsTheLogSmallWhateverTheKeys) {
    using namespace std::chrono_literals;
    // A window of 10 s for each key, and for all keys together a burst of 20 lines and then 5 a
    // second.
    net::TLogLimit limit(10s, 20, 5);
    const auto start = net::TLogLimit::TClock::now();
    int written = 0;
    for (int i = 0; i < 1000; ++i)
        written += !limit.Line("peer " + std::to_string(i), "line", 1, start).empty();
    EXPECT_EQ(written, 20) << "the burst";
    written = 0;
    // These keys are all new, so no window of their own holds them back; only the shared allowance
    // does, and one second has refilled it by 5.
    for (int i = 1000; i < 2000; ++i)
        written += !limit.Line("peer " + std::to_string(i), "line", 1, start + 1s).empty();
    EXPECT_EQ(written, 5) << "a second later, that second's share";
    // The first of those told the 980 left out before it; the 995 since wait for the next line.
    EXPECT_EQ(limit.Line("peer 0", "again", 1, start + 5s), "") << "peer 0 had its line this window";
    // Eleven seconds after its first line, peer 0 is past its window of 10 s. The 1 is its own
    // line refused at 5 s, and the 995 are the 1000 of the second round less the 5 written.
    EXPECT_EQ(
        limit.Line("peer 0", "again", 1, start + 11s),
        "again (and 1 more such lines left out since the last) (995 lines about other clients left out: too "
        "many at once)");
}

TEST(LogLimit, PeerTextIsMadeSafe) {
    // The backslash is escaped as well, so a peer that sends the four characters \x0a cannot pass
    // them off as an escaped line break. Bytes beyond ASCII are escaped one by one.
    EXPECT_EQ(net::SafeText("http://a\nB: x\\y\x7f\xc3\xa9"), "http://a\\x0aB: x\\x5cy\\x7f\\xc3\\xa9");
    // The limit counts the text kept, and the three dots come on top: 8 + 3 = 11 characters.
    EXPECT_EQ(net::SafeText(std::string(100, 'o'), 8), "oooooooo...");
}

} // namespace
} // namespace vx::test
