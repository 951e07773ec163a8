// Who may play: the aim server's part. A client from another machine that the player has not
// allowed waits: it is answered its configuration requests, and nothing else it sends is acted
// on, until the player allows it (then it is remembered) or says no; it waits a minute at most.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <optional>

#include "PeerFilter.h"
#include "VexlaronWebSocketServer.h"

namespace vx {

namespace {

// The token a headset page presents: /headset?token=...
std::string TokenOf(const net::THttpRequest& pRequest) {
    const size_t query = pRequest.Target.find('?');
    if (query == std::string::npos) return {};
    std::string_view rest = std::string_view(pRequest.Target).substr(query + 1);
    // Walks the pairs between the & signs and takes the first token: "?v=2&token=abc" gives "abc".
    // The value needs no percent-decoding, since NewToken's alphabet is URL-safe.
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        if (pair.rfind("token=", 0) == 0) return std::string(pair.substr(6));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return {};
}

bool IsHeadsetPage(const net::THttpRequest& pRequest) {
    return std::string_view(pRequest.Target).substr(0, pRequest.Target.find('?')) == net::kHeadsetPath;
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

} // namespace

// On the connection's thread, before it is counted among the clients. The entry that let it in
// is kept for it, so that forgetting the entry closes it.
bool TWebSocket::MayPlay(const net::TTcpConnection& pConn, const net::THttpRequest& pRequest) {
    // This machine's own clients need no entry and get none in FAllowedBy, so Forget does not
    // close them.
    if (net::IsLoopback(pConn.PeerAddress())) return true;
    std::lock_guard guard(FCore.VarsLock());
    // A headset page is judged by its token alone: without a known one it is not let in here, even
    // from an allowed address.
    if (IsHeadsetPage(pRequest)) {
        const std::string token = TokenOf(pRequest);
        if (!FAllowed.HasToken(token)) return false;
        FAllowedBy[pConn.Id] = net::TAllowedList::TokenKey(token);
        return true;
    }
    if (!FAllowed.HasAddress(pConn.PeerHost())) return false;
    FAllowedBy[pConn.Id] = pConn.PeerHost();
    return true;
}

// Caller holds VarsLock.
void TWebSocket::StartWaiting(net::TTcpConnection& pConn, bool pPage) {
    TWaitingClient& waiting = FWaiting[pConn.Id];
    waiting.Address = pConn.PeerHost();
    waiting.Page = pPage;
    if (pPage) waiting.Code = net::TAllowedList::NewCode();
    LogAboutPeer(net::PeerGroup(pConn.PeerAddress()) + " asks", 3,
                 "A headset at " + waiting.Address + " asks to play" +
                     (pPage ? " (its page shows the code " + waiting.Code + ")" : std::string()) +
                     ": allow it at http://localhost:" + std::to_string(Port()) + "/ on this machine");
    TellAsking();
    {
        // FWatchLock is taken inside VarsLock, the order the watching thread keeps too; the flag
        // makes that thread work out its next deadline anew.
        std::lock_guard watch(FWatchLock);
        FWatchChanged = true;
    }
    FWatchSignal.notify_all();
}

// A waiting client's message: a configuration request is answered to it alone (a headset page
// learns its code behind it); nothing else is acted on. Caller holds VarsLock.
void TWebSocket::WaitingMessage(net::TTcpConnection& pConn, const std::string& pMessage) {
    // The shape is '*', one character, 'C', and ';' at the end, as in "*1C;"; the size test comes
    // first so that index 2 exists.
    const bool configRequest =
        pMessage.size() > 3 && pMessage.front() == '*' && pMessage.back() == ';' && pMessage[2] == 'C';
    if (!configRequest || !ConfigRequestAllowed(pConn)) return;
    // Answered for controller 1, whichever controller the message names.
    WriteWebSockMsgTo(pConn.Id, FCore.ConfigReplyFor(FCore.ContextOf(pConn.Id, 1)));
    TWaitingClient& waiting = FWaiting.at(pConn.Id);
    // Repeated configuration requests bring the code once.
    if (waiting.Page && !waiting.CodeTold) {
        WriteWebSockMsgTo(pConn.Id, "{\"mt\": 5, \"code\": \"" + waiting.Code + "\"}");
        waiting.CodeTold = true;
    }
}

// pAsking is called with VarsLock held, as in Allow and Deny, so it must not wait for a thread
// that needs that lock.
void TWebSocket::OnAsking(std::function<void(const std::vector<TAskingHeadset>&)> pAsking) {
    std::lock_guard guard(FCore.VarsLock());
    FAsking = std::move(pAsking);
}

// Reads FWaiting without locking, so the caller holds VarsLock. The times ride along just for the
// sort, which puts the longest wait first.
std::vector<TAskingHeadset> TWebSocket::Asking() const {
    std::vector<std::pair<std::chrono::steady_clock::time_point, TAskingHeadset>> byTime;
    for (const auto& [id, w] : FWaiting)
        byTime.push_back({w.Since, {id, w.Address, w.Code}});
    std::sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TAskingHeadset> asking;
    for (auto& [since, a] : byTime)
        asking.push_back(std::move(a));
    return asking;
}

void TWebSocket::TellAsking() {
    if (FAsking) FAsking(Asking());
}

// Takes ConnectionsLock, here inside VarsLock; taking the two the other way round could deadlock.
// Null means the connection has gone from the server's list.
net::TConnectionPtr TWebSocket::ConnectionOf(uint64_t pId) const {
    std::lock_guard list(FServer->ConnectionsLock());
    for (const net::TConnectionPtr& c : FServer->Connections())
        if (c->Id == pId) return c;
    return nullptr;
}

// The headset page is given a token to keep, which lets it in from any address later; a client
// of the protocol is known again by its address.
bool TWebSocket::Allow(uint64_t pId) {
    std::lock_guard guard(FCore.VarsLock());
    const auto waiting = FWaiting.find(pId);
    const net::TConnectionPtr conn = waiting == FWaiting.end() ? nullptr : ConnectionOf(pId);
    // The player may answer after the headset has left: then nothing is remembered.
    if (!conn || !conn->SocketOpen()) return false;
    net::TAllowedHeadset entry;
    entry.When = NowText();
    std::string token;
    if (waiting->second.Page) {
        // The token itself exists in this call alone; the list keeps its hash, so the message
        // below is the page's one chance to learn it.
        token = net::TAllowedList::NewToken();
        entry.By = net::TAllowedHeadset::TBy::Token;
        entry.Key = net::TAllowedList::TokenKey(token);
        entry.Name = "headset page at " + waiting->second.Address + ", code " + waiting->second.Code;
    } else {
        entry.By = net::TAllowedHeadset::TBy::Address;
        entry.Key = waiting->second.Address;
        entry.Name = "client at " + waiting->second.Address;
    }
    std::string error;
    if (!FAllowed.Add(entry, error))
        FCore.AddLogLine("Warning: " + FAllowed.File() + " cannot be written (" + error +
                         "): the headset is allowed until the program ends");
    FAllowedBy[pId] = entry.Key;
    FWaiting.erase(waiting);
    FServer->Allowed(*conn);
    FCore.AddLogLine("Allowed to play: " + entry.Name);
    // An empty token marks a client that is no page: it gets no message and does not join
    // FHeadsets.
    if (!token.empty()) {
        WriteWebSockMsgTo(pId, "{\"mt\": 5, \"allowed\": true, \"token\": \"" + token + "\"}");
        FHeadsets.Joined(pId);
    }
    // TellHeadsets comes after this, so that what it reports includes any change the arrival made.
    FCore.PlayerArrived(pId, conn->PeerText());
    TellHeadsets();
    TellAsking();
    return true;
}

bool TWebSocket::Deny(uint64_t pId) {
    std::lock_guard guard(FCore.VarsLock());
    const auto waiting = FWaiting.find(pId);
    const net::TConnectionPtr conn = waiting == FWaiting.end() ? nullptr : ConnectionOf(pId);
    if (!conn) return false;
    // Sent before Disconnect, or the page would not learn why it was closed. No entry is written,
    // so the same headset may ask again later.
    if (waiting->second.Page) WriteWebSockMsgTo(pId, "{\"mt\": 5, \"denied\": true}");
    FCore.AddLogLine("Not allowed to play: the headset at " + waiting->second.Address);
    FWaiting.erase(waiting);
    conn->Disconnect();
    TellAsking();
    return true;
}

std::vector<net::TAllowedHeadset> TWebSocket::AllowedHeadsets() const {
    std::lock_guard guard(FCore.VarsLock());
    return FAllowed.Entries();
}

bool TWebSocket::Forget(const std::string& pKey) {
    std::lock_guard guard(FCore.VarsLock());
    const auto& entries = FAllowed.Entries();
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const net::TAllowedHeadset& e) { return e.Key == pKey; });
    if (at == entries.end()) return false;
    // A copy, because Remove erases the element that at points to, and the name and key are needed
    // after it.
    const net::TAllowedHeadset entry = *at;
    std::string error;
    if (!FAllowed.Remove(static_cast<size_t>(at - entries.begin()), error))
        FCore.AddLogLine("Warning: " + FAllowed.File() + " cannot be written (" + error +
                         "): the headset stays forgotten until the program ends");
    FCore.AddLogLine("No longer allowed to play: " + entry.Name);
    // Whoever it let in leaves with it.
    for (const auto& [id, key] : FAllowedBy)
        if (key == entry.Key)
            if (const net::TConnectionPtr conn = ConnectionOf(id)) conn->Disconnect();
    return true;
}

