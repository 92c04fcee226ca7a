// The mouse and keyboard gestures of BoardModel.
#include "board/BoardMessages.h"
#include "board/BoardModel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace {

// Half-open bounds in grid units. The start values let the first cell set every side; an empty
// list leaves them as they are.
struct Block {
    int r0 = INT_MAX, r1 = INT_MIN, c0 = INT_MAX, c1 = INT_MIN;
};

Block BoundingBlock(const std::vector<CellRef>& cells) {
    Block b;
    for (const CellRef& cell : cells) {
        b.r0 = std::min(b.r0, cell->row);
        b.r1 = std::max(b.r1, cell->row + cell->rowspan);
        b.c0 = std::min(b.c0, cell->column);
        b.c1 = std::max(b.c1, cell->column + cell->colspan);
    }
    return b;
}

void AddBounds(const TableCell& cell, std::set<int>& rows, std::set<int>& columns) {
    // The sets collect the distinct grid lines a group of cells uses; UpdateBlockDrag compares
    // their sizes and maps them pairwise.
    rows.insert(cell.row);
    rows.insert(cell.row + cell.rowspan);
    columns.insert(cell.column);
    columns.insert(cell.column + cell.colspan);
}

// A value maps to the element at the same index of the other list; others stay.
int MapBound(int value, const std::vector<int>& from, const std::vector<int>& to) {
    // Example: from {0, 2, 3} and to {4, 5, 7} map 2 to 5 and leave 1 as 1.
    const auto it = std::find(from.begin(), from.end(), value);
    if (it == from.end())
        return value;
    return to[it - from.begin()];
}

bool Pickable(const TableCell& cell) {
    // Only string, formula and number cells can be picked in reference mode.
    const int kind = cell.item->kind;
    return kind == KindString || kind == KindFormula || kind == KindNumber;
}

} // namespace

CellRef BoardModel::HitTest(float x, float y, const CellRef& hint) const {
    // Cell rectangles are shifted by the origin offsets and tested with strict bounds, so a point
    // exactly on an edge hits nothing. The hint is tried first so it wins where cells overlap;
    // otherwise the first matching cell in layout order is returned, or an empty handle.
    auto contains = [&](const CellRef& cell) {
        return cell->x + originLeft_ < x && x < cell->x + cell->width + originLeft_ &&
               cell->y + originTop_ < y && y < cell->y + cell->height + originTop_;
    };
    if (hint && contains(hint))
        return hint;
    for (const CellRef& cell : layout_.cells) {
        if (cell != hint && contains(cell))
            return cell;
    }
    return {};
}

void BoardModel::LeftButtonDown(float x, float y) {
    if (layout_.cells.empty())
        return;
    const CellRef previous = current_;
    // In reference mode the press only chooses the cell to pick on release: a pickable cell other
    // than the current one. Missing such a cell clears the current cell and press state and
    // reports OnPickOutside.
    if (referenceMode_) {
        const CellRef hit = HitTest(x, y);
        hovered_.reset();
        if (hit && hit != current_ && Pickable(*hit))
            hovered_ = hit;
        if (!hovered_) {
            dragging_ = false;
            pressKind_ = 0;
            current_.reset();
            pressPoint_ = QPointF(x, y);
            if (events_)
                events_->OnPickOutside();
        }
        Redraw();
        return;
    }
    // pressKind_ 1 marks a press on a cell; LeftButtonUp and UpdateDrag act only on such presses.
    dragging_ = false;
    pressKind_ = 0;
    current_.reset();
    pressPoint_ = QPointF(x, y);
    // The previous current cell is the hint, so it stays current where cells overlap.
    if (const CellRef hit = HitTest(x, y, previous)) {
        pressKind_ = 1;
        current_ = hit;
    }
    // The flag tells the listener whether the press missed every cell.
    if (previous && events_)
        events_->OnLeaveCell(previous, !current_);
    // In arrange mode, a press on a selected cell starts a drag, a press on another cell selects
    // it alone, and a press outside clears the selection.
    if (arrangeMode_) {
        if (current_ && IsSelected(current_)) {
            dragging_ = true;
            dragPoint_ = QPointF(x, y);
        } else if (current_) {
            selection_ = {current_};
            dropTargets_.clear();
        } else {
            selection_.clear();
            dropTargets_.clear();
        }
    }
    Redraw();
}

