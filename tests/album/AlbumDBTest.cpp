/*
 * Exercises the CAlbumDB singleton against a sandbox work folder. The tests cover schema creation
 * and reopening, and refusing foreign or damaged database files without changing them. They also
 * cover storing folders relative to the work folder with backslash separators, thumbnail and
 * information values, query result shapes, error-handler labels, and deleting and moving rows.
 * Each test starts from the fixture's freshly opened database; the two local helpers write raw
 * bytes or another program's SQLite schema for the refusal cases.
 */
#include "AlbumDBFixture.h"

#include <QFile>
#include <sqlite3.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty, which still lets the before-and-after
    // comparison work.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes an SQLite database made by some other program, with the given statements.
bool WriteForeignDatabase(const QString& path, const char* statements) {
    sqlite3* handle = nullptr;
    bool ok = sqlite3_open(path.toUtf8().constData(), &handle) == SQLITE_OK &&
              sqlite3_exec(handle, statements, nullptr, nullptr, nullptr) == SQLITE_OK;
    // The handle is closed even if opening failed; closing a null handle does nothing.
    sqlite3_close(handle);
    return ok;
}

} // namespace

using AlbumDB = AlbumDBFixture;

TEST_F(AlbumDB, OpeningCreatesTheTablesAndVersionOnceAndReopeningChangesNothing) {
    const QueryRows tables =
        Rows("select name from sqlite_master where type='table' order by name");
    std::vector<std::string> names;
    for (const auto& row : tables)
        names.push_back(row[0]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"directory", "file", "information", "text1", "text2"}));
    EXPECT_EQ(One("select text from information where name='version'"), "1.0");

    // A row added before reopening shows that the second OpenDatabase keeps existing data and does
    // not insert the version row again.
    ASSERT_TRUE(db().AddFile(Folder("a"), "p.jpg", 1, 2, 3));
    ASSERT_TRUE(db().OpenDatabase(work));
    EXPECT_EQ(Count("information"), 1);
    EXPECT_EQ(Count("file"), 1);
    EXPECT_TRUE(QFile::exists(work + "/album.db3"));
}

