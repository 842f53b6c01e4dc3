#include "Dictation/preview/BubbleLabel.h"

#include <QPainter>

#include "Dictation/preview/BubbleText.h"

void BubbleLabel::draw(QPainter& painter) const {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(frame, BubbleText::flags, text);
}
