/*
 * Lays out the overlay and turns its clicks into changes of the core's variables. Controls builds
 * the list once; Anchored then places an entry for a given monitor size, using Placed to keep
 * clear of the circles and Shrunk for a control that takes the room left over. Circle positions
 * all come from CircleCentre, so layout and painting agree. The click functions take VarsLock
 * themselves, while those handed a TVexlaronVariables take no lock.
 */
#include "OverlayDesign.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "VexlaronCore.h"

namespace vx::overlay {

namespace {

// Pictures and labels are drawn in this order. Controls looks up GunPointer and ProfileLabel here
// to insert the per-gun entries after them, so both names must stay. Fields are filled by
// position, and one left out takes its default.
std::vector<TControl> DesignedControls() {
    return {
        {"Image1", TKind::Picture, "", {297, 167, 800, 600}, true, true, false, 0, true, {}, 0, 0, true},
        {"Label1",
         TKind::Label,
         "Vuridozerod' Ostrivalen",
         {0, 0, kDesignWidth, 42},
         false,
         false,
         true,
         -35},
        // Where to point the headset, under the title on every monitor: the address, and the
        // certificate's fingerprint on a line of its own.
        {"ConnectLabel", TKind::Label, "", {0, 46, kDesignWidth, 48}, false, false, true, -15},
        {"Target", TKind::Picture, "", {448, 208, 100, 100}},
        {"GunPointer", TKind::Picture, "", {448, 384, 100, 100}, false, false, false, 0, false},
        {"MouseMoveLabel",
         TKind::Label,
         "Mouse:  Actual Position",
         {27, 126, 300, 30},
         false,
         false,
         false,
         20,
         false},
        {"msgCountlabel", TKind::Label, "msgCount #", {24, 16, 200, 16}},
        // The settings profile in use, where the settings file has profiles.
        {"ProfileLabel", TKind::Label, "", {927, 16, 200, 16}, true, false, false, 0, false},
        {"Memo1",
         TKind::Memo,
         "log:",
         {680, 154, 401, 97},
         false,
         false,
         false,
         0,
         false,
         {},
         0,
         0,
         false,
         true},
        {"DebugCheckBox",
         TKind::CheckBox,
         "Show Debug Log",
         {864, 131, 145, 17},
         false,
         false,
         false,
         0,
         true,
         {},
         0,
         0,
         false,
         true},
        {"ExitButton", TKind::Button, "Stop/Close Program", {448, 722, 169, 62}, false, true},
        {"Button2", TKind::Button, "Hide Form", {27, 722, 169, 62}, false, true},
        {"OnlyMouseX", TKind::CheckBox, "Only MouseX", {184, 80, 177, 25}, false, false, false, 25, false},
        {"OnlyMouseY", TKind::CheckBox, "Only MouseY", {488, 80, 177, 25}, false, false, false, 0, false},
        {"NoMouse", TKind::CheckBox, "Mouse As JoyStick", {808, 80, 217, 25}, false, false, false, 0, false},
        {"ToggleMoveBut",
         TKind::Button,
         "Change Mouse Mode",
         {24, 152, 169, 81},
         false,
         false,
         false,
         0,
         false},
        {"PosType",
         TKind::Panel,
         "using Mouse POS",
         {24, 183, 294, 82},
         false,
         true,
         false,
         -27,
         false,
         {},
         0,
         kGreen},
        {"MouseModeBox",
         TKind::List,
         "",
         {27, 80, 393, 204},
         false,
         true,
         false,
         60,
         false,
         {"Mouse Absolute", "JoyStick Axis"},
         60},
        {"AspectBox",
         TKind::List,
         "",
         {27, 370, 393, 204},
         false,
         true,
         false,
         60,
         true,
         {"Full Screen", "4:3 Mode"},
         60},
        // A headset from another machine that asks to play, under the address line until the
        // player answered it.
        {"AskLabel", TKind::Label, "", {0, 94, kDesignWidth, 22}, false, false, true, -17, false},
        {"AllowButton", TKind::Button, "Allow", {416, 120, 150, 40}, false, false, false, 0, false},
        {"DenyButton", TKind::Button, "Deny", {586, 120, 150, 40}, false, false, false, 0, false},
        // Where headsets were allowed: forgets them all (the page on this machine forgets one).
        {"ForgetButton",
         TKind::Button,
         "Forget Allowed Headsets",
         {640, 722, 169, 62},
         false,
         true,
         false,
         0,
         false},
    };
}

} // namespace

// The design's controls, with a marker for each gun after the first beside gun 1's, and a label
// beside each gun's row of circles naming its player.
const std::vector<TControl>& Controls() {
    // The controls keep bare pointers into these strings, so the array is static and filled before
    // the list. Slot 0 is unused; with four guns, names[2] is GunPointer2 and names[6] is
    // PlayerLabel2.
    static const std::array<std::string, 2 * kMaxGuns + 1> names = [] {
        std::array<std::string, 2 * kMaxGuns + 1> n;
        for (int gun = 1; gun <= kMaxGuns; ++gun) {
            n[gun] = MarkerName(gun);
            n[kMaxGuns + gun] = PlayerLabelName(gun);
        }
        return n;
    }();
    static const std::vector<TControl> controls = [] {
        std::vector<TControl> c = DesignedControls();
        auto at = std::find_if(c.begin(), c.end(), [](const TControl& t) { return names[1] == t.Name; });
        const TControl marker = *at;
        for (int gun = 2; gun <= kMaxGuns; ++gun) {
            TControl m = marker;
            m.Name = names[gun].c_str();
            // Going on from the place insert returns keeps the markers in gun order, and keeps the
            // iterator valid when the vector has moved its elements.
            at = c.insert(at + 1, m);
        }
        at = std::find_if(c.begin(), c.end(),
                          [](const TControl& t) { return std::string_view(t.Name) == "ProfileLabel"; });
        // Each label beside its row as the rows stand for a fresh program.
        const TVexlaronVariables fresh = InitialVariables();
        // CircleBox must not call Controls, whose list is still being built here.
        for (int gun = 1; gun <= kMaxGuns; ++gun) {
            const TBox row = CircleBox(fresh, 1, gun);
            // A 16 pixel label beside a 44 pixel box: (44 - 16) / 2 = 14 centres it on the row.
            TControl label{names[kMaxGuns + gun].c_str(), TKind::Label, "", {24, row.Top + 14, 150, 16}};
            label.Visible = false; // until a player has that gun
            at = c.insert(at + 1, label);
        }
        return c;
    }();
    return controls;
}

// Compares the text of the names, not the pointers. An unknown name throws; a reference returned
// stays valid, as the list is not changed once built.
const TControl& Control(std::string_view pName) {
    for (const TControl& c : Controls())
        if (pName == c.Name) return c;
    throw std::out_of_range("no overlay control " + std::string(pName));
}

namespace {

TBox CentredTarget(int pWidth, int pHeight) {
    return {(pWidth - kTargetSize) / 2, (pHeight - kTargetSize) / 2, kTargetSize, kTargetSize};
}

} // namespace

// Follows the edges or the target without regard to the circles. On a monitor 100 pixels wider
// than the design, a right-anchored control moves 100 to the right and one beside the target 50,
// as the centred target does.
TBox Anchored(const TControl& pControl, int pWidth, int pHeight) {
    TBox box = pControl.Design;
    if (pControl.AnchorRight) box.Left = pWidth - (kDesignWidth - pControl.Design.Left);
    if (pControl.AnchorBottom) box.Top = pHeight - (kDesignHeight - pControl.Design.Top);
    if (pControl.FullWidth) box.Width = pWidth;
    if (pControl.BesideTarget) {
        const TBox design = CentredTarget(kDesignWidth, kDesignHeight), now = CentredTarget(pWidth, pHeight);
        box.Left += now.Left - design.Left;
        box.Top += now.Top - design.Top;
    }
    return box;
}

namespace {

constexpr int kCircleRadius = 20;
constexpr int kCircleBoxWidth = 64; // the number may stand right of the ring
constexpr int kScreenMargin = 8;
// Below the title, the line of addresses, the count and the debug log's box.
constexpr int kFirstRowLowest = 134;

bool Intersect(const TBox& a, const TBox& b) {
    return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
           b.Top < a.Top + a.Height;
}

// One box from the first circle of row 1 to the last circle of the last row. pRows must be at
// least 1: with 0 the height would be 44 - 50 = -6.
TBox Rows(int pWidth, int pHeight, int pRows) {
    const TBox first = CircleBox(1, 1, pWidth, pHeight, pRows);
    const TBox last = CircleBox(kButtonCount, pRows, pWidth, pHeight, pRows);
    return {first.Left, first.Top, last.Left + last.Width - first.Left, last.Top + last.Height - first.Top};
}

// Anchored, and below the rows of circles where it would cover one of them; the controls beside
// the target move as one, inside the window.
TBox Placed(const TControl& pControl, TBox pBox, int pWidth, int pHeight, int pRows) {
    const TBox rows = Rows(pWidth, pHeight, pRows);
    if (pControl.BesideTarget) {
        // The group is measured as a whole at its design size, so its members all get the same
        // shift, whichever one is asked for, and their spacing holds.
        int top = pHeight, right = 0;
        bool covers = false;
        for (const TControl& c : Controls())
            if (c.BesideTarget) {
                const TBox b = Anchored(c, pWidth, pHeight);
                top = std::min(top, b.Top);
                right = std::max(right, b.Left + b.Width);
                covers = covers || Intersect(b, rows);
            }
        // With the rows ending at 328 and the group's top at 300, this adds 328 + 8 - 300 = 36,
        // which leaves an 8 pixel gap.
        if (covers) pBox.Top += rows.Top + rows.Height + kScreenMargin - top;
        if (right > pWidth - kScreenMargin) pBox.Left -= right - (pWidth - kScreenMargin);
        return pBox;
    }
    if (!pControl.AnchorBottom || pControl.Shrinks) return pBox;
    if (Intersect(pBox, rows)) pBox.Top = rows.Top + rows.Height + kScreenMargin;
    return pBox;
}

// Anchored at its bottom-right corner as designed, a width at a time down from the design's: the
// first at which it covers nothing but the debug log, which is shown only when asked for and lies
// above it by design.
TBox Shrunk(const TControl& pControl, int pWidth, int pHeight, int pRows) {
    // Gathers the boxes to avoid. Visible is the design's flag, so a control that starts hidden,
    // such as ForgetButton, does not count.
    std::vector<TBox> others;
    for (const TControl& c : Controls())
        if (&c != &pControl && c.Visible && c.Kind != TKind::Memo && c.Kind != TKind::Picture)
            others.push_back(Placed(c, Anchored(c, pWidth, pHeight), pWidth, pHeight, pRows));
    for (int row = 1; row <= pRows; ++row)
        for (int i = 1; i <= kButtonCount; ++i)
            others.push_back(CircleBox(i, row, pWidth, pHeight, pRows));
    const TBox target = CentredTarget(pWidth, pHeight);
    others.push_back({target.Left - kScreenMargin, target.Top - kScreenMargin,
                      target.Width + 2 * kScreenMargin, target.Height + 2 * kScreenMargin});
    const TBox design = pControl.Design;
    const int right = pWidth - (kDesignWidth - design.Left - design.Width);
    const int bottom = pHeight - (kDesignHeight - design.Top - design.Height);
    TBox box;
    for (int w = design.Width; w > 0; --w) {
        // Keeps the design's ratio, rounded to the nearest pixel: for 800 by 600, w = 401 gives
        // (240600 + 400) / 800 = 301, where plain division would give 300.
        const int h = (w * design.Height + design.Width / 2) / design.Width;
        box = {right - w, bottom - h, w, h};
        if (std::none_of(others.begin(), others.end(), [&](const TBox& o) { return Intersect(box, o); }))
            break;
    }
    // Where no width fits, this is the last box tried, one pixel wide.
    return box;
}

} // namespace

// The place comes from the design but the size from pNow, except the width of a full-width
// control. A shrinking control ignores pNow and starts from the design's width each time, so it
// can grow back on a larger monitor.
TBox Anchored(const TControl& pControl, const TBox& pNow, int pWidth, int pHeight, int pRows) {
    if (pControl.Shrinks) return Shrunk(pControl, pWidth, pHeight, pRows);
    const TBox box = Anchored(pControl, pWidth, pHeight);
    return Placed(pControl, {box.Left, box.Top, pControl.FullWidth ? box.Width : pNow.Width, pNow.Height},
                  pWidth, pHeight, pRows);
}

void AspectBoxClick(TVexlaronCore& pCore, int pRow) {
    std::lock_guard guard(pCore.VarsLock());
    pCore.Vars.Aspect43 = pRow == 1;
}

// Row numbers follow the MouseModeBox list, so its entries and this test must change together. The
// mode is set before WarpToAim, and both happen under one lock, so no other holder of it sees the
// new mode without the warp.
void MouseModeBoxClick(TVexlaronCore& pCore, int pRow) {
    std::lock_guard guard(pCore.VarsLock());
    pCore.Vars.MouseMode = pRow == 1 ? TMouseMode::Joystick : TMouseMode::Absolute;
    pCore.WarpToAim();
}

const char* MouseMoveText(bool pDelta) {
    return pDelta ? "Mouse:  Delta Changing" : "Mouse:  Actual Position";
}

TPanelLook PosTypeLook(bool pJoystick) {
    return pJoystick ? TPanelLook{"Using Joy Axis", kBlue} : TPanelLook{"Using Mouse POS", kGreen};
}

// Leaves Absolute for Delta, and returns to Absolute from either Delta or Joystick. The text
// returned names the mode just set.
const char* ToggleMoveButClick(TVexlaronCore& pCore) {
    std::lock_guard guard(pCore.VarsLock());
    const bool toDelta = pCore.Vars.MouseMode == TMouseMode::Absolute;
    pCore.Vars.MouseMode = toDelta ? TMouseMode::Delta : TMouseMode::Absolute;
    pCore.WarpToAim();
    return MouseMoveText(toDelta);
}

void NoMouseClick(TVexlaronCore& pCore, bool pChecked) {
    std::lock_guard guard(pCore.VarsLock());
    if (pCore.Vars.UseVJoyAxis) pCore.Vars.MouseMode = pChecked ? TMouseMode::Joystick : TMouseMode::Absolute;
}

// Returns nothing when UseVJoyAxis is off, which tells the caller that the mode did not change.
// Delta, like Joystick, goes back to Absolute.
std::optional<TPanelLook> PosTypeClick(TVexlaronCore& pCore) {
    std::lock_guard guard(pCore.VarsLock());
    if (!pCore.Vars.UseVJoyAxis) return std::nullopt;
    const bool toJoystick = pCore.Vars.MouseMode == TMouseMode::Absolute;
    pCore.Vars.MouseMode = toJoystick ? TMouseMode::Joystick : TMouseMode::Absolute;
    return PosTypeLook(toJoystick);
}

void OnlyMouseXClick(TVexlaronCore& pCore, bool pChecked) {
    std::lock_guard guard(pCore.VarsLock());
    pCore.Vars.OnlyMouseX = pChecked;
}

void OnlyMouseYClick(TVexlaronCore& pCore, bool pChecked) {
    std::lock_guard guard(pCore.VarsLock());
    pCore.Vars.OnlyMouseY = pChecked;
}

// pDataDir must not be empty and must end in its separator, as its last character is used again
// after media: data/ gives data/media/target_black.png. One picture failing to load stops neither
// the other nor the recolouring; the failures are joined and thrown together at the end.
void LoadPictures(const std::string& pDataDir,
                  const std::function<void(const char* pControl, const std::string& pPath)>& pLoad,
                  const std::function<void(int pGun, uint32_t pColour)>& pRecolour) {
    std::string failed;
    for (const auto& [control, file] :
         {std::pair{"Target", "target_black.png"}, std::pair{"GunPointer", "target_red.png"}}) {
        try {
            pLoad(control, pDataDir + "media" + pDataDir.back() + file);
        } catch (const std::exception& e) {
            failed += (failed.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    for (int gun = 2; gun <= kMaxGuns; ++gun)
        pRecolour(gun, GunColour(gun));
    if (!failed.empty()) throw std::runtime_error(failed);
}

TBox TargetPlace(const TVexlaronVariables& pVars, const TBox& pTarget) {
    return {(pVars.MonitorWidth - pTarget.Width) / 2, (pVars.MonitorHeight - pTarget.Height) / 2,
            pTarget.Width, pTarget.Height};
}

TPointerPlace PointerPlace(const TVexlaronVariables& pVars, int pGun, int px, int py, int pWidth,
                           int pHeight) {
    TPointerPlace place;
    place.Visible = pGun <= pVars.Guns && pVars.GunState[pGun].AimValid;
    // px is a desktop coordinate and Left one within the window: with MonitorLeft 1920, px 2880
    // and a pointer 100 wide, 2880 - 1920 - 50 = 910.
    place.Left = px - pVars.MonitorLeft - pWidth / 2;
    place.Top = py - pVars.MonitorTop - pHeight / 2;
    return place;
}

uint32_t GunColour(int pGun) {
    // Red, yellow, green and blue as a player tells them apart across a room.
    static constexpr uint32_t kColours[] = {kRed, 0x00C8FF, 0x30C030, 0xFF9020};
    // The values hold blue in the high byte and red in the low one, so 0x00C8FF is yellow.
    static_assert(std::size(kColours) == kMaxGuns, "a colour for every gun");
    return kColours[pGun - 1];
}

std::string MarkerName(int pGun) {
    return pGun == 1 ? "GunPointer" : "GunPointer" + std::to_string(pGun);
}

std::string PlayerLabelName(int pGun) {
    return "PlayerLabel" + std::to_string(pGun);
}

// The background tells whether the first gun aims at the monitor, as with one gun.
uint32_t Background(const TVexlaronVariables& pVars) {
    return pVars.GunState[1].AimValid ? kTeal : kGrey;
}

namespace {
// The design's places where they fit; on a narrow monitor the rows move left, on a low one with
// several guns up, so that the last row stays above the centred target.
TPoint2 CircleCentre(int pIndex, int pRow, int pWidth, int pHeight, int pRows) {
    // A circle's box reaches 64 - 20 - 1 = 43 right of its centre, so this is the start at which
    // the last circle's box ends 8 pixels inside the right edge.
    const int last = pWidth - kScreenMargin - (kCircleBoxWidth - kCircleRadius - 1) - 50 * (kButtonCount - 1);
    // The start is 200 where that fits and never under 20 + 1 + 8 = 29: last = 120 gives 120, last
    // = 10 gives 29.
    const int left = std::max(kCircleRadius + 1 + kScreenMargin, std::min(200, last));
    const int targetTop = pHeight / 2 - 50;
    // For a height of 768 and four rows: 334 - 8 - 23 - 150 = 153, so row 4 is centred at 303 and
    // its box ends at 326, 8 above the target's top. A result under kFirstRowLowest is raised to
    // it.
    const int lowest = targetTop - kScreenMargin - (44 - kCircleRadius - 1) - 50 * (pRows - 1);
    const int top = std::max(kFirstRowLowest, std::min(200, lowest));
    return {left + 50 * (pIndex - 1), top + 50 * (pRow - 1)};
}
} // namespace

// The box starts one pixel outside the ring. Boxes are 64 wide at a spacing of 50, so neighbours
// in a row overlap by 14.
TBox CircleBox(int pIndex, int pRow, int pWidth, int pHeight, int pRows) {
    const TPoint2 c = CircleCentre(pIndex, pRow, pWidth, pHeight, pRows);
    return {c.X - kCircleRadius - 1, c.Y - kCircleRadius - 1, kCircleBoxWidth, 44};
}

TBox CircleBox(const TVexlaronVariables& pVars, int pIndex, int pRow) {
    return CircleBox(pIndex, pRow, pVars.MonitorWidth, pVars.MonitorHeight, pVars.Guns);
}

TBox CircleBox(const TCircle& pCircle) {
    return {pCircle.X - kCircleRadius - 1, pCircle.Y - kCircleRadius - 1, kCircleBoxWidth, 44};
}

TBox Ellipse(const TCircle& pCircle) {
    return {pCircle.X - kCircleRadius, pCircle.Y - kCircleRadius, 2 * kCircleRadius, 2 * kCircleRadius};
}

// A fixed offset from the centre, so a longer number grows to the right, which the box's extra
// width allows for.
TPoint2 NumberPlace(const TCircle& pCircle) {
    return {pCircle.X - 3, pCircle.Y - 5};
}

// Goes row by row, so circle i of gun g is at index (g - 1) * kButtonCount + i - 1. Positions
// depend on Guns too, so a change in the number of guns can move the rows already there.
std::vector<TCircle> Circles(const TVexlaronVariables& pVars) {
    std::vector<TCircle> circles;
    for (int row = 1; row <= pVars.Guns; ++row)
        for (int i = 1; i <= kButtonCount; ++i) {
            const TPoint2 c = CircleCentre(i, row, pVars.MonitorWidth, pVars.MonitorHeight, pVars.Guns);
            circles.push_back({i, row, c.X, c.Y, pVars.GunState[row].ButtonState[i], GunColour(row)});
        }
    return circles;
}

std::string ProfileText(const std::string& pProfile) {
    return "Profile: " + (pProfile.empty() ? std::string("none") : pProfile);
}

std::string CountText(int pCount) {
    return "# msgs : " + std::to_string(pCount);
}

} // namespace vx::overlay
