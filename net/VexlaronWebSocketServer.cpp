#include "VexlaronWebSocketServer.h"

#include <chrono>
#include <thread>

#include "ProcessGunMsgUnit1.h"
#include "ShellRequests.h"
#include "VexlaronVariables.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx {

std::string ToAnsi(const std::u32string& pText) {
#ifdef _WIN32
    std::wstring wide;
    for (char32_t c : pText) {
        if (c < 0x10000) {
            wide.push_back(static_cast<wchar_t>(c));
        } else {
            c -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                      static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(),
                        n, "?", nullptr);
    return out;
#else
    std::string out;
    out.reserve(pText.size());
    for (char32_t c : pText)
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
#endif
}

TWebSocket::TWebSocket(int pPort, std::vector<std::string> pAllowedOrigins)
    : FServer(std::make_unique<net::TWebSocketServer>()) {
    FServer->DefaultPort = static_cast<uint16_t>(pPort & 0xFFFF);
    FServer->AllowedOrigins = std::move(pAllowedOrigins);
    FServer->OnExecute = [this](net::TTcpConnection& c) { ServerExecute(c); };
    FServer->OnConnect = [this](net::TTcpConnection& c) { ServerConnect(c); };
    FServer->OnDisconnect = [this](net::TTcpConnection& c) { ServerDisconnect(c); };
    FServer->Activate();
    std::lock_guard guard(VarsLock());
    ShellRequests().WriteWebSockMsg = [this](const std::string& m) { WriteWebSockMsg(m); };
}

// Called without VarsLock held: connection threads need it to finish their last message.
TWebSocket::~TWebSocket() {
    FServer->Deactivate();
    {
        std::lock_guard guard(VarsLock());
        ShellRequests().WriteWebSockMsg = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
}

void TWebSocket::WriteWebSockMsg(const std::string& pMsg) {
    if (!FServer->Active()) return;
    std::lock_guard guard(FServer->ConnectionsLock());
    for (const auto& conn : FServer->Connections())
        if (conn->SocketOpen()) net::WriteTextMessage(*conn, pMsg);
}

void TWebSocket::ServerConnect(net::TTcpConnection&) {
    std::lock_guard guard(VarsLock());
    ++FClients;
    AddLogLine("Client connected");
}

// When the last client leaves, whatever it still held is released as controller 1 would
// release it, so a headset that drops mid-press leaves no key or button down.
void TWebSocket::ServerDisconnect(net::TTcpConnection&) {
    std::lock_guard guard(VarsLock());
    AddLogLine("Client disconnected");
    if (--FClients == 0) ReleaseHeldButtons();
}

void TWebSocket::ServerExecute(net::TTcpConnection& pConn) {
    pConn.CheckForDataOnSource(10);
    const std::u32string text = net::ReadTextMessage(pConn);
    if (!text.empty()) ProcessGunMsg(ToAnsi(text));
}

} // namespace vx
