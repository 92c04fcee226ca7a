#include "app/FolderIndex.h"

#include "app/Progress.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace {

// The album database and the files SQLite keeps beside it while it writes.
bool IsDatabaseFile(const QString& name) {
    for (const char* file : {"album.db3", "album.db3-journal", "album.db3-wal", "album.db3-shm"})
        if (name.compare(QLatin1String(file), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::int64_t Seconds(const QDateTime& time) {
    return time.toSecsSinceEpoch();
}

FileStamp StampOf(const QFileInfo& info) {
    FileStamp stamp;
    stamp.lastWriteTime = Seconds(info.lastModified());
    // Not every file system records a birth time; the last write time is then the closest
    // value that does not change when the file is renamed or moved.
    const QDateTime birth = info.birthTime();
    stamp.creationTime = birth.isValid() ? Seconds(birth) : stamp.lastWriteTime;
    stamp.size = static_cast<std::uint64_t>(std::max<qint64>(info.size(), 0));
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
    map.emplace(node.path.toStdString(), &node.files);
    for (const auto& child : node.children)
        AddToPathMap(*child, map);
}

bool IsAtOrBelow(const QString& folder, const QString& root) {
    if (root.isEmpty())
        return false;
    if (folder == root)
        return true;
    if (root.endsWith(u'/'))
        return folder.startsWith(root);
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
    if (slash < 0)
        return false;
    node.name = folderPath.mid(slash + 1);
    node.path = folderPath;

    QDirIterator entries(folderPath,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        const QString name = info.fileName();
        if (info.isDir()) {
            // A link to a folder is not followed: it may lead back up the tree.
            if (!info.isSymLink()) {
                auto child = std::make_unique<FolderNode>();
                FolderNode& added = *child;
                node.children.push_back(std::move(child));
                ScanFolder(added, info.filePath(), progress);
            }
        } else if (!IsDatabaseFile(name)) {
            node.files[name] = StampOf(info);
        }
        if (progress && progress->UpdateDue()) {
            progress->ShowProgressText(name);
            progress->PumpProgressMessages();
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
        created->name = folder.mid(folder.lastIndexOf(u'/') + 1);
        created->path = folder;
        node = created.get();
        root_.children.push_back(std::move(created));
    }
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
    if (!source || !destination || source == destination)
        return;
    for (const QString& name : names) {
        const auto found = source->files.find(name);
        if (found == source->files.end())
            continue;
        destination->files.try_emplace(name, found->second);
        source->files.erase(found);
    }
}
