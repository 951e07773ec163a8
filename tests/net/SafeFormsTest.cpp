// What the server does to protect the user's desktop from peers that misbehave.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "WaitUntil.h"
#ifndef _WIN32
#include "ChildProcess.h"
#endif
#include "NetFixture.h"
#include "RawClient.h"
#include "Settings.h"

namespace vx::test {
namespace {

sockaddr_storage Address(const std::string& pText) {
    sockaddr_storage a;
    EXPECT_TRUE(net::ParseAddress(pText, 0, a)) << pText;
    return a;
}

using namespace std::chrono_literals;

class SafeForms : public NetTest {};

TEST_F(SafeForms, OversizedFrameClosesTheConnectionAtOnce) {
    StartServer();
    TRawClient c("127.0.0.1", Port());
    ASSERT_NE(c.Upgrade().find("101"), std::string::npos);
    // Announces 2 GiB - 1 and sends nothing more: the server must not wait for it.
    c.Send(std::string("\x81\xff\x00\x00\x00\x00\x7f\xff\xff\xff", 10));
    EXPECT_TRUE(c.ClosedByPeer());
    EXPECT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
}

TEST_F(SafeForms, FrameOfExactly64KiBIsAccepted) {
    StartServer();
    TRawClient c("127.0.0.1", Port());
    ASSERT_NE(c.Upgrade().find("101"), std::string::npos);
    c.SendText("*1C" + std::string(65536 - 4, ' ') + ";");
    EXPECT_EQ(c.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
}

struct OriginCase {
    const char* Name;
    std::vector<std::string> Allowed;
    std::string OriginHeader; // empty: none sent
    bool Accepted;
};

void PrintTo(const OriginCase& c, std::ostream* os) {
    *os << c.Name;
}

class OriginCheck : public NetTest, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(OriginCheck, OnlyListedOriginsMayConnect) {
    const auto& c = GetParam();
    StartServer(c.Allowed);
    TRawClient raw("127.0.0.1", Port());
    const std::string reply = raw.Upgrade("dGhlIHNhbXBsZSBub25jZQ==",
                                          c.OriginHeader.empty() ? "" : "Origin: " + c.OriginHeader + "\r\n");
    if (c.Accepted) {
        EXPECT_EQ(reply.rfind("HTTP/1.1 101 ", 0), 0u) << reply;
    } else {
        EXPECT_EQ(reply.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << reply;
        EXPECT_TRUE(raw.ClosedByPeer());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginCheck,
    ::testing::Values(OriginCase{"NativeClientWithoutOrigin", {}, "", true},
                      OriginCase{"AnyPageRefusedByDefault", {}, "http://evil.example", false},
                      OriginCase{"ListedOrigin",
                                 {"http://a.example", "https://b.example:8443"},
                                 "https://b.example:8443",
                                 true},
                      OriginCase{"ListedOriginAnyCase", {"http://a.example"}, "HTTP://A.example", true},
                      OriginCase{"UnlistedOrigin", {"http://a.example"}, "http://a.example.evil", false},
                      OriginCase{"Wildcard", {"*"}, "http://anything.example", true}),
    [](const auto& info) { return std::string(info.param.Name); });

#ifndef _WIN32 // the browser-grade peer runs beside the tests on Linux only
TEST_F(SafeForms, BrowserPeerFromAnUnlistedOriginIsRefused) {
    StartServer({"http://allowed.example"});
    TChildProcess refused({NodeProgram(), PeerScript("ws_client.js"), Url(), "1", "*1C;"},
                          {"WS_ORIGIN=http://evil.example"});
    EXPECT_EQ(refused.ReadLine(), "refused 403");
    TChildProcess allowed({NodeProgram(), PeerScript("ws_client.js"), Url(), "1", "*1C;"},
                          {"WS_ORIGIN=http://allowed.example"});
    EXPECT_EQ(allowed.ReadLine(), "open");
    EXPECT_EQ(allowed.ReadLine().value_or("").rfind("msg {\"mt\" : 1, ", 0), 0u) << allowed.Transcript();
}
#endif

// One client that stops reading must not hold up the broadcast to the others: it is dropped once
// its queue overflows, and the reader gets every message.
TEST_F(SafeForms, StalledReaderIsDroppedAndOthersKeepReceiving) {
    StartServer();
    TRawClient stalled("127.0.0.1", Port());
    TRawClient reader("127.0.0.1", Port());
    stalled.ShrinkReceiveBuffer();
    ASSERT_NE(stalled.Upgrade().find("101"), std::string::npos);
    ASSERT_NE(reader.Upgrade().find("101"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected") == 2; }));
    const std::string big(60000, 'b');
    std::atomic<int> received = 0;
    std::thread broadcaster([&] {
        // A few messages ahead of the reader, as a burst of replies would be.
        for (int sent = 0; sent < 400; ++sent) {
            while (sent - received > 4)
                std::this_thread::sleep_for(100us);
            Server->WriteWebSockMsg(big);
        }
    });
    for (; received < 400; ++received)
        if (reader.ReadText() != big) break;
    broadcaster.join();
    EXPECT_EQ(received, 400) << "the reader stopped receiving";
    EXPECT_EQ(CountLog("Client disconnected"), 1) << "the stalled client was closed";
    EXPECT_TRUE(stalled.ClosedByPeer(10s));
}

// Many clients that never read hold up neither the others' replies nor new handshakes, and are
// dropped once their queues overflow.
TEST_F(SafeForms, ClientsThatNeverReadDelayNobody) {
    TLinkOptions options = DefaultSettings().App.Link;
    options.MaxClientsPerAddress = 0; // every peer here is 127.0.0.1
    StartServer(options);
    std::vector<std::unique_ptr<TRawClient>> stalled;
    for (int i = 0; i < 12; ++i) {
        stalled.push_back(std::make_unique<TRawClient>("127.0.0.1", Port()));
        stalled.back()->ShrinkReceiveBuffer();
        ASSERT_NE(stalled.back()->Upgrade().find("101"), std::string::npos);
    }
    TRawClient asker("127.0.0.1", Port());
    ASSERT_NE(asker.Upgrade().find("101"), std::string::npos);
    const std::string big(60000, 'b');
    for (int i = 0; i < 200; ++i) {
        Server->WriteWebSockMsg(big);
        asker.SendText("*1C;");
        ASSERT_EQ(asker.ReadText(2s), big) << "broadcast " << i;
        ASSERT_EQ(asker.ReadText(2s).rfind("{\"mt\" : 1, ", 0), 0u) << "reply " << i;
    }
    TRawClient late("127.0.0.1", Port());
    EXPECT_NE(late.Upgrade().find("101"), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 12; }));
}

TEST_F(SafeForms, BindAddressListensOnThatAddressOnly) {
    TLinkOptions options = DefaultSettings().App.Link;
    options.BindAddress = "127.0.0.1";
    StartServer(options);
    TRawClient v4("127.0.0.1", Port());
    EXPECT_NE(v4.Upgrade().find("101"), std::string::npos);
    TRawClient v6("::1", Port());
    EXPECT_FALSE(v6.Connected()) << "the IPv6 wildcard was bound too";
    options.BindAddress = "localhost";
    EXPECT_THROW(TWebSocket(Core, 0, options), std::invalid_argument) << "only numeric addresses";
}

TEST_F(SafeForms, ClientsOverMaxClientsAreRefusedAtTheirHandshake) {
    TLinkOptions options = DefaultSettings().App.Link;
    options.MaxClients = 2;
    StartServer(options);
    TRawClient a("127.0.0.1", Port()), b("127.0.0.1", Port());
    ASSERT_NE(a.Upgrade().find("101"), std::string::npos);
    ASSERT_NE(b.Upgrade().find("101"), std::string::npos);
    TRawClient third("127.0.0.1", Port());
    EXPECT_EQ(third.Upgrade().rfind("HTTP/1.1 503 ", 0), 0u);
    EXPECT_TRUE(third.ClosedByPeer());
    EXPECT_TRUE(WaitUntil([&] { return CountLog("Client refused from 127.0.0.1:") == 1; }));
    b.Send(std::string("\x88\x80\0\0\0\0", 6)); // b leaves, which makes room
    // The refused third has a disconnect line of its own, which may come before b's or after it.
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 2; }));
    TRawClient fourth("127.0.0.1", Port());
    EXPECT_NE(fourth.Upgrade().find("101"), std::string::npos);
}

// Peers that connect and never finish coming in fill only their own address's share of the
// connections on their way in: a headset at another address still gets in.
TEST_F(SafeForms, EachAddressHasAShareOfTheConnectionsOnTheirWayIn) {
    StartServer();
    std::vector<std::unique_ptr<TRawClient>> idle;
    for (int i = 0; i < net::TWebSocketServer::kMaxPendingHandshakesPerAddress; ++i)
        idle.push_back(std::make_unique<TRawClient>("127.0.0.1", Port(), "127.0.0.2"));
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client connected from 127.0.0.2:") == 8; }));
    TRawClient ninth("127.0.0.1", Port(), "127.0.0.2");
    EXPECT_TRUE(ninth.ClosedByPeer());
    EXPECT_TRUE(LogComes("Client refused from 127.0.0.2:",
                         "already 8 connections from that address on their way in"));
    TRawClient headset("127.0.0.1", Port(), "127.0.0.3");
    EXPECT_NE(headset.Upgrade().find("101"), std::string::npos);
    EXPECT_EQ(net::PeerGroup(Address("2001:db8:1:2:aaaa::1")),
              net::PeerGroup(Address("2001:db8:1:2:bbbb::7")));
    EXPECT_NE(net::PeerGroup(Address("2001:db8:1:2::1")), net::PeerGroup(Address("2001:db8:1:3::1")));
    EXPECT_EQ(net::PeerGroup(Address("::ffff:192.0.2.7")), net::PeerGroup(Address("192.0.2.7")));
}

// A full server gives the place of a client that has said nothing for a while (10 s; 1 s here) to a
// new one; a client that holds a button keeps its place however quiet it is.
TEST_F(SafeForms, ASilentClientGivesItsPlaceToANewOne) {
    TLinkOptions options = DefaultSettings().App.Link;
    options.MaxClients = 2;
    options.IdleMs = 1000;
    options.PingQuietMs = 0; // these clients answer no ping: the rule for the quiet ones is under test
    StartServer(options);
    TRawClient idle("127.0.0.1", Port(), "127.0.0.2"), holder("127.0.0.1", Port(), "127.0.0.3");
    ASSERT_NE(idle.Upgrade().find("101"), std::string::npos);
    ASSERT_NE(holder.Upgrade().find("101"), std::string::npos);
    holder.SendText("*1D03;");
    holder.SendText("*1C;");
    ASSERT_EQ(holder.ReadText().rfind("{\"mt\" : 1, ", 0), 0u);
    TRawClient early("127.0.0.1", Port(), "127.0.0.4");
    EXPECT_EQ(early.Upgrade().rfind("HTTP/1.1 503 ", 0), 0u) << "nobody has been silent long enough";
    std::this_thread::sleep_for(std::chrono::milliseconds(options.IdleMs + 300));
    TRawClient newcomer("127.0.0.1", Port(), "127.0.0.5");
    EXPECT_NE(newcomer.Upgrade().find("101"), std::string::npos);
    EXPECT_TRUE(idle.ClosedByPeer());
    EXPECT_TRUE(LogComes("Client 127.0.0.2:", " without a word, to make room for 127.0.0.5:"));
    TRawClient another("127.0.0.1", Port(), "127.0.0.6");
    EXPECT_EQ(another.Upgrade().rfind("HTTP/1.1 503 ", 0), 0u) << "the holder keeps its place";
    EXPECT_FALSE(holder.ClosedByPeer(std::chrono::milliseconds(200)));
}

// One client asking for the configuration as fast as it can gets every answer, but only the
// first few a second go to every client: it cannot fill another client's queue.
TEST_F(SafeForms, AFloodOfConfigurationRequestsReachesOnlyTheAsker) {
    StartServer();
    TRawClient flooder("127.0.0.1", Port()), other("127.0.0.1", Port());
    ASSERT_NE(flooder.Upgrade().find("101"), std::string::npos);
    ASSERT_NE(other.Upgrade().find("101"), std::string::npos);
    constexpr int kRequests = 60;
    std::string burst;
    for (int i = 0; i < kRequests; ++i)
        burst += TRawClient::MaskedFrame("*1C;");
    flooder.Send(burst);
    int answered = 0;
    while (answered < kRequests && flooder.ReadText().rfind("{\"mt\" : 1, ", 0) == 0)
        ++answered;
    EXPECT_EQ(answered, kRequests) << "the asker gets every answer";
    int seen = 0;
    while (!other.ReadText(std::chrono::milliseconds(300)).empty())
        ++seen;
    EXPECT_GE(seen, 1);
    EXPECT_LE(seen, TWebSocket::kConfigRequestsPerSecond + 2) << "the rest were not sent to the other client";
    EXPECT_TRUE(LogComes("Client 127.0.0.1:",
                         " configuration requests answered to it alone (at most 4 a second go to "
                         "every client)"));
}

// A peer cannot flood the log, nor write a line of its own into it.
TEST_F(SafeForms, PeersGetAFewSafeLinesWhateverTheySend) {
    StartServer();
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        TRawClient c("127.0.0.1", Port());
        c.Upgrade("dGhlIHNhbXBsZSBub25jZQ==",
                  "Origin: http://a" + std::to_string(i) + ".example\nVexlaronHeadless: stopping\r\n");
        c.ClosedByPeer();
    }
    TRawClient asker("127.0.0.1", Port(), "127.0.0.9");
    ASSERT_NE(asker.Upgrade().find("101"), std::string::npos);
    asker.SendText("*1C;");
    ASSERT_FALSE(asker.ReadText().empty());
    int refused = 0, connected = 0;
    for (const std::string& l : LogLines()) {
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        refused += l.rfind("Client refused from 127.0.0.1:", 0) == 0;
        connected += l.rfind("Client connected from 127.0.0.1:", 0) == 0;
    }
    // A slow machine (Wine) may take longer than one window of the limits for the 200.
    const int windows = 1 + static_cast<int>((std::chrono::steady_clock::now() - began) /
                                             std::chrono::milliseconds(TWebSocket::kRefusalLogMs));
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, windows) << "one line for the address and the reason each window";
    EXPECT_GE(connected, TWebSocket::kConnectLinesPerWindow);
    EXPECT_LE(connected, TWebSocket::kConnectLinesPerWindow * windows);
    EXPECT_LT(connected, 200);
    EXPECT_EQ(CountLog("Client connected from 127.0.0.9:"), 1) << "another address has lines of its own";
    const auto lines = LogLines();
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Client refused from", 0) == 0;
    });
    ASSERT_NE(first, lines.end());
    EXPECT_NE(first->find("(Origin: http://a0.example\\x0aVexlaronHeadless: stopping)"), std::string::npos)
        << *first;
}

