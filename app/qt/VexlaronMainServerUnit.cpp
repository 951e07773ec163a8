#include "VexlaronMainServerUnit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "OverlayDesign.h"
#include "OverlayWindowKind.h"
#ifndef _WIN32
#include "PointerMotionFilter.h"
#endif
#include "QtMonitors.h"
#ifndef _WIN32
#include "SwayWorkArea.h"
#endif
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

QString Text(const std::string& pUtf8) {
    return QString::fromUtf8(pUtf8.data(), static_cast<qsizetype>(pUtf8.size()));
}

// A native control, as the design table has it; it never takes the focus from the game.
template <class T> T* Designed(T* pControl, const overlay::TControl& c) {
    pControl->setObjectName(QString::fromLatin1(c.Name));
    pControl->setGeometry(Rect(c.Design));
    pControl->setFocusPolicy(Qt::NoFocus);
    if (c.FontHeight) pControl->setFont(Tahoma(c.FontHeight));
    if (!c.Visible) pControl->hide();
    if (auto* list = qobject_cast<QListWidget*>(pControl))
        for (const char* text : c.Items)
            (new QListWidgetItem(QString::fromUtf8(text), list))->setSizeHint(QSize(0, c.ItemHeight));
    return pControl;
}

} // namespace

TVexlaronMain::TVexlaronMain(TVexlaronProgram& pProgram, int pArgCount, std::string pAppPath,
                             std::string pSettingsFile, QWidget* pParent)
    : QWidget(pParent), FCore(pProgram.Core),
      FWindowKind(
          OverlayWindowKind(pProgram.StartUp.Session(), QGuiApplication::platformName().toStdString())),
      FSwaySocket(FWindowKind == TOverlayWindowKind::AboveByItself ? pProgram.StartUp.Session().SwaySocket
                                                                   : std::string()) {
    InitResources();
    setObjectName(QStringLiteral("VexlaronMain"));
    setWindowTitle(QStringLiteral("VexlaronMain"));
    setFont(Tahoma(overlay::kWindowFontHeight));
    resize(overlay::kDesignWidth, overlay::kDesignHeight);
    CreateParams();
    CreateControls();
    FormCreate();
    FPresenter = std::make_unique<overlay::TOverlayPresenter>(pProgram, *this, pArgCount, std::move(pAppPath),
                                                              std::move(pSettingsFile));
    if (const std::string note = OverlayWindowNote(FWindowKind); !note.empty()) {
        std::fprintf(stderr, "VexlaronServer: %s\n", note.c_str());
        FPresenter->AddLogLine(note);
    }
    WatchScreens();
}

