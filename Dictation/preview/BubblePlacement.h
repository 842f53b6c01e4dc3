#pragma once

#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the bubble goes on the screen that holds its anchor (the pointer). Coordinates are the
// desktop's, y growing downwards: above the pointer is the normal place.
namespace BubblePlacement {

struct Screen {
    QRectF frame;
    // The frame less panels and docks.
    QRectF available;
};

struct Placement {
    QRectF frame;
    // The bubble sits below the pointer (it did not fit above).
    bool below = false;
};

// Space kept free along every edge of the available area.
inline constexpr double margin = 4;

// The screen is the first whose frame holds the anchor, else `primary`, else the first one. In
// its available area inset by 4: centred on the anchor, kept inside (the right edge wins when too
// wide); `gap` above the anchor, or below it when it would cross the top, then kept inside (the
// top wins when too tall).
Placement place(QSizeF size, QPointF anchor, double gap, const std::vector<Screen>& screens,
                int primary = 0);

}  // namespace BubblePlacement
