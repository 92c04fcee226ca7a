/*
 * Paints a vertical two-colour gradient, draws `shapes` ellipses whose colour, position and size
 * come from a generator seeded with `seed`, then shifts every pixel by noise from that same
 * generator. The output therefore depends only on the four arguments, and changing the shape count
 * also changes the noise that follows.
 */
#include "PhotoLike.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>

QImage PhotoLike(int width, int height, quint32 seed, int shapes) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(120, 160, 220));
    sky.setColorAt(1, QColor(90, 80, 60));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(seed);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < shapes; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 80 + random.bounded(120),
                                         80 + random.bounded(150)));
        painter.drawEllipse(random.bounded(width), random.bounded(height),
                            40 + random.bounded(width / 6), 40 + random.bounded(height / 6));
    }
    // The painter must end before the pixels are edited through scanLine, because it still holds
    // the image while it is active.
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Noise lies in -12..11 and is added equally to all three channels; clamping keeps
            // each channel in 0..255, so a red of 250 plus 11 becomes 255.
            const int n = int(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}