void BoardModel::MouseMove(float x, float y) {
    // With no selection there is no band, so a press in arrange mode must have selected a cell
    // first.
    if (layout_.cells.empty() || selection_.empty())
        return;
    if (dragging_) {
        dragPoint_ = QPointF(x, y);
        UpdateDrag();
        Redraw();
        return;
    }
    // Rubber band from the press point, grown until it holds whole cells.
    float left = std::min<float>(pressPoint_.x(), x), right = std::max<float>(pressPoint_.x(), x);
    float top = std::min<float>(pressPoint_.y(), y), bottom = std::max<float>(pressPoint_.y(), y);
    selection_.clear();
    float bl = x, br = x, bt = y, bb = y;
    // Each pass grows the box to the edges of every cell it intersects and stops once a pass adds
    // nothing, so the box ends up holding only whole cells. Example: dragging from cell A into
    // cell B also draws in a tall cell beside them that the box overlaps, then any cell that one
    // overlaps.
    while (true) {
        bool moved = false;
        for (const CellRef& cell : layout_.cells) {
            const float cl = cell->x + originLeft_, cr = cell->x + cell->width + originLeft_;
            const float ct = cell->y + originTop_, cb = cell->y + cell->height + originTop_;
            // The tests are strict, so a cell that only touches the box is not drawn in.
            if (cr > left && cl < right && cb > top && ct < bottom) {
                if (cl < bl) {
                    bl = cl;
                    moved = true;
                }
                if (cr > br) {
                    br = cr;
                    moved = true;
                }
                if (ct < bt) {
                    bt = ct;
                    moved = true;
                }
                if (cb > bb) {
                    bb = cb;
                    moved = true;
                }
            }
        }
        if (!moved)
            break;
        left = bl;
        right = br;
        top = bt;
        bottom = bb;
    }
    // Only cells fully inside the final box are selected.
    for (const CellRef& cell : layout_.cells) {
        const float cl = cell->x + originLeft_, cr = cell->x + cell->width + originLeft_;
        const float ct = cell->y + originTop_, cb = cell->y + cell->height + originTop_;
        if (cl >= left && cr <= right && ct >= top && cb <= bottom)
            selection_.push_back(cell);
    }
    Redraw();
}

void BoardModel::LeftButtonUp(float x, float y) {
    // A release in reference mode picks the hovered cell.
    if (referenceMode_ && hovered_) {
        if (events_)
            events_->OnPickCell(hovered_);
        Redraw();
        return;
    }
    // A press that missed every cell does nothing on release.
    if (pressKind_ == 0)
        return;
    if (dragging_) {
        dragPoint_ = QPointF(x, y);
        UpdateDrag();
        DropSelection();
        current_.reset();
    } else if (arrangeMode_) {
        // A selection covering every cell is dropped on release instead of being reported.
        const bool everything = std::all_of(layout_.cells.begin(), layout_.cells.end(),
                                            [&](const CellRef& cell) { return IsSelected(cell); });
        if (everything) {
            selection_.clear();
            current_.reset();
        } else if (events_) {
            events_->OnSelectCells(selection_);
        }
    } else if (current_ && events_) {
        events_->OnEditCell(current_);
    }
    pressKind_ = 0;
    dragging_ = false;
    // -1 marks that there is no drop boundary and no range.
    dropBoundary_ = dropRangeBegin_ = dropRangeEnd_ = -1;
    Redraw();
}

void BoardModel::RightButtonDown() {
    selection_.clear();
    dropTargets_.clear();
    // true reports that no cell is current any more.
    if (current_ && events_)
        events_->OnLeaveCell(current_, true);
    current_.reset();
    Redraw();
}

