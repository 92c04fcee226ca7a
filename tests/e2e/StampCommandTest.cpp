// `MarovinBoard stamp` end to end: the built program stamps real JPEG files of a folder into
// the save folder of a temporary work folder with the stored board and settings.
#include "album/AlbumDB.h"
#include "app/AlbumApp.h"
#include "app/SettingsKeys.h"
#include "support/PhotoMaker.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The outcome of one run of the program; exitCode stays -1 when the run timed out and is -2 when
// the process did not exit normally.
struct Result {
    int exitCode = -1;
    QStringList out; // standard output lines
    QString errors;
};

// Each test points the stored work folder at the sandbox and sets the saved width to 1024 pixels
// before running the program as a child process.
class StampCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("MAROVIN_BUILD_DIR"))
            GTEST_SKIP() << "MAROVIN_BUILD_DIR is not set";
        CAlbumApp& app = CAlbumApp::Instance();
        app.WriteSettingText(Keys::Option, Keys::Path, work);
        app.WriteSettingInt(Keys::SetupBoard, Keys::SaveWidth, 1024);
        // The folder inside the work folder where the program is expected to save the photos.
        folder = work + "/마로측량정보사옥신축공사";
    }

    Result Stamp(const QStringList& args) {
        QProcess stamp;
        stamp.setProgram(qEnvironmentVariable("MAROVIN_BUILD_DIR") + "/src/MarovinBoard");
        stamp.setArguments(QStringList{"stamp"} + args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The display variables are removed so the run behaves as on a machine with no display;
        // the program must still decode and write the images.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM"); // the program must find its own way without a display
        stamp.setProcessEnvironment(env);
        stamp.start();
        Result result;
        // A run that does not finish within a minute is killed and comes back with exitCode -1 and
        // empty output.
        if (!stamp.waitForFinished(60000)) {
            stamp.kill();
            stamp.waitForFinished();
            return result;
        }
        result.exitCode = stamp.exitStatus() == QProcess::NormalExit ? stamp.exitCode() : -2;
        // Empty entries are dropped, so a trailing newline adds no line.
        result.out =
            QString::fromLocal8Bit(stamp.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        result.errors = QString::fromLocal8Bit(stamp.readAllStandardError());
        return result;
    }

    QString Photo(const QString& relative, int width, int height, int orientation = 0) {
        const QString path = sandbox.Path(relative);
        // The orientation value is written into the JPEG; 6 means the stored pixels must be turned
        // 90 degrees to stand upright.
        EXPECT_TRUE(PhotoMaker::WriteJpeg(path, width, height, QColor(90, 140, 200), orientation));
        return path;
    }

    static QSize SizeOf(const QString& path) {
        QImageReader reader(path);
        // Auto-transform is off, so the size is that of the stored pixels and not of the image
        // turned by its tag; this shows whether the program turned the photo itself.
        reader.setAutoTransform(false);
        return reader.size();
    }

    // Rows of album.db3 as "relative folder/name:size", read after the program has ended.
    QStringList FileRows() {
        // The database is opened only after the program has exited, and it is closed again before
        // the next run.
        CAlbumDB& db = CAlbumDB::Instance();
        EXPECT_TRUE(db.OpenDatabase(work));
        QueryRows rows;
        // Each row joins a file to its directory row, giving path/name:size sorted by name.
        EXPECT_TRUE(db.queryDatabase2("select path || '/' || name || ':' || size from file join "
                                      "directory on file.dir=directory.rowid order by name",
                                      {}, rows));
        db.CloseDatabase();
        QStringList list;
        for (const auto& row : rows)
            list << QString::fromStdString(row[0]);
        return list;
    }

    Sandbox sandbox;
    QString work = sandbox.WorkFolder();
    QString folder;
};

} // namespace

