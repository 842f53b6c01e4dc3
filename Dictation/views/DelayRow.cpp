#include "Dictation/views/DelayRow.h"

#include <algorithm>
#include <utility>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Space between the value and the stepper.
constexpr int spacing = 6;

QToolButton* arrow(Qt::ArrowType type, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(type);
    button->setAutoRepeat(true);
    button->setAccessibleName(name);
    button->setFixedSize(18, 12);
    return button;
}

}  // namespace

DelayRow::DelayRow(std::int64_t min, std::int64_t max, std::int64_t step,
                   std::function<void(std::int64_t)> changed, QWidget* parent)
    : QWidget(parent), min_(min), max_(max), step_(step), changed_(std::move(changed)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    label_ = new QLabel(this);
    // Digits of fixed width, wide enough for the largest value, so the stepper never moves.
    label_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->setMinimumWidth(QFontMetrics(label_->font()).horizontalAdvance(text(max_)));
    row->addWidget(label_, 0, Qt::AlignVCenter);

    auto* stepper = new QVBoxLayout;
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(0);
    up_ = arrow(Qt::UpArrow, QStringLiteral("Increase"), this);
    down_ = arrow(Qt::DownArrow, QStringLiteral("Decrease"), this);
    stepper->addWidget(up_);
    stepper->addWidget(down_);
    row->addLayout(stepper);
    row->setAlignment(stepper, Qt::AlignVCenter);
    row->addStretch(1);

    connect(up_, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(down_, &QToolButton::clicked, this, [this] { stepDown(); });
}

QString DelayRow::text(std::int64_t ms) {
    return QString::number(static_cast<qlonglong>(ms)) + QStringLiteral(" ms");
}

void DelayRow::setValue(std::int64_t ms) {
    value_ = ms;
    label_->setText(text(ms));
    up_->setEnabled(ms < max_);
    down_->setEnabled(ms > min_);
}

void DelayRow::stepUp() {
    stepTo(std::min(value_ + step_, max_));
}

void DelayRow::stepDown() {
    stepTo(std::max(value_ - step_, min_));
}

void DelayRow::stepTo(std::int64_t ms) {
    if (ms == value_) {
        return;
    }
    setValue(ms);
    if (changed_) {
        changed_(ms);
    }
}
