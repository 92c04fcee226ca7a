// Mouse and keyboard gestures on the board model, reported through BoardEvents.
#include "BoardFixtures.h"

#include "app/DefaultBoardContents.h"
#include "board/BoardMessages.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

namespace {

// Each test gets a fresh ScriptedPrompter and RecordingEvents, and Load wires both into the board,
// so `events.log` holds only what the board reported during that test and `prompter.messages` what
// it showed.
class BoardGestures : public testing::Test {
protected:
    // Loads the text into a 1000 x 1000 window and switches to arrange mode (true) or fill-in mode
    // (false) before any gesture, since the same press and release are reported differently in the
    // two modes.
    std::unique_ptr<BoardModel> Load(const QString& text, bool arrange) {
        auto board = LoadedBoard(text, &prompter, &events);
        board->SetArrangeMode(arrange);
        return board;
    }
    static void Press(BoardModel& board, QPointF p) { board.LeftButtonDown(p.x(), p.y()); }
    static void Release(BoardModel& board, QPointF p) { board.LeftButtonUp(p.x(), p.y()); }
    // No MouseMove comes between the press and the release, so the board sees both at one point.
    static void Click(BoardModel& board, QPointF p) {
        Press(board, p);
        Release(board, p);
    }
    // Press at a, move to b (several steps), release at b.
    static void Drag(BoardModel& board, QPointF a, QPointF b) {
        Press(board, a);
        for (int i = 1; i <= 4; ++i)
            board.MouseMove(a.x() + (b.x() - a.x()) * i / 4, a.y() + (b.y() - a.y()) * i / 4);
        Release(board, b);
    }
    // A missing cell records a failure naming the position, but the test goes on with a default
    // point instead of dereferencing a null cell.
    QPointF At(const BoardModel& board, int row, int column) {
        const CellRef cell = CellAt(board, row, column);
        EXPECT_TRUE(cell) << row << "," << column;
        return cell ? Centre(board, cell) : QPointF();
    }
    // A point just below (dy) a row's grid line, in the middle of the board.
    static QPointF RowLine(const BoardModel& board, int line) {
        const float y = line == 0 ? 0 : board.Layout().rowBottom[line - 1];
        return {board.OriginX() + board.Layout().width / 2, board.OriginY() + y};
    }

    ScriptedPrompter prompter;
    RecordingEvents events;
};

} // namespace

// In fill-in mode a press on another cell reports only the leave (with "stay"); the edit of the
// new cell is reported on release. A click outside reports the leave with "close" and clears the
// current cell.
TEST_F(BoardGestures, FillInModeClicks) {
    auto board = Load(DefaultBoardContents(), false);
    Click(*board, At(*board, 0, 0));
    EXPECT_EQ(events.log, (Strings{"edit 0:0"}));
    events.log.clear();
    const QPointF b = At(*board, 1, 1);
    Press(*board, b);
    EXPECT_EQ(events.log, (Strings{"leave 0:0 stay"}));
    Release(*board, b);
    EXPECT_EQ(events.log, (Strings{"leave 0:0 stay", "edit 1:1"}));
    events.log.clear();
    Click(*board, {2, 2}); // the grey area outside the board
    EXPECT_EQ(events.log, (Strings{"leave 1:1 close"}));
    EXPECT_FALSE(board->CurrentCell());
    EXPECT_TRUE(board->Selection().empty()); // never a selection in fill-in mode
    events.log.clear();
    // A double-click reports nothing in fill-in mode.
    board->DoubleClick();
    EXPECT_TRUE(events.log.empty());
}

// A point exactly on a cell's left or top edge hits nothing. The third argument is a hint cell
// that is tried first; here the hint is 0:0, which does not hold the point, and the search still
// finds 1:1.
TEST_F(BoardGestures, HitTestIsStrictAndTriesTheHintFirst) {
    auto board = Load(GridText(3, 3), false);
    const CellRef cell = CellAt(*board, 1, 1);
    const float left = board->OriginX() + cell->x;
    const float top = board->OriginY() + cell->y;
    EXPECT_EQ(board->HitTest(left + 1, top + 1), cell);
    EXPECT_FALSE(board->HitTest(left, top + 5)); // exactly on a grid line
    EXPECT_FALSE(board->HitTest(left + 5, top));
    EXPECT_EQ(board->HitTest(left + 5, top + 5, CellAt(*board, 0, 0)), cell);
    // A click on a grid line hits no cell, so no event is logged.
    Click(*board, {left, top + 5});
    EXPECT_TRUE(events.log.empty());
}

