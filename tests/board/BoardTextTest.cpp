// The definition text, its reader and writer.
#include "BoardFixtures.h"

#include "app/DefaultBoardContents.h"
#include "board/BoardText.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QString Expected(const QString& today) {
    return QStringLiteral("table(5,2)\n"
                          "1,1,1,1,7\n공사명\n0\n1,2,1,1,7\n마로측량정보사옥//신축공사\n0\n"
                          "2,1,1,1,7\n공   종\n0\n2,2,1,1,7\n토  공\n0\n"
                          "3,1,1,1,7\n위   치\n0\n3,2,1,1,7\n대한민국\n0\n"
                          "4,1,1,1,7\n내   용\n0\n4,2,1,1,7\n토공규준틀,측량깃발\n0\n"
                          "5,1,1,1,7\n일   자\n0\n5,2,1,1,7\n") +
           today + QStringLiteral("\n1//yyyy.MM.dd//N\n");
}

} // namespace

TEST(BoardText, DefaultBoardRoundTripsAsThePartsWorkedExample) {
    auto board = MakeModel();
    ASSERT_TRUE(board->LoadDefinition(DefaultBoardContents(), true, true));
    const BoardDefinition& def = board->Definition();
    EXPECT_EQ(def.rows, 5);
    EXPECT_EQ(def.columns, 2);
    ASSERT_EQ(def.items.size(), 10u);
    int key = 0;
    for (const auto& [k, item] : def.items) {
        EXPECT_EQ(k, key++);
        EXPECT_EQ(item->flags, 7);
    }
    const ItemRef date = def.ItemAtKey(9);
    EXPECT_EQ(date->kind, KindDate);
    EXPECT_EQ(date->params, QStringList({"yyyy.MM.dd", "N"}));
    EXPECT_EQ(date->text, TodayDotted());
    board->Refit(false);
    EXPECT_EQ(board->DefinitionText(), Expected(TodayDotted()));

    // The written text loads to the same board and writes the same text again.
    auto again = MakeModel();
    ASSERT_TRUE(again->LoadDefinition(board->DefinitionText(), false, true));
    again->Refit(false);
    EXPECT_EQ(again->DefinitionText(), board->DefinitionText());
}

TEST(BoardText, ListFormIsConvertedThreeLinesPerItem) {
    BoardDefinition def;
    // Seven lines: two items, the seventh line is ignored.
    ASSERT_TRUE(LoadDefinition(def, "A\nvalue a\n0\nB\n12\n5\nstray", false, false));
    EXPECT_EQ(def.rows, 2);
    EXPECT_EQ(def.columns, 2);
    ASSERT_EQ(def.items.size(), 4u);
    EXPECT_EQ(def.ItemAt(0, 0)->text, "A");
    EXPECT_EQ(def.ItemAt(0, 0)->kind, KindString);
    EXPECT_EQ(def.ItemAt(0, 1)->text, "value a");
    EXPECT_EQ(def.ItemAt(1, 0)->text, "B");
    EXPECT_EQ(def.ItemAt(1, 1)->kind, KindNumber);
    EXPECT_EQ(def.ItemAt(1, 1)->text, "12");
    EXPECT_EQ(def.ItemAt(1, 1)->flags, 7); // list form has no flags: 3 + left
}