// Qt hears of the monitors from the desktop and reads its screens again on this thread, where the
// monitor list comes from.
void TVexlaronMain::WatchScreens() {
    MonitorsSettle = new QTimer(this);
    MonitorsSettle->setSingleShot(true);
    MonitorsSettle->setInterval(100);
    connect(MonitorsSettle, &QTimer::timeout, this, [this] { FPresenter->MonitorsChanged(); });
    const auto changed = [this] { MonitorsSettle->start(); };
    const auto watch = [this, changed](QScreen* pScreen) {
        connect(pScreen, &QScreen::geometryChanged, this, changed);
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* pScreen) {
        watch(pScreen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

TVexlaronMain::~TVexlaronMain() = default;

void TVexlaronMain::CreateParams() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus |
                   (FWindowKind == TOverlayWindowKind::AboveByItself ? Qt::X11BypassWindowManagerHint
                                                                     : Qt::WindowFlags()));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A window no window manager handles gets the keyboard from wlroots compositors (sway) as it maps
    // unless its type is one that never wants it (a notification, a menu, a tooltip): the game
    // would lose the focus, and the keys typed into it, whenever the overlay shows. A notification
    // it is, which no compositor gives the keyboard to. The toolkit writes the type to an X window
    // that is there, so the window is made first.
    if (FWindowKind == TOverlayWindowKind::AboveByItself) {
        winId();
        setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    }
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
    for (const overlay::TControl& c : overlay::Controls()) {
        QWidget* native = nullptr;
        switch (c.Kind) {
        case overlay::TKind::Picture:
        case overlay::TKind::Label: {
            auto& g =
                *FGraphics.emplace_back(std::make_unique<TGraphicControl>(this, c.Name, Rect(c.Design)));
            if (c.Kind == overlay::TKind::Label) g.setText(Caption(c));
            if (c.FontHeight) g.setFont(Tahoma(c.FontHeight));
            g.setVisible(c.Visible);
            break;
        }
        case overlay::TKind::Memo:
            native = Designed(new QPlainTextEdit(Caption(c), this), c);
            break;
        case overlay::TKind::CheckBox:
            native = Designed(new QCheckBox(Caption(c), this), c);
            break;
        case overlay::TKind::Button:
            native = Designed(new QPushButton(Caption(c), this), c);
            break;
        case overlay::TKind::Panel:
            native = Designed(new TClickPanel(Caption(c), this), c);
            break;
        case overlay::TKind::List:
            native = Designed(new QListWidget(this), c);
            break;
        }
        if (c.AnchorRight || c.AnchorBottom || c.FullWidth || c.BesideTarget)
            FAnchors.push_back({native, native ? nullptr : FGraphics.back().get(), &c});
        // A click reaches the presenter once the control took it.
        const char* name = c.Name;
        if (auto* b = qobject_cast<QAbstractButton*>(native))
            connect(b, &QAbstractButton::clicked, this, [this, name] { FPresenter->Click(name); });
        else if (auto* l = qobject_cast<QListWidget*>(native))
            connect(l, &QListWidget::itemClicked, this, [this, name] { FPresenter->Click(name); });
        else if (auto* p = qobject_cast<TClickPanel*>(native))
            connect(p, &TClickPanel::clicked, this, [this, name] { FPresenter->Click(name); });
    }
    Image1 = Graphic("Image1");
    Label1 = Graphic("Label1");
    Target = Graphic("Target");
    GunPointer = Graphic("GunPointer");
    MouseMoveLabel = Graphic("MouseMoveLabel");
    msgCountlabel = Graphic("msgCountlabel");
    Memo1 = findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    DebugCheckBox = findChild<QCheckBox*>(QStringLiteral("DebugCheckBox"));
    ExitButton = findChild<QPushButton*>(QStringLiteral("ExitButton"));
    Button2 = findChild<QPushButton*>(QStringLiteral("Button2"));
    OnlyMouseX = findChild<QCheckBox*>(QStringLiteral("OnlyMouseX"));
    OnlyMouseY = findChild<QCheckBox*>(QStringLiteral("OnlyMouseY"));
    NoMouse = findChild<QCheckBox*>(QStringLiteral("NoMouse"));
    ToggleMoveBut = findChild<QPushButton*>(QStringLiteral("ToggleMoveBut"));
    PosType = findChild<TClickPanel*>(QStringLiteral("PosType"));
    MouseModeBox = findChild<QListWidget*>(QStringLiteral("MouseModeBox"));
    AspectBox = findChild<QListWidget*>(QStringLiteral("AspectBox"));

    FInstructions = QPixmap(QStringLiteral(":/media/instructions.jpg"));
    Image1->setPixmap(FInstructions);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Graphic("ConnectLabel")->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    PosType->setAlignment(Qt::AlignCenter);
    PosType->setAutoFillBackground(true);
    const overlay::TControl& panel = overlay::Control("PosType");
    SetPanel(panel.Name, panel.Caption, panel.Colour);

    TimerOnStartup = new QTimer(this);
    TimerOnStartup->setObjectName(QStringLiteral("TimerOnStartup"));
    TimerOnStartup->setInterval(1000);
    TargetTimer = new QTimer(this);
    TargetTimer->setObjectName(QStringLiteral("TargetTimer"));
    TargetTimer->setSingleShot(true); // asked for when something changed, and at each show
    connect(TimerOnStartup, &QTimer::timeout, this, [this] {
        TimerOnStartup->stop();
        FPresenter->TimerOnStartupTimer();
    });
    connect(TargetTimer, &QTimer::timeout, this, [this] { FPresenter->TargetTimerTimer(); });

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
    auto* menu = new QMenu(this);
    for (const auto& [item, control] :
         {std::pair{overlay::kShowFormItem, "TrayIcon1"}, std::pair{overlay::kHideFormItem, "Button2"},
          std::pair{overlay::kReloadSettingsItem, "ReloadSettings"}}) {
        QAction* action = menu->addAction(Text(item));
        action->setObjectName(QString::fromLatin1(control));
        connect(action, &QAction::triggered, this, [this, control] { FPresenter->Click(control); });
    }
    TrayIcon1->setContextMenu(menu);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            FPresenter->Click("TrayIcon1");
    });
}