void BoardModel::DoubleClick() {
    if (!selection_.empty())
        EditSelectedItems();
}

void BoardModel::SelectPreviousCell() {
    StepCurrentCell(-1);
}

void BoardModel::SelectNextCell() {
    StepCurrentCell(+1);
}

void BoardModel::StepCurrentCell(int step) {
    if (!current_)
        return;
    const auto& cells = layout_.cells;
    CellRef next;
    if (!cells.empty()) {
        // The current cell is matched by item, so a handle from an earlier layout still finds the
        // cell that now holds that item.
        const auto it = std::find_if(cells.begin(), cells.end(),
                                     [&](const CellRef& c) { return c->item == current_->item; });
        // Adding count keeps the left side of % non-negative. Example: with 5 cells, index 0 with
        // step -1 gives (0 - 1 + 5) % 5 = 4, and index 4 with step +1 gives 0.
        const auto count = static_cast<std::ptrdiff_t>(cells.size());
        // A current cell no longer laid out moves to the first cell going forward and to the
        // last going backward; otherwise the walk wraps around at both ends.
        const std::ptrdiff_t index = it == cells.end()
                                         ? (step > 0 ? 0 : count - 1)
                                         : ((it - cells.begin()) + step + count) % count;
        next = cells[static_cast<size_t>(index)];
    }
    // With an empty layout next stays empty, so the current cell is cleared after OnLeaveCell and
    // nothing is edited.
    if (events_)
        events_->OnLeaveCell(current_, false);
    current_ = next;
    if (current_ && events_)
        events_->OnEditCell(current_);
    Redraw();
}

void BoardModel::UpdateDrag() {
    // Acts only for a drag that began on a cell.
    if (layout_.cells.empty() || selection_.empty() || pressKind_ != 1)
        return;
    const Block b = BoundingBlock(selection_);
    // A selection spanning the full width moves whole rows, and one spanning the full height moves
    // whole columns. A selection covering the whole grid is treated as rows; anything else moves
    // as a block.
    if (b.c1 - b.c0 == layout_.columns) {
        dragKind_ = DragRows;
        ComputeDropBoundary();
    } else if (b.r1 - b.r0 == layout_.rows) {
        dragKind_ = DragColumns;
        ComputeDropBoundary();
    } else {
        dragKind_ = DragBlock;
        UpdateBlockDrag(b.r0, b.r1, b.c0, b.c1);
    }
}

bool BoardModel::AnyCellCrossesRowLine(int line) const {
    return std::any_of(layout_.cells.begin(), layout_.cells.end(), [&](const CellRef& c) {
        // A line strictly inside a cell's span crosses it; a cell that starts or ends on the line
        // does not.
        return c->row < line && line < c->row + c->rowspan;
    });
}

bool BoardModel::AnyCellCrossesColumnLine(int line) const {
    return std::any_of(layout_.cells.begin(), layout_.cells.end(), [&](const CellRef& c) {
        return c->column < line && line < c->column + c->colspan;
    });
}

