// Draws the overlay's artwork: the black target, the red aim marker, the program icon and the
// 800x600 instruction drawing of the controller. Run: tools/make_media.sh
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage Canvas(int w, int h, QColor pFill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the fill is needed even for a transparent canvas.
    img.fill(pFill);
    return img;
}

void Rings(QPainter& p, QColor pColour, int pSize) {
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(pSize / 2.0, pSize / 2.0);
    // Whole-number steps from the edge inwards: size 100 gives radii 46, 34, 22 and 10, size 64
    // gives 28, 20 and 12. The 4 taken off at the start keeps the 5 wide pen inside the picture.
    for (int r = pSize / 2 - 4, i = 0; r > 4; r -= pSize / 8, ++i) {
        p.setPen(QPen(pColour, 5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    }
    p.setPen(QPen(pColour, 3));
    p.drawLine(QPointF(c.x(), 0), QPointF(c.x(), pSize));
    p.drawLine(QPointF(0, c.y()), QPointF(pSize, c.y()));
    p.setBrush(pColour);
    p.drawEllipse(c, 5, 5);
}

QImage Target() {
    QImage img = Canvas(100, 100);
    QPainter p(&img);
    Rings(p, Qt::black, 100);
    return img;
}

QImage Marker() {
    QImage img = Canvas(100, 100);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 0, 0), 6));
    p.setBrush(QColor(255, 0, 0, 60));
    p.drawEllipse(QPointF(50, 50), 30, 30);
    // The four strokes cross the circle, at 20 and 80 on each axis, and stop at 34 and 66, so the
    // middle stays free for what is aimed at.
    p.drawLine(QPointF(50, 4), QPointF(50, 34));
    p.drawLine(QPointF(50, 66), QPointF(50, 96));
    p.drawLine(QPointF(4, 50), QPointF(34, 50));
    p.drawLine(QPointF(66, 50), QPointF(96, 50));
    return img;
}

// Drawn on a 64-unit grid (packaging/icons/vexlaron-server.svg is the same drawing) at any size.
QImage Icon(int pSize = 64) {
    QImage img = Canvas(pSize, pSize);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is in grid units, pen widths included: at 16 pixels the scale is 0.25, and
    // lines thin along with the shapes.
    p.scale(pSize / 64.0, pSize / 64.0);
    p.setBrush(QColor(0, 128, 128));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(0, 0, 64, 64, 12, 12);
    // Shrinks the rings to 60.16 units and sets them about 2 units in from each side. The move
    // comes before the scale, so it is in whole grid units.
    p.translate(2, 2);
    p.scale(0.94, 0.94);
    // 64 and not pSize, since the painter already scales the grid to the picture.
    Rings(p, Qt::white, 64);
    return img;
}

void Callout(QPainter& p, QPointF pFrom, QRectF pBox, const QString& pText) {
    p.setPen(QPen(QColor(200, 40, 40), 3));
    p.setBrush(Qt::NoBrush);
    // The line runs to the box's centre and the box is then painted over it, so it seems to end at
    // the edge whichever side it comes from. Drawing the box first would put the line behind the
    // text.
    p.drawLine(pFrom, pBox.center());
    p.setBrush(QColor(255, 250, 230));
    p.drawRoundedRect(pBox, 10, 10);
    p.setPen(Qt::black);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(19);
    f.setBold(true);
    p.setFont(f);
    // The margins leave 270x113 of a 290x125 box. The text wraps but its size is fixed, so a
    // longer text needs a larger box.
    p.drawText(pBox.adjusted(10, 6, -10, -6), Qt::AlignCenter | Qt::TextWordWrap, pText);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(pFrom, 7, 7);
}

