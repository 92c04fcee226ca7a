/*
 * Checks that synchronising the album database with the work folder on disk keeps, updates or
 * removes directory and file rows as the tree changes. Each test writes files under the sandbox's
 * work folder and then runs FolderIndex::Reload, RefreshFolder, or ScanFolder followed by SyncAll.
 * It reads the rows back through Files and Directories, whose fixed ordering lets whole result
 * sets be compared. ThumbEverything sets every thumbnail to "T", so a kept row shows hex "54" and
 * a reset row shows an empty string. RecordingProgress captures the texts, ranges and positions
 * reported and can cancel from a chosen pump; the last test kills a forked child
 * mid-synchronisation and checks that the database rolls back.
 */
#include "album/FolderSync.h"
#include "AlbumDBFixture.h"
#include "app/AlbumApp.h"
#include "app/Progress.h"

#include <QDateTime>
#include <QFile>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Records what a synchronisation shows; from the chosen pump on it reports a cancel. Each pump
// can take a while so that the next row's update is due again.
class RecordingProgress final : public Progress {
public:
    // A cancelAtPump of 0 never cancels, because pumps is incremented before the comparison and is
    // therefore at least 1; a pumpMs of 0 skips the sleep entirely.
    explicit RecordingProgress(int cancelAtPump = 0, int pumpMs = 0)
        : cancelAtPump_(cancelAtPump), pumpMs_(pumpMs) {}
    void ShowProgressText(const QString& text) override { texts.append(text); }
    void SetProgressRange(int upper) override { ranges.push_back(upper); }
    void SetProgressPosition(int pos) override { positions.push_back(pos); }
    void PumpProgressMessages() override {
        if (pumpMs_)
            std::this_thread::sleep_for(std::chrono::milliseconds(pumpMs_));
        // Only the exact pump number sets the flag, but the flag is never cleared, so every later
        // ProgressCancelled call also reports a cancel.
        if (++pumps == cancelAtPump_)
            cancelled_ = true;
        // onPump runs after the count and cancel flag are updated, so it sees the current pump
        // number; the killed-synchronisation test uses it to block inside a pump.
        if (onPump)
            onPump(pumps);
    }
    bool ProgressCancelled() const override { return cancelled_; }

    QStringList texts;
    std::vector<int> ranges, positions;
    int pumps = 0;
    std::function<void(int)> onPump;

private:
    int cancelAtPump_, pumpMs_;
    bool cancelled_ = false;
};

class FolderSync : public AlbumDBFixture {
protected:
    // The default content is the five bytes "photo". The returned path is the full one, which
    // SetModified and the size checks work on.
    QString Write(const QString& relative, const QByteArray& bytes = "photo") {
        return sandbox->WriteFile("work/" + relative, bytes);
    }
    void Reload(Progress* progress = nullptr) {
        // A failing ASSERT only returns from this void helper, so Quick is skipped but the calling
        // test goes on.
        ASSERT_TRUE(index.Reload(progress));
        Quick();
    }
    // Every file row with its folder, values and thumbnail, in a stable order.
    QueryRows Files() {
        // The tests read column 4 as lastWriteTime, column 5 as size and column 6 as the thumbnail
        // in hex; SQLite's hex of a NULL thumbnail is an empty string.
        return Rows("select directory.path, file.name, file.rowid, creationTime, lastWriteTime, "
                    "size, hex(thumbNail) from file join directory on file.dir=directory.rowid "
                    "order by directory.path, file.name");
    }
    // Paths come back as stored: the work folder itself is the empty string and sub-folders are
    // backslash-separated with a leading backslash, as the expectations below show.
    std::vector<std::string> Directories() {
        std::vector<std::string> paths;
        for (const auto& row : Rows("select path from directory order by path"))
            paths.push_back(row[0]);
        return paths;
    }
    void ThumbEverything() {
        for (const auto& row : Files()) {
            // The stored directory path is turned back into a full path through FullPath and
            // joined with the file name, because UpdateThumbNail is called with a full file path.
            const QString full = db().FullPath(row[0]) + '/' + QString::fromStdString(row[1]);
            ASSERT_TRUE(db().UpdateThumbNail(full, "T"));
        }
    }

    FolderIndex index;
};

