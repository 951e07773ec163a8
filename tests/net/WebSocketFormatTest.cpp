#include <gtest/gtest.h>

#include "VexlaronWebSocketServer.h"
#include "WebSocketServer.h"

namespace vx::test {
namespace {

using net::THeaders;

struct HeaderCase {
    const char* Name;
    std::string Text;
    THeaders Expected;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.Name;
}

class ParseHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ParseHeadersTest, SplitsAtCrLfAndColonBlank) {
    EXPECT_EQ(net::ParseHeaders(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHeadersTest,
    ::testing::Values(
        HeaderCase{"Empty", "", {}},
        HeaderCase{"RequestLineSkipped", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", {{"Host", "a"}}},
        HeaderCase{"ValueCutAtSecondSeparator", "X: a: b: c\r\n", {{"X", "a"}}},
        HeaderCase{"NoBlankAfterColon", "Upgrade:websocket\r\nKey: v\r\n", {{"Key", "v"}}},
        HeaderCase{"BareLineFeedsAreNotSplit", "A: 1\nB: 2\r\n", {{"A", "1\nB"}}},
        HeaderCase{"EmptyValue", "Sec-WebSocket-Key: \r\n", {{"Sec-WebSocket-Key", ""}}},
        HeaderCase{"TrimsBlanksAndControls", " \tK \x01: \x7f v\xc2\xa0 \r\n", {{"K", "\x7f v\xc2\xa0"}}},
        HeaderCase{"KeysAreCaseSensitiveLaterWins", "a: 1\r\nA: 2\r\na: 3\r\n", {{"a", "3"}, {"A", "2"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AcceptKey, MatchesTheRfcSample) {
    net::THashSHA1 hash;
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
const std::string kBeyondBmp = "?x";
#endif

class ToAnsiTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(ToAnsiTest, KeepsLatin1AndMarksTheRest) {
    std::u32string decoded;
    net::DecodeUtf8(GetParam().Utf8, decoded);
    EXPECT_EQ(ToAnsi(decoded), GetParam().Ansi);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToAnsiTest,
                         ::testing::Values(AnsiCase{"*1C;", "*1C;"}, AnsiCase{"\xc3\xa9", "\xe9"},
                                           AnsiCase{"\xe4\xb8\x80", "?"}, // a CJK character
                                           AnsiCase{"\xf0\x9f\x99\x82x", kBeyondBmp},
                                           AnsiCase{"a\xffz", "a?z"},    // not UTF-8 at all
                                           AnsiCase{"\xc0\xaf", "??"},   // overlong
                                           AnsiCase{"\xe2\x82", "??"})); // cut short

} // namespace
} // namespace vx::test
