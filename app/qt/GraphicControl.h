// A control without a window of its own, drawn by the window that owns it beneath every control
// that has one: the overlay's pictures and its title. Moving one repaints only the owner's pixels
// it leaves and enters, without a widget's own paint and composition for each; the aim marker
// moves up to forty times a second.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QString>

class QPainter;
class QWidget;

namespace vx {

class TGraphicControl {
public:
    TGraphicControl(QWidget* pOwner, const char* pName, QRect pGeometry);

    QString objectName() const { return FName; }
    QRect geometry() const { return FGeometry; }
    QPoint pos() const { return FGeometry.topLeft(); }
    QSize size() const { return FGeometry.size(); }
    int width() const { return FGeometry.width(); }
    int height() const { return FGeometry.height(); }
    bool isVisible() const { return FVisible; }

    void setVisible(bool pVisible);
    void hide() { setVisible(false); }
    void setGeometry(const QRect& pGeometry);
    void move(int x, int y) { setGeometry(QRect(QPoint(x, y), FGeometry.size())); }
    void resize(const QSize& pSize) { setGeometry(QRect(FGeometry.topLeft(), pSize)); }
    void resize(int w, int h) { resize(QSize(w, h)); }

    // A picture, drawn from the top-left corner with its transparency.
    void setPixmap(const QPixmap& pPicture);
    const QPixmap& pixmap() const { return FPicture; }

    // Or text, put together from pictures of its characters, each drawn once: the message count
    // changes ten times a second, and laying it out anew each time was the dearest part of the
    // shown overlay. A line wider than the control wraps at its spaces; lines the control's height
    // cannot hold are drawn in a smaller font, down to kSmallestPixels.
    void setText(const QString& pText);
    QString text() const { return FText; }
    void setFont(const QFont& pFont);
    QFont drawnFont() const { return FDrawnFont; } // the font the text fits in, once painted
    static constexpr int kSmallestPixels = 9;
    void setAlignment(Qt::Alignment pAlignment);

    // Draws the control where it intersects pRegion, in the owner's coordinates. pOver, when
    // valid, is the plain colour beneath the whole control: the picture is then drawn already
    // composed over it, as one opaque copy, and what is beneath need not be drawn first.
    void Paint(QPainter& pPainter, const QRegion& pRegion, const QColor& pOver = QColor());

private:
    void Repaint(const QRect& pArea);

    QWidget* FOwner;
    QString FName;
    QRect FGeometry;
    bool FVisible = true;
    QPixmap FPicture;
    QString FText;
    QFont FFont;
    Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignTop;
    QPixmap FTextPicture;                 // FText as drawn; null when out of date
    QFont FDrawnFont;                     // FFont, or smaller where the text needs it
    QHash<char32_t, QPixmap> FCharacters; // in FDrawnFont, each as wide as its advance
    QPixmap FComposed;                    // FPicture over FComposedOver
    QColor FComposedOver;
    const QPixmap& TextPicture();
    const QPixmap& Character(char32_t pCharacter);
    void DrawIn(const QFont& pFont);
    int Width(const QList<uint>& pCharacters);
    QList<QList<uint>> Lines();
};

} // namespace vx