// setFileTime needs an open file, so the file is opened read-write. The time is given as UTC
// seconds, so lastWriteTime reads back as the same number.
void SetModified(const QString& path, qint64 seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC),
                                 QFileDevice::FileModificationTime));
}

} // namespace

// Two reloads with nothing changed in between must leave every column identical, including the
// thumbnails set after the first reload.
TEST_F(FolderSync, AnUnchangedTreeKeepsEveryRowAndThumbnail) {
    Write("p0.jpg");
    Write("2024/site A/p1.jpg");
    Write("2024/site A/p2.jpg");
    Write("2024/p3.jpg");
    Reload();
    EXPECT_EQ(Directories(), (std::vector<std::string>{"", "\\2024", "\\2024\\site A"}));
    ThumbEverything();
    const QueryRows before = Files();
    ASSERT_EQ(before.size(), 4u);

    Reload();
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Directories(), (std::vector<std::string>{"", "\\2024", "\\2024\\site A"}));
}

// p1 gets only a new modification time and p2 gets new content of a different size. Either change
// clears the thumbnail, while p3 keeps its "T" (hex 54).
TEST_F(FolderSync, EditedPhotosLoseTheirThumbnailWithBothEntryPoints) {
    const QString p1 = Write("A/p1.jpg"), p2 = Write("A/p2.jpg"), p3 = Write("A/p3.jpg");
    Reload();
    ThumbEverything();
    SetModified(p1, 1'600'000'000);
    Write("A/p2.jpg", "a larger photo");

    Reload();
    QueryRows rows = Files();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][4], "1600000000");
    EXPECT_EQ(rows[0][6], "");
    // The size is 14, the byte length of "a larger photo".
    EXPECT_EQ(rows[1][5], "14");
    EXPECT_EQ(rows[1][6], "");
    EXPECT_EQ(rows[2][6], "54") << "unchanged p3 keeps its thumbnail";

    // The second half uses RefreshFolder on the single folder instead of a full Reload. Only p3
    // changed this time, so p1 keeps the thumbnail set just before.
    ThumbEverything();
    SetModified(p3, 1'500'000'000);
    index.RefreshFolder(work + "/A", nullptr);
    rows = Files();
    EXPECT_EQ(rows[0][6], "54");
    EXPECT_EQ(rows[2][4], "1500000000");
    EXPECT_EQ(rows[2][6], "");
}

// Removing A/B drops B and its sub-folder C together with their three files. D keeps its row
// because kept.jpg remains in it.
TEST_F(FolderSync, VanishedFoldersAndFilesLoseTheirRows) {
    Write("A/a.jpg");
    Write("A/B/b1.jpg");
    Write("A/B/b2.jpg");
    Write("A/B/C/c.jpg");
    Write("D/gone.jpg");
    Write("D/kept.jpg");
    Reload();
    ASSERT_EQ(Files().size(), 6u);

    ASSERT_TRUE(QDir(work + "/A/B").removeRecursively());
    ASSERT_TRUE(QFile::remove(work + "/D/gone.jpg"));
    Reload();
    EXPECT_EQ(Directories(), (std::vector<std::string>{"", "\\A", "\\D"}));
    const QueryRows rows = Files();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "a.jpg");
    EXPECT_EQ(rows[1][1], "kept.jpg");
}

TEST_F(FolderSync, RefreshingAFolderDropsVanishedSubFoldersButAddsNoNewOnes) {
    Write("A/a.jpg");
    Write("A/old/o.jpg");
    Write("A/old/deeper/d.jpg");
    Reload();
    ThumbEverything();

    ASSERT_TRUE(QDir(work + "/A/old").removeRecursively());
    for (const char* name : {"n1.jpg", "n2.jpg", "n3.jpg"})
        Write(QString("A/new/") + name);
    Write("A/a2.jpg");
    // Refreshing A removes old's row but not old/deeper's, and ignores the new sub-folder; a2.jpg,
    // which lies directly in A, is added.
    index.RefreshFolder(work + "/A", nullptr);
    EXPECT_EQ(Directories(), (std::vector<std::string>{"", "\\A", "\\A\\old\\deeper"}))
        << "only direct sub-folders are compared; deeper rows wait for the next full run";
    // The three rows are a.jpg, which keeps its thumbnail, a2.jpg, and d.jpg, whose folder row
    // survived the refresh.
    QueryRows rows = Files();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "a.jpg");
    EXPECT_EQ(rows[0][6], "54");
    EXPECT_EQ(rows[1][1], "a2.jpg");

    // A full reload removes old\deeper and adds new, so a.jpg, a2.jpg and the three files in new
    // make five rows.
    Reload();
    EXPECT_EQ(Directories(), (std::vector<std::string>{"", "\\A", "\\A\\new"}));
    EXPECT_EQ(Files().size(), 5u);
}

