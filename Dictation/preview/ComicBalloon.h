#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The comic speech balloon in a view of a given size: a rounded body and a tail whose tip points
// at the pointer (view coordinates, y growing downwards).
struct ComicBalloon {
    QRectF body;
    double radius = 0;
    // Centre of the tail's base on the body edge.
    double base = 0;
    QPointF tip;
    bool tailUp = false;

    // Body inset 8 from the sides and the far edge, 20 from the tail's edge; corner radius half
    // the body height, at most 30; base within r + 10 of the corners, tip within 4 of the body's
    // sides, 12 beyond the body edge.
    static ComicBalloon make(QSizeF view, double tailX, bool tailUp);

    // The outline: body with its tail, from the bottom-left corner round.
    QPainterPath path() const;
};
