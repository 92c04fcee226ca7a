/*
 * Tests the ledger export, which lays photos out two to a page block of 26 rows in a workbook and
 * saves it. Each test writes JPEGs into a temporary folder and runs ExcelExport with two test
 * doubles: a ScriptedProgress that records every report and can answer cancel from a given check
 * on, and a ScriptedPrompter that records messages. ReadWorkbook reads the saved file back into a
 * JSON report. The helpers below build the expected merges, column widths and picture anchors to
 * compare against that report. The cancel and update tests depend on how often ProgressCancelled
 * is called, so SetUpdateInterval(0) is used wherever every step must report.
 */
#include "export/ExcelExport.h"
#include "WorkbookReader.h"
#include "app/Progress.h"
#include "support/PhotoMaker.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Records what the export reported and says "cancelled" from the given cancel check on
// (1-based; 0 never).
class ScriptedProgress final : public Progress {
public:
    // A cancelAtCheck of 0 never cancels; 3 lets checks 1 and 2 pass and answers cancelled from
    // the third check on.
    explicit ScriptedProgress(int cancelAtCheck = 0) : cancelAtCheck_(cancelAtCheck) {}
    void ShowProgressText(const QString& text) override { texts << text; }
    void SetProgressRange(int upper) override { ranges << upper; }
    void SetProgressPosition(int pos) override { positions << pos; }
    void PumpProgressMessages() override {}
    bool ProgressCancelled() const override {
        // checks is mutable because the interface method is const; it counts every call, so tests
        // can also assert how often the export asked.
        ++checks;
        return cancelAtCheck_ > 0 && checks >= cancelAtCheck_;
    }

    QStringList texts;
    QList<int> ranges, positions;
    mutable int checks = 0;

private:
    int cancelAtCheck_;
};

QString Photo(const QTemporaryDir& dir, const QString& name, int width, int height,
              int orientation = 0) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(PhotoMaker::WriteJpeg(path, width, height, QColor(90, 140, 200), orientation));
    return path;
}

// A photo with texture, so its JPEG is as large as a real one of that size would be.
QString TexturedPhoto(const QTemporaryDir& dir, const QString& name, int width, int height,
                      quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Noise of 0 to 47 is added to a horizontal and a vertical gradient and masked to 8
            // bits; the fixed seed makes every run write the same file.
            const int noise = int(random.bounded(48));
            line[x] = qRgb((x * 255 / width + noise) & 0xFF, (y * 255 / height + noise) & 0xFF,
                           (128 + noise) & 0xFF);
        }
    }
    const QString path = dir.filePath(name);
    QImageWriter writer(path, "jpeg");
    // Noise at quality 90 keeps the file near the size of a camera photo, which the mail-size test
    // sums up as the source size.
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image));
    return path;
}

// Fails the current test when the reader reports an error, and returns the report, which is empty
// in that case.
QJsonObject Read(const QString& path) {
    QString error;
    const QJsonObject report = ReadWorkbook(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return report;
}

QStringList Strings(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        out << item.toString();
    return out;
}

// The merged ranges of one page block, for page p.
QStringList PageMerges(int page) {
    // Every page block is 26 rows, so page 1 moves each range down by 26: A1:K2 becomes A27:K28.
    const int o = 26 * page;
    auto range = [o](const char* c1, int r1, const char* c2, int r2) {
        return QStringLiteral("%1%2:%3%4")
            .arg(QLatin1String(c1))
            .arg(r1 + o)
            .arg(QLatin1String(c2))
            .arg(r2 + o);
    };
    // Eleven ranges per page: the two frames B5:J12 and B17:J24, plus the smaller ranges in rows 1
    // to 3, 14, 16 and 26.
    return {range("A", 1, "K", 2),   range("A", 3, "B", 3),   range("M", 3, "Q", 3),
            range("B", 5, "J", 12),  range("A", 14, "B", 14), range("I", 14, "K", 14),
            range("C", 16, "F", 16), range("I", 16, "K", 16), range("B", 17, "J", 24),
            range("A", 26, "B", 26), range("I", 26, "K", 26)};
}

// Spreadsheet files store a column width as the pixels of the width shown to the user (a
// 7-pixel digit plus 5 pixels of padding) over 7, in 1/256 steps.
double StoredWidth(double shown) {
    // Shown 4.89: 4.89 × 7 + 0.5 = 34.73, truncated to 34, plus 5 gives 39 pixels; 39 / 7 × 256 =
    // 1426.29, floored to 1426, and 1426 / 256 = 5.5703125 is the stored width.
    const int pixels = int(shown * 7 + 0.5) + 5;
    return std::floor(pixels / 7.0 * 256) / 256;
}

// The anchor of a picture that fills the frame starting at 0-based row `top`: from column B of
// that row to the start of column K eight rows down, no offsets.
QJsonObject FrameAnchor(int top) {
    // Positions are [column, column offset, row, row offset] in the order the reader lists them;
    // FrameAnchor(4) covers B5:J12, the merged frame of the first photo.
    return QJsonObject{{"from", QJsonArray{1, 0, top, 0}}, {"to", QJsonArray{10, 0, top + 8, 0}}};
}

QList<QJsonObject> Anchors(const QJsonObject& report) {
    QList<QJsonObject> anchors;
    for (const QJsonValue& value : report["anchors"].toArray())
        anchors << value.toObject();
    return anchors;
}

} // namespace

