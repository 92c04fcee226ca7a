/*
 * Builds an in-memory tree of folders from disk, with each file's times and size, using full
 * "/"-separated paths as keys. ScanFolder fills a node and recurses into subfolders, skipping
 * folder links and the database files. Lookups walk the tree depth-first, comparing full paths.
 * InsertFile, RemoveFile and MoveEntries keep the tree in step with file operations until the next
 * scan, and BuildPathMap flattens it for lookups by path.
 */
#include "app/FolderIndex.h"

#include "app/Progress.h"
#include "app/platform/FileTimes.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>

namespace {

// The album database and the files SQLite keeps beside it while it writes.
bool IsDatabaseFile(const QString& name) {
    // The comparison ignores case, so a name such as "Album.DB3" is skipped as well.
    for (const char* file : {"album.db3", "album.db3-journal", "album.db3-wal", "album.db3-shm"})
        if (name.compare(QLatin1String(file), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

FileStamp StampOf(const QString& path) {
    FileStamp stamp;
    // A file whose times cannot be read keeps a default stamp but stays listed.
    if (const std::optional<FileTimes> times = ReadFileTimes(path))
        stamp = FileStamp{times->creationTime, times->lastWriteTime, times->size};
    return stamp;
}

FolderNode* FindIn(FolderNode& node, const QString& folder) {
    if (node.path == folder)
        return &node;
    for (const auto& child : node.children)
        if (FolderNode* found = FindIn(*child, folder))
            return found;
    return nullptr;
}

void AddToPathMap(const FolderNode& node, PathMap& map) {
    // The map holds pointers into the tree, so it is valid only until nodes are added or removed;
    // with a duplicate path, emplace keeps the first entry.
    map.emplace(node.path.toStdString(), &node.files);
    for (const auto& child : node.children)
        AddToPathMap(*child, map);
}

bool IsAtOrBelow(const QString& folder, const QString& root) {
    // An empty root means nothing has been scanned, so no folder counts as below it.
    if (root.isEmpty())
        return false;
    if (folder == root)
        return true;
    if (root.endsWith(u'/'))
        return folder.startsWith(root);
    // With root "/a/b", "/a/b/c" passes but "/a/bc" fails, because the character after the root is
    // 'c' and not '/'.
    return folder.startsWith(root) && folder.at(root.size()) == u'/';
}

} // namespace

void FolderNode::Clear() {
    name.clear();
    path.clear();
    files.clear();
    children.clear();
}

bool FolderIndex::ScanFolder(FolderNode& node, const QString& folderPath, Progress* progress) {
    node.Clear();
    const qsizetype slash = folderPath.lastIndexOf(u'/');
    // A path without a slash leaves the node cleared and reports failure.
    if (slash < 0)
        return false;
    node.name = folderPath.mid(slash + 1);
    node.path = folderPath;

    // The directory listing says which entries are folders and links without a stat per entry;
    // only files are looked at further.
    namespace fs = std::filesystem;
    std::error_code error;
    // An error while opening or stepping through the folder ends the listing quietly: the entries
    // seen so far are kept and the scan still returns true.
    fs::directory_iterator entries(fs::path(QFile::encodeName(folderPath).toStdString()),
                                   fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        const QString name = QFile::decodeName(entry.path().filename().native().c_str());
        const QString path = folderPath + u'/' + name;
        std::error_code typeError;
        // is_symlink looks at the link itself, while is_directory follows it. A link to a file is
        // therefore listed like any other file.
        if (entry.is_symlink(typeError) && entry.is_directory(typeError)) {
            // A link to a folder is not followed: it may lead back up the tree.
        } else if (entry.is_directory(typeError)) {
            auto child = std::make_unique<FolderNode>();
            FolderNode& added = *child;
            node.children.push_back(std::move(child));
            // Recursion depth follows the folder nesting, and the child's result is not used.
            ScanFolder(added, path, progress);
        } else if (!IsDatabaseFile(name)) {
            node.files[name] = StampOf(path);
        }
        // UpdateDue limits how often progress is shown and messages are pumped during a long scan.
        if (progress && progress->UpdateDue()) {
            progress->ShowProgressText(name);
            progress->PumpProgressMessages();
            // A cancelled scan leaves this node partly filled and still returns true.
            if (progress->ProgressCancelled())
                break;
        }
    }
    return true;
}

FolderNode* FolderIndex::Find(const QString& folder) {
    return FindIn(root_, folder);
}

PathMap FolderIndex::BuildPathMap() const {
    PathMap map;
    AddToPathMap(root_, map);
    return map;
}

void FolderIndex::FolderList(std::set<QString>& folders) const {
    folders.clear();
    for (const auto& [path, files] : BuildPathMap())
        folders.insert(QString::fromStdString(path));
}

void FolderIndex::InsertFile(const QString& folder, const QString& name, const FileStamp& stamp) {
    if (!IsAtOrBelow(folder, root_.path))
        return;
    FolderNode* node = Find(folder);
    if (!node) {
        // Placed under the root rather than its parent: lookups go by full path, and the next
        // Reload rebuilds the proper nesting.
        auto created = std::make_unique<FolderNode>();
        // lastIndexOf gives -1 when there is no slash, so mid(0) then takes the whole path as the
        // name.
        created->name = folder.mid(folder.lastIndexOf(u'/') + 1);
        created->path = folder;
        node = created.get();
        root_.children.push_back(std::move(created));
    }
    // try_emplace keeps the stamp of a name that is already listed.
    node->files.try_emplace(name, stamp);
}

void FolderIndex::RemoveFile(const QString& folder, const QString& name) {
    if (FolderNode* node = Find(folder))
        node->files.erase(name);
}

void FolderIndex::MoveEntries(const QString& sourceFolder, const QString& destinationFolder,
                              const QStringList& names) {
    FolderNode* source = Find(sourceFolder);
    FolderNode* destination = Find(destinationFolder);
    // An unknown folder, or the same folder on both sides, leaves the index unchanged.
    if (!source || !destination || source == destination)
        return;
    for (const QString& name : names) {
        const auto found = source->files.find(name);
        if (found == source->files.end())
            continue;
        // When the destination already lists the name, its own stamp is kept, but the source entry
        // is removed anyway.
        destination->files.try_emplace(name, found->second);
        source->files.erase(found);
    }
}
