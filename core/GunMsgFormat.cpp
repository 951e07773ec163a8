#include "GunMsgFormat.h"

#include <charconv>
#include <optional>

#include "VexlaronCore.h"

namespace vx {

namespace {

// The field of pLength characters from 1-based position pPos, cut short by the end of the text.
std::string_view Field(std::string_view pText, size_t pPos, size_t pLength) {
    if (pPos > pText.size()) return {};
    return pText.substr(pPos - 1, pLength);
}

// A field is an integer when it is decimal digits with an optional leading minus; anything else
// (the closing ';' falling inside it, blanks, a plus sign, letters) counts as -1.
int FieldValue(std::string_view pField) {
    int value = 0;
    const auto [end, ec] = std::from_chars(pField.data(), pField.data() + pField.size(), value);
    if (ec != std::errc{} || end != pField.data() + pField.size()) return -1;
    return value;
}

std::string Fixed3(double pValue) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, pValue, std::chars_format::fixed, 3);
    return ec == std::errc{} ? std::string(buf, end) : std::string("0.000");
}

} // namespace

TGunMsg TVexlaronCore::ParseGunMsg(std::string_view pText) {
    TGunMsg msg;
    Vars.MsgCount += 1;
    if (pText.empty() || pText.front() != '*' || pText.back() != ';') return msg;
    msg.WellFormed = true;

    const char id = pText.size() >= 2 ? pText[1] : 0;
    msg.Controller = (id >= '0' && id <= '9') ? id - '0' : -1;
    Vars.GunId = msg.Controller;

    if (pText.size() < 3) return msg;
    msg.Command = pText[2];
    switch (msg.Command) {
    case 'M':
        msg.X = FieldValue(Field(pText, 4, 4));
        msg.Y = FieldValue(Field(pText, 8, 4));
        break;
    case 'D':
    case 'U':
    case 'd':
    case 'u':
        msg.Button = FieldValue(Field(pText, 4, 2));
        break;
    default:
        break;
    }
    return msg;
}

// Built once for each change of the values it shows: the reply goes out on every request, the
// values change only with the settings. Caller holds VarsLock, which guards the cache too.
const std::string& TVexlaronCore::BuildConfigReply(int pGun) {
    if (pGun < 1 || pGun > kMaxGuns) pGun = kCursorGun;
    const TGunState& gun = Vars.GunState[pGun];
    // A gun on a monitor of its own is told the size that monitor reports; where it reports none,
    // the settings' size (100 cm where they say auto), never that of DisplayID's monitor.
    const auto size = [&](double pOwn, double pShared, bool pAuto) {
        if (!gun.OwnMonitor) return pShared;
        if (pOwn > 0) return pOwn;
        return pAuto ? kUnmeasuredMetres : pShared;
    };
    const TReplyShown now{Vars.ServerType,
                          size(gun.OwnScaleX, Vars.ScaleX, Vars.ScaleXAuto),
                          size(gun.OwnScaleY, Vars.ScaleY, Vars.ScaleYAuto),
                          Vars.RotZ,
                          Vars.CalibDist,
                          Vars.FPS};
    std::string& reply = FReply[pGun];
    if (FReplyShown[pGun] == now) return reply;
    FReplyShown[pGun] = now;
    reply = "{\"mt\" : 1, \"ServerType\": " + std::to_string(now.ServerType) +
            ", \"ScaleX\": " + Fixed3(now.ScaleX) + ", \"ScaleY\":" + Fixed3(now.ScaleY) +
            ", \"ScaleZ\":" + Fixed3(0.05) + ", \"RotX\": " + Fixed3(0.0) + ", \"RotY\": " + Fixed3(0.0) +
            ", \"RotZ\": " + Fixed3(now.RotZ) + ", \"CalibDist\": " + Fixed3(now.CalibDist) +
            ", \"FPS\":" + std::to_string(now.FPS) + " }";
    return reply;
}

const std::string& TVexlaronCore::ConfigReplyFor(const TMsgContext& pBy) {
    return BuildConfigReply(Vars.Players == TPlayers::Headsets ? pBy.Gun : kCursorGun);
}

std::array<std::string, kMaxGuns + 1> TVexlaronCore::ConfigReplies() {
    std::array<std::string, kMaxGuns + 1> replies;
    for (int g = 1; g <= kMaxGuns; ++g)
        replies[g] = BuildConfigReply(g);
    return replies;
}

void TVexlaronCore::ResendConfigReplies(const std::array<std::string, kMaxGuns + 1>& pBefore) {
    if (Vars.Players != TPlayers::Headsets) {
        if (const std::string& now = BuildConfigReply(kCursorGun); now != pBefore[kCursorGun])
            WriteWebSockMsg(now);
        return;
    }
    for (int g = 1; g <= kMaxGuns; ++g)
        if (const std::string& now = BuildConfigReply(g); now != pBefore[g] && Vars.GunPlayer[g] != kNoClient)
            WriteWebSockMsgTo(Vars.GunPlayer[g], now);
}

} // namespace vx
