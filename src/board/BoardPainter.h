#pragma once

#include "board/BoardImageCache.h"
#include "board/TableLayout.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <QString>

class BoardModel;
class QPainter;

// Draws a board model in its window: the board centred on the grey background, the colour
// mode's background and lines, the editing highlights (current, selected, hovered and
// drop-target cells), the folder-name and file-name texts in red and blue, image cells, the
// reference tags of reference mode and the drag display. Works on any QPainter, so the widget
// paints off-screen and tests read the pixels. Sets the model's board origin as it draws.
class BoardPainter {
public:
    // imageFolder: where image cells' files are found (the work folder); bandScale: the
    // horizontal display scale that sizes the insertion band.
    BoardPainter(BoardModel& model, BoardImageCache& images, QString imageFolder,
                 float bandScale = 1.0f);

    // The area of the window (client coordinates) painted off-screen: grey, then the board.
    QImage RenderArea(const QRect& area);
    // The board onto a canvas in window coordinates (nothing when the layout has no cells).
    void DrawBoard(QPainter& painter);

private:
    QRect CellRect(const TableCell& cell, float dx = 0, float dy = 0) const;
    void FillCell(QPainter& painter, const CellRef& cell, const QColor& color) const;
    void DrawCellContent(QPainter& painter, const TableCell& cell, const QColor& textColor,
                         float dx, float dy);
    void DrawCellText(QPainter& painter, const TableCell& cell, const QColor& textColor, float dx,
                      float dy) const;
    void DrawReferenceTag(QPainter& painter, const TableCell& cell, float dx, float dy) const;
    void DrawCellImage(QPainter& painter, const TableCell& cell, float dx, float dy);
    void DrawDrag(QPainter& painter);

    BoardModel& model_;
    BoardImageCache& images_;
    QString imageFolder_;
    float bandScale_;
    float ox_ = 0, oy_ = 0;
    QFont font_;
    QFontMetricsF metrics_;
};
