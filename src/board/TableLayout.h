#pragma once

#include "board/TableItem.h"

#include <memory>
#include <vector>

// One laid-out item: its grid position and spans, its rectangle relative to the
// board's top-left corner, and the size its content measured.
struct TableCell {
    ItemRef item;
    int row = 0;
    int column = 0;
    int rowspan = 1; // kept equal to the item's by every edit
    int colspan = 1;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float naturalWidth = 0;
    float naturalHeight = 0;
};

// A counted handle to a laid-out cell; two handles are the same cell when they hold the same
// pointer, and two cells hold the same item when their item pointers are equal.
using CellRef = std::shared_ptr<TableCell>;

// The grid as computed from a definition (algorithm in BoardLayout.h).
struct TableLayout {
    int rows = 0;
    int columns = 0;
    std::vector<float> columnRight; // x of each column's right edge, from the board's left edge
    std::vector<float> rowBottom;   // y of each row's bottom edge, from the board's top edge
    std::vector<CellRef> cells;     // in key order after a layout
    float width = 0;                // last column's right edge (0 without cells)
    float height = 0;               // last row's bottom edge (0 without cells)
};

// A copy of the layout: rows, columns, edges and the list of handles; the cells are shared.
inline TableLayout CopyLayout(const TableLayout& layout) {
    return layout;
}
