// Randomized structure edits and drags: after every step the board must stay well-formed.
#include "BoardFixtures.h"

#include "app/DefaultBoardContents.h"
#include "board/BoardText.h"
#include "support/ScriptedPrompter.h"

#include <QRandomGenerator>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

// Checks the board; returns an empty text when well-formed, else what is wrong.
std::string Problems(const BoardModel& board, bool allowOverlap = false) {
    // Checks run from cheapest to costliest and stop at the first problem. Bounds are checked
    // before `cover` is indexed, so the index stays inside the vector.
    const TableLayout& layout = board.Layout();
    const BoardDefinition& def = board.Definition();
    // One counter per grid slot in row-major order: with 3 columns, slot (1,2) is index 5.
    // `std::max` keeps the size from going negative if rows times columns does.
    std::vector<int> cover(static_cast<size_t>(std::max(0, layout.rows * layout.columns)), 0);
    for (const CellRef& cell : layout.cells) {
        if (cell->rowspan < 1 || cell->colspan < 1)
            return "span below 1";
        if (cell->item->rowspan != cell->rowspan || cell->item->colspan != cell->colspan)
            return "item spans differ from the cell's";
        if (cell->row < 0 || cell->column < 0 || cell->row + cell->rowspan > layout.rows ||
            cell->column + cell->colspan > layout.columns)
            return "cell outside the grid";
        for (int r = cell->row; r < cell->row + cell->rowspan; ++r) {
            for (int c = cell->column; c < cell->column + cell->colspan; ++c) {
                if (++cover[r * layout.columns + c] > 1 && !allowOverlap)
                    return "cells overlap at " + std::to_string(r) + "," + std::to_string(c);
            }
        }
    }
    // The definition is what is laid out.
    if (allowOverlap)
        return {}; // overlapping cells cannot round trip through the definition's key map
    // The definition must hold exactly the laid-out items, and looking up each cell's origin must
    // give that cell's own item.
    if (def.items.size() != layout.cells.size())
        return "definition holds items that are not laid out";
    for (const CellRef& cell : layout.cells) {
        if (def.ItemAt(cell->row, cell->column) != cell->item)
            return "definition and layout differ";
    }
    // Handles the board keeps refer to laid-out cells.
    auto laidOut = [&](const CellRef& cell) {
        return std::find(layout.cells.begin(), layout.cells.end(), cell) != layout.cells.end();
    };
    // The selection and the current cell are handles; each must still be one of the laid-out cells
    // after an edit.
    for (const CellRef& cell : board.Selection()) {
        if (!laidOut(cell))
            return "a selected cell is not laid out";
    }
    if (board.CurrentCell() && !laidOut(board.CurrentCell()))
        return "the current cell is not laid out";
    // The text written back loads to the same board.
    const QString text = board.DefinitionText();
    // The written text is loaded into a fresh model of the same client size, refitted and written
    // again; a difference means something was lost or reordered on the way.
    if (!text.isEmpty()) {
        BoardModel again(std::make_shared<FixedMeasurer>());
        again.SetClientSize(board.ClientWidth(), board.ClientHeight());
        if (!again.LoadDefinition(text, false, false))
            return "written text does not load";
        again.Refit(false);
        if (again.DefinitionText() != text)
            return "written text does not round trip";
    }
    return {};
}

// Grid slots minus the area the cells cover: a 3 x 3 grid holding 8 single cells gives 1.
int Holes(const BoardModel& board) {
    const TableLayout& layout = board.Layout();
    int covered = 0;
    for (const CellRef& cell : layout.cells)
        covered += cell->rowspan * cell->colspan;
    return layout.rows * layout.columns - covered;
}

// Every method draws from the one seeded generator, so a given seed and call order always replay
// the same boards and steps.
class RandomBoard {
public:
    explicit RandomBoard(quint32 seed) : random_(seed) {}