TEST_F(StampCommandTest, StampsTheJpgFilesOfAFolderAndReportsEachPhoto) {
    // 2000 x 1500 is scaled down to the save width of 1024: 1500 × 1024 / 2000 = 768.
    Photo("in/a.jpg", 2000, 1500);
    // 300 x 400 with orientation 6 is 400 x 300 when upright; 400 is under the save width, so it
    // is not scaled.
    Photo("in/b.JPG", 300, 400, 6);
    Photo("in/sub/c.jpg", 64, 48); // sub-folders are not taken
    sandbox.WriteFile("in/notes.txt", "not a photo");
    // A .jpg that cannot be decoded is named on the error output and sets the exit status to 1,
    // while the other photos are still saved; the .txt file is never taken.
    sandbox.WriteFile("in/bad.jpg", "not a photo either");

    Result result = Stamp({sandbox.Root() + "/in"});
    EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
    // Each saved photo is printed as one line with its full path, in name order, and each saved
    // name has a prefix ahead of the source name.
    EXPECT_EQ(result.out, (QStringList{folder + "/토공a.jpg", folder + "/토공b.JPG"}));
    EXPECT_TRUE(result.errors.contains(sandbox.Root() + "/in/bad.jpg"))
        << result.errors.toStdString();
    EXPECT_EQ(SizeOf(folder + "/토공a.jpg"), QSize(1024, 768));
    EXPECT_EQ(SizeOf(folder + "/토공b.JPG"), QSize(400, 300)); // turned upright, 90 degrees
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"토공a.jpg", "토공b.JPG"}));
    // The directory is stored relative to the work folder, with a leading backslash.
    const QString dir = QStringLiteral("\\마로측량정보사옥신축공사/");
    EXPECT_EQ(FileRows(),
              (QStringList{
                  dir + "토공a.jpg:" + QString::number(QFileInfo(folder + "/토공a.jpg").size()),
                  dir + "토공b.JPG:" + QString::number(QFileInfo(folder + "/토공b.JPG").size())}));

    // Every photo saved: status 0.
    Photo("in2/d.jpg", 640, 480);
    result = Stamp({sandbox.Root() + "/in2/d.jpg"});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.out, QStringList{folder + "/토공d.jpg"});
}

TEST_F(StampCommandTest, AnExistingTargetIsKeptUnlessOverwriteIsGiven) {
    const QString photo = Photo("in/a.jpg", 640, 480);
    // The first run writes the target; the source is then rewritten smaller, so a replaced target
    // would show a different size.
    ASSERT_EQ(Stamp({photo}).exitCode, 0);
    const QString target = folder + "/토공a.jpg";
    const QDateTime written = QFileInfo(target).lastModified();
    Photo("in/a.jpg", 320, 240);

    // Without --overwrite the target is left alone: nothing is printed, the error names the
    // option, and both size and modification time stay the same.
    Result result = Stamp({photo});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.errors.contains("--overwrite")) << result.errors.toStdString();
    EXPECT_EQ(SizeOf(target), QSize(640, 480));
    EXPECT_EQ(QFileInfo(target).lastModified(), written);

    result = Stamp({"--overwrite", photo});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.out, QStringList{target});
    EXPECT_EQ(SizeOf(target), QSize(320, 240));
    // The replaced file is still a single row in the database, now with its new size.
    EXPECT_EQ(FileRows(), QStringList{"\\마로측량정보사옥신축공사/토공a.jpg:" +
                                      QString::number(QFileInfo(target).size())});
}

TEST_F(StampCommandTest, AFolderTextLeadingOutsideTheWorkFolderWritesNothing) {
    CAlbumApp& app = CAlbumApp::Instance();
    // A fixed folder text with .. parts would lead two levels above the work folder, and the
    // program must refuse to write there.
    app.WriteSettingInt(Keys::SetupBoard, Keys::BFixFolder, 1);
    app.WriteSettingText(Keys::SetupBoard, Keys::StrFixFolder, "..\\..\\escaped");
    const QString photo = Photo("in/a.jpg", 64, 48);
    const Result result = Stamp({photo});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.errors.contains("파일(토공a.jpg) 쓰기에 실패했습니다!"))
        << result.errors.toStdString();
    // work/../../escaped is beside the sandbox.
    const QDir sandboxParent = QFileInfo(sandbox.Root()).dir();
    EXPECT_FALSE(QFileInfo::exists(sandboxParent.filePath("escaped")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.Root() + "/escaped"));
    // Only the database is left in the work folder, so no save folder was made either.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"album.db3"});
}

TEST_F(StampCommandTest, BadArgumentsAreRefused) {
    // No arguments or an unknown option give status 2; a missing photo file gives status 1, with
    // its name on the error output.
    EXPECT_EQ(Stamp({}).exitCode, 2);
    EXPECT_EQ(Stamp({"--force", "x.jpg"}).exitCode, 2);
    const Result missing = Stamp({sandbox.Root() + "/none.jpg"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains("none.jpg"));
}
