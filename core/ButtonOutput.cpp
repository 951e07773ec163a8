#include "ButtonOutput.h"

#include <algorithm>
#include <utility>

#include "VexlaronCore.h"

namespace vx {

namespace {

constexpr int32_t kPressed = -1; // a 32-bit boolean with every bit set
constexpr int32_t kReleased = 0;

// The keys whose scan code a real keyboard sends behind 0xE0: without the flag the cursor block
// arrives as the keypad, and the right-hand Ctrl and Alt as the left-hand ones.
bool IsExtendedKey(uint32_t vk) {
    switch (vk) {
    case 0x21: // Page Up
    case 0x22: // Page Down
    case 0x23: // End
    case 0x24: // Home
    case 0x25: // Left
    case 0x26: // Up
    case 0x27: // Right
    case 0x28: // Down
    case 0x2C: // Print Screen
    case 0x2D: // Insert
    case 0x2E: // Delete
    case 0x5B: // left Windows key
    case 0x5C: // right Windows key
    case 0x5D: // menu key
    case 0x6F: // keypad Divide
    case 0x90: // Num Lock
    case 0xA3: // right Ctrl
    case 0xA5: // right Alt
        return true;
    default:
        return false;
    }
}

bool SameHolder(const THeldButton& h, const TMsgContext& pBy, int n) {
    return h.By.Client == pBy.Client && h.By.Controller == pBy.Controller && h.Index == n;
}

} // namespace

bool TVexlaronCore::IsMenuButton(int n) const {
    return n == Vars.MenuButtonNum || n == Vars.MenuButtonNum + 10;
}

bool TVexlaronCore::Held(const TOutput& pOutput) const {
    return std::any_of(Vars.Held.begin(), Vars.Held.end(),
                       [&](const THeldButton& h) { return h.Output == pOutput; });
}

void TVexlaronCore::Inject(const TMsgContext& pBy, const TOutput& pOutput, bool pDown) {
    switch (pOutput.Kind) {
    case TOutput::JoyButton:
        SetBtn(pDown ? kPressed : kReleased, static_cast<uint32_t>(pOutput.Device),
               static_cast<uint8_t>(pOutput.Code));
        break;
    case TOutput::Key:
        SendKeyScan(!pDown, static_cast<uint32_t>(pOutput.Code), pBy.Gun);
        break;
    case TOutput::MouseButton:
        InjectMouseButton(pOutput.Device, pOutput.Code, pDown);
        break;
    case TOutput::NoOutput:
        break;
    }
}

// A mouse button goes down and up where its gun aims, whoever else holds it.
void TVexlaronCore::MoveToAim(const TMsgContext& pBy, const TOutput& pOutput) {
    if (pOutput.Kind != TOutput::MouseButton) return;
    const TGunState& gun = Vars.GunState[pBy.Gun];
    MovePointer(pBy, gun.AimX, gun.AimY);
}

TOutput KeyCodeOutput(int pGun, uint8_t k) {
    if (k > 3) return {TOutput::Key, 0, k};
    return {TOutput::MouseButton, pGun, k};
}

// Joystick buttons go to the gun's own device, numbered by the index itself.
TOutput TVexlaronCore::ButtonOutputOf(int pGun, int n) const {
    const TGunConfig& gun = Vars.GunConfig[pGun];
    if (Vars.UseVJoyButtons && gun.JoyPresent) return {TOutput::JoyButton, gun.VJOY_ID, n};
    if (gun.UseKeyboardKeys) return KeyCodeOutput(pGun, gun.KeyMap[n]);
    return {};
}

const THeldButton* TVexlaronCore::HeldBy(const TMsgContext& pBy, int n) const {
    const auto h = std::find_if(Vars.Held.begin(), Vars.Held.end(),
                                [&](const THeldButton& held) { return SameHolder(held, pBy, n); });
    return h == Vars.Held.end() ? nullptr : &*h;
}

std::optional<THeldButton> TVexlaronCore::LetGo(const TMsgContext& pBy, int n) {
    const auto h = std::find_if(Vars.Held.begin(), Vars.Held.end(),
                                [&](const THeldButton& held) { return SameHolder(held, pBy, n); });
    if (h == Vars.Held.end()) return std::nullopt;
    THeldButton held = *h;
    Vars.Held.erase(h);
    return held;
}

// A press its holder already holds adds nothing: it is one holder still.
void TVexlaronCore::PressOutput(const TMsgContext& pBy, int n, THeldButton::TPath pPath,
                                const TOutput& pOutput) {
    MoveToAim(pBy, pOutput);
    if (HeldBy(pBy, n)) return;
    const bool first = !Held(pOutput);
    Vars.Held.push_back({pPath, pBy, n, pOutput});
    if (first) Inject(pBy, pOutput, true);
}

void TVexlaronCore::ReleaseOutput(const TMsgContext& pBy, const TOutput& pOutput) {
    MoveToAim(pBy, pOutput);
    if (!Held(pOutput)) Inject(pBy, pOutput, false);
}

void TVexlaronCore::GunButtonDown(const TMsgContext& pBy, int n) {
    if (IsMenuButton(n)) {
        if (Vars.OverlayShowing) {
            RequestHideOverlay();
            Vars.MenuPending = false;
        } else {
            Vars.MenuPressTick = GetTickCount();
            Vars.MenuPending = true;
        }
    }
    Vars.GunState[pBy.Gun].ButtonState[n] = true;
    // Held even without an output, so that its circle empties when its client leaves.
    PressOutput(pBy, n, THeldButton::GunButton, pBy.Owner ? ButtonOutputOf(pBy.Gun, n) : TOutput{});
}

// A release undoes its own controller's press, whatever the settings say now; one without a
// press releases what the button would produce, unless someone else holds that.
void TVexlaronCore::GunButtonUp(const TMsgContext& pBy, int n) {
    Vars.MenuPending = false;
    Vars.GunState[pBy.Gun].ButtonState[n] = false;
    const std::optional<THeldButton> held = LetGo(pBy, n);
    if (held)
        ReleaseOutput(held->By, held->Output);
    else if (pBy.Owner)
        ReleaseOutput(pBy, ButtonOutputOf(pBy.Gun, n));
}

void TVexlaronCore::ReleaseOutputNow(const TMsgContext& pBy, int n) {
    const auto h = std::find_if(Vars.Held.begin(), Vars.Held.end(),
                                [&](const THeldButton& held) { return SameHolder(held, pBy, n); });
    if (h == Vars.Held.end()) return;
    const TOutput output = std::exchange(h->Output, TOutput{});
    ReleaseOutput(h->By, output);
}

// Keys go out by scan code so that games reading the hardware code see them.
void TVexlaronCore::SendKeyScan(bool up, uint32_t vk, int pGun) {
    TKeybdInput k;
    // Windows maps Print Screen to SysRq's 0x54; what it reports for the key itself, and what
    // games bind, is 0x37 behind 0xE0.
    k.wScan = static_cast<uint16_t>(vk == 0x2C ? 0x37 : MapVirtualKeyW(vk, 0));
    k.dwFlags =
        KeyFlag::ScanCode | (up ? KeyFlag::KeyUp : 0) | (IsExtendedKey(vk) ? KeyFlag::ExtendedKey : 0);
    SendGunInput(pGun, TInput::Keyboard(k));
}

} // namespace vx
