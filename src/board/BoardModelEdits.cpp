// The structure edits of BoardModel.
#include "board/BoardMessages.h"
#include "board/BoardModel.h"

#include "app/platform/Prompter.h"

#include <algorithm>
#include <climits>
#include <set>

namespace {

// Intervals are half-open, [a0, a1) and [b0, b1). They overlap only when each starts before the
// other ends, so [0, 2) and [2, 3) merely touch and give false.
bool Overlaps(int a0, int a1, int b0, int b1) {
    return a0 < b1 && b0 < a1;
}

// Removes, along one axis, the grid lines that lie strictly between two consecutive cell edges:
// spans crossing a gap shrink by it, cells after it move back by it.
void CompactAxis(std::vector<CellRef>& cells, int TableCell::*start, int TableCell::*span,
                 int TableItem::*itemSpan, int& count) {
    // Collects every start and end line that any cell uses; the set sorts them and drops repeats.
    // Lines before the first or after the last are never touched here.
    std::set<int> lineSet;
    for (const CellRef& cell : cells) {
        lineSet.insert((*cell).*start);
        lineSet.insert((*cell).*start + (*cell).*span);
    }
    std::vector<int> lines(lineSet.begin(), lineSet.end());
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const int b = lines[i + 1];
        const int gap = b - lines[i] - 1;
        if (gap <= 0)
            continue;
        for (const CellRef& cell : cells) {
            TableCell& c = *cell;
            // A cell that starts before b and ends at or past it covers the whole gap, since no
            // used line lies inside it. The item's span is set together with the cell's so both
            // stay equal.
            if (c.*start < b && c.*start + c.*span >= b)
                c.*span = (*c.item).*itemSpan = c.*span - gap;
            else if (c.*start >= b)
                c.*start -= gap;
        }
        // Later lines move back by the same gap, so the next comparisons use the already compacted
        // coordinates.
        for (size_t j = i + 1; j < lines.size(); ++j)
            lines[j] -= gap;
        // count drops by the number of lines removed in this gap.
        count -= gap;
    }
}

} // namespace

// Drops the selection, the drop targets and the current cell. The definition edits below call it
// before Refit(true).
void BoardModel::ClearEditState() {
    selection_.clear();
    dropTargets_.clear();
    current_.reset();
}

// Linear search that compares handles with ==, so a cell counts as selected only through its own
// handle.
bool BoardModel::IsSelected(const CellRef& cell) const {
    return std::find(selection_.begin(), selection_.end(), cell) != selection_.end();
}

// Erases every entry equal to the handle; a handle not in the layout leaves it unchanged.
void BoardModel::RemoveFromLayout(const CellRef& cell) {
    layout_.cells.erase(std::remove(layout_.cells.begin(), layout_.cells.end(), cell),
                        layout_.cells.end());
}

// Takes long long so callers can pass a count plus one without int overflow. On refusal the
// TooLarge message is shown and nothing changes.
bool BoardModel::GrowAllowed(long long rows, long long columns) {
    if (BoardLimits::GridAllowed(rows, columns))
        return true;
    ShowMessage(BoardMessages::TooLarge);
    return false;
}

void BoardModel::AddLabelledItem(const QString& label, int kind) {
    // Appends a row that holds a label in the first column and a value cell spanning the other
    // columns, so at least two columns are needed.
    const int rows = definition_.rows + 1;
    const int columns = std::max(definition_.columns, 2);
    if (!GrowAllowed(rows, columns))
        return;
    if (definition_.columns > 0) { // mended: no division by a zero column count
        // Keys are row * columns + column, so widening the board re-keys each item with the new
        // stride. Example: going from 1 column to 2, key 2 (row 2, column 0) becomes 0 + 2 * 2 =
        // 4. Spans of existing items are not widened.
        std::map<int, ItemRef> items;
        for (const auto& [key, item] : definition_.items)
            items.emplace(key % definition_.columns + key / definition_.columns * columns, item);
        definition_.items = std::move(items);
    }
    definition_.rows = rows;
    definition_.columns = columns;
    // The label goes at the first column of the new last row and the value right after it, both
    // keyed with the updated rows and columns.
    definition_.items.emplace(columns * (rows - 1), MakeItem(KindString, label));
    auto value = MakeItem(KindString, {}, 1, columns - 1);
    ResetItemKind(kind, value);
    definition_.items.emplace(columns * (rows - 1) + 1, value);
    ClearEditState();
    Refit(true);
}

