// Loopback figures for the aim link, printed as one table:
//  - round trip of "*1C;" to its configuration reply through our server, one client;
//  - the same sizes over a plain TCP ping-pong between two threads (the floor), and through a
//    Node `ws` server (what most users would pick);
//  - aim messages handled per second from 1, 8 and 64 clients, and the time from a frame's
//    sending to its record reaching the backend.
// Run: build/bin/net_bench [round trips]   (needs node and bench/peers/node_modules)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DesktopInput.h"
#include "GunMsgFormat.h"
#include "RawClient.h"
#include "ShellRequests.h"
#include "VexlaronVariables.h"
#include "VexlaronWebSocketServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using vx::test::TRawClient;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct TPercentiles {
    double P50, P99;
};

TPercentiles Percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// Records when each aim reaches the backend. The bench maps aim X and Y one to one onto dx and
// dy, so a record names its client (dy) and sequence number (dx).
class TStampingInput final : public vx::TDesktopInput {
public:
    explicit TStampingInput(size_t pCapacity) : FStamps(pCapacity) {}
    uint32_t SendInput(const vx::TInput& i) override {
        const size_t at = FCount.fetch_add(1);
        if (at < FStamps.size()) FStamps[at] = {Clock::now(), i.mi.dx, i.mi.dy};
        return 1;
    }
    bool SetCursorPos(int32_t, int32_t) override { return true; }
    vx::TPoint GetCursorPos() override { return {}; }
    uint32_t MapVirtualKeyW(uint32_t, uint32_t) override { return 0; }
    uintptr_t GetMessageExtraInfo() override { return 0; }
    int32_t GetSystemMetrics(int) override { return 9999; }
    uint32_t GetTickCount() override { return 0; }

    struct TStamp {
        Clock::time_point At;
        int Seq, Client;
    };
    std::vector<TStamp> FStamps;
    std::atomic<size_t> FCount{0};
};

TPercentiles RoundTrips(TRawClient& c, const std::string& pFrame, int pCount, size_t pReplySize) {
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(pCount));
    constexpr int kWarmUp = 2000; // wakes the CPU and the caches before anything counts
    for (int i = 0; i < pCount + kWarmUp; ++i) {
        const auto t0 = Clock::now();
        c.Send(pFrame);
        if (c.Read(pReplySize).size() != pReplySize) {
            std::fprintf(stderr, "short reply\n");
            std::exit(1);
        }
        if (i >= kWarmUp) samples.push_back(Micros(Clock::now() - t0));
    }
    return Percentiles(std::move(samples));
}

