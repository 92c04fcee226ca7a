/*
 * Tests SettingsStore, which keeps named values in sections of a per-user config file. The tests
 * cover reads with caller-supplied defaults, writes that another store sees at once, integer
 * parsing, and protected texts. Protected texts are sealed with a key kept in a separate file that
 * only its owner can read or write. Each test creates a Sandbox before opening a store by
 * application name, because the store's file paths lie under the sandbox's config home.
 * DefaultBoardContents, the starting text of a board definition, is checked at the end.
 */
#include "app/AlbumApp.h"
#include "app/DefaultBoardContents.h"
#include "app/SettingsKeys.h"
#include "app/SettingsStore.h"
#include "support/Sandbox.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(SettingsStore, MissingValuesGiveTheCallersDefaults) {
    Sandbox sandbox;
    SettingsStore store(QStringLiteral("MarovinBoard"));
    // With no file, each read returns the default the caller passes: 9000 and 50 here, and an
    // empty string when no default is given.
    EXPECT_EQ(store.GetSettingInt(Keys::Option, Keys::DnsPort, Defaults::DnsPort), 9000);
    EXPECT_EQ(store.GetSettingInt(Keys::SetupBoard, Keys::StringCount, Defaults::StringCount), 50);
    EXPECT_EQ(store.GetSettingText(Keys::Option, Keys::User), QString());
    EXPECT_EQ(store.GetSettingText(Keys::SetupBoard, Keys::FontName, Defaults::FontName),
              QStringLiteral("Arial"));
    EXPECT_FALSE(QFileInfo::exists(store.FilePath())) << "reading must not create the store";
}

TEST(SettingsStore, WritesReachTheFileAtOnceAndReadBackUnchanged) {
    Sandbox sandbox;
    const QString board = DefaultBoardContents();
    {
        // The first store stays alive in this block, so the second store can only see the values
        // by reading the file.
        SettingsStore store(QStringLiteral("MarovinBoard"));
        store.WriteSettingText(Keys::SetupBoard, Keys::Contents, board);
        store.WriteSettingInt(Keys::SetupBoard, Keys::IndexFolder, -7);
        // A path list with semicolons, a space, Hangul and a percent sign must come back
        // unchanged.
        store.WriteSettingText(Keys::Option, Keys::PathList, QStringLiteral("/a;/b 폴더;/c%d"));
        // A second store on the same file sees the values before the first one goes away.
        SettingsStore other(QStringLiteral("MarovinBoard"));
        EXPECT_EQ(other.GetSettingText(Keys::SetupBoard, Keys::Contents), board);
        EXPECT_EQ(other.GetSettingInt(Keys::SetupBoard, Keys::IndexFolder, 1), -7);
        EXPECT_EQ(other.GetSettingText(Keys::Option, Keys::PathList),
                  QStringLiteral("/a;/b 폴더;/c%d"));
    }
    // After both stores are gone, the file exists at its fixed path below the sandbox's config
    // home.
    EXPECT_TRUE(QFile::exists(sandbox.ConfigHome() + QStringLiteral("/VORK/MarovinBoard.conf")));
}

TEST(SettingsStore, IntegerReadOfANonIntegerValueGivesTheDefault) {
    Sandbox sandbox;
    SettingsStore store(QStringLiteral("MarovinBoard"));
    store.WriteSettingText(Keys::SetupBoard, Keys::FontSize, QStringLiteral("big"));
    // A word that is not a number gives the default, 21.
    EXPECT_EQ(store.GetSettingInt(Keys::SetupBoard, Keys::FontSize, 21), 21);
    store.WriteSettingText(Keys::SetupBoard, Keys::FontSize, QStringLiteral("99999999999"));
    // 99999999999 lies beyond the 32-bit int range, so it also gives the default rather than a
    // wrapped value.
    EXPECT_EQ(store.GetSettingInt(Keys::SetupBoard, Keys::FontSize, 21), 21);
}