void BoardModel::AddItemRow(int kind) {
    // Mended: a board without columns gets one, so the new item has a span of at least 1.
    const int columns = std::max(definition_.columns, 1);
    const int rows = definition_.rows + 1;
    if (!GrowAllowed(rows, columns))
        return;
    // One item spans every column at the start of the new row.
    auto item = MakeItem(KindString, {}, 1, columns);
    ResetItemKind(kind, item);
    // The key uses the old row count as the new row's index, so it must be computed before rows is
    // stored. Example: 3 rows and 2 columns give key 6, the start of row 3.
    definition_.items.emplace(definition_.rows * columns, item);
    definition_.rows = rows;
    definition_.columns = columns;
    ClearEditState();
    Refit(true);
}

void BoardModel::SplitOrInsertRow(int row, int column, const ItemRef& item) {
    // Keys of definition_ are decoded with the current column count; layout_ is not touched here.
    const int columns = definition_.columns;
    if (!item || columns <= 0)
        return;
    // A multi-row item gives up its last row to a new empty item of the same width, and the grid
    // does not grow. Example: rowspan 3 at row 2 becomes rowspan 2, and the new item lands at row
    // 4.
    if (item->rowspan >= 2) {
        item->rowspan -= 1;
        definition_.items.emplace((row + item->rowspan) * columns + column,
                                  MakeItem(KindString, {}, 1, item->colspan));
        return;
    }
    // Refused silently here; AddLine checks the same limit first and shows the message.
    if (!BoardLimits::GridAllowed(definition_.rows + 1, columns))
        return;
    std::map<int, ItemRef> items;
    std::vector<std::pair<int, ItemRef>> added;
    for (const auto& [key, it] : definition_.items) {
        const int r = key / columns;
        const int c = key % columns;
        // Items that do not cover row keep their column; those starting below it move down one
        // row.
        if (row < r || row >= r + it->rowspan) {
            items.emplace((r > row ? r + 1 : r) * columns + c, it);
        } else if (c == column) {
            items.emplace(r * columns + c, it);
            added.emplace_back((r + 1) * columns + c, MakeItem(KindString, {}, 1, it->colspan));
        } else {
            it->rowspan += 1;
            items.emplace(r * columns + c, it);
        }
    }
    // New items are placed only after the loop. emplace skips a key that is already taken, so a
    // re-keyed item keeps its slot.
    for (auto& [key, it] : added)
        items.emplace(key, it);
    definition_.items = std::move(items);
    definition_.rows += 1;
}

void BoardModel::SplitOrInsertColumn(int row, int column, const ItemRef& item) {
    const int columns = definition_.columns;
    if (!item || columns <= 0)
        return;
    // Example: colspan 3 at column 1 becomes colspan 2, and a new one-column item of the same
    // height is keyed at column 3.
    if (item->colspan >= 2) {
        item->colspan -= 1;
        definition_.items.emplace(row * columns + column + item->colspan,
                                  MakeItem(KindString, {}, item->rowspan, 1));
        return;
    }
    if (!BoardLimits::GridAllowed(definition_.rows, columns + 1))
        return;
    const int wider = columns + 1;
    std::map<int, ItemRef> items;
    std::vector<std::pair<int, ItemRef>> added;
    for (const auto& [key, it] : definition_.items) {
        const int r = key / columns;
        const int c = key % columns;
        // Every item is re-keyed with the wider stride even when it does not move. Example: with 3
        // columns, inserting after column 0 turns key 4 (row 1, column 1) into 1 * 4 + 2 = 6.
        if (column < c || column >= c + it->colspan) {
            items.emplace(r * wider + (c > column ? c + 1 : c), it);
        } else if (r == row) {
            items.emplace(r * wider + c, it);
            added.emplace_back(r * wider + c + 1, MakeItem(KindString, {}, it->rowspan, 1));
        } else {
            it->colspan += 1;
            items.emplace(r * wider + c, it);
        }
    }
    for (auto& [key, it] : added)
        items.emplace(key, it);
    definition_.items = std::move(items);
    definition_.columns = wider;
}

