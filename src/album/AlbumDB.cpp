/*
 * Wraps one SQLite connection to album.db3 in the work folder behind a single process-wide object.
 * OpenDatabase stores the work folder as root_, opens or creates the file, checks that any
 * existing tables have the expected columns, and then runs the schema statements. Every public
 * call takes the recursive lock_, so public methods can call each other freely. All SQL goes
 * through Prepare, which caches one prepared statement per SQL text until CloseDatabase finalizes
 * them, then through Bind and a step loop that resets the statement afterwards. Folder and file
 * rows are keyed by paths relative to root_ that use '\' separators, and errors go to the optional
 * handler through Report.
 */
#include "album/AlbumDB.h"

#include <QDir>
#include <algorithm>
#include <sqlite3.h>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// These labels go to the error handler and name the operation that failed. Thumbnail load and
// update share one label.
const char* const kExecuteLabel = "CAlbumDB::executeSQL";
const char* const kQueryLabel = "CAlbumDB::queryDatabase";
const char* const kQuery2Label = "CAlbumDB::queryDatabase2";
const char* const kThumbLabel = "CAlbumDB::LoadThumbNail";
const char* const kOpenLabel = "CAlbumDB::OpenDatabase";

// These run in order on every open. Each is idempotent (IF NOT EXISTS, WHERE NOT EXISTS), so
// reopening an existing database changes nothing and the version row is written only once.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS text1(name vchar PRIMARY KEY unique, time datetime default "
    "current_timestamp)",
    "CREATE TABLE IF NOT EXISTS text2(key integer not null, text vchar not null, time datetime "
    "default current_timestamp)",
    "CREATE TABLE IF NOT EXISTS information(name vchar PRIMARY KEY unique, text vchar)",
    "CREATE TABLE IF NOT EXISTS directory(path vchar PRIMARY KEY unique)",
    "CREATE TABLE IF NOT EXISTS file(name vchar not null, dir integer not null, creationTime "
    "integer not null, lastWriteTime integer not null, size integer not null, property vchar, "
    "text vchar, memo vchar, thumbNail BLOB)",
    "INSERT INTO information(name, text) select 'version', '1.0' WHERE NOT EXISTS(SELECT 1 "
    "FROM information WHERE name = 'version')",
    // Per-folder listings and single-file lookups would otherwise scan the whole file table.
    "CREATE INDEX IF NOT EXISTS file_dir_name ON file(dir, name)",
};

// Each of our tables with the columns the program reads and writes. A table of the same name
// without them belongs to something else.
const char* const kColumnChecks[][2] = {
    {"text1", "select rowid, name, time from text1 limit 0"},
    {"text2", "select rowid, key, text, time from text2 limit 0"},
    {"information", "select name, text from information limit 0"},
    {"directory", "select rowid, path from directory limit 0"},
    {"file", "select rowid, name, dir, creationTime, lastWriteTime, size, thumbNail from file "
             "limit 0"},
};

} // namespace

// A function-local static is built on the first call and destroyed at program exit, and its
// destructor closes the connection.
CAlbumDB& CAlbumDB::Instance() {
    static CAlbumDB instance;
    return instance;
}

CAlbumDB::~CAlbumDB() {
    CloseDatabase();
}

// The handler and user value are swapped under the lock, and Report runs only from methods holding
// that lock, so a report sees either the old pair or the new one.
void CAlbumDB::SetErrorHandler(ErrorHandler handler, void* userValue) {
    Guard guard(lock_);
    errorHandler_ = std::move(handler);
    userValue_ = userValue;
}

// guard_ is declared after db_, so the lock is already held when autocommit is checked.
// sqlite3_get_autocommit is nonzero only when no transaction is open, so a nested Transaction
// leaves began_ false and neither begins nor commits. If "begin" fails, no commit follows.
CAlbumDB::Transaction::Transaction(CAlbumDB& db) : db_(db), guard_(db.lock_) {
    if (db_.connection_ && sqlite3_get_autocommit(db_.connection_))
        began_ = db_.executeSQL("begin");
}

