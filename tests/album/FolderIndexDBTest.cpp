/*
 * Tests that FolderIndex's AddFile, DeleteFile and MoveFiles keep its in-memory folder entries and
 * the database's file and directory rows in step. SetUp writes a.jpg and b.jpg under work/A and
 * other.jpg under work/B, then reloads the index from disk. NamesIn reads a folder's file names,
 * sorted and comma-joined, through its directory row id.
 */
#include "AlbumDBFixture.h"
#include "app/FolderIndex.h"

namespace {

class FolderIndexDB : public AlbumDBFixture {
protected:
    void SetUp() override {
        AlbumDBFixture::SetUp();
        sandbox->WriteFile("work/A/a.jpg", "a");
        sandbox->WriteFile("work/A/b.jpg", "b");
        sandbox->WriteFile("work/B/other.jpg", "o");
        ASSERT_TRUE(index.Reload(nullptr));
        Quick();
    }
    std::string NamesIn(const QString& folder) {
        return One("select ifnull(group_concat(name), '') from (select name from file where "
                   "dir=? order by name)",
                   {db().GetDirectoryId(folder)});
    }

    FolderIndex index;
};

} // namespace

TEST_F(FolderIndexDB, AddFileRecordsInBothAndCreatesNewFolders) {
    // A new subfolder gets both a directory row and an index entry holding the stamp 10, 20, 30.
    index.AddFile(work + "/A/C", "new.jpg", 10, 20, 30);
    EXPECT_EQ(NamesIn(work + "/A/C"), "new.jpg");
    ASSERT_NE(index.Find(work + "/A/C"), nullptr);
    EXPECT_EQ(index.Find(work + "/A/C")->files.at("new.jpg"), (FileStamp{10, 20, 30}));

    // Adding a name that already exists updates its row instead of inserting one.
    index.AddFile(work + "/A", "a.jpg", 11, 21, 31);
    EXPECT_EQ(One("select size from file where name='a.jpg'"), "31");

    const QString outside = sandbox->Root() + "/home";
    index.AddFile(outside, "o.jpg", 1, 2, 3);
    EXPECT_EQ(index.Find(outside), nullptr);
    // The three original files plus new.jpg make 4, so the folder outside work got no row either.
    EXPECT_EQ(Count("file"), 4);

    db().CloseDatabase();
    // The database write fails while closed, and the index entry is then not touched.
    index.AddFile(work + "/A", "while-closed.jpg", 1, 2, 3);
    EXPECT_FALSE(index.Find(work + "/A")->files.contains("while-closed.jpg"))
        << "a database failure leaves the index alone";
}

TEST_F(FolderIndexDB, DeleteFileRemovesRowAndEntry) {
    index.DeleteFile(work + "/A", "a.jpg");
    EXPECT_EQ(NamesIn(work + "/A"), "b.jpg");
    EXPECT_FALSE(index.Find(work + "/A")->files.contains("a.jpg"));
    // An unknown folder deletes nothing, even though b.jpg exists in A.
    index.DeleteFile(work + "/nowhere", "b.jpg");
    EXPECT_EQ(Count("file"), 2);
}

TEST_F(FolderIndexDB, MoveFilesMovesRowsAndEntries) {
    ASSERT_TRUE(db().UpdateThumbNail(work + "/A/a.jpg", "T"));
    // missing.jpg is skipped while a.jpg is moved.
    index.MoveFiles(work + "/A", work + "/B", {"a.jpg", "missing.jpg"});
    EXPECT_EQ(NamesIn(work + "/A"), "b.jpg");
    EXPECT_EQ(NamesIn(work + "/B"), "a.jpg,other.jpg");
    EXPECT_EQ(db().LoadThumbNail(work + "/B/a.jpg"), QByteArray("T")) << "the thumbnail moves too";
    EXPECT_TRUE(index.Find(work + "/B")->files.contains("a.jpg"));
    EXPECT_FALSE(index.Find(work + "/A")->files.contains("a.jpg"));

    // A folder without a row gets one instead of rows under no folder.
    index.MoveFiles(work + "/A", work + "/fresh", {"b.jpg"});
    EXPECT_EQ(NamesIn(work + "/fresh"), "b.jpg");
    EXPECT_EQ(One("select count(*) from file where dir not in (select rowid from directory)"), "0");

    // Moving over a file of the same name leaves one row for it.
    index.AddFile(work + "/A", "other.jpg", 1, 2, 3);
    index.MoveFiles(work + "/A", work + "/B", {"other.jpg"});
    EXPECT_EQ(NamesIn(work + "/B"), "a.jpg,other.jpg");
    EXPECT_EQ(One("select creationTime from file where name='other.jpg'"), "1");
}
