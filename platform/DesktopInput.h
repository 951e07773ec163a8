// The desktop input seam: the Windows user-input operations the core injects through, with the
// record layouts and flag values of the Windows interface carried as portable structs. Each OS
// backend translates these records; the core builds the same ones everywhere.
#pragma once

#include <cstdint>

namespace vx {

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// Record types, flags and metric indices carry the Windows values under names of their own, so
// that they never meet the Windows headers' macros.
namespace InputType {
constexpr uint32_t Mouse = 0;
constexpr uint32_t Keyboard = 1;
} // namespace InputType

namespace MouseFlag {
constexpr uint32_t Move = 0x0001;
constexpr uint32_t LeftDown = 0x0002;
constexpr uint32_t LeftUp = 0x0004;
constexpr uint32_t RightDown = 0x0008;
constexpr uint32_t RightUp = 0x0010;
constexpr uint32_t MiddleDown = 0x0020;
constexpr uint32_t MiddleUp = 0x0040;
// With Absolute: the units span every monitor (the virtual desktop), not the primary one.
constexpr uint32_t VirtualDesk = 0x4000;
constexpr uint32_t Absolute = 0x8000;
} // namespace MouseFlag

namespace KeyFlag {
constexpr uint32_t ExtendedKey = 0x0001; // the scan code is preceded by 0xE0 on a real keyboard
constexpr uint32_t KeyUp = 0x0002;
constexpr uint32_t ScanCode = 0x0008;
} // namespace KeyFlag

// GetSystemMetrics indices used here.
namespace SystemMetric {
constexpr int ScreenWidth = 0;
constexpr int ScreenHeight = 1;
} // namespace SystemMetric

struct TMouseInput {
    int32_t dx = 0;
    int32_t dy = 0;
    uint32_t mouseData = 0;
    uint32_t dwFlags = 0;
    uint32_t time = 0;
    uintptr_t dwExtraInfo = 0;
};

struct TKeybdInput {
    uint16_t wVk = 0;
    uint16_t wScan = 0;
    uint32_t dwFlags = 0;
    uint32_t time = 0;
    uintptr_t dwExtraInfo = 0;
};

struct TInput {
    uint32_t type = InputType::Mouse;
    union {
        TMouseInput mi;
        TKeybdInput ki;
    };
    TInput() : mi{} {}
    static TInput Mouse(const TMouseInput& m) {
        TInput r;
        r.type = InputType::Mouse;
        r.mi = m;
        return r;
    }
    static TInput Keyboard(const TKeybdInput& k) {
        TInput r;
        r.type = InputType::Keyboard;
        r.ki = k;
        return r;
    }
};

class TDesktopInput {
public:
    virtual ~TDesktopInput() = default;
    // Injects one record; returns the number injected (1, or 0 on failure).
    virtual uint32_t SendInput(const TInput& pInput) = 0;
    virtual bool SetCursorPos(int32_t px, int32_t py) = 0;
    virtual TPoint GetCursorPos() = 0;
    virtual uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) = 0;
    virtual uintptr_t GetMessageExtraInfo() = 0;
    virtual int32_t GetSystemMetrics(int pIndex) = 0;
    virtual uint32_t GetTickCount() = 0;

    // More guns: a desktop that can give each gun an absolute pointer device of its own says so
    // for that gun, and its mouse records then go to that device. The default is the one desktop
    // pointer, which gun 1 always has.
    virtual bool HasGunPointer(int pGun) { return pGun == 1; }
    virtual uint32_t SendGunInput(int /*pGun*/, const TInput& pInput) { return SendInput(pInput); }

    // The monitors changed, and pDesktop is the rectangle around them now: a desktop whose
    // pointers span it in pixels spans the new one.
    virtual void DesktopChanged(TRect /*pDesktop*/) {}

    // An absolute move of pGun's pointer to desktop pixel pAt, with the same move as an absolute
    // mouse record. Windows takes the record; a desktop that places its pointers in pixels takes
    // pAt, and nothing is lost to the record's units.
    virtual uint32_t MoveGunTo(int pGun, TPoint /*pAt*/, const TMouseInput& pRecord) {
        const TInput record = TInput::Mouse(pRecord);
        return pGun == 1 ? SendInput(record) : SendGunInput(pGun, record);
    }
};

// The operating system's monotonic millisecond clock, taken modulo 2^32 like GetTickCount.
uint32_t SteadyTickCount();

} // namespace vx