// Only the Transaction that began commits on scope exit. The lock is released afterwards, because
// guard_ is destroyed after this body runs.
CAlbumDB::Transaction::~Transaction() {
    if (began_)
        db_.executeSQL("commit");
}

// Does nothing without a handler. With no connection there is no SQLite message to read, so a
// fixed text is sent instead.
void CAlbumDB::Report(const char* label) {
    if (!errorHandler_)
        return;
    const QString message = connection_ ? QString::fromUtf8(sqlite3_errmsg(connection_))
                                        : QStringLiteral("no album database is open");
    errorHandler_(QString::fromLatin1(label), message, userValue_);
}

// Any earlier connection is closed first, so a failed open leaves the object closed rather than
// still on the old file.
bool CAlbumDB::OpenDatabase(const QString& workFolder) {
    Guard guard(lock_);
    CloseDatabase();
    root_ = workFolder.toStdString();
    // Trailing '/' characters are stripped but a lone "/" is kept. For example, "/w//" becomes
    // "/w", and "/" stays "/" and yields "/album.db3" without a doubled separator.
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    const QString file = QString::fromStdString(root_) +
                         (root_.ends_with('/') ? QString() : QStringLiteral("/")) +
                         QStringLiteral("album.db3");
    const int rc =
        sqlite3_open_v2(QDir::toNativeSeparators(file).toUtf8().constData(), &connection_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // After a failed open SQLite usually still hands back a handle. Report reads its message, and
    // CloseDatabase below releases it.
    bool ok = rc == SQLITE_OK;
    if (!ok)
        Report(kOpenLabel);
    // Nothing is written to a file that is not ours: the table check only reads.
    ok = ok && TablesUsable();
    // Stops at the first failing statement. The statements before it stay applied, because each
    // runs on its own outside any transaction.
    for (const char* statement : kSchema) {
        if (!ok)
            break;
        ok = executeSQL(statement);
    }
    // A failed table check or schema step closes the connection, so IsOpen then reports false.
    if (!ok)
        CloseDatabase();
    return ok;
}

// Reads the table list, then prepares the limit-0 column query for each of our tables that already
// exists. Preparing fails when a named column is missing, for example a file table without
// thumbNail, and that refuses the open. Tables not yet present pass, since the schema creates
// them.
bool CAlbumDB::TablesUsable() {
    QueryRows tables;
    if (!queryDatabase2("select name from sqlite_master where type='table'", {}, tables))
        return false;
    for (const auto& [table, check] : kColumnChecks) {
        const bool present = std::any_of(tables.begin(), tables.end(), [&](const auto& row) {
            return !row.empty() && row[0] == table;
        });
        if (!present)
            continue;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection_, check, -1, &statement, nullptr) != SQLITE_OK) {
            Report(kOpenLabel);
            sqlite3_finalize(statement);
            return false;
        }
        sqlite3_finalize(statement);
    }
    return true;
}

// Statements must be finalized before sqlite3_close, or the close leaves the connection busy.
void CAlbumDB::FinalizeAll() {
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    statements_.clear();
}

// Also works when nothing is open, because the cache is then empty and connection_ stays null.
void CAlbumDB::CloseDatabase() {
    Guard guard(lock_);
    FinalizeAll();
    if (connection_)
        sqlite3_close(connection_);
    connection_ = nullptr;
}

bool CAlbumDB::IsOpen() {
    Guard guard(lock_);
    return connection_ != nullptr;
}

std::string CAlbumDB::Root() {
    Guard guard(lock_);
    return root_;
}

