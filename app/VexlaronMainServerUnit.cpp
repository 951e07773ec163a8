#include "VexlaronMainServerUnit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <mutex>

#include "PointerOutput.h"
#include "QtMonitors.h"
#include "SettingsPlace.h"
#include "ShellRequests.h"
#include "VexlaronVariables.h"

#ifdef _WIN32
#include <windows.h>
#endif

// The instruction drawing and the icon are built into the program from a static library.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace vx {

namespace {

// Windows colour values are 0x00BBGGRR.
QColor WinColor(uint32_t pBgr) {
    return QColor(pBgr & 0xFF, (pBgr >> 8) & 0xFF, (pBgr >> 16) & 0xFF);
}
const QColor kRed = WinColor(0x0000FF);
const QColor kTeal = WinColor(0x808000);
const QColor kGrey = WinColor(0x808080);
const QColor kBlue = WinColor(0xFF0000);
const QColor kGreen = WinColor(0x008000);
// Gun 2's pointer image and its row of circles, apart from gun 1's red on teal and grey.
const QColor kGun2Colour(255, 200, 0);

// The same picture in another colour, each pixel keeping its transparency.
QPixmap Recoloured(const QPixmap& pPicture, const QColor& pColour) {
    QPixmap out = pPicture;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), pColour);
    return out;
}

// Tahoma where the system has it, the platform's sans-serif otherwise. A negative height is the
// character height in pixels, a positive one the cell height.
QFont Tahoma(int pHeight) {
    QFont f(QStringLiteral("Tahoma"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pHeight < 0 ? -pHeight : pHeight * 4 / 5);
    return f;
}

std::unique_ptr<TGraphicControl> Graphic(QWidget* pOwner, const char* pName, int x, int y, int w, int h) {
    return std::make_unique<TGraphicControl>(pOwner, pName, QRect(x, y, w, h));
}

template <class T> T* Place(T* pControl, const char* pName, int x, int y, int w, int h) {
    pControl->setObjectName(QString::fromLatin1(pName));
    pControl->setGeometry(x, y, w, h);
    pControl->setFocusPolicy(Qt::NoFocus);
    return pControl;
}

void FillList(QListWidget* pList, const QStringList& pItems) {
    pList->setFont(Tahoma(60));
    for (const QString& text : pItems) {
        auto* item = new QListWidgetItem(text, pList);
        item->setSizeHint(QSize(0, 60));
    }
}

} // namespace

TVexlaronMain::TVexlaronMain(int pArgCount, std::string pAppPath, std::string pSettingsFile, QWidget* pParent)
    : QWidget(pParent), FArgCount(pArgCount), FAppPath(std::move(pAppPath)),
      FSettingsFile(std::move(pSettingsFile)), FBackground(kTeal),
      FStartUp({[this](const TMonitorInfo& m) { PlaceOnMonitor(m); }, [this] { LoadPictures(); },
                [this](const std::string& l) {
                    std::fprintf(stderr, "VexlaronServer: %s\n", l.c_str());
                    AddLogLine(QString::fromStdString(l));
                },
                [this](const std::string& w) { ShowError(QString::fromStdString(w)); }}) {
    InitResources();
    setObjectName(QStringLiteral("VexlaronMain"));
    setWindowTitle(QStringLiteral("VexlaronMain"));
    setFont(Tahoma(-11));
    resize(kDesignWidth, kDesignHeight);
    CreateParams();
    CreateControls();
    FormCreate();
    InstallShellRequests();
}

// FormDestroy: the shell requests go first, so no connection thread posts to a window that is
// going away, then the devices and the server.
TVexlaronMain::~TVexlaronMain() {
    RemoveShellRequests();
    FStartUp.FreeDevices();
}

void TVexlaronMain::CreateParams() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
#ifdef _WIN32
    const HWND hwnd = reinterpret_cast<HWND>(winId());
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                      GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW | WS_EX_NOACTIVATE |
                          WS_EX_TOPMOST);
    SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
#endif
}