void TVexlaronMain::FormCreate() {
    MouseModeBox->setCurrentRow(0);
    AspectBox->setCurrentRow(0);
}

TGraphicControl* TVexlaronMain::Graphic(const char* pName) const {
    for (const auto& g : FGraphics)
        if (g->objectName() == QLatin1String(pName)) return g.get();
    return nullptr;
}

QWidget* TVexlaronMain::Native(const char* pName) const {
    return findChild<QWidget*>(QLatin1String(pName));
}

TGraphicControl& TVexlaronMain::Marker(int pGun) {
    return *Graphic(overlay::MarkerName(pGun).c_str());
}

overlay::TBox TVexlaronMain::Place(const char* pControl) const {
    const QRect r = Graphic(pControl) ? Graphic(pControl)->geometry() : Native(pControl)->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void TVexlaronMain::Move(const char* pControl, int pLeft, int pTop) {
    const QPoint at = QPoint(pLeft, pTop) - FBesideBars;
    if (TGraphicControl* g = Graphic(pControl))
        g->move(at.x(), at.y());
    else
        Native(pControl)->move(at);
}

void TVexlaronMain::SetVisible(const char* pControl, bool pVisible) {
    if (TGraphicControl* g = Graphic(pControl))
        g->setVisible(pVisible);
    else
        Native(pControl)->setVisible(pVisible);
}

void TVexlaronMain::SetText(const char* pControl, const std::string& pText) {
    Graphic(pControl)->setText(Text(pText));
}

void TVexlaronMain::SetPanel(const char* pControl, const std::string& pCaption, uint32_t pColour) {
    auto* panel = findChild<TClickPanel*>(QLatin1String(pControl));
    panel->setStyleSheet(QStringLiteral("background-color: %1").arg(WinColor(pColour).name()));
    panel->setText(Text(pCaption));
}

bool TVexlaronMain::Checked(const char* pControl) const {
    return findChild<QCheckBox*>(QLatin1String(pControl))->isChecked();
}

int TVexlaronMain::SelectedRow(const char* pControl) const {
    return findChild<QListWidget*>(QLatin1String(pControl))->currentRow();
}

void TVexlaronMain::SetChecked(const char* pControl, bool pChecked) {
    findChild<QCheckBox*>(QLatin1String(pControl))->setChecked(pChecked);
}

void TVexlaronMain::Select(const char* pControl, int pRow) {
    findChild<QListWidget*>(QLatin1String(pControl))->setCurrentRow(pRow);
}

void TVexlaronMain::AppendLine(const char* pControl, const std::string& pText) {
    findChild<QPlainTextEdit*>(QLatin1String(pControl))->appendPlainText(Text(pText));
}

void TVexlaronMain::Invalidate(const std::optional<overlay::TBox>& pBox) {
    if (pBox)
        update(Rect(*pBox));
    else
        update();
}

// A window above by itself covers its monitor by its own geometry (PlaceOnMonitor): no window
// manager makes it full-screen.
void TVexlaronMain::ShowOverlay() {
    setWindowState(FWindowKind == TOverlayWindowKind::AboveByItself ? Qt::WindowNoState
                                                                    : Qt::WindowFullScreen);
    FitBesideBars();
    show();
    raise();
}

// Minimised, as designed; a window above by itself cannot be (no window manager iconifies it), and
// shows until the start-up hides it: laid out for the primary monitor then, until the start-up
// places it on the monitor the settings choose.
void TVexlaronMain::ShowAtStart() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        FPresenter->ShowingBeforeTheStart(screen->geometry().width(), screen->geometry().height());
        setGeometry(screen->geometry());
    }
    if (FWindowKind == TOverlayWindowKind::AboveByItself)
        show();
    else
        showMinimized();
}

// Minimised while still shown, then hidden: minimising a hidden window maps it again on an X
// server without a window manager (a bare cabinet session), where nothing would iconify it.
void TVexlaronMain::HideOverlay() {
    if (FWindowKind != TOverlayWindowKind::AboveByItself) setWindowState(Qt::WindowMinimized);
    hide();
}

void TVexlaronMain::Quit(int pExitCode) {
    QCoreApplication::exit(pExitCode);
}

void TVexlaronMain::Post(std::function<void()> pJob) {
    QMetaObject::invokeMethod(this, std::move(pJob), Qt::QueuedConnection);
}