    std::unique_ptr<BoardModel> NewBoard(ScriptedPrompter* prompter) {
        // In one case out of three the default contents are used; otherwise the board is a grid of
        // 1 to 5 rows by 1 to 5 columns (`bounded` excludes its upper bound).
        const int kind = random_.bounded(3);
        QString text = kind == 0 ? DefaultBoardContents()
                                 : GridText(random_.bounded(1, 6), random_.bounded(1, 6));
        auto board = LoadedBoard(text, prompter);
        board->SetArrangeMode(true);
        // Each index is drawn from -1 to 3, so it can fall outside a small board.
        board->SetNameCells(random_.bounded(-1, 4), random_.bounded(-1, 4));
        return board;
    }

    QPointF PointIn(const BoardModel& board) {
        const CellRef cell = RandomCell(board);
        // (1,1) stands for "no cell" when the board is empty.
        if (!cell)
            return {1, 1};
        // The point stays at least 1 unit inside the cell's edges, because a point on a grid line
        // hits nothing. For a width of 50, x runs from cell x + 1 up to x + 49.
        return {board.OriginX() + cell->x + 1 + random_.bounded(1.0) * (cell->width - 2),
                board.OriginY() + cell->y + 1 + random_.bounded(1.0) * (cell->height - 2)};
    }

    QPointF AnyPoint(const BoardModel& board) {
        // In one case out of five the point may land anywhere in the window, on or off the board.
        if (random_.bounded(5) == 0) // sometimes outside the board
            return {random_.bounded(1000.0), random_.bounded(1000.0)};
        return PointIn(board);
    }

    CellRef RandomCell(const BoardModel& board) {
        const auto& cells = board.Layout().cells;
        if (cells.empty())
            return {};
        return cells[random_.bounded(static_cast<int>(cells.size()))];
    }

    void RubberBand(BoardModel& board) {
        board.RightButtonDown(); // a press inside a selection would start a drag instead
        const QPointF a = PointIn(board);
        const QPointF b = PointIn(board);
        board.LeftButtonDown(a.x(), a.y());
        board.MouseMove(b.x(), b.y());
        board.LeftButtonUp(b.x(), b.y());
    }

    // The grip is the centre of a selected cell, so the press starts a drag rather than a new
    // band. There are 1 to 3 moves, so `b` is always the last move's point when the button is
    // released.
    void Drag(BoardModel& board) {
        RubberBand(board);
        if (board.Selection().empty())
            return;
        const CellRef grip =
            board.Selection()[random_.bounded(static_cast<int>(board.Selection().size()))];
        const QPointF a(board.OriginX() + grip->x + grip->width / 2,
                        board.OriginY() + grip->y + grip->height / 2);
        board.LeftButtonDown(a.x(), a.y());
        const int moves = random_.bounded(1, 4);
        QPointF b = a;
        for (int i = 0; i < moves; ++i) {
            b = AnyPoint(board);
            board.MouseMove(b.x(), b.y());
        }
        board.LeftButtonUp(b.x(), b.y());
    }

