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

#include "OverlayDesign.h"
#include "OverlayScene.h"
#include "QtMonitors.h"
#include "SettingsPlace.h"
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

QRect Rect(const overlay::TBox& pBox) {
    return QRect(pBox.Left, pBox.Top, pBox.Width, pBox.Height);
}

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

QString Caption(const overlay::TControl& pControl) {
    return QString::fromUtf8(pControl.Caption);
}

// A control without a window, as the design table has it.
std::unique_ptr<TGraphicControl> Graphic(QWidget* pOwner, const char* pName) {
    const overlay::TControl& c = overlay::Control(pName);
    auto control = std::make_unique<TGraphicControl>(pOwner, pName, Rect(c.Design));
    if (c.Kind == overlay::TKind::Label) control->setText(Caption(c));
    if (c.FontHeight) control->setFont(Tahoma(c.FontHeight));
    control->setVisible(c.Visible);
    return control;
}

// A native control, as the design table has it; it never takes the focus from the game.
template <class T> T* Place(T* pControl, const char* pName) {
    const overlay::TControl& c = overlay::Control(pName);
    pControl->setObjectName(QString::fromLatin1(pName));
    pControl->setGeometry(Rect(c.Design));
    pControl->setFocusPolicy(Qt::NoFocus);
    if (c.FontHeight) pControl->setFont(Tahoma(c.FontHeight));
    if (!c.Visible) pControl->hide();
    if (auto* list = qobject_cast<QListWidget*>(pControl))
        for (const char* text : c.Items)
            (new QListWidgetItem(QString::fromUtf8(text), list))->setSizeHint(QSize(0, c.ItemHeight));
    return pControl;
}

template <class T> T* Place(const char* pName, QWidget* pOwner) {
    return Place(new T(Caption(overlay::Control(pName)), pOwner), pName);
}

} // namespace

TVexlaronMain::TVexlaronMain(int pArgCount, std::string pAppPath, std::string pSettingsFile, QWidget* pParent)
    : QWidget(pParent), FArgCount(pArgCount), FAppPath(std::move(pAppPath)),
      FSettingsFile(std::move(pSettingsFile)),
      FStartUp({[this](const TMonitorInfo& m) { PlaceOnMonitor(m); }, [this] { LoadPictures(); },
                [this](const std::string& l) {
                    std::fprintf(stderr, "VexlaronServer: %s\n", l.c_str());
                    AddLogLine(QString::fromStdString(l));
                },
                [this](const std::string& w) { ShowError(QString::fromStdString(w)); }}) {
    InitResources();
    setObjectName(QStringLiteral("VexlaronMain"));
    setWindowTitle(QStringLiteral("VexlaronMain"));
    setFont(Tahoma(overlay::kWindowFontHeight));
    resize(overlay::kDesignWidth, overlay::kDesignHeight);
    CreateParams();
    CreateControls();
    FormCreate();
    InstallShellRequests();
}

// FormDestroy: the shell requests go first, so no connection thread posts to a window that is
// going away, then the devices and the server.
TVexlaronMain::~TVexlaronMain() {
    overlay::RemoveShellRequests();
    FStartUp.FreeDevices();
}

void TVexlaronMain::CreateParams() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The paint covers every pixel it is asked for: the toolkit need not fill them first.
    setAttribute(Qt::WA_OpaquePaintEvent);
#ifdef _WIN32
    const HWND hwnd = reinterpret_cast<HWND>(winId());
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                      GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW | WS_EX_NOACTIVATE |
                          WS_EX_TOPMOST);
    SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
#endif
}

