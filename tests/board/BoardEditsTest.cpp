// Structure edits on the board model, with their refusal messages.
#include "BoardFixtures.h"

#include "app/DefaultBoardContents.h"
#include "board/BoardMessages.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

namespace {

class BoardEdits : public testing::Test {
protected:
    // Each test starts from the default board in arrange mode. SetNameCells(1, 3) makes key 1 the
    // folder-name item and key 3 the file-name item, which the name-role and refusal tests depend
    // on. The prompter records every refusal message.
    void SetUp() override {
        board = LoadedBoard(DefaultBoardContents(), &prompter);
        ASSERT_TRUE(board);
        board->SetArrangeMode(true);
        board->SetNameCells(1, 3);
    }
    // Looks up each (row, column) with CellAt and fails the test at a position with no cell; an
    // empty list clears the selection.
    void Select(std::initializer_list<std::pair<int, int>> positions) {
        std::vector<CellRef> cells;
        for (const auto& [row, column] : positions) {
            const CellRef cell = CellAt(*board, row, column);
            ASSERT_TRUE(cell) << row << "," << column;
            cells.push_back(cell);
        }
        board->SetSelection(cells);
    }
    // The text written back loads to the same board.
    void ExpectRoundTrip() {
        auto again = LoadedBoard(board->DefinitionText());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->DefinitionText(), board->DefinitionText());
    }

    ScriptedPrompter prompter;
    std::unique_ptr<BoardModel> board;
};

} // namespace

TEST_F(BoardEdits, AddLabelledItem) {
    board->AddLabelledItem("비고", KindString);
    // The default board has five rows and two columns. Cells lists each cell as
    // text@row,column+rowspan x colspan; the label goes to column 0 of a new sixth row and an
    // empty string value to column 1.
    EXPECT_EQ(board->Layout().rows, 6);
    EXPECT_EQ(board->Layout().columns, 2);
    EXPECT_EQ(Cells(*board).back(), "@5,1+1x1");
    // Index 10 is the eleventh cell: ten come from the original five rows, then the new label.
    EXPECT_EQ(Cells(*board)[10], "비고@5,0+1x1");
    ExpectRoundTrip();

    // On a three-column board the value spans two columns; old rows keep their positions.
    auto wide = LoadedBoard(GridText(2, 3));
    wide->AddLabelledItem("label", KindNumber);
    // A number value starts as "0".
    EXPECT_EQ(Cells(*wide),
              (Strings{"r0c0@0,0+1x1", "r0c1@0,1+1x1", "r0c2@0,2+1x1", "r1c0@1,0+1x1",
                       "r1c1@1,1+1x1", "r1c2@1,2+1x1", "label@2,0+1x1", "0@2,1+1x2"}));
    // On a one-column board the grid gets a second column.
    auto narrow = LoadedBoard(GridText(2, 1));
    narrow->AddLabelledItem("label", KindString);
    EXPECT_EQ(Cells(*narrow),
              (Strings{"r0c0@0,0+1x1", "r1c0@1,0+1x1", "label@2,0+1x1", "@2,1+1x1"}));
}

TEST_F(BoardEdits, AddItemRow) {
    board->AddItemRow(KindDate);
    EXPECT_EQ(board->Layout().rows, 6);
    const CellRef date = CellAt(*board, 5, 0);
    ASSERT_TRUE(date);
    // An item row is one cell spanning every column, so colspan 2 here; a new date item holds
    // today's date in dotted form and flags 7, the value new items have throughout these tests.
    EXPECT_EQ(date->colspan, 2);
    EXPECT_EQ(date->item->kind, KindDate);
    EXPECT_EQ(date->item->text, TodayDotted());
    EXPECT_EQ(date->item->flags, 7);
}