// The cache is keyed by SQL text, so callers reuse a statement by passing the same text. Each user
// steps the statement and then resets it, so the next call starts fresh. Failures are not cached,
// so the same text is prepared again on the next call.
sqlite3_stmt* CAlbumDB::Prepare(const char* label, const char* sql) {
    if (!connection_) {
        Report(label);
        return nullptr;
    }
    const auto found = statements_.find(sql);
    if (found != statements_.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    // sqlite3_prepare_v2 returns SQLITE_OK with a null statement for text holding no SQL, such as
    // only a comment, which is why the pointer is tested too.
    if (sqlite3_prepare_v2(connection_, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        Report(label);
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
}

// Parameters are numbered from 1 in the order of values. SQLITE_TRANSIENT makes SQLite copy text
// and blobs, so the values may be temporaries destroyed after the call. Binding stops at the first
// failure.
bool CAlbumDB::Bind(const char* label, sqlite3_stmt* statement, const SqlValues& values) {
    int index = 1;
    for (const SqlValue& value : values) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value))
            rc = sqlite3_bind_null(statement, index);
        else if (const auto* number = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(statement, index, *number);
        else if (const auto* text = std::get_if<SqlText>(&value))
            rc = sqlite3_bind_text(statement, index, text->utf8.data(),
                                   static_cast<int>(text->utf8.size()), SQLITE_TRANSIENT);
        else if (const auto* blob = std::get_if<SqlBlob>(&value))
            rc = sqlite3_bind_blob(statement, index, blob->bytes.constData(),
                                   static_cast<int>(blob->bytes.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            Report(label);
            return false;
        }
        ++index;
    }
    return true;
}

// Steps until SQLITE_DONE and skips any rows the statement returns. Any other code is reported and
// ends the loop.
bool CAlbumDB::executeSQL(const char* sql, const SqlValues& values) {
    Guard guard(lock_);
    sqlite3_stmt* statement = Prepare(kExecuteLabel, sql);
    if (!statement)
        return false;
    bool ok = Bind(kExecuteLabel, statement, values);
    while (ok) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            Report(kExecuteLabel);
            ok = false;
        }
    }
    // Resetting and clearing the cached statement on every path lets the next user find it unbound
    // and at its start.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}

// Shared by queryDatabase and queryDatabase2, and each row holds one string per result column.
// When asked for, the header row is added just before the first data row, so an empty result gives
// no header.
bool CAlbumDB::Query(const char* label, const char* sql, const SqlValues& values, QueryRows& rows,
                     bool withHeader) {
    Guard guard(lock_);
    rows.clear();
    sqlite3_stmt* statement = Prepare(label, sql);
    if (!statement)
        return false;
    bool ok = Bind(label, statement, values);
    const int columns = sqlite3_column_count(statement);
    while (ok) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            Report(label);
            ok = false;
            break;
        }
        if (withHeader && rows.empty()) {
            std::vector<std::string> header;
            for (int c = 0; c < columns; ++c)
                header.emplace_back(sqlite3_column_name(statement, c));
            rows.push_back(std::move(header));
        }
        std::vector<std::string> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // The text is fetched before the byte count, so the count is that of the UTF-8 form.
            // The explicit length keeps embedded zero bytes, and NULL gives a null pointer that
            // reads as the empty text.
            const auto* text = sqlite3_column_text(statement, c);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                             text ? sqlite3_column_bytes(statement, c) : 0);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}

bool CAlbumDB::queryDatabase(const char* sql, const SqlValues& values, QueryRows& rows) {
    return Query(kQueryLabel, sql, values, rows, true);
}

bool CAlbumDB::queryDatabase2(const char* sql, const SqlValues& values, QueryRows& rows) {
    return Query(kQuery2Label, sql, values, rows, false);
}

// Returns 0 when closed. The value is the rowid of the last insert on this connection, so callers
// read it under the same lock hold as their insert, as AddText does.
std::int64_t CAlbumDB::LastInsertRowId() {
    Guard guard(lock_);
    return connection_ ? sqlite3_last_insert_rowid(connection_) : 0;
}

// Fails unless exactly one row matches. Because name is the primary key, that means the name is
// present.
bool CAlbumDB::GetInformation(const QString& name, QString& text) {
    Guard guard(lock_);
    QueryRows rows;
    if (!queryDatabase2("select text from information where name=?", {TextValue(name)}, rows) ||
        rows.size() != 1)
        return false;
    text = QString::fromStdString(rows[0][0]);
    return true;
}

