#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class Progress;
class Prompter;

// What became of one export.
struct LedgerResult {
    enum class Status {
        Saved,     // the workbook was written (perhaps cut short by a cancel during the photos)
        Cancelled, // cancelled while the pages were laid out: nothing was written
        Failed,    // nothing was written; `error` says why (the user was shown it)
    };
    Status status = Status::Failed;
    int pages = 0;
    int placed = 0;          // photos embedded in their frames
    bool cancelled = false;  // the user stopped the export
    QStringList undecodable; // photos that could not be read; their frames keep "사진"
    QString error;

    bool saved() const { return status == Status::Saved; }
};

// A photo made ready for its frame: upright, shrunk and JPEG-encoded.
struct LedgerPhoto {
    QByteArray jpeg;
    QSize pixels;
};

// Writes a photo ledger (사진대지) workbook: one two-photo page per pair of photos, each photo in
// its frame in list order, the print area over all pages. Reports through the progress display
// ("페이지 생성중...", "사진 처리중...", "저장중...") at most every 100 ms and checks for a
// cancel at each such report: a cancel while the pages are laid out writes nothing, a cancel
// while the photos are placed saves the photos placed so far. Problems with the target are
// shown through the prompter.
class ExcelExport {
public:
    ExcelExport(Progress& progress, Prompter& prompter);

    // Writes the ledger of `photos` (paths) to `target`, replacing it only when the whole
    // workbook was written.
    LedgerResult Export(const QStringList& photos, const QString& target);

    // How often the progress display is updated and a cancel looked for; tests use 0.
    void SetUpdateInterval(int milliseconds) { updateIntervalMs_ = milliseconds; }

    // About 220 pixels per inch of the frame is all the printed page can show.
    static constexpr int kPixelsPerInch = 220;
    // Loads a photo upright, shrinks it to the frame's print resolution and encodes it.
    static std::optional<LedgerPhoto> PreparePhoto(const QString& path);

private:
    bool ReportDue();
    LedgerResult Fail(LedgerResult result, const QString& message);

    Progress& progress_;
    Prompter& prompter_;
    int updateIntervalMs_ = 100;
};