// Shows reports as JSON in failure messages.
void PrintTo(const QJsonObject& object, std::ostream* out) {
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

TEST(ExcelExport, ThreePhotosMakeTwoPagesWithFramesFilledAndPrintArea) {
    QTemporaryDir dir;
    // Three photos need two pages of two frames each; b.jpg carries orientation 6 and c.jpg is
    // smaller than a frame.
    const QStringList photos = {Photo(dir, "a.jpg", 4000, 3000), Photo(dir, "b.jpg", 3000, 2000, 6),
                                Photo(dir, "c.jpg", 800, 600)};
    const QString target = dir.filePath("장부.xlsx");
    ScriptedProgress progress;
    ScriptedPrompter prompter;
    ExcelExport exporter(progress, prompter);
    const LedgerResult result = exporter.Export(photos, target);
    ASSERT_TRUE(result.saved()) << result.error.toStdString();
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(result.placed, 3);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.undecodable.isEmpty());
    EXPECT_TRUE(prompter.shown.isEmpty());
    // The three phase texts come in order, and the ranges are first the page count and then the
    // photo count.
    EXPECT_EQ(progress.texts, (QStringList{"페이지 생성중...", "사진 처리중...", "저장중..."}));
    EXPECT_EQ(progress.ranges, (QList<int>{2, 3}));

    const QJsonObject report = Read(target);
    EXPECT_EQ(Strings(report["sheets"]), QStringList{"사진대지5-1 (2)"});

    // Both lists are sorted because the reader returns merges as sorted strings, in which A27
    // comes before A3.
    QStringList merges = PageMerges(0) + PageMerges(1);
    merges.sort();
    QStringList found = Strings(report["merged"]);
    found.sort();
    EXPECT_EQ(found, merges);

    const QJsonObject rows = report["rows"].toObject();
    // r is the row within its block: r = 2 is 20.25 high, r = 4, 13, 15, 16 and 25 are 18, and
    // every other row is 30; row 28 maps to r = 2.
    for (int row = 1; row <= 52; ++row) {
        const int r = (row - 1) % 26 + 1;
        const double expected = r == 2                                                 ? 20.25
                                : (r == 4 || r == 13 || r == 15 || r == 16 || r == 25) ? 18
                                                                                       : 30;
        EXPECT_DOUBLE_EQ(rows[QString::number(row)].toDouble(), expected) << "row " << row;
    }
    const QJsonObject cols = report["cols"].toObject();
    const double widths[] = {4.89, 4.89, 1.78, 9.78, 9.78, 3.78, 9.78, 1.78, 8.78, 5.33, 5.22};
    // Columns A to K are compared after the shown width is turned into the stored one, as the
    // workbook keeps it.
    for (int c = 0; c < 11; ++c) {
        const QString letter(QChar(u'A' + c));
        EXPECT_NEAR(cols[letter].toDouble(), StoredWidth(widths[c]), 1e-6) << "column " << c;
    }

    const QJsonObject cells = report["cells"].toObject();
    // Page 2 repeats page 1's cells 26 rows further down: A27 like A1, C29 like C3, and D52 = D40
    // like D26 = D14.
    const QList<std::pair<const char*, const char*>> expectedCells = {
        {"A1", "사  진  대  지"}, {"A3", "공 사 명 :"},      {"C3", "=$M$3"},
        {"B5", "사진"},           {"A14", "위   치"},        {"G14", "사진설명"},
        {"B17", "사진"},          {"A26", "위   치"},        {"D26", "=D14"},
        {"G26", "사진설명"},      {"A27", "사  진  대  지"}, {"C29", "=$M$3"},
        {"B31", "사진"},          {"B43", "사진"},           {"D52", "=D40"},
    };
    for (const auto& [cell, text] : expectedCells)
        EXPECT_EQ(cells[cell].toString(), QString::fromUtf8(text)) << cell;

    // The print area may carry the sheet name ahead of the range, so only its end is compared; two
    // blocks reach row 52.
    EXPECT_TRUE(report["print_area"].toString().endsWith("$A$1:$K$52"))
        << report["print_area"].toString().toStdString();
    EXPECT_EQ(report["paper"].toInt(), 9); // A4
    EXPECT_EQ(report["orientation"].toString(), "portrait");
    EXPECT_EQ(report["scale"].toInt(), 100);
    EXPECT_TRUE(report["center_h"].toBool());
    // Until the name and the location are filled in, their formulas show nothing rather than 0.
    const QJsonObject numberFormats = report["number_formats"].toObject();
    for (const char* cell : {"C3", "D26", "C29", "D52"})
        EXPECT_EQ(numberFormats[cell].toString(), "General;-General;;@") << cell;
    // The reader lists the margins as left, right, top, bottom.
    const QJsonArray margins = report["margins"].toArray();
    ASSERT_EQ(margins.size(), 4);
    EXPECT_DOUBLE_EQ(margins[0].toDouble(), 0.76);
    EXPECT_DOUBLE_EQ(margins[1].toDouble(), 0.7);
    EXPECT_DOUBLE_EQ(margins[2].toDouble(), 0.91);
    EXPECT_DOUBLE_EQ(margins[3].toDouble(), 0.61);

    EXPECT_EQ(report["media"].toArray().size(), 3);
    // The third photo lands on page 2 at row 31, which is 0-based row 30; the fourth frame, at
    // 0-based row 42, gets no picture.
    EXPECT_EQ(Anchors(report),
              (QList<QJsonObject>{FrameAnchor(4), FrameAnchor(16), FrameAnchor(30)}));
}

