/*
 * Draws a laid-out board onto a photo. DrawBoardOnCanvas builds a PhotoBoardPainter, and its Draw
 * fixes the board's offset on the canvas. It then paints halo text, then ink text and images while
 * collecting border segments, and draws the segments last. Cell rectangles are relative to the
 * board's corner. Draw sets left_, top_ and s_ before the helpers read them, and the painter state
 * is saved and restored around the drawing.
 */
#include "board/PhotoBoardPainter.h"

#include "board/BoardColors.h"
#include "board/BoardLayout.h"
#include "board/BoardPaintTools.h"
#include "board/BoardText.h"

#include <QPainter>
#include <algorithm>

using namespace LayoutConstants;

QRect DrawBoardOnCanvas(QPainter& painter, const QFont& font, const BoardDefinition& definition,
                        int width, int height, const TableLayout& layout, float s,
                        const QString& imageFolder, const BoardImageLoader& loader) {
    PhotoBoardPainter photo(painter, font, imageFolder, loader);
    return photo.Draw(definition, width, height, layout, s);
}

PhotoBoardPainter::PhotoBoardPainter(QPainter& painter, const QFont& font,
                                     const QString& imageFolder, const BoardImageLoader& loader)
    : painter_(painter), font_(font), metrics_(font), imageFolder_(imageFolder),
      images_(loader, true) {}

QRect PhotoBoardPainter::Draw(const BoardDefinition& definition, int width, int height,
                              const TableLayout& layout, float s) {
    if (layout.columns <= 0 || layout.rows <= 0 || layout.columnRight.empty() ||
        layout.rowBottom.empty())
        return {};
    s_ = s;
    const float bw = layout.columnRight.back();
    const float bh = layout.rowBottom.back();
    // The position is a percent of the free space. Width 1000, board 200 and horizontal 50 give
    // left 400. Vertical 100 puts the top at 0, and vertical 0 puts it at height minus board
    // height.
    left_ = (width - bw) * definition.horizontalPosition / 100.0f;
    top_ = (100.0f - definition.verticalPosition) * (height - bh) / 100.0f;
    const int l = static_cast<int>(left_);
    const int t = static_cast<int>(top_);
    const int r = static_cast<int>(left_ + bw);
    const int b = static_cast<int>(top_ + bh);
    // A QRect built from two corners includes both of them, hence the r-1 and b-1.
    const QRect out(QPoint(l, t), QPoint(r - 1, b - 1));

    painter_.save();
    painter_.setFont(font_);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (definition.colorMode == 0)
        FillBox(painter_, l, t, r, b, BoardColors::BoardBackground);

    segments_.clear();
    // These are the board's left and top edges; cells add only their right and bottom borders.
    segments_.push_back({{l, t}, {l, static_cast<int>(top_ + bh)}});
    segments_.push_back({{l, t}, {static_cast<int>(left_ + bw), t}});

    painter_.setPen(BoardColors::Halo);
    // The halo is the text drawn in the halo colour at the eight one-pixel offsets. It comes
    // before any ink, so the ink pass covers its middle.
    for (const CellRef& cell : layout.cells) {
        if (cell->item->kind == KindImage)
            continue;
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                if (i != 0 || j != 0)
                    DrawCellTextOnPhoto(*cell, i, j);
            }
        }
    }

    painter_.setPen(BoardColors::Ink);
    for (const CellRef& cell : layout.cells) {
        const int flags = cell->item->flags;
        if (flags & ItemFlags::RightBorder) {
            const int x = static_cast<int>(cell->x + left_ + cell->width - 1);
            segments_.push_back({{x, static_cast<int>(cell->y + top_)},
                                 {x, static_cast<int>(cell->y + top_ + cell->height)}});
        }
        if (flags & ItemFlags::BottomBorder) {
            const int y = static_cast<int>(cell->y + top_ + cell->height - 1);
            segments_.push_back({{static_cast<int>(cell->x + left_), y},
                                 {static_cast<int>(cell->x + left_ + cell->width - 1), y}});
        }
        // An image cell with no parameters draws nothing.
        if (cell->item->kind != KindImage)
            DrawCellTextOnPhoto(*cell, 0, 0);
        else if (!cell->item->params.isEmpty())
            DrawCellImageOnPhoto(*cell);
    }
    // Lines are drawn last, over text and pictures.
    DrawLines(definition.colorMode);
    painter_.restore();
    return out;
}

void PhotoBoardPainter::DrawCellTextOnPhoto(const TableCell& cell, int offsetX, int offsetY) {
    // An empty text gives no pieces and returns below.
    const QStringList lines = SplitText(cell.item->text, u"//");
    const int n = static_cast<int>(lines.size());
    if (n == 0)
        return;
    const int c = static_cast<int>(TextInsetFactor * s_);
    // The lines share the content height minus the inset c at top and bottom, and the block is
    // centred. naturalHeight 60, c 4 and two lines give a step of 26. Height 80 gives t0 14, so
    // the lines sit at 14 and 40.
    const float step = (cell.naturalHeight - 2.0f * c) / n;
    const float t0 = (cell.height - cell.naturalHeight) * 0.5f + c;
    const int x = static_cast<int>(cell.x + left_ + c);
    for (int i = 0; i < n; ++i) {
        const int y = static_cast<int>(cell.y + top_ + i * step + t0);
        DrawTextAt(painter_, metrics_, x + offsetX, y + offsetY, lines[i]);
    }
}

void PhotoBoardPainter::DrawCellImageOnPhoto(const TableCell& cell) {
    DrawImageInCell(painter_, images_.Image(cell.item->text, imageFolder_), cell, left_, top_);
}

void PhotoBoardPainter::DrawLines(int colorMode) {
    // Mode 2 draws no lines; any other value draws the ink lines.
    if (colorMode == 2)
        return;
    if (colorMode == 1) {
        // White lines beside the black ones keep the frame visible on dark photos.
        for (const Segment& g : segments_) {
            const QPoint a = g.from, b = g.to;
            if (a.x() == b.x()) {
                // A vertical segment gets halo lines one pixel to each side, and a horizontal one
                // gets them above and below. Each halo line is one pixel longer at its far end.
                DrawBoardLine(painter_, a.x() - 1, a.y(), b.x() - 1, b.y() + 1, BoardColors::Halo);
                DrawBoardLine(painter_, a.x() + 1, a.y(), b.x() + 1, b.y() + 1, BoardColors::Halo);
            }
            if (a.y() == b.y()) {
                DrawBoardLine(painter_, a.x(), a.y() - 1, b.x() + 1, b.y() - 1, BoardColors::Halo);
                DrawBoardLine(painter_, a.x(), a.y() + 1, b.x() + 1, b.y() + 1, BoardColors::Halo);
            }
        }
    }
    for (const Segment& g : segments_)
        DrawBoardLine(painter_, g.from.x(), g.from.y(), g.to.x(), g.to.y(), BoardColors::Ink);
}
