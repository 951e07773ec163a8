/*
 * Checks what a gun button turns into (a key event by scan code, a mouse press at the aim point, a
 * joystick button or nothing) and how the menu button starts or ends its hold and hides the
 * overlay. The tests set up Vars, call the core's button methods directly instead of sending
 * message text, and compare the recorded calls as exact strings. TakeInput hands over what was
 * recorded since it was last called, so a press and its release can be checked apart.
 */
#include <gtest/gtest.h>

#include "ButtonOutput.h"
#include "CoreFixture.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

// Flag 0x0008 says the key is given by its scan code, which is why vk stays 0. The release below
// adds the key-up bit 0x0002, making 0x000a.
const std::string kADown = "SendInput key vk=0 scan=30 flags=0x0008 time=0";
const std::string kAUp = "SendInput key vk=0 scan=30 flags=0x000a time=0";

// The flags are kept as text because they are pasted into the expected record, so their zero
// padding and lower-case hex must match it exactly.
struct KeyCase {
    const char* Name;
    uint8_t Vk;
    int Scan;
    const char *DownFlags, *UpFlags;
};

class ScanCodes : public CoreTest, public ::testing::WithParamInterface<KeyCase> {};

// The keys a real keyboard sends behind 0xE0 carry the extended flag, or games read the cursor
// block as the keypad and the right-hand modifiers as the left-hand ones.
TEST_P(ScanCodes, CarryTheExtendedFlagWhereARealKeyboardDoes) {
    const auto& c = GetParam();
    // The first argument is the release flag: false yields the DownFlags record and true the
    // UpFlags one.
    Core.SendKeyScan(false, c.Vk);
    Core.SendKeyScan(true, c.Vk);
    const std::string scan = "SendInput key vk=0 scan=" + std::to_string(c.Scan);
    EXPECT_EQ(TakeInput(),
              (Lines{scan + " flags=" + c.DownFlags + " time=0", scan + " flags=" + c.UpFlags + " time=0"}));
}

