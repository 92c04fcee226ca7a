/*
 * Derives the sheet's geometry from fixed column widths and row heights: pages for a photo count,
 * each frame's top row, and the frame's size in screen pixels and in photo pixels.
 */
#include "export/LedgerLayout.h"

#include <array>
#include <cmath>

namespace LedgerLayout {

int PageCount(int photos) {
    if (photos <= 0)
        return 1;
    // Pairs round up, so 5 photos give (5 + 1) / 2 = 3 pages.
    return (photos + kPhotosPerPage - 1) / kPhotosPerPage;
}

int FrameRow(int photo) {
    // pageEnd is the last row of the photo's page; an even photo's frame starts 21 rows above it,
    // an odd one's 9: photo 2 gives 52 - 21 = 31.
    const int pageEnd = kRowsPerPage * (photo / kPhotosPerPage + 1);
    return photo % kPhotosPerPage == 0 ? pageEnd - 21 : pageEnd - 9;
}

double ColumnWidth(int column) {
    static constexpr std::array<double, kLastColumn> widths = {4.89, 4.89, 1.78, 9.78, 9.78, 3.78,
                                                               9.78, 1.78, 8.78, 5.33, 5.22};
    if (column < 1 || column > kLastColumn)
        return 0;
    return widths[column - 1];
}

double RowHeight(int rowInPage) {
    switch (rowInPage) {
    case 2:
        return 20.25;
    case 4:
    case 13:
    case 15:
    case 16:
    case 25:
        return 18;
    default:
        return 30;
    }
}

int ColumnPixels(double width) {
    constexpr double kDigit = 7, kPadding = 5;
    if (width <= 0)
        return 0;
    if (width < 1)
        return int(width * (kDigit + kPadding) + 0.5);
    return int(width * kDigit + 0.5) + int(kPadding);
}

int RowPixels(double points) {
    return int(4.0 / 3.0 * points);
}

QSize FramePixels() {
    int width = 0;
    for (int column = kFrameFirstColumn; column <= kFrameLastColumn; ++column)
        width += ColumnPixels(ColumnWidth(column));
    int height = 0;
    // Rows 5 to 12 are all 30 points (40 pixels), as are rows 17 to 24, so one size serves both
    // frames: 431 by 320 pixels.
    for (int row = 5; row < 5 + kFrameRows; ++row)
        height += RowPixels(RowHeight(row));
    return {width, height};
}

QSize PhotoPixelsForFrame(int pixelsPerInch) {
    const QSize frame = FramePixels();
    return {int(std::lround(frame.width() * pixelsPerInch / 96.0)),
            int(std::lround(frame.height() * pixelsPerInch / 96.0))};
}

} // namespace LedgerLayout