void TVexlaronMain::CreateControls() {
    Image1 = Graphic(this, "Image1", 297, 167, 800, 600);
    Image1->setPixmap(QPixmap(QStringLiteral(":/media/instructions.jpg")));
    Image1->resize(Image1->pixmap().size().isEmpty() ? QSize(800, 600) : Image1->pixmap().size());

    Label1 = Graphic(this, "Label1", 0, 0, kDesignWidth, 42);
    Label1->setText(QStringLiteral("Vuridozerod' Ostrivalen"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(Tahoma(-35));

    Target = Graphic(this, "Target", 448, 208, 100, 100);
    GunPointer = Graphic(this, "GunPointer", 448, 384, 100, 100);
    GunPointer->hide();
    GunPointer2 = Graphic(this, "GunPointer2", 448, 384, 100, 100);
    GunPointer2->hide();

    MouseMoveLabel = Graphic(this, "MouseMoveLabel", 27, 126, 300, 30);
    MouseMoveLabel->setText(QStringLiteral("Mouse:  Actual Position"));
    MouseMoveLabel->setFont(Tahoma(20));
    MouseMoveLabel->hide();
    msgCountlabel = Graphic(this, "msgCountlabel", 24, 16, 200, 16);
    msgCountlabel->setText(QStringLiteral("msgCount #"));

    Memo1 = Place(new QPlainTextEdit(QStringLiteral("log:"), this), "Memo1", 680, 154, 401, 97);
    Memo1->setReadOnly(true);
    Memo1->hide();
    DebugCheckBox =
        Place(new QCheckBox(QStringLiteral("Show Debug Log"), this), "DebugCheckBox", 864, 131, 145, 17);
    ExitButton =
        Place(new QPushButton(QStringLiteral("Stop/Close Program"), this), "ExitButton", 448, 722, 169, 62);
    Button2 = Place(new QPushButton(QStringLiteral("Hide Form"), this), "Button2", 27, 722, 169, 62);

    OnlyMouseX = Place(new QCheckBox(QStringLiteral("Only MouseX"), this), "OnlyMouseX", 184, 80, 177, 25);
    OnlyMouseX->setFont(Tahoma(25));
    OnlyMouseX->hide();
    OnlyMouseY = Place(new QCheckBox(QStringLiteral("Only MouseY"), this), "OnlyMouseY", 488, 80, 177, 25);
    OnlyMouseY->hide();
    NoMouse = Place(new QCheckBox(QStringLiteral("Mouse As JoyStick"), this), "NoMouse", 808, 80, 217, 25);
    NoMouse->hide();
    ToggleMoveBut =
        Place(new QPushButton(QStringLiteral("Change Mouse Mode"), this), "ToggleMoveBut", 24, 152, 169, 81);
    ToggleMoveBut->hide();

    PosType = Place(new TClickPanel(QStringLiteral("using Mouse POS"), this), "PosType", 24, 183, 294, 82);
    PosType->setAlignment(Qt::AlignCenter);
    PosType->setFont(Tahoma(-27));
    PosType->setAutoFillBackground(true);
    PosType->setStyleSheet(QStringLiteral("background-color: %1").arg(kGreen.name()));
    PosType->hide();

    MouseModeBox = Place(new QListWidget(this), "MouseModeBox", 27, 80, 393, 204);
    FillList(MouseModeBox, {QStringLiteral("Mouse Absolute"), QStringLiteral("JoyStick Axis")});
    MouseModeBox->hide();
    AspectBox = Place(new QListWidget(this), "AspectBox", 27, 370, 393, 204);
    FillList(AspectBox, {QStringLiteral("Full Screen"), QStringLiteral("4:3 Mode")});

    TimerOnStartup = new QTimer(this);
    TimerOnStartup->setObjectName(QStringLiteral("TimerOnStartup"));
    TimerOnStartup->setInterval(1000);
    TargetTimer = new QTimer(this);
    TargetTimer->setObjectName(QStringLiteral("TargetTimer"));
    TargetTimer->setInterval(25); // runs only while the window is shown

    const QIcon icon(QStringLiteral(":/media/VexlaronServer.png"));
    setWindowIcon(icon);
    TrayIcon1 = new QSystemTrayIcon(icon, this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QStringLiteral("Ostrivalen"));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon1->show();
    else
        std::fputs(
            "VexlaronServer: no system tray here; hold the menu button for 2.5 s to bring the overlay back\n",
            stderr);

    connect(TimerOnStartup, &QTimer::timeout, this, &TVexlaronMain::TimerOnStartupTimer);
    connect(TargetTimer, &QTimer::timeout, this, &TVexlaronMain::TargetTimerTimer);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) TrayIcon1Click();
    });
    connect(Button2, &QPushButton::clicked, this, &TVexlaronMain::Button2Click);
    connect(ExitButton, &QPushButton::clicked, this, &TVexlaronMain::ExitButtonClick);
    connect(DebugCheckBox, &QCheckBox::clicked, this, &TVexlaronMain::DebugCheckBoxClick);
    connect(AspectBox, &QListWidget::itemClicked, this, &TVexlaronMain::AspectBoxClick);
    connect(MouseModeBox, &QListWidget::itemClicked, this, &TVexlaronMain::MouseModeBoxClick);
    connect(ToggleMoveBut, &QPushButton::clicked, this, &TVexlaronMain::ToggleMoveButClick);
    connect(NoMouse, &QCheckBox::clicked, this, &TVexlaronMain::NoMouseClick);
    connect(PosType, &TClickPanel::clicked, this, &TVexlaronMain::PosTypeClick);
    connect(OnlyMouseX, &QCheckBox::clicked, this, &TVexlaronMain::OnlyMouseXClick);
    connect(OnlyMouseY, &QCheckBox::clicked, this, &TVexlaronMain::OnlyMouseYClick);

    FAnchors = {{nullptr, Image1.get(), Image1->geometry(), true, true},
                {Memo1, nullptr, Memo1->geometry(), false, true},
                {DebugCheckBox, nullptr, DebugCheckBox->geometry(), false, true},
                {ExitButton, nullptr, ExitButton->geometry(), false, true},
                {Button2, nullptr, Button2->geometry(), false, true},
                {PosType, nullptr, PosType->geometry(), false, true},
                {MouseModeBox, nullptr, MouseModeBox->geometry(), false, true},
                {AspectBox, nullptr, AspectBox->geometry(), false, true}};
}

