#include "Dictation/preview/QtPreviewBubble.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include "Dictation/base/Preferences.h"
#include "Dictation/preview/BubbleLayout.h"
#include "Dictation/preview/ClassicView.h"
#include "Dictation/preview/ComicView.h"
#include "Dictation/preview/PreviewPanel.h"

namespace {

// Every screen with its available area, and the index of the primary one.
BubbleLayout::Desktop desktop() {
    BubbleLayout::Desktop d;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == QGuiApplication::primaryScreen()) {
            d.primary = i;
        }
        d.screens.push_back({QRectF(all[i]->geometry()), QRectF(all[i]->availableGeometry())});
    }
    return d;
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
    return BubbleLayout::classicFont();
}

QFont QtPreviewBubble::comicFont() {
    return BubbleLayout::comicFont();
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
    const QRect frame = BubbleLayout::classic(*classic_, text, classicFont_, anchor_, desktop());
    panel_->setGeometry(frame);
    shapeToBalloon(classic_->outline());
}

void QtPreviewBubble::layOutComic(const QString& text) {
    const QRect frame = BubbleLayout::comic(*comic_, text, comicFont_, anchor_, desktop());
    panel_->setGeometry(frame);
    shapeToBalloon(comic_->outline());
}

void QtPreviewBubble::shapeToBalloon(const QPainterPath& outline) {
    if (composited_) {
        panel_->clearMask();
        return;
    }
    panel_->setMask(QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill));
}
