// XTest input through the real server, watched arriving at a real X server (Xvfb).
#include <gtest/gtest.h>

#include "Settings.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "CoreFixture.h"
#include "InputPorts.h"
#include "RawClient.h"
#include "VexlaronWebSocketServer.h"
#include "XDisplay.h"
#include "XTestBackend.h"
#include "XcbMonitorSizes.h"
#include "XvfbServer.h"

namespace vx::test {
namespace {

// Each test sends text messages through a real WebSocket to the core, which injects through XTest,
// and checks the result over a separate X connection. What is checked is therefore the X server's
// own state, not what the backend believes it did.
class XTestInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(X.Running()) << "Xvfb did not start";
        // A null name takes the display from the DISPLAY variable, so Xvfb has to be up before
        // this.
        Watch = XOpenDisplay(nullptr);
        ASSERT_NE(Watch, nullptr);
        {
            std::lock_guard guard(Core.VarsLock());
            ResetToSettingsDefaults(Vars);
            Core.ShellRequests() = {};
        }
        // The core was built on Ports and keeps using it, so the XTest backend goes in underneath
        // before the server can take a first message.
        Ports.Install(std::make_shared<TXTestBackend>(X.Display()), nullptr);
        // Port 0 lets the system pick a free one, and the client asks the server which it got.
        Server = std::make_unique<TWebSocket>(Core, 0, DefaultSettings().App.Link);
        Client = std::make_unique<TRawClient>("127.0.0.1", Server->Port());
        // 101 is HTTP's Switching Protocols, the sign that the WebSocket handshake went through.
        ASSERT_NE(Client->Upgrade().find(" 101 "), std::string::npos);
        // Start away from the centre, where the pointer of a new server already is.
        XWarpPointer(Watch, None, DefaultRootWindow(Watch), 0, 0, 0, 0, 100, 100);
        // Xlib only queues the warp. The sync waits until the server has done it, so it cannot
        // land after an aim that arrives over another connection.
        XSync(Watch, False);
    }
    // Runs after a failed SetUp too, so Watch may still be null. The client goes before its server
    // and the server before the backend, while Xvfb, a member of the fixture, outlives them all.
    void TearDown() override {
        Client.reset();
        Server.reset();
        Ports.Install(nullptr, nullptr);
        if (Watch) XCloseDisplay(Watch);
    }

    struct TPointer {
        int x, y;
        unsigned Mask;
    };
    TPointer Pointer() {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(Watch, DefaultRootWindow(Watch), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return {rx, ry, mask};
    }
    // The keymap is 32 bytes with one bit for each of 256 key codes: code 38 is byte 4, bit 6.
    bool KeyDown(int pKeycode) {
        char keys[32];
        XQueryKeymap(Watch, keys);
        return (keys[pKeycode / 8] >> (pKeycode % 8)) & 1;
    }
    // Sends a message and a configuration request, and waits for the reply: by then the message
    // has been handled.
    void Send(const std::string& pText) {
        Client->SendText(pText);
        Client->SendText("*1C;");
        // A failed ASSERT leaves only Send, so the calling test is marked as failed but goes on
        // with its next line.
        ASSERT_FALSE(Client->ReadText().empty());
    }

    // Members are destroyed in reverse order, so the X server is declared first to go last, and
    // Ports comes before the Core that is built on it.
    TXvfbServer X;
    TInputPorts Ports;
    TVexlaronCore Core{Ports, Ports};
    TVexlaronVariables& Vars = Core.Vars;
    Display* Watch = nullptr;
    std::unique_ptr<TWebSocket> Server;
    std::unique_ptr<TRawClient> Client;
};

TEST_F(XTestInput, AimMessageMovesTheXPointer) {
    // Four digits for x and four for y, out of 9999: 1920 * 5000 / 9999 is 960.1 and 1200 * 5000 /
    // 9999 is 600.1, hence 960 and 600.
    Send("*1M50005000;");
    const TPointer p = Pointer();
    EXPECT_EQ(p.x, 960);
    EXPECT_EQ(p.y, 600);
    // An unrelated X client has to see the same position. rfind from 0 tests for a prefix, as
    // xdotool prints more after the coordinates.
    TChildProcess xdotool({"xdotool", "getmouselocation"});
    const std::string where = xdotool.ReadLine().value_or("");
    EXPECT_EQ(where.rfind("x:960 y:600 ", 0), 0u) << where;
}

TEST_F(XTestInput, MouseKeyCodePressesTheLeftButton) {
    {
        std::lock_guard guard(Core.VarsLock());
        // The index is the button number in the message, so 3 answers to D03. The block ends the
        // lock before the first Send waits for its reply.
        Vars.GunConfig[1].KeyMap[3] = 1;
    }
    Send("*1M25002500;");
    Send("*1D03;");
    EXPECT_TRUE(Pointer().Mask & Button1Mask);
    EXPECT_EQ(Pointer().x, 480);
    Send("*1U03;");
    EXPECT_FALSE(Pointer().Mask & Button1Mask);
}

// Key map values 2 and 3 are the right and the middle button, but X counts the middle one as 2 and
// the right one as 3, so the masks are crossed.
TEST_F(XTestInput, RightAndMiddleButtonsUseTheirXNumbers) {
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.GunConfig[1].KeyMap[6] = 2;
        Vars.GunConfig[1].KeyMap[7] = 3;
    }
    Send("*1D06;");
    EXPECT_TRUE(Pointer().Mask & Button3Mask);
    Send("*1D07;");
    EXPECT_TRUE(Pointer().Mask & Button2Mask);
    Send("*1U06;");
    Send("*1U07;");
    EXPECT_FALSE(Pointer().Mask & (Button2Mask | Button3Mask));
}

