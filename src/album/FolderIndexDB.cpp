// The folder index's operations that keep the album database in step with it. They live with
// the database (the application layer below cannot link it); the tree itself is in
// app/FolderIndex.cpp.
#include "album/AlbumDB.h"
#include "album/FolderSync.h"
#include "app/AlbumApp.h"
#include "app/FolderIndex.h"

bool FolderIndex::Reload(Progress* progress) {
    const QString workFolder = CAlbumApp::Instance().workFolder;
    if (!workFolder.contains(u'/')) {
        root_.Clear();
        return false;
    }
    CAlbumDB::Instance().OpenDatabase(workFolder);
    ScanFolder(root_, workFolder, progress);
    SyncAll(progress, BuildPathMap());
    return true;
}

void FolderIndex::RefreshFolder(const QString& folder, Progress* progress) {
    FolderNode* node = Find(folder);
    if (!node)
        return;
    ScanFolder(*node, folder, progress);
    CAlbumDB::Transaction transaction(CAlbumDB::Instance());
    SyncFolder(progress, *node);
}

void FolderIndex::AddFile(const QString& folder, const QString& name, std::int64_t creationTime,
                          std::int64_t lastWriteTime, std::uint64_t size) {
    if (CAlbumDB::Instance().AddFile(folder, name, creationTime, lastWriteTime, size))
        InsertFile(folder, name, FileStamp{creationTime, lastWriteTime, size});
}

void FolderIndex::DeleteFile(const QString& folder, const QString& name) {
    CAlbumDB::Instance().DeleteFileRow(folder, name);
    RemoveFile(folder, name);
}

void FolderIndex::MoveFiles(const QString& sourceFolder, const QString& destinationFolder,
                            const QStringList& names) {
    CAlbumDB& db = CAlbumDB::Instance();
    {
        CAlbumDB::Transaction transaction(db);
        const std::int64_t source = db.GetDirectoryId(sourceFolder);
        std::int64_t destination = db.GetDirectoryId(destinationFolder);
        // A destination below the work folder without a row gets one, as AddFile would make;
        // rows moved under id 0 would belong to no folder.
        if (destination == 0) {
            if (const auto relative = db.RelativePath(destinationFolder);
                relative &&
                db.executeSQL("insert into directory(path) values(?)", {TextValue(*relative)}))
                destination = db.LastInsertRowId();
        }
        if (source != 0 && destination != 0 && source != destination) {
            for (const QString& name : names) {
                QueryRows rows;
                if (!db.queryDatabase2("select rowid from file where name=? and dir=?",
                                       {TextValue(name), source}, rows) ||
                    rows.empty())
                    continue;
                // The moved file replaced any file of that name at the destination.
                db.executeSQL("delete from file where name=? and dir=?",
                              {TextValue(name), destination});
                db.MoveFileRow(source, destination, name);
            }
        }
    }
    MoveEntries(sourceFolder, destinationFolder, names);
}