// Keys that share a scan code are told apart by the extended bit 0x0001 alone: Up and Keypad8 are
// both scan 72, but Up goes down with 0x0009 and Keypad8 with 0x0008. The side-neutral Ctrl (0x11)
// comes out like LeftCtrl, without the bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanCodes,
    ::testing::Values(
        KeyCase{"A", 0x41, 30, "0x0008", "0x000a"}, KeyCase{"Up", 0x26, 72, "0x0009", "0x000b"},
        KeyCase{"Keypad8", 0x68, 72, "0x0008", "0x000a"}, KeyCase{"Delete", 0x2E, 83, "0x0009", "0x000b"},
        KeyCase{"KeypadDot", 0x6E, 83, "0x0008", "0x000a"}, KeyCase{"PageDown", 0x22, 81, "0x0009", "0x000b"},
        KeyCase{"Ctrl", 0x11, 29, "0x0008", "0x000a"}, KeyCase{"LeftCtrl", 0xA2, 29, "0x0008", "0x000a"},
        KeyCase{"RightCtrl", 0xA3, 29, "0x0009", "0x000b"}, KeyCase{"RightAlt", 0xA5, 56, "0x0009", "0x000b"},
        KeyCase{"LeftWindows", 0x5B, 91, "0x0009", "0x000b"}, KeyCase{"Menu", 0x5D, 93, "0x0009", "0x000b"},
        KeyCase{"KeypadDivide", 0x6F, 53, "0x0009", "0x000b"},
        KeyCase{"NumLock", 0x90, 69, "0x0009", "0x000b"},
        KeyCase{"PrintScreen", 0x2C, 55, "0x0009", "0x000b"},
        KeyCase{"KeypadMultiply", 0x6A, 55, "0x0008", "0x000a"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Down and Up are the whole record expected after the press and after the release; an empty list
// means that nothing may be sent.
struct OutputCase {
    const char* Name;
    int Gun;
    bool Joy1, Keys;
    Lines Down, Up;
};

class ButtonPaths : public CoreTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ButtonPaths, ChoosesJoystickKeyOrNothing) {
    const auto& c = GetParam();
    // The joystick is open only where the switch is on.
    Vars.UseVJoyButtons = Vars.GunConfig[1].JoyPresent = c.Joy1;
    Vars.GunConfig[1].VJOY_ID = 1;
    Vars.GunConfig[1].UseKeyboardKeys = c.Keys;
    Core.GunButtonDown(Controller(c.Gun), 3);
    // The state is looked up under gun 1 even in the controller 2 cases: such a press is still
    // recorded, it just sends nothing.
    EXPECT_TRUE(Vars.GunState[1].ButtonState[3]);
    EXPECT_EQ(TakeInput(), c.Down);
    Core.GunButtonUp(Controller(c.Gun), 3);
    EXPECT_FALSE(Vars.GunState[1].ButtonState[3]);
    EXPECT_EQ(TakeInput(), c.Up);
}

// With both outputs enabled the joystick wins and no key line may appear beside SetBtn. A press is
// recorded as on=-1 and a release as on=0.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonPaths,
                         ::testing::Values(OutputCase{"KeyFromController1", 1, false, true, {kADown}, {kAUp}},
                                           OutputCase{"JoystickWinsOverKeys",
                                                      1,
                                                      true,
                                                      true,
                                                      {"SetBtn on=-1 id=1 button=3"},
                                                      {"SetBtn on=0 id=1 button=3"}},
                                           OutputCase{"NeitherJoystickNorKeys", 1, false, false, {}, {}},
                                           OutputCase{"Controller2IsSilent", 2, false, true, {}, {}},
                                           OutputCase{
                                               "Controller2IsSilentWithJoystick", 2, true, true, {}, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Button index 19 reaches the joystick unchanged as button 19, with no offset taken off.
TEST_F(CoreTest, OffScreenButtonsAreJoystickButtonsTenAndUp) {
    Vars.UseVJoyButtons = Vars.GunConfig[1].JoyPresent = true;
    Vars.GunConfig[1].VJOY_ID = 3; // the device opened for controller 1 is the one fed
    Core.GunButtonDown(Controller(1), 19);
    Core.GunButtonUp(Controller(1), 19);
    EXPECT_EQ(TakeInput(), (Lines{"SetBtn on=-1 id=3 button=19", "SetBtn on=0 id=3 button=19"}));
}

// A key map entry of 1 is the left mouse button's virtual key, so it leaves as a mouse press
// instead of a key. Both press and release are preceded by a move to the aim, since the button
// events themselves carry no position.
TEST_F(CoreTest, MouseKeyCodePressesAtTheAimPoint) {
    Vars.AbsScaleX = Vars.AbsScaleY = 1.0;
    Vars.GunState[1].AimX = 300;
    Vars.GunState[1].AimY = 200;
    Vars.GunConfig[1].KeyMap[6] = 1;
    Core.GunButtonDown(Controller(1), 6);
    Core.GunButtonUp(Controller(1), 6);
    const std::string move = "SendInput mouse dx=300 dy=200 data=0 flags=0x8001 time=0";
    EXPECT_EQ(TakeInput(), (Lines{move, "SendInput mouse dx=0 dy=0 data=0 flags=0x0002 time=0", move,
                                  "SendInput mouse dx=0 dy=0 data=0 flags=0x0004 time=0"}));
}

TEST_F(CoreTest, KeyWithoutScanCodeIsStillInjected) {
    Vars.GunConfig[1].KeyMap[7] = 0xFF; // no key of the layout
    Core.GunButtonDown(Controller(1), 7);
    EXPECT_EQ(TakeInput(), Lines{"SendInput key vk=0 scan=0 flags=0x0008 time=0"});
}

// The press tick is what the hold is later measured from. Nothing is asked of the shell yet,
// because the overlay appears only once the hold has lasted long enough.
TEST_F(CoreTest, MenuPressWhileHiddenStartsTheHold) {
    Rec->Tick = 777;
    Core.GunButtonDown(Controller(1), 15); // off-screen 5 is the menu button too
    EXPECT_TRUE(Vars.MenuPending);
    EXPECT_EQ(Vars.MenuPressTick, 777u);
    EXPECT_EQ(TakeInput(), Lines{kADown}) << "the menu button sends its key like any other";
    EXPECT_TRUE(TakeShell().empty());
}

// The same press that hides the overlay must also drop a pending hold, or the overlay could come
// back while the button is still down.
TEST_F(CoreTest, MenuPressWhileShowingHidesTheOverlay) {
    Vars.OverlayShowing = true;
    Vars.MenuPending = true;
    Core.GunButtonDown(Controller(1), 5);
    EXPECT_FALSE(Vars.OverlayShowing);
    EXPECT_FALSE(Vars.MenuPending);
    EXPECT_EQ(TakeShell(), Lines{"hide"});
}

// The release is of button 9 by controller 2, neither the menu button nor the hand that pressed
// it, and still ends the hold. Controller 0 is different, as the MenuHold cases in the message
// tests show.
TEST_F(CoreTest, AnyReleaseEndsTheHold) {
    Vars.MenuPending = true;
    Core.GunButtonUp(Controller(2), 9);
    EXPECT_FALSE(Vars.MenuPending);
}

} // namespace
} // namespace vx::test