TEST_F(XTestInput, MappedKeyShowsInTheKeymap) {
    Send("*1D04;"); // key map 65: A, scan 30, X key code 38
    EXPECT_TRUE(KeyDown(38));
    Send("*1U04;");
    EXPECT_FALSE(KeyDown(38));
}

// X key codes are evdev codes plus 8: KEY_UP 103, KEY_RIGHTCTRL 97, KEY_DELETE 111, KEY_KP8 72.
TEST_F(XTestInput, ExtendedKeysReachTheirOwnKeys) {
    {
        std::lock_guard guard(Core.VarsLock());
        Vars.GunConfig[1].KeyMap[8] = 0x26;  // Up
        Vars.GunConfig[1].KeyMap[9] = 0xA3;  // right Ctrl
        Vars.GunConfig[1].KeyMap[10] = 0x2E; // Delete
        Vars.GunConfig[1].KeyMap[11] = 0x68; // keypad 8, Up's twin without the flag
    }
    // All three stay down together, so one check of the keymap can show both the keys that were
    // meant and the twins that must stay up.
    Send("*1D08;");
    Send("*1D09;");
    Send("*1D10;");
    EXPECT_TRUE(KeyDown(103 + 8));
    EXPECT_TRUE(KeyDown(97 + 8));
    EXPECT_TRUE(KeyDown(111 + 8));
    EXPECT_FALSE(KeyDown(72 + 8)) << "Up arrived as keypad 8";
    EXPECT_FALSE(KeyDown(29 + 8)) << "right Ctrl arrived as left Ctrl";
    // Up is still held here, so keypad 8 going down shows that the two are separate keys.
    Send("*1D11;");
    EXPECT_TRUE(KeyDown(72 + 8));
    for (const char* up : {"*1U08;", "*1U09;", "*1U10;", "*1U11;"})
        Send(up);
    EXPECT_FALSE(KeyDown(103 + 8));
    EXPECT_FALSE(KeyDown(72 + 8));
}