TEST(SettingsStore, PasswordIsStoredProtectedAndReadBack) {
    Sandbox sandbox;
    SettingsStore store(QStringLiteral("MarovinBoard"));
    const QString secret = QStringLiteral("비밀 pass:word");
    // WriteProtectedSettingText returns false when sealing fails; here it must succeed.
    ASSERT_TRUE(store.WriteProtectedSettingText(Keys::Option, Keys::DnsPassword, secret));

    const QString stored = store.GetSettingText(Keys::Option, Keys::DnsPassword);
    // The plain read returns the stored sealed text, which differs from the secret and contains
    // none of its words; the raw file does not contain the secret either.
    EXPECT_NE(stored, secret);
    EXPECT_FALSE(stored.contains(QStringLiteral("pass")));
    QFile conf(store.FilePath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_FALSE(conf.readAll().contains("pass:word"));

    // GetProtectedSettingText unseals it back to the original, Hangul and colon included.
    EXPECT_EQ(store.GetProtectedSettingText(Keys::Option, Keys::DnsPassword), secret);
    // The key file must carry no read or write bits for group or others.
    EXPECT_EQ(QFileInfo(store.KeyFilePath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST(SettingsStore, PlainTextPasswordStillWorksAndIsProtectedAtTheNextSave) {
    Sandbox sandbox;
    SettingsStore store(QStringLiteral("MarovinBoard"));
    // Values that are not ours to unprotect: plain words, Base64-looking words, sealed with
    // another key.
    for (const QString& plain : {QStringLiteral("1234"), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ"),
                                QStringLiteral("한글암호")}) {
        store.WriteSettingText(Keys::Option, Keys::DnsPassword, plain);
        EXPECT_EQ(store.GetProtectedSettingText(Keys::Option, Keys::DnsPassword), plain);
        ASSERT_TRUE(store.WriteProtectedSettingText(Keys::Option, Keys::DnsPassword, plain));
        EXPECT_NE(store.GetSettingText(Keys::Option, Keys::DnsPassword), plain);
        EXPECT_EQ(store.GetProtectedSettingText(Keys::Option, Keys::DnsPassword), plain);
    }
}

TEST(SettingsStore, ASecretSealedForAnotherUserReadsAsItsStoredText) {
    QString sealed;
    {
        // The first sandbox has its own key; the text sealed under it is copied out before that
        // sandbox goes away.
        Sandbox other;
        SettingsStore store(QStringLiteral("MarovinBoard"));
        ASSERT_TRUE(store.WriteProtectedSettingText(Keys::Option, Keys::DnsPassword,
                                                    QStringLiteral("x")));
        sealed = store.GetSettingText(Keys::Option, Keys::DnsPassword);
    }
    Sandbox sandbox;
    SettingsStore store(QStringLiteral("MarovinBoard"));
    store.WriteSettingText(Keys::Option, Keys::DnsPassword, sealed);
    // Under the new sandbox the key differs, so unsealing fails and the stored text is returned as
    // it is.
    EXPECT_EQ(store.GetProtectedSettingText(Keys::Option, Keys::DnsPassword), sealed);
}

TEST(DefaultBoardContents, IsFifteenLinesWithTheLabelsSpacesKept) {
    const QStringList lines = DefaultBoardContents().split(u'\n');
    ASSERT_EQ(lines.size(), 16); // fifteen lines, each ended by a line feed
    EXPECT_EQ(lines.last(), QString());
    EXPECT_EQ(lines[0], QStringLiteral("공사명"));
    EXPECT_EQ(lines[1], QStringLiteral("마로측량정보사옥//신축공사"));
    // Runs of spaces inside labels are part of the text and must survive.
    EXPECT_EQ(lines[3], QStringLiteral("공   종"));
    EXPECT_EQ(lines[4], QStringLiteral("토  공"));
    EXPECT_EQ(lines[12], QStringLiteral("일   자"));
    EXPECT_EQ(lines[13], QString());
    EXPECT_EQ(lines[14], QStringLiteral("1"));
}