TEST(BoardText, SplittingAndLeadingIntegerRules) {
    EXPECT_EQ(SplitText(u"a\n\nb\n", u"\n"), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitText(u"4//A1+B1//", u"//"), QStringList({"4", "A1+B1"}));
    EXPECT_TRUE(SplitText(u"", u"\n").isEmpty());
    EXPECT_EQ(SplitText(u",,", u","), QStringList({"", ""}));
    EXPECT_EQ(SplitText(u"1,2,3,4,5,6", u",", 5), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(LeadingInt(u"  -12ab"), -12);
    EXPECT_EQ(LeadingInt(u"+7"), 7);
    EXPECT_EQ(LeadingInt(u"x1"), 0);
    EXPECT_EQ(LeadingInt(u""), 0);
    EXPECT_EQ(LeadingInt(u"99999999999999999999"), 2147483647);
    EXPECT_EQ(LeadingInt(u"-99999999999999999999"), -2147483647 - 1);
}

// Texts that are refused: false, and the definition keeps its state.
TEST(BoardText, MalformedTextsAreRefusedAndChangeNothing) {
    const char* texts[] = {
        "",                             // empty
        "only\ntwo",                    // list form, fewer than 3 lines
        "table",                        // shorter than 6 characters
        "table(2,2\n1,1,1,1\nA\n0\n",   // no ")"
        "table(3)\n1,1,1,1\nA\n0\n",    // one number
        "table(3,)\n",                  // second piece empty: dropped by the splitting rule
        "table(0,2)\n",                 // zero rows
        "table(2,0)\n",                 // zero columns
        "table(-1,2)\n",                // negative
        "table(100000000,100000000)\n", // far too large
        "table(1001,1)\n",              // past the row bound
        "table(1,1001)\n",              // past the column bound
        "table(101,100)\n",             // past the cell bound
        "table(x,y)\n",                 // no digits
    };
    for (const char* text : texts) {
        BoardDefinition def;
        ASSERT_TRUE(LoadDefinition(def, "table(1,1)\n1,1,1,1\nkeep\n0\n", false, false));
        def.colorMode = 2;
        def.horizontalPosition = 100;
        EXPECT_FALSE(LoadDefinition(def, QString::fromUtf8(text), true, true)) << text;
        EXPECT_EQ(def.rows, 1) << text;
        EXPECT_EQ(def.colorMode, 2) << text;
        EXPECT_EQ(def.horizontalPosition, 100) << text;
        ASSERT_EQ(def.items.size(), 1u) << text;
        EXPECT_EQ(def.items.begin()->second->text, "keep") << text;
    }
}

TEST(BoardText, RecordsOutsideTheGridAreIgnored) {
    BoardDefinition def;
    ASSERT_TRUE(LoadDefinition(def,
                               "table(2,2)\n"
                               "1,1,1,1\nin\n0\n"
                               "3,1,1,1\nrow past\n0\n"
                               "1,3,1,1\ncolumn past\n0\n" // would alias key 2 otherwise
                               "0,1,1,1\nrow zero\n0\n"
                               "1,-1,1,1\nnegative column\n0\n"
                               "2,1,2,1\nrowspan past\n0\n"
                               "1,2,1,2\ncolspan past\n0\n"
                               "2,2,0,1\nzero span\n0\n"
                               "2,2,1,-3\nnegative span\n0\n"
                               "2,2,1,1\nlast\n0\n",
                               false, false));
    ASSERT_EQ(def.items.size(), 2u);
    EXPECT_EQ(def.ItemAt(0, 0)->text, "in");
    EXPECT_EQ(def.ItemAt(1, 1)->text, "last");
    EXPECT_FALSE(def.ItemAt(1, 0));
}

// The Part's edge cases, one row each: text, rows, columns, and a check of the items.
TEST(BoardText, PartEdgeCases) {
    BoardDefinition def;
    ASSERT_TRUE(LoadDefinition(def, "table(2,2)\n1,1,1,2\nTitle\n0\n2,1,1,1\nA\n5\n2,2,1,1\nB\n0\n",
                               true, false));
    ASSERT_EQ(def.items.size(), 3u);
    EXPECT_EQ(def.ItemAt(0, 0)->colspan, 2);
    EXPECT_EQ(def.ItemAt(0, 0)->flags, 7);
    EXPECT_EQ(def.ItemAt(1, 0)->kind, KindNumber);
    EXPECT_EQ(def.ItemAt(1, 0)->text, "A");
    EXPECT_EQ(def.ItemAt(1, 1)->kind, KindString);

    struct FlagCase {
        const char* text;
        int flags;
    } flagCases[] = {
        {"table(1,1)\n1,1,1,1,16\nx\n0\n", 16},    // right aligned, no borders: kept
        {"table(1,1)\n1,1,1,1,0\nx\n0\n", 4},      // no alignment: left for a string
        {"table(1,1)\n1,1,1,1,0\nx\n2//1x1\n", 8}, // centre for an image
        {"table(1,1)\n1,1,1,1\nx\n0\n", 7},        // no flags field: borders + left
        {"table(1,1)\n1,1,1,1,3,99\nx\n0\n", 7},   // extra fields ignored
    };
    for (const auto& c : flagCases) {
        ASSERT_TRUE(LoadDefinition(def, c.text, false, false)) << c.text;
        EXPECT_EQ(def.ItemAt(0, 0)->flags, c.flags) << c.text;
    }

    // A date with one parameter gets both defaults; without filling its text is kept.
    ASSERT_TRUE(LoadDefinition(def, "table(1,1)\n1,1,1,1\nold date\n1//yyyy\n", false, false));
    EXPECT_EQ(def.ItemAt(0, 0)->params, QStringList({"yyyy.MM.dd", "N"}));
    EXPECT_EQ(def.ItemAt(0, 0)->text, "old date");

    // A formula loses its empty last parameter.
    ASSERT_TRUE(LoadDefinition(def, "table(1,1)\n1,1,1,1\n\n4//A1+B1//\n", false, false));
    EXPECT_EQ(def.ItemAt(0, 0)->params, QStringList({"A1+B1"}));

    // Exactly "table(1,1)": a 1 x 1 board without items.
    ASSERT_TRUE(LoadDefinition(def, "table(1,1)", false, false));
    EXPECT_EQ(def.rows, 1);
    EXPECT_EQ(def.columns, 1);
    EXPECT_TRUE(def.items.empty());

    // A cell line with fewer than four fields ends the body; what was read stays.
    ASSERT_TRUE(LoadDefinition(def, "table(2,1)\n1,1,1,1\nA\n0\n2,1,1\nB\n0\n", false, false));
    EXPECT_EQ(def.items.size(), 1u);

    // Two records for the same position: the later wins.
    ASSERT_TRUE(LoadDefinition(def, "table(1,1)\n1,1,1,1\nA\n0\n1,1,1,1\nB\n0\n", false, false));
    EXPECT_EQ(def.ItemAt(0, 0)->text, "B");

    // Header rest ignored, non-numeric fields read as 0, position and colour reset rules.
    def.horizontalPosition = 100;
    def.colorMode = 1;
    ASSERT_TRUE(LoadDefinition(def, "table( 1 , 1 )junk\n1,1,1,1\nA\nabc\n", false, false));
    EXPECT_EQ(def.ItemAt(0, 0)->kind, 0);
    EXPECT_EQ(def.horizontalPosition, 100);
    EXPECT_EQ(def.colorMode, 0);
    ASSERT_TRUE(LoadDefinition(def, "table(1,1)", false, true));
    EXPECT_EQ(def.horizontalPosition, 0);
    EXPECT_EQ(def.GetCorner(), 0);
}

TEST(BoardText, EmptyLayoutWritesNothingAndEmptyTextLoadsNothing) {
    auto board = MakeModel();
    ASSERT_TRUE(board->LoadDefinition("table(3,3)", false, false));
    board->Refit(false);
    EXPECT_EQ(board->DefinitionText(), QString());
    ASSERT_TRUE(board->LoadDefinition(DefaultBoardContents(), false, false));
    board->Refit(false);
    const QString before = board->DefinitionText();
    EXPECT_FALSE(board->LoadDefinition(QString(), false, false));
    board->Refit(false);
    EXPECT_EQ(board->DefinitionText(), before);
}

TEST(BoardText, CornersAndPositions) {
    BoardDefinition def;
    const int corners[][3] = {{0, 0, 0}, {1, 0, 100}, {2, 100, 0}, {3, 100, 100}};
    for (const auto& c : corners) {
        def.SetCorner(c[0]);
        EXPECT_EQ(def.horizontalPosition, c[1]);
        EXPECT_EQ(def.verticalPosition, c[2]);
        EXPECT_EQ(def.GetCorner(), c[0]);
    }
    def.SetCorner(7); // changes nothing
    EXPECT_EQ(def.GetCorner(), 3);
    def.horizontalPosition = 50;
    EXPECT_EQ(def.GetCorner(), -1);
}

TEST(BoardText, CopiedDefinitionSharesItems) {
    BoardDefinition def;
    ASSERT_TRUE(LoadDefinition(def, DefaultBoardContents(), false, false));
    BoardDefinition copy = def;
    copy.ItemAtKey(1)->text = "changed";
    EXPECT_EQ(def.ItemAtKey(1)->text, "changed");
    EXPECT_EQ(copy.rows, def.rows);
}

TEST(BoardText, DateFormatAndResetItemKind) {
    const QDate today = QDate::currentDate();
    EXPECT_EQ(FormatToday("dd/MM/yyyy"), today.toString("dd/MM/yyyy"));
    EXPECT_EQ(FormatToday("yy-mm"), "yy-mm");
    EXPECT_EQ(FormatToday("100% yyyy"), "100% " + today.toString("yyyy"));

    auto board = MakeModel();
    int prunes = 0;
    board->pruneImageCacheHook = [&] { ++prunes; };
    auto item = MakeItem(KindString, "text");
    struct Case {
        int kind;
        QString text;
        QStringList params;
    } cases[] = {
        {KindDate, TodayDotted(), {"yyyy.MM.dd", "N"}},
        {KindImage, "@default", {"1x1"}},
        {KindGps, "", {"WGS84"}},
        {KindFormula, "", {"", "4"}},
        {KindNumber, "0", {}},
        {KindString, "0", {}}, // string keeps the text
    };
    for (const auto& c : cases) {
        board->ResetItemKind(c.kind, item);
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_EQ(item->text, c.text) << c.kind;
        EXPECT_EQ(item->params, c.params) << c.kind;
    }
    EXPECT_EQ(prunes, 6);
}

TEST(BoardText, NameCellsRowLabelAndSharedItems) {
    auto board = MakeModel();
    ASSERT_TRUE(board->LoadDefinition(DefaultBoardContents(), true, true));
    board->Refit(false);
    board->SetNameCells(1, 3);
    EXPECT_EQ(board->FolderNameItem()->text, "마로측량정보사옥//신축공사");
    EXPECT_EQ(board->FileNameItem()->text, "토  공");
    board->SetNameCells(-1, 99);
    EXPECT_FALSE(board->FolderNameItem());
    EXPECT_FALSE(board->FileNameItem());

    const CellRef value = board->Layout().cells[3]; // row 1, column 1
    QString label = "untouched";
    ASSERT_TRUE(board->RowLabel(value, label));
    EXPECT_EQ(label, "공   종");

    // A change through the definition's item is what the laid-out cell shows.
    board->Definition().ItemAtKey(3)->text = "changed";
    EXPECT_EQ(value->item->text, "changed");

    // A row whose column 0 is covered by a taller cell from above has no label.
    ASSERT_TRUE(board->LoadDefinition(
        "table(2,2)\n1,1,2,1\nTall\n0\n1,2,1,1\na\n0\n2,2,1,1\nb\n0\n", false, false));
    board->Refit(false);
    const CellRef lower = board->Layout().cells.back();
    ASSERT_EQ(lower->row, 1);
    label = "untouched";
    EXPECT_FALSE(board->RowLabel(lower, label));
    EXPECT_EQ(label, "untouched");
}

// Random and malformed texts either load or are refused, quickly, and a loaded board always
// lays out inside its grid and writes a text that loads to the same board.
TEST(BoardText, RandomAndMalformedTextsNeverBreakTheBoard) {
    QRandomGenerator random(12345);
    const QStringList pieces = {"table(",
                                ")",
                                ",",
                                "\n",
                                "//",
                                "-",
                                "0",
                                "1",
                                "2",
                                "3",
                                "7",
                                "99999999999",
                                "4//A1+B1",
                                "2//3x2",
                                "1//yyyy",
                                "x",
                                "A1",
                                "(",
                                "가",
                                QString(QChar(0)),
                                QString(QChar(0xFFFF))};
    int roundTrips = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        if (round % 3 == 0)
            text = QStringLiteral("table(%1,%2)\n")
                       .arg(random.bounded(-2, 12))
                       .arg(random.bounded(-2, 12));
        const int length = random.bounded(0, 60);
        for (int i = 0; i < length; ++i) {
            if (random.bounded(4) == 0)
                text += QChar(static_cast<char16_t>(random.bounded(0, 0x10000)));
            else
                text += pieces[random.bounded(pieces.size())];
        }
        auto board = MakeModel();
        board->SetClientSize(400, 300);
        if (!board->LoadDefinition(text, random.bounded(2), random.bounded(2)))
            continue;
        board->Refit(false);
        const TableLayout& layout = board->Layout();
        for (const CellRef& cell : layout.cells) {
            ASSERT_GE(cell->rowspan, 1);
            ASSERT_GE(cell->colspan, 1);
            ASSERT_LE(cell->row + cell->rowspan, layout.rows);
            ASSERT_LE(cell->column + cell->colspan, layout.columns);
        }
        const QString written = board->DefinitionText();
        if (written.isEmpty())
            continue;
        auto again = MakeModel();
        again->SetClientSize(400, 300);
        ASSERT_TRUE(again->LoadDefinition(written, false, false)) << written.toStdString();
        again->Refit(false);
        EXPECT_EQ(again->DefinitionText(), written);
        ++roundTrips;
    }
    EXPECT_GT(roundTrips, 100); // the generator does reach loadable boards
}

