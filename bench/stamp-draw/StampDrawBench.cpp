// Times the stamping of 12-megapixel photos (4000 x 3000 JPEGs, quality 90) in one process:
// decode with orientation and fitting to 2048 (the reduced JPEG decode), drawing the built-in
// board, and encoding plus writing the JPEG. For comparison, `vipsthumbnail -s 2048x2048` and
// `convert -resize 2048x2048` resize the same photos as one process per photo, when installed.
// Prints one figure a line, in milliseconds per photo. --sample PATH keeps one stamped photo.

#include "album/DrawBoardOnImage.h"
#include "album/ImageRoutines.h"
#include "app/DefaultBoardContents.h"
#include "board/BoardText.h"

#include "PhotoLike.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Turns a summed steady-clock duration into fractional milliseconds, so stage totals can be
// averaged per photo.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the tool once per photo; prints its time per photo, or that it is not installed.
void CompareTool(const char* label, const QString& tool, const QStringList& photos,
                 const std::function<QStringList(const QString&, const QString&)>& arguments,
                 const QString& outFolder) {
    // findExecutable searches the PATH and returns an empty string when the tool is absent; the
    // comparison is then reported as skipped and the benchmark goes on.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        std::printf("%s: not installed, skipped\n", label);
        return;
    }
    QDir().mkpath(outFolder);
    // The clock covers starting a process for every photo, because the comparison is one process
    // per photo against one process for all of them.
    const auto start = Clock::now();
    int done = 0;
    for (const QString& photo : photos) {
        const QString out = outFolder + QStringLiteral("/") + QFileInfo(photo).fileName();
        QProcess process;
        process.start(program, arguments(photo, out));
        // Each photo may take up to two minutes. A timeout or a nonzero exit stops this tool's run
        // without printing a rate, so no partial average is shown.
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::printf("%s: failed on %s\n", label, qPrintable(photo));
            return;
        }
        ++done;
    }
    // Here `done` equals the number of photos passed in, which is at least one because `count` is
    // never below one.
    std::printf("%s: %.1f ms per photo (%d photos, one process each)\n", label,
                Ms(Clock::now() - start) / done, done);
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets QGuiApplication start without a display; it is set before the
    // application is built, and a platform already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int count = 20;
    QString samplePath;
    // Any argument other than --sample PATH is read as the photo count. A non-number gives toInt
    // 0, which std::max raises to 1, and a trailing --sample with no path is read the same way,
    // giving a count of 1.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--sample") && i + 1 < argc)
            samplePath = QString::fromLocal8Bit(argv[++i]);
        else
            count = std::max(1, arg.toInt());
    }

    QTemporaryDir dir;
    const QString inFolder = dir.filePath(QStringLiteral("in"));
    const QString outFolder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(inFolder);
    QDir().mkpath(outFolder);
    QStringList photos;
    // Only four pictures are generated and encoded, since generating a 4000x3000 image is slow;
    // file i reuses picture i % 4, so with 20 files each picture appears five times.
    constexpr int kDistinct = 4; // distinct pictures, written again under further names
    std::vector<QByteArray> jpegs;
    for (int i = 0; i < kDistinct; ++i) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(PhotoLike(4000, 3000, 7 + i, 300));
        jpegs.push_back(bytes);
    }
    for (int i = 0; i < count; ++i) {
        // Names are numbered from 1 and zero-padded to four digits, as in photo0001.jpg.
        const QString path =
            inFolder + QStringLiteral("/photo%1.jpg").arg(i + 1, 4, 10, QChar('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpegs[i % kDistinct]) < 0) {
            std::printf("cannot write %s\n", qPrintable(path));
            return 1;
        }
        photos << path;
    }
    // The size shown is that of the first picture; the other three can differ slightly.
    std::printf("photos: %d x 4000x3000 JPEG quality 90, %.1f MB each; save width 2048\n", count,
                jpegs[0].size() / 1048576.0);

    BoardDefinition board;
    // Every timed stage needs the board, so the run stops if the built-in contents fail to load.
    if (!LoadDefinition(board, DefaultBoardContents(), true, true)) {
        std::printf("the built-in board did not load\n");
        return 1;
    }
    // One warm-up photo: fonts, plugins and the built-in picture load once per process.
    {
        // This untimed pass pays the one-time costs, so they do not inflate the first photo's
        // figures.
        QImage image = LoadBoardSource(photos.front(), board.saveWidth);
        DrawBoardOnImage(image, board, dir.path());
    }

    Clock::duration load{}, draw{}, encode{};
    for (int i = 0; i < count; ++i) {
        auto t0 = Clock::now();
        // t1 is taken before the null check, so a failed decode still ends the benchmark before
        // any time is added.
        QImage image = LoadBoardSource(photos[i], board.saveWidth);
        auto t1 = Clock::now();
        if (image.isNull()) {
            std::printf("decode failed: %s\n", qPrintable(photos[i]));
            return 1;
        }
        // The board is drawn into the decoded image in place, and the same image is then encoded.
        DrawBoardOnImage(image, board, dir.path());
        auto t2 = Clock::now();
        const QString out = outFolder + QStringLiteral("/") + QFileInfo(photos[i]).fileName();
        if (!WriteJpegFile(image, out)) {
            std::printf("encode failed: %s\n", qPrintable(out));
            return 1;
        }
        auto t3 = Clock::now();
        load += t1 - t0;
        draw += t2 - t1;
        encode += t3 - t2;
        // Only the first photo's output is copied. QFile::copy does not replace an existing file,
        // so a sample path that already exists keeps its old contents.
        if (i == 0 && !samplePath.isEmpty())
            QFile::copy(out, samplePath);
    }
    // The warm-up photo is not part of these sums, so each figure is an average over the `count`
    // timed photos.
    const double total = Ms(load + draw + encode) / count;
    std::printf("decode + orient + fit to 2048: %.1f ms per photo\n", Ms(load) / count);
    std::printf("draw the built-in board: %.1f ms per photo\n", Ms(draw) / count);
    std::printf("encode + write JPEG: %.1f ms per photo\n", Ms(encode) / count);
    std::printf("stamp total (one process): %.1f ms per photo (target 90)\n", total);

    CompareTool(
        "vipsthumbnail -s 2048x2048", QStringLiteral("vipsthumbnail"), photos,
        [](const QString& in, const QString& out) {
            // Output paths keep each photo's file name inside a separate folder per tool.
            return QStringList{in, QStringLiteral("-s"), QStringLiteral("2048x2048"),
                               QStringLiteral("-o"), out};
        },
        dir.filePath(QStringLiteral("vips")));
    // convert gets at most the first ten photos, so a count of 20 times 10 of them, while
    // vipsthumbnail gets all of them.
    CompareTool(
        "convert -resize 2048x2048", QStringLiteral("convert"), photos.mid(0, std::min(count, 10)),
        [](const QString& in, const QString& out) {
            return QStringList{in, QStringLiteral("-resize"), QStringLiteral("2048x2048"), out};
        },
        dir.filePath(QStringLiteral("magick")));
    return 0;
}