// A hand controller seen from the side: ring, thumbstick, face buttons, trigger and grip, each
// with what the shipped settings file makes it (the README's table of buttons says the same).
QImage Instructions() {
    // Filled with an opaque colour because this picture is saved as JPG, which has no
    // transparency.
    QImage img = Canvas(800, 600, QColor(245, 245, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(330, 520);
    body.cubicTo(300, 440, 320, 330, 360, 270);
    body.lineTo(440, 270);
    body.cubicTo(470, 330, 480, 440, 450, 520);
    body.cubicTo(430, 560, 350, 560, 330, 520);
    p.setPen(QPen(QColor(40, 40, 50), 4));
    p.setBrush(QColor(70, 75, 90));
    p.drawPath(body);
    p.setBrush(QColor(90, 95, 110));
    p.drawEllipse(QPointF(400, 215), 120, 70); // tracking ring
    // The page's colour makes the ring look hollow. This ellipse ends at y 253, above the body's
    // top at 270, so it hides nothing of the body.
    p.setBrush(QColor(245, 245, 240));
    p.drawEllipse(QPointF(400, 215), 80, 38);
    p.setBrush(QColor(30, 30, 35));
    p.drawEllipse(QPointF(385, 290), 24, 15); // thumbstick
    p.setBrush(QColor(150, 155, 170));
    p.drawEllipse(QPointF(428, 304), 10, 10); // A or X
    p.drawEllipse(QPointF(440, 282), 10, 10); // B or Y
    p.setBrush(QColor(120, 125, 140));
    p.drawRoundedRect(QRectF(445, 360, 28, 90), 12, 12); // grip button
    p.drawRoundedRect(QRectF(318, 300, 22, 60), 10, 10); // trigger
    Callout(p, QPointF(385, 290), QRectF(15, 20, 290, 125),
            QStringLiteral("Stick held pressed 2.5 s: this screen; press it again to hide it. "
                           "The stick: the arrow keys"));
    // Points midway between the two buttons, (428, 304) and (440, 282). The other callouts start
    // at the centre of their control, so a control that moves needs its callout's point moved too.
    Callout(p, QPointF(434, 293), QRectF(495, 20, 290, 125),
            QStringLiteral("A or X: start (1), B or Y: insert a coin (5); gun 2: 2 and 6, and so on"));
    Callout(p, QPointF(329, 330), QRectF(15, 380, 270, 150),
            QStringLiteral("Trigger: shoots (left mouse button); pointed beside the screen: reloads (right "
                           "button)"));
    Callout(p, QPointF(459, 405), QRectF(505, 350, 280, 180),
            QStringLiteral("Grip: the right mouse button. Calibrate: stand 30 cm from the screen, aim at the "
                           "centre target and press the grip"));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(28);
    p.setFont(title);
    p.setPen(QColor(0, 110, 110));
    // The title's band starts at y 555, just under the body, whose lowest curve reaches 550.
    p.drawText(QRectF(0, 555, 800, 40), Qt::AlignCenter, QStringLiteral("VexlaronServer light gun"));
    return img;
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before any text is drawn: Qt's fonts need the application object.
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("media");
    // The chain stops at the first picture that can't be saved, and the later ones are not drawn.
    // Saving doesn't create directories, so a missing one ends here as a failure.
    const bool ok =
        Target().save(dir + "/target_black.png") && Marker().save(dir + "/target_red.png") &&
        Icon().save(dir + "/VexlaronServer.png") &&
        Instructions().convertToFormat(QImage::Format_RGB32).save(dir + "/instructions.jpg", "JPG", 90);
    // The desktop's icon theme sizes, for the installed program.
    const QString icons = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("packaging/icons");
    bool iconsOk = true;
    // Tried even when the pictures above failed, but after one failed icon the rest are skipped.
    // Size 48 goes to vexlaron-server-48.png.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        iconsOk =
            iconsOk && Icon(size).save(QStringLiteral("%1/vexlaron-server-%2.png").arg(icons).arg(size));
    std::puts(ok && iconsOk ? "media written" : "could not write the media");
    return ok && iconsOk ? 0 : 1;
}
