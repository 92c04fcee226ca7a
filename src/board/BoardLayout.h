#pragma once

#include "board/BoardDefinition.h"
#include "board/TableLayout.h"
#include "board/TextMeasurer.h"

#include <QSizeF>

// The board's grid: column widths and row heights follow from what the
// cells hold, measured with the board font at board size s (the font size in points in the
// window, the photo's scale on a photo). Padding, minimum cell side and image size are
// multiples of s.

namespace LayoutConstants {
constexpr float MinCellFactor = 1.6f;   // minimum cell side = 1.6 s
constexpr float TextPadFactor = 0.6f;   // added to the widest line and to the line heights
constexpr float TextInsetFactor = 0.3f; // inset of left/right aligned text (drawing)
constexpr float TagOffsetFactor = 0.2f; // reference tag offset (drawing)
constexpr float Tolerance = 0.0001f;
} // namespace LayoutConstants

// Natural size of a text cell: lines split at "//"; width = max(width, widest line + 0.6 s),
// height = max(height, 0.6 s + sum of line heights). An empty text keeps the size.
void MeasureText(const QString& text, float s, TextMeasurer& measurer, const BoardFont& font,
                 QSizeF& size);

// Natural size of an image cell from its parameter "AxB": (A s + 2, B s + 2) where larger.
void MeasureImage(const TableItem& item, float s, QSizeF& size);

// Lays the definition out at board size s with the font. Formula items get new texts (one
// formula work budget for the whole layout). The layout's width and height are set from the
// last edges (0 without cells).
void BuildLayout(const BoardDefinition& definition, TextMeasurer& measurer, const BoardFont& font,
                 float s, TableLayout& layout);
