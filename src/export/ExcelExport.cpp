#include "export/ExcelExport.h"

#include "album/ImageRoutines.h"
#include "app/Progress.h"
#include "app/platform/Prompter.h"
#include "export/LedgerLayout.h"
#include "export/LedgerWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

const QString kCannotOpen = QStringLiteral("파일을 열 수 없습니다.");

// 96 dots per inch: spreadsheet readers size an embedded picture by its stated resolution, and
// the frame arithmetic counts screen pixels at 96 per inch.
constexpr int kDotsPerMeter96 = 3780;

// Whether `target` names one of the photos: writing the ledger there would replace a photo.
bool IsOneOf(const QString& target, const QStringList& photos) {
    const QString canonical = QFileInfo(target).canonicalFilePath();
    if (canonical.isEmpty())
        return false; // the target does not exist yet
    for (const QString& photo : photos)
        if (QFileInfo(photo).canonicalFilePath() == canonical)
            return true;
    return false;
}

} // namespace

ExcelExport::ExcelExport(Progress& progress, Prompter& prompter)
    : progress_(progress), prompter_(prompter) {}

std::optional<LedgerPhoto> ExcelExport::PreparePhoto(const QString& path) {
    const QSize box = LedgerLayout::PhotoPixelsForFrame(kPixelsPerInch);
    QImage image = LoadFittedImage(path, box.width(), box.height());
    if (image.isNull())
        return std::nullopt;
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    std::optional<QByteArray> jpeg = EncodeJpeg(image);
    if (!jpeg)
        return std::nullopt;
    return LedgerPhoto{std::move(*jpeg), image.size()};
}

bool ExcelExport::ReportDue() {
    return progress_.UpdateDue(updateIntervalMs_);
}

LedgerResult ExcelExport::Fail(LedgerResult result, const QString& message) {
    result.status = LedgerResult::Status::Failed;
    result.error = message;
    prompter_.ShowMessage(message);
    return result;
}

LedgerResult ExcelExport::Export(const QStringList& photos, const QString& target) {
    LedgerResult result;
    const int count = int(photos.size());
    result.pages = LedgerLayout::PageCount(count);

    // The target is replaced in one step at the end, so an export that fails or is cancelled
    // leaves any earlier file as it was.
    QSaveFile output(target);
    if (QFileInfo(target).isDir() || IsOneOf(target, photos) || !output.open(QIODevice::WriteOnly))
        return Fail(result, kCannotOpen);

    // The writer builds the package in a scratch file of its own.
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/ledger-XXXXXX.xlsx"));
    if (!scratch.open()) {
        output.cancelWriting();
        return Fail(result, kCannotOpen);
    }
    scratch.close();

    auto writerFailure = [&](const QString& text) {
        output.cancelWriting();
        return Fail(result, QStringLiteral("%1\r\n%2").arg(text, target));
    };

    LedgerWorkbook book;
    if (!book.Create(scratch.fileName()) || !book.WritePage(0))
        return writerFailure(book.LastError());

    progress_.ShowProgressText(QStringLiteral("페이지 생성중..."));
    progress_.SetProgressRange(result.pages);
    for (int page = 1; page < result.pages; ++page) {
        if (!book.WritePage(page))
            return writerFailure(book.LastError());
        if (ReportDue()) {
            progress_.SetProgressPosition(page);
            progress_.PumpProgressMessages();
            if (progress_.ProgressCancelled()) {
                book.Discard();
                output.cancelWriting();
                result.status = LedgerResult::Status::Cancelled;
                result.cancelled = true;
                return result;
            }
        }
    }

    progress_.ShowProgressText(QStringLiteral("사진 처리중..."));
    progress_.SetProgressRange(count);
    for (int k = 0; k < count; ++k) {
        if (ReportDue()) {
            progress_.SetProgressPosition(k);
            progress_.PumpProgressMessages();
            if (progress_.ProgressCancelled()) {
                result.cancelled = true;
                break;
            }
        }
        const QString& path = photos.at(k);
        const std::optional<LedgerPhoto> photo = PreparePhoto(path);
        if (!photo || !book.PlacePhoto(k, photo->jpeg, photo->pixels, QFileInfo(path).fileName())) {
            result.undecodable << path; // the frame keeps its "사진" text
            continue;
        }
        ++result.placed;
    }

    if (!book.SetPrintArea(result.pages))
        return writerFailure(book.LastError());

    progress_.ShowProgressText(QStringLiteral("저장중..."));
    progress_.PumpProgressMessages();
    QString error;
    if (!book.Save(&error))
        return writerFailure(error);

    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return writerFailure(written.errorString());
    // Copied in blocks: a ledger of a few hundred photos runs to tens of megabytes.
    QByteArray block;
    while (!(block = written.read(1 << 20)).isEmpty())
        if (output.write(block) != block.size()) {
            output.cancelWriting();
            return Fail(result, kCannotOpen);
        }
    if (written.error() != QFileDevice::NoError) {
        output.cancelWriting();
        return Fail(result, kCannotOpen);
    }
    if (!output.commit())
        return Fail(result, kCannotOpen);
    result.status = LedgerResult::Status::Saved;
    return result;
}