// The floor: one thread reads the request and writes the reply, nothing else. pPollFirst waits in
// poll() before each recv, as our connection threads do, instead of blocking in recv().
TPercentiles PlainTcp(size_t pRequest, size_t pReply, int pCount, bool pPollFirst) {
    const int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(ls, 1);
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread server([&] {
        const int s = accept(ls, nullptr, nullptr);
        int on = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string req(pRequest, 0), rep(pReply, 'r');
        for (;;) {
            size_t got = 0;
            while (got < pRequest) {
                if (pPollFirst) {
                    pollfd p{s, POLLIN, 0};
                    poll(&p, 1, 100);
                }
                const ssize_t n = recv(s, req.data() + got, pRequest - got, 0);
                if (n <= 0) {
                    close(s);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            send(s, rep.data(), rep.size(), MSG_NOSIGNAL);
        }
    });
    TPercentiles p;
    {
        TRawClient c("127.0.0.1", ntohs(a.sin_port));
        p = RoundTrips(c, std::string(pRequest, 'q'), pCount, pReply);
    }
    server.join();
    close(ls);
    return p;
}

struct TAimFigures {
    double PerSecond;
    TPercentiles Latency;
};

// pPace 0 sends as fast as the sockets take it; otherwise one message per pPace per client.
TAimFigures AimLoad(int pClients, int pEach, std::chrono::microseconds pPace) {
    auto input = std::make_unique<TStampingInput>(static_cast<size_t>(pClients * pEach));
    auto* stamps = input.get();
    vx::InstallDesktopInput(std::move(input));
    {
        std::lock_guard g(vx::VarsLock());
        vx::Vars.MonitorWidth = vx::Vars.MonitorHeight = 9999;
        vx::Vars.AbsScaleX = vx::Vars.AbsScaleY = 1.0;
    }
    vx::TWebSocket server(0);
    std::vector<std::unique_ptr<TRawClient>> clients;
    for (int c = 0; c < pClients; ++c) {
        clients.push_back(std::make_unique<TRawClient>("127.0.0.1", server.Port()));
        clients.back()->Upgrade();
    }
    std::vector<std::vector<Clock::time_point>> sent(
        static_cast<size_t>(pClients), std::vector<Clock::time_point>(static_cast<size_t>(pEach)));
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < pClients; ++c)
        threads.emplace_back([&, c] {
            char text[32];
            for (int i = 0; i < pEach; ++i) {
                std::snprintf(text, sizeof text, "*1M%04d%04d;", i, c);
                const std::string frame = TRawClient::MaskedFrame(text);
                sent[static_cast<size_t>(c)][static_cast<size_t>(i)] = Clock::now();
                clients[static_cast<size_t>(c)]->Send(frame);
                if (pPace.count()) std::this_thread::sleep_for(pPace);
            }
        });
    for (auto& t : threads)
        t.join();
    const size_t total = static_cast<size_t>(pClients * pEach);
    while (stamps->FCount.load() < total)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> latency;
    for (size_t i = 0; i < total; ++i) {
        const auto& s = stamps->FStamps[i];
        latency.push_back(Micros(s.At - sent[static_cast<size_t>(s.Client)][static_cast<size_t>(s.Seq)]));
    }
    clients.clear();
    return {static_cast<double>(total) / seconds, Percentiles(std::move(latency))};
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    {
        std::lock_guard g(vx::VarsLock());
        vx::Vars.ScaleX = vx::Vars.ScaleY = 1.0;
        vx::Vars.CalibDist = 0.3;
        vx::Vars.FPS = 60;
    }
    const std::string request = TRawClient::MaskedFrame("*1C;");
    std::string reply;
    {
        std::lock_guard g(vx::VarsLock());
        reply = vx::BuildConfigReply();
    }
    const size_t replyFrame = reply.size() + 2;

    TPercentiles ours;
    {
        vx::TWebSocket server(0);
        TRawClient c("127.0.0.1", server.Port());
        c.Upgrade();
        ours = RoundTrips(c, request, count, replyFrame);
    }

    const TPercentiles floor = PlainTcp(request.size(), replyFrame, count, false);
    const TPercentiles floorPoll = PlainTcp(request.size(), replyFrame, count, true);

    TPercentiles node{0, 0};
    bool haveNode = false;
    {
        const std::string script = std::string(VX_BENCH_PEERS_DIR) + "/ws_reply_server.js";
        vx::test::TChildProcess server({"node", script, "18931", reply});
        if (server.WaitForLine("listening")) {
            TRawClient c("127.0.0.1", 18931);
            c.Upgrade();
            node = RoundTrips(c, request, count, replyFrame);
            haveNode = true;
        }
    }

    std::printf("%-44s %10s %10s %10s %10s\n", "loopback, one client", "p50 us", "p99 us", "p50/floor",
                "p99/floor");
    auto row = [&](const char* name, TPercentiles p) {
        std::printf("%-44s %10.1f %10.1f %10.2f %10.2f\n", name, p.P50, p.P99, p.P50 / floor.P50,
                    p.P99 / floor.P99);
    };
    std::printf("(request %zu bytes, reply %zu bytes, %d round trips)\n", request.size(), replyFrame, count);
    row("plain TCP ping-pong, two threads (floor)", floor);
    row("plain TCP ping-pong, poll() before recv()", floorPoll);
    row("VexlaronServer *1C; -> configuration reply", ours);
    if (haveNode)
        row("Node ws server, same sizes", node);
    else
        std::printf("%-44s (node or bench/peers/node_modules missing)\n", "Node ws server, same sizes");

    std::printf("\n%-48s %10s %10s %10s\n", "aim messages *1M...; (send -> backend record)", "msgs/s",
                "p50 us", "p99 us");
    for (int clients : {1, 8, 64}) {
        const int each = std::clamp(20000 / clients, 500, 9999); // the sequence number is aim X
        const TAimFigures flood = AimLoad(clients, each, std::chrono::microseconds(0));
        const TAimFigures paced = AimLoad(clients, 500, std::chrono::microseconds(1000));
        char name[80];
        std::snprintf(name, sizeof name, "%d client%s, flooding (%d each)", clients, clients == 1 ? "" : "s",
                      each);
        std::printf("%-48s %10.0f %10.1f %10.1f\n", name, flood.PerSecond, flood.Latency.P50,
                    flood.Latency.P99);
        std::snprintf(name, sizeof name, "%d client%s, 1 message/ms each", clients, clients == 1 ? "" : "s");
        std::printf("%-48s %10.0f %10.1f %10.1f\n", name, paced.PerSecond, paced.Latency.P50,
                    paced.Latency.P99);
    }
    return 0;
}
