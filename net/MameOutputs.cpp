/*
 * Keeps a connection to an emulator's output server and turns its lines into handler calls. Run,
 * on the object's own thread, resolves, connects, lets Read take the bytes until the link ends,
 * then pauses and starts over. Read cuts the bytes into lines; Line sends game changes through
 * GameDue, which spaces them, and the other outputs straight to their handler. The handlers, the
 * game state and both log limits are used on that thread alone, so they need no lock; FStopLock
 * guards what TryNow and the destructor share with it.
 */
#include "MameOutputs.h"

#include "LogLimit.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "TcpServer.h"
#include "Text.h"

#ifndef _WIN32
#include <netdb.h>
#endif

namespace vx::net {

std::optional<THostPort> ParseHostPort(const std::string& pText) {
    const size_t colon = pText.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = pText.substr(0, colon);
    const std::string port = pText.substr(colon + 1);
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    int number = 0;
    for (const char c : port)
        number = c >= '0' && c <= '9' && number < 65536 ? number * 10 + (c - '0') : 65536;
    // An IPv6 address has colons of its own: it needs its brackets, and only it has them.
    if (host.empty() || port.empty() || number < 1 || number > 65535 ||
        host.find_first_of("[]") != std::string::npos || (host.find(':') != std::string::npos) != bracketed)
        return std::nullopt;
    return THostPort{host, static_cast<uint16_t>(number)};
}

TMameOutputs::TMameOutputs(THostPort pAddress, THandlers pHandlers)
    : FAddress(std::move(pAddress)), FHandlers(std::move(pHandlers)) {
    EnsureSocketsStarted();
    // Started last, when all the members that Run uses are built.
    FThread = std::thread([this] { Run(); });
}

// Handlers run on FThread, so none of them may destroy this object: the thread would have to join
// itself.
TMameOutputs::~TMameOutputs() {
    {
        std::lock_guard guard(FStopLock);
        FStop = true;
        // Under the lock, because the waiter lives on Read's stack and Read clears FWaiter under
        // the same lock before it goes.
        if (FWaiter) FWaiter->Wake();
    }
    FStopSignal.notify_all();
    FThread.join();
}

// An address, or a name looked up each time: the emulator may come and go with its host's address.
bool TMameOutputs::Resolve(sockaddr_storage& pOut) const {
    if (ParseAddress(FAddress.Host, FAddress.Port, pOut)) return true;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(FAddress.Host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    pOut = {};
    std::memcpy(&pOut, found->ai_addr, found->ai_addrlen);
    // getaddrinfo was given no service, so the port in its answer is not ours yet.
    reinterpret_cast<sockaddr_in&>(pOut).sin_port =
        htons(FAddress.Port); // at the same place in both families
    freeaddrinfo(found);
    return true;
}

void TMameOutputs::TryNow() {
    {
        std::lock_guard guard(FStopLock);
        FTryNow = true;
    }
    FStopSignal.notify_all();
}

bool TMameOutputs::Pause(int pMs) {
    std::unique_lock guard(FStopLock);
    // The condition is looked at before sleeping too, so a TryNow that came while no pause ran
    // ends the next one at once.
    FStopSignal.wait_for(guard, std::chrono::milliseconds(pMs), [this] { return FStop || FTryNow; });
    FTryNow = false;
    return !FStop;
}

void TMameOutputs::Log(const std::string& pKind, const std::string& pLine, int pPerSecond) {
    if (!FHandlers.Log) return;
    // pKind is the limit's key: game lines and output lines each have their own allowance.
    if (const std::string line = FLogLimit.Line(pKind, pLine, pPerSecond); !line.empty()) FHandlers.Log(line);
}

void TMameOutputs::LinkLog(const std::string& pKind, const std::string& pLine) {
    if (!FHandlers.Log) return;
    if (const std::string line = FLinkLog.Line(pKind, pLine, kLinkLinesPerMinute); !line.empty())
        FHandlers.Log(line);
}

void TMameOutputs::Run() {
    using TClock = std::chrono::steady_clock;
    const std::string& host = FAddress.Host;
    const std::string where =
        (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(FAddress.Port);
    // Failed attempts wait 250, 500, then 1000 ms each time.
    int pause = kFirstPauseMs;
    // One "no emulator" line for each stretch without a connection; the next connection clears it.
    bool told = false;
    while (!FStop) {
        sockaddr_storage address;
        const socket_t s = Resolve(address) ? socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP) : kNoSocket;
        if (s != kNoSocket && ConnectWithin(s, address, 1000)) {
            LinkLog("connected", "MAME outputs: connected to " + where);
            told = false;
            const TClock::time_point since = TClock::now();
            const bool spoke = Read(s);
            CloseSocket(s);
            if (FStop) break;
            if (spoke) {
                LinkLog("went", "MAME outputs: the emulator at " + where + " went away");
            } else {
                LinkLog("foreign", "MAME outputs: " + where +
                                       " speaks no MAME output protocol (a line of more than " +
                                       std::to_string(kForeignLine / 1024) +
                                       " KiB, or bytes no text holds): closed; trying again");
                // A peer of another protocol gets the longest wait at once, however long its
                // connection lasted.
                pause = kLongestPauseMs;
            }
            // A change still held back belongs to the link that just ended; kept, it could be told
            // after the stop below.
            FPendingGame.reset();
            if (!FGame.empty()) GameChanged({});
            // Only a connection of five seconds or more starts the pauses over; a peer that
            // accepts and closes at once lets them keep growing.
            if (spoke && TClock::now() - since >= std::chrono::milliseconds(kSettledMs))
                pause = kFirstPauseMs;
        } else {
            if (s != kNoSocket) CloseSocket(s);
            if (!told) LinkLog("none", "MAME outputs: no emulator at " + where + " yet; trying again");
            told = true;
        }
        if (!Pause(pause)) break;
        pause = std::min(pause * 2, kLongestPauseMs);
    }
}

bool TMameOutputs::Read(socket_t pSocket) {
    TSocketWaiter waiter(pSocket);
    {
        std::lock_guard guard(FStopLock);
        // If the stop came before FWaiter was set, the destructor had nothing to wake; this check
        // keeps the thread from waiting on regardless.
        if (FStop) return true;
        FWaiter = &waiter;
    }
    std::string pending;
    bool overlong = false, foreign = false;
    size_t lineLength = 0;
    char buf[4096];
    while (!FStop && !foreign) {
        const long n = RecvSome(pSocket, buf, sizeof buf);
        if (n == 0 || (n < 0 && !WouldBlock(LastSocketError()))) break;
        if (n < 0) {
            // The wait is given the time left of a held-back game change, or -1 with none held;
            // the call after it tells the change if it is due.
            waiter.Wait(false, GameDue());
            GameDue();
            continue;
        }
        for (long i = 0; i < n && !foreign; ++i) {
            const auto c = static_cast<unsigned char>(buf[i]);
            if (c == '\r' || c == '\n') {
                if (overlong)
                    ++FDropped;
                else if (!pending.empty())
                    Line(pending);
                pending.clear();
                overlong = false;
                lineLength = 0;
                continue;
            }
            // lineLength counts on after pending is full: a line of 1025 to 4096 bytes is only
            // dropped, and byte 4097 ends the connection. Bytes from 0x80 up are taken as text.
            foreign = (c < 0x20 && c != '\t') || c == 0x7F || ++lineLength > kForeignLine;
            if (foreign) {
                ++FDropped;
            } else if (pending.size() < kMaxLine) {
                pending.push_back(static_cast<char>(c));
            } else {
                overlong = true;
            }
        }
    }
    std::lock_guard guard(FStopLock);
    FWaiter = nullptr;
    return !foreign;
}

void TMameOutputs::GameChanged(const std::string& pGame) {
    FGameTold = std::chrono::steady_clock::now();
    if (FHandlers.Game) FHandlers.Game(FGame = pGame);
}

int TMameOutputs::GameDue() {
    if (!FPendingGame) return -1;
    const auto left = std::chrono::milliseconds(kGameGapMs) - (std::chrono::steady_clock::now() - FGameTold);
    // Rounded up, so a rest of 0.4 ms counts as 1 and the change is not told before the gap is
    // over.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    if (ms > 0) return static_cast<int>(ms);
    const std::string game = *FPendingGame;
    FPendingGame.reset();
    // A stop and a restart of the same game within one gap end where they began, so the handler
    // hears nothing.
    if (game != FGame) GameChanged(game);
    return -1;
}

// The outputs are told in the debug log, twenty a second at most: a game's lamps can change far
// faster than anyone reads. A flood of game changes applies a few profiles a second, the last
// one of each gap.
void TMameOutputs::Line(const std::string& pLine) {
    const size_t equals = pLine.find('=');
    const std::string name = Trimmed(pLine.substr(0, equals));
    // Only the first "=" splits: "a = b = c" is the output "a" with the value "b = c".
    const std::string value = equals == std::string::npos ? "" : Trimmed(pLine.substr(equals + 1));
    if (equals == std::string::npos || name.empty() || name.find_first_of(" \t") != std::string::npos) {
        ++FDropped;
        return;
    }
    if (name == "mame_start" || name == "mame_stop") {
        // mame_stop stops the game whatever its value, and so does a mame_start without one.
        const std::string game = name == "mame_start" ? value : "";
        Log("game", game.empty() ? "MAME outputs: the game stopped" : "MAME outputs: game " + SafeText(game),
            5);
        // Takes the place of a change still waiting, which is how the last one of a gap wins.
        FPendingGame = game;
        GameDue();
        return;
    }
    Log("output", "MAME output: " + SafeText(name) + " = " + SafeText(value), 20);
    if (FHandlers.Output) FHandlers.Output(name, value);
}

} // namespace vx::net
