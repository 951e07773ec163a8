// Runs inside a VM with a real kernel's uinput: creates our devices, injects through the uinput
// backend and reads the events back from /dev/input/event* as a game would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProcessGunMsgUnit1.h"
#include "UinputBackend.h"
#include "VexlaronCore.h"

namespace vx::test {
namespace {

// Member order matters: the expected lists fill it by position, so {EV_ABS, ABS_X, 960} is type,
// code, value. The event's timestamp is left out, which lets two events be compared with ==.
struct TEvent {
    unsigned Type, Code;
    int Value;
    bool operator==(const TEvent&) const = default;
};

// gtest finds this by argument lookup and prints names such as EV_KEY BTN_LEFT 1 in a failed
// comparison instead of raw bytes.
void PrintTo(const TEvent& e, std::ostream* os) {
    *os << libevdev_event_type_get_name(e.Type) << " " << libevdev_event_code_get_name(e.Type, e.Code) << " "
        << e.Value;
}

// One of our devices opened for reading, as a game opens it.
// The node of the event device with the physical path pPhys, found as a game finds its devices:
// among every event device there is.
std::string NodeWithPhys(const std::string& pPhys) {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/input", failed)) {
        const std::string node = entry.path().string();
        if (node.find("/event") == std::string::npos) continue;
        const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) continue;
        libevdev* dev = nullptr;
        const bool match =
            libevdev_new_from_fd(fd, &dev) == 0 && libevdev_get_phys(dev) && pPhys == libevdev_get_phys(dev);
        if (dev) libevdev_free(dev);
        close(fd);
        if (match) return node;
    }
    return {};
}

// One of our devices opened for reading, as a game opens it.
class TReader {
public:
    // A node that cannot be opened leaves FDev null. Events() then returns an empty list, so a
    // test should assert Dev() before it trusts that nothing arrived.
    explicit TReader(const std::string& pNode) {
        // Without O_NONBLOCK the read that finds the queue empty would wait forever, and Events()
        // would not return.
        FFd = open(pNode.c_str(), O_RDONLY | O_NONBLOCK);
        if (FFd >= 0) libevdev_new_from_fd(FFd, &FDev);
    }
    ~TReader() {
        // libevdev_free does not close the descriptor, so it is closed separately and after the
        // libevdev object that uses it.
        if (FDev) libevdev_free(FDev);
        if (FFd >= 0) close(FFd);
    }
    // Still owned by the reader: valid only while it lives, and null when the open failed.
    libevdev* Dev() const { return FDev; }
    // Everything queued so far, SYN_REPORT included.
    std::vector<TEvent> Events() {
        std::vector<TEvent> events;
        input_event ev;
        // Stops at the first status other than success: an empty queue, an error, or the sync
        // status libevdev gives when the kernel's buffer overflowed. Events are consumed, so a
        // second call returns only what came later.
        while (FDev &&
               libevdev_next_event(FDev, LIBEVDEV_READ_FLAG_NORMAL, &ev) == LIBEVDEV_READ_STATUS_SUCCESS)
            events.push_back({ev.type, ev.code, ev.value});
        return events;
    }

private:
    int FFd = -1;
    libevdev* FDev = nullptr;
};

// The backend closes each report with this event, so its place in an expected list shows which
// events were sent together.
constexpr TEvent kSyn{EV_SYN, SYN_REPORT, 0};

TInput Mouse(int32_t dx, int32_t dy, uint32_t pFlags) {
    TMouseInput m;
    m.dx = dx;
    m.dy = dy;
    m.dwFlags = pFlags;
    return TInput::Mouse(m);
}

TInput Key(uint16_t pScan, bool pUp, bool pExtended = false) {
    TKeybdInput k;
    k.wScan = pScan;
    // Marks wScan as the field to use; vk stays at its default. A press is the absence of KeyUp,
    // not a flag of its own.
    k.dwFlags = KeyFlag::ScanCode | (pUp ? KeyFlag::KeyUp : 0) | (pExtended ? KeyFlag::ExtendedKey : 0);
    return TInput::Keyboard(k);
}

// gtest builds a new fixture for each test, so each one gets fresh devices with no button or
// position left from the last. Readers are locals of the test body and are closed before Backend
// is destroyed.
class UinputVm : public ::testing::Test {
protected:
    // A 1920x1200 primary monitor and a 1280x1024 one to its right.
    UinputVm()
        : Backend({{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}, true},
                   {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false}}) {}
    TUinputBackend Backend;
};