// The shipped settings file as it stands, with two guns: each button gives what its README table
// says, seen in the X server's pointer and keymap. X key codes are evdev codes plus 8.
TEST_F(XTestInput, TheShippedFileMakesEachControllerALightGun) {
    {
        std::lock_guard guard(Core.VarsLock());
        // Read into locals first, so a file that fails to read leaves Vars as SetUp made it.
        TConfiguration shipped;
        TAppSettings app;
        const TSettingsRead read = ReadSettings(VX_DEFAULT_INI, shipped, app);
        ASSERT_TRUE(read.Read) << read.Problem.Text;
        // Assigns only the TConfiguration part of Vars and leaves the rest as it is.
        static_cast<TConfiguration&>(Vars) = shipped;
        Vars.Guns = 2;
    }
    Send("*1M50005000;");
    constexpr int kDigit1 = 2 + 8, kDigit2 = 3 + 8, kDigit5 = 6 + 8, kDigit6 = 7 + 8, kUp = 103 + 8,
                  kR = 19 + 8;
    struct TCase {
        const char *Down, *Up;
        unsigned Button; // a button's mask, or 0 for a key
        int Keycode;
    };
    // The letter's case counts: D01 is the left button, while d01 is the right one.
    for (const TCase c : {TCase{"*1D01;", "*1U01;", Button1Mask, 0},
                          {"*1d01;", "*1u01;", Button3Mask, 0},
                          {"*1D02;", "*1U02;", Button3Mask, 0},
                          {"*1D03;", "*1U03;", 0, kDigit1},
                          {"*1D04;", "*1U04;", 0, kDigit5},
                          {"*1d03;", "*1u03;", 0, kDigit1},
                          {"*1D06;", "*1U06;", 0, kUp},
                          {"*2D03;", "*2U03;", 0, kDigit2},
                          {"*2D04;", "*2U04;", 0, kDigit6},
                          {"*2D06;", "*2U06;", 0, kR}}) {
        Send(c.Down);
        EXPECT_EQ(Pointer().Mask & (Button1Mask | Button2Mask | Button3Mask), c.Button) << c.Down;
        // Every listed key is looked at for every case, so a press that also gives a second key
        // fails. With Keycode 0, for the mouse buttons, none of them may be down.
        for (const int key : {kDigit1, kDigit2, kDigit5, kDigit6, kUp, kR})
            EXPECT_EQ(KeyDown(key), key == c.Keycode) << c.Down << ", X key " << key;
        Send(c.Up);
        EXPECT_FALSE(Pointer().Mask & (Button1Mask | Button2Mask | Button3Mask)) << c.Up;
        EXPECT_FALSE(c.Keycode && KeyDown(c.Keycode)) << c.Up;
    }
    // The menu button sends nothing at all.
    char before[32], after[32];
    XQueryKeymap(Watch, before);
    Send("*1D05;");
    XQueryKeymap(Watch, after);
    // The length is given because a keymap is full of zero bytes, which would end a plain C string
    // early.
    EXPECT_EQ(std::string(before, 32), std::string(after, 32));
    EXPECT_FALSE(Pointer().Mask & (Button1Mask | Button2Mask | Button3Mask));
    Send("*1U05;");
}

TEST_F(XTestInput, RelativeMovesAndCursorPlacement) {
    // Calls the backend through Ports directly, without a message or the core.
    TDesktopInput& input = Ports;
    EXPECT_TRUE(input.SetCursorPos(400, 300));
    EXPECT_EQ(input.GetCursorPos(), (TPoint{400, 300}));
    TMouseInput m;
    m.dx = 30;
    m.dy = -10;
    m.dwFlags = MouseFlag::Move;
    input.SendInput(TInput::Mouse(m));
    XSync(Watch, False);
    EXPECT_EQ(input.GetCursorPos(), (TPoint{430, 290}));
    EXPECT_EQ(input.GetSystemMetrics(SystemMetric::ScreenWidth), 1920);
    EXPECT_EQ(input.GetSystemMetrics(SystemMetric::ScreenHeight), 1200);
}

// Xvfb's output reports no millimetres (its monitor's size is made up from the dots per inch); a
// monitor set up by hand carries the size it was given.
TEST(XMonitorSizes, AreWhatTheOutputsReport) {
    TXvfbServer x;
    ASSERT_TRUE(x.Running());
    // Asks the server anew at each call, since the monitors change halfway through the test.
    const auto sizes = [&] {
        std::vector<std::pair<int, int>> seen;
        for (const TMonitorInfo& m : XMonitors(x.Display()))
            seen.emplace_back(m.WidthMM, m.HeightMM);
        return seen;
    };
    EXPECT_EQ(sizes(), (std::vector<std::pair<int, int>>{{0, 0}}));
    // xrandr's geometry is pixels/millimetres for width and height, then the offset; "none" ties
    // the monitor to no output.
    const std::string setMonitor = "xrandr --setmonitor TV 1920/520x1200/325+0+0 none && "
                                   "xrandr --setmonitor Desk 1920/480x1200/300+0+0 none";
    ASSERT_EQ(std::system(setMonitor.c_str()), 0);
    const auto now = sizes();
    // Looks for the two sizes instead of comparing the whole list, so neither their order nor a
    // further monitor matters.
    EXPECT_NE(std::find(now.begin(), now.end(), std::pair{520, 325}), now.end());
    EXPECT_NE(std::find(now.begin(), now.end(), std::pair{480, 300}), now.end());
    EXPECT_EQ(XcbMonitorSizes(x.Display()).size(), XMonitors(x.Display()).size())
        << "both readers see the same monitors";
}

} // namespace
} // namespace vx::test
