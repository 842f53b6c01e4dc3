#include "Dictation/preview/BubbleLayout.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>

#include "Dictation/preview/BubbleText.h"
#include "Dictation/preview/ClassicView.h"
#include "Dictation/preview/ComicView.h"

namespace BubbleLayout {

QFont classicFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(14);
    return font;
}

QFont comicFont() {
    struct Choice {
        const char* family;
        QFont::Weight weight;
    };
    static const Choice choices[] = {{"ChalkboardSE-Bold", QFont::Normal},
                                     {"Chalkboard SE", QFont::Normal},
                                     {"MarkerFelt-Wide", QFont::Normal},
                                     {"Marker Felt", QFont::Normal},
                                     {"Comic Neue", QFont::Bold}};
    const QStringList installed = QFontDatabase::families();
    for (const Choice& choice : choices) {
        if (installed.contains(QString::fromLatin1(choice.family))) {
            QFont font(QString::fromLatin1(choice.family));
            font.setWeight(choice.weight);
            font.setPixelSize(15);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    font.setPixelSize(15);
    return font;
}

QRect classic(ClassicView& view, const QString& text, const QFont& font, QPointF anchor,
              const Desktop& desktop) {
    const QString fitted = BubbleText::fit(text, font, classicTextWidth);
    const double h = std::ceil(BubbleText::measure(fitted, font, classicTextWidth).height());
    view.label.text = fitted;
    view.label.frame = QRectF(classicPad, classicPad, classicTextWidth, h);
    const QRect frame = BubblePlacement::place(QSizeF(classicWidth, h + 2 * classicPad), anchor,
                                               classicGap, desktop.screens, desktop.primary)
                            .frame.toRect();
    view.setGeometry(0, 0, frame.width(), frame.height());
    view.update();
    return frame;
}

QRect comic(ComicView& view, const QString& text, const QFont& font, QPointF anchor,
            const Desktop& desktop) {
    const QString fitted = BubbleText::fit(text, font, comicTextWidth);
    const QSizeF measured = BubbleText::measure(fitted, font, comicTextWidth);
    const double w = std::max(std::ceil(measured.width()), 40.0) + 6;
    const double h = std::ceil(measured.height());
    const auto placement = BubblePlacement::place(QSizeF(w + 36 + 16, h + 20 + 12 + 16), anchor,
                                                  comicGap, desktop.screens, desktop.primary);
    const QRect frame = placement.frame.toRect();
    view.tailUp = placement.below;
    view.tailX = anchor.x() - frame.left();
    view.label.text = fitted;
    view.label.frame = QRectF(23, placement.below ? 30 : 18, w, h);
    view.setGeometry(0, 0, frame.width(), frame.height());
    view.update();
    return frame;
}

}  // namespace BubbleLayout