void TVexlaronMain::CreateControls() {
    Image1 = Graphic(this, "Image1");
    Image1->setPixmap(QPixmap(QStringLiteral(":/media/instructions.jpg")));
    Image1->resize(Image1->pixmap().size().isEmpty() ? Image1->size() : Image1->pixmap().size());
    Label1 = Graphic(this, "Label1");
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Target = Graphic(this, "Target");
    GunPointer = Graphic(this, "GunPointer");
    GunPointer2 = Graphic(this, "GunPointer2");
    MouseMoveLabel = Graphic(this, "MouseMoveLabel");
    msgCountlabel = Graphic(this, "msgCountlabel");

    Memo1 = Place<QPlainTextEdit>("Memo1", this);
    Memo1->setReadOnly(true);
    DebugCheckBox = Place<QCheckBox>("DebugCheckBox", this);
    ExitButton = Place<QPushButton>("ExitButton", this);
    Button2 = Place<QPushButton>("Button2", this);
    OnlyMouseX = Place<QCheckBox>("OnlyMouseX", this);
    OnlyMouseY = Place<QCheckBox>("OnlyMouseY", this);
    NoMouse = Place<QCheckBox>("NoMouse", this);
    ToggleMoveBut = Place<QPushButton>("ToggleMoveBut", this);
    PosType = Place<TClickPanel>("PosType", this);
    PosType->setAlignment(Qt::AlignCenter);
    PosType->setAutoFillBackground(true);
    PosType->setStyleSheet(
        QStringLiteral("background-color: %1").arg(WinColor(overlay::Control("PosType").Colour).name()));
    MouseModeBox = Place(new QListWidget(this), "MouseModeBox");
    AspectBox = Place(new QListWidget(this), "AspectBox");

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

    for (const overlay::TControl& c : overlay::Controls()) {
        if (!c.AnchorRight && !c.AnchorBottom && !c.FullWidth) continue;
        TGraphicControl* graphic = nullptr;
        for (TGraphicControl* g : {Image1.get(), Label1.get()})
            if (g->objectName() == QLatin1String(c.Name)) graphic = g;
        FAnchors.push_back({graphic ? nullptr : findChild<QWidget*>(QLatin1String(c.Name)), graphic, &c});
    }
}

void TVexlaronMain::FormCreate() {
    MouseModeBox->setCurrentRow(0);
    AspectBox->setCurrentRow(0);
}

void TVexlaronMain::InstallShellRequests() {
    overlay::InstallShellRequests({[this](std::function<void()> pJob) {
                                       QMetaObject::invokeMethod(this, std::move(pJob), Qt::QueuedConnection);
                                   },
                                   [this](const std::string& t) { AddLogLine(QString::fromLatin1(t)); },
                                   [this] { RepaintChanged(); }, [this] { ShowOverlay(); },
                                   [this] { HideOverlay(); }});
}

// Anchored edges keep their design distance; the size stays what the control has.
void TVexlaronMain::ApplyAnchors() {
    for (const auto& a : FAnchors) {
        const QRect now = a.Control ? a.Control->geometry() : a.Graphic->geometry();
        const QRect r = Rect(
            overlay::Anchored(*a.Design, {now.x(), now.y(), now.width(), now.height()}, width(), height()));
        if (a.Control)
            a.Control->setGeometry(r);
        else
            a.Graphic->setGeometry(r);
    }
}

void TVexlaronMain::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    ApplyAnchors();
}

void TVexlaronMain::moveTarget(int pPos) {
    if (const auto place = overlay::MoveTarget(pPos, {0, 0, Target->width(), Target->height()}))
        Target->move(place->Left, place->Top);
}

void TVexlaronMain::moveGunTarget(int px, int py) {
    PlacePointer(*GunPointer, 1, px, py);
}

void TVexlaronMain::moveGun2Target(int px, int py) {
    PlacePointer(*GunPointer2, 2, px, py);
}

void TVexlaronMain::PlacePointer(TGraphicControl& pPointer, int pGun, int px, int py) {
    const auto place = overlay::MoveGunTarget(pGun, px, py, pPointer.width(), pPointer.height());
    if (!place) return;
    pPointer.setVisible(place->Visible);
    if (place->Visible) pPointer.move(place->Left, place->Top);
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

void TVexlaronMain::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    TargetTimer->start();
    if (overlay::FormShow()) TimerOnStartup->start();
}

void TVexlaronMain::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    TargetTimer->stop();
}

// Only what changed is repainted: the circles whose button changed since they were drawn, or
// everything when the background colour changes.
void TVexlaronMain::RepaintChanged() {
    const overlay::TScene::TDamage damage = FScene.RepaintChanged();
    if (damage.Whole) update();
    for (const overlay::TBox& box : damage.Boxes)
        update(Rect(box));
}

