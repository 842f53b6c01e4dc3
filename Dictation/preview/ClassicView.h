#pragma once

#include <QPainterPath>
#include <QWidget>

#include "Dictation/preview/BubbleLabel.h"

// The classic look: a nearly black, slightly translucent rounded rectangle with white text.
class ClassicView final : public QWidget {
  public:
    static constexpr double cornerRadius = 10;

    explicit ClassicView(QWidget* parent);
    BubbleLabel label;

    // Grey of white level 0.08 at alpha 0.88.
    static QColor background();
    // The rounded rectangle the view paints, in its own coordinates.
    QPainterPath outline() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
