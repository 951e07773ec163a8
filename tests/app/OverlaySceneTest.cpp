// What the overlay draws again as time passes: the markers only when their aim changed, the count
// at most ten times a second, the circles whose button changed, everything when the colour changes.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "OverlayScene.h"

namespace vx::test {
namespace {

using namespace vx::overlay;
using namespace std::chrono_literals;

class OverlayScene : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Vars.OverlayShowing = true;
    }
    // A paint of the whole window, as a view does it.
    void PaintAll() {
        bool rest;
        Scene.PaintBackground(false, rest);
        for (const TCircle& c : Circles(Vars))
            Scene.Painted(c);
    }
    TScene Scene{Core};
    std::chrono::steady_clock::time_point T0 = std::chrono::steady_clock::now();
};

TEST_F(OverlayScene, MarkersMoveOnlyWhenTheirAimChanged) {
    Vars.Guns = 2;
    Vars.GunState[1].AimX = 960;
    Vars.GunState[1].AimY = 600;
    Vars.GunState[1].AimValid = true;
    TScene::TTick tick = Scene.Tick(T0);
    EXPECT_EQ(tick.Aim[1], (std::pair{960, 600})) << "the first tick places the marker";
    EXPECT_EQ(tick.Aim[2], (std::pair{0, 0})) << "gun 2's, hidden, is placed too";
    tick = Scene.Tick(T0 + 25ms);
    EXPECT_FALSE(tick.Aim[1]) << "nothing moved";
    EXPECT_FALSE(tick.Aim[2]);
    // Only X is set, so the expected place is 100, 0. Gun 1 has not moved and stays empty in the
    // same tick.
    Vars.GunState[2].AimX = 100;
    Vars.GunState[2].AimValid = true;
    tick = Scene.Tick(T0 + 50ms);
    EXPECT_FALSE(tick.Aim[1]);
    EXPECT_EQ(tick.Aim[2], (std::pair{100, 0}));
    Vars.GunState[1].AimValid = false; // same aim, no longer valid: the marker must hide
    EXPECT_EQ(Scene.Tick(T0 + 75ms).Aim[1], (std::pair{960, 600}));
    Vars.OverlayShowing = false;
    // The aim differs from the last one placed, so only the hidden overlay can explain the empty
    // result.
    Vars.GunState[1].AimX = 10;
    EXPECT_FALSE(Scene.Tick(T0 + 100ms).Aim[1]) << "hidden, nothing is placed";
}

TEST_F(OverlayScene, CountShowsItsChangesAtMostTenTimesASecond) {
    EXPECT_EQ(Scene.Count(5, T0), "# msgs : 5");
    EXPECT_EQ(Scene.Count(6, T0 + 50ms), std::nullopt) << "too soon";
    EXPECT_EQ(Scene.Count(5, T0 + 150ms), std::nullopt) << "unchanged";
    EXPECT_EQ(Scene.Count(7, T0 + 150ms), "# msgs : 7");
    Vars.MsgCount = 9;
    EXPECT_EQ(Scene.Tick(T0 + 300ms).Count, "# msgs : 9");
    // A count held back says when it may be shown, so that the last one is shown though nothing
    // follows it.
    Vars.MsgCount = 10;
    const auto held = Scene.Tick(T0 + 330ms);
    EXPECT_EQ(held.Count, std::nullopt);
    EXPECT_EQ(held.CountDue, 70ms);
    EXPECT_EQ(Scene.Tick(T0 + 400ms).Count, "# msgs : 10");
    EXPECT_EQ(Scene.Tick(T0 + 600ms).CountDue, std::nullopt) << "nothing waits";
}

TEST_F(OverlayScene, BackgroundFollowsTheAimsValidity) {
    bool rest;
    EXPECT_EQ(Scene.PaintBackground(true, rest), kGrey) << "no aim yet";
    EXPECT_TRUE(rest) << "the colour changed during a partial paint: the rest must follow";
    EXPECT_EQ(Scene.PaintBackground(true, rest), kGrey);
    EXPECT_FALSE(rest);
    Vars.GunState[1].AimValid = true;
    EXPECT_TRUE(Scene.Tick(T0).Whole) << "the tick asks for the whole window";
    // Neither Tick nor RepaintChanged uses up the colour change. It stays pending until
    // PaintBackground draws it, after which the next tick asks for nothing.
    EXPECT_TRUE(Scene.RepaintChanged().Whole) << "so does a repaint request";
    EXPECT_EQ(Scene.PaintBackground(false, rest), kTeal);
    EXPECT_FALSE(rest) << "a whole paint needs nothing more";
    EXPECT_FALSE(Scene.Tick(T0 + 25ms).Whole);
    Vars.OverlayShowing = false;
    Vars.GunState[1].AimValid = false;
    EXPECT_EQ(Scene.PaintBackground(true, rest), kTeal) << "hidden, the colour waits for the next show";
}

TEST_F(OverlayScene, RepaintDrawsOnlyTheCirclesWhoseButtonChanged) {
    Vars.Guns = 2;
    PaintAll();
    EXPECT_TRUE(Scene.RepaintChanged().Boxes.empty());
    Vars.GunState[1].ButtonState[3] = true;
    Vars.GunState[2].ButtonState[19] = true;
    const TScene::TDamage damage = Scene.RepaintChanged();
    EXPECT_FALSE(damage.Whole);
    EXPECT_EQ(damage.Boxes, (std::vector<TBox>{CircleBox(Vars, 3, 1), CircleBox(Vars, 19, 2)}));
    EXPECT_TRUE(Scene.RepaintChanged().Boxes.empty()) << "asked once, drawn once";
    Vars.GunState[1].ButtonState[3] = false;
    EXPECT_EQ(Scene.RepaintChanged().Boxes, std::vector<TBox>{CircleBox(Vars, 3, 1)}) << "released";
}

} // namespace
} // namespace vx::test
