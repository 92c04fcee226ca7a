/*
 * Paints the board model's current layout onto a painter. DrawBoard first centres the board in the
 * client area and stores that origin in ox_/oy_, which every later cell rectangle uses. It then
 * paints in layers: the background, the highlights, the outer lines, each cell's content and
 * borders, and last the dragged cells with the insertion band. RenderArea wraps this in an RGB32
 * canvas translated so that window coordinates land on it.
 */
#include "board/BoardPainter.h"

#include "board/BoardColors.h"
#include "board/BoardLayout.h"
#include "board/BoardModel.h"
#include "board/BoardPaintTools.h"
#include "board/BoardText.h"
#include "board/Formula.h"

#include <QPainter>
#include <algorithm>

using namespace LayoutConstants;

namespace {
// Band half-width at display scale 1.
constexpr float BandHalfWidth = 6.0f;
} // namespace

// font_ is built before metrics_ because of the order the members are declared in, so the metrics
// measure the board font.
BoardPainter::BoardPainter(BoardModel& model, BoardImageCache& images, QString imageFolder,
                           float bandScale)
    : model_(model), images_(images), imageFolder_(std::move(imageFolder)), bandScale_(bandScale),
      font_(MakeBoardFont(model.CurrentFont())), metrics_(font_) {}

