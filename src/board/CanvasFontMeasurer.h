#pragma once

#include "board/TextMeasurer.h"

#include <QFont>
#include <QFontMetricsF>

// Measures lines in one given font, whatever board font the layout asks for. Photos are laid
// out with a font whose pixel size follows the photo (not the screen), so the layout must
// measure with exactly the font the drawing then uses.
class CanvasFontMeasurer final : public TextMeasurer {
public:
    explicit CanvasFontMeasurer(const QFont& font) : metrics_(font) {}
    QSizeF LineSize(const QString& line, const BoardFont&) override {
        return {metrics_.horizontalAdvance(line), metrics_.height()};
    }

private:
    QFontMetricsF metrics_;
};
