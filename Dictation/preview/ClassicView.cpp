#include "Dictation/preview/ClassicView.h"

#include <QPainter>

ClassicView::ClassicView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ClassicView::background() {
    return QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.88f);
}

void ClassicView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    label.draw(painter);
}
