#include "Dictation/preview/ComicBalloon.h"

#include <algorithm>

namespace {

// `value` raised to `low`, then lowered to `high`.
double limited(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

constexpr double tailHalfWidth = 9;
constexpr double tailLength = 12;

}  // namespace

ComicBalloon ComicBalloon::make(QSizeF view, double tailX, bool tailUp) {
    ComicBalloon b;
    b.tailUp = tailUp;
    b.body = QRectF(8, tailUp ? 20 : 8, view.width() - 16, view.height() - 28);
    b.radius = std::min(b.body.height() / 2, 30.0);
    b.base = limited(tailX, b.body.left() + b.radius + 10, b.body.right() - b.radius - 10);
    b.tip = QPointF(limited(tailX, b.body.left() + 4, b.body.right() - 4),
                    tailUp ? b.body.top() - tailLength : b.body.bottom() + tailLength);
    return b;
}

QPainterPath ComicBalloon::path() const {
    const double l = body.left();
    const double r = body.right();
    const double t = body.top();
    const double bottom = body.bottom();
    const double d = 2 * radius;
    QPainterPath p(QPointF(l + radius, bottom));
    if (!tailUp) {
        p.lineTo(base - tailHalfWidth, bottom);
        p.lineTo(tip);
        p.lineTo(base + tailHalfWidth, bottom);
    }
    p.lineTo(r - radius, bottom);
    p.arcTo(QRectF(r - d, bottom - d, d, d), 270, 90);
    p.lineTo(r, t + radius);
    p.arcTo(QRectF(r - d, t, d, d), 0, 90);
    if (tailUp) {
        p.lineTo(base + tailHalfWidth, t);
        p.lineTo(tip);
        p.lineTo(base - tailHalfWidth, t);
    }
    p.lineTo(l + radius, t);
    p.arcTo(QRectF(l, t, d, d), 90, 90);
    p.lineTo(l, bottom - radius);
    p.arcTo(QRectF(l, bottom - d, d, d), 180, 90);
    p.closeSubpath();
    return p;
}
