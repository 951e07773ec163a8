// Byte-level behaviour of the real server, over real loopback sockets.
#include <gtest/gtest.h>

#include "Settings.h"

#include <stdexcept>
#include <system_error>

#include "Sockets.h"
#include <thread>

#include "NetFixture.h"
#include "RawClient.h"
#include "WaitUntil.h"

namespace vx::test {
namespace {

using namespace std::chrono_literals;

// The accept value RFC 6455 gives for its sample key dGhlIHNhbXBsZSBub25jZQ==. Calls of Upgrade()
// without a key are compared with it, so that sample has to be the key they send.
const std::string kRfcAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// The tests compare this whole text for equality, so the order and spelling of the headers count,
// and one header more, or a frame's bytes ahead of it, makes them fail.
std::string Reply(const std::string& pAccept) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
           "Upgrade\r\nSec-WebSocket-Accept: " +
           pAccept + "\r\n\r\n";
}

class RawSocket : public NetTest {
protected:
    // The base class prepares the test before the server starts. The test bodies can then use
    // Port() at once, and those that compare log counts rely on starting from none.
    void SetUp() override {
        NetTest::SetUp();
        StartServer();
    }
    // Sends *1C; and waits for the reply: proves the connection still reads frames.
    void ExpectConfigReply(TRawClient& c) {
        c.SendText("*1C;");
        // With position 0, rfind() tries only the start of the text: it gives 0 if the reply
        // begins with this prefix and npos otherwise. What follows the prefix is left open.
        EXPECT_EQ(c.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
    }
};

TEST_F(RawSocket, AnswersTheRfcSampleHandshake) {
    TRawClient c("127.0.0.1", Port());
    EXPECT_EQ(c.Upgrade(), Reply(kRfcAccept));
    ExpectConfigReply(c);
}

TEST_F(RawSocket, EmptyKeyIsAnsweredFromTheGuidAlone) {
    TRawClient c("127.0.0.1", Port());
    // An empty value still counts as a key, and the accept value is then the hash of the
    // protocol's GUID with nothing before it. A request lacking the header altogether gets 400
    // instead, as the case UpgradeWithoutKey shows.
    EXPECT_EQ(c.Upgrade(""), Reply("Kfh9QIsMVZcl6xEPYxPHzW8SZ8w="));
}

// Header names and tokens as HTTP reads them: Node's undici writes names in lower case, Go
// writes Sec-Websocket-Key, and a list in Connection is common.
TEST_F(RawSocket, HandshakeHeadersMatchWithoutRegardToCase) {
    // Three spellings: all lower case, a Connection list with the token in second place, and no
    // blank after the colons. Each carries the sample key, so one expected reply serves them all.
    for (const char* headers :
         {"upgrade: websocket\r\nconnection: upgrade\r\nsec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n",
          "Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\nSec-Websocket-Key: "
          "dGhlIHNhbXBsZSBub25jZQ==\r\n",
          "Upgrade:websocket\r\nConnection:Upgrade\r\nSec-WebSocket-Key:dGhlIHNhbXBsZSBub25jZQ==\r\n"}) {
        TRawClient c("127.0.0.1", Port());
        c.Send(std::string("GET / HTTP/1.1\r\nHost: x\r\n") + headers + "\r\n");
        EXPECT_EQ(c.ReadHttpResponse(), Reply(kRfcAccept)) << headers;
        ExpectConfigReply(c);
    }
}

TEST_F(RawSocket, HandshakeInPiecesIsAnsweredOnceItsBlankLineArrives) {
    TRawClient c("127.0.0.1", Port());
    const std::string request = HandshakeRequest("dGhlIHNhbXBsZSBub25jZQ==");
    // Pieces of seven bytes cut through names, values and line ends alike. substr() shortens the
    // last piece by itself.
    for (size_t at = 0; at < request.size(); at += 7) {
        c.Send(request.substr(at, 7));
        // Silence can be asked for only while bytes are still missing. A request of 20 bytes would
        // be checked after 7 and after 14, but not at 14 + 7 = 21, when the answer is due.
        if (at + 7 < request.size()) {
            EXPECT_TRUE(c.Silent(5ms)) << "answered before the request was whole";
        }
    }
    EXPECT_EQ(c.ReadHttpResponse(), Reply(kRfcAccept));
    ExpectConfigReply(c);
}

// A client may send its first frames right behind the request, in the same packet.
TEST_F(RawSocket, BytesAfterTheBlankLineAreTheFirstFrames) {
    TRawClient c("127.0.0.1", Port());
    c.Send(HandshakeRequest("dGhlIHNhbXBsZSBub25jZQ==") + TRawClient::MaskedFrame("*1C;"));
    EXPECT_EQ(c.ReadHttpResponse(), Reply(kRfcAccept));
    // Read directly and not through ExpectConfigReply(), which would send a second *1C; and so
    // hide the loss of the first.
    EXPECT_EQ(c.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
}

// One request and the status it must get. Name becomes part of the test's name, so it has to be
// unique and made of letters and digits. Status is the code with its reason phrase, without the
// HTTP version.
struct NotUpgrade {
    const char* Name;
    std::string Request;
    const char* Status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NotUpgrade. Failures then show the case's name and not the bytes of the struct.
void PrintTo(const NotUpgrade& c, std::ostream* os) {
    *os << c.Name;
}

// RawSocket already brings in GoogleTest's Test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RawSocketRefusal : public RawSocket, public ::testing::WithParamInterface<NotUpgrade> {};

// Whatever came with such a request is never read as frames.
TEST_P(RawSocketRefusal, RequestThatIsNoUpgradeIsAnsweredAndClosed) {
    TRawClient c("127.0.0.1", Port());
    // The frame is a mouse move that, after a completed handshake, raises MsgCount() and leaves a
    // recorded line. Going out in one piece with the request, it is at hand for the server while
    // it answers.
    c.Send(GetParam().Request + TRawClient::MaskedFrame("*1M50005000;"));
    EXPECT_EQ(c.ReadHttpResponse().rfind(std::string("HTTP/1.1 ") + GetParam().Status + "\r\n", 0), 0u);
    // The close is awaited before the counts are looked at, so that they are taken when the server
    // has finished with this connection and not while it might still read.
    EXPECT_TRUE(c.ClosedByPeer());
    EXPECT_EQ(MsgCount(), 0);
    EXPECT_TRUE(Rec->Lines().empty());
}

// Any sign of an upgrade changes the answer: a plain GET without Host gets 403, while an upgrade
// missing its key or its Connection header gets 400 although it has no Host either. Repeated
// headers are joined with a comma, so TwoKeys presents a list where one key is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawSocketRefusal,
    ::testing::Values(
        // A page on another site whose name was pointed at this machine.
        NotUpgrade{"PlainGetByAnotherName", "GET / HTTP/1.1\r\nHost: rebound.example:8889\r\n\r\n",
                   "403 Forbidden"},
        NotUpgrade{"PlainGetWithoutHost", "GET / HTTP/1.1\r\n\r\n", "403 Forbidden"},
        NotUpgrade{"OtherPath", "GET /settings HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "404 Not Found"},
        NotUpgrade{
            "NoCorsPost",
            "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 18\r\n\r\n",
            "405 Method Not Allowed"},
        NotUpgrade{"NotHttp", "GET / SPDY/3\r\nHost: 127.0.0.1\r\n\r\n", "400 Bad Request"},
        NotUpgrade{"UpgradeWithoutKey", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
                   "400 Bad Request"},
        NotUpgrade{"VersionEight",
                   "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                   "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n",
                   "426 Upgrade Required"},
        NotUpgrade{"TwoKeys",
                   "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                   "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Key: AQIDBAUGBwgJCgsMDQ4PEA==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n",
                   "400 Bad Request"},
        // 17 KiB of header in one piece, read at once.
        NotUpgrade{"OversizedInOnePiece",
                   HandshakeRequest("dGhlIHNhbXBsZSBub25jZQ==", "X: " + std::string(17 * 1024, 'x') + "\r\n"),
                   "400 Bad Request"},
        NotUpgrade{
            "UpgradeWithoutConnection",
            "GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
            "400 Bad Request"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The headset's own browser shows whether this machine can be reached and what to type in.
TEST_F(RawSocket, PlainVisitGetsTheStatusPage) {
    for (const std::string& host : {"127.0.0.1:" + std::to_string(Port()), std::string("localhost"),
                                    net::MachineName() + ".local:" + std::to_string(Port())}) {
        TRawClient c("127.0.0.1", Port());
        c.Send("GET /?x=1 HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        const std::string head = c.ReadHttpResponse();
        EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << host << "\n" << head;
        EXPECT_NE(head.find("\r\nCache-Control: no-store\r\n"), std::string::npos);
        EXPECT_NE(head.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos);
        // From this machine itself the page is the headset's (a secure context even over HTTP):
        // its own scripts, and its own server to connect to.
        // From this machine itself it says who may play, with the forms that allow or not.
        EXPECT_NE(head.find("\r\nContent-Security-Policy: " + std::string(net::kManagingPagePolicy) +
                            "; frame-ancestors 'none'\r\n"),
                  std::string::npos)
            << head;
        const size_t length = std::stoul(head.substr(head.find("Content-Length: ") + 16));
        const std::string body = c.Read(length);
        EXPECT_NE(body.find("<title>VexlaronServer "), std::string::npos);
        EXPECT_NE(body.find(":" + std::to_string(Port()) + "/</code>"), std::string::npos) << body;
        EXPECT_NE(body.find("Nobody is playing yet"), std::string::npos) << body;
        EXPECT_TRUE(c.ClosedByPeer());
    }
    TRawClient head("127.0.0.1", Port());
    head.Send("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(head.ReadHttpResponse().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_TRUE(head.ClosedByPeer()) << "HEAD: the head alone";
    EXPECT_EQ(MsgCount(), 0);
}

// The refusal says which version this server speaks.
TEST_F(RawSocket, AnotherWebSocketVersionIsToldOurs) {
    TRawClient c("127.0.0.1", Port());
    const std::string reply = c.Upgrade("dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version: 8\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 426 Upgrade Required\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("\r\nSec-WebSocket-Version: 13\r\n"), std::string::npos) << reply;
}

TEST_F(RawSocket, OversizedRequestGets400) {
    TRawClient c("127.0.0.1", Port());
    // No blank line is ever sent, so the refusal can come from the size alone. The case
    // OversizedInOnePiece covers the other way, a request that is complete but too long.
    c.Send("GET / HTTP/1.1\r\nX: " + std::string(net::kMaxRequestBytes, 'x'));
    EXPECT_EQ(c.ReadHttpResponse().rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
    EXPECT_TRUE(c.ClosedByPeer());
}

// Frames from a peer that never completed the handshake (a raw TCP peer, or a page's no-cors
// POST body) are never executed, and broadcasts never reach it.
TEST_F(RawSocket, NothingHappensBeforeTheHandshake) {
    TRawClient raw("127.0.0.1", Port());
    TRawClient asker("127.0.0.1", Port());
    ASSERT_EQ(asker.Upgrade(), Reply(kRfcAccept));
    raw.Send(TRawClient::MaskedFrame("*1M50005000;") + TRawClient::MaskedFrame("*1D03;"));
    // The connect line is logged before any handshake, so two lines mean that the server has taken
    // in raw as well. Without this wait the broadcast could go out before raw was there to receive
    // it.
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 2; }));
    asker.SendText("*1C;");
    EXPECT_EQ(asker.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
    EXPECT_TRUE(raw.Silent(200ms)) << "a broadcast reached a connection still in its handshake";
    // The one message is the asker's *1C;. Had the two frames from raw been read too, the count
    // would be 3.
    EXPECT_EQ(MsgCount(), 1);
    EXPECT_TRUE(Rec->Lines().empty());
}

// A client whose request comes late (a headset on Wi-Fi) while others ask for the configuration
// still gets its 101 first.
TEST_F(RawSocket, BroadcastsDuringALateHandshakeDoNotCorruptIt) {
    TRawClient asker("127.0.0.1", Port());
    ASSERT_EQ(asker.Upgrade(), Reply(kRfcAccept));
    for (int i = 0; i < 20; ++i) {
        TRawClient late("127.0.0.1", Port());
        // The asker accounts for one line and the tries so far for i + 1, as lines of clients
        // already gone stay in the log: 2 in the first try, 21 in the last.
        ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == i + 2; }));
        asker.SendText("*1C;");
        ASSERT_FALSE(asker.ReadText().empty());
        std::this_thread::sleep_for(2ms);
        // The broadcast went out while this client was connected but had not asked yet. The
        // comparison covers the reply from its first byte, so a frame sent ahead of the 101 shows
        // up here.
        EXPECT_EQ(late.Upgrade(), Reply(kRfcAccept)) << "try " << i;
    }
}

// Within 5 s (1 s here; the program's own 5 s is held by the TLS tests).
TEST_F(RawSocket, HandshakeNotCompletedInTimeIsClosed) {
    TLinkOptions options = DefaultSettings().App.Link;
    options.HandshakeTimeoutMs = 1000;
    StartServer(options);
    TRawClient c("127.0.0.1", Port());
    c.Send("GET / HTTP/1.1\r\n"); // and nothing more
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.ClosedByPeer(4s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 800ms);
    EXPECT_LE(took, 2500ms);
}

TEST_F(RawSocket, ServerFramesUseTheThreeLengthForms) {
    TRawClient c("127.0.0.1", Port());
    ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 1; }));
    // One size for each form: 125 is the most that the 7-bit length holds, 200 needs the 16-bit
    // length, and 70000 is beyond 65535 and needs the 64-bit one.
    const std::string small(125, 's'), medium(200, 'm'), large(70000, 'l');
    for (const auto* text : {&small, &medium, &large})
        Server->WriteWebSockMsg(*text);
    // 0x81 is a final text frame and 0x7d is 125. The top bit of the second byte is clear because
    // a server does not mask its frames.
    EXPECT_EQ(c.Read(2 + 125), "\x81\x7d" + small);
    // 0x7e announces a two-byte length, high byte first: 0x00c8 is 200. The explicit 4 is needed
    // because the literal holds a zero byte, at which the string would otherwise end.
    EXPECT_EQ(c.Read(4 + 200), std::string("\x81\x7e\x00\xc8", 4) + medium);
    // 0x7f announces eight length bytes, and 0x11170 is 70000.
    EXPECT_EQ(c.Read(10 + 70000), std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10) + large);
}

TEST_F(RawSocket, ReadsExtendedLengthFrames) {
    TRawClient c("127.0.0.1", Port());
    ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
    // 200 bytes in the 2-byte length form; the text is malformed, so it is only counted.
    c.SendText("*" + std::string(198, 'x') + "C");
    // The 8-byte length form; this one is well formed.
    c.Send(TRawClient::MaskedFrame("*1C" + std::string(297, ' ') + ";", 8));
    // The malformed text gets no reply, so this one belongs to the second frame. That frame has 3
    // + 297 + 1 = 301 bytes, so the 8-byte form is taken even for a length that the 2-byte form
    // could hold.
    EXPECT_EQ(c.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
    EXPECT_EQ(MsgCount(), 2);
}

TEST_F(RawSocket, HandshakeArrivingLateStillSucceeds) {
    TRawClient c("127.0.0.1", Port());
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 1; }));
    std::this_thread::sleep_for(50ms); // the receive loop is now waiting for a frame
    EXPECT_EQ(c.Upgrade(), Reply(kRfcAccept));
    ExpectConfigReply(c);
}

