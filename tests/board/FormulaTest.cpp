// The formula evaluator.
#include "BoardFixtures.h"

#include "board/BoardLayout.h"
#include "board/BoardText.h"
#include "board/Formula.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// The Part's fixture: A1 = 2 (number), B1 = "3" (string), C1 a date; formulas go to row 2.
BoardDefinition SmallBoard() {
    BoardDefinition def;
    EXPECT_TRUE(LoadDefinition(def,
                               "table(3,4)\n"
                               "1,1,1,1\n2\n5\n"
                               "1,2,1,1\n3\n0\n"
                               "1,3,1,1\n\n1\n",
                               true, false));
    return def;
}

QString Format(BoardDefinition& def, const QString& expression, const QString& decimals = "2") {
    auto item = MakeItem(KindFormula, {}, 1, 1, 7, {expression, decimals});
    def.items[1 * def.columns + 0] = item; // A2
    FormulaVisited visited{item.get()};
    return FormatFormula(*item, def, visited);
}

} // namespace

TEST(Formula, PartExpressionTable) {
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"2+3x4", "14.00"},
        {"(2+3)x4", "20.00"},
        {"2-3-4", "-5.00"},
        {"-3+5", "2.00"},
        {"-3x2+1", "-5.00"},
        {"10/4", "2.50"},
        {"A1xB1", "6.00"},
        {"A1xC1", "#NOT NUMBER"},
        {"Z9", "0.00"},
        {"a1", "0.00"},
        {"2x(3)", "6.00"},
        {"((2))", "2.00"},
        {"(2x(3))", "6.00"},
        {"()", "#ERROR(1)"},
        {"(2)(3)", "#ERROR(1)"},
        {"2(3)", "3.00"},
        {"2x-3", "-1.00"},
        {"x2", "#ERROR(2)"},
        {"1 + 2", "1.00"},
        {"5/0", "#Divide by zero"},
        {"5/(2-2)", "#Divide by zero"},
        {"5/A9", "#Divide by zero"},
        {"(1+2", "#ERROR(3))"},
        {"1+2)", "#ERROR(3))"},
        {")1+2(", "#ERROR(1)"},
        {"2+", "#ERROR(4)"},
        {"", "#EMPTY"},
        {"3.5", "3.50"},
        {"2*3", "2.00"},
        {"1e3", "1000.00"},
        {".5", "0.00"},
        {"D1", "0.00"}, // empty position
        {"E1", "0.00"}, // column past the board: never another position
        {"A0", "0.00"}, // row 0 does not exist
        {"B1/2", "1.50"},
        {"A1 x3", "6.00"}, // "A1 " is still a reference
        {"2x3)+100", "#ERROR(3))"},
        {"(1)+2)x(3", "3.00"}, // balanced counts; the first unmatched ")" ends it
    };
    for (const auto& c : cases) {
        BoardDefinition def = SmallBoard();
        const QString expected = QString::fromUtf8(c.result);
        EXPECT_EQ(Format(def, QString::fromUtf8(c.expression)), expected) << c.expression;
    }
}

TEST(Formula, DecimalsAndFormatting) {
    BoardDefinition def = SmallBoard();
    EXPECT_EQ(Format(def, "7/2", "0"), "4");
    EXPECT_EQ(Format(def, "12.5", "4"), "12.5000");
    EXPECT_EQ(Format(def, "1/3", "x"), "0");             // no digits: 0 decimals
    EXPECT_EQ(Format(def, "1/4", "-3"), "0");            // not negative
    EXPECT_EQ(Format(def, "1", "99999999").size(), 102); // capped at 100 decimals
    EXPECT_EQ(Format(def, "0-1234567x1000", "1"), "-1234567000.0");
}

TEST(Formula, UnknownFormatAndMissingExpression) {
    BoardDefinition def = SmallBoard();
    auto lonely = MakeItem(KindFormula, "old", 1, 1, 7, {});
    def.items[2 * def.columns + 1] = lonely; // B3, no parameters at all
    FormulaVisited visited{lonely.get()};
    EXPECT_EQ(FormatFormula(*lonely, def, visited), "#UNKNOWN FORMAT");
    EXPECT_EQ(lonely->text, "#UNKNOWN FORMAT");
    // A reference to it evaluates its (missing) expression as empty.
    EXPECT_EQ(Format(def, "B3+1"), "#EMPTY");

    // A formula stored with only the kind line "4".
    BoardDefinition loaded;
    ASSERT_TRUE(LoadDefinition(loaded, "table(1,1)\n1,1,1,1\n\n4\n", false, false));
    auto board = MakeModel();
    ASSERT_TRUE(board->LoadDefinition("table(1,1)\n1,1,1,1\n\n4\n", false, false));
    board->Refit(false);
    EXPECT_EQ(board->Layout().cells[0]->item->text, "#UNKNOWN FORMAT");
}