void BoardModel::AddLine() {
    // Targets the selected cells, which must all start on one row. With no selection it targets
    // every cell touching the bottom of the layout.
    std::vector<CellRef> cells;
    if (!selection_.empty()) {
        for (const CellRef& cell : selection_) {
            if (cell->row != selection_.front()->row) {
                ShowMessage(BoardMessages::SameRow);
                return;
            }
        }
        cells = selection_;
    } else {
        for (const CellRef& cell : layout_.cells) {
            if (cell->row + cell->rowspan == layout_.rows)
                cells.push_back(cell);
        }
    }
    // At most one grid row is inserted: the later cells of the row are split back.
    if (!cells.empty() &&
        !GrowAllowed(static_cast<long long>(definition_.rows) + 1, definition_.columns))
        return;
    // Cell rows and columns are read from layout_, which SplitOrInsertRow does not change, so each
    // call still sees the row as it was before the first insertion. With no target cells only
    // ClearEditState and Refit run.
    for (const CellRef& cell : cells)
        SplitOrInsertRow(cell->row, cell->column, cell->item);
    ClearEditState();
    Refit(true);
}

void BoardModel::AddColumn() {
    // Mirrors AddLine across columns: the selection must share one starting column, or with no
    // selection the cells touching the right edge are used.
    std::vector<CellRef> cells;
    if (!selection_.empty()) {
        for (const CellRef& cell : selection_) {
            if (cell->column != selection_.front()->column) {
                ShowMessage(BoardMessages::SameColumn);
                return;
            }
        }
        cells = selection_;
    } else {
        for (const CellRef& cell : layout_.cells) {
            if (cell->column + cell->colspan == layout_.columns)
                cells.push_back(cell);
        }
    }
    if (!cells.empty() &&
        !GrowAllowed(definition_.rows, static_cast<long long>(definition_.columns) + 1))
        return;
    for (const CellRef& cell : cells)
        SplitOrInsertColumn(cell->row, cell->column, cell->item);
    ClearEditState();
    Refit(true);
}

bool BoardModel::SelectionIsClosed() const {
    // True only for a non-empty selection whose bounding box, in grid units, holds no unselected
    // cell. Example: selecting (0,0) and (0,2) with (0,1) unselected gives columns [0, 3), which
    // overlaps (0,1), so the result is false.
    if (selection_.empty())
        return false;
    int r0 = INT_MAX, r1 = INT_MIN, c0 = INT_MAX, c1 = INT_MIN;
    for (const CellRef& cell : selection_) {
        if (std::find(layout_.cells.begin(), layout_.cells.end(), cell) == layout_.cells.end())
            return false; // a stale handle
        r0 = std::min(r0, cell->row);
        r1 = std::max(r1, cell->row + cell->rowspan);
        c0 = std::min(c0, cell->column);
        c1 = std::max(c1, cell->column + cell->colspan);
    }
    for (const CellRef& cell : layout_.cells) {
        if (!IsSelected(cell) && Overlaps(cell->row, cell->row + cell->rowspan, r0, r1) &&
            Overlaps(cell->column, cell->column + cell->colspan, c0, c1))
            return false;
    }
    return true;
}

void BoardModel::MergeCells() {
    // Refused as well (nearest message) when the selection is not a closed block: a cell that
    // is not selected lies inside its bounding box, which the merged cell would overlap.
    if (selection_.size() < 2 || !SelectionIsClosed()) {
        ShowMessage(BoardMessages::TwoOrMore);
        return;
    }
    CellRef anchor;
    // When a selected cell starts at the box's top-left corner it becomes the anchor, since it
    // passes the test against any other selected cell.
    for (const CellRef& cell : selection_) {
        if (!anchor || (cell->row <= anchor->row && cell->column <= anchor->column))
            anchor = cell;
    }
    // The anchor's spans grow to reach the furthest bottom and right edges. Example: an anchor at
    // row 1 with rowspan 1 and a cell at row 2 with rowspan 2 give rows = 2 + 2 - 1 = 3.
    int rows = anchor->rowspan;
    int cols = anchor->colspan;
    for (const CellRef& cell : selection_) {
        // A folder or file name role on an item that is merged away moves to the anchor's item.
        if (cell->item == folderItem_)
            folderItem_ = anchor->item;
        if (cell->item == fileItem_)
            fileItem_ = anchor->item;
        if (cell == anchor)
            continue;
        RemoveFromLayout(cell);
        rows = std::max(rows, cell->row + cell->rowspan - anchor->row);
        cols = std::max(cols, cell->column + cell->colspan - anchor->column);
    }
    anchor->rowspan = anchor->item->rowspan = rows;
    anchor->colspan = anchor->item->colspan = cols;
    // Removing the other cells can leave grid lines that no cell edge uses; compaction drops them.
    CompactGrid();
    // selection_ keeps the removed handles; SelectionIsClosed treats handles that are no longer
    // laid out as not closed.
    dropTargets_.clear();
    current_.reset();
    // Edits made on layout_ are written back with SyncDefinition and refitted with Refit(false),
    // unlike the definition edits above.
    SyncDefinition();
    Refit(false);
}

