/*
 * Shared drawing steps for the board, each working in whole pixels on any QPainter. Boxes are
 * filled as half-open ranges, board lines leave out their end point, text is placed by its top
 * edge instead of its baseline, and pictures are scaled into a cell's box around a given origin.
 */
#include "board/BoardPaintTools.h"

#include "board/TableLayout.h"

#include <QPainter>
#include <algorithm>

void FillBox(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    // An empty or inverted box draws nothing, which keeps QRect from getting a zero or negative
    // size.
    if (right <= left || bottom <= top)
        return;
    painter.fillRect(QRect(left, top, right - left, bottom - top), color);
}

void DrawBoardLine(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    if (x1 == x2 && y1 == y2)
        return; // the end point is excluded, so nothing is left
    if (x1 == x2) {
        // A line going upwards covers y2 + 1 through y1, so the excluded end is still y2. For
        // example, (5,10) to (5,4) fills rows 5 to 10.
        const int top = y2 > y1 ? y1 : y2 + 1;
        painter.fillRect(QRect(x1, top, 1, std::abs(y2 - y1)), color);
    } else if (y1 == y2) {
        const int left = x2 > x1 ? x1 : x2 + 1;
        painter.fillRect(QRect(left, y1, std::abs(x2 - x1), 1), color);
    } else {
        // Lines that are neither horizontal nor vertical use a cosmetic pen of width 0, and the
        // painter's pen is put back afterwards.
        painter.save();
        painter.setPen(QPen(color, 0));
        painter.drawLine(x1, y1, x2, y2);
        painter.restore();
    }
}

void DrawTextAt(QPainter& painter, const QFontMetricsF& metrics, int x, int y,
                const QString& text) {
    // QPainter::drawText takes a baseline point, so the ascent moves the given top edge down to
    // it.
    painter.drawText(QPointF(x, y + metrics.ascent()), text);
}

void DrawImageInCell(QPainter& painter, const QImage& image, const TableCell& cell, float left,
                     float top) {
    if (image.isNull())
        return;
    const float bw = static_cast<float>(image.width());
    const float bh = static_cast<float>(image.height());
    // The scale is the smaller ratio of the inner box to the picture. For a 54x34 cell and a
    // 100x50 picture this is min(30/50, 50/100) = 0.5, so the picture is drawn at 50x25.
    const float g = std::min((cell.height - 4) / bh, (cell.width - 4) / bw);
    // The negated test also rejects NaN, as well as cells no larger than the 4-pixel margin.
    if (!(g > 0))
        return;
    const int dw = static_cast<int>(bw * g);
    const int dh = static_cast<int>(bh * g);
    const int x = static_cast<int>(cell.x + left + (cell.width - dw) * 0.5f);
    const int y = static_cast<int>(cell.y + top + (cell.height - dh) * 0.5f);
    if (dw > 0 && dh > 0)
        painter.drawImage(QRect(x, y, dw, dh), image);
}