TEST_F(RawSocket, ConnectsOverIPv6Loopback) {
    TRawClient c("::1", Port());
    // Checked by itself, so that a missing IPv6 listener is told apart from a failed handshake.
    ASSERT_TRUE(c.Connected());
    EXPECT_EQ(c.Upgrade(), Reply(kRfcAccept));
    ExpectConfigReply(c);
}

TEST_F(RawSocket, PortInUseFailsWithTheSystemsText) {
    try {
        TWebSocket second(Core, Port(), DefaultSettings().App.Link);
        FAIL() << "a second server bound the same port";
    } catch (const std::system_error& e) {
#ifdef _WIN32
        EXPECT_EQ(e.code().value(), WSAEADDRINUSE);
#else
        EXPECT_EQ(e.code(), std::errc::address_in_use);
#endif
        EXPECT_NE(std::string(e.what()).find(std::system_category().message(e.code().value())),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(RawSocket, PortIsTakenModulo65536) {
    StopServer();
    TWebSocket wrapped(Core, 65536, DefaultSettings().App.Link); // port 0: the system picks one
    EXPECT_NE(wrapped.Port(), 0);
}

TEST_F(RawSocket, ConnectAndDisconnectAreLogged) {
    {
        // The inner block ends the client's life, and its destructor closes the connection.
        TRawClient c("127.0.0.1", Port());
        ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 1; }));
    }
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // The prefix stops at the colon because the client's own port is chosen by the system and
    // differs from run to run.
    EXPECT_EQ(lines[0].rfind("Client connected from 127.0.0.1:", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Client disconnected from 127.0.0.1:", 0), 0u) << lines[1];
}

// A peer that sends a frame and closes at once still has the frame handled first.
TEST_F(RawSocket, FramesBeforeThePeerClosesAreHandled) {
    {
        TRawClient c("127.0.0.1", Port());
        ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
        c.SendText("*1M50005000;");
    }
    // The disconnect line is awaited before the counts are compared, since the server reads and
    // handles the frame on its own time after the client has gone.
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    EXPECT_EQ(MsgCount(), 1);
    EXPECT_EQ(Rec->Lines(),
              std::vector<std::string>{"SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0"});
}

} // namespace
} // namespace vx::test
