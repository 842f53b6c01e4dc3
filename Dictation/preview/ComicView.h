#pragma once

#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include "Dictation/preview/BubbleLabel.h"

// The comic look: a white balloon with a black outline and a tail pointing at the pointer, a
// soft shadow below it, and a short pop-in each time the bubble comes up.
class ComicView final : public QWidget {
  public:
    static constexpr double outlineWidth = 3;
    static constexpr int popInMs = 120;
    static constexpr double popInScale = 0.9;

    explicit ComicView(QWidget* parent);

    // x of the pointer in view coordinates; the bubble sits below the pointer.
    double tailX = 0;
    bool tailUp = false;
    BubbleLabel label;

    // Grows the balloon from 0.9 to full size about its centre in 0.12 s, easing out.
    void popIn();
    double scale() const { return scale_; }
    // The balloon with its tail and outline at full size, in the view's coordinates.
    QPainterPath outline() const;
    QVariantAnimation& popInAnimation() { return popIn_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double scale_ = 1.0;
    QVariantAnimation popIn_;
};
