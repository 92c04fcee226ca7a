/*
 * Tests FolderIndex, an in-memory tree of FolderNode objects that ScanFolder builds from a folder
 * on disk. Each node holds its name, its path, its child folders and a sorted map from file names
 * to FileStamp. The tests check what a scan leaves out (the album database with its side files,
 * and linked folders) and how progress cancellation stops it. They then check how the tree is
 * queried by path and edited by insertions, moves and removals. Each test scans a fresh Sandbox
 * work folder into the fixture's own index.
 */
#include "app/FolderIndex.h"
#include "app/Progress.h"
#include "support/Sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Records what a scan shows and cancels at the chosen pump.
class CancellingProgress final : public Progress {
public:
    // cancelAtPump_ is the 1-based pump count at which ProgressCancelled starts returning true; a
    // count never reached means no cancellation.
    explicit CancellingProgress(int cancelAtPump) : cancelAtPump_(cancelAtPump) {}
    void ShowProgressText(const QString& text) override { shown.append(text); }
    void SetProgressRange(int) override {}
    void SetProgressPosition(int) override {}
    // Counts every pump so a test can see how many progress updates the scan made; once the chosen
    // count is reached, the cancel flag stays set.
    void PumpProgressMessages() override {
        if (++pumps == cancelAtPump_)
            cancelled_ = true;
    }
    bool ProgressCancelled() const override { return cancelled_; }

    // Every text passed to ShowProgressText, in order; the cancelling test expects it to be the
    // name of a file the scan recorded.
    QStringList shown;
    int pumps = 0;

private:
    int cancelAtPump_;
    bool cancelled_ = false;
};

class FolderIndexTest : public testing::Test {
protected:
    // Writes under the sandbox's work folder and returns the path WriteFile gives back; the
    // one-byte default content is enough where only the name matters.
    QString Write(const QString& relative, const QByteArray& bytes = "x") {
        return sandbox.WriteFile("work/" + relative, bytes);
    }
    // An empty relative path gives the work folder itself with no trailing separator, because Find
    // treats a trailing slash as a different path.
    QString Work(const QString& relative = {}) const {
        return relative.isEmpty() ? sandbox.WorkFolder() : sandbox.WorkFolder() + '/' + relative;
    }

    Sandbox sandbox;
    FolderIndex index;
};

} // namespace

