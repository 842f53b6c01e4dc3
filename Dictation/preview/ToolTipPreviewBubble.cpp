#include "Dictation/preview/ToolTipPreviewBubble.h"

#include <QToolTip>

#include "Dictation/preview/BubbleLayout.h"
#include "Dictation/preview/BubbleText.h"
#include "Dictation/preview/PreviewToolTip.h"

ToolTipPreviewBubble::ToolTipPreviewBubble(PreviewToolTip& toolTip)
    : toolTip_(toolTip), font_(QToolTip::font()) {}

void ToolTipPreviewBubble::show(const std::string& text) {
    shown_ = BubbleText::fit(QString::fromStdString(text), font_, BubbleLayout::classicTextWidth);
    visible_ = true;
    toolTip_.showPreview(shown_.toStdString());
}

void ToolTipPreviewBubble::hide() {
    if (!visible_) {
        return;
    }
    visible_ = false;
    toolTip_.endPreview();
}