TEST_F(UinputVm, PointerSpansTheDesktopAndLandsWhereWindowsWould) {
    TReader pointer(NodeWithPhys("vexlaron/gun1"));
    EXPECT_STREQ(libevdev_get_name(pointer.Dev()), "Vexlaron gun 1");
    EXPECT_EQ(NodeWithPhys("vexlaron/gun" + std::to_string(2)), "") << "one gun, one pointer device";
    ASSERT_NE(pointer.Dev(), nullptr) << NodeWithPhys("vexlaron/gun1");
    EXPECT_EQ(libevdev_get_abs_maximum(pointer.Dev(), ABS_X), 3199);
    EXPECT_EQ(libevdev_get_abs_maximum(pointer.Dev(), ABS_Y), 1199);
    EXPECT_TRUE(libevdev_has_event_code(pointer.Dev(), EV_KEY, BTN_LEFT));
    Backend.SendInput(Mouse(32785, 32795, MouseFlag::Move | MouseFlag::Absolute));
    Backend.SendInput(Mouse(0, 0, MouseFlag::LeftDown));
    Backend.SendInput(Mouse(0, 0, MouseFlag::LeftUp));
    Backend.SetCursorPos(2000, 100); // on the second monitor
    EXPECT_EQ(pointer.Events(), (std::vector<TEvent>{{EV_ABS, ABS_X, 960},
                                                     {EV_ABS, ABS_Y, 600},
                                                     kSyn,
                                                     {EV_KEY, BTN_LEFT, 1},
                                                     kSyn,
                                                     {EV_KEY, BTN_LEFT, 0},
                                                     kSyn,
                                                     {EV_ABS, ABS_X, 2000},
                                                     {EV_ABS, ABS_Y, 100},
                                                     kSyn}));
    EXPECT_EQ(Backend.GetCursorPos(), (TPoint{2000, 100}));
    EXPECT_EQ(Backend.GetSystemMetrics(SystemMetric::ScreenWidth), 1920);
}

TEST_F(UinputVm, RelativeMovesAndTheirButtonsGoToTheMouse) {
    TReader mouse(NodeWithPhys("vexlaron/mouse"));
    TReader pointer(NodeWithPhys("vexlaron/gun1"));
    ASSERT_NE(mouse.Dev(), nullptr);
    EXPECT_TRUE(libevdev_has_event_code(mouse.Dev(), EV_REL, REL_X));
    Backend.SendInput(Mouse(30, -10, MouseFlag::Move));
    Backend.SendInput(Mouse(0, 0, MouseFlag::RightDown));
    Backend.SendInput(Mouse(0, 0, MouseFlag::RightUp | MouseFlag::MiddleDown));
    EXPECT_EQ(mouse.Events(), (std::vector<TEvent>{{EV_REL, REL_X, 30},
                                                   {EV_REL, REL_Y, -10},
                                                   kSyn,
                                                   {EV_KEY, BTN_RIGHT, 1},
                                                   kSyn,
                                                   {EV_KEY, BTN_RIGHT, 0},
                                                   {EV_KEY, BTN_MIDDLE, 1},
                                                   kSyn}));
    EXPECT_TRUE(pointer.Events().empty()) << "the button followed the device that moved last";
}

TEST_F(UinputVm, KeyboardSendsScanCodesAsKeys) {
    TReader keyboard(NodeWithPhys("vexlaron/keyboard"));
    ASSERT_NE(keyboard.Dev(), nullptr);
    for (unsigned k = 1; k <= 31; ++k)
        EXPECT_TRUE(libevdev_has_event_code(keyboard.Dev(), EV_KEY, k)) << k;
    EXPECT_TRUE(libevdev_has_event_code(keyboard.Dev(), EV_KEY, KEY_F24));
    Backend.SendInput(Key(30, false)); // A
    Backend.SendInput(Key(30, true));
    Backend.SendInput(Key(0x58, false)); // F12
    Backend.SendInput(Key(0x76, false)); // F24
    EXPECT_EQ(keyboard.Events(), (std::vector<TEvent>{{EV_KEY, KEY_A, 1},
                                                      kSyn,
                                                      {EV_KEY, KEY_A, 0},
                                                      kSyn,
                                                      {EV_KEY, KEY_F12, 1},
                                                      kSyn,
                                                      {EV_KEY, KEY_F24, 1},
                                                      kSyn}));
}