TEST(ExcelExport, OnePhotoLeavesTheSecondFrameWithItsText) {
    QTemporaryDir dir;
    const QString target = dir.filePath("one.xlsx");
    ScriptedProgress progress;
    ScriptedPrompter prompter;
    const LedgerResult result =
        ExcelExport(progress, prompter).Export({Photo(dir, "a.jpg", 1200, 900)}, target);
    ASSERT_TRUE(result.saved());
    EXPECT_EQ(result.pages, 1);
    const QJsonObject report = Read(target);
    // With one photo, the second frame keeps its placeholder text at B17, and only one page block
    // is merged and printed.
    EXPECT_EQ(Anchors(report), QList<QJsonObject>{FrameAnchor(4)});
    EXPECT_EQ(report["cells"].toObject()["B17"].toString(), "사진");
    EXPECT_TRUE(report["print_area"].toString().endsWith("$A$1:$K$26"));
    EXPECT_EQ(report["merged"].toArray().size(), 11);
}

TEST(ExcelExport, AnEmptyListGivesTheBlankPage) {
    QTemporaryDir dir;
    const QString target = dir.filePath("blank.xlsx");
    ScriptedProgress progress;
    ScriptedPrompter prompter;
    // An empty list still yields one page, with the first frame's text left in place.
    const LedgerResult result = ExcelExport(progress, prompter).Export({}, target);
    ASSERT_TRUE(result.saved());
    EXPECT_EQ(result.pages, 1);
    const QJsonObject report = Read(target);
    EXPECT_TRUE(Anchors(report).isEmpty());
    EXPECT_TRUE(report["print_area"].toString().endsWith("$A$1:$K$26"));
    EXPECT_EQ(report["cells"].toObject()["B5"].toString(), "사진");
}

