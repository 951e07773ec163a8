/*
 * Keeps a picture or text with its place, and asks the owner widget to update the pixels a change
 * touches. Setters draw nothing themselves; drawing happens when Paint is called with the owner's
 * painter. FLaidOut caches the text layout: setters that make it stale empty it, and Paint
 * rebuilds it on demand.
 */
#include "GraphicControl.h"

#include <QPainter>
#include <QWidget>

namespace vx {

TGraphicControl::TGraphicControl(QWidget* pOwner, const char* pName, QRect pGeometry)
    : FOwner(pOwner), FName(QString::fromLatin1(pName)), FGeometry(pGeometry), FFont(pOwner->font()) {}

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
    // Repaint is called for the old place and again for the new one, so no stale image stays
    // behind. A pure move keeps the layout, since the width is unchanged.
    Repaint(FGeometry);
    if (pGeometry.size() != FGeometry.size()) FLaidOut = QStaticText();
    FGeometry = pGeometry;
    Repaint(FGeometry);
}

void TGraphicControl::setPixmap(const QPixmap& pPicture) {
    FPicture = pPicture;
    Repaint(FGeometry);
}

void TGraphicControl::setText(const QString& pText) {
    if (pText == FText) return;
    FText = pText;
    FLaidOut = QStaticText();
    Repaint(FGeometry);
}

void TGraphicControl::setFont(const QFont& pFont) {
    FFont = pFont;
    FLaidOut = QStaticText();
    Repaint(FGeometry);
}

void TGraphicControl::setAlignment(Qt::Alignment pAlignment) {
    FAlignment = pAlignment;
    FLaidOut = QStaticText();
    Repaint(FGeometry);
}

void TGraphicControl::Paint(QPainter& pPainter, const QRegion& pRegion) {
    if (!FVisible || !pRegion.intersects(FGeometry)) return;
    if (!FPicture.isNull()) pPainter.drawPixmap(FGeometry.topLeft(), FPicture);
    if (FText.isEmpty()) return;
    if (FLaidOut.text().isEmpty()) {
        FLaidOut.setText(FText);
        FLaidOut.setTextFormat(Qt::PlainText);
        FLaidOut.setTextWidth(FGeometry.width());
        // Only the horizontal part of the alignment is used; the text starts at the top edge.
        FLaidOut.setTextOption(QTextOption(FAlignment & Qt::AlignHorizontal_Mask));
        FLaidOut.prepare(QTransform(), FFont);
    }
    pPainter.setFont(FFont);
    pPainter.setPen(FOwner->palette().color(QPalette::WindowText));
    pPainter.drawStaticText(FGeometry.topLeft(), FLaidOut);
}

} // namespace vx
