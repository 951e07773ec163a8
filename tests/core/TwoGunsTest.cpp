// Controller 2 as a gun of its own (Guns = 2) beside the same messages with one gun: each gun's
// aim, buttons and keys reach that gun's input, and a client that leaves lets go on both.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "ProcessGunMsgUnit1.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

// The centre (960, 600) on the 0..65535 range: 960 * 65535 / 1919 and 600 * 65535 / 1199, both
// rounded.
const std::string kCentre = "SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0";
// The recorder marks input that goes to the second gun's device with this prefix; the first gun's
// lines carry none, so they read the same with one gun or two.
const std::string kGun2Centre = "gun 2: " + kCentre;
const std::string kADown = "SendInput key vk=0 scan=30 flags=0x0008 time=0";
const std::string kAUp = "SendInput key vk=0 scan=30 flags=0x000a time=0";
// Scan code 48 is the B key, which the fixtures below give to gun 2 so that a key on the wrong gun
// is seen at once.
const std::string kGun2BDown = "gun 2: SendInput key vk=0 scan=48 flags=0x0008 time=0";
const std::string kGun2BUp = "gun 2: SendInput key vk=0 scan=48 flags=0x000a time=0";
std::string Gun2Mouse(const char* pFlags) {
    return std::string("gun 2: SendInput mouse dx=0 dy=0 data=0 flags=") + pFlags + " time=0";
}

// Texts are processed in order and Input is the complete recording, so output that should not
// appear fails a case just as missing output does.
struct TwoGunsCase {
    const char* Name;
    int Guns;
    bool Joysticks;  // both guns' buttons on joysticks 1 and 2
    int GunPointers; // 1: a desktop with a single pointer, as Windows is
    bool Showing;
    std::vector<const char*> Texts;
    Lines Input;
};
void PrintTo(const TwoGunsCase& c, std::ostream* os) {
    *os << c.Name;
}

class TwoGuns : public CoreTest, public ::testing::WithParamInterface<TwoGunsCase> {
protected:
    // The base SetUp has to run first, since the lines after it change the settings and the
    // recorder it provides.
    void SetUp() override {
        CoreTest::SetUp();
        const auto& c = GetParam();
        Vars.Guns = c.Guns;
        Vars.OverlayShowing = c.Showing;
        Vars.GunConfig[2].KeyMap.fill(66); // B, so that the guns' keys differ
        // This must come after the fill, which would overwrite it with B.
        Vars.GunConfig[2].KeyMap[1] = 1;   // gun 2's button 1 is the left mouse button
        Vars.GunConfig[1].VJOY_ID = 1;
        Vars.GunConfig[2].VJOY_ID = 2;
        // One switch for both guns: with it on, buttons go to the joystick named by VJOY_ID
        // instead of the key map.
        Vars.UseVJoyButtons = Vars.GunConfig[1].JoyPresent = Vars.GunConfig[2].JoyPresent = c.Joysticks;
        // With one pointer, gun 2 has no pointer of its own to move and needs another way to aim.
        Rec->SetGunPointers(c.GunPointers);
    }
};

TEST_P(TwoGuns, EachGunsInputReachesItsOwnDevice) {
    for (const char* t : GetParam().Texts)
        Core.ProcessGunMsg(t);
    EXPECT_EQ(TakeInput(), GetParam().Input);
}

// With two guns, controller 3 is beyond them and moves gun 1's pointer. In the mouse case gun 1
// aims at (480, 300) and gun 2 at the centre, so a click placed with the wrong gun's aim would
// show 16392 and 16397 instead. A joystick press is recorded as on=-1 and a release as on=0; the
// off-screen release of field 05 becomes button 15 and is sent even though no press came before
// it. With a single pointer, gun 2 feeds its joystick's axes, or produces nothing if it has none,
// while gun 1 keeps the pointer.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoGuns,
    ::testing::Values(
        // One gun: controller 2 moves the one pointer and its buttons produce nothing.
        TwoGunsCase{"OneGunController2SharesThePointer",
                    1,
                    false,
                    2,
                    false,
                    {"*2M50005000;", "*2D03;", "*2U03;", "*1D03;", "*1U03;"},
                    {kCentre, kADown, kAUp}},
        TwoGunsCase{"OneGunController2JoystickUnused",
                    1,
                    true,
                    2,
                    false,
                    {"*2D03;", "*1D03;"},
                    {"SetBtn on=-1 id=1 button=3"}},
        TwoGunsCase{"TwoGunsAimApart",
                    2,
                    false,
                    2,
                    false,
                    {"*1M50005000;", "*2M50005000;", "*3M50005000;"},
                    {kCentre, kGun2Centre, kCentre}},
        TwoGunsCase{"TwoGunsOwnKeyMaps",
                    2,
                    false,
                    2,
                    false,
                    {"*1D03;", "*2D03;", "*2U03;", "*1U03;"},
                    {kADown, kGun2BDown, kGun2BUp, kAUp}},
        TwoGunsCase{"Gun2MouseButtonAtItsOwnAim",
                    2,
                    false,
                    2,
                    false,
                    {"*1M25002500;", "*2M50005000;", "*2D01;", "*2U01;"},
                    {"SendInput mouse dx=16392 dy=16397 data=0 flags=0x8001 time=0", kGun2Centre, kGun2Centre,
                     Gun2Mouse("0x0002"), kGun2Centre, Gun2Mouse("0x0004")}},
        TwoGunsCase{
            "TwoGunsOwnJoysticks",
            2,
            true,
            2,
            false,
            {"*1D03;", "*2D03;", "*2u05;"},
            {"SetBtn on=-1 id=1 button=3", "SetBtn on=-1 id=2 button=3", "SetBtn on=0 id=2 button=15"}},
        // A single desktop pointer: gun 2 aims through its joystick's axes.
        TwoGunsCase{"SinglePointerGun2AimsOnItsJoystick",
                    2,
                    true,
                    1,
                    false,
                    {"*2M50005000;", "*1M50005000;"},
                    {"SetAxis value=16384 id=2 axis=0x30", "SetAxis value=16384 id=2 axis=0x31", kCentre}},
        TwoGunsCase{"SinglePointerNoJoystickGun2AimsNowhere", 2, false, 1, false, {"*2M50005000;"}, {}},
        // Shown, gun 2's trigger clicks the overlay where gun 2 aims.
        TwoGunsCase{"Gun2ClicksOnTheOverlay",
                    2,
                    false,
                    2,
                    true,
                    {"*2M50005000;", "*2D01;"},
                    {kGun2Centre, kGun2Centre, Gun2Mouse("0x0002")}}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// Looks at the state in Vars after single messages, so it needs only the second gun and its B
// keys, not the table above.
class TwoGunsState : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Vars.Guns = 2;
        Vars.GunConfig[2].KeyMap.fill(66);
    }
};