void BoardModel::ComputeDropBoundary() {
    dropBoundary_ = -1;
    const Block b = BoundingBlock(selection_);
    const bool rows = dragKind_ == DragRows;
    const float delta = rows ? dragPoint_.y() - pressPoint_.y() : dragPoint_.x() - pressPoint_.x();
    // The range is set even when no boundary is found, so InsertionBandVisible can compare against
    // it.
    dropRangeBegin_ = rows ? b.r0 : b.c0;
    dropRangeEnd_ = rows ? b.r1 : b.c1;
    if (delta == 0)
        return; // the drawing computes no boundary for an unmoved drag either
    const int count = rows ? layout_.rows : layout_.columns;
    const std::vector<float>& edges = rows ? layout_.rowBottom : layout_.columnRight;
    const float origin = rows ? originTop_ : originLeft_;
    const float point = rows ? dragPoint_.y() : dragPoint_.x();
    int best = -1;
    float bestDistance = 0;
    for (int i = 0; i <= count && i <= static_cast<int>(edges.size()); ++i) {
        const float at = origin + (i == 0 ? 0.0f : edges[i - 1]);
        const float distance = std::fabs(point - at);
        // The nearest line wins; on a tie the lower index stays.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return;
    if (best != count) {
        long long span = 0;
        for (const CellRef& cell : layout_.cells) {
            if ((rows ? cell->row : cell->column) == best)
                span += rows ? cell->colspan : cell->rowspan;
        }
        const int across = rows ? layout_.columns : layout_.rows;
        // Added: no cell may cross the line (a loaded board may hold overlapping cells).
        if (span != across || (rows ? AnyCellCrossesRowLine(best) : AnyCellCrossesColumnLine(best)))
            return;
    }
    dropBoundary_ = best;
}

bool BoardModel::InsertionBandVisible() const {
    // The band shows only outside the selection's own range. A boundary on or inside that range
    // moves nothing, and DropSelection refuses it too.
    return dragging_ && (dragKind_ == DragRows || dragKind_ == DragColumns) && dropBoundary_ >= 0 &&
           (dropBoundary_ < dropRangeBegin_ || dropBoundary_ > dropRangeEnd_);
}

float BoardModel::DropLineCoordinate() const {
    if (dropBoundary_ < 0)
        return 0;
    const bool rows = dragKind_ == DragRows;
    const std::vector<float>& edges = rows ? layout_.rowBottom : layout_.columnRight;
    const float origin = rows ? originTop_ : originLeft_;
    // Boundary 0, or one past the known edges, draws at the origin; any other boundary draws at
    // the far edge of the row or column before it.
    if (dropBoundary_ == 0 || dropBoundary_ > static_cast<int>(edges.size()))
        return origin;
    return origin + edges[dropBoundary_ - 1];
}

void BoardModel::UpdateBlockDrag(int r0, int /*r1*/, int c0, int /*c1*/) {
    dropTargets_.clear();
    // The selection must hold a cell starting at its top-left corner. The target block is built
    // from the cell under the pointer, and with no such cell there are no targets.
    const auto anchor = std::find_if(selection_.begin(), selection_.end(), [&](const CellRef& c) {
        return c->row == r0 && c->column == c0;
    });
    if (anchor == selection_.end())
        return;
    const CellRef target = HitTest(dragPoint_.x(), dragPoint_.y());
    if (!target)
        return;
    // sr and sc are the selection's distinct row and column lines.
    std::set<int> sr, sc;
    for (const CellRef& cell : selection_)
        AddBounds(*cell, sr, sc);
    std::vector<CellRef> candidates;
    std::set<int> tr, tc;
    // Layout cells at or below and right of the target are added one by one in layout order. Each
    // step tries to form a block with as many lines as the selection.
    for (const CellRef& cell : layout_.cells) {
        if (cell->row < target->row || cell->column < target->column)
            continue;
        candidates.push_back(cell);
        AddBounds(*cell, tr, tc);
        if (tr.size() < sr.size() || tc.size() < sc.size())
            continue;
        // Only the leftmost sc.size() column lines are kept, and cells reaching past the rightmost
        // of them are left out.
        std::set<int> trimmed = tc;
        while (trimmed.size() > sc.size())
            trimmed.erase(std::prev(trimmed.end()));
        const int right = *trimmed.rbegin();
        std::vector<CellRef> block;
        long long area = 0;
        int endRow = target->row + target->rowspan;
        int endColumn = target->column + target->colspan;
        for (const CellRef& c : candidates) {
            if (c->column + c->colspan > right)
                continue;
            block.push_back(c);
            area += static_cast<long long>(c->rowspan) * c->colspan;
            endRow = std::max(endRow, c->row + c->rowspan);
            endColumn = std::max(endColumn, c->column + c->colspan);
        }
        // The block's area must equal its bounding rectangle from the target corner, so it fills a
        // rectangle without holes. Example: cells of 1x2 and 1x1, area 3, inside a 2x2 box fail.
        if (area != static_cast<long long>(endColumn - target->column) * (endRow - target->row))
            continue;
        std::set<int> br, bc;
        for (const CellRef& c : block)
            AddBounds(*c, br, bc);
        // Equal line counts let DropSelection pair the k-th selection line with the k-th target
        // line.
        if (br.size() != sr.size() || bc.size() != sc.size())
            continue;
        // A target box that overlaps the selection box ends the search with no target; boxes that
        // only touch are allowed.
        const bool overlaps = *sr.rbegin() > *br.begin() && *sr.begin() < *br.rbegin() &&
                              *sc.rbegin() > *bc.begin() && *sc.begin() < *bc.rbegin();
        if (overlaps)
            return;
        dropTargets_ = block;
        selRows_.assign(sr.begin(), sr.end());
        selColumns_.assign(sc.begin(), sc.end());
        targetRows_.assign(br.begin(), br.end());
        targetColumns_.assign(bc.begin(), bc.end());
        return;
    }
}

void BoardModel::DropSelection() {
    if (selection_.empty())
        return;
    // Added: a selection with an unselected cell inside its bounding box (not one the rubber
    // band makes) cannot be moved without overlapping cells: nothing is dropped.
    if (!SelectionIsClosed())
        return;
    const Block b = BoundingBlock(selection_);
    bool moved = false;
    if (dragKind_ == DragRows || dragKind_ == DragColumns) {
        const bool rows = dragKind_ == DragRows;
        const int d = dropBoundary_;
        const int s0 = rows ? b.r0 : b.c0;
        const int s1 = rows ? b.r1 : b.c1;
        // d == -1, or a boundary within [s0, s1], leaves everything in place.
        if (d == -1 || (d >= s0 && d <= s1))
            return;
        // position returns a reference to the row or the column field, so changing p moves the
        // cell itself; spans stay as they are.
        auto position = [rows](const CellRef& c) -> int& { return rows ? c->row : c->column; };
        for (const CellRef& cell : layout_.cells) {
            int& p = position(cell);
            const bool selected = IsSelected(cell);
            // Example for rows: selection [1, 3) dropped at d = 5 moves selected rows 1 and 2 by
            // 2, to 3 and 4. Unselected cells starting on rows 3 and 4 move by -2, to 1 and 2.
            if (s0 < d) { // moving down or right
                if (selected)
                    p += d - s1;
                else if (p >= s0 && p <= d - 1)
                    p += s0 - s1;
            } else { // moving up or left
                // Example for rows: selection [3, 5) dropped at d = 1 moves selected cells by -2.
                // Unselected cells starting on rows 1 and 2 move by 2, to 3 and 4.
                if (selected)
                    p += d - s0;
                else if (p >= d && p <= s1 - 1)
                    p += s1 - s0;
            }
        }
        moved = true;
    } else if (dragKind_ == DragBlock) {
        // Needs targets from UpdateBlockDrag and equal line counts on both sides.
        if (dropTargets_.empty() || selRows_.empty() || selColumns_.empty() ||
            targetRows_.empty() || targetColumns_.empty() ||
            selRows_.size() != targetRows_.size() || selColumns_.size() != targetColumns_.size())
            return;
        // Each edge is mapped through the line lists and the spans are rebuilt from the mapped
        // edges; edges missing from the from list stay.
        auto remap = [](const CellRef& cell, const std::vector<int>& fromRows,
                        const std::vector<int>& toRows, const std::vector<int>& fromColumns,
                        const std::vector<int>& toColumns) {
            const int top = MapBound(cell->row, fromRows, toRows);
            const int bottom = MapBound(cell->row + cell->rowspan, fromRows, toRows);
            const int left = MapBound(cell->column, fromColumns, toColumns);
            const int right = MapBound(cell->column + cell->colspan, fromColumns, toColumns);
            cell->row = top;
            cell->column = left;
            cell->rowspan = cell->item->rowspan = bottom - top;
            cell->colspan = cell->item->colspan = right - left;
        };
        const std::vector<CellRef> targets = dropTargets_;
        // The two groups swap places: the selection moves onto the target lines and the targets
        // onto the selection's lines. Example: selRows {0, 1} and targetRows {2, 3} move a
        // selected cell from row 0 to row 2 and a target cell from row 2 to row 0.
        for (const CellRef& cell : selection_)
            remap(cell, selRows_, targetRows_, selColumns_, targetColumns_);
        for (const CellRef& cell : targets)
            remap(cell, targetRows_, selRows_, targetColumns_, selColumns_);
        moved = true;
    }
    if (!moved)
        return;
    dropTargets_.clear();
    current_.reset();
    SyncDefinition();
    Refit(false);
}

ItemSettings BoardModel::SelectedItemSettings() const {
    ItemSettings settings;
    if (selection_.empty())
        return settings;
    // The first alignment flag found wins, checked left, then center, then right; the result is -1
    // when none is set.
    auto alignmentOf = [](int flags) {
        if (flags & ItemFlags::AlignLeft)
            return 0;
        if (flags & ItemFlags::AlignCenter)
            return 1;
        if (flags & ItemFlags::AlignRight)
            return 2;
        return -1;
    };
    settings.kind = selection_.front()->item->kind;
    settings.alignment = alignmentOf(selection_.front()->item->flags);
    // Kind and alignment come from the first cell and turn to -1 where any selected cell differs.
    for (const CellRef& cell : selection_) {
        if (cell->item->kind != settings.kind)
            settings.kind = -1;
        if (alignmentOf(cell->item->flags) != settings.alignment)
            settings.alignment = -1;
    }
    // Borders are read only for a single cell; otherwise they keep the defaults of ItemSettings.
    if (selection_.size() == 1) {
        const int flags = selection_.front()->item->flags;
        settings.rightBorder = (flags & ItemFlags::RightBorder) ? 1 : 0;
        settings.bottomBorder = (flags & ItemFlags::BottomBorder) ? 1 : 0;
    }
    return settings;
}

void BoardModel::ApplyItemSettings(const ItemSettings& settings) {
    // Values outside KindString..KindNumber, such as the -1 of a mixed selection, are refused with
    // a message.
    if (settings.kind < KindString || settings.kind > KindNumber) {
        ShowMessage(BoardMessages::ChooseKind);
        return;
    }
    // SetSelectionKind gets a fixed image name and a 1 by 1 size; cells already of the kind are
    // left alone there.
    SetSelectionKind(settings.kind, QStringLiteral("@default"), 1, 1);
    if (selection_.size() == 1) {
        TableItem& item = *selection_.front()->item;
        // For each border, 0 clears the flag, a positive value sets it and a negative value leaves
        // it.
        if (settings.rightBorder == 0)
            item.flags &= ~ItemFlags::RightBorder;
        else if (settings.rightBorder > 0)
            item.flags |= ItemFlags::RightBorder;
        if (settings.bottomBorder == 0)
            item.flags &= ~ItemFlags::BottomBorder;
        else if (settings.bottomBorder > 0)
            item.flags |= ItemFlags::BottomBorder;
    }
    if (settings.alignment >= 0 && settings.alignment <= 2) {
        // Alignment 0, 1 and 2 give AlignLeft shifted by that many bits, after the bits of
        // AlignMask are cleared.
        const int bit = ItemFlags::AlignLeft << settings.alignment;
        for (const CellRef& cell : selection_)
            cell->item->flags = (cell->item->flags & ~ItemFlags::AlignMask) | bit;
    }
    Redraw();
    Refit(true);
}

void BoardModel::EditSelectedItems() {
    if (selection_.empty() || !itemSettingsDialogHook)
        return;
    // The selection is saved before the hook runs and restored after it, so the settings apply to
    // the cells selected when the dialog opened, whatever the hook did to selection_. A nullopt
    // result changes nothing.
    const std::vector<CellRef> selection = selection_;
    const std::optional<ItemSettings> chosen = itemSettingsDialogHook(SelectedItemSettings());
    if (!chosen)
        return;
    selection_ = selection;
    ApplyItemSettings(*chosen);
}
