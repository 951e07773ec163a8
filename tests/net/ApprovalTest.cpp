// Who may play: the names this machine's pages answer to, the file of allowed headsets, and the
// places of waiting and allowed clients when the server is full.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Approvals.h"
#include "HostNames.h"
#include "NetFixture.h"
#include "PeerFilter.h"
#include "RawClient.h"
#include "Settings.h"
#include "WaitUntil.h"
#include "WebSocketServer.h"

namespace vx::test {
namespace {

// Tests the rules for who gets in: which Host values name this machine, what the list of allowed
// headsets accepts as text, and who keeps a place when the server is full. The host and list tests
// call plain functions on fixed data. The place tests run a bare TWebSocketServer on loopback,
// where a client's source address decides whether it may play or must wait. The last tests run the
// aim server with Approval on: a waiting client turns up in the list given to OnAsking, and Allow
// or Deny with its Id from there, or the time limit, ends the wait.
struct THostCase {
    const char* Name;
    const char* Host;
    bool Answered;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const THostCase& c, std::ostream* os) {
    *os << c.Name;
}

class HostNames : public ::testing::TestWithParam<THostCase> {};

// A page elsewhere whose name was pointed at this machine must not be answered: exactly this
// machine's names and addresses, with our port where one is given.
TEST_P(HostNames, OnlyThisMachinesOwn) {
    // Names come first, then addresses, written without brackets or port; the 8889 passed below is
    // the only port a Host may carry.
    const net::TMachineNames machine{{"gamepc", "gamepc.local", "gamepc.home.arpa", "localhost"},
                                     {"192.168.1.23", "fd00::23", "127.0.0.1", "::1"}};
    EXPECT_EQ(net::NamesThisMachine(GetParam().Host, machine, 8889), GetParam().Answered) << GetParam().Host;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNames,
    ::testing::Values(
        THostCase{"Name", "gamepc", true}, THostCase{"NameAnyCaseAndPort", "GAMEPC:8889", true},
        THostCase{"DotLocalWithTrailingDot", "gamepc.local.", true},
        THostCase{"FullDomainName", "gamepc.home.arpa:8889", true}, THostCase{"Localhost", "localhost", true},
        THostCase{"Address", "192.168.1.23:8889", true}, THostCase{"IPv6InBrackets", "[fd00::23]:8889", true},
        THostCase{"AnyLoopbackAddress", "127.0.0.5", true}, THostCase{"IPv6Loopback", "[::1]", true},
        THostCase{"NameWithAnotherDomain", "gamepc.evil.example", false},
        THostCase{"NameUnderAnotherName", "evil.gamepc", false},
        THostCase{"NameWithDomainsAndAPort", "GAMEPC.x.y.z:1", false},
        THostCase{"BracketedText", "[bracketed text]", false},
        THostCase{"IPv4InBrackets", "[192.168.1.23]", false},
        THostCase{"IPv6WithoutBrackets", "fd00::23", false},
        THostCase{"AnotherMachinesAddress", "192.168.1.99", false},
        THostCase{"AnotherPort", "gamepc:8890", false}, THostCase{"NoName", "", false},
        THostCase{"PortAlone", ":8889", false}, THostCase{"EmptyPort", "gamepc:", false},
        THostCase{"PortThatIsNoNumber", "gamepc:88a9", false},
        THostCase{"BracketNotClosed", "[fd00::23:8889", false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AllowedList, ReadsWhatItWritesAndNothingElse) {
    // One entry of each kind, because their keys differ: a token is kept as what TokenKey makes of
    // it, an address as its text.
    std::vector<net::TAllowedHeadset> entries{
        {net::TAllowedHeadset::TBy::Token, net::TAllowedList::TokenKey("secret"), "2027-01-04 12:00 UTC",
         "headset page at 192.0.2.5, code 123456"},
        {net::TAllowedHeadset::TBy::Address, "2001:db8::7", "2027-01-04 12:01 UTC", "client at 2001:db8::7"}};
    const std::string text = net::TAllowedList::Text(entries);
    // Only the token's digest is kept: the file lets no one in who reads it.
    EXPECT_EQ(text.find("secret"), std::string::npos);
    std::vector<net::TAllowedHeadset> read;
    std::string why;
    ASSERT_TRUE(net::TAllowedList::Parse(text, read, why)) << why;
    EXPECT_EQ(read, entries);
    // Written by hand: one spelling of an address, Windows line ends, comments.
    ASSERT_TRUE(
        net::TAllowedList::Parse("# mine\r\naddress 2001:DB8:0::7 2027-01-05 | tablet\r\n", read, why));
    ASSERT_EQ(read.size(), 1u);
    // The key comes back in lower case with the zeros shortened, so an address typed by hand
    // equals the same peer's address as text.
    EXPECT_EQ(read[0].Key, "2001:db8::7");
    // In turn: a token key that is too short, an octet above 255, no bar before the description,
    // an unknown kind, and an address with no date.
    for (const char* damaged :
         {"token abc 2027 | short", "address 192.0.2.300 2027 | no address", "address 192.0.2.5 2027 no bar",
          "anyone 192.0.2.5 2027 | ?", "address 192.0.2.5|x"}) {
        read = entries;
        EXPECT_FALSE(
            net::TAllowedList::Parse(std::string("address 192.0.2.1 2027 | ok\n") + damaged, read, why))
            << damaged;
        EXPECT_TRUE(read.empty()) << "a damaged file lets no one in: " << damaged;
        EXPECT_EQ(why, "line 2 is no allowed headset");
    }
}

TEST(AllowedList, TokensAndCodesAreFreshEachTime) {
    std::set<std::string> tokens, codes;
    for (int i = 0; i < 50; ++i) {
        const std::string token = net::TAllowedList::NewToken(), code = net::TAllowedList::NewCode();
        // 43 characters of a 64-letter alphabet carry 258 bits, just enough for 32 bytes (256
        // bits) without padding.
        EXPECT_EQ(token.size(), 43u) << token;
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << "safe in a page's address: " << token;
        EXPECT_EQ(code.size(), 6u);
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
        tokens.insert(token);
        codes.insert(code);
    }
    EXPECT_EQ(tokens.size(), 50u);
    // Six digits give only a million codes, so two of the 50 may happen to be equal; a few repeats
    // are let through here, while tokens must all differ.
    EXPECT_GT(codes.size(), 45u);
}

// A server whose clients from 127.0.0.1 may play and from any other loopback address wait, so
// that one machine can be several peers.
class Places : public ::testing::Test {
protected:
    void SetUp() override {
        // With these limits an address reaches its own waiting limit (2) before the common one
        // (3), and three allowed clients from one address still leave one of the four places.
        Server.MaxClients = 4;
        Server.MaxClientsPerAddress = 3;
        Server.MaxWaiting = 3;
        Server.MaxWaitingPerAddress = 2;
        Server.MayPlay = [](const net::TTcpConnection& c, const net::THttpRequest&) {
            return c.PeerHost() == "127.0.0.1";
        };
        Server.OnExecute = [](net::TTcpConnection& c) { net::ReadTextMessage(c); };
        Server.Activate();
    }
    // Connects from the given loopback address and upgrades. Status keeps the first 12 characters
    // of the reply, "HTTP/1.1 101" for example, and each call overwrites it, so a check of Status
    // speaks of the latest client only.
    std::unique_ptr<TRawClient> Client(const std::string& pFrom) {
        auto c = std::make_unique<TRawClient>("127.0.0.1", Server.BoundPort(), pFrom);
        Status = c->Upgrade().substr(0, 12);
        return c;
    }
    net::TWebSocketServer Server;
    std::string Status;
};

TEST_F(Places, WaitingClientsGiveWayFirstAndNeverTakeAnAllowedOnesPlace) {
    // Two wait at 127.0.0.2; a third from there takes the place of the first.
    auto w1 = Client("127.0.0.2");
    auto w2 = Client("127.0.0.2");
    auto w3 = Client("127.0.0.2");
    EXPECT_EQ(Status, "HTTP/1.1 101");
    EXPECT_TRUE(w1->ClosedByPeer());
    EXPECT_FALSE(w2->ClosedByPeer(std::chrono::milliseconds(200)));
    // Allowed ones fill the rest; the next allowed one takes the place of the one waiting longest.
    auto a1 = Client("127.0.0.1");
    auto a2 = Client("127.0.0.1");
    EXPECT_EQ(Status, "HTTP/1.1 101");
    // The four places are held by w2, w3, a1 and a2, so a3 gets in only if w2, now the longest
    // waiting, goes.
    auto a3 = Client("127.0.0.1");
    EXPECT_EQ(Status, "HTTP/1.1 101");
    EXPECT_TRUE(w2->ClosedByPeer());
    auto a4 = Client("127.0.0.1");
    EXPECT_EQ(Status, "HTTP/1.1 503") << "three allowed from one address at most";
    // Full of allowed clients and one waiting: a waiting newcomer takes only a waiting one's place.
    auto w4 = Client("127.0.0.3");
    EXPECT_EQ(Status, "HTTP/1.1 101");
    EXPECT_TRUE(w3->ClosedByPeer());
    for (auto* allowed : {a1.get(), a2.get(), a3.get()})
        EXPECT_FALSE(allowed->ClosedByPeer(std::chrono::milliseconds(100)));
}

TEST_F(Places, APoolFullOfHandshakesMakesRoomAtTheBusiestAddress) {
    Server.MaxPending = 6;
    Server.MaxPendingPerAddress = 4;
    std::vector<std::unique_ptr<TRawClient>> halfOpen;
    for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        halfOpen.push_back(std::make_unique<TRawClient>("127.0.0.1", Server.BoundPort(), from));
    // Gives the server time to take in all six, so that the headset really is the seventh.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto headset = Client("127.0.0.1");
    EXPECT_EQ(Status, "HTTP/1.1 101") << "the pool made room";
    EXPECT_TRUE(halfOpen[0]->ClosedByPeer()) << "the oldest of the address that had the most";
    for (size_t i = 1; i < halfOpen.size(); ++i)
        EXPECT_FALSE(halfOpen[i]->ClosedByPeer(std::chrono::milliseconds(50))) << i;
}

// The aim server with Approval: a client from this machine's network address (not loopback, which
// plays at once) waits to be allowed.
class Waiting : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Without a break, the last IPv4 address that isn't loopback wins. The tests use it both
        // as the server's address and as the client's own.
        for (const net::TInterfaceAddress& a : net::InterfaceAddresses())
            if (a.Address.ss_family == AF_INET && !net::IsLoopback(a.Address))
                Here = net::HostText(a.Address);
        if (Here.empty()) GTEST_SKIP() << "this machine has no address but loopback";
        TLinkOptions options = DefaultSettings().App.Link;
        options.Approval = true;
        options.ApprovalWaitMs = 400;
        StartServer(options);
        Server->OnAsking([this](const std::vector<TAskingHeadset>& a) { Asked = a; });
    }
    // Whoever waits now (the callback's list).
    std::vector<TAskingHeadset> AskedNow() {
        // The list is copied under the lock because the callback may replace it from a server
        // thread.
        std::lock_guard guard(Core.VarsLock());
        return Asked;
    }
    std::string Here;
    std::vector<TAskingHeadset> Asked; // under VarsLock
};

TEST_F(Waiting, NothingAWaitingClientSendsActsUntilItIsAllowed) {
    TRawClient headset(Here, Port(), Here);
    ASSERT_EQ(headset.Upgrade().rfind("HTTP/1.1 101 ", 0), 0u);
    headset.SendText("*1M50005000;");
    headset.SendText("*1D04;");
    // The reply to this request also marks progress: once it is read, the two messages sent before
    // it have been handled, so an empty recorder means they were ignored, not late.
    headset.SendText("*1C;");
    EXPECT_EQ(headset.ReadText().rfind("{\"mt\" : 1, ", 0), 0u) << "its configuration reply, to it alone";
    EXPECT_TRUE(Rec->Lines().empty()) << "no pointer, no key";
    ASSERT_EQ(AskedNow().size(), 1u);
    EXPECT_EQ(AskedNow()[0].Address, Here);
    EXPECT_TRUE(AskedNow()[0].Code.empty()) << "a client of the protocol has no page to show a code";
    EXPECT_TRUE(LogComes("A headset at " + Here + " asks to play", "http://localhost:"));
    ASSERT_TRUE(Server->Allow(AskedNow()[0].Id));
    EXPECT_TRUE(AskedNow().empty());
    headset.SendText("*1D04;");
    headset.SendText("*1C;");
    headset.ReadText();
    EXPECT_FALSE(Rec->Lines().empty()) << "allowed, its press acts";
    EXPECT_EQ(Server->AllowedHeadsets().size(), 1u);
    // 800 ms is twice ApprovalWaitMs, so a time limit still running after Allow would show up
    // here.
    EXPECT_FALSE(headset.ClosedByPeer(std::chrono::milliseconds(800)))
        << "an allowed client waits for nothing";
}

TEST_F(Waiting, AClientThatIsNotAllowedInTimeOrDeniedIsClosed) {
    TRawClient late(Here, Port(), Here);
    ASSERT_EQ(late.Upgrade().rfind("HTTP/1.1 101 ", 0), 0u);
    EXPECT_TRUE(late.ClosedByPeer(std::chrono::seconds(3)));
    EXPECT_TRUE(LogComes("The headset at " + Here + " waited", "was not allowed: closed"));
    TRawClient denied(Here, Port(), Here);
    ASSERT_EQ(denied.Upgrade().rfind("HTTP/1.1 101 ", 0), 0u);
    // The upgrade reply can reach the client before the server lists it as asking, so the test
    // waits for the entry before it reads the Id.
    ASSERT_TRUE(WaitUntil([&] { return AskedNow().size() == 1; }));
    ASSERT_TRUE(Server->Deny(AskedNow()[0].Id));
    // 300 ms is less than the 400 ms approval wait, so a prompt close points to the denial and not
    // to the time limit.
    EXPECT_TRUE(denied.ClosedByPeer(std::chrono::milliseconds(300)));
    EXPECT_TRUE(Server->AllowedHeadsets().empty());
    EXPECT_FALSE(Server->Allow(12345)) << "nothing waits as that";
}

} // namespace
} // namespace vx::test
