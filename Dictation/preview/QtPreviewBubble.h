#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QFont>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>

#include "Dictation/controller/LivePreview.h"
#include "Dictation/preview/BubbleLayout.h"
#include "DictationKit/BubbleStyle.h"

class ClassicView;
class ComicView;
class PreferenceStore;
class PreviewPanel;

// The preview bubble on Qt: a floating panel near the pointer in the classic or the comic look.
// The anchor (the pointer) and the style are read each time the bubble comes up and kept while
// it stays visible. Main thread only; create after the Qt application.
class QtPreviewBubble final : public PreviewBubble {
  public:
    // Where the pointer is, in desktop coordinates.
    using PointerLocation = std::function<QPoint()>;
    // Whether the desktop composites translucent windows (asked each time the bubble comes up).
    using Compositing = std::function<bool()>;

    static constexpr double classicWidth = BubbleLayout::classicWidth;
    static constexpr double classicPad = BubbleLayout::classicPad;
    static constexpr double classicTextWidth = BubbleLayout::classicTextWidth;
    static constexpr double comicTextWidth = BubbleLayout::comicTextWidth;
    static constexpr double classicGap = BubbleLayout::classicGap;
    static constexpr double comicGap = BubbleLayout::comicGap;

    // Without `compositing` the desktop is taken to composite. Where it does not, the window is
    // shaped to the balloon, so nothing but the balloon shows (no black corners).
    explicit QtPreviewBubble(PreferenceStore& prefs, PointerLocation pointer = {},
                             Compositing compositing = {});
    ~QtPreviewBubble() override;
    QtPreviewBubble(const QtPreviewBubble&) = delete;
    QtPreviewBubble& operator=(const QtPreviewBubble&) = delete;

    void show(const std::string& text) override;
    bool isVisible() const override;
    void hide() override;

    // What the bubble is made of (tests and screenshots look at them).
    PreviewPanel& panel() { return *panel_; }
    ComicView& comicView() { return *comic_; }
    ClassicView& classicView() { return *classic_; }
    BubbleStyle style() const { return style_; }
    QPointF anchor() const { return anchor_; }
    // Whether the window is shaped to the balloon (no compositing when it last came up).
    bool shaped() const { return !composited_; }
    // The fitted text the label shows.
    QString labelText() const;

    // The system font of size 14.
    static QFont classicFont();
    // The first hand-lettered font installed (Chalkboard SE Bold, Chalkboard SE, Marker Felt
    // Wide, Marker Felt, Comic Neue Bold), else the bold system font, at size 15.
    static QFont comicFont();

  private:
    void comeUp();
    void layOut(const QString& text);
    void layOutClassic(const QString& text);
    void layOutComic(const QString& text);
    void shapeToBalloon(const QPainterPath& outline);

    PreferenceStore& prefs_;
    PointerLocation pointer_;
    Compositing compositing_;
    std::unique_ptr<PreviewPanel> panel_;
    // Children of the panel, destroyed before it.
    std::unique_ptr<ClassicView> classic_;
    std::unique_ptr<ComicView> comic_;
    QFont classicFont_;
    QFont comicFont_;
    QPointF anchor_;
    BubbleStyle style_ = BubbleStyle::comic;
    bool composited_ = true;
};