// 0xE0 and a scan code: the cursor block, the right-hand modifiers, the Windows keys.
TEST_F(UinputVm, ExtendedScanCodesAreTheirOwnKeys) {
    TReader keyboard(NodeWithPhys("vexlaron/keyboard"));
    ASSERT_NE(keyboard.Dev(), nullptr);
    const std::vector<std::pair<uint16_t, unsigned>> keys{{0x48, KEY_UP},       {0x1D, KEY_RIGHTCTRL},
                                                          {0x53, KEY_DELETE},   {0x38, KEY_RIGHTALT},
                                                          {0x5B, KEY_LEFTMETA}, {0x37, KEY_SYSRQ}};
    std::vector<TEvent> expected;
    for (const auto& [scan, key] : keys) {
        EXPECT_TRUE(libevdev_has_event_code(keyboard.Dev(), EV_KEY, key)) << key;
        // Each released again: right Alt held with SysRq would be the kernel's magic key.
        Backend.SendInput(Key(scan, false, true));
        Backend.SendInput(Key(scan, true, true));
        for (const int value : {1, 0}) {
            expected.push_back({EV_KEY, key, value});
            expected.push_back(kSyn);
        }
    }
    Backend.SendInput(Key(0x48, false)); // without the flag: keypad 8
    expected.push_back({EV_KEY, KEY_KP8, 1});
    expected.push_back(kSyn);
    EXPECT_EQ(keyboard.Events(), expected);
}

TEST_F(UinputVm, JoystickAxesAndAllNineteenButtons) {
    ASSERT_TRUE(Backend.AcquireVJD(1));
    TReader joy(NodeWithPhys("vexlaron/joy" + std::to_string(1)));
    ASSERT_NE(joy.Dev(), nullptr);
    EXPECT_STREQ(libevdev_get_name(joy.Dev()), "Vexlaron virtual joystick 1");
    EXPECT_EQ(libevdev_get_abs_maximum(joy.Dev(), ABS_X), 32767);
    EXPECT_NE(libevdev_get_id_vendor(joy.Dev()), 0);
    EXPECT_EQ(libevdev_get_event_value(joy.Dev(), EV_ABS, ABS_X), 16384) << "the stick rests in the middle";
    Backend.SetAxis(8000, 1, HID_USAGE_X);
    Backend.SetAxis(32767, 1, HID_USAGE_Y);
    std::vector<TEvent> expected{{EV_ABS, ABS_X, 8000}, kSyn, {EV_ABS, ABS_Y, 32767}, kSyn};
    for (int b = 1; b <= 19; ++b) {
        EXPECT_TRUE(Backend.SetBtn(-1, 1, static_cast<uint8_t>(b)));
        expected.push_back({EV_KEY, TUinputBackend::JoystickButtonCode(b), 1});
        expected.push_back(kSyn);
    }
    Backend.SetBtn(0, 1, 19);
    expected.push_back({EV_KEY, BTN_TRIGGER_HAPPY7, 0});
    expected.push_back(kSyn);
    EXPECT_EQ(joy.Events(), expected);
    // Joystick readers number buttons by code order; ours must be 1..19 in that order.
    for (int b = 1; b < 19; ++b)
        EXPECT_LT(TUinputBackend::JoystickButtonCode(b), TUinputBackend::JoystickButtonCode(b + 1));
}

TEST_F(UinputVm, FeedingAJoystickNotAcquiredFailsQuietly) {
    EXPECT_FALSE(Backend.SetBtn(-1, 2, 1));
    EXPECT_FALSE(Backend.SetAxis(100, 2, HID_USAGE_X));
    ASSERT_TRUE(Backend.AcquireVJD(2));
    const std::string node = NodeWithPhys("vexlaron/joy" + std::to_string(2));
    Backend.RelinquishVJD(2);
    EXPECT_NE(access(node.c_str(), F_OK), 0) << "the device is gone";
    EXPECT_FALSE(Backend.SetBtn(-1, 2, 1));
}

// Where aim x = 1000 * (2 * gun - 1) of 9999 lands on a 1920-pixel desktop.
int RoundX(int pGun) {
    // Gun 1 aims at 1000, giving 1920 * 1000 / 9999 = 192.02, so 192; gun 4 aims at 7000 and lands
    // on 1344. The divisor is 9999, the largest four-digit aim, not 10000.
    return static_cast<int>(std::lrint(1920.0 * (1000 * (2 * pGun - 1)) / 9999.0));
}