void TVexlaronMain::FormCreate() {
    MouseModeBox->setCurrentRow(0);
    AspectBox->setCurrentRow(0);
}

void TVexlaronMain::InstallShellRequests() {
    std::lock_guard guard(VarsLock());
    auto& s = ShellRequests();
    s.AddLogLine = [this](const std::string& t) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromLatin1(t)] { AddLogLine(text); }, Qt::QueuedConnection);
    };
    s.Repaint = [this] {
        QMetaObject::invokeMethod(
            this, [this] { RepaintChanged(); }, Qt::QueuedConnection);
    };
    s.ShowOverlay = [this] {
        QMetaObject::invokeMethod(
            this, [this] { ShowOverlay(); }, Qt::QueuedConnection);
    };
    s.HideOverlay = [this] {
        QMetaObject::invokeMethod(
            this, [this] { HideOverlay(); }, Qt::QueuedConnection);
    };
}

void TVexlaronMain::RemoveShellRequests() {
    std::lock_guard guard(VarsLock());
    auto& s = ShellRequests();
    s.AddLogLine = nullptr;
    s.Repaint = nullptr;
    s.ShowOverlay = nullptr;
    s.HideOverlay = nullptr;
}

void TVexlaronMain::ApplyAnchors() {
    for (const auto& a : FAnchors) {
        QRect r = a.Control ? a.Control->geometry() : a.Graphic->geometry();
        if (a.Right) r.moveLeft(width() - (kDesignWidth - a.Design.left()));
        if (a.Bottom) r.moveTop(height() - (kDesignHeight - a.Design.top()));
        if (a.Control)
            a.Control->setGeometry(r);
        else
            a.Graphic->setGeometry(r);
    }
    Label1->resize(width(), Label1->height());
}

void TVexlaronMain::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    ApplyAnchors();
}

void TVexlaronMain::moveTarget(int pPos) {
    if (pPos != 0) return;
    std::lock_guard guard(VarsLock());
    Target->move((Vars.MonitorWidth - Target->width()) / 2, (Vars.MonitorHeight - Target->height()) / 2);
}