// Draws only within the region asked for: the circles outside it are not drawn at all, since
// shaping their numbers is most of a full repaint's cost. The pictures and labels follow in
// design order.
void TVexlaronMain::paintEvent(QPaintEvent* pEvent) {
    QPainter p(this);
    std::unique_lock guard(VarsLock());
    bool restMustFollow;
    const QColor background = WinColor(FScene.PaintBackground(pEvent->rect() != rect(), restMustFollow));
    if (restMustFollow) update();
    const bool showing = Vars.OverlayShowing;
    const QRect rows =
        showing ? Rect(overlay::CircleBox(1, 1)).united(Rect(overlay::CircleBox(kButtonCount, Vars.Guns)))
                : QRect();
    // A marker over nothing but the background is copied in already composed over it, and the
    // background beneath it is not filled first: the markers are most of what is drawn. Nor is
    // the background beneath the instruction drawing, which covers it.
    const std::array<TGraphicControl*, 7> graphics{
        Image1.get(),      Label1.get(),         Target.get(),       GunPointer.get(),
        GunPointer2.get(), MouseMoveLabel.get(), msgCountlabel.get()};
    QRegion fill = pEvent->region();
    if (Image1->isVisible() && !Image1->pixmap().hasAlphaChannel())
        fill -= QRect(Image1->pos(), Image1->pixmap().size());
    std::array<QColor, graphics.size()> over;
    for (size_t i = 0; i < graphics.size(); ++i) {
        if (graphics[i] != GunPointer.get() && graphics[i] != GunPointer2.get()) continue;
        const QRect place = graphics[i]->geometry();
        if (!graphics[i]->isVisible() || place.intersects(rows)) continue;
        bool alone = true;
        for (const TGraphicControl* g : graphics)
            alone = alone && (g == graphics[i] || !g->isVisible() || !g->geometry().intersects(place));
        if (!alone) continue;
        over[i] = background;
        fill -= place;
    }
    const std::vector<overlay::TCircle> circles =
        showing ? overlay::Circles() : std::vector<overlay::TCircle>();
    const int count = Vars.MsgCount;
    guard.unlock();
    if (showing) ShowCount(FScene.Count(count, std::chrono::steady_clock::now()));
    // Rectangle by rectangle, each clipped to itself: the markers' squares and the count can be
    // far apart, the rectangle around them all would be most of the window, and a clip of many
    // rectangles sends every picture and fill through the toolkit's slow general path (and its
    // helper threads).
    for (const QRect& r : pEvent->region()) {
        p.setClipRect(r);
        for (const QRect& f : fill.intersected(r))
            p.fillRect(f, background);
        PaintCircles(p, r, circles);
        for (size_t i = 0; i < graphics.size(); ++i)
            graphics[i]->Paint(p, r, over[i]);
    }
}

