#pragma once

#include <QSize>

// The geometry of the photo ledger (사진대지) sheet: one 26-row page block with two photo frames,
// repeated once per pair of photos. Rows and columns here are 1-based as a spreadsheet user
// counts them; column 1 is A.
namespace LedgerLayout {

constexpr int kRowsPerPage = 26;
constexpr int kPhotosPerPage = 2;
constexpr int kLastColumn = 11; // K, the right edge of the printed page

// The frames: B5:J12 and B17:J24 of each page.
constexpr int kFrameFirstColumn = 2; // B
constexpr int kFrameLastColumn = 10; // J
constexpr int kFrameRows = 8;

// Pages for n photos: one per pair; an empty ledger still has its one blank page.
int PageCount(int photos);
// First row of page p (0-based page).
inline int PageFirstRow(int page) {
    return kRowsPerPage * page + 1;
}
// Top row of the frame of photo k (0-based): 5, 17, 31, 43, 57, ...
int FrameRow(int photo);

// Widths of columns A to K in characters, as a spreadsheet shows them.
double ColumnWidth(int column);
// Height in points of a row of the page block (1-26).
double RowHeight(int rowInPage);

// The screen pixels a spreadsheet gives a column of that width (a 7-pixel digit plus 5 pixels of
// padding, as the default 11-point font has) and a row of that height (96 dpi).
int ColumnPixels(double width);
int RowPixels(double points);

// A frame's size in pixels at 96 per inch.
QSize FramePixels();

// The largest photo worth embedding in a frame: `pixelsPerInch` over the frame's printed size.
QSize PhotoPixelsForFrame(int pixelsPerInch);

} // namespace LedgerLayout