// Because name is the primary key, insert or replace overwrites the row of an existing name.
bool CAlbumDB::SetInformation(const QString& name, const QString& text) {
    return executeSQL("insert or replace into information(name, text) values(?, ?)",
                      {TextValue(name), TextValue(text)});
}

// The list is kept as one ';'-joined text under the name saveFiles, and an empty list stores the
// empty text.
bool CAlbumDB::SaveFileList(const QStringList& names) {
    return SetInformation(QStringLiteral("saveFiles"), names.join(u';'));
}

// For example, "/a/b" becomes "\a\b".
std::string CAlbumDB::ToStoredPath(std::string nativeRelative) {
    std::replace(nativeRelative.begin(), nativeRelative.end(), '/', '\\');
    return nativeRelative;
}

std::string CAlbumDB::ToNativePath(std::string storedRelative) {
    std::replace(storedRelative.begin(), storedRelative.end(), '\\', '/');
    return storedRelative;
}

// Worked cases with root "/w": "/w" gives "", "/w/a/b" gives "\a\b", and "/wx" and "/v" give none.
// With root "/", the substring starts at the leading '/', so "/a" gives "\a". Returns none before
// any open, because root_ is then empty.
std::optional<std::string> CAlbumDB::RelativePath(const QString& folder) {
    Guard guard(lock_);
    if (root_.empty())
        return std::nullopt;
    const std::string path = folder.toStdString();
    if (path == root_)
        return std::string();
    if (!path.starts_with(root_))
        return std::nullopt;
    // A folder whose name merely begins like the work folder's ("/w" and "/wx") is not below it.
    if (root_.ends_with('/'))
        return ToStoredPath(path.substr(root_.size() - 1));
    // path is longer than root_ here, since it starts with root_ and is not equal to it, so this
    // index is in range.
    if (path[root_.size()] != '/')
        return std::nullopt;
    return ToStoredPath(path.substr(root_.size()));
}

// This is the inverse of RelativePath. With root "/w", "\a\b" gives "/w/a/b" and "" gives "/w".
// With root "/", the root's '/' is dropped before "\a", so the result is "/a" rather than "//a",
// while "" gives "/".
QString CAlbumDB::FullPath(const std::string& relativePath) {
    Guard guard(lock_);
    std::string base = root_;
    if (base.ends_with('/') && !relativePath.empty())
        base.pop_back();
    return QString::fromStdString(base + ToNativePath(relativePath));
}

// Finds or creates the directory row of the folder. It then inserts the file row, or updates the
// times and size when a row with that name exists in that directory. A folder outside the work
// folder fails.
bool CAlbumDB::AddFile(const QString& folder, const QString& name, std::int64_t creationTime,
                       std::int64_t lastWriteTime, std::uint64_t size) {
    Guard guard(lock_);
    const auto relative = RelativePath(folder);
    if (!relative)
        return false;
    const char* findDirectory = "select rowid from directory where path=?";
    QueryRows rows;
    // A folder not yet known is inserted and then looked up again to get its rowid.
    if (!queryDatabase2(findDirectory, {TextValue(*relative)}, rows) || rows.empty()) {
        if (!executeSQL("insert into directory(path) values(?)", {TextValue(*relative)}) ||
            !queryDatabase2(findDirectory, {TextValue(*relative)}, rows) || rows.empty())
            return false;
    }
    // queryDatabase2 returns every value as text, so the rowid is parsed back with stoll.
    const std::int64_t dir = std::stoll(rows[0][0]);
    if (!queryDatabase2("select rowid from file where name=? and dir=?", {TextValue(name), dir},
                        rows))
        return false;
    const auto sizeValue = static_cast<std::int64_t>(size);
    if (rows.empty())
        return executeSQL("insert into file(name, dir, creationTime, lastWriteTime, size) "
                          "values(?, ?, ?, ?, ?)",
                          {TextValue(name), dir, creationTime, lastWriteTime, sizeValue});
    // thumbNail is cleared so that LoadThumbNail no longer returns the thumbnail of the file's
    // earlier contents.
    return executeSQL("update file set creationTime=?, lastWriteTime=?, size=?, thumbNail=NULL "
                      "where rowid=?",
                      {creationTime, lastWriteTime, sizeValue, std::stoll(rows[0][0])});
}