    void Step(BoardModel& board, std::string& name) {
        // The kind is drawn before the case on every step, so the generator advances the same way
        // whichever case follows.
        const int kind = random_.bounded(6);
        // There are 16 outcomes with uneven weights: merge and delete get 2 each, drags get 3, and
        // the default case (15) gets 1.
        switch (random_.bounded(16)) {
        case 0:
            name = "AddLabelledItem";
            board.AddLabelledItem(QStringLiteral("L%1").arg(random_.bounded(100)), kind);
            break;
        case 1:
            name = "AddItemRow";
            board.AddItemRow(kind);
            break;
        case 2:
            name = "AddLine";
            Select(board);
            board.AddLine();
            break;
        case 3:
            name = "AddColumn";
            Select(board);
            board.AddColumn();
            break;
        case 4:
        case 5:
            name = "MergeCells";
            Select(board);
            board.MergeCells();
            break;
        case 6:
        case 7:
            name = "DeleteCells";
            Select(board);
            board.DeleteCells();
            break;
        case 8: {
            name = "DeleteRows";
            std::vector<int> rows;
            const int count = random_.bounded(1, 3);
            for (int i = 0; i < count; ++i)
                rows.push_back(random_.bounded(-1, board.Layout().rows + 1));
            std::sort(rows.begin(), rows.end());
            board.DeleteRows(rows);
            break;
        }
        case 9:
            name = "SetSelectionKind";
            Select(board);
            board.SetSelectionKind(kind, "@default", 1, 1);
            // Refits so that the layout the checks read reflects the new kind.
            board.Refit(false);
            break;
        case 10:
        case 11:
        case 12:
            name = "Drag";
            Drag(board);
            break;
        case 13:
            name = "NameCells";
            Select(board);
            if (random_.bounded(2))
                board.SetFolderNameCell();
            else
                board.SetFileNameCell();
            break;
        case 14:
            name = "Resize";
            board.SetClientSize(random_.bounded(50, 1000), random_.bounded(50, 1000));
            board.Refit(random_.bounded(2));
            break;
        default:
            name = "Tab and clicks";
            // Presses and releases at unrelated points in either mode. Each AnyPoint call draws a
            // new point, so x and y come from different points. The step then returns to arrange
            // mode, which later steps rely on.
            board.SetArrangeMode(random_.bounded(2));
            board.LeftButtonDown(AnyPoint(board).x(), AnyPoint(board).y());
            board.LeftButtonUp(AnyPoint(board).x(), AnyPoint(board).y());
            board.SelectNextCell();
            board.RightButtonDown();
            board.SetArrangeMode(true);
            break;
        }
    }

    // A selection as the user makes it (rubber band or click), or sometimes any set of cells.
    void Select(BoardModel& board) {
        // One in five clears the selection, one in five picks each cell with chance 1/3, and three
        // in five draw a rubber band.
        switch (random_.bounded(5)) {
        case 0:
            board.SetSelection({});
            break;
        case 1: {
            std::vector<CellRef> cells;
            for (const CellRef& cell : board.Layout().cells) {
                if (random_.bounded(3) == 0)
                    cells.push_back(cell);
            }
            board.SetSelection(cells);
            break;
        }
        default:
            RubberBand(board);
            break;
        }
    }

private:
    QRandomGenerator random_;
};

} // namespace

// 40 boards of 100 steps. The text and hole state are taken before each step so that a change or a
// new hole can be credited to that step's name.
TEST(BoardInvariants, RandomEditsAndDragsKeepTheBoardWellFormed) {
    RandomBoard random(20241215);
    ScriptedPrompter prompter;
    int steps = 0;
    int holes = 0;
    std::map<std::string, int> changed, tried, madeHoles;
    for (int boardIndex = 0; boardIndex < 40; ++boardIndex) {
        auto board = random.NewBoard(&prompter);
        ASSERT_EQ(Problems(*board), "");
        for (int i = 0; i < 100; ++i, ++steps) {
            const std::string before = board->DefinitionText().toStdString();
            const bool hadHoles = Holes(*board) > 0;
            std::string name;
            random.Step(*board, name);
            const std::string problem = Problems(*board);
            // On failure the message names the step and shows the definition text before and after
            // it.
            ASSERT_EQ(problem, "")
                << "step " << i << " of board " << boardIndex << ": " << name << "\nbefore:\n"
                << before << "\nafter:\n"
                << board->DefinitionText().toStdString();
            holes += Holes(*board) > 0;
            if (!hadHoles && Holes(*board) > 0)
                ++madeHoles[name];
            if (board->DefinitionText().toStdString() != before)
                ++changed[name];
            ++tried[name];
            // Keep boards small so that the run stays quick.
            if (board->Layout().rows * board->Layout().columns > 80 ||
                board->Layout().cells.empty())
                board = random.NewBoard(&prompter);
        }
    }
    EXPECT_EQ(steps, 4000);
    // Every kind of step did change boards (the random selections and drags reach real work).
    for (const auto& [name, count] : tried) {
        std::printf("%s: %d of %d changed the board, %d made holes\n", name.c_str(), changed[name],
                    count, madeHoles[name]);
        if (name == "NameCells" || name == "Resize" || name == "Tab and clicks")
            continue; // these change no structure
        // Each structural step must change the board more than a tenth of the times it ran: 250
        // tries need over 25 changes.
        EXPECT_GT(changed[name], count / 10)
            << name << " changed " << changed[name] << " of " << count;
    }
    std::printf("steps leaving holes: %d, messages: %lld\n", holes,
                static_cast<long long>(prompter.messages.size()));
    // Stores the count in the test report as well as printing it.
    RecordProperty("steps_with_holes", holes);
}