TEST_F(FolderIndexTest, ScanBuildsTheTreeWithEveryFileButTheDatabase) {
    const QString photo = Write("A/photo.jpg", QByteArray(1234, 'p'));
    // A fixed modification time in seconds since the epoch, set on the file so the scanned stamp
    // can be compared exactly.
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1'700'000'123, Qt::UTC);
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    Write("A/B/deep.jpg");
    Write(".hidden.jpg");
    // The database name in any letter case and in any folder is left out, together with its
    // -journal, -wal and -shm side files; album.db3.bak and the hidden file are kept.
    Write("album.db3");
    Write("A/Album.DB3");
    Write("A/B/ALBUM.db3");
    Write("album.db3.bak");
    Write("album.db3-journal");
    Write("A/Album.db3-WAL");
    Write("album.db3-shm");
    // An empty folder still becomes a child node, one with no files.
    QDir().mkpath(Work("A/B/empty"));

    FolderNode& root = index.Root();
    ASSERT_TRUE(FolderIndex::ScanFolder(root, Work(), nullptr));
    EXPECT_EQ(root.name, "work");
    EXPECT_EQ(root.path, Work());
    std::vector<QString> rootFiles;
    for (const auto& [name, stamp] : root.files)
        rootFiles.push_back(name);
    // root.files iterates in sorted order, and '.' (0x2E) sorts before 'a'.
    EXPECT_EQ(rootFiles, (std::vector<QString>{".hidden.jpg", "album.db3.bak"}));

    ASSERT_EQ(root.children.size(), 1u);
    const FolderNode& a = *root.children[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.path, Work("A"));
    ASSERT_EQ(a.files.size(), 1u);
    const FileStamp& stamp = a.files.at("photo.jpg");
    EXPECT_EQ(stamp.size, 1234u);
    // lastWriteTime holds plain seconds, so it equals the value set above; only a positive
    // creation time is required.
    EXPECT_EQ(stamp.lastWriteTime, 1'700'000'123);
    EXPECT_GT(stamp.creationTime, 0);

    ASSERT_EQ(a.children.size(), 1u);
    const FolderNode& b = *a.children[0];
    EXPECT_EQ(b.path, Work("A/B"));
    EXPECT_EQ(b.files.size(), 1u);
    ASSERT_EQ(b.children.size(), 1u);
    EXPECT_TRUE(b.children[0]->files.empty());
}

TEST_F(FolderIndexTest, FilesAreOrderedByCodeUnitAndCaseSensitive) {
    for (const char* name : {"b.jpg", "B.jpg", "a.jpg", "사진.jpg", "_.jpg"})
        Write(QString::fromUtf8(name));
    ASSERT_TRUE(FolderIndex::ScanFolder(index.Root(), Work(), nullptr));
    QStringList names;
    for (const auto& [name, stamp] : index.Root().files)
        names.append(name);
    // Ordering is by UTF-16 code unit rather than locale: 'B' (0x42) comes before '_' (0x5F),
    // which comes before the lowercase letters, and Hangul syllables (from 0xAC00) come last.
    EXPECT_EQ(names, (QStringList{"B.jpg", "_.jpg", "a.jpg", "b.jpg", "사진.jpg"}));
}

TEST_F(FolderIndexTest, PathsWithoutSeparatorAndMissingFolders) {
    FolderNode node;
    node.name = "stale";
    // A path with no '/' has no last component to name the node, so the scan fails and clears the
    // stale name.
    EXPECT_FALSE(FolderIndex::ScanFolder(node, "nofolder", nullptr));
    EXPECT_TRUE(node.name.isEmpty());
    // A missing folder is no error: the node takes the last path component as its name and ends up
    // with no files.
    EXPECT_TRUE(FolderIndex::ScanFolder(node, Work("missing"), nullptr));
    EXPECT_EQ(node.name, "missing");
    EXPECT_TRUE(node.files.empty());
}

TEST_F(FolderIndexTest, LinkedFoldersAreNotFollowed) {
    Write("A/p.jpg");
    // The link from A/loop points back at the work folder, so following it would recurse without
    // end; the scan gives A no children.
    ASSERT_TRUE(QFile::link(Work(), Work("A/loop")));
    ASSERT_TRUE(FolderIndex::ScanFolder(index.Root(), Work(), nullptr));
    ASSERT_EQ(index.Root().children.size(), 1u);
    EXPECT_TRUE(index.Root().children[0]->children.empty());
}

TEST_F(FolderIndexTest, CancellingStopsTheCurrentFolderAtTheNextUpdate) {
    for (int i = 0; i < 20; ++i)
        Write(QString("f%1.jpg").arg(i, 2, 10, QChar('0')));
    // Cancelling at the first pump stops the root folder after its first file: one pump, one shown
    // name and one recorded file out of twenty.
    CancellingProgress progress(1); // the first update is due at once
    ASSERT_TRUE(FolderIndex::ScanFolder(index.Root(), Work(), &progress));
    EXPECT_EQ(progress.pumps, 1);
    EXPECT_EQ(index.Root().files.size(), 1u);
    ASSERT_EQ(progress.shown.size(), 1);
    EXPECT_TRUE(index.Root().files.contains(progress.shown[0]));
}

TEST_F(FolderIndexTest, FindFolderListAndPathMap) {
    Write("b/x.jpg");
    Write("a/c/y.jpg");
    Write("현장/z.jpg");
    Write("B/z.jpg");
    ASSERT_TRUE(FolderIndex::ScanFolder(index.Root(), Work(), nullptr));

    ASSERT_NE(index.Find(Work("a/c")), nullptr);
    EXPECT_EQ(index.Find(Work("a/c"))->name, "c");
    EXPECT_EQ(index.Find(Work()), &index.Root());
    // Find compares whole paths exactly, so a different letter case or a trailing slash finds
    // nothing.
    EXPECT_EQ(index.Find(Work("A")), nullptr) << "case-sensitive";
    EXPECT_EQ(index.Find(Work("a/c/")), nullptr);

    // PathMap keys are std::string paths compared byte by byte, so "/B" comes before "/a" and the
    // Hangul folder, whose UTF-8 bytes are all above 0x7F, comes last; the root has the empty
    // suffix. Each value points at that folder's file map.
    const PathMap map = index.BuildPathMap();
    std::vector<std::string> keys;
    for (const auto& [path, files] : map)
        keys.push_back(path.substr(Work().toStdString().size()));
    EXPECT_EQ(keys, (std::vector<std::string>{"", "/B", "/a", "/a/c", "/b", "/현장"}));
    EXPECT_EQ(map.at(Work("a/c").toStdString())->count("y.jpg"), 1u);

    // FolderList replaces the set's contents: the stale entry is gone and the six scanned folders,
    // root included, are listed.
    std::set<QString> folders{"stale"};
    index.FolderList(folders);
    EXPECT_EQ(folders.size(), 6u);
    EXPECT_TRUE(folders.contains(Work("현장")));
    EXPECT_FALSE(folders.contains("stale"));
}

TEST_F(FolderIndexTest, InsertedFilesOfNewFoldersHangUnderTheRoot) {
    Write("A/p.jpg");
    ASSERT_TRUE(FolderIndex::ScanFolder(index.Root(), Work(), nullptr));
    // A/C is not in the tree, so InsertFile creates node C directly under the root rather than
    // under A, then adds the file to it.
    index.InsertFile(Work("A/C"), "new.jpg", FileStamp{1, 2, 3});
    FolderNode* c = index.Find(Work("A/C"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "C");
    EXPECT_EQ(index.Root().children.back().get(), c);
    EXPECT_EQ(c->files.at("new.jpg"), (FileStamp{1, 2, 3}));

    // InsertFile never overwrites: the stamp from the scan stays.
    index.InsertFile(Work("A"), "p.jpg", FileStamp{9, 9, 9});
    EXPECT_NE(index.Find(Work("A"))->files.at("p.jpg"), (FileStamp{9, 9, 9}))
        << "an existing entry keeps its stamp";

    const size_t before = index.Root().children.size();
    // Neither a path outside the work folder nor one that only shares its text as a prefix
    // ("workx") adds a node.
    index.InsertFile(sandbox.Root() + "/elsewhere", "o.jpg", FileStamp{});
    index.InsertFile(Work() + "x", "o.jpg", FileStamp{});
    EXPECT_EQ(index.Root().children.size(), before);
}

TEST_F(FolderIndexTest, MovingSkipsMissingNamesAndKeepsExistingEntries) {
    Write("src/a.jpg");
    Write("src/b.jpg");
    Write("src/c.jpg");
    Write("dst/c.jpg", "longer content");
    ASSERT_TRUE(FolderIndex::ScanFolder(index.Root(), Work(), nullptr));
    const FileStamp oldC = index.Find(Work("dst"))->files.at("c.jpg");

    // a.jpg moves; missing.jpg is not in src and is skipped; c.jpg leaves src, but dst keeps its
    // own entry and stamp.
    index.MoveEntries(Work("src"), Work("dst"), {"a.jpg", "missing.jpg", "c.jpg"});
    // These are references into the tree, so they show the later MoveEntries and RemoveFile
    // results without another Find.
    const FileMap& src = index.Find(Work("src"))->files;
    const FileMap& dst = index.Find(Work("dst"))->files;
    EXPECT_EQ(src.size(), 1u);
    EXPECT_TRUE(src.contains("b.jpg"));
    EXPECT_EQ(dst.size(), 2u);
    EXPECT_TRUE(dst.contains("a.jpg"));
    EXPECT_EQ(dst.at("c.jpg"), oldC);

    // With the same source and target, a name inserted into the map must not then be erased from
    // that same map.
    index.MoveEntries(Work("src"), Work("src"), {"b.jpg"});
    EXPECT_TRUE(src.contains("b.jpg")) << "moving within one folder loses nothing";

    index.RemoveFile(Work("dst"), "a.jpg");
    // Removing from a folder that is not in the tree does nothing.
    index.RemoveFile(Work("nowhere"), "a.jpg");
    EXPECT_FALSE(dst.contains("a.jpg"));
}
