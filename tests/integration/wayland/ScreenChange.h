#pragma once

#include <cstdlib>

#include <QImage>
#include <QRect>

// How the screen changed between two screenshots: the pixels that differ, and where.
struct Change {
    int pixels = 0;
    QRect bounds;
};

inline Change changed(const QImage& before, const QImage& after) {
    Change change;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b)) >
                12) {
                ++change.pixels;
                change.bounds = change.bounds.united(QRect(x, y, 1, 1));
            }
        }
    }
    return change;
}

// Pixels of the comic balloon's white inside `area`.
inline int whitePixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240 ? 1 : 0;
        }
    }
    return count;
}
