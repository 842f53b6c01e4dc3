#include "Dictation/preview/ComicView.h"

#include <memory>

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPathStroker>

#include "Dictation/preview/ComicBalloon.h"

namespace {

// Ease-out timing: a cubic Bézier through (0, 0), (0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

ComicView::ComicView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Black at opacity 0.25, blur radius 4, 2 below. The widget takes ownership of the effect.
    auto shadow = std::make_unique<QGraphicsDropShadowEffect>();
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow.release());

    popIn_.setStartValue(popInScale);
    popIn_.setEndValue(1.0);
    popIn_.setDuration(popInMs);
    popIn_.setEasingCurve(easeOut());
    QObject::connect(&popIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        update();
    });
}

void ComicView::popIn() {
    popIn_.stop();
    scale_ = popInScale;
    popIn_.start();
}

QPainterPath ComicView::outline() const {
    const QPainterPath balloon = ComicBalloon::make(size(), tailX, tailUp).path();
    QPainterPathStroker stroke;
    stroke.setWidth(outlineWidth);
    stroke.setJoinStyle(Qt::RoundJoin);
    return balloon.united(stroke.createStroke(balloon));
}

void ComicView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-centre);

    const ComicBalloon balloon = ComicBalloon::make(size(), tailX, tailUp);
    QPen outline(Qt::black, outlineWidth);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::white);
    painter.drawPath(balloon.path());
    label.draw(painter);
}