// What a device received, reports joined: a repeated absolute value is the kernel's to drop.
std::vector<TEvent> WithoutSyn(std::vector<TEvent> pEvents) {
    // Compares whole events, so only plain report ends go and the order of the rest is kept. Use
    // it where the grouping into reports does not matter.
    std::erase(pEvents, kSyn);
    return pEvents;
}

// Two guns through the whole message path, as a light-gun emulator reading devices one by one
// sees them.
TEST(UinputVmTwoGuns, EachGunsAimAndButtonsArriveOnItsOwnDevice) {
    auto backend = std::make_shared<TUinputBackend>(
        std::vector<TMonitorInfo>{{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}, true}}, nullptr,
        TUinputOptions{.Guns = 2});
    TVexlaronCore core(*backend, *backend);
    TVexlaronVariables& vars = core.Vars;
    vars.Guns = 2;
    vars.AbsScaleX = 65535.0 / 1919.0;
    vars.AbsScaleY = 65535.0 / 1199.0;
    vars.GunConfig[1].UseKeyboardKeys = vars.GunConfig[2].UseKeyboardKeys = true;
    vars.GunConfig[1].KeyMap.fill(65); // A
    vars.GunConfig[2].KeyMap.fill(66); // B
    vars.GunConfig[1].KeyMap[1] = vars.GunConfig[2].KeyMap[1] =
        1; // each gun's trigger is the left button at its aim
    TReader gun1(NodeWithPhys("vexlaron/gun" + std::to_string(1))),
        gun2(NodeWithPhys("vexlaron/gun" + std::to_string(2))), keyboard(NodeWithPhys("vexlaron/keyboard"));
    ASSERT_NE(gun2.Dev(), nullptr) << NodeWithPhys("vexlaron/gun" + std::to_string(2));
    EXPECT_STREQ(libevdev_get_name(gun1.Dev()), "Vexlaron gun 1");
    EXPECT_STREQ(libevdev_get_name(gun2.Dev()), "Vexlaron gun 2");
    EXPECT_EQ(libevdev_get_abs_maximum(gun2.Dev(), ABS_X), 1919);
    EXPECT_TRUE(libevdev_has_event_code(gun2.Dev(), EV_KEY, BTN_LEFT));

    constexpr TClientId client = 7;
    for (const char* text :
         {"*1M50005000;", "*2M25007500;", "*2D01;", "*2U01;", "*1D01;", "*1U01;", "*2D03;", "*1D03;"})
        core.ProcessGunMsg(text, client);
    core.ReleaseHeldButtons(client);

    EXPECT_EQ(WithoutSyn(gun1.Events()),
              (std::vector<TEvent>{
                  {EV_ABS, ABS_X, 960}, {EV_ABS, ABS_Y, 600}, {EV_KEY, BTN_LEFT, 1}, {EV_KEY, BTN_LEFT, 0}}));
    EXPECT_EQ(WithoutSyn(gun2.Events()),
              (std::vector<TEvent>{
                  {EV_ABS, ABS_X, 480}, {EV_ABS, ABS_Y, 900}, {EV_KEY, BTN_LEFT, 1}, {EV_KEY, BTN_LEFT, 0}}));
    EXPECT_EQ(
        WithoutSyn(keyboard.Events()),
        (std::vector<TEvent>{{EV_KEY, KEY_B, 1}, {EV_KEY, KEY_A, 1}, {EV_KEY, KEY_A, 0}, {EV_KEY, KEY_B, 0}}))
        << "each gun's own key, and both let go when the client leaves";
}

