#include "Dictation/preview/QtPreviewBubble.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include "Dictation/base/Preferences.h"
#include "Dictation/preview/BubblePlacement.h"
#include "Dictation/preview/BubbleText.h"
#include "Dictation/preview/ClassicView.h"
#include "Dictation/preview/ComicView.h"
#include "Dictation/preview/PreviewPanel.h"

namespace {

// Every screen with its available area, and the index of the primary one.
std::vector<BubblePlacement::Screen> desktopScreens(int& primary) {
    std::vector<BubblePlacement::Screen> screens;
    primary = 0;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == QGuiApplication::primaryScreen()) {
            primary = i;
        }
        screens.push_back({QRectF(all[i]->geometry()), QRectF(all[i]->availableGeometry())});
    }
    return screens;
}

// The window's frame for `size` near the anchor; `below` tells whether it went under it.
QRect placed(QSizeF size, QPointF anchor, double gap, bool& below) {
    int primary = 0;
    const auto screens = desktopScreens(primary);
    const auto placement = BubblePlacement::place(size, anchor, gap, screens, primary);
    below = placement.below;
    return placement.frame.toRect();
}

}  // namespace

QtPreviewBubble::QtPreviewBubble(PreferenceStore& prefs, PointerLocation pointer,
                                 Compositing compositing)
    : prefs_(prefs),
      pointer_(pointer ? std::move(pointer) : PointerLocation([] { return QCursor::pos(); })),
      compositing_(std::move(compositing)),
      panel_(std::make_unique<PreviewPanel>()),
      classic_(std::make_unique<ClassicView>(panel_.get())),
      comic_(std::make_unique<ComicView>(panel_.get())),
      classicFont_(classicFont()),
      comicFont_(comicFont()) {
    classic_->hide();
    comic_->hide();
}

QtPreviewBubble::~QtPreviewBubble() = default;

QFont QtPreviewBubble::classicFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(14);
    return font;
}

QFont QtPreviewBubble::comicFont() {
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

void QtPreviewBubble::show(const std::string& text) {
    const bool comingUp = !panel_->isVisible();
    if (comingUp) {
        comeUp();
    }
    layOut(QString::fromStdString(text));
    if (comingUp) {
        panel_->show();
        panel_->raise();
        if (style_ == BubbleStyle::comic) {
            comic_->popIn();
        }
    }
}

bool QtPreviewBubble::isVisible() const {
    return panel_->isVisible();
}

void QtPreviewBubble::hide() {
    panel_->hide();
}

QString QtPreviewBubble::labelText() const {
    return style_ == BubbleStyle::classic ? classic_->label.text : comic_->label.text;
}

void QtPreviewBubble::comeUp() {
    anchor_ = QPointF(pointer_());
    style_ = storedBubbleStyle(prefs_);
    composited_ = !compositing_ || compositing_();
    const bool classic = style_ == BubbleStyle::classic;
    classic_->label.font = classicFont_;
    classic_->label.color = Qt::white;
    comic_->label.font = comicFont_;
    comic_->label.color = Qt::black;
    classic_->setVisible(classic);
    comic_->setVisible(!classic);
}

void QtPreviewBubble::layOut(const QString& text) {
    if (style_ == BubbleStyle::classic) {
        layOutClassic(text);
    } else {
        layOutComic(text);
    }
}

void QtPreviewBubble::layOutClassic(const QString& text) {
    const QString fitted = BubbleText::fit(text, classicFont_, classicTextWidth);
    const double h =
        std::ceil(BubbleText::measure(fitted, classicFont_, classicTextWidth).height());
    classic_->label.text = fitted;
    classic_->label.frame = QRectF(classicPad, classicPad, classicTextWidth, h);
    bool below = false;
    const QRect frame =
        placed(QSizeF(classicWidth, h + 2 * classicPad), anchor_, classicGap, below);
    panel_->setGeometry(frame);
    classic_->setGeometry(0, 0, frame.width(), frame.height());
    classic_->update();
    shapeToBalloon(classic_->outline());
}

void QtPreviewBubble::layOutComic(const QString& text) {
    const QString fitted = BubbleText::fit(text, comicFont_, comicTextWidth);
    const QSizeF measured = BubbleText::measure(fitted, comicFont_, comicTextWidth);
    const double w = std::max(std::ceil(measured.width()), 40.0) + 6;
    const double h = std::ceil(measured.height());
    bool below = false;
    const QRect frame = placed(QSizeF(w + 36 + 16, h + 20 + 12 + 16), anchor_, comicGap, below);
    comic_->tailUp = below;
    comic_->tailX = anchor_.x() - frame.left();
    comic_->label.text = fitted;
    comic_->label.frame = QRectF(23, below ? 30 : 18, w, h);
    panel_->setGeometry(frame);
    comic_->setGeometry(0, 0, frame.width(), frame.height());
    comic_->update();
    shapeToBalloon(comic_->outline());
}

void QtPreviewBubble::shapeToBalloon(const QPainterPath& outline) {
    if (composited_) {
        panel_->clearMask();
        return;
    }
    panel_->setMask(QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill));
}