TEST_F(BoardEdits, BoardWithoutColumnsGrowsWithoutDividingByZero) {
    // A model with no rows or columns: new cells must land at 0,0 without dividing by the column
    // count, and a labelled item adds the second column it needs.
    auto empty = MakeModel(&prompter);
    empty->SetClientSize(500, 500);
    empty->AddItemRow(KindNumber);
    EXPECT_EQ(Cells(*empty), (Strings{"0@0,0+1x1"}));
    auto labelled = MakeModel(&prompter);
    labelled->SetClientSize(500, 500);
    labelled->AddLabelledItem("A", KindString);
    EXPECT_EQ(Cells(*labelled), (Strings{"A@0,0+1x1", "@0,1+1x1"}));
    // AddLine and AddColumn on this board show no message.
    empty->AddLine();
    empty->AddColumn();
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(BoardEdits, AddColumnWithoutSelectionAddsAThirdColumn) {
    // With nothing selected, each of the five rows gains an empty cell in the new column 2, and
    // the old value cells keep colspan 1.
    board->AddColumn();
    EXPECT_EQ(board->Layout().columns, 3);
    for (int row = 0; row < 5; ++row) {
        const CellRef added = CellAt(*board, row, 2);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->item->text, "");
        EXPECT_EQ(added->item->flags, 7);
        EXPECT_EQ(CellAt(*board, row, 1)->colspan, 1);
    }
    ExpectRoundTrip();
}

TEST_F(BoardEdits, AddLineUnderTheSelectedValue) {
    Select({{0, 1}});
    // Inserting under a one-row selection adds a row: cells in that row outside the selection,
    // here the label, grow to span it, and the selection is cleared.
    board->AddLine();
    EXPECT_EQ(board->Layout().rows, 6);
    EXPECT_EQ(CellAt(*board, 0, 0)->rowspan, 2); // the label spans both rows
    EXPECT_EQ(CellAt(*board, 0, 1)->rowspan, 1);
    EXPECT_EQ(CellAt(*board, 1, 1)->item->text, ""); // the new cell under the value
    EXPECT_EQ(CellAt(*board, 2, 0)->item->text, "공   종");
    EXPECT_TRUE(board->Selection().empty());

    // Both cells of a row selected: the first inserts a row, the second is split back.
    Select({{2, 0}, {2, 1}});
    // After the first insertion the old row 1 is row 2; with both its cells selected, no cell
    // spans the new row 3, which gets its own two cells.
    board->AddLine();
    EXPECT_EQ(board->Layout().rows, 7);
    EXPECT_EQ(CellAt(*board, 2, 0)->rowspan, 1);
    EXPECT_EQ(CellAt(*board, 2, 1)->rowspan, 1);
    EXPECT_TRUE(CellAt(*board, 3, 0));
    EXPECT_TRUE(CellAt(*board, 3, 1));
    ExpectRoundTrip();
}

TEST_F(BoardEdits, AddLineWithoutSelectionAddsABottomRow) {
    board->AddLine();
    EXPECT_EQ(board->Layout().rows, 6);
    // The new last row gets one empty cell per column, and the row above keeps rowspan 1.
    EXPECT_EQ(CellAt(*board, 5, 0)->item->text, "");
    EXPECT_EQ(CellAt(*board, 5, 1)->item->text, "");
    EXPECT_EQ(CellAt(*board, 4, 0)->rowspan, 1);
}

TEST_F(BoardEdits, AddColumnSplitsAWideCell) {
    // Definition text: table(rows,columns), then for each cell a line of row, column, rowspan and
    // colspan counted from 1, then its text, then a line with 0.
    auto titled = LoadedBoard("table(2,2)\n1,1,1,2\nTitle\n0\n2,1,1,1\nA\n0\n2,2,1,1\nB\n0\n");
    titled->SetSelection({CellAt(*titled, 0, 0)});
    // Title spans both columns; AddColumn on it splits off an empty cell at column 1 instead of
    // widening the grid.
    titled->AddColumn();
    EXPECT_EQ(Cells(*titled), (Strings{"Title@0,0+1x1", "@0,1+1x1", "A@1,0+1x1", "B@1,1+1x1"}));
}

