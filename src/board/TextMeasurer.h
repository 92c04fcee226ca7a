#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QSizeF>
#include <QString>
#include <memory>

// The board font: face name and size in points (the window's current size, or the size a
// photo's board scale gives).
struct BoardFont {
    QString name;
    double points = 21;
};

// Measures single lines of text in the board font, as DrawText with DT_CALCRECT |
// DT_SINGLELINE does. Injected into the board so that tests use a fixed metric and do not
// depend on installed fonts.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width and height of one line (an empty line has width 0 and the line height).
    virtual QSizeF LineSize(const QString& line, const BoardFont& font) = 0;
};

// Pixel height of a point font: points x dpi / 72, with the primary screen's logical vertical
// dpi, or 96 where there is no screen. At least 1.
int BoardFontPixelSize(double points);

// The QFont of a board font: the face with the pixel size of BoardFontPixelSize.
QFont MakeBoardFont(const BoardFont& font);

// The program's measurer: QFontMetricsF on MakeBoardFont (the last font is kept).
class QtTextMeasurer final : public TextMeasurer {
public:
    QSizeF LineSize(const QString& line, const BoardFont& font) override;

private:
    BoardFont last_;
    std::unique_ptr<QFontMetricsF> metrics_;
};
