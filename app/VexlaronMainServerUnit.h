// The overlay: a borderless, topmost window over the chosen monitor that never takes the keyboard
// focus. Shown, it is the calibration screen; hidden, the program lives in the tray.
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
#include <chrono>
#include <memory>
#include <optional>

#include "GraphicControl.h"
#include "OverlayDesign.h"
#include "OverlayScene.h"
#include "StartUp.h"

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

class TVexlaronMain : public QWidget {
    Q_OBJECT
public:
    // pArgCount: the number of command-line arguments after the program name.
    // pSettingsFile "" reads Ostrivalen.ini in pAppPath.
    explicit TVexlaronMain(int pArgCount, std::string pAppPath, std::string pSettingsFile = {},
                           QWidget* pParent = nullptr);
    ~TVexlaronMain() override;

    void moveTarget(int pPos);
    void moveGunTarget(int px, int py);
    // Gun 2's pointer image, while Guns = 2: as moveGunTarget, for gun 2's aim.
    void moveGun2Target(int px, int py);
    void AddLogLine(const QString& pText);

    // The shell requests' window work, run on the UI thread.
    void ShowOverlay();
    void HideOverlay();

    // Design-time controls, under their names. The pictures and the labels have no window of
    // their own: the form draws them in design order, above its circles and beneath the rest.
    std::unique_ptr<TGraphicControl> Image1;
    std::unique_ptr<TGraphicControl> Label1;
    std::unique_ptr<TGraphicControl> Target;
    std::unique_ptr<TGraphicControl> GunPointer;
    std::unique_ptr<TGraphicControl> GunPointer2; // gun 2's, in its own colour, while Guns = 2
    std::unique_ptr<TGraphicControl> MouseMoveLabel;
    std::unique_ptr<TGraphicControl> msgCountlabel;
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
    QSystemTrayIcon* TrayIcon1;

    // Start-up's placement on the chosen monitor: over its full rectangle.
    void PlaceOnMonitor(const TMonitorInfo& pMonitor);

public slots:
    void TimerOnStartupTimer();
    void TargetTimerTimer();
    void TrayIcon1Click();
    void Button2Click();
    void ExitButtonClick();
    void DebugCheckBoxClick();
    void AspectBoxClick();
    void MouseModeBoxClick();
    void ToggleMoveButClick();
    void NoMouseClick();
    void PosTypeClick();
    void OnlyMouseXClick();
    void OnlyMouseYClick();

protected:
    void showEvent(QShowEvent* pEvent) override;   // FormShow
    void hideEvent(QHideEvent* pEvent) override;   // FormHide
    void paintEvent(QPaintEvent* pEvent) override; // FormPaint
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void CreateControls();
    void FormCreate();
    void CreateParams();
    void InstallShellRequests();
    // The posted repaint request: repaints what changed since the last paint.
    void RepaintChanged();
    void ShowCount(const std::optional<std::string>& pText);
    void PaintCircles(QPainter& pPainter, const QRect& pArea, const std::vector<overlay::TCircle>& pCircles);
    void PlacePointer(TGraphicControl& pPointer, int pGun, int px, int py);
    void LoadPictures();
    void ShowError(const QString& pText);
    // Keeps anchored controls at their design distance from the right and bottom edges.
    void ApplyAnchors();

    struct TAnchor {
        QWidget* Control;
        TGraphicControl* Graphic;
        const overlay::TControl* Design;
    };
    std::vector<TAnchor> FAnchors;
    int FArgCount;
    std::string FAppPath;
    std::string FSettingsFile;
    overlay::TScene FScene;
    std::array<QStaticText, kButtonCount + 1> FNumbers; // the circles' numbers, laid out once
    TStartUp FStartUp;
};

} // namespace vx