TEST_F(BoardEdits, MergeTwoRowsThenCompactGrid) {
    Select({{1, 0}, {1, 1}, {2, 0}, {2, 1}});
    // Rows 1 and 2 merge into one cell that keeps the first selected text and spans both columns;
    // no cell divides those rows any more, so they are compacted and the board goes from five rows
    // to four.
    board->MergeCells();
    EXPECT_EQ(board->Layout().rows, 4);
    const CellRef merged = CellAt(*board, 1, 0);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->item->text, "공   종");
    EXPECT_EQ(merged->rowspan, 1); // the band no line splits any more is one row
    EXPECT_EQ(merged->colspan, 2);
    // The cell and its item both carry colspan, and the round trip needs them to agree.
    EXPECT_EQ(merged->item->colspan, 2);
    EXPECT_EQ(CellAt(*board, 2, 0)->item->text, "내   용");
    ASSERT_EQ(board->Selection().size(), 1u); // the merged cell stays selected
    EXPECT_EQ(board->Selection()[0], merged);
    ExpectRoundTrip();
}

TEST_F(BoardEdits, MergePassesTheNameRoles) {
    Select({{1, 0}, {1, 1}}); // key 3 holds the file-name item
    // The merged cell keeps key 2's item, so the file-name role moves from the discarded key 3 to
    // key 2; the folder key stays 1.
    board->MergeCells();
    EXPECT_EQ(board->FileNameKey(), 2);
    EXPECT_EQ(board->FileNameItem()->text, "공   종");
    EXPECT_EQ(board->FolderNameKey(), 1);
}

TEST_F(BoardEdits, DeleteValueCellWidensTheLabel) {
    Select({{2, 1}});
    // The deleted value cell's area goes to the label on its left, which now spans two columns in
    // both cell and item.
    board->DeleteCells();
    const CellRef label = CellAt(*board, 2, 0);
    EXPECT_EQ(label->colspan, 2);
    EXPECT_EQ(label->item->colspan, 2);
    EXPECT_FALSE(CellAt(*board, 2, 1));
    EXPECT_EQ(board->Layout().rows, 5);
    ExpectRoundTrip();

    // A freed area with no neighbour left or right is taken by the cell above or below.
    auto grid = LoadedBoard("table(2,2)\n1,1,1,2\nT\n0\n2,1,1,1\nA\n0\n2,2,1,1\nB\n0\n");
    grid->SetSelection({CellAt(*grid, 0, 0)});
    // T spans all of row 0, so its deletion empties the row; the row is removed and A and B move
    // up to row 0.
    grid->DeleteCells();
    EXPECT_EQ(Cells(*grid), (Strings{"A@0,0+1x1", "B@0,1+1x1"})); // compacted to one row
}