// Each client's presses are released when that client leaves, and only those, the way it made
// them; another connection staying (even an idle one) holds nothing off.
TEST_F(SafeForms, ALeavingClientReleasesWhatItPressed) {
    StartServer();
    {
        // Keys of their own, so that no press of the staying client holds them down.
        std::lock_guard guard(Core.VarsLock());
        Vars.GunConfig[1].KeyMap[3] = 0x42;  // B
        Vars.GunConfig[1].KeyMap[14] = 0x43; // C
    }
    TRawClient idle("127.0.0.1", Port()); // a bare TCP peer, never upgraded
    TRawClient stays("127.0.0.1", Port());
    ASSERT_NE(stays.Upgrade().find("101"), std::string::npos);
    stays.SendText("*1D05;");
    {
        TRawClient leaves("127.0.0.1", Port());
        ASSERT_NE(leaves.Upgrade().find("101"), std::string::npos);
        leaves.SendText("*1D03;");
        leaves.SendText("*1d04;");
        leaves.SendText("*2D06;"); // controller 2: no output, so none on release either
        ASSERT_TRUE(WaitUntil([&] { return MsgCount() == 4; }));
        Rec->TakeLines();
    }
    ASSERT_TRUE(WaitUntil([&] { return CountLog("Client disconnected") == 1; }));
    EXPECT_EQ(Rec->Lines(), (std::vector<std::string>{"SendInput key vk=0 scan=48 flags=0x000a time=0",
                                                      "SendInput key vk=0 scan=46 flags=0x000a time=0"}));
    std::lock_guard guard(Core.VarsLock());
    EXPECT_FALSE(Vars.GunState[1].ButtonState[3]);
    EXPECT_FALSE(Vars.GunState[1].ButtonState[14]);
    EXPECT_FALSE(Vars.GunState[1].ButtonState[6]);
    EXPECT_TRUE(Vars.GunState[1].ButtonState[5]) << "the client that stays still holds its button";
}

TEST_F(SafeForms, DestroyFinishesWhileClientsAreSending) {
    StartServer();
    std::vector<std::unique_ptr<TRawClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<TRawClient>("127.0.0.1", Port()));
        ASSERT_NE(clients.back()->Upgrade().find("101"), std::string::npos);
    }
    std::atomic<bool> stop = false;
    std::vector<std::thread> senders;
    for (auto& c : clients)
        senders.emplace_back([&stop, raw = c.get()] {
            while (!stop) {
                raw->SendText("*1M50005000;");
                raw->SendText("*1C;");
                std::this_thread::sleep_for(1ms);
            }
        });
    ASSERT_TRUE(WaitUntil([&] { return MsgCount() > 200; }));
    StopServer();
    EXPECT_EQ(CountLog("Client disconnected"), 4);
    stop = true;
    for (auto& t : senders)
        t.join();
    for (auto& c : clients)
        EXPECT_TRUE(c->ClosedByPeer());
}

} // namespace
} // namespace vx::test