TEST_F(AlbumDB, ForeignOrDamagedFilesAreRefusedAndLeftUntouched) {
    struct Case {
        const char* what;
        QByteArray bytes;       // written as they are, or
        const char* statements; // an SQLite database of another program
    };
    // The first two cases are not usable SQLite files. The other three are valid databases whose
    // tables share a name with ours but not its columns.
    const Case cases[] = {
        {"text file", "these are not the droids\n", nullptr},
        {"truncated header", QByteArray("SQLite format 3\0", 16) + QByteArray(300, '\x7f'),
         nullptr},
        {"other program's file table",
         {},
         "create table file(id integer primary key, data blob); insert into file(data) "
         "values(x'0102');"},
        {"other program's directory table", {}, "create table directory(name text);"},
        {"other program's text history", {}, "create table text2(k, v);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = MakeFolder(QString::fromLatin1(c.what));
        const QString file = folder + "/album.db3";
        if (c.statements) {
            ASSERT_TRUE(WriteForeignDatabase(file, c.statements));
        } else {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        // The bytes are read before opening so the test can show that the file was not rewritten
        // and no rollback journal was left behind.
        const QByteArray before = ReadAll(file);
        std::vector<QString> labels;
        db().SetErrorHandler([&](const QString& label, const QString& message, void*) {
            labels.push_back(label);
            EXPECT_FALSE(message.isEmpty());
        });

        // After a refusal the database stays closed, so later writes fail instead of landing in
        // the refused file.
        EXPECT_FALSE(db().OpenDatabase(folder));
        EXPECT_FALSE(db().IsOpen());
        EXPECT_FALSE(labels.empty());
        EXPECT_FALSE(db().AddFile(folder, "p.jpg", 1, 2, 3));
        EXPECT_FALSE(db().SetInformation("saveFiles", "x"));
        EXPECT_EQ(ReadAll(file), before);
        EXPECT_FALSE(QFile::exists(file + "-journal"));
    }
}

TEST_F(AlbumDB, AnotherProgramsDatabaseWithoutClashesGetsOurTables) {
    const QString folder = MakeFolder("shared");
    // A table with a name we do not use is no clash: the file opens and our tables are added next
    // to it.
    ASSERT_TRUE(WriteForeignDatabase(folder + "/album.db3", "create table notes(t text);"));
    ASSERT_TRUE(db().OpenDatabase(folder));
    EXPECT_EQ(One("select count(*) from notes"), "0");
    EXPECT_EQ(Count("file"), 0);
}

TEST_F(AlbumDB, AddFileCreatesTheDirectoryRowThenUpdatesAndClearsTheThumbnail) {
    const QString folder = MakeFolder("2024/site A");
    ASSERT_TRUE(db().AddFile(folder, "p.jpg", 100, 200, 300));
    // Paths are stored relative to the work folder, with a leading backslash and backslashes as
    // separators.
    EXPECT_EQ(One("select path from directory"), "\\2024\\site A");
    ASSERT_TRUE(db().UpdateThumbNail(folder + "/p.jpg", "thumb"));

    // A second AddFile for the same folder and name updates the times and size in place and clears
    // the thumbnail. The size here needs more than 32 bits.
    ASSERT_TRUE(db().AddFile(folder, "p.jpg", 101, 201, 5'000'000'000ULL));
    const QueryRows rows = Rows("select name, creationTime, lastWriteTime, size, "
                                "thumbNail is null, dir from file");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"p.jpg", "101", "201", "5000000000", "1", rows[0][5]}));
    EXPECT_EQ(db().GetDirectoryId(folder), std::stoll(rows[0][5]));

    ASSERT_TRUE(db().AddFile(work, "top.jpg", 1, 1, 1));
    // The work folder itself is stored as the empty path.
    EXPECT_EQ(One("select count(*) from directory where path=''"), "1");
}

TEST_F(AlbumDB, FoldersOutsideTheWorkFolderAreNotStored) {
    // work + "x" starts with the work folder's path without being inside it, so a plain prefix
    // test would wrongly accept it.
    const QString outside[] = {sandbox->Root() + "/elsewhere", work + "x", work + "x/a",
                               QStringLiteral("relative")};
    for (const QString& folder : outside) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(db().AddFile(folder, "p.jpg", 1, 2, 3));
        EXPECT_EQ(db().GetDirectoryId(folder), 0);
        EXPECT_FALSE(db().UpdateThumbNail(folder + "/p.jpg", "t"));
        EXPECT_FALSE(db().LoadThumbNail(folder + "/p.jpg"));
    }
    // None of the refused calls left a directory or file row behind.
    EXPECT_EQ(Count("directory"), 0);
    EXPECT_EQ(Count("file"), 0);
}

TEST_F(AlbumDB, UnusualNamesAreStoredAndFoundUnchanged) {
    // The names mix quotes, SQL punctuation, LIKE wildcards, Korean text, emoji and a backslash.
    // Text pasted into SQL, wildcard matching or a lossy encoding would show up as a mismatch.
    const QString names[] = {
        QStringLiteral("say \"cheese\".jpg"),       QStringLiteral("it's.jpg"),
        QStringLiteral("a;drop table file;--.jpg"), QStringLiteral("100% _done_.jpg"),
        QStringLiteral("공종 토공 사진.jpg"),       QStringLiteral("😀 현장 🏗.jpg"),
        QStringLiteral("back\\slash.jpg")};
    const QString folders[] = {MakeFolder("plain"), MakeFolder("q\"uote;semi%pct_"),
                               MakeFolder("현장/😀")};
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            SCOPED_TRACE((folder + " / " + name).toStdString());
            ASSERT_TRUE(db().AddFile(folder, name, 1, 2, 3));
            const QByteArray thumb = (folder + name).toUtf8();
            ASSERT_TRUE(db().UpdateThumbNail(folder + '/' + name, thumb));
            EXPECT_EQ(db().LoadThumbNail(folder + '/' + name), thumb);
        }
    }
    // Three folders times seven names give 21 rows, so every insert made its own row.
    EXPECT_EQ(Count("file"), 21);
    QueryRows stored =
        Rows("select name from file where dir=? order by rowid", {db().GetDirectoryId(folders[1])});
    ASSERT_EQ(stored.size(), std::size(names));
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(QString::fromStdString(stored[i][0]), names[i]);
    // Each separator of a nested folder is converted, giving a two-level backslash path.
    EXPECT_EQ(One("select path from directory where rowid=?", {db().GetDirectoryId(folders[2])}),
              "\\현장\\😀");

    // Deleting the name that holds % and _ removes only that row, so those characters match only
    // themselves.
    ASSERT_TRUE(db().DeleteFileRow(folders[1], names[3]));
    EXPECT_FALSE(db().LoadThumbNail(folders[1] + '/' + names[3]));
    EXPECT_EQ(Count("file"), 20);

    // The category name itself holds quotes and a semicolon.
    for (const QString& text : names)
        ASSERT_TRUE(db().AddText(QStringLiteral("공종 \"A\";"), text, 50));
    QStringList texts;
    db().GetTexts(QStringLiteral("공종 \"A\";"), texts);
    EXPECT_EQ(texts.size(), qsizetype(std::size(names)));
    for (const QString& name : names)
        EXPECT_TRUE(texts.contains(name)) << name.toStdString();
}