TEST(ExcelExport, UndecodablePhotosKeepTheirFramesAndAreReported) {
    QTemporaryDir dir;
    const QString bad = dir.filePath("notes.jpg");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a photo");
    }
    // gone.jpg is never written, so it cannot be opened, while notes.jpg cannot be decoded; both
    // keep their place in the list.
    const QStringList photos = {Photo(dir, "a.jpg", 640, 480), bad, dir.filePath("gone.jpg"),
                                Photo(dir, "d.jpg", 640, 480)};
    const QString target = dir.filePath("ledger.xlsx");
    ScriptedProgress progress;
    ScriptedPrompter prompter;
    const LedgerResult result = ExcelExport(progress, prompter).Export(photos, target);
    ASSERT_TRUE(result.saved());
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(result.placed, 2);
    EXPECT_EQ(result.undecodable, (QStringList{bad, dir.filePath("gone.jpg")}));
    const QJsonObject report = Read(target);
    // Each photo keeps the frame of its list position: a.jpg in frame 0 (row 4) and d.jpg in frame
    // 3 (26 + 16 = 42); the frames of the two failed files, B17 and B31, keep their text.
    EXPECT_EQ(Anchors(report), (QList<QJsonObject>{FrameAnchor(4), FrameAnchor(42)}));
    EXPECT_EQ(report["cells"].toObject()["B17"].toString(), "사진");
    EXPECT_EQ(report["cells"].toObject()["B31"].toString(), "사진");
}

TEST(ExcelExport, CancelWhileLayingOutPagesWritesNothing) {
    QTemporaryDir dir;
    QStringList photos;
    for (int i = 0; i < 5; ++i)
        photos << Photo(dir, QStringLiteral("p%1.jpg").arg(i), 320, 240);
    // An earlier ledger under that name stays as it was.
    const QString target = dir.filePath("ledger.xlsx");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier ledger");
    }
    // Cancel is answered at the first check, which comes while pages are being laid out because
    // the update interval is 0.
    ScriptedProgress progress(1);
    ScriptedPrompter prompter;
    ExcelExport exporter(progress, prompter);
    exporter.SetUpdateInterval(0);
    const LedgerResult result = exporter.Export(photos, target);
    EXPECT_EQ(result.status, LedgerResult::Status::Cancelled);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(progress.texts, QStringList{"페이지 생성중..."});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The earlier file keeps its content, and no other workbook or hidden temporary file is left
    // beside it; the patterns also match names with a suffix after xlsx and names that start with
    // a dot.
    EXPECT_EQ(file.readAll(), QByteArray("earlier ledger"));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.xlsx*", ".*xlsx*"}, QDir::Files | QDir::Hidden),
              QStringList{"ledger.xlsx"});
}

TEST(ExcelExport, CancelWhilePlacingPhotosSavesThePhotosPlacedSoFar) {
    QTemporaryDir dir;
    QStringList photos;
    for (int i = 0; i < 5; ++i)
        photos << Photo(dir, QStringLiteral("p%1.jpg").arg(i), 320, 240);
    const QString target = dir.filePath("ledger.xlsx");
    // Checks 1 and 2 come with pages 2 and 3, check 3 before photo 0, check 4 before photo 1.
    ScriptedProgress progress(4);
    ScriptedPrompter prompter;
    ExcelExport exporter(progress, prompter);
    exporter.SetUpdateInterval(0);
    const LedgerResult result = exporter.Export(photos, target);
    ASSERT_TRUE(result.saved());
    EXPECT_TRUE(result.cancelled);
    // Five photos need three pages; the page count stays 3 and the print area keeps all 78 rows,
    // though only one photo was placed.
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(result.placed, 1);
    // The positions start again at 0 for the photo phase and include the report for photo 1,
    // though that photo was not placed.
    EXPECT_EQ(progress.positions, (QList<int>{1, 2, 0, 1}));
    const QJsonObject report = Read(target);
    EXPECT_EQ(Anchors(report), QList<QJsonObject>{FrameAnchor(4)});
    EXPECT_TRUE(report["print_area"].toString().endsWith("$A$1:$K$78"));
}

TEST(ExcelExport, ReportsAndCancelChecksComeOnlyWhenAnUpdateIsDue) {
    QTemporaryDir dir;
    QStringList photos;
    for (int i = 0; i < 8; ++i)
        photos << Photo(dir, QStringLiteral("p%1.jpg").arg(i), 64, 48);
    ScriptedProgress progress;
    ScriptedPrompter prompter;
    ExcelExport exporter(progress, prompter);
    exporter.SetUpdateInterval(3600 * 1000); // nothing is due again within the export
    const LedgerResult result = exporter.Export(photos, dir.filePath("quick.xlsx"));
    ASSERT_TRUE(result.saved());
    EXPECT_EQ(result.placed, 8);
    // The first page report is due at once; no other one comes.
    EXPECT_EQ(progress.positions, QList<int>{1});
    // Only one check in total: with an interval of an hour, only the first due update asks about
    // cancelling, so the eight photos add no checks.
    EXPECT_EQ(progress.checks, 1);
}

