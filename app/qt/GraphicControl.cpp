/*
 * Paints a picture, a text or both into a rectangle of the owning widget. The setters change
 * fields, drop the cached pixmap that no longer fits and ask the owner for an update; drawing
 * waits until Paint is called. For text, Lines wraps it and TextPicture assembles it from the
 * pixmaps Character keeps. These measure in FDrawnFont, so DrawIn has to set the font before lines
 * are laid out.
 */
#include "GraphicControl.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace vx {

TGraphicControl::TGraphicControl(QWidget* pOwner, const char* pName, QRect pGeometry)
    : FOwner(pOwner), FName(QString::fromLatin1(pName)), FGeometry(pGeometry), FFont(pOwner->font()),
      FDrawnFont(FFont) {}

void TGraphicControl::Repaint(const QRect& pArea) {
    if (FVisible) FOwner->update(pArea);
}

void TGraphicControl::setVisible(bool pVisible) {
    if (pVisible == FVisible) return;
    FVisible = true; // so that the area is repainted either way
    Repaint(FGeometry);
    FVisible = pVisible;
}

void TGraphicControl::setGeometry(const QRect& pGeometry) {
    if (pGeometry == FGeometry) return;
    // Asked for before FGeometry changes, so that the pixels the control leaves are redrawn too.
    Repaint(FGeometry);
    // A move keeps the text picture; a new size can change the wrapping and the font that fits.
    if (pGeometry.size() != FGeometry.size()) FTextPicture = QPixmap();
    FGeometry = pGeometry;
    Repaint(FGeometry);
}

void TGraphicControl::setPixmap(const QPixmap& pPicture) {
    FPicture = pPicture;
    FComposed = QPixmap();
    Repaint(FGeometry);
}

void TGraphicControl::setText(const QString& pText) {
    if (pText == FText) return;
    FText = pText;
    FTextPicture = QPixmap();
    Repaint(FGeometry);
}

void TGraphicControl::setFont(const QFont& pFont) {
    FFont = pFont;
    FTextPicture = QPixmap();
    DrawIn(pFont);
    Repaint(FGeometry);
}

void TGraphicControl::setAlignment(Qt::Alignment pAlignment) {
    FAlignment = pAlignment;
    FTextPicture = QPixmap();
    Repaint(FGeometry);
}

// The reference points into FCharacters and holds only until the next insert or clear, so use it
// before asking for another character.
const QPixmap& TGraphicControl::Character(char32_t pCharacter) {
    auto found = FCharacters.find(pCharacter);
    if (found != FCharacters.end()) return *found;
    const QString text = QString::fromUcs4(&pCharacter, 1);
    const QFontMetricsF metrics(FDrawnFont);
    QPixmap picture(std::max(1, static_cast<int>(std::ceil(metrics.horizontalAdvance(text)))),
                    static_cast<int>(std::ceil(metrics.height())));
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setFont(FDrawnFont);
    p.setPen(FOwner->palette().color(QPalette::WindowText));
    p.drawText(QPointF(0, metrics.ascent()), text);
    return *FCharacters.insert(pCharacter, picture);
}

void TGraphicControl::DrawIn(const QFont& pFont) {
    if (pFont == FDrawnFont) return;
    FDrawnFont = pFont;
    // The hash is keyed by the character alone, so pixmaps drawn in another font must go.
    FCharacters.clear();
}

int TGraphicControl::Width(const QList<uint>& pCharacters) {
    int width = 0;
    for (const uint c : pCharacters)
        width += Character(c).width();
    return width;
}

// The text's lines in the drawn font: each of its own lines, broken at spaces where it is wider
// than the control (a word wider still stands alone, cut off).
QList<QList<uint>> TGraphicControl::Lines() {
    QList<QList<uint>> lines;
    for (const QString& paragraph : FText.split(QLatin1Char('\n'))) {
        QList<uint> line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            QList<uint> longer = line;
            if (!longer.isEmpty()) longer.append(' ');
            longer.append(word.toUcs4());
            // At width 100 with a space of 5, words of 60 and 30 share a line (95), and a further
            // 40 (140) starts the next. An empty line takes its first word whatever its width.
            if (!line.isEmpty() && Width(longer) > FGeometry.width()) {
                lines.append(line);
                line = word.toUcs4();
            } else {
                line = longer;
            }
        }
        // Runs for an empty paragraph too, so a blank line keeps its height.
        lines.append(line);
    }
    return lines;
}

// Lines left-aligned or centred in the control's width, in its font, or in a smaller one down to
// kSmallestPixels where more lines than the control's height holds would be needed.
const QPixmap& TGraphicControl::TextPicture() {
    if (!FTextPicture.isNull() || FText.isEmpty() || FGeometry.isEmpty()) return FTextPicture;
    QFont font = FFont;
    DrawIn(font);
    QList<QList<uint>> lines = Lines();
    const auto lineHeight = [&] { return Character(' ').height(); };
    // Three lines of 20 in a height of 50 need 60, so the font loses a pixel and the text is
    // wrapped again, as narrower characters may need fewer lines. A font set in points reports a
    // pixelSize() of -1 and is not shrunk.
    while (font.pixelSize() > kSmallestPixels && lines.size() * lineHeight() > FGeometry.height()) {
        font.setPixelSize(font.pixelSize() - 1);
        DrawIn(font);
        lines = Lines();
    }
    FTextPicture = QPixmap(FGeometry.size());
    FTextPicture.fill(Qt::transparent);
    QPainter p(&FTextPicture);
    int y = 0;
    for (const QList<uint>& line : lines) {
        // A line of 150 in a width of 200 starts at 25; one wider than the control starts below 0
        // and is cut at both ends.
        int x = FAlignment & Qt::AlignHCenter ? (FGeometry.width() - Width(line)) / 2 : 0;
        for (const uint c : line) {
            const QPixmap& picture = Character(c);
            p.drawPixmap(x, y, picture);
            x += picture.width();
        }
        y += lineHeight();
    }
    return FTextPicture;
}

void TGraphicControl::Paint(QPainter& pPainter, const QRegion& pRegion, const QColor& pOver) {
    if (!FVisible || !pRegion.intersects(FGeometry)) return;
    if (!FPicture.isNull() && pOver.isValid()) {
        if (FComposed.isNull() || FComposedOver != pOver) {
            FComposed = QPixmap(FPicture.size());
            FComposed.fill(pOver);
            QPainter(&FComposed).drawPixmap(0, 0, FPicture);
            FComposedOver = pOver;
        }
        pPainter.drawPixmap(FGeometry.topLeft(), FComposed);
    } else if (!FPicture.isNull()) {
        pPainter.drawPixmap(FGeometry.topLeft(), FPicture);
    }
    if (FText.isEmpty()) return;
    // Only the parts asked for: the title spans the window's width, and the count, which changes
    // often, lies within it.
    const QPixmap& text = TextPicture();
    // The region is in the owner's coordinates, the text picture in the control's: for a control
    // at (100, 50), a rectangle at (120, 60) is copied from (20, 10).
    for (const QRect& r : pRegion.intersected(FGeometry))
        pPainter.drawPixmap(r.topLeft(), text, r.translated(-FGeometry.topLeft()));
}

} // namespace vx
