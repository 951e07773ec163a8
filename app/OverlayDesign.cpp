/*
 * Holds the overlay's control table, places the controls for a given window size, and turns clicks
 * into changes of the shared Vars. The click functions take VarsLock themselves, while
 * TargetPlace, PointerPlace, Background and Circles read Vars without locking and leave that to
 * their caller. Circles and CircleBox work on the same grid and must change together.
 */
#include "OverlayDesign.h"

#include <mutex>
#include <stdexcept>

#include "PointerOutput.h"
#include "VexlaronVariables.h"

namespace vx::overlay {

const std::vector<TControl>& Controls() {
    static const std::vector<TControl> controls{
        {"Image1", TKind::Picture, "", {297, 167, 800, 600}, true, true},
        {"Label1",
         TKind::Label,
         "Vuridozerod' Ostrivalen",
         {0, 0, kDesignWidth, 42},
         false,
         false,
         true,
         -35},
        {"Target", TKind::Picture, "", {448, 208, 100, 100}},
        {"GunPointer", TKind::Picture, "", {448, 384, 100, 100}, false, false, false, 0, false},
        {"GunPointer2", TKind::Picture, "", {448, 384, 100, 100}, false, false, false, 0, false},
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
        {"Memo1", TKind::Memo, "log:", {680, 154, 401, 97}, false, true, false, 0, false},
        {"DebugCheckBox", TKind::CheckBox, "Show Debug Log", {864, 131, 145, 17}, false, true},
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
    };
    return controls;
}

const TControl& Control(std::string_view pName) {
    // Names must match exactly, case included; an unknown one throws rather than returning a
    // default.
    for (const TControl& c : Controls())
        if (pName == c.Name) return c;
    throw std::out_of_range("no overlay control " + std::string(pName));
}

// An anchored control keeps its designed distance from the right or bottom edge. In a window 200
// pixels wider than the design, a Left of 297 becomes 497. Without anchors the design place
// stands.
TBox Anchored(const TControl& pControl, int pWidth, int pHeight) {
    TBox box = pControl.Design;
    if (pControl.AnchorRight) box.Left = pWidth - (kDesignWidth - pControl.Design.Left);
    if (pControl.AnchorBottom) box.Top = pHeight - (kDesignHeight - pControl.Design.Top);
    if (pControl.FullWidth) box.Width = pWidth;
    return box;
}

TBox Anchored(const TControl& pControl, const TBox& pNow, int pWidth, int pHeight) {
    const TBox box = Anchored(pControl, pWidth, pHeight);
    // The place comes from the design but the size from the control as it is now, except that a
    // full-width control takes the window's width.
    return {box.Left, box.Top, pControl.FullWidth ? box.Width : pNow.Width, pNow.Height};
}

void AspectBoxClick(int pRow) {
    std::lock_guard guard(VarsLock());
    Vars.Aspect43 = pRow == 1;
}

void MouseModeBoxClick(int pRow) {
    std::lock_guard guard(VarsLock());
    // Rows count from 0: row 1, "JoyStick Axis", sets mode 3, and any other value, -1 included,
    // sets mode 1.
    Vars.MouseMode = pRow == 1 ? 3 : 1;
    WarpToAim();
}

const char* ToggleMoveButClick() {
    std::lock_guard guard(VarsLock());
    // Only mode 1 goes to 2; modes 2 and 3 both return to 1.
    const bool toDelta = Vars.MouseMode == 1;
    Vars.MouseMode = toDelta ? 2 : 1;
    WarpToAim();
    return toDelta ? "Mouse:  Delta Changing" : "Mouse:  Actual Position";
}

void NoMouseClick(bool pChecked) {
    std::lock_guard guard(VarsLock());
    if (Vars.UseVJoyAxis) Vars.MouseMode = pChecked ? 3 : 1;
}

std::optional<TPanelLook> PosTypeClick() {
    std::lock_guard guard(VarsLock());
    // Without joystick axes the click changes nothing, and nullopt tells the caller there is no
    // new look to show.
    if (!Vars.UseVJoyAxis) return std::nullopt;
    const bool toJoystick = Vars.MouseMode == 1;
    Vars.MouseMode = toJoystick ? 3 : 1;
    return toJoystick ? TPanelLook{"Using Joy Axis", kBlue} : TPanelLook{"Using Mouse POS", kGreen};
}

void OnlyMouseXClick(bool pChecked) {
    std::lock_guard guard(VarsLock());
    Vars.OnlyMouseX = pChecked;
}

void OnlyMouseYClick(bool pChecked) {
    std::lock_guard guard(VarsLock());
    Vars.OnlyMouseY = pChecked;
}

// Each picture is tried on its own, so one failure does not keep the other from loading. The
// messages are joined and thrown only after both attempts and the recolouring, which runs even
// when a file failed.
void LoadPictures(const std::string& pDataDir,
                  const std::function<void(const char* pControl, const std::string& pPath)>& pLoad,
                  const std::function<void()>& pRecolourGun2) {
    std::string failed;
    for (const auto& [control, file] :
         {std::pair{"Target", "target_black.png"}, std::pair{"GunPointer", "target_red.png"}}) {
        try {
            // pDataDir must be non-empty and end with its path separator, which back() reuses:
            // "/opt/vx/" gives "/opt/vx/media/target_black.png".
            pLoad(control, pDataDir + "media" + pDataDir.back() + file);
        } catch (const std::exception& e) {
            failed += (failed.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    pRecolourGun2();
    if (!failed.empty()) throw std::runtime_error(failed);
}

TBox TargetPlace(const TBox& pTarget) {
    return {(Vars.MonitorWidth - pTarget.Width) / 2, (Vars.MonitorHeight - pTarget.Height) / 2, pTarget.Width,
            pTarget.Height};
}

TPointerPlace PointerPlace(int pGun, int px, int py, int pWidth, int pHeight) {
    TPointerPlace place;
    place.Visible = pGun == 2 ? Vars.Guns == 2 && Vars.Gun2.AimValid : Vars.AimValid;
    // Takes the monitor's origin off the desktop position and centres the marker on it: px 2500,
    // MonitorLeft 1920 and width 100 give Left 530.
    place.Left = px - Vars.MonitorLeft - pWidth / 2;
    place.Top = py - Vars.MonitorTop - pHeight / 2;
    return place;
}

uint32_t Background() {
    return Vars.AimValid ? kTeal : kGrey;
}

TBox CircleBox(int pIndex, int pRow) {
    // Index and row count from 1. Index 3 in row 2 has the grid point 300, 250, giving a box at
    // 279, 229 of 64 by 44. RepaintChanged redraws by this box, so a circle must fit inside it.
    const int x = 200 + 50 * (pIndex - 1), y = 200 + 50 * (pRow - 1);
    return {x - 21, y - 21, 64, 44};
}

std::vector<TCircle> Circles() {
    std::vector<TCircle> circles;
    for (int row = 1; row <= Vars.Guns; ++row)
        for (int i = 1; i <= kButtonCount; ++i)
            circles.push_back({i, row, 200 + 50 * (i - 1), 200 + 50 * (row - 1),
                               (row == 2 ? Vars.Gun2.ButtonState : Vars.ButtonState)[static_cast<size_t>(i)],
                               row == 2 ? kGun2Colour : kRed});
    return circles;
}

std::string CountText(int pCount) {
    return "# msgs : " + std::to_string(pCount);
}

} // namespace vx::overlay
