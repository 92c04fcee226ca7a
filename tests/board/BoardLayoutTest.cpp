// Measuring, BuildLayout, SetBoardFont, Relayout and Refit.
#include "BoardFixtures.h"

#include "app/DefaultBoardContents.h"
#include "board/BoardLayout.h"
#include "board/BoardText.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Ten pixels per character, twenty per line.
class CharMeasurer final : public TextMeasurer {
public:
    QSizeF LineSize(const QString& line, const BoardFont&) override {
        return {10.0 * line.size(), 20};
    }
};

constexpr float kTol = 0.001f;

TableLayout Lay(const QString& text, TextMeasurer& measurer, float s = 21) {
    BoardDefinition def;
    EXPECT_TRUE(LoadDefinition(def, text, false, false)) << text.toStdString();
    TableLayout layout;
    BuildLayout(def, measurer, {"Arial", s}, s, layout);
    return layout;
}

} // namespace

TEST(BoardLayout, PartMeasurements) {
    FixedMeasurer measurer; // 50 x 20 per line
    const BoardFont font{"Arial", 21};
    QSizeF size(33.6, 33.6); // the minimum cell at s = 21
    MeasureText("one line", 21, measurer, font, size);
    EXPECT_NEAR(size.width(), 62.6, kTol);
    EXPECT_NEAR(size.height(), 33.6, kTol); // 32.6 is below the minimum
    size = QSizeF(33.6, 33.6);
    MeasureText("two//lines", 21, measurer, font, size);
    EXPECT_NEAR(size.height(), 52.6, kTol); // 12.6 + 40
    size = QSizeF(33.6, 33.6);
    MeasureText("", 21, measurer, font, size);
    EXPECT_EQ(size, QSizeF(33.6, 33.6)); // no lines: the minimum
    size = QSizeF(33.6, 33.6);
    MeasureText("a////b", 21, measurer, font, size);
    EXPECT_NEAR(size.height(), 72.6, kTol); // the empty middle line counts

    struct ImageCase {
        QStringList params;
        double width, height;
    } images[] = {
        {{"1x1"}, 33.6, 33.6},       // 23 x 23 keeps the minimum
        {{"3x2"}, 65, 44},           // 3 x 21 + 2, 2 x 21 + 2
        {{"1.5x4"}, 33.6, 86},       // decimals
        {{"3"}, 33.6, 33.6},         // not two pieces
        {{"3x2x1"}, 33.6, 33.6},     // not two pieces
        {{}, 33.6, 33.6},            // no parameter
        {{"1e9x1e9"}, 21002, 21002}, // junk sizes are capped at 1000 font sizes
    };
    for (const auto& c : images) {
        TableItem item;
        item.kind = KindImage;
        item.params = c.params;
        size = QSizeF(33.6, 33.6);
        MeasureImage(item, 21, size);
        EXPECT_NEAR(size.width(), c.width, kTol) << c.params.join(",").toStdString();
        EXPECT_NEAR(size.height(), c.height, kTol) << c.params.join(",").toStdString();
    }
}

TEST(BoardLayout, DefaultBoardGrid) {
    FixedMeasurer measurer;
    const TableLayout layout = Lay(DefaultBoardContents(), measurer);
    ASSERT_EQ(layout.cells.size(), 10u);
    EXPECT_EQ(layout.rows, 5);
    EXPECT_EQ(layout.columns, 2);
    EXPECT_NEAR(layout.columnRight[0], 62.6, kTol);
    EXPECT_NEAR(layout.columnRight[1], 125.2, kTol);
    // Row 0 holds a two-line value: 12.6 + 40.
    EXPECT_NEAR(layout.rowBottom[0], 52.6, kTol);
    EXPECT_NEAR(layout.rowBottom[4], 52.6 + 4 * 33.6, kTol);
    // The empty date value measures the minimum; the row takes the label's height.
    const CellRef date = layout.cells[9];
    EXPECT_NEAR(date->x, 62.6, kTol);
    EXPECT_NEAR(date->y, 52.6 + 3 * 33.6, kTol);
    EXPECT_NEAR(date->width, 62.6, kTol);
    EXPECT_NEAR(date->naturalWidth, 33.6, kTol); // natural size stays as measured
    EXPECT_NEAR(layout.width, 125.2, kTol);
}