void TVexlaronMain::moveGunTarget(int px, int py) {
    std::lock_guard guard(VarsLock());
    if (!Vars.OverlayShowing) return;
    GunPointer->setVisible(Vars.AimValid);
    if (Vars.AimValid)
        GunPointer->move(px - Vars.MonitorLeft - GunPointer->width() / 2,
                         py - Vars.MonitorTop - GunPointer->height() / 2);
}

void TVexlaronMain::moveGun2Target(int px, int py) {
    std::lock_guard guard(VarsLock());
    if (!Vars.OverlayShowing) return;
    GunPointer2->setVisible(Vars.Guns == 2 && Vars.Gun2.AimValid);
    if (GunPointer2->isVisible())
        GunPointer2->move(px - Vars.MonitorLeft - GunPointer2->width() / 2,
                          py - Vars.MonitorTop - GunPointer2->height() / 2);
}

void TVexlaronMain::AddLogLine(const QString& pText) {
    if (DebugCheckBox->isChecked()) Memo1->appendPlainText(pText);
}

void TVexlaronMain::ShowOverlay() {
    setWindowState(Qt::WindowFullScreen);
    show();
    raise();
}

// Minimised while still shown, then hidden: minimising a hidden window maps it again on an X
// server without a window manager (a bare cabinet session), where nothing would iconify it.
void TVexlaronMain::HideOverlay() {
    setWindowState(Qt::WindowMinimized);
    hide();
}

// Only the first show (start-up) and the show and hide requests decide OverlayShowing: the
// toolkit also raises show and hide events of its own (a minimise, a map the window manager
// refused), which must not turn it against the last request.
void TVexlaronMain::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    TargetTimer->start();
    std::lock_guard guard(VarsLock());
    if (!Vars.FirstStart) return;
    Vars.OverlayShowing = true;
    TimerOnStartup->start();
}

void TVexlaronMain::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    TargetTimer->stop();
}

QRect TVexlaronMain::CircleRect(int pIndex, int pRow) {
    const int x = 200 + 50 * (pIndex - 1), y = 200 + 50 * (pRow - 1);
    return QRect(x - 21, y - 21, 64, 44); // the circle, its pen and its number
}

// Only what changed is repainted: the circles whose button changed since they were drawn, or
// everything when the background colour changes.
void TVexlaronMain::RepaintChanged() {
    std::array<bool, kButtonCount + 1> held, held2;
    bool valid, showing;
    {
        std::lock_guard guard(VarsLock());
        held = Vars.ButtonState;
        held2 = Vars.Gun2.ButtonState;
        valid = Vars.AimValid;
        showing = Vars.OverlayShowing;
    }
    if (showing && (FBackground == kTeal) != valid) {
        update();
    } else {
        for (int i = 1; i <= kButtonCount; ++i) {
            if (held[i] != FPaintedHeld[i]) update(CircleRect(i));
            if (held2[i] != FPaintedHeld2[i]) update(CircleRect(i, 2));
        }
    }
    FPaintedHeld = held;
    FPaintedHeld2 = held2;
}

// Draws only within the region asked for: the circles outside it are not drawn at all, since
// shaping their numbers is most of a full repaint's cost. The pictures and labels follow in
// design order.
void TVexlaronMain::paintEvent(QPaintEvent* pEvent) {
    QPainter p(this);
    std::unique_lock guard(VarsLock());
    if (const QColor now = Vars.AimValid ? kTeal : kGrey; Vars.OverlayShowing && now != FBackground) {
        FBackground = now;
        // The colour changed during a partial repaint: the rest of the window must follow.
        if (pEvent->rect() != rect()) update();
    }
    // Rectangle by rectangle: the marker's squares and the count can be far apart, and the
    // rectangle around them all would be most of the window.
    for (const QRect& r : pEvent->region())
        p.fillRect(r, FBackground);
    const bool showing = Vars.OverlayShowing;
    if (showing) {
        p.setFont(font());
        PaintRow(p, pEvent->region(), 1);
        if (Vars.Guns == 2) PaintRow(p, pEvent->region(), 2);
    }
    const int count = Vars.MsgCount;
    guard.unlock();
    if (showing) ShowCount(count);
    for (TGraphicControl* control : {Image1.get(), Label1.get(), Target.get(), GunPointer.get(), GunPointer2.get(),
                                     MouseMoveLabel.get(), msgCountlabel.get()})
        control->Paint(p, pEvent->region());
}

