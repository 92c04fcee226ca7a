/*
 * Sizes a board to a photo and paints it on the photo in place. PhotoBoardScale turns the photo's
 * longer side and the board's font size into a scale s, and PhotoBoardFont turns s into a
 * pixel-sized font. DrawBoardOnImage measures text with that same font, builds the table layout at
 * s and then paints it through a painter bound to the image, so the layout and the drawing agree.
 */
#include "album/DrawBoardOnImage.h"

#include "album/ImageRoutines.h"
#include "app/AlbumApp.h"
#include "board/BoardLayout.h"
#include "board/CanvasFontMeasurer.h"
#include "board/PhotoBoardPainter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr int PhotoDpi = 96;
// A board font larger than any photo could hold; keeps junk font sizes from asking the font
// engine for absurd glyphs.
constexpr int MaxFontPixels = 20000;
} // namespace

// Example: a 21-point board on a 2048 x 1536 photo gives (21 / 21) x (2048 / 1024) x 21 = 42; a
// 10-point board at 1024 pixels gives about 4.76.
float PhotoBoardScale(int width, int height, int fontSize) {
    const float f = static_cast<float>(fontSize);
    return (f / 21.0f) * (static_cast<float>(std::max(width, height)) / 1024.0f) * f;
}

QFont PhotoBoardFont(const QString& face, float s) {
    // s = 42 gives 420 tenths and 420 x 96 / 720 = 56 pixels; NaN, infinite or negative scales
    // become 0 tenths and end at the 1-pixel floor.
    const double tenthsValue = std::trunc(static_cast<double>(s) * 10.0);
    const long long tenths =
        std::isfinite(tenthsValue) ? static_cast<long long>(std::clamp(tenthsValue, 0.0, 1e9)) : 0;
    const long long pixels = std::llround(static_cast<double>(tenths) * PhotoDpi / 720.0);
    QFont font(face);
    font.setPixelSize(static_cast<int>(std::clamp<long long>(pixels, 1, MaxFontPixels)));
    return font;
}

QRect DrawBoardOnImage(QImage& image, const BoardDefinition& definition) {
    return DrawBoardOnImage(image, definition, CAlbumApp::Instance().workFolder);
}

QRect DrawBoardOnImage(QImage& image, const BoardDefinition& definition,
                       const QString& imageFolder) {
    if (image.isNull())
        return {};
    // Palette and one-bit images cannot be painted on.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        image.convertTo(QImage::Format_RGB32);
    const float s = PhotoBoardScale(image.width(), image.height(), definition.fontSize);
    const QFont font = PhotoBoardFont(definition.fontName, s);
    CanvasFontMeasurer measurer(font);
    TableLayout layout;
    BuildLayout(definition, measurer, BoardFont{definition.fontName, s}, s, layout);
    QPainter painter(&image);
    return DrawBoardOnCanvas(painter, font, definition, image.width(), image.height(), layout, s,
                             imageFolder, &LoadOrientedImage);
}
