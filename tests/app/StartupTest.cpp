/*
 * Tests CAlbumApp::Startup, which takes the executable's path and sets the module title and folder
 * from it. It picks the work folder from the stored Path setting, or a default under the home
 * folder, and creates that folder. It returns a message when the folder cannot be created and
 * nothing on success. EnsureFolder, the folder-creating helper, is tested on its own at the end.
 * CAlbumApp is used through Instance(), and each test creates its own Sandbox first.
 */
#include "app/AlbumApp.h"
#include "app/SettingsKeys.h"
#include "app/platform/FileSystem.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Startup, FirstStartCreatesTheDefaultWorkFolderWithItsParentsAndWritesNoSettings) {
    Sandbox sandbox;
    CAlbumApp& app = CAlbumApp::Instance();
    // The executable path splits into its file name, which becomes the module title, and its
    // folder.
    const auto failure = app.Startup(QStringLiteral("/opt/marovin/MarovinBoard"));
    ASSERT_FALSE(failure.has_value()) << failure->toStdString();
    EXPECT_EQ(app.workFolder, sandbox.Home() + QStringLiteral("/MAROVIN/BOARD"));
    EXPECT_TRUE(QFileInfo(app.workFolder).isDir());
    EXPECT_EQ(app.moduleTitle, QStringLiteral("MarovinBoard"));
    EXPECT_EQ(app.moduleFolder, QStringLiteral("/opt/marovin"));
    // The default folder is used but not stored, so no settings file appears.
    EXPECT_FALSE(QFileInfo::exists(app.Settings().FilePath()));
}

TEST(Startup, StoredPathAndSubFolderAreUsed) {
    Sandbox sandbox;
    CAlbumApp& app = CAlbumApp::Instance();
    const QString path = sandbox.Root() + QStringLiteral("/현장/2024 A");
    app.WriteSettingText(Keys::Option, Keys::Path, path);
    app.WriteSettingText(Keys::Option, Keys::Sub, QStringLiteral("240517"));
    // The stored path names a folder that does not exist yet; Startup creates it, the Hangul and
    // the space in its name included.
    ASSERT_FALSE(app.Startup(QStringLiteral("/x/MarovinBoard")).has_value());
    EXPECT_EQ(app.workFolder, path);
    EXPECT_EQ(app.subFolder, QStringLiteral("240517"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(Startup, AWorkFolderThatCannotBeCreatedIsReportedAndTheSettingKept) {
    Sandbox sandbox;
    CAlbumApp& app = CAlbumApp::Instance();
    const QString blocker = sandbox.WriteFile(QStringLiteral("plainfile"), "x");
    // A plain file stands where a parent folder should be, so the folder cannot be made.
    const QString path = blocker + QStringLiteral("/BOARD");
    app.WriteSettingText(Keys::Option, Keys::Path, path);
    const auto failure = app.Startup(QStringLiteral("/x/MarovinBoard"));
    ASSERT_TRUE(failure.has_value());
    // The message is the fixed text with the path inserted in quotes.
    EXPECT_EQ(*failure, QStringLiteral("\"%1\" 폴더를 생성할 수 없습니다.").arg(path));
    // The failed path stays in the settings; it is not reset.
    EXPECT_EQ(app.GetSettingText(Keys::Option, Keys::Path), path);
}

TEST(EnsureFolder, CreatesMissingParentsAndAcceptsWhatExists) {
    Sandbox sandbox;
    const QString nested = sandbox.Root() + QStringLiteral("/a/b/c");
    EXPECT_TRUE(EnsureFolder(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(EnsureFolder(nested)) << "an existing folder is success";
    // Doubled and trailing separators are accepted, and the d folder is created.
    EXPECT_TRUE(EnsureFolder(nested + QStringLiteral("//d/")));
    EXPECT_TRUE(QFileInfo(nested + QStringLiteral("/d")).isDir());
    const QString file = sandbox.WriteFile(QStringLiteral("f"), "x");
    EXPECT_TRUE(EnsureFolder(file)) << "an existing path of any kind is taken as existing";
    // A path below a plain file cannot be created.
    EXPECT_FALSE(EnsureFolder(file + QStringLiteral("/sub")));
    EXPECT_FALSE(EnsureFolder(QString()));
}
