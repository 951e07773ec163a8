#include "UinputBackend.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "AbsoluteMapping.h"
#include "ScanToEvdev.h"
#include "VirtualKeyTable.h"

namespace vx {

namespace {

// Expects a positive errno value, so a negative libevdev result has to be negated first.
std::string UinputError(int pError) {
    std::string text = "cannot create a uinput device: /dev/uinput: " + std::string(std::strerror(pError));
    if (pError == ENOENT || pError == ENODEV)
        text += ". Load the module with 'sudo modprobe uinput'.";
    else if (pError == EACCES || pError == EPERM)
        text += ". Install the rule packaging/60-vexlaron-uinput.rules into /etc/udev/rules.d/, then "
                "'sudo udevadm control --reload && sudo udevadm trigger', or run 'sudo modprobe -r uinput && "
                "sudo modprobe uinput', and log in again.";
    return text;
}

struct TIdentity {
    std::string Name, Phys;
    int Product, Version;
};

// Builds a device description, creates it through a /dev/uinput descriptor of its own and frees
// the description. The phys is set on that descriptor before the device exists: libevdev's own
// setter does not reach a uinput device.
template <class F> std::unique_ptr<TUinputDevice> Create(const TIdentity& pIdentity, F pDescribe) {
    const int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(UinputError(errno));
    if (ioctl(fd, UI_SET_PHYS, pIdentity.Phys.c_str()) < 0) {
        // Closing the descriptor could change errno, so the cause is kept before the clean-up.
        const int error = errno;
        close(fd);
        throw std::runtime_error(UinputError(error));
    }
    libevdev* dev = libevdev_new();
    libevdev_set_name(dev, pIdentity.Name.c_str());
    libevdev_set_id_bustype(dev, BUS_VIRTUAL);
    libevdev_set_id_vendor(dev, TUinputBackend::kVendor);
    libevdev_set_id_product(dev, pIdentity.Product);
    libevdev_set_id_version(dev, pIdentity.Version);
    pDescribe(dev);
    libevdev_uinput* ui = nullptr;
    // Given a descriptor of ours, libevdev does not take it over: it has to stay open as long as
    // the device lives, and closing it is left to us. On failure that happens just below; on
    // success TUinputDevice takes both. The description is needed only for this call and is freed
    // either way.
    const int rc = libevdev_uinput_create_from_device(dev, fd, &ui);
    libevdev_free(dev);
    if (rc < 0) {
        close(fd);
        throw std::runtime_error(UinputError(-rc));
    }
    return std::make_unique<TUinputDevice>(ui, fd);
}

// pResolution in units per millimetre: real pads report none, so neither do the joysticks. The
// axis starts at pRest: a reader takes the value a device has when it opens it for the resting
// position (SDL does), so a stick made at its minimum reads as pushed up and left until it moves.
void EnableAbs(libevdev* pDev, unsigned pCode, int pMin, int pMax, int pResolution = 0, int pRest = 0) {
    input_absinfo info{};
    info.minimum = pMin;
    info.maximum = pMax;
    info.resolution = pResolution;
    info.value = pRest;
    libevdev_enable_event_code(pDev, EV_ABS, pCode, &info);
}

// The gamepad's buttons for the button indices, as a standard pad has them; 12 to 15 are the
// directional pad (the hat), 16 and 17 the triggers. The face buttons are named as the prompts of
// most games name them (A below, B right, X left, Y above), and sent as the kernel's BTN_A, BTN_B,
// BTN_X and BTN_Y, which SDL reads by those names: the kernel's BTN_WEST is BTN_Y, so X, the left
// button, goes out as BTN_X (BTN_NORTH), as the common pads' drivers send it. 18 and 19 are extra
// buttons that SDL's game-controller interface has no control for: SDL's joystick interface and
// programs that read the device itself see them.
struct TPadControl {
    unsigned Type, Code;
    int Value; // pressed: a key's 1, the hat's direction, a trigger's full travel
};
constexpr int kTriggerMax = 255;
constexpr int kAxisRest = 16384; // the middle of 0..32767
constexpr TPadControl kPad[TUinputBackend::kJoystickButtons + 1] = {
    {0, 0, 0},
    {EV_KEY, BTN_A, 1},
    {EV_KEY, BTN_B, 1},
    {EV_KEY, BTN_X, 1},
    {EV_KEY, BTN_Y, 1},
    {EV_KEY, BTN_TL, 1},
    {EV_KEY, BTN_TR, 1},
    {EV_KEY, BTN_SELECT, 1},
    {EV_KEY, BTN_START, 1},
    {EV_KEY, BTN_MODE, 1},
    {EV_KEY, BTN_THUMBL, 1},
    {EV_KEY, BTN_THUMBR, 1},
    {EV_ABS, ABS_HAT0Y, -1},
    {EV_ABS, ABS_HAT0Y, 1},
    {EV_ABS, ABS_HAT0X, -1},
    {EV_ABS, ABS_HAT0X, 1},
    {EV_ABS, ABS_Z, kTriggerMax},
    {EV_ABS, ABS_RZ, kTriggerMax},
    {EV_KEY, BTN_TRIGGER_HAPPY1, 1},
    {EV_KEY, BTN_TRIGGER_HAPPY2, 1},
};

void EnableMouseButtons(libevdev* pDev) {
    for (unsigned b : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
        libevdev_enable_event_code(pDev, EV_KEY, b, nullptr);
}

} // namespace

// The device goes first, because destroying it still uses the descriptor.
TUinputDevice::~TUinputDevice() {
    libevdev_uinput_destroy(FDevice);
    close(FFd);
}

// Readers treat events as one report only once a sync follows, so a move and a button sent before
// the same Sync arrive together.
void TUinputDevice::Emit(unsigned pType, unsigned pCode, int pValue) {
    libevdev_uinput_write_event(FDevice, pType, pCode, pValue);
}

void TUinputDevice::Sync() {
    Emit(EV_SYN, SYN_REPORT, 0);
}

namespace {

std::string SysName(int pFd) {
    char name[64] = {};
    if (ioctl(pFd, UI_GET_SYSNAME(sizeof name - 1), name) < 0) return {};
    return name;
}

size_t Digits(int pNumber) {
    return std::to_string(pNumber).size();
}

} // namespace

int TUinputDevice::InputNumber() const {
    const std::string name = SysName(FFd);
    if (name.rfind("input", 0) != 0 || name.size() == 5 || name.size() > 14) return -1;
    int n = 0;
    for (const char c : name.substr(5)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Takes 1 to 19: button 1 gives BTN_TRIGGER, 12 gives BTN_BASE6, 13 gives BTN_TRIGGER_HAPPY1 and
// 19 lands six codes after that.
unsigned TUinputBackend::JoystickButtonCode(int pButton) {
    // BTN_TRIGGER .. BTN_BASE6 are twelve codes in a row; the rest go to the "happy" range.
    return pButton <= 12 ? BTN_TRIGGER + (pButton - 1) : BTN_TRIGGER_HAPPY1 + (pButton - 13);
}

TUinputBackend::TUinputBackend(const std::vector<TMonitorInfo>& pMonitors, TPointerReader pReadPointer,
                               TUinputOptions pOptions)
    : FDesktop(DesktopBounds(pMonitors)), FAxisX(GunAxisOf(FDesktop.Width(), pOptions.PixelsPerMmX)),
      FAxisY(GunAxisOf(FDesktop.Height(), pOptions.PixelsPerMmY)), FUnitsX(FAxisX.PerPixel),
      FUnitsY(FAxisY.PerPixel), FReadPointer(std::move(pReadPointer)), FOptions(pOptions) {
    const TMonitorInfo* primary = PrimaryMonitor(pMonitors);
    FPrimary = primary ? primary->Full : TRect{0, 0, 1920, 1200};
    // Programs that list input devices by their sysfs names as text (RetroArch's udev drivers, which
    // keep a player's device by its place in that list) put input100 before input99. The kernel
    // numbers devices upwards, so where this start's devices would straddle a change in the count
    // of digits they are made again above it, and the list follows the gun numbers. A second round
    // can straddle it again where only the joysticks' room crossed it; a third starts beyond it.
    for (int round = 1;; ++round) {
        MakeDevices();
        const int first = FGunPointers.front()->InputNumber(), last = FKeyboard->InputNumber();
        if (first < 0 || last < 0 || Digits(first) == Digits(last + FOptions.JoystickRoom) || round == 3)
            break;
        FKeyboard.reset();
        FMouse.reset();
        FGunPointers.clear();
    }
    FLastMoved = &Pointer();
}

// One device per gun, so that programs reading input devices one by one (a light-gun emulator's
// evdev input) can tell the guns apart; then the relative mouse and the keyboard.
void TUinputBackend::MakeDevices() {
    const auto gunPointer = [this](int pGun) {
        const std::string n = std::to_string(pGun);
        return Create({"Vexlaron gun " + n, "vexlaron/gun" + n, kGunProduct, pGun}, [this](libevdev* d) {
            EnableAbs(d, ABS_X, 0, FAxisX.Maximum, FAxisX.Resolution);
            EnableAbs(d, ABS_Y, 0, FAxisY.Maximum, FAxisY.Resolution);
            EnableMouseButtons(d);
        });
    };
    for (int gun = 1; gun <= std::max(FOptions.Guns, 1); ++gun)
        FGunPointers.push_back(gunPointer(gun));
    FMouse = Create({"Vexlaron mouse", "vexlaron/mouse", kMouseProduct, 1}, [](libevdev* d) {
        libevdev_enable_event_code(d, EV_REL, REL_X, nullptr);
        libevdev_enable_event_code(d, EV_REL, REL_Y, nullptr);
        EnableMouseButtons(d);
    });
    FKeyboard = Create({"Vexlaron keyboard", "vexlaron/keyboard", kKeyboardProduct, 1}, [](libevdev* d) {
        for (unsigned k = 1; k <= 31; ++k)
            libevdev_enable_event_code(d, EV_KEY, k, nullptr);
        for (const auto& e : VirtualKeyScanTable())
            for (const bool extended : {false, true})
                if (const uint16_t key = EvdevKeyOfScan(e.Scan, extended))
                    libevdev_enable_event_code(d, EV_KEY, key, nullptr);
    });
}

TUinputBackend::~TUinputBackend() = default;

void TUinputBackend::MoveAbsolute(TUinputDevice& pDevice, int32_t px, int32_t py) {
    pDevice.Emit(
        EV_ABS, ABS_X,
        static_cast<int>(std::lround(std::clamp(px - FDesktop.Left, 0, FDesktop.Width() - 1) * FUnitsX)));
    pDevice.Emit(
        EV_ABS, ABS_Y,
        static_cast<int>(std::lround(std::clamp(py - FDesktop.Top, 0, FDesktop.Height() - 1) * FUnitsY)));
}

void TUinputBackend::DesktopChanged(TRect pDesktop) {
    if (pDesktop.Width() < 2 || pDesktop.Height() < 2) return;
    std::lock_guard guard(FLock);
    FDesktop = pDesktop;
    FUnitsX = static_cast<double>(FAxisX.Maximum) / (pDesktop.Width() - 1);
    FUnitsY = static_cast<double>(FAxisY.Maximum) / (pDesktop.Height() - 1);
}

void TUinputBackend::MoveAbsolute(int32_t px, int32_t py) {
    MoveAbsolute(Pointer(), px, py);
    // Kept in desktop coordinates, unlike the values sent to the device; Right and Bottom lie just
    // outside, so the last pixel is one less.
    FLast = {std::clamp(px, FDesktop.Left, FDesktop.Right - 1),
             std::clamp(py, FDesktop.Top, FDesktop.Bottom - 1)};
    FLastMoved = &Pointer();
}

// One record may carry several flags, and each one set sends its own event. It does not sync; the
// caller does.
void TUinputBackend::Buttons(TUinputDevice& pDevice, uint32_t pFlags) {
    static constexpr struct {
        uint32_t Flag;
        unsigned Code;
        int Value;
    } kMap[] = {{MouseFlag::LeftDown, BTN_LEFT, 1},     {MouseFlag::LeftUp, BTN_LEFT, 0},
                {MouseFlag::RightDown, BTN_RIGHT, 1},   {MouseFlag::RightUp, BTN_RIGHT, 0},
                {MouseFlag::MiddleDown, BTN_MIDDLE, 1}, {MouseFlag::MiddleUp, BTN_MIDDLE, 0}};
    for (const auto& m : kMap)
        if (pFlags & m.Flag) pDevice.Emit(EV_KEY, m.Code, m.Value);
}

// A scan code without a Linux key sends nothing and returns false, which the callers report as 0
// records sent. Each key change gets a report of its own.
bool TUinputBackend::SendKey(const TKeybdInput& pKey) {
    const uint16_t key = EvdevKeyOfScan(pKey.wScan, pKey.dwFlags & KeyFlag::ExtendedKey);
    if (!key) return false;
    FKeyboard->Emit(EV_KEY, key, (pKey.dwFlags & KeyFlag::KeyUp) ? 0 : 1);
    FKeyboard->Sync();
    return true;
}

uint32_t TUinputBackend::SendInput(const TInput& pInput) {
    std::lock_guard guard(FLock);
    if (pInput.type == InputType::Keyboard) return SendKey(pInput.ki) ? 1 : 0;
    const TMouseInput& m = pInput.mi;
    if (m.dwFlags & MouseFlag::Move) {
        if (m.dwFlags & MouseFlag::Absolute) {
            // Absolute units cover the primary monitor only, so its corner is added to get a
            // desktop position. If the primary starts at 0 and the desktop at -1280, pixel 100
            // reaches the device as 1380.
            MoveAbsolute(FPrimary.Left + AbsoluteUnitsToPixel(m.dx, FPrimary.Width()),
                         FPrimary.Top + AbsoluteUnitsToPixel(m.dy, FPrimary.Height()));
        } else {
            FMouse->Emit(EV_REL, REL_X, m.dx);
            FMouse->Emit(EV_REL, REL_Y, m.dy);
            // Tracks relative moves by adding the raw deltas, for when no reader can tell the
            // pointer's real place.
            FLast = {FLast.x + m.dx, FLast.y + m.dy};
            FLastMoved = FMouse.get();
        }
    }
    // A button goes to the device that moved last, so it lands where that device put the pointer.
    Buttons(*FLastMoved, m.dwFlags);
    FLastMoved->Sync();
    return 1;
}

// Needs no lock, as the list of pointers does not change after construction.
bool TUinputBackend::HasGunPointer(int pGun) {
    return pGun >= 1 && static_cast<size_t>(pGun) <= FGunPointers.size();
}

// The other guns' mouse records are absolute moves and buttons on their own devices; their keys
// share the keyboard, since a key is a key whichever hand pressed it.
uint32_t TUinputBackend::SendGunInput(int pGun, const TInput& pInput) {
    // This hand-over has to come before the lock is taken: SendInput locks the same mutex, which
    // is not recursive, so calling it with the lock held would hang. Gun 1 and numbers without a
    // device use the shared pointer this way.
    if (pGun == 1 || !HasGunPointer(pGun)) return SendInput(pInput);
    std::lock_guard guard(FLock);
    if (pInput.type == InputType::Keyboard) return SendKey(pInput.ki) ? 1 : 0;
    TUinputDevice& device = *FGunPointers[static_cast<size_t>(pGun - 1)];
    const TMouseInput& m = pInput.mi;
    // Relative moves are ignored for these guns. Neither FLast nor FLastMoved is touched, so
    // another gun's shot does not redirect the buttons that SendInput sends.
    if ((m.dwFlags & MouseFlag::Move) && (m.dwFlags & MouseFlag::Absolute))
        MoveAbsolute(device, FPrimary.Left + AbsoluteUnitsToPixel(m.dx, FPrimary.Width()),
                     FPrimary.Top + AbsoluteUnitsToPixel(m.dy, FPrimary.Height()));
    Buttons(device, m.dwFlags);
    device.Sync();
    return 1;
}

uint32_t TUinputBackend::MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord) {
    if (!HasGunPointer(pGun)) return TDesktopInput::MoveGunTo(pGun, pAt, pRecord);
    std::lock_guard guard(FLock);
    if (pGun == 1) {
        MoveAbsolute(pAt.x, pAt.y);
        Pointer().Sync();
        return 1;
    }
    TUinputDevice& device = *FGunPointers[static_cast<size_t>(pGun - 1)];
    MoveAbsolute(device, pAt.x, pAt.y);
    device.Sync();
    return 1;
}

bool TUinputBackend::SetCursorPos(int32_t px, int32_t py) {
    std::lock_guard guard(FLock);
    MoveAbsolute(px, py);
    Pointer().Sync();
    return true;
}

TPoint TUinputBackend::GetCursorPos() {
    std::lock_guard guard(FLock);
    // The reader runs with the lock held, so it must not call back into methods that lock. If it
    // is absent or has no answer, the last position sent is used.
    if (FReadPointer)
        if (const auto p = FReadPointer()) return *p;
    return FLast;
}

uint32_t TUinputBackend::MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) {
    return MapVirtualKeyUs(pCode, pMapType);
}

// Reports the primary monitor, the same rectangle absolute records are spread over, so both agree;
// any other index gives 0.
int32_t TUinputBackend::GetSystemMetrics(int pIndex) {
    return pIndex == SystemMetric::ScreenWidth    ? FPrimary.Width()
           : pIndex == SystemMetric::ScreenHeight ? FPrimary.Height()
                                                  : 0;
}

// The device is made and destroyed outside the backend's lock, which every aim takes: making a
// uinput device takes milliseconds.
bool TUinputBackend::AcquireVJD(uint32_t rID) {
    {
        std::lock_guard guard(FLock);
        if (FJoysticks.count(rID) || FMaking.count(rID)) {
            FAcquireErrors[rID] = "this program holds it already";
            return false;
        }
        FMaking.insert(rID);
    }
    const std::string n = std::to_string(rID);
    const bool pad = FOptions.Joysticks == TJoystickLayout::Gamepad;
    std::unique_ptr<TUinputDevice> made;
    std::string error;
    try {
        made =
            Create({(pad ? "Vexlaron gamepad " : "Vexlaron virtual joystick ") + n, "vexlaron/joy" + n,
                    pad ? kGamepadProducts + static_cast<int>(rID) : kJoystickProduct, static_cast<int>(rID)},
                   [pad](libevdev* d) {
                       // Every stick rests in the middle; the triggers and the hat at rest.
                       EnableAbs(d, ABS_X, 0, 32767, 0, kAxisRest);
                       EnableAbs(d, ABS_Y, 0, 32767, 0, kAxisRest);
                       if (!pad) {
                           for (int b = 1; b <= kJoystickButtons; ++b)
                               libevdev_enable_event_code(d, EV_KEY, JoystickButtonCode(b), nullptr);
                           return;
                       }
                       EnableAbs(d, ABS_RX, 0, 32767, 0, kAxisRest);
                       EnableAbs(d, ABS_RY, 0, 32767, 0, kAxisRest);
                       EnableAbs(d, ABS_Z, 0, kTriggerMax);
                       EnableAbs(d, ABS_RZ, 0, kTriggerMax);
                       EnableAbs(d, ABS_HAT0X, -1, 1);
                       EnableAbs(d, ABS_HAT0Y, -1, 1);
                       for (int b = 1; b <= kJoystickButtons; ++b)
                           if (kPad[b].Type == EV_KEY)
                               libevdev_enable_event_code(d, EV_KEY, kPad[b].Code, nullptr);
                   });
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    std::lock_guard guard(FLock);
    FMaking.erase(rID);
    if (!made) {
        FAcquireErrors[rID] = error;
        return false;
    }
    FJoysticks[rID] = std::move(made);
    return true;
}

// The text of the last refusal stays until a later one for the same id replaces it, so ask right
// after AcquireVJD returned false.
std::string TUinputBackend::AcquireFailure(uint32_t rID) {
    std::lock_guard guard(FLock);
    const auto e = FAcquireErrors.find(rID);
    return e == FAcquireErrors.end() ? "unknown" : e->second;
}

void TUinputBackend::RelinquishVJD(uint32_t rID) {
    std::unique_ptr<TUinputDevice> freed;
    {
        std::lock_guard guard(FLock);
        const auto j = FJoysticks.find(rID);
        if (j == FJoysticks.end()) return;
        freed = std::move(j->second);
        FJoysticks.erase(j);
    }
}

bool TUinputBackend::SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) {
    std::lock_guard guard(FLock);
    const auto j = FJoysticks.find(rID);
    if (j == FJoysticks.end() || nBtn < 1 || nBtn > kJoystickButtons) return false;
    if (FOptions.Joysticks == TJoystickLayout::Gamepad) {
        const TPadControl& c = kPad[nBtn];
        // On a gamepad, button 12 sends -1 on the hat's vertical axis and button 16 sends 255 on a
        // trigger. Buttons 12 and 13 share one axis, so the later call decides its value.
        j->second->Emit(c.Type, c.Code, pValue ? c.Value : 0);
    } else {
        j->second->Emit(EV_KEY, JoystickButtonCode(nBtn), pValue ? 1 : 0);
    }
    j->second->Sync();
    return true;
}

bool TUinputBackend::SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) {
    std::lock_guard guard(FLock);
    const auto j = FJoysticks.find(rID);
    if (j == FJoysticks.end() || (pAxis != HID_USAGE_X && pAxis != HID_USAGE_Y)) return false;
    // The value goes out unscaled, so callers supply it in the 0 to 32767 range the axes were
    // declared with.
    j->second->Emit(EV_ABS, pAxis == HID_USAGE_X ? ABS_X : ABS_Y, pValue);
    j->second->Sync();
    return true;
}

} // namespace vx
