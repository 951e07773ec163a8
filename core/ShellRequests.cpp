/*
 * Forwards the core's requests to the callbacks installed in FShell, testing each first because
 * calling an empty std::function throws std::bad_function_call.
 */
#include "VexlaronCore.h"

namespace vx {

void TVexlaronCore::WriteWebSockMsg(const std::string& pMsg) {
    if (FShell.WriteWebSockMsg) FShell.WriteWebSockMsg(pMsg);
}

void TVexlaronCore::WriteWebSockMsgTo(uint64_t pClient, const std::string& pMsg) {
    if (FShell.WriteWebSockMsgTo) FShell.WriteWebSockMsgTo(pClient, pMsg);
}

void TVexlaronCore::AddLogLine(const std::string& pText) {
    if (FShell.AddLogLine) FShell.AddLogLine(pText);
}

void TVexlaronCore::RequestRepaint() {
    if (FShell.Repaint) FShell.Repaint();
}

void TVexlaronCore::RequestShowOverlay() {
    // With no callback the flag must stay as it was: were it set, OnScreenDown would turn buttons
    // up to 2 into mouse clicks for an overlay that never appeared.
    if (!FShell.ShowOverlay) return;
    Vars.OverlayShowing = true;
    FShell.ShowOverlay();
}

void TVexlaronCore::RequestHideOverlay() {
    if (!FShell.HideOverlay) return;
    Vars.OverlayShowing = false;
    FShell.HideOverlay();
}

void TVexlaronCore::RequestAimChanged() {
    if (FShell.AimChanged) FShell.AimChanged();
}

void TVexlaronCore::RequestOverlayUpdate() {
    if (Vars.OverlayShowing && FShell.OverlayChanged) FShell.OverlayChanged();
}

} // namespace vx
