#include "Dictation/preview/ClassicView.h"

#include <QPainter>

ClassicView::ClassicView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ClassicView::background() {
    return QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.88f);
}

QPainterPath ClassicView::outline() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return path;
}

void ClassicView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawPath(outline());
    label.draw(painter);
}