void BoardModel::DeleteCells() {
    // Checks run in order: nothing selected, every cell selected, the folder name cell, the file
    // name cell. Only then are the cells removed and their space filled by stretching neighbours.
    if (selection_.empty()) {
        ShowMessage(BoardMessages::SelectCells);
        return;
    }
    const bool everything = std::all_of(layout_.cells.begin(), layout_.cells.end(),
                                        [&](const CellRef& cell) { return IsSelected(cell); });
    if (everything) {
        ShowMessage(BoardMessages::NotAllCells);
        return;
    }
    for (const CellRef& cell : selection_) {
        if (folderItem_ && cell->item == folderItem_) {
            ShowMessage(BoardMessages::FolderCellDelete);
            return;
        }
    }
    for (const CellRef& cell : selection_) {
        if (fileItem_ && cell->item == fileItem_) {
            ShowMessage(BoardMessages::FileCellDelete);
            return;
        }
    }
    for (const CellRef& cell : selection_)
        RemoveFromLayout(cell);
    FillGaps();
}

void BoardModel::FillGaps() {
    // Each cell first stretches sideways, then vertically, to meet its nearest neighbours that
    // share its rows or columns, or the layout edge. Example: in a 4-column row with cells [0, 1)
    // and [3, 4) after [1, 3) was deleted, the first cell finds left 0 and right 3 and grows to
    // colspan 3. The second then finds left 3 and stays. Cells earlier in layout order grow first.
    for (const CellRef& s : layout_.cells) {
        int right = layout_.columns;
        int left = 0;
        for (const CellRef& t : layout_.cells) {
            if (t == s || !Overlaps(s->row, s->row + s->rowspan, t->row, t->row + t->rowspan))
                continue;
            // Only cells wholly right of s count for right, and only cells wholly left of it count
            // for left.
            if (t->column < right && t->column >= s->column + s->colspan)
                right = t->column;
            if (t->column + t->colspan > left && t->column + t->colspan <= s->column)
                left = t->column + t->colspan;
        }
        if (left < s->column || s->column + s->colspan < right) {
            s->column = left;
            s->colspan = s->item->colspan = right - left;
        }
    }
    // The same pass runs vertically over cells sharing columns, using the already widened cells.
    for (const CellRef& s : layout_.cells) {
        int bottom = layout_.rows;
        int top = 0;
        for (const CellRef& t : layout_.cells) {
            if (t == s ||
                !Overlaps(s->column, s->column + s->colspan, t->column, t->column + t->colspan))
                continue;
            if (t->row < bottom && t->row >= s->row + s->rowspan)
                bottom = t->row;
            if (t->row + t->rowspan > top && t->row + t->rowspan <= s->row)
                top = t->row + t->rowspan;
        }
        if (top < s->row || s->row + s->rowspan < bottom) {
            s->row = top;
            s->rowspan = s->item->rowspan = bottom - top;
        }
    }
    CompactGrid();
    dropTargets_.clear();
    current_.reset();
    SyncDefinition();
    Refit(false);
}

void BoardModel::CompactGrid() {
    // Rows are compacted first, then columns, each against its own layout counter.
    CompactAxis(layout_.cells, &TableCell::row, &TableCell::rowspan, &TableItem::rowspan,
                layout_.rows);
    CompactAxis(layout_.cells, &TableCell::column, &TableCell::colspan, &TableItem::colspan,
                layout_.columns);
}