TEST(Formula, CircularReferences) {
    BoardDefinition def = SmallBoard();
    EXPECT_EQ(Format(def, "A2"), "#CIRCULAR ERROR"); // A2 is the formula itself
    def.items[2 * def.columns + 0] = MakeItem(KindFormula, {}, 1, 1, 7, {"1+1", "2"}); // A3
    EXPECT_EQ(Format(def, "A3"), "2.00");
    EXPECT_EQ(Format(def, "A3+A3"), "#CIRCULAR ERROR"); // the second reference finds A3 visited
    // Two formulas referring to each other.
    def.items[2 * def.columns + 1] = MakeItem(KindFormula, {}, 1, 1, 7, {"C3", "2"}); // B3
    def.items[2 * def.columns + 2] = MakeItem(KindFormula, {}, 1, 1, 7, {"B3", "2"}); // C3
    EXPECT_EQ(Format(def, "B3"), "#CIRCULAR ERROR");
    // A referenced formula is evaluated with full precision, not its decimals.
    def.items[2 * def.columns + 1] = MakeItem(KindFormula, {}, 1, 1, 7, {"1/3", "0"});
    EXPECT_EQ(Format(def, "B3x3", "4"), "1.0000");
}

TEST(Formula, DeepNestingGivesAnErrorText) {
    BoardDefinition def = SmallBoard();
    const QString deep = QString(10000, u'(') + "1" + QString(10000, u')');
    EXPECT_EQ(Format(def, deep), FormulaTooDeep);
    const QString fine = QString(50, u'(') + "1" + QString(50, u')');
    EXPECT_EQ(Format(def, fine), "1.00");

    // A long chain of formulas, each referring to the next: A1 -> A2 -> ... on one column.
    BoardDefinition chain;
    ASSERT_TRUE(LoadDefinition(chain, "table(1000,1)", false, false));
    for (int row = 0; row < 1000; ++row) {
        const QString next = row == 999 ? QStringLiteral("1") : QStringLiteral("A%1").arg(row + 2);
        chain.items[row] = MakeItem(KindFormula, {}, 1, 1, 7, {next, "0"});
    }
    FormulaVisited visited{chain.items[0].get()};
    EXPECT_EQ(FormatFormula(*chain.items[0], chain, visited), FormulaTooDeep);
    FormulaVisited near{chain.items[950].get()};
    EXPECT_EQ(FormatFormula(*chain.items[950], chain, near), "1"); // a short chain is fine
}

TEST(Formula, WorkBudgetBoundsALayout) {
    // Every formula of a 100 x 26 board refers to the next one in key order and carries a
    // long tail of "+0": each would walk up to the depth limit through long expressions, so a
    // layout would otherwise do about half a billion steps. The shared budget ends it with an
    // error text, quickly.
    BoardDefinition def;
    ASSERT_TRUE(LoadDefinition(def, "table(100,26)", false, false));
    QString tail;
    for (int i = 0; i < 500; ++i)
        tail += "+0";
    for (int key = 0; key < 2600; ++key) {
        const int next = key + 1;
        const QString expression =
            key == 2599 ? QStringLiteral("1") : CellName(next / 26, next % 26) + tail;
        def.items[key] = MakeItem(KindFormula, {}, 1, 1, 7, {expression, "0"});
    }
    FixedMeasurer measurer;
    TableLayout layout;
    QElapsedTimer timer;
    timer.start();
    BuildLayout(def, measurer, {"Arial", 21}, 21, layout);
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_EQ(layout.cells.size(), 2600u);
    EXPECT_EQ(layout.cells.front()->item->text, FormulaTooDeep);
    EXPECT_EQ(layout.cells[2598]->item->text, FormulaTooLong);
    // Alone, a formula near the end of the chain is fine.
    FormulaVisited visited{def.items[2590].get()};
    EXPECT_EQ(FormatFormula(*def.items[2590], def, visited), "1");
}

TEST(Formula, CellNames) {
    EXPECT_EQ(CellName(0, 0), "A1");
    EXPECT_EQ(CellName(11, 2), "C12");
    EXPECT_EQ(ColumnLetter(25), "Z");
    EXPECT_EQ(ColumnLetter(26), "_");
    EXPECT_EQ(ColumnLetter(-1), "_");
    TableCell cell;
    cell.row = 4;
    cell.column = 1;
    EXPECT_EQ(CellName(cell), "B5");
}

TEST(Formula, LayoutRecomputesFormulasEveryTime) {
    auto board = MakeModel();
    ASSERT_TRUE(
        board->LoadDefinition("table(1,2)\n1,1,1,1\n2\n5\n1,2,1,1\n\n4//A1x10//1\n", false, false));
    board->Refit(false);
    EXPECT_EQ(board->Layout().cells[1]->item->text, "20.0");
    board->Layout().cells[0]->item->text = "3";
    board->Relayout(false);
    EXPECT_EQ(board->Layout().cells[1]->item->text, "30.0");
}