// Underscore and percent are LIKE wildcards and [b] is a GLOB character class, so each lookalike
// would match its folder under such a pattern; A and a would match under a case-insensitive
// comparison.
TEST_F(FolderSync, SubFolderMatchingHasNoWildcards) {
    const std::pair<const char*, const char*> pairs[] = {
        {"a_b", "axb"}, {"a%b", "aXYZb"}, {"a[b]", "ab"}, {"A", "a"}};
    for (const auto& [folder, lookalike] : pairs) {
        SCOPED_TRACE(folder);
        // The work folder is emptied each round so that the two files written are the only ones on
        // disk; the Reload that follows drops the previous round's rows.
        ASSERT_TRUE(QDir(work).removeRecursively());
        Write(QString(folder) + "/s/x.jpg");
        Write(QString(lookalike) + "/t/y.jpg");
        Reload();
        ASSERT_EQ(Files().size(), 2u);
        index.RefreshFolder(work + '/' + folder, nullptr);
        EXPECT_EQ(Files().size(), 2u);
        // A nonzero id means the lookalike's sub-folder row still exists after the other folder
        // was refreshed.
        EXPECT_NE(db().GetDirectoryId(work + '/' + lookalike + "/t"), 0);
    }
}

TEST_F(FolderSync, ARenamedFolderIsANewFolder) {
    Write("A/p.jpg");
    Reload();
    ThumbEverything();
    // Renaming A to a is seen as A vanishing and a new folder appearing, so the file row is
    // recreated with an empty thumbnail.
    ASSERT_TRUE(QDir(work).rename("A", "a"));
    Reload();
    EXPECT_EQ(Directories(), (std::vector<std::string>{"", "\\a"}));
    const QueryRows rows = Files();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][6], "");
}

TEST_F(FolderSync, ProgressShowsBothPhases) {
    Write("A/1.jpg");
    Write("A/2.jpg");
    Write("B/3.jpg");
    RecordingProgress first;
    Reload(&first);
    EXPECT_EQ(first.texts.filter("Database").join('|'), "Database 구성중...")
        << "no check phase on an empty database";
    EXPECT_EQ(first.ranges.back(), 3);

    RecordingProgress second;
    // A fresh path map over a database that already has rows makes SyncAll run both phases, check
    // and then build, each setting its own range.
    SyncAll(&second, index.BuildPathMap());
    EXPECT_EQ(second.texts, (QStringList{"Database 체크중...", "Database 구성중..."}));
    EXPECT_EQ(second.ranges, (std::vector<int>{4, 3}));
}

TEST_F(FolderSync, CancellingTheCheckPhaseCommitsItsDeletionsAndSkipsTheBuild) {
    for (int i = 0; i < 5; ++i)
        Write(QString("gone%1/p.jpg").arg(i));
    Reload();
    ASSERT_EQ(Directories().size(), 6u);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(QDir(work + QString("/gone%1").arg(i)).removeRecursively());
    Write("new/p.jpg");
    // Only the in-memory tree is rescanned here. The database still holds the five gone folders
    // until SyncAll compares the two.
    FolderIndex::ScanFolder(index.Root(), work, nullptr);

    // Every pump takes longer than the update interval, so each row gets its update; the third
    // one cancels, after two rows were handled: the work folder's (kept) and gone0's.
    RecordingProgress progress(3, 110);
    SyncAll(&progress, index.BuildPathMap());
    EXPECT_EQ(progress.texts, QStringList{"Database 체크중..."});
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2}));
    // Closing and reopening shows what was committed: gone0's deletion persisted even though the
    // check was cancelled, and new was never added because the build phase did not run.
    db().CloseDatabase();
    ASSERT_TRUE(db().OpenDatabase(work));
    EXPECT_EQ(Directories(),
              (std::vector<std::string>{"", "\\gone1", "\\gone2", "\\gone3", "\\gone4"}));
    // Four files remain, one in each of gone1 to gone4.
    EXPECT_EQ(Count("file"), 4);
}

