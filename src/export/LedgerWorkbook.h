#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The photo ledger workbook being written: the sheet "사진대지5-1 (2)" with its page block
// (title, construction name, two photo frames with their location and description cells),
// laid out once per page, photos stretched into their frames, and the print area. Nothing
// reaches the disk until Save().
class LedgerWorkbook {
public:
    LedgerWorkbook() = default;
    ~LedgerWorkbook();
    LedgerWorkbook(const LedgerWorkbook&) = delete;
    LedgerWorkbook& operator=(const LedgerWorkbook&) = delete;

    // Starts a workbook that Save() will write to `path`. False when the writer refuses it.
    bool Create(const QString& path);
    // Lays out page `page` (0-based) of the sheet.
    bool WritePage(int page);
    // Embeds JPEG data of `pixels` size stretched into exactly the frame of photo `photo`.
    bool PlacePhoto(int photo, const QByteArray& jpeg, QSize pixels, const QString& description);
    // Prints columns A to K of the given number of pages.
    bool SetPrintArea(int pages);
    // Writes the file. `error` says why it failed.
    bool Save(QString* error);
    // Drops the workbook unsaved.
    void Discard();

    QString LastError() const { return lastError_; }

private:
    struct Formats {
        lxw_format* title = nullptr;
        lxw_format* label = nullptr;
        lxw_format* name = nullptr;
        lxw_format* input = nullptr;
        lxw_format* frame = nullptr;
        lxw_format* header = nullptr;
        lxw_format* entry = nullptr;
        lxw_format* entryLeft = nullptr;
        lxw_format* entryMiddle = nullptr;
        lxw_format* entryRight = nullptr;
        lxw_format* location = nullptr;
    };
    void MakeFormats();
    bool SetUpSheet();
    bool Check(int error, const char* what);
    bool Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const char* text,
               lxw_format* format);
    // A one-row box from firstColumn to lastColumn with borders only around its outside.
    bool Box(int row, int firstColumn, int lastColumn);

    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    Formats formats_;
    QString lastError_;
};
