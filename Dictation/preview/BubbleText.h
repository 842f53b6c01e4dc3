#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

// Measuring and fitting the bubble's text: at most three lines at a given width, with the
// oldest words dropped in favour of "…" so the newest stay visible.
namespace BubbleText {

// Word wrapping, left-aligned from the top.
inline constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
inline constexpr int maxLines = 3;

// The font's default line height.
double lineHeight(const QFont& font);

// The size of `text` wrapped at `width` (unrounded).
QSizeF measure(const QString& text, const QFont& font, double width);

// The text split at single spaces; while more than one word is left and the text is taller
// than three lines (plus 1), the first word goes and the text becomes "…" + the rest joined by
// single spaces. A single long word is never cut.
QString fit(const QString& text, const QFont& font, double width);

}  // namespace BubbleText
