#pragma once

#include <string>

#include <QFont>
#include <QString>

#include "Dictation/controller/LivePreview.h"

class PreviewToolTip;

// The bubble on a desktop that cannot show one without taking the focus: its texts go to a
// tooltip (the tray icon's) instead. Long texts keep their newest words, fitted as the classic
// bubble fits them in the tooltip's font. The tooltip must outlive the bubble. Main thread only;
// create after the Qt application.
class ToolTipPreviewBubble final : public PreviewBubble {
  public:
    explicit ToolTipPreviewBubble(PreviewToolTip& toolTip);
    ~ToolTipPreviewBubble() override = default;
    ToolTipPreviewBubble(const ToolTipPreviewBubble&) = delete;
    ToolTipPreviewBubble& operator=(const ToolTipPreviewBubble&) = delete;

    void show(const std::string& text) override;
    bool isVisible() const override { return visible_; }
    void hide() override;

    // The fitted text the tooltip was last given.
    QString shownText() const { return shown_; }

  private:
    PreviewToolTip& toolTip_;
    QFont font_;
    QString shown_;
    bool visible_ = false;
};
