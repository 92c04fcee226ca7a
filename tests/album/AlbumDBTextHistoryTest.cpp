/*
 * Tests the album database's text history, where labels are rows of table text1 (column name) and
 * their texts are rows of text2 (column text), each carrying a time that orders them by recent
 * use. Each test adds labels or texts through db(), then backdates rows with Age so that orderings
 * by time become predictable within one-second resolution. It then checks listing order, the
 * 50-entry limits, pruning of labels together with their texts, and that a closed database makes
 * every call fail without touching its output.
 */
#include "AlbumDBFixture.h"

namespace {

class TextHistory : public AlbumDBFixture {
protected:
    // Times have one-second resolution; tests that depend on "least recently used" give each
    // row its own time.
    void Age(const char* table, const QString& column, const QString& value, int second) {
        // Only value is bound: table and column are pasted into the SQL text. The time comes from
        // minutes second/60 and seconds second%60, so second 83 becomes "2024-01-01 00:01:23".
        const std::string sql =
            std::string("update ") + table + " set time=? where " + column.toStdString() + "=?";
        ASSERT_TRUE(
            db().executeSQL(sql.c_str(), {TextValue(QString("2024-01-01 00:%1:%2")
                                                        .arg(second / 60, 2, 10, QChar('0'))
                                                        .arg(second % 60, 2, 10, QChar('0'))),
                                          TextValue(value)}));
    }
    QStringList Texts(const QString& label) {
        // Seeded so a test can tell whether GetTexts replaced the list or left it alone.
        QStringList texts{"untouched"};
        db().GetTexts(label, texts);
        return texts;
    }
};

} // namespace

TEST_F(TextHistory, FirstTextCreatesTheLabelAndRepeatingItOnlyRefreshes) {
    ASSERT_TRUE(db().AddText("공종", "토공", 50));
    EXPECT_EQ(Texts("공종"), QStringList{"토공"});
    // Both rows are pushed back to second 1, so a refresh by the repeated AddText shows up as a
    // changed time.
    Age("text2", "text", "토공", 1);
    Age("text1", "name", "공종", 1);
    ASSERT_TRUE(db().AddText("공종", "토공", 50));
    EXPECT_EQ(Count("text1"), 1);
    EXPECT_EQ(Count("text2"), 1);
    // The repeat must rewrite the existing rows' times, not add rows, which the counts of 1 above
    // confirm.
    EXPECT_NE(One("select time from text2"), "2024-01-01 00:00:01");
    EXPECT_NE(One("select time from text1"), "2024-01-01 00:00:01");
}

TEST_F(TextHistory, TheFiftyFirstTextRemovesTheLeastRecentlyUsed) {
    for (int i = 0; i < 50; ++i) {
        const QString text = QString("text %1").arg(i);
        ASSERT_TRUE(db().AddText("공종", text, 50));
        // Text i gets second i, so before the re-add text 0 is oldest and text 49 newest.
        Age("text2", "text", text, i);
    }
    // Using text 0 again makes text 1 the oldest.
    ASSERT_TRUE(db().AddText("공종", "text 0", 50));
    ASSERT_TRUE(db().AddText("공종", "text 50", 50));
    const QStringList texts = Texts("공종");
    EXPECT_EQ(texts.size(), 50);
    EXPECT_TRUE(texts.contains("text 0"));
    EXPECT_FALSE(texts.contains("text 1"));
    EXPECT_TRUE(texts.contains("text 50"));
}

TEST_F(TextHistory, ListsAreMostRecentFirstAndMissingLabelsLeaveTheListAlone) {
    ASSERT_TRUE(db().AddText("위치", "A동", 50));
    ASSERT_TRUE(db().AddText("위치", "B동", 50));
    ASSERT_TRUE(db().AddTextLabel("내용"));
    ASSERT_TRUE(db().AddTextLabel("공종"));
    // Label times 3, 2 and 1 give the expected order 위치, 공종, 내용; texts A동 at 5 and B동 at 4 list A동
    // first.
    Age("text1", "name", "위치", 3);
    Age("text1", "name", "내용", 1);
    Age("text1", "name", "공종", 2);
    Age("text2", "text", "A동", 5);
    Age("text2", "text", "B동", 4);

    // Seeded with "stale" to show that GetTextLabels replaces the list and returns its count.
    QStringList labels{"stale"};
    EXPECT_EQ(db().GetTextLabels(labels), 3);
    EXPECT_EQ(labels, (QStringList{"위치", "공종", "내용"}));
    EXPECT_EQ(Texts("위치"), (QStringList{"A동", "B동"}));
    EXPECT_EQ(Texts("내용"), QStringList{"untouched"}) << "label without texts";
    EXPECT_EQ(Texts("없음"), QStringList{"untouched"}) << "no such label";

    // Re-adding an existing label refreshes its time, moving it to the front while the count stays
    // 3.
    ASSERT_TRUE(db().AddTextLabel("내용"));
    EXPECT_EQ(db().GetTextLabels(labels), 3);
    EXPECT_EQ(labels.first(), "내용");
}

TEST_F(TextHistory, PruningKeepsTheMostRecentLabelsAndDropsTheOthersTexts) {
    for (int i = 0; i < 53; ++i) {
        const QString label = QString("label %1").arg(i);
        ASSERT_TRUE(db().AddText(label, "text of " + label, 50));
        // Label 0 gets time 100 and label 52 gets 48, so pruning to 50 drops labels 50, 51 and 52.
        Age("text1", "name", label, 100 - i); // label 52 is the least recently used
    }
    db().PruneTextLabels(50);
    QStringList labels;
    EXPECT_EQ(db().GetTextLabels(labels), 50);
    for (const char* gone : {"label 50", "label 51", "label 52"}) {
        EXPECT_FALSE(labels.contains(gone)) << gone;
        EXPECT_EQ(
            One("select count(*) from text2 where text=?", {TextValue(QString("text of ") + gone)}),
            "0");
    }
    EXPECT_EQ(Count("text2"), 50);
    // A second prune at the limit changes nothing.
    db().PruneTextLabels(50);
    EXPECT_EQ(Count("text1"), 50);
}

TEST_F(TextHistory, NothingWorksWithoutADatabaseAndNothingCrashes) {
    db().CloseDatabase();
    EXPECT_FALSE(db().AddText("공종", "토공", 50));
    EXPECT_FALSE(db().AddTextLabel("공종"));
    QStringList labels{"kept"};
    EXPECT_EQ(db().GetTextLabels(labels), 0);
    EXPECT_EQ(labels, QStringList{"kept"});
    db().PruneTextLabels(0);
    QString text = "kept";
    EXPECT_FALSE(db().GetInformation("version", text));
    EXPECT_EQ(text, "kept");
}
