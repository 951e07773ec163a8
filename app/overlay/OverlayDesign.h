// The overlay apart from any toolkit: its controls as designed (name, kind, caption, place,
// anchors, font, visibility, items), where an anchored control stands in a window of another
// size, what each control's handler does to the control state, where the target and the pointer
// images go, and what a repaint draws. A view makes native controls from the table, forwards
// their events here and draws the scene.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VexlaronCore.h"

namespace vx::overlay {

constexpr int kDesignWidth = 1151;
constexpr int kDesignHeight = 805;
// The target's picture, centred on the monitor (TargetPlace).
constexpr int kTargetSize = 100;

// Windows colour values, 0x00BBGGRR.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kTeal = 0x808000;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kBlack = 0x000000;
// Each gun's marker and row of circles: gun 1's red picture as drawn, the others recoloured.
uint32_t GunColour(int pGun);
// The marker control of each gun: "GunPointer" for gun 1, "GunPointer2" for gun 2, and so on;
// and the label beside each gun's row, naming its player where each headset is one.
std::string MarkerName(int pGun);
std::string PlayerLabelName(int pGun);

struct TBox {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TBox&) const = default;
};

enum class TKind { Picture, Label, Memo, CheckBox, Button, Panel, List };

struct TControl {
    const char* Name;
    TKind Kind;
    const char* Caption; // a memo's first line, a list's nothing
    TBox Design;
    bool AnchorRight = false;
    bool AnchorBottom = false;
    bool FullWidth = false; // as wide as the window
    // 0: the window's font; negative: the character height in pixels; positive: the cell height.
    int FontHeight = 0;
    bool Visible = true;
    std::vector<const char*> Items = {};
    int ItemHeight = 0;
    uint32_t Colour = 0; // a panel's
    // Drawn smaller, keeping its proportions, where at its own size it would cover a control or
    // a circle (the instruction drawing on a laptop's monitor).
    bool Shrinks = false;
    // Keeps its design distance from the target, which stands at the window's centre, beside the
    // others that do (the debug log and its check box): moved down as one below the rows of
    // circles where they would cover one, and left where they would pass the window's edge.
    bool BesideTarget = false;
};

// The window's font, and the controls in design order (the later above the earlier).
constexpr int kWindowFontHeight = -11;
const std::vector<TControl>& Controls();
const TControl& Control(std::string_view pName);

// Where a control stands in a window pWidth x pHeight: anchored edges keep their design distance,
// and a control beside the target its distance from the target.
TBox Anchored(const TControl& pControl, int pWidth, int pHeight);
// The same for the control as it is now, pNow: it keeps its size (a picture is sized to what it
// shows), except that a full-width one takes the window's width, and one that shrinks takes the
// largest size up to its design's at which it covers none of the controls shown by design, the
// target and none of the pRows rows of circles. A control anchored at the bottom that would cover
// a circle (the lists on a monitor 768 high) stands below the rows instead.
TBox Anchored(const TControl& pControl, const TBox& pNow, int pWidth, int pHeight, int pRows);

// The handlers' effects on the control state; each takes VarsLock.
void AspectBoxClick(TVexlaronCore& pCore, int pRow);
void MouseModeBoxClick(TVexlaronCore& pCore, int pRow);
// Returns the caption MouseMoveLabel shows now.
const char* ToggleMoveButClick(TVexlaronCore& pCore);
void NoMouseClick(TVexlaronCore& pCore, bool pChecked);
struct TPanelLook {
    const char* Caption;
    uint32_t Colour;
};
// What MouseMoveLabel and PosType show for a mode, once a click or a change of it set them.
const char* MouseMoveText(bool pDelta);
TPanelLook PosTypeLook(bool pJoystick);
// Nothing when the joystick axes are not in use and the panel stays as it is.
std::optional<TPanelLook> PosTypeClick(TVexlaronCore& pCore);
void OnlyMouseXClick(TVexlaronCore& pCore, bool pChecked);
void OnlyMouseYClick(TVexlaronCore& pCore, bool pChecked);

// Where the pictures go, in window coordinates; callers hold VarsLock.
TBox TargetPlace(const TVexlaronVariables& pVars, const TBox& pTarget);
struct TPointerPlace {
    bool Visible = false;
    int Left = 0, Top = 0;
};
// For a gun that there is (the guns after the first only while Guns counts them), visible while
// its aim is valid: a picture pWidth x pHeight centred on the aim px, py in desktop pixels.
TPointerPlace PointerPlace(const TVexlaronVariables& pVars, int pGun, int px, int py, int pWidth,
                           int pHeight);

// The pictures start-up loads, each into its control from pDataDir (which ends in a separator):
// pLoad(control, path) throws with the cause when it cannot. One that fails leaves its control
// empty and the others still load; the causes are thrown together at the end. The other guns'
// markers are then made from gun 1's, recoloured in their colours, by the view (pRecolour).
void LoadPictures(const std::string& pDataDir,
                  const std::function<void(const char* pControl, const std::string& pPath)>& pLoad,
                  const std::function<void(int pGun, uint32_t pColour)>& pRecolour);

// What a repaint draws: the background, a row of circles per gun with their numbers, and the
// count. Callers hold VarsLock for the state-dependent ones.
uint32_t Background(const TVexlaronVariables& pVars);
struct TCircle {
    int Index, Row; // Row: the gun
    int X, Y;       // the centre
    bool Held;
    uint32_t Fill; // when held
};
// The circle, its pen and its number, on a window pWidth x pHeight with pRows rows: the design's
// places where they fit (the first at 200,200, 50 apart), moved left as a whole on a narrower
// monitor and up on a low one, where the rows would reach the centred target. Without a size, the
// chosen monitor's and its guns' (caller holds VarsLock).
TBox CircleBox(int pIndex, int pRow, int pWidth, int pHeight, int pRows);
TBox CircleBox(const TVexlaronVariables& pVars, int pIndex, int pRow);
TBox CircleBox(const TCircle& pCircle); // the same, for a circle as Circles() read it
TBox Ellipse(const TCircle& pCircle);   // the rectangle the circle is drawn in
struct TPoint2 {
    int X, Y;
};
TPoint2 NumberPlace(const TCircle& pCircle); // the top-left of its number
std::vector<TCircle> Circles(const TVexlaronVariables& pVars);
std::string CountText(int pCount);
// "Profile: mame", "Profile: none".
std::string ProfileText(const std::string& pProfile);

} // namespace vx::overlay
