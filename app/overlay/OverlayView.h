// What a toolkit's overlay window does for the presenter: its controls by their design names,
// repaints, showing and hiding, messages, and running work on its UI thread. Everything else the
// overlay does is the presenter's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Monitors.h"
#include "OverlayDesign.h"

namespace vx::overlay {

class TOverlayView {
public:
    virtual ~TOverlayView() = default;

    // A picture or label: where it is and how big, and its moves.
    virtual TBox Place(const char* pControl) const = 0;
    virtual void Move(const char* pControl, int pLeft, int pTop) = 0;
    virtual void SetVisible(const char* pControl, bool pVisible) = 0;
    virtual void SetText(const char* pControl, const std::string& pText) = 0;
    virtual void SetPanel(const char* pControl, const std::string& pCaption, uint32_t pColour) = 0;
    virtual bool Checked(const char* pControl) const = 0;
    virtual int SelectedRow(const char* pControl) const = 0;
    virtual void SetChecked(const char* pControl, bool pChecked) = 0;
    virtual void Select(const char* pControl, int pRow) = 0;
    virtual void AppendLine(const char* pControl, const std::string& pText) = 0;
    // Draws the box again; the whole window without one.
    virtual void Invalidate(const std::optional<TBox>& pBox) = 0;

    // Full screen on its monitor, above everything, without taking the focus; and away.
    virtual void ShowOverlay() = 0;
    virtual void HideOverlay() = 0;
    // Covers pMonitor when shown.
    virtual void PlaceOnMonitor(const TMonitorInfo& pMonitor) = 0;
    // Loads the picture at pPath into pControl, throwing with the cause when it cannot; makes
    // pGun's marker from gun 1's in pColour.
    virtual void LoadPicture(const char* pControl, const std::string& pPath) = 0;
    virtual void RecolourMarker(int pGun, uint32_t pColour) = 0;

    // The tray icon's tip, and a notification beside it where the desktop shows them.
    virtual void SetTrayTip(const std::string& pText) = 0;
    virtual void Notify(const std::string& pText) = 0;
    virtual void ShowMessage(const std::string& pText) = 0;
    // Ends the UI loop with the exit code.
    virtual void Quit(int pExitCode) = 0;
    // Runs pJob later on the UI thread; callable from any thread.
    virtual void Post(std::function<void()> pJob) = 0;
    // Calls the presenter's TargetTimerTimer once, pMs from now (or sooner, where an earlier ask
    // still waits). Nothing else wakes the overlay while nothing changes.
    virtual void TickIn(int pMs) = 0;
};

} // namespace vx::overlay