// A two-column title above two narrower cells widens the second column only when it is wider
// than both columns together.
TEST(BoardLayout, MergedTitleWidensOnlyWhenWiderThanBothColumns) {
    CharMeasurer measurer;
    const QString below = "2,1,1,1\na\n0\n2,2,1,1\nb\n0\n"; // 22.6 wide: minimum 33.6
    const TableLayout wide =
        Lay("table(2,2)\n1,1,1,2\n" + QString(20, u'T') + "\n0\n" + below, measurer);
    EXPECT_NEAR(wide.columnRight[0], 33.6, kTol);
    EXPECT_NEAR(wide.columnRight[1], 212.6, kTol); // 200 + 12.6: only the second column grows
    EXPECT_NEAR(wide.cells[0]->width, 212.6, kTol);

    const TableLayout narrow = Lay("table(2,2)\n1,1,1,2\nTT\n0\n" + below, measurer);
    EXPECT_NEAR(narrow.columnRight[0], 33.6, kTol);
    EXPECT_NEAR(narrow.columnRight[1], 67.2, kTol); // the title fits in both columns

    // A title between both: wider than one column, narrower than two.
    const TableLayout middle = Lay("table(2,2)\n1,1,1,2\nTTTTT\n0\n" + below, measurer);
    EXPECT_NEAR(middle.columnRight[1], 67.2, kTol); // 62.6 < 67.2
}

TEST(BoardLayout, ColumnsWithoutCellsAndNarrowColumns) {
    FixedMeasurer measurer;
    // Column 1 has no cell: it gets the width m.
    const TableLayout empty = Lay("table(1,2)\n1,1,1,1\nx\n0\n", measurer);
    EXPECT_NEAR(empty.columnRight[0], 62.6, kTol);
    EXPECT_NEAR(empty.columnRight[1], 62.6 + 33.6, kTol);
    EXPECT_NEAR(empty.width, 96.2, kTol);

    // A column with a cell is never narrower than that cell's natural width. (The last record's
    // span reaches past the grid: it is ignored.)
    CharMeasurer chars;
    const TableLayout layout = Lay("table(2,2)\n1,1,1,1\nshort\n0\n1,2,1,1\nx\n0\n"
                                   "2,1,1,1\nmuch longer text\n0\n2,2,2,1\nz\n0\n",
                                   chars);
    ASSERT_EQ(layout.cells.size(), 3u);
    for (const CellRef& cell : layout.cells) {
        EXPECT_GE(cell->width + kTol, cell->naturalWidth);
        EXPECT_GE(cell->height + kTol, cell->naturalHeight);
    }
    EXPECT_NEAR(layout.columnRight[0], 172.6, kTol);
}

TEST(BoardLayout, SetBoardFontOnlyWhenChanged) {
    auto board = MakeModel();
    EXPECT_TRUE(board->SetBoardFont(21, "Arial"));
    EXPECT_FALSE(board->SetBoardFont(21, "Arial"));
    EXPECT_TRUE(board->SetBoardFont(20, "Arial"));
    EXPECT_TRUE(board->SetBoardFont(20, "NanumGothic"));
    EXPECT_EQ(board->CurrentFontSize(), 20);
    EXPECT_EQ(board->CurrentFontName(), "NanumGothic");
}

