// Byte-level behaviour of the real server, over real loopback sockets.
#include <gtest/gtest.h>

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

const std::string kRfcAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

std::string Reply(const std::string& pAccept) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
           "Upgrade\r\nSec-WebSocket-Accept: " +
           pAccept + "\r\n\r\n";
}

class RawSocket : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        StartServer();
    }
    // Sends *1C; and waits for the reply: proves the connection still reads frames.
    void ExpectConfigReply(TRawClient& c) {
        c.SendText("*1C;");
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
    EXPECT_EQ(c.Upgrade(""), Reply("Kfh9QIsMVZcl6xEPYxPHzW8SZ8w="));
}

TEST_F(RawSocket, UpgradeHeaderIsMatchedExactly) {
    for (const char* bad : {"upgrade: websocket\r\n", "Upgrade: WebSocket\r\n", "Upgrade:websocket\r\n"}) {
        TRawClient c("127.0.0.1", Port());
        c.Send(std::string("GET / HTTP/1.1\r\n") + bad +
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        EXPECT_TRUE(c.Silent(300ms)) << bad;
    }
}

TEST_F(RawSocket, ClientWithoutHandshakeStillReceivesBroadcasts) {
    TRawClient silent("127.0.0.1", Port());
    TRawClient asker("127.0.0.1", Port());
    ASSERT_EQ(asker.Upgrade(), Reply(kRfcAccept));
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 2; }));
    asker.SendText("*1C;");
    const std::string frame = silent.ReadText();
    EXPECT_EQ(frame.rfind("{\"mt\" : 1, ", 0), 0u) << frame;
}

TEST_F(RawSocket, ServerFramesUseTheThreeLengthForms) {
    TRawClient c("127.0.0.1", Port());
    ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 1; }));
    const std::string small(125, 's'), medium(200, 'm'), large(70000, 'l');
    for (const auto* text : {&small, &medium, &large})
        Server->WriteWebSockMsg(*text);
    EXPECT_EQ(c.Read(2 + 125), "\x81\x7d" + small);
    EXPECT_EQ(c.Read(4 + 200), std::string("\x81\x7e\x00\xc8", 4) + medium);
    EXPECT_EQ(c.Read(10 + 70000), std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10) + large);
}

TEST_F(RawSocket, ReadsExtendedLengthFrames) {
    TRawClient c("127.0.0.1", Port());
    ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
    // 200 bytes in the 2-byte length form; the text is malformed, so it is only counted.
    c.SendText("*" + std::string(198, 'x') + "C");
    // The 8-byte length form; this one is well formed.
    c.Send(TRawClient::MaskedFrame("*1C" + std::string(297, ' ') + ";", 8));
    EXPECT_EQ(c.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
    EXPECT_EQ(MsgCount(), 2);
}

TEST_F(RawSocket, CloseFrameIsConsumedByteByByte) {
    TRawClient c("127.0.0.1", Port());
    ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
    c.Send(std::string("\x88\x82\x01\x02\x03\x04\x02\xea", 8)); // close, code 1000, masked
    ExpectConfigReply(c);
    EXPECT_EQ(MsgCount(), 1) << "the close frame's bytes were dropped, not read as a message";
}

TEST_F(RawSocket, UnmaskedFrameIsIgnored) {
    TRawClient c("127.0.0.1", Port());
    ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
    c.Send("\x81\x04*1C;"); // length byte below 0x80: a negative length, the text read as the key
    ExpectConfigReply(c);
    EXPECT_EQ(MsgCount(), 1);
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
    ASSERT_TRUE(c.Connected());
    EXPECT_EQ(c.Upgrade(), Reply(kRfcAccept));
    ExpectConfigReply(c);
}

TEST_F(RawSocket, PortInUseFailsWithTheSystemsText) {
    try {
        TWebSocket second(Port());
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
    TWebSocket wrapped(65536); // port 0: the system picks one
    EXPECT_NE(wrapped.Port(), 0);
}

TEST_F(RawSocket, ConnectAndDisconnectAreLogged) {
    {
        TRawClient c("127.0.0.1", Port());
        ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 1; }));
    }
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Client connected", "Client disconnected"}));
}

// A peer that sends a frame and closes at once still has the frame handled first.
TEST_F(RawSocket, FramesBeforeThePeerClosesAreHandled) {
    {
        TRawClient c("127.0.0.1", Port());
        ASSERT_EQ(c.Upgrade(), Reply(kRfcAccept));
        c.SendText("*1M50005000;");
    }
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    EXPECT_EQ(MsgCount(), 1);
    EXPECT_EQ(Rec->Lines(),
              std::vector<std::string>{"SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0"});
}

} // namespace
} // namespace vx::test
