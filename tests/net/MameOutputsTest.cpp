// The emulator outputs client against an output server of the test's own on a real socket: what
// it makes of the lines, in whatever pieces they come, and how it waits for an emulator that is
// not there yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "MameOutputs.h"
#include "TcpServer.h"
#include "WaitUntil.h"

namespace vx::net {
namespace {

using test::WaitUntil;

#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL; // a send to a closed peer fails rather than ending the test
#else
constexpr int kNoSignal = 0;
#endif

// A listening socket on the loopback and the one connection it accepts.
class TOutputServer {
public:
    explicit TOutputServer(uint16_t pPort = 0) {
        EnsureSocketsStarted();
        sockaddr_storage address{};
        ParseAddress("127.0.0.1", pPort, address);
        FListener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const int yes = 1;
        setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
        EXPECT_EQ(bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof(sockaddr_in)), 0);
        EXPECT_EQ(listen(FListener, 1), 0);
        socklen_t size = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size);
        Port = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    ~TOutputServer() {
        if (FPeer != kNoSocket) CloseSocket(FPeer);
        CloseSocket(FListener);
    }
    bool Accept() {
        if (PollOne(FListener, POLLIN, 5000) == 0) return false;
        FPeer = accept(FListener, nullptr, nullptr);
        return FPeer != kNoSocket;
    }
    // In pieces of pPiece bytes, so lines arrive split wherever the network splits them.
    void Send(const std::string& pBytes, size_t pPiece = 7) {
        for (size_t at = 0; at < pBytes.size(); at += pPiece) {
            const std::string piece = pBytes.substr(at, pPiece);
            ASSERT_EQ(send(FPeer, piece.data(), static_cast<int>(piece.size()), 0),
                      static_cast<long>(piece.size()));
        }
    }
    // Sends until all is sent or the client is gone; true when the client closed its end.
    bool SendUntilGone(const std::string& pBytes) {
        for (size_t at = 0; at < pBytes.size();) {
            const size_t piece = std::min<size_t>(pBytes.size() - at, 65536);
            const long n = send(FPeer, pBytes.data() + at, static_cast<int>(piece), kNoSignal);
            if (n <= 0) return true;
            at += static_cast<size_t>(n);
        }
        char c;
        return PollOne(FPeer, POLLIN, 3000) != 0 && recv(FPeer, &c, 1, 0) <= 0;
    }
    void Hangup() {
        CloseSocket(FPeer);
        FPeer = kNoSocket;
    }

    uint16_t Port = 0;

private:
    socket_t FListener = kNoSocket, FPeer = kNoSocket;
};

// What the client told, in order, from its thread.
struct TTold {
    std::mutex Lock;
    std::vector<std::string> Games, Lines;

