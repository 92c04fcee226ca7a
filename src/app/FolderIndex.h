#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Progress;

// Times and size of one file, as the album database keeps them.
struct FileStamp {
    std::int64_t creationTime = 0;  // seconds since 1970-01-01 00:00 UTC
    std::int64_t lastWriteTime = 0; // seconds since 1970-01-01 00:00 UTC
    std::uint64_t size = 0;

    bool operator==(const FileStamp&) const = default;
};

// A folder's own files by name, ordered code unit by code unit.
using FileMap = std::map<QString, FileStamp>;

// One folder of the index: its files and its sub-folders (in the order the disk listed them).
struct FolderNode {
    QString name; // text after the last separator of path
    QString path; // full path, no trailing separator
    FileMap files;
    std::vector<std::unique_ptr<FolderNode>> children;

    void Clear();
};

// Every folder of the index by its full path in UTF-8 (byte order), pointing at its files map.
// Valid only while the index is not changed.
using PathMap = std::map<std::string, const FileMap*>;

// The in-memory picture of the work folder: its tree of folders with every folder's files,
// times and sizes. The album database is kept in step with it, so that after a scan every
// file operation updates both and no further scan is needed. User-interface thread only.
//
// Reload, RefreshFolder, AddFile, DeleteFile and MoveFiles talk to the album database and are
// defined with it (album/FolderIndexDB.cpp); the rest is the plain tree.
class FolderIndex {
public:
    FolderNode& Root() { return root_; }
    const FolderNode& Root() const { return root_; }

    // Opens the work folder's album database, scans the work folder and brings the database in
    // line. False (root cleared) when the work folder path has no separator.
    bool Reload(Progress* progress);
    // Scans one folder of the index again and brings its rows (and those of its sub-tree) in
    // line in one database transaction. Nothing happens for a folder not in the index.
    void RefreshFolder(const QString& folder, Progress* progress);

    // Records a file in the database and, when that worked and the folder is the work folder
    // or below it, in the index (a folder new to the index is added under the root).
    void AddFile(const QString& folder, const QString& name, std::int64_t creationTime,
                 std::int64_t lastWriteTime, std::uint64_t size);
    void DeleteFile(const QString& folder, const QString& name);
    void MoveFiles(const QString& sourceFolder, const QString& destinationFolder,
                   const QStringList& names);

    // Depth-first, a folder before its children; exact (case-sensitive) path comparison.
    FolderNode* Find(const QString& folder);
    // Every folder path of the index.
    void FolderList(std::set<QString>& folders) const;
    PathMap BuildPathMap() const;

    // Fills node from the disk: name, path, files (hidden ones included, album.db3 in any
    // letter case left out, with the files SQLite keeps beside it) and sub-folders, recursively.
    // False when the path has no separator. With a progress, every 100 ms the current name is shown
    // and messages are processed; a cancel ends the enumeration of the folder being scanned.
    static bool ScanFolder(FolderNode& node, const QString& folderPath, Progress* progress);

    // The in-memory halves of AddFile, DeleteFile and MoveFiles.
    void InsertFile(const QString& folder, const QString& name, const FileStamp& stamp);
    void RemoveFile(const QString& folder, const QString& name);
    void MoveEntries(const QString& sourceFolder, const QString& destinationFolder,
                     const QStringList& names);

private:
    FolderNode root_;
};
