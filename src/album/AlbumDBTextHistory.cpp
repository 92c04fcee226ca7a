// The text history of CAlbumDB: labels (the first item of a board row) and the texts typed
// under them, each with the time of its last use.
#include "album/AlbumDB.h"

#include <string>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Equal times (one-second resolution) fall back to insertion order, so "oldest" stays stable
// when several texts are recorded within one second.
const char* const kFindLabel = "select rowid from text1 where name=?";
// Marks a label as the most recently used one; GetTextLabels lists labels by this time, newest
// first.
const char* const kTouchLabel = "update text1 set time=datetime('now') where rowid=?";

} // namespace

// A known label only has its time refreshed. Otherwise a row is added whose time defaults to now.
// If the lookup itself fails, the insert is still tried, and the unique name rejects it when the
// label already exists.
bool CAlbumDB::AddTextLabel(const QString& label) {
    Guard guard(lock_);
    QueryRows rows;
    if (queryDatabase2(kFindLabel, {TextValue(label)}, rows) && !rows.empty())
        return executeSQL(kTouchLabel, {std::stoll(rows[0][0])});
    return executeSQL("insert into text1(name) values(?)", {TextValue(label)});
}

// Records text under label and creates the label when it is new. An existing text only has its
// time refreshed. A new text is inserted, and then the oldest texts beyond maxCount are deleted:
// with 12 texts and maxCount 10, rows[0] and rows[1] are removed. Trimming runs only on that path,
// and failed deletes are ignored.
bool CAlbumDB::AddText(const QString& label, const QString& text, int maxCount) {
    Guard guard(lock_);
    QueryRows rows;
    if (!queryDatabase2(kFindLabel, {TextValue(label)}, rows))
        return false;
    if (rows.empty()) {
        if (!executeSQL("insert into text1(name) values(?)", {TextValue(label)}))
            return false;
        // LastInsertRowId is read under the same lock hold, so it is the rowid of the label just
        // inserted.
        return executeSQL("insert into text2(key, text) values(?, ?)",
                          {LastInsertRowId(), TextValue(text)});
    }
    const std::int64_t key = std::stoll(rows[0][0]);
    if (!executeSQL(kTouchLabel, {key}))
        return false;
    if (!queryDatabase2("select rowid from text2 where key=? and text=?", {key, TextValue(text)},
                        rows))
        return false;
    if (!rows.empty())
        return executeSQL("update text2 set time=datetime('now') where rowid=?",
                          {std::stoll(rows[0][0])});
    if (!executeSQL("insert into text2(key, text) values(?, ?)", {key, TextValue(text)}))
        return false;
    if (!queryDatabase2("select rowid from text2 where key=? order by time asc, rowid asc", {key},
                        rows))
        return false;
    const auto count = static_cast<std::int64_t>(rows.size());
    for (std::int64_t i = 0; i < count - maxCount; ++i)
        executeSQL("delete from text2 where rowid=?", {std::stoll(rows[i][0])});
    return true;
}

// Returns the label count. When the query fails, labels is left as it was and 0 is returned.
int CAlbumDB::GetTextLabels(QStringList& labels) {
    Guard guard(lock_);
    QueryRows rows;
    if (!queryDatabase2("select name from text1 order by time desc, rowid desc", {}, rows))
        return 0;
    labels.clear();
    for (const auto& row : rows)
        labels.append(QString::fromStdString(row[0]));
    return static_cast<int>(labels.size());
}

// texts is left unchanged when the label is unknown or has no texts, so callers keep their earlier
// list.
void CAlbumDB::GetTexts(const QString& label, QStringList& texts) {
    Guard guard(lock_);
    QueryRows rows;
    if (!queryDatabase2(kFindLabel, {TextValue(label)}, rows) || rows.empty())
        return;
    // The key is read out of rows while the arguments are built, before the call clears rows.
    if (!queryDatabase2("select text from text2 where key=? order by time desc, rowid desc",
                        {std::stoll(rows[0][0])}, rows) ||
        rows.empty())
        return;
    texts.clear();
    for (const auto& row : rows)
        texts.append(QString::fromStdString(row[0]));
}

// Keeps the maxLabels most recent labels: with 5 labels and maxLabels 3, rows[0] and rows[1], the
// two oldest, are deleted. Texts whose label no longer exists are removed afterwards, including
// any left over from earlier calls.
void CAlbumDB::PruneTextLabels(int maxLabels) {
    Guard guard(lock_);
    QueryRows rows;
    if (!queryDatabase2("select rowid from text1 order by time asc, rowid asc", {}, rows))
        return;
    const auto count = static_cast<std::int64_t>(rows.size());
    for (std::int64_t i = 0; i < count - maxLabels; ++i)
        executeSQL("delete from text1 where rowid=?", {std::stoll(rows[i][0])});
    if (count != 0)
        executeSQL("delete from text2 where key not in (select rowid from text1)");
}