TEST_F(TwoGunsState, AimAndValidityAreEachGunsOwn) {
    Core.ProcessGunMsg("*1M50005000;");
    Core.ProcessGunMsg("*2M25007500;");
    EXPECT_EQ((std::pair{Vars.GunState[1].AimX, Vars.GunState[1].AimY}), (std::pair{960, 600}));
    EXPECT_EQ((std::pair{Vars.GunState[2].AimX, Vars.GunState[2].AimY}), (std::pair{480, 900}));
    Core.ProcessGunMsg("*2X;");
    EXPECT_TRUE(Vars.GunState[1].AimValid);
    EXPECT_FALSE(Vars.GunState[2].AimValid);
    Core.ProcessGunMsg("*1X;");
    Core.ProcessGunMsg("*2M50005000;");
    EXPECT_FALSE(Vars.GunState[1].AimValid);
    EXPECT_TRUE(Vars.GunState[2].AimValid);
}

TEST_F(TwoGunsState, ButtonsShowOnTheirGunsRow) {
    Core.ProcessGunMsg("*2D04;");
    EXPECT_TRUE(Vars.GunState[2].ButtonState[4]);
    EXPECT_FALSE(Vars.GunState[1].ButtonState[4]);
    Core.ProcessGunMsg("*1d03;");
    EXPECT_TRUE(Vars.GunState[1].ButtonState[13]);
    EXPECT_FALSE(Vars.GunState[2].ButtonState[13]);
}

TEST_F(TwoGunsState, AClientThatLeavesLetsGoOnBothGuns) {
    constexpr TClientId client = 7;
    Core.ProcessGunMsg("*1D03;", client);
    Core.ProcessGunMsg("*2D03;", client);
    TakeInput();
    Core.ReleaseHeldButtons(client);
    EXPECT_EQ(TakeInput(), (Lines{kAUp, kGun2BUp}));
    EXPECT_FALSE(Vars.GunState[1].ButtonState[3]);
    EXPECT_FALSE(Vars.GunState[2].ButtonState[3]);
}

TEST_F(TwoGunsState, MenuAndCalibrationWorkFromGun2) {
    Vars.MenuButtonNum = 5;
    Rec->Tick = 1000;
    Core.ProcessGunMsg("*2D05;");
    EXPECT_TRUE(Vars.MenuPending);
    Rec->Tick = 1000 + kMenuHoldMs;
    Core.ProcessGunMsg("*2M50005000;");
    EXPECT_EQ(TakeShell().back(), "show");
    Vars.OverlayShowing = true;
    Core.ProcessGunMsg("*2D02;");
    const Lines shell = TakeShell();
    EXPECT_NE(std::find(shell.begin(), shell.end(), "ws {\"mt\": 2 }"), shell.end());
    EXPECT_TRUE(Vars.GunState[2].ButtonState[2]);
}