void BoardModel::DeleteRows(const std::vector<int>& rows) {
    // Mended: indices outside the grid, and repeated ones, are skipped (each would otherwise
    // shrink the grid under cells that stay).
    const std::set<int> unique(rows.begin(), rows.end());
    // Rows are removed highest index first, so removing a row never shifts a row still to be
    // removed. Example: {1, 3} removes row 3, then row 1.
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
        const int r = *it;
        if (r < 0 || r >= layout_.rows)
            continue;
        std::vector<CellRef> kept;
        for (const CellRef& cell : layout_.cells) {
            // A cell starting on the row is dropped whole, even when it spans more rows. A cell
            // starting above and covering the row loses one row, and cells below move up.
            if (cell->row == r)
                continue;
            if (cell->row < r && r < cell->row + cell->rowspan)
                cell->rowspan = cell->item->rowspan = cell->rowspan - 1;
            else if (cell->row > r)
                cell->row -= 1;
            kept.push_back(cell);
        }
        layout_.cells = std::move(kept);
        layout_.rows -= 1;
    }
    ClearEditState();
    SyncDefinition();
    Refit(false);
}

void BoardModel::SetSelectionKind(int kind, const QString& imageName, double imageWidth,
                                  double imageHeight) {
    std::vector<CellRef> cells = selection_;
    // For the image kind with no selection, the current cell is used.
    if (kind == KindImage && cells.empty() && current_)
        cells.push_back(current_);
    for (const CellRef& cell : cells) {
        TableItem& item = *cell->item;
        // Cells already of the kind keep their text and params.
        if (item.kind == kind)
            continue;
        item.kind = kind;
        // Each new kind starts from fixed params and text. For an image the size is written with
        // one decimal, so 1 and 1 give "1.0x1.0".
        switch (kind) {
        case KindDate:
            item.params = {QStringLiteral("yyyy.MM.dd"), QStringLiteral("N")};
            item.text = FormatToday(item.params[0]);
            break;
        case KindImage:
            item.params = {QString::asprintf("%.1fx%.1f", imageWidth, imageHeight)};
            item.text = imageName;
            break;
        case KindGps:
            item.params = {QStringLiteral("WGS84")};
            item.text = QStringLiteral("0, 0");
            break;
        case KindFormula:
            item.params = {QString(), QStringLiteral("4")};
            item.text.clear();
            break;
        case KindNumber:
            item.params.clear();
            item.text = QStringLiteral("0");
            break;
        default:
            item.params.clear();
            item.text.clear();
            break;
        }
    }
    // PruneImageCache runs after every call, even when no cell changed.
    PruneImageCache();
}

bool BoardModel::SetNameCell(ItemRef& role, const QString& noSelectionMessage) {
    // role is folderItem_ or fileItem_, passed by reference. Exactly one non-image cell must be
    // selected, and the message for an empty selection depends on the role.
    if (selection_.empty()) {
        ShowMessage(noSelectionMessage);
        return false;
    }
    if (selection_.size() > 1) {
        ShowMessage(BoardMessages::OneCell);
        return false;
    }
    if (selection_.front()->item->kind == KindImage) {
        ShowMessage(BoardMessages::NoImageCell);
        return false;
    }
    // The item is stored, not the cell. FolderNameKey and FileNameKey then find whichever laid-out
    // cell holds it.
    role = selection_.front()->item;
    Redraw();
    return true;
}

bool BoardModel::SetFolderNameCell() {
    return SetNameCell(folderItem_, BoardMessages::SelectFolderCell);
}

bool BoardModel::SetFileNameCell() {
    return SetNameCell(fileItem_, BoardMessages::SelectFileCell);
}

bool BoardModel::SelectFolderNameKey(int key) {
    // Takes the item of the first cell whose key matches. With no match the role is cleared and
    // false is returned.
    for (const CellRef& cell : layout_.cells) {
        if (CellKey(*cell) == key) {
            folderItem_ = cell->item;
            return true;
        }
    }
    folderItem_.reset();
    return false;
}

int BoardModel::FolderNameKey() const {
    for (const CellRef& cell : layout_.cells) {
        // The role check keeps an empty role from matching a cell. -1 means there is no role or no
        // laid-out cell holds its item.
        if (folderItem_ && cell->item == folderItem_)
            return CellKey(*cell);
    }
    return -1;
}

int BoardModel::FileNameKey() const {
    for (const CellRef& cell : layout_.cells) {
        if (fileItem_ && cell->item == fileItem_)
            return CellKey(*cell);
    }
    return -1;
}
