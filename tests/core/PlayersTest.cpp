// Up to four guns, driven by one headset's controllers (Players = hands) or by a headset each
// (Players = headsets): which device each message reaches, and where replies go.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "ProcessGunMsgUnit1.h"

namespace vx::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kCentre = "SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0";
std::string On(int pGun, const std::string& pLine) {
    return pGun == 1 ? pLine : "gun " + std::to_string(pGun) + ": " + pLine;
}
// Key n of gun g: each gun's key map gives its own letters (gun 1 A..., gun 2 B..., ...).
std::string KeyDown(int pGun) {
    static const int kScan[] = {0, 30, 48, 46, 32}; // A B C D
    return On(pGun, "SendInput key vk=0 scan=" + std::to_string(kScan[pGun]) + " flags=0x0008 time=0");
}

class Players : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (int g = 1; g <= kMaxGuns; ++g)
            Vars.GunConfig[g].KeyMap.fill(static_cast<uint8_t>(0x40 + g));
    }
    // Each text on the client named before it: {client, text}.
    Lines Run(std::vector<std::pair<TClientId, const char*>> pTexts) {
        for (const auto& [client, text] : pTexts)
            Core.ProcessGunMsg(text, client);
        return TakeInput();
    }
};

struct HandsCase {
    int Guns;
    const char* Text;
    Lines Input;
};

TEST_F(Players, HandsControllerNDrivesGunN) {
    for (const HandsCase& c : {
             HandsCase{1, "*1M50005000;", {kCentre}},
             HandsCase{1, "*2M50005000;", {kCentre}}, // one gun: every controller moves the pointer
             HandsCase{1, "*2D03;", {}},              // ... and only controller 1's buttons act
             HandsCase{2, "*2M50005000;", {On(2, kCentre)}},
             HandsCase{2, "*2D03;", {KeyDown(2)}},
             HandsCase{2, "*3D03;", {}},
             HandsCase{3, "*3M50005000;", {On(3, kCentre)}},
             HandsCase{3, "*3D03;", {KeyDown(3)}},
             HandsCase{4, "*4M50005000;", {On(4, kCentre)}},
             HandsCase{4, "*4D03;", {KeyDown(4)}},
             HandsCase{4, "*5M50005000;", {kCentre}}, // beyond the guns: the cursor's gun, as with one gun
             HandsCase{4, "*1D03;", {KeyDown(1)}},
         }) {
        Vars.Guns = c.Guns;
        EXPECT_EQ(Run({{1, c.Text}}), c.Input) << c.Guns << " guns, " << c.Text;
        Core.ReleaseHeldButtons(1);
        TakeInput();
    }
}

// Two headsets, each sending *1... for its gun hand: two guns, apart.
TEST_F(Players, EachHeadsetTakesTheLowestFreeGun) {
    Vars.Players = TPlayers::Headsets;
    Vars.Guns = 2;
    EXPECT_EQ(Core.PlayerArrived(11, "192.0.2.1:5000"), 1);
    EXPECT_EQ(Core.PlayerArrived(12, "192.0.2.2:5000"), 2);
    EXPECT_EQ(Core.PlayerArrived(13, "192.0.2.3:5000"), 0) << "a third with two guns";
    EXPECT_EQ(TakeShell(),
              (Lines{"log Player 192.0.2.1:5000 has gun 1", "log Player 192.0.2.2:5000 has gun 2",
                     "log Player 192.0.2.3:5000 has no gun: all 2 are taken (Guns), so it is "
                     "answered but drives nothing until one is free"}));
    EXPECT_EQ(Run({{11, "*1M50005000;"},
                   {12, "*1M50005000;"},
                   {12, "*1D03;"},
                   {13, "*1M50005000;"},
                   {13, "*1D03;"}}),
              (Lines{kCentre, On(2, kCentre), KeyDown(2)}));
    EXPECT_EQ(Run({{11, "*2M50005000;"}, {12, "*2D04;"}}), Lines{}) << "only controller 1 is a gun hand";
    TakeShell();
    Core.ProcessGunMsg("*1C;", 12);
    Core.ProcessGunMsg("*1C;", 13);
    const Lines replies = TakeShell();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].rfind("ws to 12 {\"mt\" : 1, ", 0), 0u)
        << "the reply goes to the headset that asked";
    EXPECT_EQ(replies[1].rfind("ws to 13 {\"mt\" : 1, ", 0), 0u) << "one without a gun is answered too";
}

// A gun freed by a leaving headset goes to the next that arrives, with nothing of the first's held.
TEST_F(Players, AFreedGunGoesToTheNextHeadset) {
    Vars.Players = TPlayers::Headsets;
    Vars.Guns = 2;
    Core.PlayerArrived(11, "a");
    Core.PlayerArrived(12, "b");
    Run({{12, "*1D03;"}});
    Core.ReleaseHeldButtons(12);
    Core.PlayerLeft(12);
    EXPECT_EQ(TakeInput(), Lines{On(2, "SendInput key vk=0 scan=48 flags=0x000a time=0")});
    EXPECT_EQ(Core.PlayerArrived(13, "c"), 2);
    EXPECT_EQ(Run({{13, "*1M50005000;"}}), Lines{On(2, kCentre)});
    EXPECT_FALSE(Vars.GunState[2].ButtonState[3]);
}

