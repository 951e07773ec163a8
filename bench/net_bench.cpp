// Round trip of "*1C;" to its configuration reply, one client on loopback, against servers that
// each run as a program of their own: the floor (plain TCP, a fixed reply to a fixed-size
// request), VexlaronHeadless, and a Node `ws` server (what most users would pick).
//
// Every reply is checked byte for byte (the whole frame, 2-byte length form included) and nothing
// may be left unread. Servers run on one core, this client on another; rounds are interleaved
// (each server once per round) and the table gives the medians of the rounds' p50 and p99 with
// their spread, and the ratio to the floor.
//
// Run: build/bin/net_bench [round trips per round] [rounds] [server core] [client core]
// (the Node row needs `npm install --prefix bench/peers`)
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "RawClient.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vx::test::TChildProcess;
using vx::test::TRawClient;

const std::string kReplyText =
    "{\"mt\" : 1, \"ServerType\": 1, \"ScaleX\": 1.000, \"ScaleY\":1.000, \"ScaleZ\":0.050, "
    "\"RotX\": 0.000, \"RotY\": 0.000, \"RotZ\": 0.000, \"CalibDist\": 0.300, \"FPS\":60 }";

// 152 bytes of text: the 2-byte length form.
std::string ReplyFrame() {
    return std::string("\x81\x7e", 2) + static_cast<char>(kReplyText.size() >> 8) +
           static_cast<char>(kReplyText.size() & 0xFF) + kReplyText;
}

std::string BinDir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

uint16_t FreePort() {
    // The system hands out ports upwards from a random point; one a moment ago unused is fine here.
    static uint16_t next = static_cast<uint16_t>(20000 + getpid() % 20000);
    return next++;
}

struct TServer {
    TServer(std::string pName, bool pWebSocket)
        : Name(std::move(pName)), WebSocket(pWebSocket), Port(FreePort()) {}
    std::string Name;
    bool WebSocket;
    uint16_t Port;
    std::unique_ptr<TChildProcess> Process;
    std::vector<double> P50s, P99s;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<std::string> Pinned(int pCore, std::vector<std::string> pArgv) {
    pArgv.insert(pArgv.begin(), {"taskset", "-c", std::to_string(pCore)});
    return pArgv;
}

void Fail(const std::string& pWhat) {
    std::fprintf(stderr, "net_bench: %s\n", pWhat.c_str());
    std::exit(1);
}

// One round: a fresh connection, a warm-up, then the timed round trips, each reply checked.
void Round(TServer& pServer, int pCount) {
    TRawClient c("127.0.0.1", pServer.Port);
    if (!c.Connected()) Fail(pServer.Name + ": cannot connect");
    if (pServer.WebSocket && c.Upgrade().rfind("HTTP/1.1 101 ", 0) != 0) Fail(pServer.Name + ": no upgrade");
    const std::string request = TRawClient::MaskedFrame("*1C;"), expected = ReplyFrame();
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(pCount));
    constexpr int kWarmUp = 500;
    for (int i = 0; i < pCount + kWarmUp; ++i) {
        const auto t0 = Clock::now();
        c.Send(request);
        const std::string got = c.Read(expected.size());
        const auto t1 = Clock::now();
        if (got != expected) Fail(pServer.Name + ": wrong reply " + got.substr(0, 40));
        if (i >= kWarmUp) samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    if (!c.Silent(std::chrono::milliseconds(50))) Fail(pServer.Name + ": bytes left unread");
    std::sort(samples.begin(), samples.end());
    pServer.P50s.push_back(samples[samples.size() / 2]);
    pServer.P99s.push_back(samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const int serverCore = argc > 3 ? std::atoi(argv[3]) : 2;
    const int clientCore = argc > 4 ? std::atoi(argv[4]) : 3;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(clientCore, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);

    const fs::path work = fs::temp_directory_path() / ("vx-net-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::ofstream(work / "reply.bin", std::ios::binary) << ReplyFrame();
    fs::copy_file(BinDir() + "/VexlaronHeadless", work / "VexlaronHeadless");

    std::vector<TServer> servers;
    {
        TServer floor("plain TCP, blocking recv (floor)", false);
        floor.Process = std::make_unique<TChildProcess>(
            Pinned(serverCore, {BinDir() + "/tcp_floor", std::to_string(floor.Port), "10",
                                (work / "reply.bin").string()}));
        if (!floor.Process->WaitForLine("listening")) Fail("the floor did not start");
        servers.push_back(std::move(floor));
    }
    {
        TServer ours("VexlaronHeadless *1C; -> reply", true);
        std::ofstream(work / "Ostrivalen.ini")
            << "[MAIN]\nServerPort=" << ours.Port << "\nInputBackend=log\nMaxClients=4\n";
        ours.Process =
            std::make_unique<TChildProcess>(Pinned(serverCore, {(work / "VexlaronHeadless").string()}));
        bool listening = false;
        for (int i = 0; i < 5 && !listening; ++i)
            listening = ours.Process->ReadLine().value_or("").rfind("VexlaronHeadless: listening", 0) == 0;
        if (!listening) Fail("VexlaronHeadless did not start: " + ours.Process->Transcript());
        servers.push_back(std::move(ours));
    }
    const std::string peers = std::string(VX_BENCH_PEERS_DIR);
    if (fs::exists(peers + "/node_modules/ws")) {
        TServer node("Node ws server, same sizes", true);
        node.Process = std::make_unique<TChildProcess>(Pinned(
            serverCore, {"node", peers + "/ws_reply_server.js", std::to_string(node.Port), kReplyText}));
        if (!node.Process->WaitForLine("listening")) Fail("the Node server did not start");
        servers.push_back(std::move(node));
    }

    for (int r = 0; r < rounds; ++r)
        for (auto& s : servers)
            Round(s, count);

    std::printf(
        "loopback, one client: 10-byte request, 156-byte reply; %d round trips x %d rounds, interleaved\n",
        count, rounds);
    std::printf("server core %d, client core %d; medians over the rounds, (min..max) their spread\n",
                serverCore, clientCore);
    std::printf("%-36s %26s %26s %10s %10s\n", "", "p50 us", "p99 us", "p50/floor", "p99/floor");
    const double floor50 = Median(servers[0].P50s), floor99 = Median(servers[0].P99s);
    for (auto& s : servers) {
        const auto [min50, max50] = std::minmax_element(s.P50s.begin(), s.P50s.end());
        const auto [min99, max99] = std::minmax_element(s.P99s.begin(), s.P99s.end());
        std::printf("%-36s %8.1f (%6.1f..%6.1f) %8.1f (%6.1f..%6.1f) %10.2f %10.2f\n", s.Name.c_str(),
                    Median(s.P50s), *min50, *max50, Median(s.P99s), *min99, *max99, Median(s.P50s) / floor50,
                    Median(s.P99s) / floor99);
    }
    for (auto& s : servers) {
        s.Process->Signal(SIGTERM);
        s.Process->Wait();
    }
    fs::remove_all(work);
    return 0;
}
