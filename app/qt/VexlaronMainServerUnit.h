// The overlay on Qt: a borderless, topmost window over the chosen monitor that never takes the
// keyboard focus, with the controls of the design table and a tray icon. What the controls do,
// the timers and the repaints are the presenter's; this view makes the widgets, forwards their
// events and draws the scene.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStaticText>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "GraphicControl.h"
#include "OverlayPresenter.h"
#include "OverlayView.h"
#include "OverlayWindowKind.h"

namespace vx {

// A label that reports clicks, standing in for a clickable panel.
class TClickPanel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent*) override { emit clicked(); }
};

class TVexlaronMain : public QWidget, public overlay::TOverlayView {
    Q_OBJECT
public:
    // The overlay of pProgram, which outlives it. pArgCount: the number of command-line arguments
    // after the program name. pSettingsFile "" reads Ostrivalen.ini in pAppPath.
    TVexlaronMain(TVexlaronProgram& pProgram, int pArgCount, std::string pAppPath,
                  std::string pSettingsFile = {}, QWidget* pParent = nullptr);
    ~TVexlaronMain() override;

    // Design-time controls, under their names. The pictures and the labels have no window of
    // their own: the form draws them in design order, above its circles and beneath the rest.
    TGraphicControl* Image1;
    TGraphicControl* Label1;
    TGraphicControl* Target;
    TGraphicControl* GunPointer;
    TGraphicControl* MouseMoveLabel;
    TGraphicControl* msgCountlabel;
    QPlainTextEdit* Memo1;
    QCheckBox* DebugCheckBox;
    QPushButton* ExitButton;
    QPushButton* Button2;
    QCheckBox* OnlyMouseX;
    QCheckBox* OnlyMouseY;
    QCheckBox* NoMouse;
    QPushButton* ToggleMoveBut;
    TClickPanel* PosType;
    QListWidget* MouseModeBox;
    QListWidget* AspectBox;
    QTimer* TimerOnStartup;
    QTimer* TargetTimer;
    QTimer* MonitorsSettle; // a change of the screens comes as several signals: told once
    QSystemTrayIcon* TrayIcon1;

    // A gun's marker; gun 1's is GunPointer.
    TGraphicControl& Marker(int pGun);
    // A picture or label by its design name; nothing for a control that has a window.
    TGraphicControl* Graphic(const char* pName) const;
    overlay::TOverlayPresenter& Presenter() { return *FPresenter; }
    // Program entry's show; the first show starts the start-up timer.
    void ShowAtStart();

    // The view's side of the presenter.
    overlay::TBox Place(const char* pControl) const override;
    void Move(const char* pControl, int pLeft, int pTop) override;
    void SetVisible(const char* pControl, bool pVisible) override;
    void SetText(const char* pControl, const std::string& pText) override;
    void SetPanel(const char* pControl, const std::string& pCaption, uint32_t pColour) override;
    bool Checked(const char* pControl) const override;
    int SelectedRow(const char* pControl) const override;
    void SetChecked(const char* pControl, bool pChecked) override;
    void Select(const char* pControl, int pRow) override;
    void AppendLine(const char* pControl, const std::string& pText) override;
    void Invalidate(const std::optional<overlay::TBox>& pBox) override;
    void ShowOverlay() override;
    void HideOverlay() override;
    // Start-up's placement on the chosen monitor: over its full rectangle (under sway, what its bars
    // leave of it). The target and the markers are moved in the monitor's coordinates.
    void PlaceOnMonitor(const TMonitorInfo& pMonitor) override;
    void LoadPicture(const char* pControl, const std::string& pPath) override;
    void RecolourMarker(int pGun, uint32_t pColour) override;
    void SetTrayTip(const std::string& pText) override;
    void Notify(const std::string& pText) override;
    void TickIn(int pMs) override;
    void ShowMessage(const std::string& pText) override;
    void Quit(int pExitCode) override;
    void Post(std::function<void()> pJob) override;

protected:
    void showEvent(QShowEvent* pEvent) override;   // FormShow
    void hideEvent(QHideEvent* pEvent) override;   // FormHide
    void paintEvent(QPaintEvent* pEvent) override; // FormPaint
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void CreateParams();
    void CreateControls();
    void WatchScreens();
    void FormCreate();
    QWidget* Native(const char* pName) const;
    void PaintCircles(QPainter& pPainter, const QRect& pArea, const std::vector<overlay::TCircle>& pCircles);
    // Keeps anchored controls at their design distance from the right and bottom edges.
    void ApplyAnchors();
    void FitBesideBars();

    struct TAnchor {
        QWidget* Control;
        TGraphicControl* Graphic;
        const overlay::TControl* Design;
    };
    std::vector<TAnchor> FAnchors;
    std::vector<std::unique_ptr<TGraphicControl>> FGraphics; // in design order
    std::array<QStaticText, kButtonCount + 1> FNumbers;      // the circles' numbers, laid out once
    QPixmap FInstructions;                                   // the instruction drawing at its own size
    TVexlaronCore& FCore;
    const TOverlayWindowKind FWindowKind;
    const std::string FSwaySocket; // "" where no bars are to be left uncovered
    QRect FMonitor;                // the monitor's rectangle, in the toolkit's desktop coordinates
    QPoint FBesideBars;            // where the window starts on its monitor, below or beside bars
    std::unique_ptr<overlay::TOverlayPresenter> FPresenter;
};

} // namespace vx
