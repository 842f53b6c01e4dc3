#pragma once

#include <QColor>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// The shared look of the settings and onboarding views: text sizes, colours and the window
// column.
namespace ViewStyle {

inline const QColor orange{255, 149, 0};
inline const QColor green{52, 199, 89};
inline const QColor red{255, 59, 48};

// Headline size: the body size in bold.
void headline(QLabel& label);
// Caption size: smaller than the body.
void caption(QLabel& label);
// Subheadline: a little smaller than the body, semibold.
void subheadline(QLabel& label);
// The header of a settings section: a little larger than the body, semibold.
void sectionHeader(QLabel& label);
// Title-3 size: larger than the body.
void title3(QLabel& label);
void colour(QLabel& label, const QColor& colour);
// The secondary text colour of the palette.
void secondary(QLabel& label);

// A column aligned to the leading edge, `spacing` points between items, `margin` on every side,
// `width` points wide. The layout belongs to `widget`.
QVBoxLayout* column(QWidget& widget, int width, int spacing = 12, int margin = 20);

}  // namespace ViewStyle
