#include "SwayWorkArea.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace vx {

namespace {

// A message is this, its payload's length and its type (both in the machine's byte order), then
// the payload; a reply is the same, of the same type.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kHeader = sizeof kMagic + 8;
constexpr uint32_t kGetWorkspaces = 1, kGetTree = 4;
constexpr uint32_t kMaxReply = 1 << 20;

using TClock = std::chrono::steady_clock;

bool ReadAll(int pFd, char* pTo, size_t pSize, TClock::time_point pDeadline) {
    while (pSize) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pDeadline - TClock::now());
        pollfd p{pFd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n = read(pFd, pTo, pSize);
        if (n <= 0) return false;
        pTo += n;
        pSize -= static_cast<size_t>(n);
    }
    return true;
}

// The payload of the reply to a message of pType without one; "" where sway gave none in time.
std::string Ask(const std::string& pSocket, uint32_t pType) {
    sockaddr_un address{};
    if (pSocket.empty() || pSocket.size() >= sizeof address.sun_path) return {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, pSocket.data(), pSocket.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    const auto deadline = TClock::now() + std::chrono::milliseconds(250);
    char header[kHeader];
    std::memcpy(header, kMagic, sizeof kMagic);
    const uint32_t none = 0;
    std::memcpy(header + sizeof kMagic, &none, 4);
    std::memcpy(header + sizeof kMagic + 4, &pType, 4);
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, header, kHeader, MSG_NOSIGNAL) == static_cast<ssize_t>(kHeader) &&
        ReadAll(fd, header, kHeader, deadline) && std::memcmp(header, kMagic, sizeof kMagic) == 0) {
        uint32_t size, type;
        std::memcpy(&size, header + sizeof kMagic, 4);
        std::memcpy(&type, header + sizeof kMagic + 4, 4);
        if (type == pType && size <= kMaxReply) {
            reply.resize(size);
            if (!ReadAll(fd, reply.data(), size, deadline)) reply.clear();
        }
    }
    close(fd);
    return reply;
}

// Whether a window below pNode (a node of the tree) is full screen.
bool HoldsFullScreen(const QJsonObject& pNode) {
    for (const char* list : {"nodes", "floating_nodes"})
        for (const QJsonValue child : pNode[QLatin1String(list)].toArray())
            if (child[QStringLiteral("fullscreen_mode")].toInt() > 0 || HoldsFullScreen(child.toObject()))
                return true;
    return false;
}

// The workspace named pName in the tree below pNode; an empty object where there is none.
QJsonObject WorkspaceNamed(const QJsonObject& pNode, const QString& pName) {
    if (pNode[QStringLiteral("type")].toString() == QLatin1String("workspace") &&
        pNode[QStringLiteral("name")].toString() == pName)
        return pNode;
    for (const QJsonValue child : pNode[QStringLiteral("nodes")].toArray())
        if (const QJsonObject found = WorkspaceNamed(child.toObject(), pName); !found.isEmpty()) return found;
    return {};
}

QJsonDocument AskJson(const std::string& pSocket, uint32_t pType) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Ask(pSocket, pType)));
}

} // namespace

// A full-screen window hides the bars: the overlay covers the whole output then, as it covers the
// game.
std::optional<QRect> SwayWorkArea(const std::string& pSocket, const QRect& pOutput) {
    for (const QJsonValue w : AskJson(pSocket, kGetWorkspaces).array()) {
        if (!w[QStringLiteral("visible")].toBool()) continue;
        const QJsonObject r = w[QStringLiteral("rect")].toObject();
        const QRect area(r[QStringLiteral("x")].toInt(), r[QStringLiteral("y")].toInt(),
                         r[QStringLiteral("width")].toInt(), r[QStringLiteral("height")].toInt());
        if (area.isEmpty() || !pOutput.contains(area)) continue;
        const QJsonObject workspace =
            WorkspaceNamed(AskJson(pSocket, kGetTree).object(), w[QStringLiteral("name")].toString());
        return HoldsFullScreen(workspace) ? pOutput : area;
    }
    return std::nullopt;
}

} // namespace vx
