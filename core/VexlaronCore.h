// The core the program owns: the control state (Vars) and its lock, what every client message does
// to it, and the ports it acts through: the desktop's input, the virtual joysticks, and the
// shell's requests (replies to clients, the overlay's changes). A program builds one; so does
// each test, with recording ports.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DesktopInput.h"
#include "GunMsgFormat.h"
#include "PointerOutput.h"
#include "ShellRequests.h"
#include "VexlaronVariables.h"
#include "vJoyIF.h"

namespace vx {

class TVexlaronCore {
public:
    // The ports outlive the core. The control state starts as a fresh program has it.
    TVexlaronCore(TDesktopInput& pInput, TvJoyFeeder& pJoysticks);
    TVexlaronCore(const TVexlaronCore&) = delete;
    TVexlaronCore& operator=(const TVexlaronCore&) = delete;

    // The control state. Its configuration is replaced whole, under VarsLock, at a profile switch
    // or a reload; its run-time fields change under VarsLock.
    TVexlaronVariables Vars;
    // Message handling holds it for a whole message; UI handlers take it to touch run-time fields.
    // Taken before the server's connection-list lock.
    std::mutex& VarsLock() { return FLock; }

    TDesktopInput& Input() { return FInput; }
    TvJoyFeeder& Joysticks() { return FJoysticks; }

    // The layers fill their own members; install and remove them under VarsLock.
    TShellRequests& ShellRequests() { return FShell; }

    // --- Messages (callers of the ...Locked forms and of everything below hold VarsLock) ---

    // Takes VarsLock for the whole message, so messages from different connections never overlap.
    // pClient is the connection the text came from: its presses are held in its name.
    void ProcessGunMsg(std::string_view pText, TClientId pClient = kNoClient);
    void ProcessGunMsgLocked(std::string_view pText, TClientId pClient = kNoClient);
    // Releases what pClient still holds, each press the way it was made (an on-screen mouse click
    // as a mouse release, a button through its controller's release), without counting a message.
    // For a client that left mid-press.
    void ReleaseHeldButtons(TClientId pClient);
    // The same for every client: at shutdown, and before the settings change under their presses.
    void ReleaseAllHeldButtons();

    // Counts the text in MsgCount and, when well formed, sets GunId to the message's controller.
    TGunMsg ParseGunMsg(std::string_view pText);
    // The configuration reply for pGun's headset, with the size of the monitor that gun aims at
    // (every gun's but one of its own is DisplayID's); '.' is the decimal point whatever the
    // process locale.
    const std::string& BuildConfigReply(int pGun = kCursorGun);
    // The reply the headset pBy came from gets: its gun's where each headset is a player, gun 1's
    // where one headset drives every gun (the reply then goes to every client).
    const std::string& ConfigReplyFor(const TMsgContext& pBy);
    // Each headset told again where its reply changed since pBefore (ConfigReplies()): where each
    // headset is a player, the one that has the gun; otherwise every client, of gun 1's.
    std::array<std::string, kMaxGuns + 1> ConfigReplies();
    void ResendConfigReplies(const std::array<std::string, kMaxGuns + 1>& pBefore);

    // --- Players ---