TEST_F(AlbumDB, ThumbnailValues) {
    const QString folder = MakeFolder("a");
    ASSERT_TRUE(db().AddFile(folder, "p.jpg", 1, 2, 3));
    const QString path = folder + "/p.jpg";
    // A new row has a NULL thumbnail, which LoadThumbNail reports as false.
    EXPECT_FALSE(db().LoadThumbNail(path)) << "NULL after insertion";

    // A single zero byte is a real value, not an empty one.
    ASSERT_TRUE(db().UpdateThumbNail(path, QByteArray(1, '\0')));
    EXPECT_EQ(db().LoadThumbNail(path), QByteArray(1, '\0'));

    // An empty byte array reads back the same as NULL.
    ASSERT_TRUE(db().UpdateThumbNail(path, QByteArray()));
    EXPECT_FALSE(db().LoadThumbNail(path)) << "zero length";

    // A path inside the work folder with no row is not an error: the update succeeds and changes
    // nothing. A bare name with no folder fails.
    EXPECT_TRUE(db().UpdateThumbNail(folder + "/norow.jpg", "x")) << "no row: nothing to change";
    EXPECT_FALSE(db().LoadThumbNail(folder + "/norow.jpg"));
    EXPECT_FALSE(db().UpdateThumbNail("p.jpg", "x")) << "no folder in the path";
    EXPECT_FALSE(db().LoadThumbNail("p.jpg"));

    // The same name in another folder is another file.
    ASSERT_TRUE(db().AddFile(MakeFolder("b"), "p.jpg", 1, 2, 3));
    // Updating a/p.jpg leaves b/p.jpg without a thumbnail, so a file is matched by folder and name
    // together.
    ASSERT_TRUE(db().UpdateThumbNail(path, "A"));
    EXPECT_FALSE(db().LoadThumbNail(Folder("b") + "/p.jpg"));
}

TEST_F(AlbumDB, InformationValues) {
    QString text = QStringLiteral("untouched");
    // A missing key returns false and leaves the output argument as it was.
    EXPECT_FALSE(db().GetInformation("saveFiles", text));
    EXPECT_EQ(text, "untouched");
    ASSERT_TRUE(db().GetInformation("version", text));
    EXPECT_EQ(text, "1.0");

    ASSERT_TRUE(db().SetInformation("saveDirectory", "\\240517"));
    // Setting the same key again replaces the value rather than adding a second row.
    ASSERT_TRUE(db().SetInformation("saveDirectory", "\\240518 '현장'"));
    ASSERT_TRUE(db().GetInformation("saveDirectory", text));
    EXPECT_EQ(text, "\\240518 '현장'");

    // SaveFileList joins the names with semicolons under saveFiles. An empty list gives an empty
    // string, which still counts as present.
    const std::pair<QStringList, QString> lists[] = {
        {{}, ""},
        {{"a.jpg"}, "a.jpg"},
        {{"a.jpg", "b c.jpg", "사진.jpg"}, "a.jpg;b c.jpg;사진.jpg"}};
    for (const auto& [names, joined] : lists) {
        ASSERT_TRUE(db().SaveFileList(names));
        text = "x";
        ASSERT_TRUE(db().GetInformation("saveFiles", text));
        EXPECT_EQ(text, joined);
    }
}