// Two players at two screens: gun 2 aims at a TV of its own (DisplayID_2) beside the desk's
// monitor, which gun 1 keeps. Each gun's corners are its own monitor's, on its pointer and on its
// joystick's axes, and a point past the TV's edge stops there.
TEST_F(TwoGunsState, EachGunAimsAtItsOwnMonitor) {
    Vars.VirtualDesk = {true, 65535.0 / 3199, 65535.0 / 1199, 0, 0};
    Vars.GunState[2].OwnMonitor = TRect{1920, 0, 3200, 1024};
    const auto aimOf = [&](int pGun, const char* pText) {
        Core.ProcessGunMsg(pText);
        return std::pair{Vars.GunState[pGun].AimX, Vars.GunState[pGun].AimY};
    };
    EXPECT_EQ(aimOf(2, "*2M00000000;"), (std::pair{1920, 0}));
    EXPECT_EQ(aimOf(2, "*2M50005000;"), (std::pair{2560, 512}));
    EXPECT_EQ(aimOf(1, "*1M99999999;"), (std::pair{1920, 1200})) << "gun 1 on the desk's monitor";
    TakeInput();
    Core.ProcessGunMsg("*2M99999999;");
    EXPECT_EQ(TakeInput(), Lines{"gun 2: SendInput mouse dx=65535 dy=55915 data=0 flags=0xc001 time=0"})
        << "the TV's far corner, not the pixel past it";

    // On a desktop with a single pointer gun 2 aims with its joystick's axes, over its monitor.
    Rec->SetGunPointers(1);
    Vars.GunConfig[2].VJOY_ID = 2;
    Vars.GunConfig[2].JoyPresent = true;
    Core.ProcessGunMsg("*2M99990000;");
    EXPECT_EQ(TakeInput(), (Lines{"SetAxis value=32767 id=2 axis=0x30", "SetAxis value=0 id=2 axis=0x31"}));
}

// Each headset is told the size of the monitor its own gun aims at; one headset that drives every
// gun is told gun 1's, the monitor DisplayID names.
TEST_F(TwoGunsState, EachHeadsetIsToldItsOwnGunsMonitorsSize) {
    Vars.Players = TPlayers::Headsets;
    Vars.ScaleX = 0.52;
    Vars.ScaleY = 0.325;
    Vars.GunState[2].OwnMonitor = TRect{1920, 0, 3200, 1024};
    Vars.GunState[2].OwnScaleX = 1.2;
    Vars.GunState[2].OwnScaleY = 0.9;
    Core.PlayerArrived(11, "desk");
    Core.PlayerArrived(12, "sofa");
    TakeShell();
    Core.ProcessGunMsg("*1C;", 11);
    Core.ProcessGunMsg("*1C;", 12);
    const Lines replies = TakeShell();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_NE(
        replies[0].find("ws to 11 {\"mt\" : 1, \"ServerType\": 1, \"ScaleX\": 0.520, \"ScaleY\":0.325,"),
        std::string::npos)
        << replies[0];
    EXPECT_NE(
        replies[1].find("ws to 12 {\"mt\" : 1, \"ServerType\": 1, \"ScaleX\": 1.200, \"ScaleY\":0.900,"),
        std::string::npos)
        << replies[1];

    // A change is told to the headset whose reply it changed, and to no other.
    const auto before = Core.ConfigReplies();
    Vars.GunState[2].OwnScaleX = 1.0;
    Core.ResendConfigReplies(before);
    const Lines resent = TakeShell();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0].rfind("ws to 12 {\"mt\" : 1, \"ServerType\": 1, \"ScaleX\": 1.000,", 0), 0u)
        << resent[0];

    Vars.Players = TPlayers::Hands;
    Core.ProcessGunMsg("*2C;");
    EXPECT_NE(TakeShell().back().find("\"ScaleX\": 0.520"), std::string::npos) << "one headset: gun 1's";
}

// A gun's own monitor that reports no size: its headset is told the settings' size (100 cm where
// they say auto), not the size of DisplayID's monitor, nor a change of that.
TEST_F(TwoGunsState, AGunsOwnMonitorWithoutASizeIsToldTheSettingsNotTheOtherMonitors) {
    Vars.Players = TPlayers::Headsets;
    Vars.ScaleXAuto = Vars.ScaleYAuto = true;
    Vars.ScaleX = 1.21; // the TV's, as it reports it
    Vars.ScaleY = 0.68;
    Vars.GunState[2].OwnMonitor = TRect{1920, 0, 2560, 480};
    Core.PlayerArrived(11, "desk");
    Core.PlayerArrived(12, "sofa");
    TakeShell();
    Core.ProcessGunMsg("*1C;", 12);
    Lines replies = TakeShell();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(
        replies[0].rfind("ws to 12 {\"mt\" : 1, \"ServerType\": 1, \"ScaleX\": 1.000, \"ScaleY\":1.000,", 0),
        0u)
        << replies[0];

    const auto before = Core.ConfigReplies();
    Vars.ScaleX = 1.1; // the TV's size changed
    Core.ResendConfigReplies(before);
    replies = TakeShell();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].rfind("ws to 11 ", 0), 0u) << "only gun 1's headset is told: " << replies[0];

    // Sizes written in the settings stand for every monitor that reports none.
    Vars.ScaleXAuto = Vars.ScaleYAuto = false;
    Vars.ScaleX = 0.52;
    Vars.ScaleY = 0.325;
    Core.ProcessGunMsg("*1C;", 12);
    EXPECT_NE(TakeShell().back().find("\"ScaleX\": 0.520, \"ScaleY\":0.325,"), std::string::npos);
}

} // namespace
} // namespace vx::test
