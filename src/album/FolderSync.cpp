/*
 * Reconciles the album database's directory and file rows with folders scanned from disk. SyncAll
 * checks every stored directory row against the full path map, dropping rows of absent folders,
 * then inserts, updates or deletes file rows folder by folder. SyncFolder does the same for one
 * indexed node and recurses into its direct sub-folders. StoredRelative and JoinRoot convert
 * between full paths under the database root and the stored relative form, and Changed decides
 * which file rows get a new stamp.
 */
#include "album/FolderSync.h"

#include "album/AlbumDB.h"
#include "app/Progress.h"

#include <charconv>
#include <climits>
#include <optional>
#include <set>

namespace {

const char* const kListFiles =
    "select rowid, name, creationTime, lastWriteTime, size from file where dir=?";
const char* const kInsertFile =
    "insert into file(name, dir, creationTime, lastWriteTime, size) values(?, ?, ?, ?, ?)";
// A changed file's cached thumbnail is cleared along with the new stamp, as it no longer matches
// the file.
const char* const kUpdateFile = "update file set creationTime=?, lastWriteTime=?, size=?, "
                                "thumbNail=NULL where rowid=?";
const char* const kDeleteFile = "delete from file where rowid=?";
const char* const kDeleteFilesOfDirectory = "delete from file where dir=?";
const char* const kDeleteDirectory = "delete from directory where rowid=?";
const char* const kInsertDirectory = "insert into directory(path) values(?)";

// Whole-string parse: "42" gives 42, while "", "42x" or a value beyond 64 bits give nothing,
// because from_chars must succeed and consume every character.
std::optional<std::int64_t> ParseInt64(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::int64_t ToInt64(const std::string& text) {
    return ParseInt64(text).value_or(0);
}

// A row's stored values against the disk's; a value that does not read as a number differs.
bool Changed(const std::vector<std::string>& row, const FileStamp& stamp) {
    const auto creation = ParseInt64(row[2]);
    const auto lastWrite = ParseInt64(row[3]);
    const auto size = ParseInt64(row[4]);
    return !creation || !lastWrite || !size || *creation != stamp.creationTime ||
           *lastWrite != stamp.lastWriteTime || static_cast<std::uint64_t>(*size) != stamp.size;
}

bool InsertFile(CAlbumDB& db, const QString& name, std::int64_t dir, const FileStamp& stamp) {
    return db.executeSQL(kInsertFile, {TextValue(name), dir, stamp.creationTime,
                                       stamp.lastWriteTime, static_cast<std::int64_t>(stamp.size)});
}

bool UpdateFile(CAlbumDB& db, std::int64_t rowid, const FileStamp& stamp) {
    return db.executeSQL(kUpdateFile, {stamp.creationTime, stamp.lastWriteTime,
                                       static_cast<std::int64_t>(stamp.size), rowid});
}

// Every 100 ms: the position shown and messages processed. True when the user cancelled.
bool Step(Progress& progress, int position) {
    if (!progress.UpdateDue())
        return false;
    progress.SetProgressPosition(position);
    progress.PumpProgressMessages();
    return progress.ProgressCancelled();
}

// With root "/w/" and a native form "/a", one slash is dropped to give "/w/a"; with root "/w" the
// pieces are joined as they are.
std::string JoinRoot(const std::string& root, const std::string& storedRelative) {
    std::string native = CAlbumDB::ToNativePath(storedRelative);
    if (root.ends_with('/') && native.starts_with('/'))
        return root + native.substr(1);
    return root + native;
}

// The stored (relative) form of a full path below the root, or none.
std::optional<std::string> StoredRelative(const std::string& root, const std::string& path) {
    if (path == root)
        return std::string();
    if (!path.starts_with(root))
        return std::nullopt;
    // Keeping the slash before the tail makes roots "/w/" and "/w" give the same relative form for
    // "/w/a".
    if (root.ends_with('/'))
        return CAlbumDB::ToStoredPath(path.substr(root.size() - 1));
    // Rejects a sibling that only shares the root's spelling, such as "/wx" under root "/w"; the
    // index is in range because the path is longer than the root.
    if (path[root.size()] != '/')
        return std::nullopt;
    return CAlbumDB::ToStoredPath(path.substr(root.size()));
}

} // namespace

void SyncAll(Progress* progress, const PathMap& pathMap) {
    CAlbumDB& db = CAlbumDB::Instance();
    NullProgress none;
    Progress& shown = progress ? *progress : none;
    // The transaction is taken before the open check, so every early return below, cancel
    // included, ends inside its scope.
    CAlbumDB::Transaction transaction(db);
    if (!db.IsOpen())
        return;
    const std::string root = db.Root();

    QueryRows directories;
    if (!db.queryDatabase2("select rowid,path from directory", {}, directories))
        return;

    // Check phase: directory rows of folders that are gone are dropped with their files.
    std::map<std::string, std::int64_t> known;
    // known maps each surviving folder's full path to its row id, so the build phase reuses that
    // row instead of inserting another.
    if (!directories.empty()) {
        shown.ShowProgressText(QStringLiteral("Database 체크중..."));
        shown.SetProgressRange(static_cast<int>(directories.size()) + 1);
        int handled = 0;
        for (const auto& row : directories) {
            // Step gets the count of rows handled before this one, so the bar starts at 0.
            if (Step(shown, handled))
                return;
            ++handled;
            const std::int64_t id = ToInt64(row[0]);
            std::string full = JoinRoot(root, row[1]);
            if (pathMap.contains(full)) {
                known.emplace(std::move(full), id);
            } else {
                db.executeSQL(kDeleteFilesOfDirectory, {id});
                db.executeSQL(kDeleteDirectory, {id});
            }
        }
    }

    // Build phase: every folder of the map gets its row and its files' rows.
    std::int64_t total = 0;
    for (const auto& [path, files] : pathMap)
        total += static_cast<std::int64_t>(files->size());
    shown.ShowProgressText(QStringLiteral("Database 구성중..."));
    // Progress counts disk files, clamped to the int range; deleted rows do not advance it.
    shown.SetProgressRange(static_cast<int>(std::min<std::int64_t>(total, INT_MAX)));
    int counter = 0;
    for (const auto& [path, files] : pathMap) {
        const auto remembered = known.find(path);
        // A folder with no surviving row gets a new directory row and all its files inserted, with
        // no query of existing file rows.
        if (remembered == known.end()) {
            const auto relative = StoredRelative(root, path);
            // Without its own row the folder's files would land under another folder's id.
            if (!relative || !db.executeSQL(kInsertDirectory, {TextValue(*relative)}))
                continue;
            const std::int64_t dir = db.LastInsertRowId();
            for (const auto& [name, stamp] : *files) {
                InsertFile(db, name, dir, stamp);
                if (Step(shown, ++counter))
                    return;
            }
            continue;
        }
        const std::int64_t dir = remembered->second;
        QueryRows rows;
        std::set<QString> seen;
        // Stored rows are matched to disk files by name: missing ones are deleted, matched ones
        // updated only when their stamp differs, and seen lets the loop below insert only files
        // with no row; if the listing fails, every file is inserted.
        if (db.queryDatabase2(kListFiles, {dir}, rows)) {
            for (const auto& row : rows) {
                const QString name = QString::fromStdString(row[1]);
                const auto found = files->find(name);
                if (found == files->end()) {
                    db.executeSQL(kDeleteFile, {ToInt64(row[0])});
                    continue;
                }
                if (Step(shown, ++counter))
                    return;
                if (Changed(row, found->second))
                    UpdateFile(db, ToInt64(row[0]), found->second);
                seen.insert(name);
            }
        }
        for (const auto& [name, stamp] : *files) {
            if (seen.contains(name))
                continue;
            InsertFile(db, name, dir, stamp);
            if (Step(shown, ++counter))
                return;
        }
    }
}

bool SyncFolder(Progress* progress, const FolderNode& node) {
    CAlbumDB& db = CAlbumDB::Instance();
    std::lock_guard guard(db.Lock());
    const std::string root = db.Root();
    const auto relative = StoredRelative(root, node.path.toStdString());
    // An empty root or a node outside it ends the sync before any row is touched.
    if (root.empty() || !relative)
        return false;

    QueryRows rows;
    if (db.queryDatabase2("select rowid from directory where path=?", {TextValue(*relative)},
                          rows) &&
        rows.size() == 1) {
        const std::int64_t dir = ToInt64(rows[0][0]);
        // Each matched row erases its entry from this copy, so what is left after the loop has no
        // row and is inserted.
        FileMap remaining = node.files;
        if (db.queryDatabase2(kListFiles, {dir}, rows)) {
            for (const auto& row : rows) {
                const auto found = remaining.find(QString::fromStdString(row[1]));
                if (found == remaining.end()) {
                    db.executeSQL(kDeleteFile, {ToInt64(row[0])});
                    continue;
                }
                if (Changed(row, found->second))
                    UpdateFile(db, ToInt64(row[0]), found->second);
                remaining.erase(found);
            }
        }
        for (const auto& [name, stamp] : remaining)
            InsertFile(db, name, dir, stamp);
    }

    // Direct sub-folders: paths in [prefix, prefix with its last "\" raised by one) begin with
    // the prefix byte for byte, so no character of the folder's name acts as a wildcard.
    const std::string prefix = *relative + '\\';
    std::string end = prefix;
    // With relative "a" the range is ["a\", "a]"), since the character after the backslash is the
    // closing bracket; "a\b" falls inside and "ab\x" outside.
    end.back() = '\\' + 1;
    if (!db.queryDatabase2("select rowid, path from directory where path >= ? and path < ?",
                           {TextValue(prefix), TextValue(end)}, rows))
        return false;
    for (const auto& row : rows) {
        // For prefix "a\", row "a\b\c" has a backslash past the prefix and is left to the
        // recursion from "a\b".
        if (row[1].find('\\', prefix.size()) != std::string::npos)
            continue; // deeper than one level
        const std::string full = JoinRoot(root, row[1]);
        const FolderNode* child = nullptr;
        // Children are matched by full path; a row with no child node is a vanished folder, so its
        // files and then its row are deleted.
        for (const auto& candidate : node.children)
            if (candidate->path.toStdString() == full)
                child = candidate.get();
        if (!child) {
            const std::int64_t id = ToInt64(row[0]);
            if (db.executeSQL(kDeleteFilesOfDirectory, {id}))
                db.executeSQL(kDeleteDirectory, {id});
        } else if (!SyncFolder(progress, *child)) {
            return false;
        }
    }
    return true;
}