// The Transaction adds nothing inside an outer one and takes the lock itself. A folder outside the
// work folder fails, while a name with no row deletes nothing and still returns true.
bool CAlbumDB::DeleteFileRow(const QString& folder, const QString& name) {
    Guard guard(lock_);
    const auto relative = RelativePath(folder);
    if (!relative)
        return false;
    Transaction transaction(*this);
    return executeSQL(
        "delete from file where name=? and dir=(select rowid from directory where path=?)",
        {TextValue(name), TextValue(*relative)});
}

// Returns 0 when the folder is outside the work folder, has no directory row, or the query fails.
// Unlike AddFile, it never creates a directory row.
std::int64_t CAlbumDB::GetDirectoryId(const QString& folder) {
    Guard guard(lock_);
    const auto relative = RelativePath(folder);
    QueryRows rows;
    if (!relative ||
        !queryDatabase2("select rowid from directory where path=?", {TextValue(*relative)}, rows) ||
        rows.empty())
        return 0;
    return std::stoll(rows[0][0]);
}

// Moves every row with that name in the source directory. The directory ids are those from
// GetDirectoryId.
bool CAlbumDB::MoveFileRow(std::int64_t sourceDir, std::int64_t destinationDir,
                           const QString& name) {
    return executeSQL("update file set dir=? where name=? and dir=?",
                      {destinationDir, TextValue(name), sourceDir});
}

// Splits at the last '/'. With root "/w", "/w/a/p.jpg" gives folder "\a" and name "p.jpg". It
// fails when there is no '/' or when the folder is outside the work folder.
bool CAlbumDB::SplitFilePath(const QString& fullPath, std::string& relativeFolder,
                             std::string& name) {
    const qsizetype slash = fullPath.lastIndexOf(u'/');
    if (slash < 0)
        return false;
    const auto relative = RelativePath(fullPath.left(slash));
    if (!relative)
        return false;
    relativeFolder = *relative;
    name = fullPath.mid(slash + 1).toStdString();
    return true;
}

// Only the first matching row is read. A NULL or zero-length blob yields none, as does any
// failure, and a step result other than SQLITE_ROW is not reported.
std::optional<QByteArray> CAlbumDB::LoadThumbNail(const QString& fullPath) {
    Guard guard(lock_);
    std::string folder, name;
    if (!SplitFilePath(fullPath, folder, name))
        return std::nullopt;
    sqlite3_stmt* statement =
        Prepare(kThumbLabel, "select file.thumbNail from file join directory on file.dir = "
                             "directory.rowid where file.name=? and directory.path=?");
    if (!statement || !Bind(kThumbLabel, statement, {TextValue(name), TextValue(folder)}))
        return std::nullopt;
    std::optional<QByteArray> result;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const void* bytes = sqlite3_column_blob(statement, 0);
        const int length = sqlite3_column_bytes(statement, 0);
        if (bytes && length > 0)
            result = QByteArray(static_cast<const char*>(bytes), length);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
}

// Writes the blob to every file row with that name in that folder. A path with no row changes
// nothing and still returns true, because the step still ends in SQLITE_DONE.
bool CAlbumDB::UpdateThumbNail(const QString& fullPath, const QByteArray& bytes) {
    Guard guard(lock_);
    std::string folder, name;
    if (!SplitFilePath(fullPath, folder, name))
        return false;
    sqlite3_stmt* statement =
        Prepare(kThumbLabel, "update file set thumbNail=? where file.name=? and file.dir="
                             "(select rowid from directory where directory.path=?)");
    if (!statement ||
        !Bind(kThumbLabel, statement, {SqlBlob{bytes}, TextValue(name), TextValue(folder)}))
        return false;
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    if (!ok)
        Report(kThumbLabel);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}
