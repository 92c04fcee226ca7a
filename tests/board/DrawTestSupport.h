#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <functional>

// Pixel checks for the board drawing tests: the drawing is judged by properties of the rendered
// pixels (where ink lands, which colours appear), not by comparing whole bitmaps.

using PixelTest = std::function<bool(QRgb)>;

inline bool IsInk(QRgb p) {
    return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
}
inline bool IsWhite(QRgb p) {
    return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
}
inline bool Near(QRgb p, QColor c, int tolerance = 12) {
    return std::abs(qRed(p) - c.red()) <= tolerance &&
           std::abs(qGreen(p) - c.green()) <= tolerance &&
           std::abs(qBlue(p) - c.blue()) <= tolerance;
}

// The bounding box of the pixels inside `region` that pass the test (empty when none does).
inline QRect PixelBox(const QImage& image, const QRect& region, const PixelTest& test) {
    QRect box;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

inline int CountPixels(const QImage& image, const QRect& region, const PixelTest& test) {
    int count = 0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}
