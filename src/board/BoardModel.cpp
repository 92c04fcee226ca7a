/*
 * Implements the widget-free board state. The model owns the definition and its layout, and keeps
 * the current, hovered and selected cells tied to items across every new layout. Changes go from
 * the definition through BuildLayout into the layout, and SyncDefinition writes the layout back
 * into the definition. The hooks, Prompter and events are optional, and each call checks for them
 * first. Refit picks a font size that fits the client area, and Relayout lays out and centres the
 * board at that size.
 */
#include "board/BoardModel.h"

#include "app/platform/Prompter.h"
#include "board/BoardLayout.h"
#include "board/BoardText.h"

#include <algorithm>
#include <climits>

BoardModel::BoardModel(std::shared_ptr<TextMeasurer> measurer, Prompter* prompter,
                       BoardEvents* events)
    : measurer_(measurer ? std::move(measurer) : std::make_shared<QtTextMeasurer>()),
      prompter_(prompter), events_(events) {}

void BoardModel::Redraw() {
    if (redrawHook)
        redrawHook();
}

void BoardModel::PruneImageCache() {
    if (pruneImageCacheHook)
        pruneImageCacheHook();
}

void BoardModel::ShowMessage(const QString& text) {
    if (prompter_)
        prompter_->ShowMessage(text);
}

void BoardModel::ResetItemKind(int kind, const ItemRef& item) {
    if (!item)
        return;
    ResetItemToKind(kind, *item);
    PruneImageCache();
}

void BoardModel::SetNameCells(int folderKey, int fileKey) {
    folderItem_.reset();
    fileItem_.reset();
    // A key with no item leaves that role empty.
    folderItem_ = definition_.ItemAtKey(folderKey);
    fileItem_ = definition_.ItemAtKey(fileKey);
}

bool BoardModel::RowLabel(const CellRef& cell, QString& text) const {
    if (!cell)
        return false;
    // This reads the definition, not the layout, so it reflects the layout only after
    // SyncDefinition.
    const ItemRef item = definition_.ItemAt(cell->row, 0);
    if (!item)
        return false;
    text = item->text;
    return true;
}

void BoardModel::SyncDefinition() {
    definition_.rows = layout_.rows;
    definition_.columns = layout_.columns;
    // Items that BuildLayout skipped, such as spans outside the grid, are not written back and
    // drop out of the definition.
    definition_.items.clear();
    for (const CellRef& cell : layout_.cells)
        definition_.items[CellKey(*cell)] = cell->item;
}

std::vector<std::pair<int, QString>> BoardModel::RowLabels() const {
    std::vector<std::pair<int, QString>> labels;
    for (const CellRef& cell : layout_.cells) {
        // Layout cells come in ascending key order, and therefore in row order; BuildLayout never
        // makes a cell for a null item.
        if (cell->column == 0)
            labels.emplace_back(cell->row, cell->item->text);
    }
    return labels;
}

bool BoardModel::LoadDefinition(const QString& text, bool fillDates, bool resetPosition) {
    return ::LoadDefinition(definition_, text, fillDates, resetPosition);
}

QString BoardModel::DefinitionText() const {
    return ::DefinitionText(layout_);
}

bool BoardModel::SetBoardFont(int size, const QString& name) {
    // Returning false when nothing changes lets Refit skip a second layout.
    if (fontCreated_ && size == fontSize_ && name == fontName_)
        return false;
    fontSize_ = size;
    fontName_ = name;
    fontCreated_ = true;
    return true;
}

void BoardModel::CentreBoard() {
    // With a client width of 800 and a board 600 wide, the left edge is at 100; a larger board
    // gets a negative origin.
    originLeft_ = (clientWidth_ - layout_.width) * 0.5f;
    originTop_ = (clientHeight_ - layout_.height) * 0.5f;
    originRight_ = originLeft_ + layout_.width;
    originBottom_ = originTop_ + layout_.height;
}

void BoardModel::SetBoardOrigin(float left, float top, float right, float bottom) {
    originLeft_ = left;
    originTop_ = top;
    originRight_ = right;
    originBottom_ = bottom;
}

void BoardModel::Relayout(bool clearCurrent) {
    if (!definition_.items.empty()) {
        BuildLayout(definition_, *measurer_, CurrentFont(), static_cast<float>(fontSize_), layout_);
        // The current cell (and the hovered reference) become the new cells holding the same
        // items; each stays as it was when no cell does.
        for (CellRef* handle : {&current_, &hovered_}) {
            if (!*handle)
                continue;
            for (const CellRef& cell : layout_.cells) {
                if (cell->item == (*handle)->item) {
                    *handle = cell;
                    break;
                }
            }
        }
        if (!selection_.empty()) {
            // The new selection follows layout order, and items that no longer have a cell drop
            // out.
            std::vector<CellRef> selected;
            for (const CellRef& cell : layout_.cells) {
                for (const CellRef& old : selection_) {
                    if (old->item == cell->item) {
                        selected.push_back(cell);
                        break;
                    }
                }
            }
            selection_ = selected;
        }
        if (clearCurrent) {
            current_.reset();
            Redraw();
        }
    } else {
        // With no items the layout is emptied, and the selection, current cell and drop targets go
        // with it; clearCurrent matters only when items exist.
        layout_ = TableLayout();
        current_.reset();
        selection_.clear(); // no cell is left to be selected
        dropTargets_.clear();
    }
    // The size is recomputed here because the empty branch does not call BuildLayout.
    layout_.width =
        layout_.cells.empty() || layout_.columnRight.empty() ? 0.0f : layout_.columnRight.back();
    layout_.height =
        layout_.cells.empty() || layout_.rowBottom.empty() ? 0.0f : layout_.rowBottom.back();
    CentreBoard();
}

void BoardModel::Refit(bool clearCurrent) {
    SetBoardFont(definition_.fontSize, definition_.fontName);
    Relayout(clearCurrent);
    float scale = 1;
    // Mended: a board without cells keeps the definition's font size.
    if (layout_.width > 0 && layout_.height > 0) {
        // The -1 keeps a pixel of margin. With a client area of 801 × 601 and a board of 1000 ×
        // 500, r = min(0.8, 1.2) = 0.8, so size 21 becomes 16.8 and then 16.
        const float r =
            std::min((clientWidth_ - 1) / layout_.width, (clientHeight_ - 1) / layout_.height);
        // A board that is smaller than the client area keeps scale 1, so the font is never
        // enlarged.
        scale = r > 1 ? 1 : r;
    }
    // A font is never smaller than one point (a client area not yet sized gives r <= 0).
    const double scaled = static_cast<double>(definition_.fontSize) * scale;
    const int size = scaled < 1 ? 1 : scaled >= INT_MAX ? INT_MAX : static_cast<int>(scaled);
    // The second layout happens only when the fitted size differs from the definition's size.
    if (SetBoardFont(size, definition_.fontName))
        Relayout(clearCurrent);
    Redraw();
}

void BoardModel::SetClientSize(float width, float height) {
    clientWidth_ = width;
    clientHeight_ = height;
    Relayout(false);
}