TEST_F(FolderSync, WithoutADatabaseNothingHappens) {
    Write("A/p.jpg");
    db().CloseDatabase();
    FolderIndex::ScanFolder(index.Root(), work, nullptr);
    RecordingProgress progress;
    SyncAll(&progress, index.BuildPathMap());
    EXPECT_TRUE(progress.texts.isEmpty());
    // SyncFolder refuses when no database is open.
    EXPECT_FALSE(SyncFolder(nullptr, index.Root()));

    // When the work folder does not exist, Reload fails and leaves the root node's path empty.
    CAlbumApp::Instance().workFolder = "nofolder";
    EXPECT_FALSE(index.Reload(nullptr));
    EXPECT_TRUE(index.Root().path.isEmpty());
}

TEST_F(FolderSync, AFolderOutsideTheWorkFolderIsNotSynchronised) {
    Reload();
    FolderNode outside;
    // The scanned folder lies beside the work folder in the sandbox, so SyncFolder returns false
    // for it.
    FolderIndex::ScanFolder(outside, sandbox->Root() + "/home", nullptr);
    EXPECT_FALSE(SyncFolder(nullptr, outside));
}

// A synchronisation killed in the middle leaves the database as it was before it, and the
// next start works.
TEST_F(FolderSync, AKilledSynchronisationLeavesTheDatabaseAsBefore) {
    // Twenty files in four folders give the build phase enough rows to be stopped partway through.
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 5; ++i)
            Write(QString("old%1/%2.jpg").arg(f).arg(i));
    Reload();
    ThumbEverything();
    const QueryRows before = Files();
    const auto directoriesBefore = Directories();
    // The database is closed so the forked child opens its own connection; the parent reopens it
    // only after the child is dead.
    db().CloseDatabase();

    for (int f = 0; f < 4; ++f)
        ASSERT_TRUE(QDir(work + QString("/old%1").arg(f)).removeRecursively());
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 5; ++i)
            Write(QString("new%1/%2.jpg").arg(f).arg(i));

    // The pipe tells the parent that the child has reached the build phase. The read blocks until
    // then, or returns 0 if the child exits first and so closes the write end.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child deletes the old rows, inserts new ones, and waits to be killed in the
        // middle of the build phase.
        close(pipeFds[0]);
        FolderIndex childIndex;
        // Exit code 2 marks a failed open or scan in the child.
        if (!db().OpenDatabase(work) || !FolderIndex::ScanFolder(childIndex.Root(), work, nullptr))
            _exit(2);
        // Pumps of 110 ms let each row get its position update, so the position check in onPump is
        // reached.
        RecordingProgress progress(0, 110);
        progress.onPump = [&](int) {
            // Two texts mean the build phase has begun, and a position of at least 3 means rows
            // were already written in it; the child then signals and sleeps forever in pause.
            if (progress.texts.size() == 2 && progress.positions.back() >= 3) {
                const char ready = 'k';
                if (write(pipeFds[1], &ready, 1) != 1)
                    _exit(3);
                for (;;)
                    pause();
            }
        };
        SyncAll(&progress, childIndex.BuildPathMap());
        _exit(4); // the synchronisation ended without reaching the build phase's middle
    }
    close(pipeFds[1]);
    char signal = 0;
    const ssize_t got = read(pipeFds[0], &signal, 1);
    // SIGKILL gives the child no chance to finish or roll back, so SQLite's rollback journal stays
    // on disk.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    // got is 0 when the child exited without signalling, and status then holds its exit code.
    ASSERT_EQ(got, 1) << "child status " << status;
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_TRUE(QFile::exists(work + "/album.db3-journal")) << "killed inside the transaction";
    // Reopening meets the hot journal, so SQLite rolls back. The integrity check passes and the
    // rows match those saved before the kill.
    ASSERT_TRUE(db().OpenDatabase(work));
    EXPECT_EQ(One("pragma integrity_check"), "ok");
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Directories(), directoriesBefore);

    // The journal file lies in the work folder; the next full reload must not count it among the
    // photos, leaving exactly the twenty new files.
    Reload();
    EXPECT_EQ(Files().size(), 20u) << "the journal left behind is no photo";
    EXPECT_EQ(Directories(),
              (std::vector<std::string>{"", "\\new0", "\\new1", "\\new2", "\\new3"}));
}
