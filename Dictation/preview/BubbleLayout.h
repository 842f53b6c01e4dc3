#pragma once

#include <vector>

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>

#include "Dictation/preview/BubblePlacement.h"

class ClassicView;
class ComicView;

// The bubble's text fitted into its look and placed near the anchor on the desktop's screens:
// the view is set up to paint it at its own top left corner, and the frame the bubble takes on
// the desktop is returned. Whatever shows the bubble (a window, a layer surface) shows that.
namespace BubbleLayout {

inline constexpr double classicWidth = 440;
inline constexpr double classicPad = 10;
inline constexpr double classicTextWidth = 420;
inline constexpr double comicTextWidth = 360;
inline constexpr double classicGap = 16;
inline constexpr double comicGap = 2;

// The system font of size 14.
QFont classicFont();
// The first hand-lettered font installed (Chalkboard SE Bold, Chalkboard SE, Marker Felt
// Wide, Marker Felt, Comic Neue Bold), else the bold system font, at size 15.
QFont comicFont();

struct Desktop {
    std::vector<BubblePlacement::Screen> screens;
    int primary = 0;
};

QRect classic(ClassicView& view, const QString& text, const QFont& font, QPointF anchor,
              const Desktop& desktop);
// The tail points at the anchor, up when the balloon went below it.
QRect comic(ComicView& view, const QString& text, const QFont& font, QPointF anchor,
            const Desktop& desktop);

}  // namespace BubbleLayout
