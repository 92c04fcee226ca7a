#include "board/BoardPaintTools.h"

#include <QPainter>
#include <algorithm>

void FillBox(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    if (right <= left || bottom <= top)
        return;
    painter.fillRect(QRect(left, top, right - left, bottom - top), color);
}

void DrawBoardLine(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    if (x1 == x2 && y1 == y2)
        return; // the end point is excluded, so nothing is left
    if (x1 == x2) {
        const int top = y2 > y1 ? y1 : y2 + 1;
        painter.fillRect(QRect(x1, top, 1, std::abs(y2 - y1)), color);
    } else if (y1 == y2) {
        const int left = x2 > x1 ? x1 : x2 + 1;
        painter.fillRect(QRect(left, y1, std::abs(x2 - x1), 1), color);
    } else {
        painter.save();
        painter.setPen(QPen(color, 0));
        painter.drawLine(x1, y1, x2, y2);
        painter.restore();
    }
}

void DrawTextAt(QPainter& painter, const QFontMetricsF& metrics, int x, int y,
                const QString& text) {
    painter.drawText(QPointF(x, y + metrics.ascent()), text);
}