TEST_F(BoardEdits, Refusals) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> selection;
        std::function<void(BoardModel&)> command;
        QString message;
    } cases[] = {
        {"AddLine across rows",
         {{0, 0}, {1, 0}},
         [](BoardModel& b) { b.AddLine(); },
         BoardMessages::SameRow},
        {"AddColumn across columns",
         {{0, 0}, {0, 1}},
         [](BoardModel& b) { b.AddColumn(); },
         BoardMessages::SameColumn},
        {"Merge one cell",
         {{0, 0}},
         [](BoardModel& b) { b.MergeCells(); },
         BoardMessages::TwoOrMore},
        {"Merge nothing", {}, [](BoardModel& b) { b.MergeCells(); }, BoardMessages::TwoOrMore},
        {"Merge not a block",
         {{0, 0}, {1, 1}},
         [](BoardModel& b) { b.MergeCells(); },
         BoardMessages::TwoOrMore},
        {"Delete nothing", {}, [](BoardModel& b) { b.DeleteCells(); }, BoardMessages::SelectCells},
        {"Delete folder cell",
         {{0, 0}, {0, 1}},
         [](BoardModel& b) { b.DeleteCells(); },
         BoardMessages::FolderCellDelete},
        {"Delete file cell",
         {{1, 1}},
         [](BoardModel& b) { b.DeleteCells(); },
         BoardMessages::FileCellDelete},
        {"Folder cell of nothing",
         {},
         [](BoardModel& b) { b.SetFolderNameCell(); },
         BoardMessages::SelectFolderCell},
        {"File cell of nothing",
         {},
         [](BoardModel& b) { b.SetFileNameCell(); },
         BoardMessages::SelectFileCell},
        {"Folder cell of two",
         {{2, 0}, {2, 1}},
         [](BoardModel& b) { b.SetFolderNameCell(); },
         BoardMessages::OneCell},
        {"File cell of two",
         {{2, 0}, {2, 1}},
         [](BoardModel& b) { b.SetFileNameCell(); },
         BoardMessages::OneCell},
    };
    // SetUp runs again so every case starts from an untouched board and an empty message list;
    // each refusal must show exactly one message and leave DefinitionText unchanged.
    for (const Case& c : cases) {
        SetUp();
        Select({});
        std::vector<CellRef> cells;
        for (const auto& [row, column] : c.selection)
            cells.push_back(CellAt(*board, row, column));
        board->SetSelection(cells);
        const QString before = board->DefinitionText();
        c.command(*board);
        ASSERT_EQ(prompter.messages.size(), 1) << c.name;
        EXPECT_EQ(prompter.messages.takeFirst(), c.message) << c.name;
        EXPECT_EQ(board->DefinitionText(), before) << c.name;
    }
    // One message is compared with its literal text, so a change in wording shows up here.
    EXPECT_EQ(BoardMessages::SameColumn, QStringLiteral("같은 열의 셀을 선택하세요.."));

    // Everything selected cannot be deleted (no name cells here).
    auto grid = LoadedBoard(GridText(2, 2), &prompter);
    // Selecting every cell is refused, because the board may not lose all of them.
    grid->SetSelection(grid->Layout().cells);
    grid->DeleteCells();
    EXPECT_EQ(prompter.messages.takeFirst(), BoardMessages::NotAllCells);
    // An image cell cannot name the folder or the files.
    grid->SetSelection({CellAt(*grid, 0, 0)});
    // Turns the cell into an image item with text "@default" and size 1 by 1; both name setters
    // then refuse it and return false.
    grid->SetSelectionKind(KindImage, "@default", 1, 1);
    EXPECT_FALSE(grid->SetFolderNameCell());
    EXPECT_FALSE(grid->SetFileNameCell());
    EXPECT_EQ(prompter.messages,
              QStringList({BoardMessages::NoImageCell, BoardMessages::NoImageCell}));
}

TEST_F(BoardEdits, GrowingPastTheBoundIsRefused) {
    // A 100 by 100 grid is at the size bound: each of the four growing commands shows TooLarge
    // once and leaves the size as it was.
    auto big = LoadedBoard(GridText(100, 100), &prompter);
    ASSERT_TRUE(big);
    big->AddLine();
    big->AddColumn();
    big->AddItemRow(KindString);
    big->AddLabelledItem("x", KindString);
    EXPECT_EQ(prompter.messages, QStringList(4, BoardMessages::TooLarge));
    EXPECT_EQ(big->Layout().rows, 100);
    EXPECT_EQ(big->Layout().columns, 100);
}

