// A control without a window of its own, drawn by the window that owns it beneath every control
// that has one: the overlay's pictures and its title. Moving one repaints only the owner's pixels
// it leaves and enters, without a widget's own paint and composition for each; the aim marker
// moves up to forty times a second.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QStaticText>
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

    // Or a line of text, laid out once per change of text, font or size.
    void setText(const QString& pText);
    QString text() const { return FText; }
    void setFont(const QFont& pFont);
    void setAlignment(Qt::Alignment pAlignment);

    // Draws the control where it intersects pRegion, in the owner's coordinates.
    void Paint(QPainter& pPainter, const QRegion& pRegion);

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
    QStaticText FLaidOut; // FText laid out for FGeometry's width; empty when out of date
};

} // namespace vx