// A TV beside the desk's monitor, and each gun aimed at it: the guns' axes span the whole desktop,
// as the X server and compositors spread an absolute device over it, and each aim stands on the
// TV's own pixels, its corners included.
TEST(UinputVmTwoMonitors, TheAxesSpanTheDesktopAndTheAimsLandOnTheChosenMonitor) {
    const std::vector<TMonitorInfo> monitors{{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}, true},
                                             {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false}};
    auto backend = std::make_shared<TUinputBackend>(monitors, nullptr, TUinputOptions{.Guns = 2});
    TVexlaronCore core(*backend, *backend);
    TVexlaronVariables& vars = core.Vars;
    vars.Guns = 2;
    vars.MonitorLeft = 1920;
    vars.MonitorWidth = 1280;
    vars.MonitorHeight = 1024;
    vars.AbsScaleX = 65535.0 / 1919.0;
    vars.AbsScaleY = 65535.0 / 1199.0;
    vars.VirtualDesk = {true, 65535.0 / 3199.0, 65535.0 / 1199.0, 0, 0};
    TReader gun1(NodeWithPhys("vexlaron/gun" + std::to_string(1))),
        gun2(NodeWithPhys("vexlaron/gun" + std::to_string(2)));
    ASSERT_NE(gun2.Dev(), nullptr);
    EXPECT_EQ(libevdev_get_abs_maximum(gun1.Dev(), ABS_X), 3199);
    EXPECT_EQ(libevdev_get_abs_maximum(gun1.Dev(), ABS_Y), 1199);

    for (const char* text : {"*1M00000000;", "*1M99999999;", "*2M50005000;", "*2M99990000;"})
        core.ProcessGunMsg(text, 7);
    EXPECT_EQ(WithoutSyn(gun1.Events()),
              (std::vector<TEvent>{{EV_ABS, ABS_X, 1920}, {EV_ABS, ABS_X, 3199}, {EV_ABS, ABS_Y, 1023}}))
        << "the top-left corner's y is the axis' rest value, which the kernel does not send again";
    EXPECT_EQ(WithoutSyn(gun2.Events()),
              (std::vector<TEvent>{
                  {EV_ABS, ABS_X, 2560}, {EV_ABS, ABS_Y, 512}, {EV_ABS, ABS_X, 3199}, {EV_ABS, ABS_Y, 0}}));
}

// Every device tells what it is in the fields a program tells devices apart by: its phys, a
// product id for its kind, its gun's or joystick's number as its version; the guns' axes have the
// monitor's resolution and the joysticks' none, as a pad's.
TEST(UinputVmFourGuns, EachDeviceTellsWhatItIs) {
    TUinputBackend backend({{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}, true}}, nullptr,
                           TUinputOptions{.Guns = 4, .PixelsPerMmX = 4, .PixelsPerMmY = 3});
    struct TExpected {
        std::string Node, Name, Phys;
        int Product, Version, Resolution;
    };
    std::vector<TExpected> expected;
    for (int gun = 1; gun <= 4; ++gun)
        expected.push_back({NodeWithPhys("vexlaron/gun" + std::to_string(gun)),
                            "Vexlaron gun " + std::to_string(gun), "vexlaron/gun" + std::to_string(gun),
                            TUinputBackend::kGunProduct, gun, 4});
    ASSERT_TRUE(backend.AcquireVJD(2));
    expected.push_back({NodeWithPhys("vexlaron/mouse"), "Vexlaron mouse", "vexlaron/mouse",
                        TUinputBackend::kMouseProduct, 1, -1});
    expected.push_back({NodeWithPhys("vexlaron/keyboard"), "Vexlaron keyboard", "vexlaron/keyboard",
                        TUinputBackend::kKeyboardProduct, 1, -1});
    expected.push_back({NodeWithPhys("vexlaron/joy" + std::to_string(2)), "Vexlaron virtual joystick 2",
                        "vexlaron/joy2", TUinputBackend::kJoystickProduct, 2, 0});
    std::vector<std::string> nodes;
    for (const TExpected& e : expected) {
        ASSERT_FALSE(e.Node.empty()) << e.Name;
        nodes.push_back(e.Node);
        TReader device(e.Node);
        ASSERT_NE(device.Dev(), nullptr) << e.Node;
        EXPECT_EQ(libevdev_get_name(device.Dev()), e.Name);
        EXPECT_EQ(std::string(libevdev_get_phys(device.Dev()) ? libevdev_get_phys(device.Dev()) : ""), e.Phys)
            << e.Name;
        EXPECT_EQ(libevdev_get_id_vendor(device.Dev()), TUinputBackend::kVendor);
        EXPECT_EQ(libevdev_get_id_product(device.Dev()), e.Product) << e.Name;
        EXPECT_EQ(libevdev_get_id_version(device.Dev()), e.Version) << e.Name;
        if (e.Resolution >= 0) {
            EXPECT_EQ(libevdev_get_abs_resolution(device.Dev(), ABS_X), e.Resolution) << e.Name;
        }
    }
    TReader gun1(NodeWithPhys("vexlaron/gun" + std::to_string(1)));
    EXPECT_EQ(libevdev_get_abs_resolution(gun1.Dev(), ABS_Y), 3);
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(std::unique(nodes.begin(), nodes.end()), nodes.end()) << "a node each";
}