TEST_F(BoardEdits, DeleteRows) {
    const auto labels = board->RowLabels();
    ASSERT_EQ(labels.size(), 5u);
    // RowLabels pairs a row index with that row's label text, five pairs for the default board.
    EXPECT_EQ(labels[4], std::make_pair(4, QStringLiteral("일   자")));
    // Rows 0 and 2 go, while 7 and -1 are out of range and the second 2 is a repeat, so the board
    // goes from five rows to three.
    board->DeleteRows({0, 2, 7, 2, -1}); // out of range and repeated indices are skipped
    EXPECT_EQ(board->Layout().rows, 3);
    // Old row 1 becomes row 0 and old row 3 becomes row 1.
    EXPECT_EQ(Cells(*board)[0], "공   종@0,0+1x1");
    EXPECT_EQ(Cells(*board)[2], "내   용@1,0+1x1");
    ExpectRoundTrip();

    // A tall cell starting at the row goes; one crossing it shrinks.
    auto tall = LoadedBoard("table(3,2)\n1,1,2,1\nA\n0\n1,2,1,1\nB\n0\n2,2,2,1\nC\n0\n"
                            "3,1,1,1\nD\n0\n");
    // A starts at row 0 with rowspan 2, so it crosses row 1 and shrinks to one row; C starts at
    // row 1 and goes; D moves up from row 2 to row 1.
    tall->DeleteRows({1});
    EXPECT_EQ(Cells(*tall), (Strings{"A@0,0+1x1", "B@0,1+1x1", "D@1,0+1x1"}));
}

TEST_F(BoardEdits, SetSelectionKind) {
    int prunes = 0;
    // The hook counts image-cache prunes, and the test expects five over the kind changes below.
    board->pruneImageCacheHook = [&] { ++prunes; };
    Select({{2, 1}, {4, 1}});
    const ItemRef date = CellAt(*board, 4, 1)->item;
    date->text = "typed";
    // Converting to GPS sets the text to "0, 0" and the one parameter to "WGS84".
    board->SetSelectionKind(KindGps);
    EXPECT_EQ(CellAt(*board, 2, 1)->item->text, "0, 0");
    EXPECT_EQ(CellAt(*board, 2, 1)->item->params, QStringList({"WGS84"}));
    Select({{4, 1}});
    board->SetSelectionKind(KindDate); // already a date? no: it became GPS above
    EXPECT_EQ(date->text, TodayDotted());
    date->text = "typed";
    board->SetSelectionKind(KindDate); // a date item stays untouched
    EXPECT_EQ(date->text, "typed");
    Select({});
    board->SetCurrentCell(CellAt(*board, 3, 1));
    board->SetSelectionKind(KindImage, "pic.png", 2, 1.5); // no selection: the current cell
    EXPECT_EQ(CellAt(*board, 3, 1)->item->text, "pic.png");
    // Sizes are written with one decimal: 2 and 1.5 become "2.0x1.5".
    EXPECT_EQ(CellAt(*board, 3, 1)->item->params, QStringList({"2.0x1.5"}));
    Select({{0, 0}});
    board->SetSelectionKind(KindFormula);
    // A formula item gets the two parameters "" and "4".
    EXPECT_EQ(CellAt(*board, 0, 0)->item->params, QStringList({"", "4"}));
    EXPECT_EQ(prunes, 5);
}

TEST_F(BoardEdits, NameCellsAndKeys) {
    EXPECT_EQ(board->FolderNameKey(), 1);
    EXPECT_EQ(board->FileNameKey(), 3);
    Select({{4, 1}});
    EXPECT_TRUE(board->SetFolderNameCell());
    EXPECT_EQ(board->FolderNameKey(), 9);
    Select({{2, 0}});
    EXPECT_TRUE(board->SetFileNameCell());
    EXPECT_EQ(board->FileNameKey(), 4);
    // SelectFolderNameKey picks the folder item by key; -1 is refused, leaves no folder item and
    // reports the folder key as -1.
    EXPECT_TRUE(board->SelectFolderNameKey(5));
    EXPECT_EQ(board->FolderNameItem()->text, "대한민국");
    EXPECT_FALSE(board->SelectFolderNameKey(-1));
    EXPECT_FALSE(board->FolderNameItem());
    EXPECT_EQ(board->FolderNameKey(), -1);
}
