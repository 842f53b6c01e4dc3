#include "Dictation/views/ViewStyle.h"

#include <QFont>
#include <QPalette>

namespace ViewStyle {

namespace {

void scale(QLabel& label, double factor, bool semibold = false) {
    QFont font = label.font();
    font.setPointSizeF(font.pointSizeF() * factor);
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    label.setFont(font);
}

}  // namespace

void headline(QLabel& label) {
    QFont font = label.font();
    font.setBold(true);
    label.setFont(font);
}

void caption(QLabel& label) {
    scale(label, 0.85);
}

void subheadline(QLabel& label) {
    scale(label, 0.95, true);
}

void sectionHeader(QLabel& label) {
    scale(label, 1.15, true);
}

void title3(QLabel& label) {
    scale(label, 1.5);
}

void colour(QLabel& label, const QColor& c) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, c);
    label.setPalette(palette);
}

void secondary(QLabel& label) {
    colour(label, label.palette().color(QPalette::PlaceholderText));
}

QVBoxLayout* column(QWidget& widget, int width, int spacing, int margin) {
    widget.setFixedWidth(width);
    auto* layout = new QVBoxLayout(&widget);  // owned by the widget
    layout->setSpacing(spacing);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return layout;
}

}  // namespace ViewStyle
