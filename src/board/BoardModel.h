#pragma once

#include "board/BoardDefinition.h"
#include "board/BoardEvents.h"
#include "board/TableLayout.h"
#include "board/TextMeasurer.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Prompter;

// Values of the item settings dialog (`EditSelectedItems`, dialog 155): -1 means
// "mixed / not given". kind 0-5; borders 0 or 1 (only with exactly one selected cell);
// alignment 0 left, 1 centre, 2 right.
struct ItemSettings {
    int kind = -1;
    int rightBorder = -1;
    int bottomBorder = -1;
    int alignment = -1;
};

// The board without widgets: the definition, its layout and everything the
// board window keeps — current, selected, hovered and drop-target cells, the folder-name and
// file-name items, the modes, the drag state and the client size — with every operation on
// them. The widget `CBoardWnd` wraps one model: it forwards mouse, key and resize events,
// draws from the accessors, and installs the hooks (redraw, image-cache pruning, the item
// settings dialog). Messages go through the Prompter, gestures are reported through
// BoardEvents. Coordinates are window pixels as floats.
class BoardModel {
public:
    // Drag kinds.
    enum DragKind { DragRows = 1, DragColumns = 2, DragBlock = 3 };

    // Without a measurer the model measures with QtTextMeasurer (needs a QGuiApplication).
    explicit BoardModel(std::shared_ptr<TextMeasurer> measurer = nullptr,
                        Prompter* prompter = nullptr, BoardEvents* events = nullptr);

    void SetPrompter(Prompter* prompter) { prompter_ = prompter; }
    void SetEvents(BoardEvents* events) { events_ = events; }

    // Hooks the widget installs. Redraw: the board needs painting. PruneImageCache: keep only
    // the cached pictures named by image cells of the layout; called after every
    // change of an item's kind. ItemSettingsDialog: runs dialog 155 with the initial values and
    // gives the chosen ones, or nothing when cancelled (used by EditSelectedItems).
    std::function<void()> redrawHook;
    std::function<void()> pruneImageCacheHook;
    std::function<std::optional<ItemSettings>(const ItemSettings&)> itemSettingsDialogHook;

    // ---- definition, layout, name items ---------------------------------------
    // The owners read and write font size, font name, colour mode, save width and position
    // directly, each followed by Refit when it affects the drawing.
    BoardDefinition& Definition() { return definition_; }
    const BoardDefinition& Definition() const { return definition_; }
    const TableLayout& Layout() const { return layout_; }
    TableLayout CopyLayout() const { return layout_; }

    void SetCorner(int corner) { definition_.SetCorner(corner); }
    int GetCorner() const { return definition_.GetCorner(); }

    // Turns the item into a fresh item of the kind, then prunes the image cache.
    void ResetItemKind(int kind, const ItemRef& item);
    // Clears both name items, then takes each from the definition item at that key, if any.
    void SetNameCells(int folderKey, int fileKey);
    // The text of the definition item in column 0 of the cell's row; false (text untouched)
    // when there is none.
    bool RowLabel(const CellRef& cell, QString& text) const;
    // Rebuilds the definition's rows, columns and item map from the layout.
    void SyncDefinition();
    // The rows that have a cell in column 0, with that cell's text, in row order (the
    // delete-item dialog lists them).
    std::vector<std::pair<int, QString>> RowLabels() const;

    ItemRef FolderNameItem() const { return folderItem_; }
    ItemRef FileNameItem() const { return fileItem_; }

    // ---- definition text -------------------------------------------------------
    // LoadDefinition replaces the definition only (no layout); false leaves everything as it
    // was. DefinitionText writes the layout.
    bool LoadDefinition(const QString& text, bool fillDates, bool resetPosition);
    QString DefinitionText() const;

    // ---- layout ----------------------------------------------------------------
    // True when the font was (re)created with that size and name.
    bool SetBoardFont(int size, const QString& name);
    int CurrentFontSize() const { return fontSize_; }
    QString CurrentFontName() const { return fontName_; }
    BoardFont CurrentFont() const { return {fontName_, static_cast<double>(fontSize_)}; }
    TextMeasurer& Measurer() { return *measurer_; }

    // Lays the definition out at the current font size, finds the current and selected cells
    // again by item, and centres the board in the client area.
    void Relayout(bool clearCurrent);
    // Lays out at the definition's font size, then shrinks the font in one step so that the
    // board fits the client area (never enlarges; an empty board keeps its font size).
    void Refit(bool clearCurrent);
    // WM_SIZE: remembers the client size and lays out again (the font is not changed).
    void SetClientSize(float width, float height);
    float ClientWidth() const { return clientWidth_; }
    float ClientHeight() const { return clientHeight_; }

    // Board origin: the board's top-left and bottom-right corners in the window (the board is
    // centred). Kept up to date by Relayout and SetClientSize; drawing may set it again.
    float OriginX() const { return originLeft_; }
    float OriginY() const { return originTop_; }
    float OriginRight() const { return originRight_; }
    float OriginBottom() const { return originBottom_; }
    void SetBoardOrigin(float left, float top, float right, float bottom);

    // ---- Modes and flags -------------------------------------------------------------------
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    bool ArrangeMode() const { return arrangeMode_; }
    void SetArrangeMode(bool on) { arrangeMode_ = on; }
    bool ReferenceMode() const { return referenceMode_; }
    void SetReferenceMode(bool on) { referenceMode_ = on; }

