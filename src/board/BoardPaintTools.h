#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QString>

class QImage;
struct TableCell;

class QPainter;

// Small drawing steps shared by the window and the photo drawing of the board.

// Fills (left, top) to (right, bottom), right and bottom not included. An opaque colour covers
// what lies beneath; a colour with alpha blends over it.
void FillBox(QPainter& painter, int left, int top, int right, int bottom, const QColor& color);

// A one-pixel line from (x1, y1) towards (x2, y2) whose end point is not drawn, as the board's
// lines have always been drawn. The board only draws horizontal and vertical lines.
void DrawBoardLine(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color);

// Draws one line of text with its top-left corner at (x, y), transparent background, in the
// painter's font and pen.
void DrawTextAt(QPainter& painter, const QFontMetricsF& metrics, int x, int y, const QString& text);

// Draws a picture into a cell whose top-left corner lies at (left, top): scaled to fit with a
// margin of 2 pixels on each side, aspect ratio kept, centred, enlarged as well as shrunk.
void DrawImageInCell(QPainter& painter, const QImage& image, const TableCell& cell, float left,
                     float top);
