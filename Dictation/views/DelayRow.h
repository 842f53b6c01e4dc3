#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

class QLabel;
class QToolButton;

// The content of a delay row: the value as text ("50 ms", digits of fixed width) and, 6 points
// to its right, a stepper that changes the value by `step` within `min`…`max`.
class DelayRow final : public QWidget {
  public:
    DelayRow(std::int64_t min, std::int64_t max, std::int64_t step,
             std::function<void(std::int64_t)> changed, QWidget* parent = nullptr);

    // Shows `ms` (as held by the model; no change is reported).
    void setValue(std::int64_t ms);
    std::int64_t value() const { return value_; }
    // One step up or down, as the stepper's arrows do.
    void stepUp();
    void stepDown();

    QLabel* valueLabel() const { return label_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

    // "1500 ms"
    static QString text(std::int64_t ms);

  private:
    void stepTo(std::int64_t ms);

    std::int64_t min_;
    std::int64_t max_;
    std::int64_t step_;
    std::int64_t value_ = 0;
    std::function<void(std::int64_t)> changed_;
    QLabel* label_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};