    TMameOutputs::THandlers Handlers() {
        return {[this](const std::string& g) {
                    std::lock_guard guard(Lock);
                    Games.push_back(g);
                },
                [this](const std::string& l) {
                    std::lock_guard guard(Lock);
                    Lines.push_back(l);
                },
                {}};
    }
    std::vector<std::string> GamesNow() {
        std::lock_guard guard(Lock);
        return Games;
    }
    bool Logged(const std::string& pLine) {
        std::lock_guard guard(Lock);
        return std::find(Lines.begin(), Lines.end(), pLine) != Lines.end();
    }
};

TEST(MameOutputs, GamesAndOutputsAreToldAndBadLinesDropped) {
    TOutputServer server;
    TTold told;
    TMameOutputs outputs({"127.0.0.1", server.Port}, told.Handlers());
    ASSERT_TRUE(server.Accept());
    server.Send("mame_start = term2\r");
    server.Send("lamp0 = 1\rrecoil  =  0\r");
    server.Send("led = " + std::string(TMameOutputs::kMaxLine, '7') + "\r"); // over the limit
    server.Send("no equals sign\r= 3\rtwo words = 1\r");                     // malformed, three
    server.Send("\r\r");                                                     // empty lines: nothing
    server.Send("mame_start = term2\r");                                     // the same game again
    server.Send("mame_stop = 1\r");
    ASSERT_TRUE(WaitUntil([&] { return told.GamesNow().size() == 2; }));
    EXPECT_EQ(told.GamesNow(), (std::vector<std::string>{"term2", ""}));
    EXPECT_EQ(outputs.Dropped(), 4);
    EXPECT_TRUE(told.Logged("MAME outputs: connected to 127.0.0.1:" + std::to_string(server.Port)));
    EXPECT_TRUE(told.Logged("MAME outputs: game term2"));
    EXPECT_TRUE(told.Logged("MAME output: lamp0 = 1"));
    EXPECT_TRUE(told.Logged("MAME output: recoil = 0"));
    EXPECT_TRUE(told.Logged("MAME outputs: the game stopped"));
}

// A line just at the limit is still a line; the next one is read as usual after an overlong one.
TEST(MameOutputs, ALineAtTheLimitIsKept) {
    TOutputServer server;
    TTold told;
    TMameOutputs outputs({"127.0.0.1", server.Port}, told.Handlers());
    ASSERT_TRUE(server.Accept());
    const std::string game(TMameOutputs::kMaxLine - std::string("mame_start = ").size(), 'g');
    server.Send("mame_start = " + game + "x\rmame_start = " + game + "\r", 100);
    ASSERT_TRUE(WaitUntil([&] { return told.GamesNow().size() == 1; }));
    EXPECT_EQ(told.GamesNow()[0], game);
    EXPECT_EQ(outputs.Dropped(), 1);
}

// The emulator comes after the client, goes (its game with it) and comes back.
TEST(MameOutputs, WaitsForTheEmulatorAndReconnectsAfterItGoes) {
    uint16_t port;
    {
        TOutputServer probe; // a port nothing listens on once it closes
        port = probe.Port;
    }
    TTold told;
    TMameOutputs outputs({"localhost", port}, told.Handlers());
    ASSERT_TRUE(WaitUntil([&] {
        return told.Logged("MAME outputs: no emulator at localhost:" + std::to_string(port) +
                           " yet; trying again");
    }));
    {
        TOutputServer server(port);
        ASSERT_TRUE(server.Accept());
        server.Send("mame_start = pong\r");
        ASSERT_TRUE(WaitUntil([&] { return told.GamesNow().size() == 1; }));
        server.Hangup();
        ASSERT_TRUE(WaitUntil([&] { return told.GamesNow().size() == 2; }));
        EXPECT_EQ(told.GamesNow(), (std::vector<std::string>{"pong", ""}));
        EXPECT_TRUE(
            told.Logged("MAME outputs: the emulator at localhost:" + std::to_string(port) + " went away"));
        ASSERT_TRUE(server.Accept()) << "no new attempt after the emulator went";
        server.Send("mame_start = galaga\r");
        ASSERT_TRUE(WaitUntil([&] { return told.GamesNow().size() == 3; }));
        EXPECT_EQ(told.GamesNow().back(), "galaga");
    }
}

// An output server that accepts and closes at once was reconnected thousands of times a second,
// each time with two log lines; the pause follows every ended connection too.
TEST(MameOutputs, AServerThatClosesAtOnceIsNotSpunOn) {
    TOutputServer server;
    TTold told;
    TMameOutputs outputs({"127.0.0.1", server.Port}, told.Handlers());
    int accepted = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until && server.Accept()) {
        ++accepted;
        server.Hangup();
    }
    // 250, 500 and then 1000 ms apart: four or five in two seconds.
    EXPECT_GE(accepted, 2);
    EXPECT_LE(accepted, 7);
    // Its connects and leaves are told a few times a minute, not every second for ever.
    std::lock_guard guard(told.Lock);
    EXPECT_LE(told.Lines.size(), 2u * TMameOutputs::kLinkLinesPerMinute) << told.Lines.back();
}

// A peer that speaks something else is closed at once, however much it sends, and tried again
// only after the longest pause: reading a stream without end took a whole core.
struct TForeignCase {
    const char* Name;
    std::string Bytes;
};

class AForeignPeer : public ::testing::TestWithParam<TForeignCase> {};

