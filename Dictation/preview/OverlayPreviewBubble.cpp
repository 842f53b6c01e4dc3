#include "Dictation/preview/OverlayPreviewBubble.h"

#include <algorithm>

#include <QImage>
#include <QSocketNotifier>
#include <QWidget>

#include "Dictation/base/Preferences.h"
#include "Dictation/preview/BubbleLayout.h"
#include "Dictation/preview/BubbleRender.h"
#include "Dictation/preview/ClassicView.h"
#include "Dictation/preview/ComicView.h"

OverlayPreviewBubble::OverlayPreviewBubble(PreferenceStore& prefs,
                                           std::unique_ptr<OverlaySurface> surface,
                                           FocusLocation focus)
    : prefs_(prefs),
      surface_(std::move(surface)),
      focus_(std::move(focus)),
      holder_(std::make_unique<QWidget>()),
      classic_(std::make_unique<ClassicView>(holder_.get())),
      comic_(std::make_unique<ComicView>(holder_.get())),
      classicFont_(BubbleLayout::classicFont()),
      comicFont_(BubbleLayout::comicFont()) {
    holder_->setAttribute(Qt::WA_DontShowOnScreen);
    classic_->label.font = classicFont_;
    classic_->label.color = Qt::white;
    comic_->label.font = comicFont_;
    comic_->label.color = Qt::black;
    // Each step of the comic pop-in is drawn again.
    QObject::connect(&comic_->popInAnimation(), &QVariantAnimation::valueChanged, holder_.get(),
                     [this] {
                         if (visible_ && style_ == BubbleStyle::comic) {
                             draw();
                         }
                     });
    if (const int fd = surface_->eventDescriptor(); fd >= 0) {
        events_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(events_.get(), &QSocketNotifier::activated, holder_.get(),
                         [this] { dispatch(); });
    }
}

OverlayPreviewBubble::~OverlayPreviewBubble() {
    comic_->popInAnimation().stop();
    events_.reset();
    surface_->hide();
}

QPointF OverlayPreviewBubble::anchorIn(const FocusedArea& area) {
    const QRect around = area.window.value_or(area.output);
    const double inset = std::min(anchorInset, around.height() / 2.0);
    return {around.x() + around.width() / 2.0, around.y() + around.height() - inset};
}

void OverlayPreviewBubble::show(const std::string& text) {
    const bool comingUp = !visible_;
    if (comingUp && !comeUp()) {
        return;
    }
    const QString qtext = QString::fromStdString(text);
    const BubbleLayout::Desktop desktop{{{QRectF(output_), QRectF(output_)}}, 0};
    frame_ = style_ == BubbleStyle::classic
                 ? BubbleLayout::classic(*classic_, qtext, classicFont_, anchor_, desktop)
                 : BubbleLayout::comic(*comic_, qtext, comicFont_, anchor_, desktop);
    if (comingUp && style_ == BubbleStyle::comic) {
        comic_->popIn();
    }
    draw();
}

bool OverlayPreviewBubble::isVisible() const {
    return visible_;
}

void OverlayPreviewBubble::hide() {
    visible_ = false;
    comic_->popInAnimation().stop();
    surface_->hide();
}

QString OverlayPreviewBubble::labelText() const {
    return style_ == BubbleStyle::classic ? classic_->label.text : comic_->label.text;
}

bool OverlayPreviewBubble::comeUp() {
    const auto area = focus_ ? focus_() : std::nullopt;
    if (!area || area->output.isEmpty()) {
        return false;
    }
    output_ = area->output;
    anchor_ = anchorIn(*area);
    style_ = storedBubbleStyle(prefs_);
    classic_->setVisible(style_ == BubbleStyle::classic);
    comic_->setVisible(style_ == BubbleStyle::comic);
    return true;
}

void OverlayPreviewBubble::draw() {
    QWidget& view = style_ == BubbleStyle::classic ? static_cast<QWidget&>(*classic_)
                                                   : static_cast<QWidget&>(*comic_);
    const OverlaySurface::Frame onOutput{frame_.x() - output_.x(), frame_.y() - output_.y(),
                                         frame_.width(), frame_.height()};
    visible_ = surface_->show(onOutput, [&view](const OverlaySurface::Pixels& pixels) {
        QImage image(pixels.data, pixels.width, pixels.height, pixels.stride,
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixels.scale);
        BubbleRender::paint(view, image);
    });
}

void OverlayPreviewBubble::dispatch() {
    surface_->dispatch();
    if (surface_->eventDescriptor() < 0) {
        events_->setEnabled(false);
        visible_ = false;
    }
}