// The circles within pArea, each gun's row filled in its colour.
void TVexlaronMain::PaintCircles(QPainter& p, const QRect& pArea,
                                 const std::vector<overlay::TCircle>& pCircles) {
    p.setFont(font());
    p.setPen(Qt::black);
    for (const overlay::TCircle& c : pCircles) {
        if (!pArea.intersects(Rect(overlay::CircleBox(c.Index, c.Row)))) continue;
        FScene.Painted(c);
        const QColor fill = WinColor(c.Fill);
        p.setBrush(c.Held ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawEllipse(QRect(QPoint(c.X - 20, c.Y - 20), QPoint(c.X + 19, c.Y + 19)));
        // The numbers are laid out once (FNumbers): laying text out again on every repaint under
        // the moving marker was most of the shown overlay's cost. Held, the number stands on the fill.
        QStaticText& number = FNumbers[static_cast<size_t>(c.Index)];
        if (number.text().isEmpty()) {
            number.setText(QString::number(c.Index));
            number.setTextFormat(Qt::PlainText);
            number.prepare(QTransform(), font());
        }
        if (c.Held) p.fillRect(QRectF(QPointF(c.X - 3, c.Y - 5), number.size()), fill);
        p.drawStaticText(QPointF(c.X - 3, c.Y - 5), number);
    }
}

void TVexlaronMain::ShowCount(const std::optional<std::string>& pText) {
    if (pText) msgCountlabel->setText(QString::fromStdString(*pText));
}

void TVexlaronMain::TimerOnStartupTimer() {
    TimerOnStartup->stop();
    using TStep = overlay::TStartUpOutcome::TStep;
    const overlay::TStartUpOutcome outcome =
        overlay::TimerOnStartupTimer(FStartUp, FAppPath, FSettingsFile, FArgCount);
    switch (outcome.Step) {
    case TStep::NotFirst:
        return;
    case TStep::MissingSettings:
        ShowError(QString::fromStdString(outcome.Error));
        QCoreApplication::exit(1);
        return;
    case TStep::Failed:
        ShowError(QString::fromLocal8Bit(outcome.Error.c_str()));
        return;
    case TStep::Shown:
    case TStep::Hidden:
        moveTarget(0);
        if (outcome.Step == TStep::Hidden) HideOverlay();
    }
}

void TVexlaronMain::TargetTimerTimer() {
    const overlay::TScene::TTick tick = FScene.Tick(std::chrono::steady_clock::now());
    if (tick.Aim[0]) moveGunTarget(tick.Aim[0]->first, tick.Aim[0]->second);
    if (tick.Aim[1]) moveGun2Target(tick.Aim[1]->first, tick.Aim[1]->second);
    ShowCount(tick.Count);
    if (tick.Whole) update();
}

void TVexlaronMain::TrayIcon1Click() {
    overlay::TrayIcon1Click();
    show();
    setWindowState(Qt::WindowFullScreen);
}

void TVexlaronMain::Button2Click() {
    overlay::Button2Click();
    hide();
}

void TVexlaronMain::ExitButtonClick() {
    QCoreApplication::quit();
}

void TVexlaronMain::DebugCheckBoxClick() {
    Memo1->setVisible(DebugCheckBox->isChecked());
}

void TVexlaronMain::AspectBoxClick() {
    overlay::AspectBoxClick(AspectBox->currentRow());
}

void TVexlaronMain::MouseModeBoxClick() {
    overlay::MouseModeBoxClick(MouseModeBox->currentRow());
}

void TVexlaronMain::ToggleMoveButClick() {
    MouseMoveLabel->setText(QString::fromUtf8(overlay::ToggleMoveButClick()));
}

void TVexlaronMain::NoMouseClick() {
    overlay::NoMouseClick(NoMouse->isChecked());
}

void TVexlaronMain::PosTypeClick() {
    const auto look = overlay::PosTypeClick();
    if (!look) return;
    PosType->setStyleSheet(QStringLiteral("background-color: %1").arg(WinColor(look->Colour).name()));
    PosType->setText(QString::fromUtf8(look->Caption));
}

void TVexlaronMain::OnlyMouseXClick() {
    overlay::OnlyMouseXClick(OnlyMouseX->isChecked());
}

void TVexlaronMain::OnlyMouseYClick() {
    overlay::OnlyMouseYClick(OnlyMouseY->isChecked());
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

void TVexlaronMain::LoadPictures() {
    overlay::LoadPictures(
        DataDirectory(FAppPath),
        [this](const char* pControl, const std::string& pPath) {
            TGraphicControl& box = pControl == std::string_view("Target") ? *Target : *GunPointer;
            QPixmap picture;
            if (!picture.load(QString::fromStdString(pPath)))
                throw std::runtime_error("Cannot load the picture " + pPath);
            box.setPixmap(picture.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        },
        [this] {
            if (!GunPointer->pixmap().isNull())
                GunPointer2->setPixmap(Recoloured(GunPointer->pixmap(), WinColor(overlay::kGun2Colour)));
        });
}

// Message boxes are centred on the screen; the text also goes to standard error for a user who
// started the program from a terminal.
void TVexlaronMain::ShowError(const QString& pText) {
    std::fprintf(stderr, "VexlaronServer: %s\n", pText.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ostrivalen"), pText, QMessageBox::Ok);
    box.exec();
}

} // namespace vx