// A right press ends editing just as a click outside does: the leave is reported with "close".
TEST_F(BoardGestures, RightPressLeavesTheCurrentCell) {
    auto board = Load(DefaultBoardContents(), false);
    Click(*board, At(*board, 2, 1));
    board->RightButtonDown();
    EXPECT_EQ(events.log, (Strings{"edit 2:1", "leave 2:1 close"}));
    EXPECT_FALSE(board->CurrentCell());
}

// SetCurrentCell logs nothing, but each Tab step logs a "stay" leave of the old cell and then an
// edit of the new one. Going forward from the last cell wraps to the first, and going back from
// the first wraps to the last. The log shows that `cells[8]` is 4:0.
TEST_F(BoardGestures, TabWrapsAround) {
    auto board = Load(DefaultBoardContents(), false);
    board->SelectNextCell(); // no current cell: nothing
    EXPECT_TRUE(events.log.empty());
    board->SetCurrentCell(board->Layout().cells.back());
    board->SelectNextCell();
    EXPECT_EQ(board->CurrentCell(), board->Layout().cells.front());
    board->SelectPreviousCell();
    EXPECT_EQ(board->CurrentCell(), board->Layout().cells.back());
    board->SelectPreviousCell();
    EXPECT_EQ(board->CurrentCell(), board->Layout().cells[8]);
    EXPECT_EQ(events.log, (Strings{"leave 4:1 stay", "edit 0:0", "leave 0:0 stay", "edit 4:1",
                                   "leave 4:1 stay", "edit 4:0"}));
}

// One row holding four single cells; the comments at each press give the kind of each cell. In
// reference mode, a press on a date cell or on the current cell reports "outside" and clears the
// current cell. A press on a number or string cell reports a pick, marks it as hovered and keeps
// the formula cell current.
TEST_F(BoardGestures, ReferenceModePicks) {
    auto board = Load("table(1,4)\n1,1,1,1\n2\n5\n1,2,1,1\n\n1\n1,3,1,1\n\n4//A1//2\n"
                      "1,4,1,1\ntext\n0\n",
                      false);
    board->SetCurrentCell(CellAt(*board, 0, 2)); // the formula being edited
    board->SetReferenceMode(true);
    Press(*board, At(*board, 0, 1)); // a date cell
    EXPECT_EQ(events.log, (Strings{"outside"}));
    EXPECT_FALSE(board->CurrentCell());
    board->SetCurrentCell(CellAt(*board, 0, 2));
    Press(*board, At(*board, 0, 2)); // the current cell itself
    EXPECT_EQ(events.log, (Strings{"outside", "outside"}));
    board->SetCurrentCell(CellAt(*board, 0, 2));
    events.log.clear();
    Click(*board, At(*board, 0, 0)); // a number cell
    EXPECT_EQ(events.log, (Strings{"pick 0:0"}));
    EXPECT_EQ(board->HoveredCell(), CellAt(*board, 0, 0));
    EXPECT_EQ(board->CurrentCell(), CellAt(*board, 0, 2)); // the formula stays current
    events.log.clear();
    Click(*board, At(*board, 0, 3)); // a string cell
    EXPECT_EQ(events.log, (Strings{"pick 0:3"}));
}

// In arrange mode a click selects the cell and reports it as a selection instead of an edit. A
// click outside drops the selection and reports a "close" leave of that cell.
TEST_F(BoardGestures, ArrangeClickSelectsAndReports) {
    auto board = Load(GridText(3, 3), true);
    Click(*board, At(*board, 1, 1));
    ASSERT_EQ(board->Selection().size(), 1u);
    EXPECT_EQ(events.log, (Strings{"select 1:1"}));
    events.log.clear();
    Click(*board, {2, 2}); // outside: the selection goes
    EXPECT_TRUE(board->Selection().empty());
    EXPECT_EQ(events.log, (Strings{"leave 1:1 close"}));
}

// "wide" covers columns 0 and 1 of row 1. The band itself spans only column 0 of rows 0 and 1, but
// because it takes in part of "wide" it grows to column 1, and so it also takes in "b" at 0:1.
TEST_F(BoardGestures, RubberBandGrowsToMergedCells) {
    auto board = Load("table(3,3)\n1,1,1,1\na\n0\n1,2,1,1\nb\n0\n1,3,1,1\nc\n0\n"
                      "2,1,1,2\nwide\n0\n2,3,1,1\nd\n0\n"
                      "3,1,1,1\ne\n0\n3,2,1,1\nf\n0\n3,3,1,1\ng\n0\n",
                      true);
    const CellRef a = CellAt(*board, 0, 0);
    const CellRef wide = CellAt(*board, 1, 0);
    // From the middle of "a" down into the left half of the merged cell.
    const QPointF start = Centre(*board, a);
    Drag(*board, start, {start.x(), Centre(*board, wide).y()});
    EXPECT_EQ(events.log, (Strings{"select 0:0 0:1 1:0"}));
    EXPECT_EQ(board->Selection().size(), 3u);
}

