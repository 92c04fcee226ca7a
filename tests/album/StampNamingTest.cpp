/*
 * Tests the naming rules for stamped photos. These clean a name of white space and eight reserved
 * characters, cut it to 36 UTF-16 code units, resolve a save-folder text under the work folder,
 * prefix a file name, and build folder and prefix texts from a board definition and naming
 * settings. Backslash is the folder separator in stored texts, so CleanFileName keeps it while
 * SaveFolderPath splits on it and refuses any .. that would climb above the work folder.
 */
#include "album/StampNaming.h"
#include "album/CleanFileName.h"

#include <gtest/gtest.h>

TEST(StampNaming, CleanFileNameRemovesWhiteSpaceAndTheEightCharactersButNotTheBackslash) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("공사 현장"), QStringLiteral("공사현장")},
        {QStringLiteral("  a\t\r\nb  "), QStringLiteral("ab")},
        {QStringLiteral("<a>:\"b\"/c|d?e*"), QStringLiteral("abcde")},
        {QStringLiteral("A\\B"), QStringLiteral("A\\B")},
        {QStringLiteral("..\\..\\x"), QStringLiteral("..\\..\\x")},
        {QStringLiteral("../x"), QStringLiteral("..x")},
        {QString::fromUtf16(u"가\u3000나\u00A0다"), QStringLiteral("가나다")}, // ideographic, no-break space
        {QStringLiteral("마로측량정보사옥//신축공사"), QStringLiteral("마로측량정보사옥신축공사")},
    };
    // The ideographic and no-break spaces count as white space too. The forward slash is removed,
    // so ../x becomes ..x, while backslashes pass through untouched.
    for (const auto& c : cases)
        EXPECT_EQ(CleanFileName(c.in), c.out) << c.in.toStdString();
}

TEST(StampNaming, CutKeeps36CodeUnitsWithoutSplittingAPair) {
    EXPECT_EQ(CutFileName(QString(40, u'가')), QString(36, u'가'));
    EXPECT_EQ(CutFileName(QStringLiteral("short")), QStringLiteral("short"));
    // 35 letters and an emoji (a surrogate pair) at units 35-36: the pair goes whole.
    const QString withPair = QString(35, u'a') + QString::fromUtf8("😀") + QStringLiteral("bc");
    // A cut at 36 units would leave the emoji's high half at unit 35, so the whole pair is dropped
    // and only the 35 letters remain.
    EXPECT_EQ(CutFileName(withPair), QString(35, u'a'));
}

TEST(StampNaming, SaveFoldersStayInsideTheWorkFolder) {
    const QString work = QStringLiteral("/w/work");
    const struct {
        QString text;
        const char* path; // nullptr: refused
        const char* stored;
    } cases[] = {
        {QString(), "/w/work", ""},
        {QStringLiteral("A"), "/w/work/A", "A"},
        {QStringLiteral("A\\B"), "/w/work/A/B", "A\\B"},
        {QStringLiteral("\\etc"), "/w/work/etc", "etc"},
        {QStringLiteral("A\\\\B\\"), "/w/work/A/B", "A\\B"},
        {QStringLiteral("A\\..\\B"), "/w/work/B", "B"},
        {QStringLiteral("A\\.."), "/w/work", ""},
        {QStringLiteral("..x"), "/w/work/..x", "..x"},
        {QStringLiteral(".."), nullptr, nullptr},
        {QStringLiteral("..\\..\\x"), nullptr, nullptr},
        {QStringLiteral("A\\..\\..\\y"), nullptr, nullptr},
        {QStringLiteral("\\..\\w2"), nullptr, nullptr},
    };
    // Empty, doubled and trailing backslash parts collapse, and .. removes the part before it. It
    // is refused only when it would leave the work folder, as \..\w2 would, reaching a folder
    // beside it; a name that merely starts with .. is an ordinary name.
    for (const auto& c : cases) {
        QString stored = QStringLiteral("untouched");
        // Accepted cases must overwrite the "untouched" marker with the normalised relative text.
        const auto path = SaveFolderPath(work, c.text, &stored);
        if (!c.path) {
            EXPECT_FALSE(path) << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(path) << c.text.toStdString();
        EXPECT_EQ(*path, QString::fromUtf8(c.path)) << c.text.toStdString();
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.text.toStdString();
    }
}

TEST(StampNaming, PrefixIsAddedUnlessTheNameStartsWithIt) {
    const QString prefix = QStringLiteral("A동");
    EXPECT_EQ(StampedName(prefix, QStringLiteral("A동_001.jpg")), QStringLiteral("A동_001.jpg"));
    EXPECT_EQ(StampedName(prefix, QStringLiteral("001.jpg")), QStringLiteral("A동001.jpg"));
    // The prefix check is case-sensitive: a동 does not match A동, so the prefix is still added in
    // front.
    EXPECT_EQ(StampedName(prefix, QStringLiteral("a동001.jpg")), QStringLiteral("A동a동001.jpg"));
    EXPECT_EQ(StampedName(QString(), QStringLiteral("001.jpg")), QStringLiteral("001.jpg"));
    // A name that is not a plain name in the save folder is refused.
    EXPECT_FALSE(StampedName(QStringLiteral("..\\x"), QStringLiteral("001.jpg")));
    EXPECT_FALSE(StampedName(QStringLiteral("a\\"), QStringLiteral("001.jpg")));
    EXPECT_FALSE(StampedName(QString(), QStringLiteral("..")));
    EXPECT_EQ(StampedName(QStringLiteral(".."), QStringLiteral("001.jpg")),
              QStringLiteral("..001.jpg"));
}

TEST(StampNaming, FolderAndPrefixTextsFromTheBoardAndTheSettings) {
    BoardDefinition definition;
    definition.rows = 2;
    definition.columns = 2;
    // With default settings the folder text comes from item 1 and the prefix from item 3, as the
    // results below show.
    definition.items[1] = MakeItem(KindString, QStringLiteral("현장 A"));
    definition.items[3] = MakeItem(KindString, QString(40, u'p'));
    const QDate day(2024, 3, 7);

    StampNaming naming;
    StampTexts texts = MakeStampTexts(definition, naming, day);
    // The folder text loses its space, and the 40-letter prefix is cut to 36.
    EXPECT_EQ(texts.folder, QStringLiteral("현장A"));
    EXPECT_EQ(texts.prefix, QString(36, u'p'));

    naming.fixFolder = true;
    naming.fixedFolder = QStringLiteral("고정 폴더");
    EXPECT_EQ(MakeStampTexts(definition, naming, day).folder, QStringLiteral("고정폴더"));
    naming.fixedFolder.clear(); // an empty fixed name falls back to the date too
    // An empty fixed name falls back to the day's six-digit text, the same form the odd keys below
    // expect.
    EXPECT_EQ(MakeStampTexts(definition, naming, day).folder, QStringLiteral("240307"));

    // Keys with no item, however odd, give empty texts.
    for (int key :
         {-1, 2, 99999, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        // Negative, out-of-range and extreme keys must not pick any item: the folder falls back to
        // the day and the prefix stays empty.
        StampNaming odd;
        odd.indexFolder = key;
        odd.indexFile = key;
        texts = MakeStampTexts(definition, odd, day);
        EXPECT_EQ(texts.folder, QStringLiteral("240307")) << key;
        EXPECT_EQ(texts.prefix, QString()) << key;
    }
}
