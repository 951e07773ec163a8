// The handshake, the frame reader and everything behind them, over a real loopback connection:
// each input is what one peer sends before it half-closes. The server runs for the whole
// session, so a fault that only shows across connections (held buttons, queues) is found too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "LogBackend.h"
#include "Settings.h"
#include "Sockets.h"
#include "VexlaronCore.h"
#include "VexlaronWebSocketServer.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

vx::TWebSocket& Server() {
    // One core and one server for the whole session, over a backend that prints nothing.
    static vx::TLogBackend backend([](const std::string&) {});
    static vx::TVexlaronCore core(backend, backend);
    static vx::TWebSocket* server = [] {
        {
            std::lock_guard guard(core.VarsLock());
            core.Vars.GunConfig[1].KeyMap[1] = 1; // a mouse button among the keys
            core.Vars.AbsScaleX = 65535.0 / 1919.0;
            core.Vars.AbsScaleY = 65535.0 / 1199.0;
        }
        vx::TLinkOptions options = vx::DefaultSettings().App.Link;
        options.AllowedOrigins = {"http://a.example"};
        options.MaxClients = 4;
        return new vx::TWebSocket(core, 0, options);
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t pSize) {
    const uint16_t port = Server().Port();
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return 0;
    }
    timeval limit{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    for (size_t sent = 0; sent < pSize;) {
        const ssize_t n = send(s, pData + sent, pSize - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(s, SHUT_WR);
    // Until the server has handled all of it and closed; replies are read and dropped.
    char buf[4096];
    while (recv(s, buf, sizeof buf, 0) > 0) {
    }
    close(s);
    return 0;
}