    // The gun a message drives. Players = hands: controller n is gun n while there is a gun n, and
    // every other controller drives the cursor's gun without owning it. Players = headsets: the
    // client's controller 1 owns the client's gun; anything else, or a client without a gun,
    // drives no gun (Gun 0).
    TMsgContext ContextOf(TClientId pClient, int pController) const;
    // Players = headsets: each client that completes its handshake is a player and takes the
    // lowest free gun; one that finds none waits, and takes the lowest gun freed, the one waiting
    // longest first. Returns the gun pClient now has, 0 when every gun is taken (it is answered
    // but drives nothing). Says in the debug log which gun the player at pAddress got.
    int PlayerArrived(TClientId pClient, const std::string& pAddress);
    // After its presses were released: its gun goes to the player waiting longest, or is free.
    void PlayerLeft(TClientId pClient);
    // A headset back on a new link (pTo, at pAddress) while its old one (pFrom) is dead: the old
    // link's presses were released, and its gun is pTo's at once. Returns that gun, 0 for none.
    int PlayerCameBack(TClientId pFrom, TClientId pTo, const std::string& pAddress);
    // Its presses let go (pTo's own release of one of them sends nothing again), then its gun
    // pTo's as PlayerCameBack gives it.
    void TakeOver(TClientId pFrom, TClientId pTo, const std::string& pAddress);
    // Whether pText releases a button that pClient holds under the same controller number.
    bool ReleasesAPressOf(std::string_view pText, TClientId pClient) const;
    // Whether pClient has a gun or holds a pressed button: a client that does keeps its place.
    bool HoldsAnything(TClientId pClient) const;
    // Whether pClient holds a pressed button.
    bool HoldsAPress(TClientId pClient) const;
    // A reply for the client a message came from: to that client alone when each headset is a
    // player of its own, to every client otherwise (one headset, or several watching one game).
    void Reply(const TMsgContext& pBy, const std::string& pText);

    // --- Pointer output: a gun's aim in desktop pixels becomes an absolute or relative mouse
    // move, a cursor placement, or the axes of the gun's virtual joystick ---

    // The monitor pGun aims at, in desktop pixels: its own (DisplayID_<gun>), or DisplayID's.
    TRect MonitorOf(int pGun) const;
    // Where a gun's aim goes: the desktop's cursor (the mouse modes), an absolute pointer device of
    // its own, its joystick's axes where the desktop has a single pointer, or nowhere.
    TAimDevice AimDeviceOf(int pGun);
    // pBy.Gun's pointer to x, y.
    void MovePointer(const TMsgContext& pBy, int x, int y);
    void MouseButtonDown(const TMsgContext& pBy, int x, int y, int b);
    void MouseButtonUp(const TMsgContext& pBy, int x, int y, int b);
    // Mouse button b (1..3; anything else injects nothing) of pGun's pointer, without a move.
    void InjectMouseButton(int pGun, int b, bool pDown);
    // The axes of pBy.Gun's joystick, for the gun's own controller only.
    void SetJoyAxes(const TMsgContext& pBy, int x, int y);
    // The cursor's gun: relative motion restarts at the monitor's centre, or at its aim.
    void RecentreRelative();
    void WarpToAim();
    // Relative motion starts again at the next aim: the pointer is placed there and moves from it.
    void RestartRelativeMotion();

    // --- Button output: every press is held by its client and controller, the way it was made;
    // an output goes up when the last of its holders lets go ---

    // What gun pGun's button n produces now: its joystick's button, or its key map's key or mouse
    // button; nothing for a gun whose buttons reach no device.
    TOutput ButtonOutputOf(int pGun, int n) const;
    // Press and release handling: the menu button, the circle, and for the gun's own controller
    // the gun's output. pBy.Gun's row of ButtonState shows the press.
    void GunButtonDown(const TMsgContext& pBy, int n);
    void GunButtonUp(const TMsgContext& pBy, int n);
    // The output of pBy's press of button n goes up now, while the press itself stays held with no
    // output: its own release later lets go of nothing.
    void ReleaseOutputNow(const TMsgContext& pBy, int n);
    // An output pressed and let go on behalf of pBy (a mouse button moves pBy.Gun's pointer to its
    // aim first, held or not), injected only when no one else holds it already or still.
    void PressOutput(const TMsgContext& pBy, int n, THeldButton::TPath pPath, const TOutput& pOutput);
    void ReleaseOutput(const TMsgContext& pBy, const TOutput& pOutput);
    // The press pBy holds on button n, taken out of the record; nothing when it holds none.
    std::optional<THeldButton> LetGo(const TMsgContext& pBy, int n);
    const THeldButton* HeldBy(const TMsgContext& pBy, int n) const;
    void SendKeyScan(bool up, uint32_t vk, int pGun = kCursorGun);

    // --- The shell's requests; each does nothing until a layer supplies it ---