TEST_F(AlbumDB, QueryResultsAndErrorLabels) {
    // rows starts non-empty to show that each query clears it before filling it.
    QueryRows rows{{"stale"}};
    ASSERT_TRUE(db().queryDatabase("select name from information where name=?",
                                   {TextValue(QStringLiteral("nothing"))}, rows));
    EXPECT_TRUE(rows.empty());
    // queryDatabase puts the column names in the first row; queryDatabase2 returns only data rows
    // and turns NULL into an empty string.
    ASSERT_TRUE(db().queryDatabase("select name, text from information", {}, rows));
    EXPECT_EQ(rows, (QueryRows{{"name", "text"}, {"version", "1.0"}}));
    ASSERT_TRUE(db().queryDatabase2("select name, text, null from information", {}, rows));
    EXPECT_EQ(rows, (QueryRows{{"version", "1.0", ""}}));

    std::vector<std::string> labels;
    db().SetErrorHandler(
        [&](const QString& label, const QString& message, void* user) {
            labels.push_back(label.toStdString());
            EXPECT_FALSE(message.isEmpty());
            // The user pointer given to SetErrorHandler comes back to the handler unchanged.
            EXPECT_EQ(user, &labels);
        },
        &labels);
    EXPECT_FALSE(db().executeSQL("no such statement"));
    EXPECT_FALSE(db().queryDatabase("select nothing from nowhere", {}, rows));
    EXPECT_FALSE(db().queryDatabase2("select nothing from nowhere", {}, rows));
    // Dropping the file table turns both thumbnail calls into SQL errors that reach the handler.
    ASSERT_TRUE(db().executeSQL("drop table file"));
    EXPECT_FALSE(db().LoadThumbNail(work + "/p.jpg"));
    EXPECT_FALSE(db().UpdateThumbNail(work + "/p.jpg", "x"));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"CAlbumDB::executeSQL", "CAlbumDB::queryDatabase",
                                        "CAlbumDB::queryDatabase2", "CAlbumDB::LoadThumbNail",
                                        "CAlbumDB::LoadThumbNail"}));
}

TEST_F(AlbumDB, DeleteFileRowInsideAnOpenTransactionLeavesItOpen) {
    const QString folder = MakeFolder("a");
    ASSERT_TRUE(db().AddFile(folder, "keep.jpg", 1, 2, 3));
    // The outer transaction is opened by hand. DeleteFileRow must run inside it without ending it,
    // so the rollback undoes both the insert and the delete.
    ASSERT_TRUE(db().executeSQL("begin"));
    ASSERT_TRUE(db().AddFile(folder, "new.jpg", 1, 2, 3));
    ASSERT_TRUE(db().DeleteFileRow(folder, "keep.jpg"));
    ASSERT_TRUE(db().executeSQL("rollback")) << "the outer transaction must still be open";
    // Only keep.jpg remains, because both the insert of new.jpg and the deletion of keep.jpg were
    // rolled back.
    EXPECT_EQ(One("select group_concat(name) from file"), "keep.jpg");
}

TEST_F(AlbumDB, MoveFileRowChangesOnlyThatNameInThatFolder) {
    const QString a = MakeFolder("a"), b = MakeFolder("b"), c = MakeFolder("c");
    ASSERT_TRUE(db().AddFile(a, "p.jpg", 1, 2, 3));
    ASSERT_TRUE(db().AddFile(a, "q.jpg", 1, 2, 3));
    // c/p.jpg has the same name in another folder and must not move; q.jpg shares the source
    // folder and must stay.
    ASSERT_TRUE(db().AddFile(c, "p.jpg", 1, 2, 3));
    ASSERT_TRUE(db().AddFile(b, "other.jpg", 1, 2, 3));
    ASSERT_TRUE(db().MoveFileRow(db().GetDirectoryId(a), db().GetDirectoryId(b), "p.jpg"));
    // Sorting in a subquery before group_concat fixes the order of the two names in b.
    EXPECT_EQ(One("select group_concat(name) from (select name from file where dir=? order by "
                  "name)",
                  {db().GetDirectoryId(b)}),
              "other.jpg,p.jpg");
    EXPECT_EQ(One("select group_concat(name) from file where dir=?", {db().GetDirectoryId(a)}),
              "q.jpg");
    EXPECT_EQ(One("select group_concat(name) from file where dir=?", {db().GetDirectoryId(c)}),
              "p.jpg");
}