// One gun's circles, gun 1's red, gun 2's in its pointer's colour. Caller holds VarsLock.
void TVexlaronMain::PaintRow(QPainter& p, const QRegion& pRegion, int pRow) {
    const auto& state = pRow == 2 ? Vars.Gun2.ButtonState : Vars.ButtonState;
    auto& painted = pRow == 2 ? FPaintedHeld2 : FPaintedHeld;
    const QColor fill = pRow == 2 ? kGun2Colour : kRed;
    for (int i = 1; i <= kButtonCount; ++i) {
        if (!pRegion.intersects(CircleRect(i, pRow))) continue;
        const int x = 200 + 50 * (i - 1), y = 200 + 50 * (pRow - 1);
        const bool held = state[i];
        painted[i] = held;
        p.setPen(Qt::black);
        p.setBrush(held ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawEllipse(QRect(QPoint(x - 20, y - 20), QPoint(x + 19, y + 19)));
        // The numbers are laid out once (FNumbers): laying text out again on every repaint under
        // the moving marker was most of the shown overlay's cost. Held, the number stands on the fill.
        QStaticText& number = FNumbers[i];
        if (number.text().isEmpty()) {
            number.setText(QString::number(i));
            number.setTextFormat(Qt::PlainText);
            number.prepare(QTransform(), font());
        }
        if (held) p.fillRect(QRectF(QPointF(x - 3, y - 5), number.size()), fill);
        p.drawStaticText(QPointF(x - 3, y - 5), number);
    }
}

// At most ten times a second: laying out the count's text is the dearest thing the shown overlay
// does, and a count that moves faster than that cannot be read anyway.
void TVexlaronMain::ShowCount(int pCount) {
    if (pCount == FShownCount) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FCountShownAt < std::chrono::milliseconds(100)) return;
    FCountShownAt = now;
    FShownCount = pCount;
    msgCountlabel->setText(QStringLiteral("# msgs : %1").arg(pCount));
}

void TVexlaronMain::TimerOnStartupTimer() {
    TimerOnStartup->stop();
    {
        std::lock_guard guard(VarsLock());
        if (!Vars.FirstStart) return;
    }
    try {
        if (FStartUp.LoadSettings(FAppPath, FSettingsFile) == TStartUp::TResult::NoSettingsFile) {
            ShowError(QString::fromStdString(FStartUp.MissingSettingsText()));
            QCoreApplication::exit(1);
            return;
        }
        moveTarget(0);
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
        return;
    }
    {
        std::lock_guard guard(VarsLock());
        Vars.FirstStart = false;
        if (FArgCount == 0) Vars.OverlayShowing = false;
    }
    if (FArgCount == 0) HideOverlay();
}

bool TVexlaronMain::TMark::Changed(int px, int py, bool pValid) {
    if (Placed && px == X && py == Y && pValid == Valid) return false;
    X = px;
    Y = py;
    Valid = pValid;
    Placed = true;
    return true;
}

void TVexlaronMain::TargetTimerTimer() {
    int count;
    bool valid;
    TGunState gun2;
    int x, y;
    {
        std::lock_guard guard(VarsLock());
        if (!Vars.OverlayShowing) return;
        x = Vars.AimX;
        y = Vars.AimY;
        valid = Vars.AimValid;
        count = Vars.MsgCount;
        gun2 = Vars.Gun2;
        gun2.AimValid = gun2.AimValid && Vars.Guns == 2;
    }
    // A marker moves only when its aim did; a move repaints just its old and new squares.
    if (FMark.Changed(x, y, valid)) moveGunTarget(x, y);
    if (FMark2.Changed(gun2.AimX, gun2.AimY, gun2.AimValid)) moveGun2Target(gun2.AimX, gun2.AimY);
    ShowCount(count);
    // The whole background changes colour with the aim's validity, not only what the pointer
    // image uncovers.
    if ((FBackground == kTeal) != valid) update();
}

void TVexlaronMain::TrayIcon1Click() {
    {
        std::lock_guard guard(VarsLock());
        Vars.OverlayShowing = true;
    }
    show();
    setWindowState(Qt::WindowFullScreen);
}