// Four guns through the whole message path: each gun's aim and trigger on its own device only.
TEST(UinputVmFourGuns, EachGunsAimAndTriggerArriveOnItsOwnDeviceOnly) {
    auto backend = std::make_shared<TUinputBackend>(
        std::vector<TMonitorInfo>{{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}, true}}, nullptr,
        TUinputOptions{.Guns = 4});
    TVexlaronCore core(*backend, *backend);
    TVexlaronVariables& vars = core.Vars;
    vars.Guns = 4;
    vars.AbsScaleX = 65535.0 / 1919.0;
    vars.AbsScaleY = 65535.0 / 1199.0;
    for (int gun = 1; gun <= 4; ++gun)
        vars.GunConfig[gun].KeyMap[1] = 1; // the trigger is the left button at the gun's aim
    std::vector<std::unique_ptr<TReader>> guns;
    for (int gun = 1; gun <= 4; ++gun)
        guns.push_back(std::make_unique<TReader>(NodeWithPhys("vexlaron/gun" + std::to_string(gun))));
    const char* texts[] = {"*1M10001000;", "*2M30001000;", "*3M50001000;", "*4M70001000;",
                           "*3D01;",       "*3U01;",       "*4D01;",       "*4U01;"};
    for (const char* text : texts)
        core.ProcessGunMsg(text, 7);
    for (int gun = 1; gun <= 4; ++gun) {
        std::vector<TEvent> want{{EV_ABS, ABS_X, RoundX(gun)}, {EV_ABS, ABS_Y, 120}};
        if (gun >= 3) want.insert(want.end(), {{EV_KEY, BTN_LEFT, 1}, {EV_KEY, BTN_LEFT, 0}});
        EXPECT_EQ(WithoutSyn(guns[gun - 1]->Events()), want) << "gun " << gun;
    }
}

// As a gamepad, the joystick's button indices are a standard pad's controls: the face buttons,
// the directional pad as a hat, the triggers' full travel.
TEST(UinputVmGamepad, ButtonIndicesAreAStandardPadsControls) {
    TUinputBackend backend({{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}, true}}, nullptr,
                           TUinputOptions{.Joysticks = TJoystickLayout::Gamepad});
    ASSERT_TRUE(backend.AcquireVJD(1));
    TReader pad(NodeWithPhys("vexlaron/joy" + std::to_string(1)));
    ASSERT_NE(pad.Dev(), nullptr);
    EXPECT_STREQ(libevdev_get_name(pad.Dev()), "Vexlaron gamepad 1");
    for (unsigned code : {BTN_SOUTH, BTN_EAST, BTN_WEST, BTN_NORTH, BTN_TL, BTN_TR, BTN_SELECT, BTN_START,
                          BTN_MODE, BTN_THUMBL, BTN_THUMBR})
        EXPECT_TRUE(libevdev_has_event_code(pad.Dev(), EV_KEY, code)) << code;
    for (unsigned axis : {ABS_X, ABS_Y, ABS_RX, ABS_RY, ABS_Z, ABS_RZ, ABS_HAT0X, ABS_HAT0Y})
        EXPECT_TRUE(libevdev_has_event_code(pad.Dev(), EV_ABS, axis)) << axis;
    // Every stick at rest as the device is made: a reader that takes the first value for the rest
    // position read the left stick pushed up and left.
    for (unsigned axis : {ABS_X, ABS_Y, ABS_RX, ABS_RY})
        EXPECT_EQ(libevdev_get_event_value(pad.Dev(), EV_ABS, axis), 16384) << axis;
    EXPECT_EQ(libevdev_get_id_product(pad.Dev()), TUinputBackend::kGamepadProducts + 1);
    for (int b : {1, 3, 12, 16})
        backend.SetBtn(-1, 1, static_cast<uint8_t>(b));
    for (int b : {1, 3, 12, 16})
        backend.SetBtn(0, 1, static_cast<uint8_t>(b));
    backend.SetAxis(8000, 1, HID_USAGE_X);
    // Index 3 is the left face button, which the kernel and SDL call X (BTN_WEST is BTN_Y).
    EXPECT_EQ(WithoutSyn(pad.Events()), (std::vector<TEvent>{{EV_KEY, BTN_A, 1},
                                                             {EV_KEY, BTN_X, 1},
                                                             {EV_ABS, ABS_HAT0Y, -1},
                                                             {EV_ABS, ABS_Z, 255},
                                                             {EV_KEY, BTN_A, 0},
                                                             {EV_KEY, BTN_X, 0},
                                                             {EV_ABS, ABS_HAT0Y, 0},
                                                             {EV_ABS, ABS_Z, 0},
                                                             {EV_ABS, ABS_X, 8000}}));
}

} // namespace
} // namespace vx::test
