// Input through the kernel's uinput: a virtual absolute pointer spanning the desktop for each gun,
// a relative mouse and a keyboard, created at start-up; and virtual joysticks created on
// AcquireVJD. Works under X11, Wayland and on the console alike.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "DesktopInput.h"
#include "GunAxis.h"
#include "Monitors.h"
#include "vJoyIF.h"

struct libevdev_uinput;

namespace vx {

// One uinput device, on a /dev/uinput descriptor of its own; destroyed with the object.
class TUinputDevice {
public:
    TUinputDevice(libevdev_uinput* pDevice, int pFd) : FDevice(pDevice), FFd(pFd) {}
    ~TUinputDevice();
    TUinputDevice(const TUinputDevice&) = delete;
    TUinputDevice& operator=(const TUinputDevice&) = delete;
    void Emit(unsigned pType, unsigned pCode, int pValue);
    void Sync();
    // The kernel's number for it, the N of its sysfs name inputN; -1 where the kernel cannot say.
    int InputNumber() const;

private:
    libevdev_uinput* FDevice;
    int FFd;
};

// The joystick a virtual joystick device looks like to games.
enum class TJoystickLayout {
    Generic, // 19 buttons and two axes
    Gamepad, // a standard gamepad: face buttons, shoulders, sticks, hat and triggers
};

// What the devices are made with.
struct TUinputOptions {
    int Guns = 1; // a pointer device each
    // The chosen monitor's pixels per millimetre, which the guns' axes report; 0 where unknown.
    double PixelsPerMmX = 0, PixelsPerMmY = 0;
    TJoystickLayout Joysticks = TJoystickLayout::Generic;
    // How many joysticks the start will make right after the other devices: their numbers are
    // kept within the same count of digits too.
    int JoystickRoom = 0;
};

// Throws std::runtime_error with the cause (and the fix) when /dev/uinput cannot be used.
class TUinputBackend final : public TDesktopInput, public TvJoyFeeder {
public:
    // Where the pointer really is, in desktop coordinates, when something (an X server) can say.
    using TPointerReader = std::function<std::optional<TPoint>()>;

    // pMonitors: the desktop the absolute pointers span, in desktop coordinates. Each gun gets a
    // pointer device ("Vexlaron gun 1", "Vexlaron gun 2", ...); gun 1's is the pointer. Every
    // device has a phys of its own (vexlaron/gun1, vexlaron/mouse, vexlaron/joy2, ...), a
    // product id for its kind and its gun's or joystick's number as its version, so that a
    // program that tells devices apart by those tells them apart.
    explicit TUinputBackend(const std::vector<TMonitorInfo>& pMonitors, TPointerReader pReadPointer = {},
                            TUinputOptions pOptions = {});
    ~TUinputBackend() override;

    uint32_t SendInput(const TInput& pInput) override;
    bool SetCursorPos(int32_t px, int32_t py) override;
    TPoint GetCursorPos() override;
    uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) override;
    uintptr_t GetMessageExtraInfo() override { return 0; }
    int32_t GetSystemMetrics(int pIndex) override;
    uint32_t GetTickCount() override { return SteadyTickCount(); }
    bool HasGunPointer(int pGun) override;
    uint32_t SendGunInput(int pGun, const TInput& pInput) override;
    // The gun's device to the pixel itself, on axes that span the whole desktop.
    uint32_t MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord) override;
    // The devices' axes stay as they were made; the new desktop is spread over them.
    void DesktopChanged(TRect pDesktop) override;

    bool AcquireVJD(uint32_t rID) override;
    void RelinquishVJD(uint32_t rID) override;
    bool SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) override;
    bool SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) override;
    std::string AcquireFailure(uint32_t rID) override;

    static constexpr int kJoystickButtons = 19;
    // The generic joystick's buttons, numbered 1..19 by joystick readers in this order.
    static unsigned JoystickButtonCode(int pButton);

    static constexpr int kVendor = 0x1209; // pid.codes, the open-source vendor id
    // A product id per kind of device; a gamepad's is kGamepadProducts + its number: SDL tells
    // controllers of one product apart by nothing else, and named every pad after the first.
    static constexpr int kGunProduct = 0x5647, kMouseProduct = 0x564D, kKeyboardProduct = 0x564B,
                         kJoystickProduct = 0x564A, kGamepadProducts = 0x5700;

private:
    void MakeDevices();
    void MoveAbsolute(int32_t px, int32_t py);
    void MoveAbsolute(TUinputDevice& pDevice, int32_t px, int32_t py);
    TUinputDevice& Pointer() { return *FGunPointers.front(); }
    void Buttons(TUinputDevice& pDevice, uint32_t pFlags);
    bool SendKey(const TKeybdInput& pKey);

    std::mutex FLock;
    TRect FDesktop; // what the absolute pointer spans
    TGunAxis FAxisX, FAxisY;
    double FUnitsX, FUnitsY; // axis units per desktop pixel: the axes' own, until the desktop changes
    TRect FPrimary;          // what absolute mouse records are spread over
    std::vector<std::unique_ptr<TUinputDevice>> FGunPointers; // [gun - 1]; gun 1's is the pointer
    std::unique_ptr<TUinputDevice> FMouse, FKeyboard;
    TUinputDevice* FLastMoved = nullptr;
    TPoint FLast;
    TPointerReader FReadPointer;
    TUinputOptions FOptions;
    std::map<uint32_t, std::unique_ptr<TUinputDevice>> FJoysticks;
    std::set<uint32_t> FMaking; // joysticks being made, outside the lock
    std::map<uint32_t, std::string> FAcquireErrors;
};

} // namespace vx
