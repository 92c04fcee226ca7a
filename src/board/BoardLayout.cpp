/*
 * Computes the board geometry from a definition. Each item becomes a TableCell with a natural size
 * taken from its text lines or its image parameter. Column right edges and row bottom edges are
 * then pushed outward until every cell fits its span, and each cell takes its position and size
 * from those edges. Formula items are reformatted before they are measured, with one FormulaBudget
 * for the whole build. Every size scales with s, so the same code serves the window and photos.
 */
#include "board/BoardLayout.h"

#include "board/BoardText.h"
#include "board/Formula.h"

#include <algorithm>

using namespace LayoutConstants;

namespace {
// The cap is in units of s: an image side can be at most 1000 s.
constexpr double MaxImageUnits = 1000;
}

void MeasureText(const QString& text, float s, TextMeasurer& measurer, const BoardFont& font,
                 QSizeF& size) {
    const QStringList lines = SplitText(text, u"//");
    if (lines.isEmpty())
        return;
    const float pad = TextPadFactor * s;
    float width = static_cast<float>(size.width());
    float total = pad;
    for (const QString& line : lines) {
        const QSizeF extent = measurer.LineSize(line, font);
        width = std::max(width, static_cast<float>(extent.width()) + pad);
        total += static_cast<float>(extent.height());
    }
    size.setWidth(width);
    size.setHeight(std::max(static_cast<float>(size.height()), total));
}

void MeasureImage(const TableItem& item, float s, QSizeF& size) {
    if (item.params.isEmpty())
        return;
    // Only a parameter with exactly one "x" is used; "3" or "3x4x5" leaves the size unchanged.
    const QStringList pieces = SplitText(item.params[0], u"x");
    if (pieces.size() != 2)
        return;
    // A junk size cannot make a cell larger than a thousand font sizes.
    const double a = std::min(LeadingDouble(pieces[0], true), MaxImageUnits);
    const double b = std::min(LeadingDouble(pieces[1], true), MaxImageUnits);
    // Because of the max with the current size, a small image never goes below the minimum cell.
    // At s = 21, "2x1" gives a width of 44 and keeps the height of 33.6.
    size.setWidth(std::max(size.width(), a * s + 2));
    size.setHeight(std::max(size.height(), b * s + 2));
}

void BuildLayout(const BoardDefinition& definition, TextMeasurer& measurer, const BoardFont& font,
                 float s, TableLayout& layout) {
    // Negative counts become 0, and every edge starts at 0.
    layout.rows = std::max(0, definition.rows);
    layout.columns = std::max(0, definition.columns);
    layout.columnRight.assign(layout.columns, 0.0f);
    layout.rowBottom.assign(layout.rows, 0.0f);
    layout.cells.clear();
    layout.width = layout.height = 0;
    if (layout.rows == 0 || layout.columns == 0)
        return; // no division by a zero column count

    const float m = MinCellFactor * s;
    FormulaBudget budget;
    for (const auto& [key, item] : definition.items) {
        // Null items and negative keys produce no cell.
        if (!item || key < 0)
            continue;
        // The key is decoded with the layout's column count: with 5 columns, key 12 is row 2,
        // column 2.
        const int row = key / layout.columns;
        const int column = key % layout.columns;
        if (row >= layout.rows)
            continue;
        // Spans outside the grid cannot be laid out (their edges do not exist).
        if (item->rowspan < 1 || item->colspan < 1 ||
            static_cast<long long>(row) + item->rowspan > layout.rows ||
            static_cast<long long>(column) + item->colspan > layout.columns)
            continue;
        QSizeF natural(m, m);
        switch (item->kind) {
        case KindString:
        case KindDate:
        case KindGps:
        case KindNumber:
            MeasureText(item->text, s, measurer, font, natural);
            break;
        case KindFormula: {
            // FormatFormula rewrites item->text before it is measured, so the size is that of the
            // formatted text; the visited set starts with the item itself.
            FormulaVisited visited{item.get()};
            FormatFormula(*item, definition, visited, &budget);
            MeasureText(item->text, s, measurer, font, natural);
            break;
        }
        case KindImage:
            MeasureImage(*item, s, natural);
            break;
        default:
            break;
        }
        // The cell holds the same item handle as the definition, so edits through the cell also
        // reach the definition's item.
        auto cell = std::make_shared<TableCell>();
        cell->item = item;
        cell->row = row;
        cell->column = column;
        cell->rowspan = item->rowspan;
        cell->colspan = item->colspan;
        cell->naturalWidth = static_cast<float>(natural.width());
        cell->naturalHeight = static_cast<float>(natural.height());
        cell->width = cell->naturalWidth;
        cell->height = cell->naturalHeight;
        layout.cells.push_back(cell);
    }

    std::vector<float>& right = layout.columnRight;
    std::vector<float>& bottom = layout.rowBottom;
    // Every constraint pushes a later edge past an earlier one, so the passes converge; an edge
    // counts as moved only when its value grows, and the pass count is capped all the same so
    // that float rounding on absurd sizes cannot keep the loop going.
    const int maxPasses = 2 * (layout.rows + layout.columns) + 8;
    for (int pass = 0; pass < maxPasses; ++pass) {
        int moved = 0;
        for (const CellRef& cell : layout.cells) {
            // A cell's left and top edges are the right and bottom edges of the column and row
            // before it, or 0 in the first column or row.
            const float left = cell->column == 0 ? 0.0f : right[cell->column - 1];
            const float top = cell->row == 0 ? 0.0f : bottom[cell->row - 1];
            float& r = right[cell->column + cell->colspan - 1];
            // Only the last column of a span is pushed. For example, with edges [34, 68], a
            // two-column cell of natural width 100 sets the second edge to 100.
            if (cell->naturalWidth > r - left + Tolerance) {
                const float value = left + cell->naturalWidth;
                if (value > r) {
                    r = value;
                    ++moved;
                }
            }
            float& b = bottom[cell->row + cell->rowspan - 1];
            if (cell->naturalHeight > b - top + Tolerance) {
                const float value = top + cell->naturalHeight;
                if (value > b) {
                    b = value;
                    ++moved;
                }
            }
        }
        // When cells exist, the first pass always moves some edge, because each natural size is at
        // least m and every edge starts at 0. The ordering fix below therefore runs at least once.
        if (moved == 0)
            break;
        // An edge that is not past its predecessor is placed m beyond it. A column that no cell
        // ends in thus keeps the minimum width instead of width 0 or a negative one.
        for (int c = 1; c < layout.columns; ++c) {
            if (right[c - 1] + Tolerance > right[c])
                right[c] = right[c - 1] + m;
        }
        for (int r = 1; r < layout.rows; ++r) {
            if (bottom[r - 1] + Tolerance > bottom[r])
                bottom[r] = bottom[r - 1] + m;
        }
    }

    // Sizes come from the shared edges, so every cell ending in one column has the same right
    // edge, whatever its natural width.
    for (const CellRef& cell : layout.cells) {
        cell->x = cell->column == 0 ? 0.0f : right[cell->column - 1];
        cell->y = cell->row == 0 ? 0.0f : bottom[cell->row - 1];
        cell->width = right[cell->column + cell->colspan - 1] - cell->x;
        cell->height = bottom[cell->row + cell->rowspan - 1] - cell->y;
    }
    if (!layout.cells.empty()) {
        layout.width = right.back();
        layout.height = bottom.back();
    }
}