TEST(BoardText, HugeJunkIsRefusedOrLoadedQuickly) {
    const QString commas = "table(" + QString(10 * 1024 * 1024, u',') + ")\n";
    BoardDefinition def;
    EXPECT_FALSE(LoadDefinition(def, commas, false, false));
    EXPECT_FALSE(LoadDefinition(def, QString(10 * 1024 * 1024, u','), false, false));
    EXPECT_FALSE(LoadDefinition(def, QString(3 * 1024 * 1024, u'\n'), false, false)); // 1M rows

    // A valid header followed by a long body of records at the same few positions.
    QString body = "table(10,10)\n";
    for (int i = 0; i < 200000; ++i)
        body += QStringLiteral("%1,%2,1,1\nt\n0\n").arg(i % 10 + 1).arg(i % 7 + 1);
    ASSERT_TRUE(LoadDefinition(def, body, false, false));
    EXPECT_EQ(def.items.size(), 70u);

    // Binary junk.
    QByteArray junk(1 << 20, '\0');
    QRandomGenerator random(7);
    for (char& c : junk)
        c = static_cast<char>(random.bounded(256));
    LoadDefinition(def, "table(3,3)\n" + QString::fromLatin1(junk), true, true);
    auto board = MakeModel();
    board->LoadDefinition("table(3,3)\n" + QString::fromLatin1(junk), true, true);
    board->Refit(false);
    SUCCEED();
}