// Anchored edges keep their design distance; the size stays what the control has, but for the
// instruction drawing, which shrinks on a small monitor and is drawn from its picture again.
void TVexlaronMain::ApplyAnchors() {
    int rows;
    {
        std::lock_guard guard(FCore.VarsLock());
        rows = FCore.Vars.Guns;
    }
    for (const auto& a : FAnchors) {
        const QRect now = a.Control ? a.Control->geometry() : a.Graphic->geometry();
        const QRect r = Rect(overlay::Anchored(*a.Design, {now.x(), now.y(), now.width(), now.height()},
                                               width(), height(), rows));
        if (a.Control) {
            a.Control->setGeometry(r);
            continue;
        }
        a.Graphic->setGeometry(r);
        if (a.Design->Shrinks && !FInstructions.isNull() && a.Graphic->pixmap().size() != r.size())
            a.Graphic->setPixmap(
                r.size() == FInstructions.size()
                    ? FInstructions
                    : FInstructions.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void TVexlaronMain::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    ApplyAnchors();
}

void TVexlaronMain::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
#ifndef _WIN32
    // The gun moves the pointer across the overlay up to ninety times a second; nothing here
    // follows it.
    StopPointerMotion(winId());
#endif
    TickIn(0);
    if (FPresenter->FormShow()) TimerOnStartup->start();
}

void TVexlaronMain::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    TargetTimer->stop();
}

// Draws only within the region asked for: the circles outside it are not drawn at all, since
// shaping their numbers is most of a full repaint's cost. The pictures and labels follow in
// design order.
void TVexlaronMain::paintEvent(QPaintEvent* pEvent) {
    overlay::TScene& scene = FPresenter->Scene();
    QPainter p(this);
    std::unique_lock guard(FCore.VarsLock());
    const TVexlaronVariables& vars = FCore.Vars;
    bool restMustFollow;
    const QColor background = WinColor(scene.PaintBackground(pEvent->rect() != rect(), restMustFollow));
    if (restMustFollow) update();
    const bool showing = vars.OverlayShowing;
    const QRect rows = showing ? Rect(overlay::CircleBox(vars, 1, 1))
                                     .united(Rect(overlay::CircleBox(vars, kButtonCount, vars.Guns)))
                               : QRect();
    // A marker over nothing but the background is copied in already composed over it, and the
    // background beneath it is not filled first: the markers are most of what is drawn. Nor is
    // the background beneath the instruction drawing, which covers it.
    QRegion fill = pEvent->region();
    if (Image1->isVisible() && !Image1->pixmap().hasAlphaChannel())
        fill -= QRect(Image1->pos(), Image1->pixmap().size());
    std::vector<QColor> over(FGraphics.size());
    for (size_t i = 0; i < FGraphics.size(); ++i) {
        const TGraphicControl& g = *FGraphics[i];
        if (!g.objectName().startsWith(QLatin1String("GunPointer"))) continue;
        const QRect place = g.geometry();
        if (!g.isVisible() || place.intersects(rows)) continue;
        bool alone = true;
        for (const auto& other : FGraphics)
            alone =
                alone && (other.get() == &g || !other->isVisible() || !other->geometry().intersects(place));
        if (!alone) continue;
        over[i] = background;
        fill -= place;
    }
    const std::vector<overlay::TCircle> circles =
        showing ? overlay::Circles(vars) : std::vector<overlay::TCircle>();
    const int count = vars.MsgCount;
    guard.unlock();
    if (showing)
        if (const auto text = scene.Count(count, std::chrono::steady_clock::now()))
            SetText("msgCountlabel", *text);
    // Rectangle by rectangle, each clipped to itself: the markers' squares and the count can be
    // far apart, the rectangle around them all would be most of the window, and a clip of many
    // rectangles sends every picture and fill through the toolkit's slow general path (and its
    // helper threads).
    for (const QRect& r : pEvent->region()) {
        p.setClipRect(r);
        for (const QRect& f : fill.intersected(r))
            p.fillRect(f, background);
        PaintCircles(p, r, circles);
        for (size_t i = 0; i < FGraphics.size(); ++i)
            FGraphics[i]->Paint(p, r, over[i]);
    }
}