// A band covering the whole 2 x 2 board ends with no selection, no current cell and no event.
TEST_F(BoardGestures, RubberBandOverEverythingClearsTheSelection) {
    auto board = Load(GridText(2, 2), true);
    Drag(*board, At(*board, 0, 0), At(*board, 1, 1));
    EXPECT_TRUE(board->Selection().empty());
    EXPECT_FALSE(board->CurrentCell());
    EXPECT_TRUE(events.log.empty());
}

TEST_F(BoardGestures, RowDragMovesWholeRows) {
    for (int line : {5, 1, 2, 3, 0}) {
        auto board = Load(GridText(5, 2), true);
        // Select rows 1 and 2 with the rubber band, then drag them by a cell of row 1.
        Drag(*board, At(*board, 1, 0), At(*board, 2, 1));
        ASSERT_EQ(board->Selection().size(), 4u);
        const QPointF from = At(*board, 1, 0);
        Press(*board, from);
        ASSERT_TRUE(board->Dragging());
        const QPointF to = RowLine(*board, line);
        // The +1 puts the pointer just below the line, so the test checks that it snaps up to that
        // line.
        board->MouseMove(from.x(), to.y() + 1);
        EXPECT_EQ(board->DragKind(), BoardModel::DragRows);
        EXPECT_EQ(board->DropBoundary(), line);
        EXPECT_EQ(board->InsertionBandVisible(), line == 5 || line == 0);
        // The drop line is drawn at the snapped line's window y, not at the pointer's y.
        EXPECT_FLOAT_EQ(board->DropLineCoordinate(), to.y());
        Release(*board, {static_cast<float>(from.x()), static_cast<float>(to.y() + 1)});
        std::vector<std::string> rows;
        for (int r = 0; r < 5; ++r)
            rows.push_back(CellAt(*board, r, 0)->item->text.toStdString());
        Strings expected = {"r0c0", "r1c0", "r2c0", "r3c0", "r4c0"}; // lines 1-3: no change
        if (line == 5)
            expected = {"r0c0", "r3c0", "r4c0", "r1c0", "r2c0"};
        else if (line == 0)
            expected = {"r1c0", "r2c0", "r0c0", "r3c0", "r4c0"};
        EXPECT_EQ(rows, expected) << line;
        if (line == 5) { // the moved cells stay selected
            EXPECT_EQ(board->Selection().size(), 4u);
        }
    }
}

TEST_F(BoardGestures, RowDragOntoALineCrossedByAMergedCellDropsNothing) {
    auto board = Load("table(4,2)\n1,1,1,1\na\n0\n1,2,1,1\nb\n0\n2,1,2,1\ntall\n0\n"
                      "2,2,1,1\nc\n0\n3,2,1,1\nd\n0\n4,1,1,1\ne\n0\n4,2,1,1\nf\n0\n",
                      true);
    const QString before = board->DefinitionText();
    Drag(*board, At(*board, 0, 0), At(*board, 0, 1)); // select row 0
    const QPointF from = At(*board, 0, 0);
    Press(*board, from);
    const QPointF line = RowLine(*board, 2); // crossed by "tall"
    board->MouseMove(from.x(), line.y());
    EXPECT_EQ(board->DropBoundary(), -1);
    EXPECT_FALSE(board->InsertionBandVisible());
    Release(*board, line);
    EXPECT_EQ(board->DefinitionText(), before);
}

// Column 0 is dragged to just inside the right edge, so it ends up last: r0c1 becomes the first
// cell and r0c0 moves to column 2.
TEST_F(BoardGestures, ColumnDrag) {
    auto board = Load(GridText(2, 3), true);
    Drag(*board, At(*board, 0, 0), At(*board, 1, 0)); // column 0
    const QPointF from = At(*board, 0, 0);
    Press(*board, from);
    const float right = board->OriginX() + board->Layout().width;
    board->MouseMove(right - 1, from.y());
    EXPECT_EQ(board->DragKind(), BoardModel::DragColumns);
    Release(*board, {right - 1, static_cast<float>(from.y())});
    EXPECT_EQ(Cells(*board)[0], "r0c1@0,0+1x1");
    EXPECT_EQ(CellAt(*board, 0, 2)->item->text, "r0c0");
}