TEST_P(AForeignPeer, IsClosedAndTriedAgainAfterTheLongestPause) {
    TOutputServer server;
    TTold told;
    TMameOutputs outputs({"127.0.0.1", server.Port}, told.Handlers());
    ASSERT_TRUE(server.Accept());
    server.Send("lamp0 = 1\r");
    ASSERT_TRUE(server.SendUntilGone(GetParam().Bytes)) << "the client read on";
    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.Accept()) << "no new attempt";
    EXPECT_GE(std::chrono::steady_clock::now() - closed,
              std::chrono::milliseconds(TMameOutputs::kLongestPauseMs - 50));
    EXPECT_TRUE(told.Logged("MAME output: lamp0 = 1"));
    EXPECT_TRUE(told.Logged("MAME outputs: 127.0.0.1:" + std::to_string(server.Port) +
                            " speaks no MAME output protocol (a line of more than 4 KiB, or bytes no text "
                            "holds): closed; trying again"));
}

std::string EveryByte(size_t pRepeats) {
    std::string bytes;
    for (size_t r = 0; r < pRepeats; ++r)
        for (int b = 255; b >= 0; --b)
            bytes.push_back(static_cast<char>(b));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Cases, AForeignPeer,
                         ::testing::Values(TForeignCase{"RandomBytes", EveryByte(4096)},
                                           TForeignCase{"NoLineEnd", std::string(1 << 20, 'x')},
                                           TForeignCase{"ALineOf10MB",
                                                        "lamp1 = " + std::string(10 << 20, 'y') + "\r"},
                                           TForeignCase{"ANulByte", std::string("lamp1 = 1\0\r", 11)},
                                           TForeignCase{"ATerminalEscape", "mame_start = \x1b[2J\r"}),
                         [](const auto& i) { return std::string(i.param.Name); });

// A flood of game changes applies a few a second, and the last one wins; the log keeps to its
// limit and escapes what the peer sends.
TEST(MameOutputs, AFloodOfGameChangesAppliesTheLastAndLogsFewLines) {
    TOutputServer server;
    TTold told;
    TMameOutputs outputs({"127.0.0.1", server.Port}, told.Handlers());
    ASSERT_TRUE(server.Accept());
    std::string flood;
    for (int i = 0; i < 10000; ++i)
        flood += "mame_start = game" + std::to_string(i) + "\r";
    server.Send(flood + "mame_start = last\\\xff\r", 65536);
    ASSERT_TRUE(WaitUntil([&] {
        const auto games = told.GamesNow();
        return !games.empty() && games.back() == "last\\\xff";
    }));
    EXPECT_LE(told.GamesNow().size(), 5u);
    std::lock_guard guard(told.Lock);
    EXPECT_LE(told.Lines.size(), 60u);
    EXPECT_EQ(std::count_if(told.Lines.begin(), told.Lines.end(),
                            [](const std::string& l) { return l.find('\xff') != std::string::npos; }),
              0);
}

TEST(MameOutputs, AddressesReadAsAHostAndAPort) {
    struct TCase {
        const char* Text;
        const char* Host; // nullptr: refused
        uint16_t Port;
    };
    const TCase cases[] = {
        {"127.0.0.1:8000", "127.0.0.1", 8000},
        {"[::1]:8000", "::1", 8000},
        {"localhost:65535", "localhost", 65535},
        {"8000", nullptr, 0},
        {"localhost:", nullptr, 0},
        {":8000", nullptr, 0},
        {"localhost:0", nullptr, 0},
        {"localhost:65536", nullptr, 0},
        {"localhost:80x", nullptr, 0},
        {"::1:8000", nullptr, 0},
        {"[]:8000", nullptr, 0},
        {"[localhost]:8000", nullptr, 0},
        {"[::1:8000", nullptr, 0},
    };
    for (const TCase& c : cases) {
        const auto parsed = ParseHostPort(c.Text);
        ASSERT_EQ(parsed.has_value(), c.Host != nullptr) << c.Text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->Host, c.Host) << c.Text;
        EXPECT_EQ(parsed->Port, c.Port) << c.Text;
    }
}

} // namespace
} // namespace vx::net