// The rubber band always selects a closed block: no unselected cell inside its bounds.
TEST(BoardInvariants, RubberBandSelectsClosedBlocks) {
    // Three random merges give the board merged cells before the band is drawn.
    RandomBoard random(99);
    ScriptedPrompter prompter;
    for (int round = 0; round < 300; ++round) {
        auto board = random.NewBoard(&prompter);
        for (int i = 0; i < 3; ++i) { // some structure first
            std::string name;
            random.Select(*board);
            board->MergeCells();
        }
        random.RubberBand(*board);
        const auto& selection = board->Selection();
        if (selection.empty())
            continue;
        // r1 and c1 are exclusive ends: the bounding grid block of all the selected cells.
        int r0 = INT_MAX, r1 = INT_MIN, c0 = INT_MAX, c1 = INT_MIN;
        for (const CellRef& cell : selection) {
            r0 = std::min(r0, cell->row);
            r1 = std::max(r1, cell->row + cell->rowspan);
            c0 = std::min(c0, cell->column);
            c1 = std::max(c1, cell->column + cell->colspan);
        }
        for (const CellRef& cell : board->Layout().cells) {
            // A cell counts as inside when its rectangle intersects the bounds even partly, so a
            // merged cell that sticks out of the block must still be selected.
            const bool inside = cell->row < r1 && r0 < cell->row + cell->rowspan &&
                                cell->column < c1 && c0 < cell->column + cell->colspan;
            const bool selected =
                std::find(selection.begin(), selection.end(), cell) != selection.end();
            EXPECT_EQ(inside, selected);
        }
    }
}

// Boards loaded from texts whose records overlap (they are laid out as they are) survive
// every command: spans stay at least 1 and cells inside the grid.
TEST(BoardInvariants, OverlappingLoadedBoardsSurviveEdits) {
    // Two generators share the seed but not their state: `steps` drives the edits and `random`
    // builds the texts.
    RandomBoard steps(4242);
    QRandomGenerator random(4242);
    ScriptedPrompter prompter;
    for (int round = 0; round < 60; ++round) {
        const int rows = random.bounded(1, 6);
        const int columns = random.bounded(1, 6);
        QString text = QStringLiteral("table(%1,%2)\n").arg(rows).arg(columns);
        for (int i = random.bounded(1, 15); i > 0; --i) {
            const int r = random.bounded(rows);
            const int c = random.bounded(columns);
            // Spans are drawn so the record fits in the grid: with 3 rows and r = 1, rowspan is 1
            // or 2. Records can share an origin or overlap, and the checks are then run with
            // overlap allowed.
            text += QStringLiteral("%1,%2,%3,%4\nx%5\n0\n")
                        .arg(r + 1)
                        .arg(c + 1)
                        .arg(random.bounded(1, rows - r + 1))
                        .arg(random.bounded(1, columns - c + 1))
                        .arg(i);
        }
        auto board = LoadedBoard(text, &prompter);
        ASSERT_TRUE(board) << text.toStdString();
        board->SetArrangeMode(true);
        for (int i = 0; i < 30; ++i) {
            std::string name;
            steps.Step(*board, name);
            ASSERT_EQ(Problems(*board, true), "") << name << "\n" << text.toStdString();
        }
    }
}