TEST(ExcelExport, TargetsThatCannotBeWrittenAreReported) {
    QTemporaryDir dir;
    const QString photo = Photo(dir, "a.jpg", 320, 240);
    // A folder that is not there, a folder, and one of the photos themselves (which must not
    // be replaced by the ledger).
    const QString targets[] = {dir.filePath("missing/folder/ledger.xlsx"), dir.path(), photo};
    // Each target fails before layout starts: the prompter shows one message, the result carries
    // the same text, and no progress text is reported.
    for (const QString& target : targets) {
        ScriptedProgress progress;
        ScriptedPrompter prompter;
        const LedgerResult result = ExcelExport(progress, prompter).Export({photo}, target);
        EXPECT_EQ(result.status, LedgerResult::Status::Failed) << target.toStdString();
        EXPECT_EQ(prompter.messages, QStringList{"파일을 열 수 없습니다."});
        EXPECT_EQ(result.error, "파일을 열 수 없습니다.");
        EXPECT_TRUE(progress.texts.isEmpty());
    }
    // The photo given as a target still decodes at its own size, so it was not replaced.
    EXPECT_EQ(QImage(photo).size(), QSize(320, 240));
}

TEST(ExcelExport, PhotosAreEmbeddedUprightAtPrintResolution) {
    QTemporaryDir dir;
    struct Case {
        int width, height, orientation;
        QSize expected;
    } cases[] = {
        {4000, 3000, 0, {977, 733}}, // 220 per inch of a 431 x 320 pixel frame: 988 x 733
        {4000, 3000, 6, {550, 733}},
        {800, 600, 0, {800, 600}}, // never enlarged
    };
    // 4000 x 3000 fits the frame by its height: 733 × 4000 / 3000 ≈ 977. Turned upright by
    // orientation 6 it is 3000 x 4000, so 733 × 3000 / 4000 ≈ 550.
    for (const Case& c : cases) {
        const auto photo = ExcelExport::PreparePhoto(
            Photo(dir, QStringLiteral("%1-%2.jpg").arg(c.width).arg(c.orientation), c.width,
                  c.height, c.orientation));
        ASSERT_TRUE(photo.has_value());
        EXPECT_EQ(photo->pixels, c.expected);
        QImage decoded;
        // The JPEG bytes must decode to the same size that pixels reports.
        ASSERT_TRUE(decoded.loadFromData(photo->jpeg, "JPEG"));
        EXPECT_EQ(decoded.size(), c.expected);
    }
    // A path that does not exist gives no value rather than a photo.
    EXPECT_FALSE(ExcelExport::PreparePhoto(dir.filePath("none.jpg")).has_value());
}

TEST(ExcelExport, TwentyPhotoLedgerStaysSmallEnoughToMail) {
    QTemporaryDir dir;
    QStringList photos;
    for (int i = 0; i < 20; ++i)
        photos << TexturedPhoto(dir, QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0')), 2000,
                                1500, quint32(i + 1));
    qint64 sourceBytes = 0;
    for (const QString& photo : photos)
        sourceBytes += QFileInfo(photo).size();
    const QString target = dir.filePath("twenty.xlsx");
    ScriptedProgress progress;
    ScriptedPrompter prompter;
    const LedgerResult result = ExcelExport(progress, prompter).Export(photos, target);
    ASSERT_TRUE(result.saved());
    EXPECT_EQ(result.placed, 20);
    const qint64 size = QFileInfo(target).size();
    // The byte counts are recorded as test properties, so they show in the test report even when
    // the size check passes.
    RecordProperty("ledger_bytes", int(size));
    RecordProperty("source_bytes", int(sourceBytes));
    // The limit averages 400 KiB per photo, which is 8,192,000 bytes for the whole ledger.
    EXPECT_LT(size, 20 * 400 * 1024) << "source photos " << sourceBytes << " bytes";
    const QJsonObject report = Read(target);
    // Each photo must be stored as its own media part and anchored once.
    EXPECT_EQ(report["media"].toArray().size(), 20);
    EXPECT_EQ(Anchors(report).size(), 20);
}
