/*
 * Turns board fonts into Qt fonts with a pixel size based on the screen, and measures lines with
 * cached metrics.
 */
#include "board/TextMeasurer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

int BoardFontPixelSize(double points) {
    double dpi = 96;
    // Only a QGuiApplication has screens; without one, 96 dpi is kept.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInchY();
    }
    const double pixels = std::round(points * dpi / 72.0);
    // This also catches NaN. 21 points at 96 dpi gives 28 pixels.
    if (!(pixels >= 1))
        return 1;
    return pixels > 100000 ? 100000 : static_cast<int>(pixels);
}

QFont MakeBoardFont(const BoardFont& font) {
    QFont qfont(font.name);
    qfont.setPixelSize(BoardFontPixelSize(font.points));
    return qfont;
}

QSizeF QtTextMeasurer::LineSize(const QString& line, const BoardFont& font) {
    // Metrics are rebuilt only when the name or size differs from the last font.
    if (!metrics_ || font.name != last_.name || font.points != last_.points) {
        metrics_ = std::make_unique<QFontMetricsF>(MakeBoardFont(font));
        last_ = font;
    }
    return {metrics_->horizontalAdvance(line), metrics_->height()};
}