void TWebSocket::ForgetAll() {
    // Walks a copy, since Forget erases from the list and takes VarsLock itself.
    for (const net::TAllowedHeadset& e : AllowedHeadsets())
        Forget(e.Key);
}

bool TWebSocket::Form(const net::TPageRequest& pRequest, const std::map<std::string, std::string>& pFields) {
    const auto field = [&](const char* pName) {
        const auto f = pFields.find(pName);
        return f == pFields.end() ? std::string() : f->second;
    };
    const auto id = [&] {
        uint64_t value = 0;
        const std::string text = field("id");
        // Text that is no number, or one too large, leaves value at 0, which is kNoClient; digits
        // followed by other text count as far as they go.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    if (pRequest.Path == "/allow")
        Allow(id());
    else if (pRequest.Path == "/deny")
        Deny(id());
    else if (pRequest.Path == "/forget")
        Forget(field("key"));
    else
        return false;
    // True says the path was one of these, not that the action succeeded: an id no longer waiting
    // also ends here.
    return true;
}

// Wakes when the first waiting client's time is up (or the waiting change), never while no one
// waits.
void TWebSocket::CloseWhoWaitedTooLong() {
    std::unique_lock watch(FWatchLock);
    while (!FWatchStop) {
        // Cleared before the scan: a change that comes after it sets the flag again, and the wait
        // below returns at once.
        FWatchChanged = false;
        std::optional<std::chrono::steady_clock::time_point> next;
        std::vector<uint64_t> expired;
        {
            // StartWaiting takes FWatchLock while VarsLock is held, so this thread must let go of
            // it before asking for VarsLock, or the two could deadlock. watch.lock() at the end of
            // the block follows the same order.
            watch.unlock();
            std::lock_guard guard(FCore.VarsLock());
            const auto now = std::chrono::steady_clock::now();
            for (const auto& [id, w] : FWaiting) {
                // With FWaitMs at 60000, clients that came at 0 s and 20 s give next = 60 s; the
                // scan then closes the first and sets next to 80 s.
                const auto due = w.Since + std::chrono::milliseconds(FWaitMs);
                if (due <= now)
                    expired.push_back(id);
                else if (!next || due < *next)
                    next = due;
            }
            // Erasing happens in a second loop because it would invalidate the iterator of the
            // first.
            for (const uint64_t id : expired) {
                FCore.AddLogLine("The headset at " + FWaiting[id].Address + " waited " +
                                 std::to_string(FWaitMs / 1000) + " s and was not allowed: closed");
                if (const net::TConnectionPtr conn = ConnectionOf(id)) conn->Disconnect();
                FWaiting.erase(id);
            }
            if (!expired.empty()) TellAsking();
            watch.lock();
        }
        // The predicate covers wakes without cause and a stop or change signalled while the lock
        // was free.
        const auto woken = [this] { return FWatchStop || FWatchChanged; };
        if (next)
            FWatchSignal.wait_until(watch, *next, woken);
        else
            FWatchSignal.wait(watch, woken);
    }
}

} // namespace vx