QImage BoardPainter::RenderArea(const QRect& area) {
    // expandedTo keeps the canvas at least 1x1 when the requested area is empty.
    QImage canvas(area.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    canvas.fill(BoardColors::WindowBackground);
    QPainter painter(&canvas);
    // Translating by the area's top-left lets DrawBoard use window coordinates while only the area
    // is rasterised.
    painter.translate(-area.topLeft());
    DrawBoard(painter);
    return canvas;
}

QRect BoardPainter::CellRect(const TableCell& cell, float dx, float dy) const {
    const int left = static_cast<int>(cell.x + ox_ + dx);
    const int top = static_cast<int>(cell.y + oy_ + dy);
    const int right = static_cast<int>(cell.x + cell.width + ox_ + dx);
    const int bottom = static_cast<int>(cell.y + cell.height + oy_ + dy);
    // A QRect built from two points includes both corners, hence the -1 on each side. Callers add
    // 1 back when they need the half-open right and bottom edges.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void BoardPainter::FillCell(QPainter& painter, const CellRef& cell, const QColor& color) const {
    // Null cell references are skipped, so a missing current or hovered cell simply draws no
    // highlight.
    if (!cell)
        return;
    const QRect r = CellRect(*cell);
    FillBox(painter, r.left(), r.top(), r.right() + 1, r.bottom() + 1, color);
}

void BoardPainter::DrawBoard(QPainter& painter) {
    const TableLayout& layout = model_.Layout();
    if (layout.cells.empty())
        return;
    const float width = layout.width;
    const float height = layout.height;
    // The board is centred, and its origin is negative when the board is larger than the client
    // area. Every cell position below is offset by ox_/oy_, so this must run before any cell is
    // drawn.
    ox_ = (model_.ClientWidth() - width) * 0.5f;
    oy_ = (model_.ClientHeight() - height) * 0.5f;
    model_.SetBoardOrigin(ox_, oy_, ox_ + width, oy_ + height);

    painter.save();
    painter.setFont(font_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int colorMode = model_.Definition().colorMode;
    // Only colour mode 0 paints a board background. Its bottom edge stops one pixel short of the
    // layout height.
    if (colorMode == 0)
        FillBox(painter, static_cast<int>(ox_), static_cast<int>(oy_),
                static_cast<int>(ox_ + width), static_cast<int>(oy_ + height - 1),
                BoardColors::BoardBackground);

    const std::vector<CellRef>& selection = model_.Selection();
    // Only one highlight source applies at a time. With no selection the current cell is
    // highlighted, with a selection at rest the selected cells are, and during a block drag the
    // drop targets are. Other drag kinds highlight nothing here, because DrawDrag draws the moving
    // cells later.
    if (selection.empty()) {
        FillCell(painter, model_.CurrentCell(), BoardColors::Current);
    } else if (!model_.Dragging()) {
        for (const CellRef& cell : selection)
            FillCell(painter, cell, BoardColors::Current);
    } else if (model_.DragKind() == BoardModel::DragBlock) {
        for (const CellRef& cell : model_.DropTargets())
            FillCell(painter, cell, BoardColors::DropTarget);
    }
    // The hovered cell is filled after the other highlights, so it covers them.
    if (model_.ReferenceMode())
        FillCell(painter, model_.HoveredCell(), BoardColors::Hovered);

    const int left = static_cast<int>(ox_);
    const int top = static_cast<int>(oy_);
    // The board's top and left edges are drawn once here, while each cell draws only its own
    // bottom and right borders below. Colour mode 2 draws no lines at all.
    if (colorMode != 2) {
        DrawBoardLine(painter, left, top, static_cast<int>(ox_ + width), top, BoardColors::Ink);
        DrawBoardLine(painter, left, top, left, static_cast<int>(oy_ + height), BoardColors::Ink);
    }
    const ItemRef folderItem = model_.FolderNameItem();
    const ItemRef fileItem = model_.FileNameItem();
    for (const CellRef& cell : layout.cells) {
        QColor textColor = BoardColors::Ink;
        // The cell's item is compared with the model's folder-name and file-name items to choose
        // its text colour; null items never match.
        if (folderItem && cell->item == folderItem)
            textColor = BoardColors::FolderNameText;
        else if (fileItem && cell->item == fileItem)
            textColor = BoardColors::FileNameText;
        DrawCellContent(painter, *cell, textColor, 0, 0);
        if (colorMode == 2)
            continue;
        // The bottom border lies on the cell's last pixel row. The right border lies at the cell's
        // right edge and runs to bottom + 1, so its excluded end point still reaches that row.
        const int bottom = static_cast<int>(cell->y + cell->height + oy_ - 1);
        const int cellLeft = static_cast<int>(cell->x + ox_);
        const int cellRight = static_cast<int>(cell->x + cell->width + ox_);
        if (cell->item->flags & ItemFlags::BottomBorder)
            DrawBoardLine(painter, cellLeft, bottom, cellRight, bottom, BoardColors::Ink);
        if (cell->item->flags & ItemFlags::RightBorder)
            DrawBoardLine(painter, cellRight, static_cast<int>(cell->y + oy_), cellRight,
                          bottom + 1, BoardColors::Ink);
    }
    // The drag display comes last so the moving cells are drawn over the borders and the other
    // cells.
    if (model_.Dragging() && !selection.empty())
        DrawDrag(painter);
    painter.restore();
}

void BoardPainter::DrawCellContent(QPainter& painter, const TableCell& cell,
                                   const QColor& textColor, float dx, float dy) {
    // Image cells draw nothing when they have no parameters, and they never get a reference tag.
    if (cell.item->kind != KindImage)
        DrawCellText(painter, cell, textColor, dx, dy);
    else if (!cell.item->params.isEmpty())
        DrawCellImage(painter, cell, dx, dy);
}

void BoardPainter::DrawCellText(QPainter& painter, const TableCell& cell, const QColor& textColor,
                                float dx, float dy) const {
    // A cell holds several text lines separated by "//".
    const QStringList lines = SplitText(cell.item->text, u"//");
    const float d = TextInsetFactor * static_cast<float>(model_.CurrentFontSize());
    const int di = static_cast<int>(d);
    const int n = static_cast<int>(lines.size());
    if (n > 0) {
        // The natural height, less the inset at top and bottom, is shared evenly among the lines.
        // t0 centres that block in a cell that is taller than its natural height. For example,
        // naturalHeight 40, di 2, two lines and a cell height of 50 give step 18 and t0 7, so the
        // lines start at y+7 and y+25.
        const float step = (cell.naturalHeight - 2.0f * di) / n;
        const float t0 = (cell.height - cell.naturalHeight) * 0.5f + di;
        const float cx = cell.x + ox_ + dx;
        const int flags = cell.item->flags;
        painter.setPen(textColor);
        float x = 0;
        for (int i = 0; i < n; ++i) {
            const int y = static_cast<int>(cell.y + oy_ + dy + i * step + t0);
            // The line width as the layout measured it, so alignment matches the cell sizes.
            const float lineWidth = static_cast<float>(
                model_.Measurer().LineSize(lines[i], model_.CurrentFont()).width());
            // The alignment flags are tested in order, so a later set flag overrides an earlier
            // one. When none is set, x keeps the previous line's value, or 0 for the first line.
            if (flags & ItemFlags::AlignLeft)
                x = cx + d;
            if (flags & ItemFlags::AlignCenter)
                x = (cell.width - lineWidth) * 0.5f + cx;
            if (flags & ItemFlags::AlignRight)
                x = cx + cell.width - lineWidth - d;
            DrawTextAt(painter, metrics_, static_cast<int>(x), y, lines[i]);
        }
    }
    // The tag is drawn after the text so it sits on top of it.
    DrawReferenceTag(painter, cell, dx, dy);
}

void BoardPainter::DrawReferenceTag(QPainter& painter, const TableCell& cell, float dx,
                                    float dy) const {
    if (!model_.ReferenceMode())
        return;
    const CellRef current = model_.CurrentCell();
    // The current cell gets no tag, and neither does any kind other than string, formula or
    // number.
    if (current.get() == &cell)
        return;
    const int kind = cell.item->kind;
    if (kind != KindString && kind != KindFormula && kind != KindNumber)
        return;
    const QString name = CellName(cell);
    const float s = static_cast<float>(model_.CurrentFontSize());
    const int left = static_cast<int>(cell.x + ox_ + dx + TagOffsetFactor * s);
    const int top = static_cast<int>(cell.y + oy_ + dy + TagOffsetFactor * s);
    const int w = static_cast<int>(metrics_.horizontalAdvance(name));
    const int h = static_cast<int>(metrics_.height());
    FillBox(painter, left, top, left + w, top + h, BoardColors::Current);
    // The top, bottom, left and right edges are drawn inside the filled box: the bottom and right
    // ones sit at h-1 and w-1.
    DrawBoardLine(painter, left, top, left + w, top, BoardColors::Ink);
    DrawBoardLine(painter, left, top + h - 1, left + w, top + h - 1, BoardColors::Ink);
    DrawBoardLine(painter, left, top, left, top + h, BoardColors::Ink);
    DrawBoardLine(painter, left + w - 1, top, left + w - 1, top + h, BoardColors::Ink);
    painter.setPen(BoardColors::Ink);
    DrawTextAt(painter, metrics_, left, top, name);
}

void BoardPainter::DrawCellImage(QPainter& painter, const TableCell& cell, float dx, float dy) {
    // The item's text is the picture's file name, looked up in the image folder. The painter
    // origin plus the drag offset becomes the cell's drawing origin.
    DrawImageInCell(painter, images_.Image(cell.item->text, imageFolder_), cell, ox_ + dx,
                    oy_ + dy);
}

void BoardPainter::DrawDrag(QPainter& painter) {
    const int kind = model_.DragKind();
    // The offset is the pointer movement since the press. Row drags keep only its vertical part
    // and column drags only its horizontal part.
    float dx = static_cast<float>(model_.DragPoint().x() - model_.PressPoint().x());
    float dy = static_cast<float>(model_.DragPoint().y() - model_.PressPoint().y());
    if (kind == BoardModel::DragRows)
        dx = 0;
    if (kind == BoardModel::DragColumns)
        dy = 0;
    for (const CellRef& cell : model_.Selection()) {
        const QRect r = CellRect(*cell, dx, dy);
        FillBox(painter, r.left(), r.top(), r.right() + 1, r.bottom() + 1, BoardColors::Dragged);
        DrawCellContent(painter, *cell, BoardColors::Ink, dx, dy);
    }
    // The band is shown only after the drag has actually moved along its own axis, and only while
    // the model reports the band as visible.
    const bool moved =
        (kind == BoardModel::DragRows && dy != 0) || (kind == BoardModel::DragColumns && dx != 0);
    if (!moved || !model_.InsertionBandVisible())
        return;
    const TableLayout& layout = model_.Layout();
    const int k = static_cast<int>(BandHalfWidth * bandScale_);
    const int c = static_cast<int>(model_.DropLineCoordinate());
    const int boundary = model_.DropBoundary();
    const int count = kind == BoardModel::DragRows ? layout.rows : layout.columns;
    int from = c - k;
    int to = c + k;
    // The band is 2k wide and centred on the drop line, but it is kept inside the board at the
    // first and last boundaries. For example, with bandScale 1.5 we get k = 9, and a line at 120
    // gives 111 to 129 in the interior, 120 to 138 at boundary 0, or 102 to 120 at the last
    // boundary.
    if (boundary == 0) {
        from = c;
        to = c + 2 * k;
    } else if (boundary == count) {
        from = c - 2 * k;
        to = c;
    }
    const int left = static_cast<int>(ox_);
    const int top = static_cast<int>(oy_);
    const int right = static_cast<int>(ox_ + layout.width);
    const int bottom = static_cast<int>(oy_ + layout.height);
    // The band spans the board's full width for row drags and its full height for column drags.
    if (kind == BoardModel::DragRows)
        FillBox(painter, left, from, right, to, BoardColors::InsertionBand);
    else
        FillBox(painter, from, top, to, bottom, BoardColors::InsertionBand);
}