// The first click selects 0:0, so the drag that follows starts on a selected cell and moves it
// instead of drawing a band. Dropping it onto 2:2 swaps the two texts.
TEST_F(BoardGestures, BlockDragSwaps) {
    // A single cell onto another single cell.
    auto board = Load(GridText(3, 3), true);
    Click(*board, At(*board, 0, 0));
    Drag(*board, At(*board, 0, 0), At(*board, 2, 2));
    EXPECT_EQ(CellAt(*board, 0, 0)->item->text, "r2c2");
    EXPECT_EQ(CellAt(*board, 2, 2)->item->text, "r0c0");

    // A single cell onto a two-column cell: blocks match by grid lines, not spans.
    board = Load("table(3,3)\n1,1,1,1\na\n0\n1,2,1,1\nb\n0\n1,3,1,1\nc\n0\n"
                 "2,1,1,2\nwide\n0\n2,3,1,1\nd\n0\n"
                 "3,1,1,1\ne\n0\n3,2,1,1\nf\n0\n3,3,1,1\ng\n0\n",
                 true);
    Click(*board, At(*board, 0, 0));
    const QPointF from = At(*board, 0, 0);
    Press(*board, from);
    const QPointF to = At(*board, 1, 0);
    board->MouseMove(to.x(), to.y());
    EXPECT_EQ(board->DragKind(), BoardModel::DragBlock);
    ASSERT_EQ(board->DropTargets().size(), 1u);
    EXPECT_EQ(board->TargetColumnBounds(), (std::vector<int>{0, 2}));
    Release(*board, to);
    EXPECT_EQ(Cells(*board), (Strings{"wide@0,0+1x1", "b@0,1+1x1", "c@0,2+1x1", "a@1,0+1x2",
                                      "d@1,2+1x1", "e@2,0+1x1", "f@2,1+1x1", "g@2,2+1x1"}));

    // A block onto a target that overlaps it: nothing kept, nothing dropped.
    board = Load(GridText(3, 3), true);
    // Cells 0:0 and 0:1 are selected; dragging them onto 0:1 would drop the block onto itself, so
    // no target is offered.
    Drag(*board, At(*board, 0, 0), At(*board, 0, 1));
    ASSERT_EQ(board->Selection().size(), 2u);
    const QString before = board->DefinitionText();
    Press(*board, At(*board, 0, 0));
    const QPointF onto = At(*board, 0, 1);
    board->MouseMove(onto.x(), onto.y());
    EXPECT_TRUE(board->DropTargets().empty());
    Release(*board, onto);
    EXPECT_EQ(board->DefinitionText(), before);
}

// In arrange mode a double-click passes the selected item's current settings to the dialog hook
// and applies what the hook returns. Here the string cell becomes a number cell with text "0".
// Setting the right border to 0 drops its flag, and alignment 2 shows up as AlignRight.
TEST_F(BoardGestures, DoubleClickEditsSelectedItems) {
    auto board = Load(GridText(2, 2), true);
    ItemSettings shown;
    board->itemSettingsDialogHook =
        [&](const ItemSettings& initial) -> std::optional<ItemSettings> {
        shown = initial;
        ItemSettings chosen = initial;
        chosen.kind = KindNumber;
        chosen.rightBorder = 0;
        chosen.alignment = 2;
        return chosen;
    };
    Click(*board, At(*board, 0, 1));
    board->DoubleClick();
    EXPECT_EQ(shown.kind, KindString);
    EXPECT_EQ(shown.rightBorder, 1);
    EXPECT_EQ(shown.bottomBorder, 1);
    EXPECT_EQ(shown.alignment, 0);
    const ItemRef item = CellAt(*board, 0, 1)->item;
    EXPECT_EQ(item->kind, KindNumber);
    EXPECT_EQ(item->text, "0");
    EXPECT_EQ(item->flags, ItemFlags::BottomBorder | ItemFlags::AlignRight);

    // Two cells: mixed values are -1, borders are not offered; no kind chosen is refused.
    board->SetSelection({CellAt(*board, 0, 0), CellAt(*board, 0, 1)});
    // With two cells selected, the hook receives -1 for the values shown here. The hook returns
    // default-constructed settings, and the board answers them with the ChooseKind message through
    // the prompter.
    board->itemSettingsDialogHook = [&](const ItemSettings& initial) {
        shown = initial;
        return std::optional<ItemSettings>(ItemSettings{});
    };
    board->EditSelectedItems();
    EXPECT_EQ(shown.kind, -1);
    EXPECT_EQ(shown.rightBorder, -1);
    EXPECT_EQ(shown.alignment, -1);
    EXPECT_EQ(prompter.messages, QStringList({BoardMessages::ChooseKind}));
}