// The circles within pArea, each gun's row filled in its colour.
void TVexlaronMain::PaintCircles(QPainter& p, const QRect& pArea,
                                 const std::vector<overlay::TCircle>& pCircles) {
    p.setFont(font());
    p.setPen(Qt::black);
    for (const overlay::TCircle& c : pCircles) {
        if (!pArea.intersects(Rect(overlay::CircleBox(c)))) continue;
        FPresenter->Scene().Painted(c);
        const QColor fill = WinColor(c.Fill);
        p.setBrush(c.Held ? QBrush(fill) : QBrush(Qt::NoBrush));
        // A QRect's right and bottom edges are its last pixels.
        p.drawEllipse(Rect(overlay::Ellipse(c)).adjusted(0, 0, -1, -1));
        // The numbers are laid out once (FNumbers): laying text out again on every repaint under
        // the moving marker was most of the shown overlay's cost. Held, the number stands on the fill.
        QStaticText& number = FNumbers[static_cast<size_t>(c.Index)];
        if (number.text().isEmpty()) {
            number.setText(QString::number(c.Index));
            number.setTextFormat(Qt::PlainText);
            number.prepare(QTransform(), font());
        }
        const overlay::TPoint2 at = overlay::NumberPlace(c);
        if (c.Held) p.fillRect(QRectF(QPointF(at.X, at.Y), number.size()), fill);
        p.drawStaticText(QPointF(at.X, at.Y), number);
    }
}

// The overlay covers the monitor's full rectangle, panels and taskbars included: the target and
// the pointer image are placed in monitor coordinates, and Move keeps them there where the window
// starts elsewhere (beside sway's bars). Shown, it is full screen on that monitor (the window
// manager's way of covering panels, and the only placement Wayland lets a client choose).
void TVexlaronMain::PlaceOnMonitor(const TMonitorInfo& pMonitor) {
    const QRect full = LogicalRect(pMonitor.Full);
    if (QScreen* screen = QGuiApplication::screenAt(full.center())) setScreen(screen);
    FMonitor = full;
    FBesideBars = {};
    setGeometry(full);
    FitBesideBars();
    ApplyAnchors(); // the guns' rows may be more or fewer, in a window of the same size
}

// Under sway the overlay, above every window, also covered the bars (sway puts them beneath the
// windows), the tray's among them: the click on the tray icon that brought it up could not reach
// its menu again. There the window covers what the bars leave of the monitor, the area of its
// workspace, asked each time it shows (a bar may have come or gone); what is placed in the
// monitor's coordinates stays where it was on the screen.
void TVexlaronMain::FitBesideBars() {
#ifndef _WIN32
    if (FSwaySocket.empty() || FMonitor.isEmpty()) return;
    const QRect area = SwayWorkArea(FSwaySocket, FMonitor).value_or(FMonitor);
    FBesideBars = area.topLeft() - FMonitor.topLeft();
    setGeometry(area);
#endif
}

void TVexlaronMain::LoadPicture(const char* pControl, const std::string& pPath) {
    TGraphicControl& box = *Graphic(pControl);
    // Read as bytes: Qt would turn the name into the locale's encoding, and the folder's name is
    // whatever bytes it has.
    std::ifstream file(PathFromUtf8(pPath), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    QPixmap picture;
    if (!file.is_open() ||
        !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size())))
        throw std::runtime_error("Cannot load the picture " + pPath);
    box.setPixmap(picture.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TVexlaronMain::RecolourMarker(int pGun, uint32_t pColour) {
    if (!GunPointer->pixmap().isNull())
        Marker(pGun).setPixmap(Recoloured(GunPointer->pixmap(), WinColor(pColour)));
}

void TVexlaronMain::TickIn(int pMs) {
    if (!TargetTimer->isActive() || TargetTimer->remainingTime() > pMs) TargetTimer->start(pMs);
}

void TVexlaronMain::SetTrayTip(const std::string& pText) {
    TrayIcon1->setToolTip(Text(pText));
}

void TVexlaronMain::Notify(const std::string& pText) {
    if (TrayIcon1->isVisible() && QSystemTrayIcon::supportsMessages())
        TrayIcon1->showMessage(QStringLiteral("VexlaronServer"), Text(pText), QSystemTrayIcon::Information);
}

// Message boxes are centred on the screen.
// Where there is no screen (Qt's offscreen platform: a dry run without a display) nobody could
// read the box or close it; the text is on standard error already, and the caller goes on.
void TVexlaronMain::ShowMessage(const std::string& pText) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ostrivalen"), Text(pText), QMessageBox::Ok);
    box.exec();
}

} // namespace vx
