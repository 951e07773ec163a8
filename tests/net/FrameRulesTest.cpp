// Frames as RFC 6455 defines them, each read by its header, over real loopback sockets: what real
// clients send besides text (keep-alive pongs and pings, fragments, close), and the protocol
// errors that end a connection with their status code.
#include <gtest/gtest.h>

#include <memory>

#include "NetFixture.h"
#include "RawClient.h"
#include "WaitUntil.h"

namespace vx::test {
namespace {

using namespace std::chrono_literals;

const std::string kADown = "SendInput key vk=0 scan=30 flags=0x0008 time=0";
const std::string kAUp = "SendInput key vk=0 scan=30 flags=0x000a time=0";

std::string Bytes(std::initializer_list<int> pBytes) {
    std::string s;
    for (int b : pBytes)
        s.push_back(static_cast<char>(b));
    return s;
}

class FrameRules : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        StartServer();
        Client = std::make_unique<TRawClient>("127.0.0.1", Port());
        ASSERT_NE(Client->Upgrade().find(" 101 "), std::string::npos);
    }
    void ExpectConfigReply() {
        Client->SendText("*1C;");
        const auto f = Client->ReadFrame();
        EXPECT_EQ(f.First, 0x81);
        EXPECT_EQ(f.Payload.rfind("{\"mt\" : 1, ", 0), 0u) << f.Payload;
    }
    std::unique_ptr<TRawClient> Client;
};

// .NET's ClientWebSocket keeps a link alive with unsolicited empty pongs under a random mask; one
// whose mask holds 0x81 must not swallow the release behind it.
TEST_F(FrameRules, EmptyPongWhoseMaskLooksLikeAFrameStartIsConsumedWhole) {
    Client->SendText("*1D04;");
    Client->Send(Bytes({0x8A, 0x80, 0x00, 0x00, 0x81, 0x86}));
    Client->SendText("*1U04;");
    ExpectConfigReply();
    EXPECT_EQ(Rec->Lines(), (std::vector<std::string>{kADown, kAUp}));
    EXPECT_EQ(MsgCount(), 3);
}

TEST_F(FrameRules, PingIsAnsweredWithAPongCarryingItsPayload) {
    Client->Send(TRawClient::Frame(0x89, "keep-alive 17"));
    const auto pong = Client->ReadFrame();
    EXPECT_EQ(pong.First, 0x8A);
    EXPECT_EQ(pong.Payload, "keep-alive 17");
    ExpectConfigReply();
}

TEST_F(FrameRules, FragmentedTextIsJoinedAndControlFramesMayComeBetween) {
    Client->Send(TRawClient::Frame(0x01, "*1M5000"));
    Client->Send(TRawClient::Frame(0x89, "p"));
    Client->Send(TRawClient::Frame(0x00, "50"));
    Client->Send(TRawClient::Frame(0x80, "00;"));
    EXPECT_EQ(Client->ReadFrame().First, 0x8A);
    ExpectConfigReply();
    EXPECT_EQ(MsgCount(), 2) << "one message from the three fragments";
    EXPECT_EQ(Rec->Lines(),
              std::vector<std::string>{"SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0"});
}

TEST_F(FrameRules, BinaryMessagesAreConsumedAndIgnored) {
    Client->Send(TRawClient::Frame(0x02, "*1D04;"));
    Client->Send(TRawClient::Frame(0x80, "*1D05;"));
    Client->Send(TRawClient::Frame(0x82, std::string(300, '\x81')));
    ExpectConfigReply();
    EXPECT_EQ(MsgCount(), 1);
    EXPECT_TRUE(Rec->Lines().empty());
}

TEST_F(FrameRules, CloseIsAnsweredWithCloseAndEndsTheConnection) {
    Client->Send(TRawClient::Frame(0x88, Bytes({0x03, 0xE8}) + "bye") + TRawClient::MaskedFrame("*1D04;"));
    const auto reply = Client->ReadFrame();
    EXPECT_EQ(reply.First, 0x88);
    EXPECT_EQ(reply.Payload, Bytes({0x03, 0xE8}));
    EXPECT_TRUE(Client->ClosedByPeer());
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    EXPECT_EQ(MsgCount(), 0) << "nothing after the close frame is read";
}

struct Violation {
    const char* Name;
    std::string Bytes;
    int Code;
};

void PrintTo(const Violation& c, std::ostream* os) {
    *os << c.Name;
}

class FrameViolation : public FrameRules, public ::testing::WithParamInterface<Violation> {};

// Each ends the connection with its status code, and the message sent right behind it in the
// same packet is never executed.
TEST_P(FrameViolation, ClosesWithTheStatusCodeAndExecutesNothingAfter) {
    Client->Send(GetParam().Bytes + TRawClient::MaskedFrame("*1D04;"));
    const auto close = Client->ReadFrame();
    EXPECT_EQ(close.First, 0x88);
    ASSERT_EQ(close.Payload.size(), 2u);
    EXPECT_EQ((static_cast<unsigned char>(close.Payload[0]) << 8) |
                  static_cast<unsigned char>(close.Payload[1]),
              GetParam().Code);
    EXPECT_TRUE(Client->ClosedByPeer());
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    EXPECT_EQ(MsgCount(), 0);
    EXPECT_TRUE(Rec->Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameViolation,
    ::testing::Values(Violation{"Unmasked", Bytes({0x81, 0x04}) + "*1C;", 1002},
                      // 2^63 and above would wrap a signed length to something small.
                      Violation{"LengthWithTopBitSet",
                                Bytes({0x81, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0x06, 1, 2, 3, 4}), 1002},
                      Violation{"ControlFrameOver125", TRawClient::Frame(0x89, std::string(126, 'p')), 1002},
                      Violation{"FragmentedControlFrame", TRawClient::Frame(0x09, "p"), 1002},
                      Violation{"ContinuationWithoutStart", TRawClient::Frame(0x80, "*1C;"), 1002},
                      Violation{"NewTextInsideAFragmentedOne",
                                TRawClient::Frame(0x01, "*1") + TRawClient::Frame(0x81, "C;"), 1002},
                      Violation{"ReservedBit", TRawClient::Frame(0xC1, "*1C;"), 1002},
                      Violation{"ReservedOpcode", TRawClient::Frame(0x83, "*1C;"), 1002},
                      // Refused on its header: the 2 GiB are never awaited.
                      Violation{"OverTheCap", Bytes({0x81, 0xFF, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}), 1009},
                      Violation{"FragmentsOverTheCap",
                                TRawClient::Frame(0x01, std::string(40000, ' ')) +
                                    TRawClient::Frame(0x80, std::string(40000, ' ')),
                                1009}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace vx::test