TEST(BoardLayout, RefitHalvesTheFontForABoardTwiceAsWideAsTheWindow) {
    auto board = MakeModel();
    ASSERT_TRUE(board->LoadDefinition(DefaultBoardContents(), false, true));
    // At 21 points the board is 125.2 wide; a window of 63.6 gives r = 62.6 / 125.2 = 0.5.
    board->SetClientSize(63.6f, 1000);
    board->Refit(false);
    EXPECT_EQ(board->CurrentFontSize(), 10);
    EXPECT_EQ(board->Definition().fontSize, 21); // the definition keeps its size
    // Laid out again at s = 10: cells 50 + 6 wide, 16 minimum.
    EXPECT_NEAR(board->Layout().width, 112, kTol);
    EXPECT_NEAR(board->OriginX(), (63.6f - 112) * 0.5f, kTol);
    EXPECT_NEAR(board->OriginY(), (1000 - board->Layout().height) * 0.5f, kTol);

    // A board smaller than the window keeps (and gets back) its font size.
    board->SetClientSize(1000, 1000);
    board->Refit(false);
    EXPECT_EQ(board->CurrentFontSize(), 21);
    EXPECT_NEAR(board->Layout().width, 125.2, kTol);
    EXPECT_NEAR(board->OriginX(), (1000 - 125.2f) * 0.5f, kTol);

    // A resize lays out again without changing the font.
    board->SetClientSize(63.6f, 1000);
    EXPECT_EQ(board->CurrentFontSize(), 21);
    EXPECT_NEAR(board->OriginX(), (63.6f - 125.2f) * 0.5f, kTol);
}

TEST(BoardLayout, RefitOfAnEmptyBoardKeepsTheFontSize) {
    auto board = MakeModel();
    board->SetClientSize(300, 200);
    board->Refit(false); // a new board: no rows, no columns
    EXPECT_EQ(board->CurrentFontSize(), 21);
    ASSERT_TRUE(board->LoadDefinition("table(2,2)", false, false));
    board->Refit(false);
    EXPECT_EQ(board->CurrentFontSize(), 21);
    EXPECT_TRUE(board->Layout().cells.empty());
    EXPECT_EQ(board->Layout().rows, 0);
    EXPECT_EQ(board->Layout().width, 0);

    // A window not sized yet never gives a font below one point.
    auto unsized = MakeModel();
    ASSERT_TRUE(unsized->LoadDefinition(DefaultBoardContents(), false, false));
    unsized->Refit(false);
    EXPECT_EQ(unsized->CurrentFontSize(), 1);
}

TEST(BoardLayout, RelayoutFindsCurrentAndSelectedCellsByItem) {
    auto board = MakeModel();
    int redraws = 0;
    board->redrawHook = [&] { ++redraws; };
    ASSERT_TRUE(board->LoadDefinition(DefaultBoardContents(), false, false));
    board->SetClientSize(500, 500);
    board->Refit(false);
    EXPECT_GE(redraws, 1);
    const CellRef current = board->Layout().cells[3];
    board->SetCurrentCell(current);
    board->SetSelection({board->Layout().cells[4], board->Layout().cells[5]});
    board->Relayout(false);
    ASSERT_TRUE(board->CurrentCell());
    EXPECT_NE(board->CurrentCell(), current);             // a new cell...
    EXPECT_EQ(board->CurrentCell()->item, current->item); // ...holding the same item
    ASSERT_EQ(board->Selection().size(), 2u);
    EXPECT_EQ(board->Selection()[0], board->Layout().cells[4]);
    board->Relayout(true);
    EXPECT_FALSE(board->CurrentCell());
}

TEST(BoardLayout, QtMeasurerMeasuresWithTheBoardFont) {
    QtTextMeasurer measurer;
    const BoardFont font{"Arial", 21};
    const QSizeF one = measurer.LineSize("M", font);
    const QSizeF three = measurer.LineSize("MMM", font);
    EXPECT_GT(one.width(), 0);
    EXPECT_GT(three.width(), one.width());
    EXPECT_GT(one.height(), 0);
    EXPECT_EQ(measurer.LineSize("", font).width(), 0);
    EXPECT_EQ(MakeBoardFont(font).pixelSize(), BoardFontPixelSize(21));
    EXPECT_GE(BoardFontPixelSize(0), 1);
}

TEST(BoardLayout, AbsurdFontSizesFromTheSettingsStillLayOut) {
    for (int size : {-5, 0, 1, 100000, 2147483647}) {
        auto board = MakeModel();
        board->SetClientSize(800, 600);
        ASSERT_TRUE(board->LoadDefinition(DefaultBoardContents(), false, false));
        board->Definition().fontSize = size;
        board->Refit(false);
        EXPECT_GE(board->CurrentFontSize(), 1) << size;
        EXPECT_EQ(board->Layout().cells.size(), 10u) << size;
    }
}
