#pragma once

#include "board/BoardDefinition.h"
#include "board/BoardImageCache.h"
#include "board/TableLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

// Draws a laid-out board onto a photo canvas of width x height at the definition's placement in
// percent (0/0 lower left, 100/100 upper right) and returns the board's rectangle on the
// canvas (empty when the layout has no rows or columns). Text is always aligned left, with a
// white halo around it; the colour mode decides background and lines (0 white board with black
// lines, 1 no background with white side lines beside the black ones, 2 neither). Image cells
// take their files from imageFolder through the loader, with "@default" matched without regard
// to case, each picture decoded once per call.
QRect DrawBoardOnCanvas(QPainter& painter, const QFont& font, const BoardDefinition& definition,
                        int width, int height, const TableLayout& layout, float s,
                        const QString& imageFolder, const BoardImageLoader& loader);

// One photo drawing of a board: the placement, the line segments collected on the way and the
// call's own picture cache.
class PhotoBoardPainter {
public:
    PhotoBoardPainter(QPainter& painter, const QFont& font, const QString& imageFolder,
                      const BoardImageLoader& loader);
    QRect Draw(const BoardDefinition& definition, int width, int height, const TableLayout& layout,
               float s);

private:
    struct Segment {
        QPoint from, to;
    };
    void DrawCellTextOnPhoto(const TableCell& cell, int offsetX, int offsetY);
    void DrawCellImageOnPhoto(const TableCell& cell);
    void DrawLines(int colorMode);

    QPainter& painter_;
    QFont font_;
    QFontMetricsF metrics_;
    QString imageFolder_;
    BoardImageCache images_;
    float left_ = 0, top_ = 0, s_ = 0;
    std::vector<Segment> segments_;
};
