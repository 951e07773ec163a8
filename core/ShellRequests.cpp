#include "ShellRequests.h"

#include "VexlaronVariables.h"

namespace vx {

TShellRequests& ShellRequests() {
    static TShellRequests requests;
    return requests;
}

void WriteWebSockMsg(const std::string& pMsg) {
    if (ShellRequests().WriteWebSockMsg) ShellRequests().WriteWebSockMsg(pMsg);
}

void WriteWebSockMsgTo(uint64_t pClient, const std::string& pMsg) {
    if (ShellRequests().WriteWebSockMsgTo) ShellRequests().WriteWebSockMsgTo(pClient, pMsg);
}

void AddLogLine(const std::string& pText) {
    if (ShellRequests().AddLogLine) ShellRequests().AddLogLine(pText);
}

void RequestRepaint() {
    if (ShellRequests().Repaint) ShellRequests().Repaint();
}

void RequestShowOverlay() {
    if (!ShellRequests().ShowOverlay) return;
    Vars.OverlayShowing = true;
    ShellRequests().ShowOverlay();
}

void RequestHideOverlay() {
    if (!ShellRequests().HideOverlay) return;
    Vars.OverlayShowing = false;
    ShellRequests().HideOverlay();
}

void RequestAimChanged() {
    if (ShellRequests().AimChanged) ShellRequests().AimChanged();
}

void RequestOverlayUpdate() {
    if (Vars.OverlayShowing && ShellRequests().OverlayChanged) ShellRequests().OverlayChanged();
}

} // namespace vx
