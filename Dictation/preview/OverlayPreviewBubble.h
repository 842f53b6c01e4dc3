#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFont>
#include <QPointF>
#include <QRect>

#include "Dictation/controller/LivePreview.h"
#include "Dictation/platform/OverlaySurface.h"
#include "DictationKit/BubbleStyle.h"

class ClassicView;
class ComicView;
class PreferenceStore;
class QSocketNotifier;
class QWidget;

// The preview bubble drawn on an overlay surface (a layer surface on Wayland) in the classic or
// the comic look, the same views the Qt bubble paints. The desktop tells no pointer position
// here: the anchor is 48 above the bottom centre of the focused window (at most half its height
// above), else of the focused output. The anchor and the style are read each time the bubble
// comes up and kept while it stays visible. Main thread only; create after the Qt application.
class OverlayPreviewBubble final : public PreviewBubble {
  public:
    // Where the focus is, in the desktop's coordinates.
    struct FocusedArea {
        QRect output;
        std::optional<QRect> window;
    };
    // None when it cannot be told: then the bubble does not come up.
    using FocusLocation = std::function<std::optional<FocusedArea>()>;

    static constexpr double anchorInset = 48;

    OverlayPreviewBubble(PreferenceStore& prefs, std::unique_ptr<OverlaySurface> surface,
                         FocusLocation focus);
    ~OverlayPreviewBubble() override;
    OverlayPreviewBubble(const OverlayPreviewBubble&) = delete;
    OverlayPreviewBubble& operator=(const OverlayPreviewBubble&) = delete;

    void show(const std::string& text) override;
    bool isVisible() const override;
    void hide() override;

    // What the bubble shows (tests look at them): its frame and anchor in the desktop's
    // coordinates, its look and the fitted text.
    QRect frame() const { return frame_; }
    QPointF anchor() const { return anchor_; }
    BubbleStyle style() const { return style_; }
    QString labelText() const;

    // The anchor for a focused area.
    static QPointF anchorIn(const FocusedArea& area);

  private:
    bool comeUp();
    void draw();
    void dispatch();

    PreferenceStore& prefs_;
    std::unique_ptr<OverlaySurface> surface_;
    FocusLocation focus_;
    // Never shown: the parent the views are laid out in and rendered from.
    std::unique_ptr<QWidget> holder_;
    std::unique_ptr<ClassicView> classic_;
    std::unique_ptr<ComicView> comic_;
    std::unique_ptr<QSocketNotifier> events_;
    QFont classicFont_;
    QFont comicFont_;
    QRect output_;
    QRect frame_;
    QPointF anchor_;
    BubbleStyle style_ = BubbleStyle::comic;
    bool visible_ = false;
};
