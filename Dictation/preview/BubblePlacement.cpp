#include "Dictation/preview/BubblePlacement.h"

#include <algorithm>

namespace BubblePlacement {

namespace {

QRectF area(QPointF anchor, const std::vector<Screen>& screens, int primary) {
    for (const Screen& screen : screens) {
        if (screen.frame.contains(anchor)) {
            return screen.available;
        }
    }
    if (primary >= 0 && primary < static_cast<int>(screens.size())) {
        return screens[static_cast<std::size_t>(primary)].available;
    }
    return screens.empty() ? QRectF() : screens.front().available;
}

}  // namespace

Placement place(QSizeF size, QPointF anchor, double gap, const std::vector<Screen>& screens,
                int primary) {
    const QRectF room = area(anchor, screens, primary).adjusted(margin, margin, -margin, -margin);
    const double width = size.width();
    const double height = size.height();

    double x = anchor.x() - width / 2;
    x = std::max(x, room.left());
    x = std::min(x, room.right() - width);

    Placement placement;
    double y = anchor.y() - gap - height;
    if (y < room.top()) {
        placement.below = true;
        y = anchor.y() + gap;
    }
    y = std::min(y, room.bottom() - height);
    y = std::max(y, room.top());
    placement.frame = QRectF(x, y, width, height);
    return placement;
}

}  // namespace BubblePlacement