// A headset that found every gun taken waited with none, even after a gun was freed; the lowest
// freed gun now goes to the one waiting longest, after what its holder held was let go.
TEST_F(Players, AWaitingHeadsetTakesTheGunThatIsFreed) {
    Vars.Players = TPlayers::Headsets;
    Vars.Guns = 2;
    Core.PlayerArrived(11, "a");
    Core.PlayerArrived(12, "b");
    EXPECT_EQ(Core.PlayerArrived(13, "c"), 0);
    EXPECT_EQ(Core.PlayerArrived(14, "d"), 0);
    Core.PlayerLeft(14); // gone while it waited
    EXPECT_EQ(Core.PlayerArrived(15, "e"), 0);
    TakeShell();
    Run({{12, "*1D03;"}});
    Core.ReleaseHeldButtons(12);
    TakeShell();
    Core.PlayerLeft(12);
    EXPECT_EQ(TakeShell(), Lines{"log Player c has gun 2"});
    EXPECT_EQ(Run({{13, "*1M50005000;"}, {15, "*1M50005000;"}}),
              (Lines{On(2, "SendInput key vk=0 scan=48 flags=0x000a time=0"), On(2, kCentre)}));
    Core.PlayerLeft(11);
    EXPECT_EQ(TakeShell(), Lines{"log Player e has gun 1"});
    EXPECT_EQ(Run({{15, "*1M50005000;"}}), Lines{kCentre});
}

// A headset back on a new link while its old one is dead takes its own gun at once.
TEST_F(Players, AHeadsetBackOnANewLinkTakesItsGun) {
    Vars.Players = TPlayers::Headsets;
    Vars.Guns = 2;
    Core.PlayerArrived(11, "a:1");
    Core.PlayerArrived(12, "b:1");
    Core.PlayerArrived(13, "b:2"); // the new link arrived first, and waits
    EXPECT_EQ(Core.PlayerCameBack(12, 13, "b:2"), 2);
    EXPECT_EQ(Core.PlayerCameBack(99, 13, "b:2"), 0) << "a link without a gun gives none";
    Core.PlayerLeft(12); // the old link, found dead at last, frees nothing
    EXPECT_EQ(Vars.GunPlayer[2], 13u);
    EXPECT_TRUE(Vars.WaitingPlayers.empty());
    EXPECT_EQ(Run({{13, "*1M50005000;"}}), Lines{On(2, kCentre)});
}

// A release on the new link is the old link's when it holds that button under that controller
// number; an on-screen release also lets go of the button's press beside the game area.
TEST_F(Players, AReleaseIsTheOldLinksWhereItHoldsThatButton) {
    Run({{11, "*1D04;"}, {11, "*2d03;"}});
    struct TCase {
        const char* Text;
        bool Releases;
    };
    for (const TCase& c : {TCase{"*1U04;", true}, TCase{"*1u04;", false}, TCase{"*2u03;", true},
                           TCase{"*2U03;", true}, TCase{"*2U04;", false}, TCase{"*1D04;", false},
                           TCase{"*1U4x;", false}, TCase{"*1U;", false}, TCase{"1U04;", false}})
        EXPECT_EQ(Core.ReleasesAPressOf(c.Text, 11), c.Releases) << c.Text;
    EXPECT_FALSE(Core.ReleasesAPressOf("*1U04;", 12)) << "another link holds nothing";
}

// Taken over, the old link's press is let go once: the new link's own release of it sends
// nothing again, and its next press and release are its own.
TEST_F(Players, ATakenOverPressIsReleasedOnce) {
    Run({{11, "*1D04;"}});
    TakeShell();
    Core.TakeOver(11, 12, "a:2");
    const Lines released = Run({});
    EXPECT_EQ(std::count_if(released.begin(), released.end(),
                            [](const std::string& l) { return l.find("flags=0x000a") != std::string::npos; }),
              1)
        << ::testing::PrintToString(released);
    EXPECT_EQ(Run({{12, "*1U04;"}}), Lines{}) << "released again";
    const Lines again = Run({{12, "*1D04;"}, {12, "*1U04;"}});
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const std::string& l) { return l.find("flags=0x000a") != std::string::npos; }),
              1)
        << ::testing::PrintToString(again);
}

// The calibration event goes to the headset whose gun made the gesture.
TEST_F(Players, CalibrationGoesToTheHeadsetThatCalibrates) {
    Vars.Players = TPlayers::Headsets;
    Vars.Guns = 2;
    Vars.OverlayShowing = true;
    Core.PlayerArrived(11, "a");
    Core.PlayerArrived(12, "b");
    TakeShell();
    Core.ProcessGunMsg("*1d02;", 12);
    const Lines shell = TakeShell();
    EXPECT_NE(std::find(shell.begin(), shell.end(), "ws to 12 {\"mt\": 2 }"), shell.end());
    EXPECT_EQ(
        std::count_if(shell.begin(), shell.end(), [](const std::string& l) { return l.rfind("ws", 0) == 0; }),
        1);
}

} // namespace
} // namespace vx::test
