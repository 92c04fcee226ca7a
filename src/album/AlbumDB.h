#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A value bound to a statement parameter: NULL, a 64-bit integer, UTF-8 text or a blob.
struct SqlText {
    std::string utf8;
};
struct SqlBlob {
    QByteArray bytes;
};
using SqlValue = std::variant<std::nullptr_t, std::int64_t, SqlText, SqlBlob>;
using SqlValues = std::vector<SqlValue>;

inline SqlValue TextValue(const QString& text) {
    return SqlText{text.toStdString()};
}
inline SqlValue TextValue(std::string utf8) {
    return SqlText{std::move(utf8)};
}

// Rows of a query, each a vector of UTF-8 texts (NULL reads as the empty text).
using QueryRows = std::vector<std::vector<std::string>>;

// The album database of the current work folder (album.db3): folders and files below the work
// folder with their times and sizes, cached thumbnails, named values and the history of typed
// board texts. One object per process with at most one connection; every operation holds the
// recursive database lock, so the user-interface thread and thumbnail workers can share it.
// Values reach SQLite only as bound parameters.
class CAlbumDB {
public:
    static CAlbumDB& Instance();

    // Receives (label, message, user value) for every SQLite error; none by default.
    using ErrorHandler = std::function<void(const QString&, const QString&, void*)>;
    void SetErrorHandler(ErrorHandler handler, void* userValue = nullptr);

    // The database lock. Synchronisations hold it from "begin" to "commit".
    std::recursive_mutex& Lock() { return lock_; }

    // Holds the lock and a "begin" ... "commit" pair for its lifetime. Inside a transaction
    // that is already open it adds nothing, so the outer pair stays whole.
    class Transaction {
    public:
        explicit Transaction(CAlbumDB& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        CAlbumDB& db_;
        std::lock_guard<std::recursive_mutex> guard_;
        bool began_ = false;
    };

    // Opens (or creates) album.db3 in the work folder and makes sure its tables exist. A file
    // that is not an SQLite database, or whose tables do not have the columns this program
    // uses, is left untouched and the database stays closed.
    bool OpenDatabase(const QString& workFolder);
    void CloseDatabase();
    bool IsOpen();
    // The work folder's path in UTF-8, as given to OpenDatabase (no trailing separator).
    std::string Root();

    // Primitives. Each runs one statement with its values bound.
    bool executeSQL(const char* sql, const SqlValues& values = {});
    // Fills rows (cleared first); a header row of column names comes first when rows came back.
    bool queryDatabase(const char* sql, const SqlValues& values, QueryRows& rows);
    // Fills rows (cleared first) without the header row.
    bool queryDatabase2(const char* sql, const SqlValues& values, QueryRows& rows);
    std::int64_t LastInsertRowId();

    // Named values of the information table.
    bool GetInformation(const QString& name, QString& text);
    bool SetInformation(const QString& name, const QString& text);
    bool SaveFileList(const QStringList& names);

    // File rows. Folder paths are full paths below the work folder.
    bool AddFile(const QString& folder, const QString& name, std::int64_t creationTime,
                 std::int64_t lastWriteTime, std::uint64_t size);
    bool DeleteFileRow(const QString& folder, const QString& name);
    std::int64_t GetDirectoryId(const QString& folder);
    bool MoveFileRow(std::int64_t sourceDir, std::int64_t destinationDir, const QString& name);

    // Cached thumbnails by full file path. An empty or missing value is not found.
    std::optional<QByteArray> LoadThumbNail(const QString& fullPath);
    bool UpdateThumbNail(const QString& fullPath, const QByteArray& bytes);

    // History of typed texts, grouped under labels (most recent first when read).
    bool AddTextLabel(const QString& label);
    bool AddText(const QString& label, const QString& text, int maxCount);
    int GetTextLabels(QStringList& labels);
    void GetTexts(const QString& label, QStringList& texts);
    void PruneTextLabels(int maxLabels);

    // The directory.path form of a folder: "" for the work folder, "\a\b" below it. None when
    // the folder is not the work folder or below it.
    std::optional<std::string> RelativePath(const QString& folder);
    // The full native path of a directory.path value.
    QString FullPath(const std::string& relativePath);

    // Converts between the native folder separator and the "\" kept in the database.
    static std::string ToStoredPath(std::string nativeRelative);
    static std::string ToNativePath(std::string storedRelative);

private:
    CAlbumDB() = default;
    ~CAlbumDB();
    CAlbumDB(const CAlbumDB&) = delete;
    CAlbumDB& operator=(const CAlbumDB&) = delete;

    bool Query(const char* label, const char* sql, const SqlValues& values, QueryRows& rows,
               bool withHeader);
    // A prepared statement for the text, kept for reuse; null (and reported) on failure.
    sqlite3_stmt* Prepare(const char* label, const char* sql);
    bool Bind(const char* label, sqlite3_stmt* statement, const SqlValues& values);
    void Report(const char* label);
    bool TablesUsable();
    bool SplitFilePath(const QString& fullPath, std::string& relativeFolder, std::string& name);
    void FinalizeAll();

    std::recursive_mutex lock_;
    sqlite3* connection_ = nullptr;
    std::string root_;
    ErrorHandler errorHandler_;
    void* userValue_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};