void TVexlaronMain::Button2Click() {
    {
        std::lock_guard guard(VarsLock());
        Vars.OverlayShowing = false;
    }
    hide();
}

void TVexlaronMain::ExitButtonClick() {
    QCoreApplication::quit();
}

void TVexlaronMain::DebugCheckBoxClick() {
    Memo1->setVisible(DebugCheckBox->isChecked());
}

void TVexlaronMain::AspectBoxClick() {
    std::lock_guard guard(VarsLock());
    Vars.Aspect43 = AspectBox->currentRow() == 1;
}

void TVexlaronMain::MouseModeBoxClick() {
    std::lock_guard guard(VarsLock());
    Vars.MouseMode = MouseModeBox->currentRow() == 1 ? 3 : 1;
    WarpToAim();
}

void TVexlaronMain::ToggleMoveButClick() {
    std::lock_guard guard(VarsLock());
    if (Vars.MouseMode == 1) {
        Vars.MouseMode = 2;
        MouseMoveLabel->setText(QStringLiteral("Mouse:  Delta Changing"));
    } else {
        Vars.MouseMode = 1;
        MouseMoveLabel->setText(QStringLiteral("Mouse:  Actual Position"));
    }
    WarpToAim();
}

void TVexlaronMain::NoMouseClick() {
    std::lock_guard guard(VarsLock());
    if (Vars.UseVJoyAxis) Vars.MouseMode = NoMouse->isChecked() ? 3 : 1;
}

void TVexlaronMain::PosTypeClick() {
    std::lock_guard guard(VarsLock());
    if (!Vars.UseVJoyAxis) return;
    const bool toJoystick = Vars.MouseMode == 1;
    PosType->setStyleSheet(QStringLiteral("background-color: %1").arg((toJoystick ? kBlue : kGreen).name()));
    PosType->setText(toJoystick ? QStringLiteral("Using Joy Axis") : QStringLiteral("Using Mouse POS"));
    Vars.MouseMode = toJoystick ? 3 : 1;
}

void TVexlaronMain::OnlyMouseXClick() {
    std::lock_guard guard(VarsLock());
    Vars.OnlyMouseX = OnlyMouseX->isChecked();
}

void TVexlaronMain::OnlyMouseYClick() {
    std::lock_guard guard(VarsLock());
    Vars.OnlyMouseY = OnlyMouseY->isChecked();
}

// The overlay covers the monitor's full rectangle, panels and taskbars included: the target and
// the pointer image are placed in monitor coordinates, so a window starting below a top panel
// would put them off by the panel's size. Shown, it is full screen on that monitor (the window
// manager's way of covering panels, and the only placement Wayland lets a client choose).
void TVexlaronMain::PlaceOnMonitor(const TMonitorInfo& pMonitor) {
    const QRect full = LogicalRect(pMonitor.Full);
    if (QScreen* screen = QGuiApplication::screenAt(full.center())) setScreen(screen);
    setGeometry(full);
}

// Each picture on its own: one that is missing leaves its box empty, the other still shows.
void TVexlaronMain::LoadPictures() {
    std::string missing;
    const auto load = [&](TGraphicControl& pBox, const char* pFile) {
        const QString path = QString::fromStdString(DataDirectory(FAppPath)) + QString::fromLatin1(pFile);
        QPixmap picture;
        if (picture.load(path))
            pBox.setPixmap(picture.scaled(pBox.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else
            missing += (missing.empty() ? "" : ", ") + path.toStdString();
    };
    load(*Target, "media/target_black.png");
    load(*GunPointer, "media/target_red.png");
    if (!GunPointer->pixmap().isNull()) GunPointer2->setPixmap(Recoloured(GunPointer->pixmap(), kGun2Colour));
    if (!missing.empty()) throw std::runtime_error("Cannot load the picture " + missing);
}

// Message boxes are centred on the screen; the text also goes to standard error for a user who
// started the program from a terminal.
void TVexlaronMain::ShowError(const QString& pText) {
    std::fprintf(stderr, "VexlaronServer: %s\n", pText.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ostrivalen"), pText, QMessageBox::Ok);
    box.exec();
}

} // namespace vx