    void WriteWebSockMsg(const std::string& pMsg);
    void WriteWebSockMsgTo(uint64_t pClient, const std::string& pMsg);
    void AddLogLine(const std::string& pText);
    void RequestRepaint();
    // Show and hide change OverlayShowing before they return, so the rest of the message being
    // handled already sees the new state; the window work itself is posted.
    void RequestShowOverlay();
    void RequestHideOverlay();
    // Only while the crosshair is on: nothing else follows the aim while the overlay is hidden.
    void RequestAimChanged();
    // While the overlay shows; nothing while it is hidden. The overlay then draws what changed: it
    // wakes for nothing else.
    void RequestOverlayUpdate();

private:
    // Pointer output.
    void InjectMouse(int pGun, int32_t dx, int32_t dy, uint32_t pFlags);
    int Aspect43X(int pGun, int x) const;
    void KeepOnTheMonitor(int pGun, int& x, int& y) const;
    void AbsoluteMove(int pGun, int x, int y);
    void MoveCursor(const TMsgContext& pBy, int x, int y);
    // Button output.
    bool IsMenuButton(int n) const;
    bool Held(const TOutput& pOutput) const;
    void Inject(const TMsgContext& pBy, const TOutput& pOutput, bool pDown);
    void MoveToAim(const TMsgContext& pBy, const TOutput& pOutput);
    // Message handling.
    void Log(const char* pText, int n);
    void OffTheScreen(TGunState& pGun);
    void Aim(const TMsgContext& pBy, const TGunMsg& p);
    bool BesideTheArea(const TMsgContext& pBy, int n) const;
    std::vector<TOutsidePress>::iterator OutsidePressOf(const TMsgContext& pBy, int n);
    void Calibrate(const TMsgContext& pBy);
    bool OnScreenDown(const TMsgContext& pBy, int n);
    void ReleaseClick(const TMsgContext& pBy, int n);
    bool OnScreenUp(const TMsgContext& pBy, int n);
    void OffScreenDown(const TMsgContext& pBy, int pField);
    void OffScreenUp(const TMsgContext& pBy, int pField);
    bool ReleasedAlready(const TMsgContext& pBy, std::initializer_list<int> pIndexes);
    void ForgetRelease(const TMsgContext& pBy, std::initializer_list<int> pIndexes);
    void CheckMenuHold();
    // Players.
    void Give(int pGun, TClientId pClient, const std::string& pAddress);
    int GunOf(TClientId pClient) const;

    // The ports under the names of the operations the procedures call. Injection is per gun: the
    // records of every gun's aim, buttons and keys go through here, so a desktop with a pointer
    // device per gun can keep the guns apart (gun 1's are plain SendInput).
    uint32_t SendGunInput(int pGun, const TInput& pInput);
    uint32_t MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord);
    bool HasGunPointer(int pGun) { return FInput.HasGunPointer(pGun); }
    bool SetCursorPos(int32_t px, int32_t py) { return FInput.SetCursorPos(px, py); }
    bool GetCursorPos(TPoint* pPoint);
    uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) {
        return FInput.MapVirtualKeyW(pCode, pMapType);
    }
    uintptr_t GetMessageExtraInfo() { return FInput.GetMessageExtraInfo(); }
    uint32_t GetTickCount() { return FInput.GetTickCount(); }
    bool SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) { return FJoysticks.SetBtn(pValue, rID, nBtn); }
    bool SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) {
        return FJoysticks.SetAxis(pValue, rID, pAxis);
    }

    TDesktopInput& FInput;
    TvJoyFeeder& FJoysticks;
    TShellRequests FShell;
    std::mutex FLock;
    // The configuration reply goes out on every request, and its values change only with the
    // settings: it is built again only when they did.
    struct TReplyShown {
        int ServerType;
        double ScaleX, ScaleY, RotZ, CalibDist;
        int FPS;
        bool operator==(const TReplyShown&) const = default;
    };
    std::array<std::optional<TReplyShown>, kMaxGuns + 1> FReplyShown; // by gun
    std::array<std::string, kMaxGuns + 1> FReply;
};

} // namespace vx
