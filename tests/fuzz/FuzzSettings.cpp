// The settings reader on any text: the INI parser, our number conversions, and the link settings
// that are parsed further (AllowFrom ranges, BindAddress).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "PeerFilter.h"
#include "Settings.h"
#include "TcpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t pSize) {
    vx::TConfiguration vars;
    vx::TAppSettings app;
    vx::ReadSettingsText(std::string(reinterpret_cast<const char*>(pData), pSize), vars, app);
    try {
        const vx::net::TPeerFilter filter(app.Link.AllowFrom);
        sockaddr_storage peer{};
        if (vx::net::ParseAddress("192.0.2.1", 0, peer)) filter.Allows(peer);
    } catch (const std::invalid_argument&) {
    }
    sockaddr_storage bind{};
    vx::net::ParseAddress(app.Link.BindAddress, 0, bind);
    return 0;
}
