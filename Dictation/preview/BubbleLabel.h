#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The bubble's wrapping text: what it says, in which font and colour, and where in the view.
// The views draw it themselves, so the pop-in scales the text with the balloon.
struct BubbleLabel {
    QString text;
    QFont font;
    QColor color;
    QRectF frame;

    // Draws the text wrapped at the frame's width, the way BubbleText measures it.
    void draw(QPainter& painter) const;
};