    // ---- Cells the gestures work on ------------------------------------------------------
    CellRef CurrentCell() const { return current_; }
    void SetCurrentCell(const CellRef& cell) { current_ = cell; }
    CellRef HoveredCell() const { return hovered_; }
    void SetHoveredCell(const CellRef& cell) { hovered_ = cell; }
    const std::vector<CellRef>& Selection() const { return selection_; }
    void SetSelection(const std::vector<CellRef>& cells) { selection_ = cells; }
    const std::vector<CellRef>& DropTargets() const { return dropTargets_; }
    // Block drag boundary lists (ascending): the selection's row and column boundaries and the
    // drop targets' row and column boundaries.
    const std::vector<int>& SelectionRowBounds() const { return selRows_; }
    const std::vector<int>& SelectionColumnBounds() const { return selColumns_; }
    const std::vector<int>& TargetRowBounds() const { return targetRows_; }
    const std::vector<int>& TargetColumnBounds() const { return targetColumns_; }

    // ---- Drag state ------------------------------------------------------------------------
    int DragKind() const { return dragKind_; }
    bool Dragging() const { return dragging_; }
    int PressKind() const { return pressKind_; }
    QPointF PressPoint() const { return pressPoint_; }
    QPointF DragPoint() const { return dragPoint_; }
    // The grid line a row or column block would be inserted at (-1 unset) and the block's
    // first and past-the-end lines; computed by UpdateDrag during a row or column drag.
    int DropBoundary() const { return dropBoundary_; }
    int DropRangeBegin() const { return dropRangeBegin_; }
    int DropRangeEnd() const { return dropRangeEnd_; }
    // True while a row or column drag has a valid drop line outside the dragged block: the
    // drawing then shows the insertion band at DropBoundary.
    bool InsertionBandVisible() const;
    // Window coordinate of the drop boundary's grid line: y for a row drag, x for a column
    // drag (the band is drawn around it). 0 when there is no boundary.
    float DropLineCoordinate() const;

    // ---- gestures ----------------------------------------------------------------
    // The cell strictly containing the window point (the hint first), or none.
    CellRef HitTest(float x, float y, const CellRef& hint = {}) const;
    void LeftButtonDown(float x, float y);
    void MouseMove(float x, float y); // only while the left button is held
    void LeftButtonUp(float x, float y);
    void RightButtonDown();
    void DoubleClick();
    void SelectPreviousCell(); // Shift+Tab
    void SelectNextCell();     // Tab
    void UpdateDrag();
    void DropSelection();
    // Opens the item settings dialog through its hook and applies the result.
    void EditSelectedItems();
    // The dialog's initial values for the selection, and applying the chosen ones (OK).
    ItemSettings SelectedItemSettings() const;
    void ApplyItemSettings(const ItemSettings& settings);

    // ---- structure edits ---------------------------------------------------------
    void AddLabelledItem(const QString& label, int kind);
    void AddItemRow(int kind);
    void AddLine();
    void AddColumn();
    void SplitOrInsertRow(int row, int column, const ItemRef& item);
    void SplitOrInsertColumn(int row, int column, const ItemRef& item);
    void MergeCells();
    void DeleteCells();
    void FillGaps();
    void CompactGrid();
    void DeleteRows(const std::vector<int>& rows);
    // Kind 2 takes the image name and size; without a selection it changes the current cell.
    void SetSelectionKind(int kind, const QString& imageName = QStringLiteral("@default"),
                          double imageWidth = 1, double imageHeight = 1);
    bool SetFolderNameCell();
    bool SetFileNameCell();
    bool SelectFolderNameKey(int key);
    int FolderNameKey() const;
    int FileNameKey() const;

    // Key of a laid-out cell: row x layout columns + column.
    int CellKey(const TableCell& cell) const { return cell.row * layout_.columns + cell.column; }

private:
    void Redraw();
    void StepCurrentCell(int step); // +1 Tab, -1 Shift+Tab, wrapping around
    void PruneImageCache();
    void ShowMessage(const QString& text);
    void CentreBoard();
    void ClearEditState(); // selection, drop targets and current cell emptied
    bool IsSelected(const CellRef& cell) const;
    void RemoveFromLayout(const CellRef& cell);
    bool SelectionIsClosed() const;
    bool AnyCellCrossesRowLine(int line) const;
    bool AnyCellCrossesColumnLine(int line) const;
    void ComputeDropBoundary();
    void UpdateBlockDrag(int r0, int r1, int c0, int c1);
    bool GrowAllowed(long long rows, long long columns);
    bool SetNameCell(ItemRef& role, const QString& noSelectionMessage);

    std::shared_ptr<TextMeasurer> measurer_;
    Prompter* prompter_ = nullptr;
    BoardEvents* events_ = nullptr;

    BoardDefinition definition_;
    TableLayout layout_;
    float originLeft_ = 0, originTop_ = 0, originRight_ = 0, originBottom_ = 0;
    std::vector<CellRef> selection_;
    std::vector<CellRef> dropTargets_;
    std::vector<int> selRows_, selColumns_, targetRows_, targetColumns_;
    CellRef current_;
    CellRef hovered_;
    ItemRef folderItem_;
    ItemRef fileItem_;
    int dropBoundary_ = -1;
    int dropRangeBegin_ = -1;
    int dropRangeEnd_ = -1;
    bool modified_ = false;
    bool arrangeMode_ = false;
    bool referenceMode_ = false;
    int dragKind_ = DragBlock;
    bool dragging_ = false;
    QPointF pressPoint_;
    QPointF dragPoint_;
    int pressKind_ = 0;
    float clientWidth_ = 0;
    float clientHeight_ = 0;
    bool fontCreated_ = false;
    int fontSize_ = 0;
    QString fontName_;
};
