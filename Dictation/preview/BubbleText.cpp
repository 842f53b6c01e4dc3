#include "Dictation/preview/BubbleText.h"

#include <cmath>

#include <QFontMetricsF>
#include <QRectF>
#include <QStringList>

namespace BubbleText {

double lineHeight(const QFont& font) {
    return QFontMetricsF(font).lineSpacing();
}

QSizeF measure(const QString& text, const QFont& font, double width) {
    // Tall enough never to clip: the height is what wrapping needs.
    const QRectF room(0, 0, width, 1.0e6);
    return QFontMetricsF(font).boundingRect(room, flags, text).size();
}

QString fit(const QString& text, const QFont& font, double width) {
    const double limit = maxLines * lineHeight(font) + 1;
    QStringList words = text.split(QChar(' '), Qt::SkipEmptyParts);
    QString fitted = text;
    while (words.size() > 1) {
        if (std::ceil(measure(fitted, font, width).height()) <= limit) {
            break;
        }
        words.removeFirst();
        fitted = QString(QChar(0x2026)) + words.join(QChar(' '));
    }
    return fitted;
}

}  // namespace BubbleText
