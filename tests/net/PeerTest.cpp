// The server against WebSocket clients that no one here wrote: Node's `ws` and Python's
// `websockets`, each run as its own process.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "NetFixture.h"

namespace vx::test {
namespace {

// Runs each client script as a child process against a freshly started server and checks both ends
// of the link. The child's output lines show what the client saw, "open" first and then any reply,
// while the recorded backend lines, message count and log show what the server did. Tests read the
// lines in that order before waiting for the child to exit.
const std::string kDefaultReply = "msg {\"mt\" : 1, \"ServerType\": 1, \"ScaleX\": 1.000, \"ScaleY\":1.000, "
                                  "\"ScaleZ\":0.050, \"RotX\": 0.000, "
                                  "\"RotY\": 0.000, \"RotZ\": 0.000, \"CalibDist\": 0.300, \"FPS\":60 }";

struct Peer {
    const char* Name;
    // Held as a function and called in Client, so the interpreter is looked up when a test runs,
    // not while the cases are being registered.
    std::string (*Program)();
    const char* Script;
};

void PrintTo(const Peer& p, std::ostream* os) {
    *os << p.Name;
}

class RealPeers : public NetTest, public ::testing::WithParamInterface<Peer> {
protected:
    void SetUp() override {
        NetTest::SetUp();
        StartServer();
    }
    // The reply count precedes the messages: one "*1C;" gives program, script, URL, "1", "*1C;".
    // Tests that read no reply pass 0.
    std::unique_ptr<TChildProcess> Client(const std::string& pUrl, int pExpect,
                                          std::vector<std::string> pMessages) {
        std::vector<std::string> argv{GetParam().Program(), PeerScript(GetParam().Script), pUrl,
                                      std::to_string(pExpect)};
        argv.insert(argv.end(), pMessages.begin(), pMessages.end());
        return std::make_unique<TChildProcess>(argv);
    }
};

TEST_P(RealPeers, ConfigRequestIsAnsweredExactly) {
    auto c = Client(Url(), 1, {"*1C;"});
    EXPECT_EQ(c->ReadLine(), "open");
    EXPECT_EQ(c->ReadLine(), kDefaultReply);
    EXPECT_EQ(c->Wait(), 0) << c->Transcript();
}

TEST_P(RealPeers, ReplyReachesEveryClient) {
    auto listener = Client(Url(), 1, {});
    // The listener must be connected before the asker starts, or the reply could go out without
    // it.
    ASSERT_EQ(listener->ReadLine(), "open");
    auto asker = Client(Url(), 1, {"*1C;"});
    EXPECT_EQ(asker->ReadLine(), "open");
    EXPECT_EQ(asker->ReadLine(), kDefaultReply);
    EXPECT_EQ(listener->ReadLine(), kDefaultReply);
    EXPECT_EQ(listener->Wait(), 0);
    EXPECT_EQ(asker->Wait(), 0);
}

TEST_P(RealPeers, AimAndButtonsDriveTheBackend) {
    // The trailing config request is answered only after the messages before it were handled.
    auto c = Client(Url(), 1, {"*1M50005000;", "*1D03;", "*1U03;", "*1C;"});
    EXPECT_EQ(c->ReadLine(), "open");
    EXPECT_EQ(c->ReadLine(), kDefaultReply);
    EXPECT_EQ(c->Wait(), 0);
    EXPECT_EQ(Rec->Lines(),
              (std::vector<std::string>{"SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0",
                                        "SendInput key vk=0 scan=30 flags=0x0008 time=0",
                                        "SendInput key vk=0 scan=30 flags=0x000a time=0"}));
    // The config request counts too, though it adds no backend line.
    EXPECT_EQ(MsgCount(), 4);
}

TEST_P(RealPeers, NonAsciiTextArrivesAsLatin1) {
    auto c = Client(Url(), 0, {"*\u00e9C;", "\u20ac1C;"});
    EXPECT_EQ(c->ReadLine(), "open");
    EXPECT_EQ(c->Wait(), 0);
    ASSERT_TRUE(WaitUntil([&] { return MsgCount() == 2; }));
    std::lock_guard guard(Core.VarsLock());
    EXPECT_EQ(Vars.GunId, -1) << "the first text was well formed with a non-digit controller";
}

TEST_P(RealPeers, ClosingIsLogged) {
    auto c = Client(Url(), 0, {});
    EXPECT_EQ(c->ReadLine(), "open");
    EXPECT_EQ(c->Wait(), 0);
    EXPECT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    EXPECT_EQ(CountLog("Client connected"), 1);
}

TEST_P(RealPeers, ConnectsOverIPv6) {
    auto c = Client(Url("::1"), 1, {"*1C;"});
    EXPECT_EQ(c->ReadLine(), "open");
    EXPECT_EQ(c->ReadLine(), kDefaultReply);
}

// The names become test name suffixes, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Peers, RealPeers,
                         ::testing::Values(Peer{"NodeWs", &NodeProgram, "ws_client.js"},
                                           Peer{"PythonWebsockets", &PythonProgram, "ws_client.py"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace vx::test
