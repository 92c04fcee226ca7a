// Times thumbnails of large photos: the first visit (reduced decode, shrink, JPEG encode and
// store in the album database) on a worker pool using every core, a single-thread breakdown of
// those steps, and the second visit (cached bytes read and decoded). Where the command-line
// tools are installed, `vipsthumbnail -s 300x300` and `djpeg -scale 1/8` run on the same photos
// for comparison. Prints one figure a line.

#include "album/AlbumDB.h"
#include "album/ImageRoutines.h"
#include "album/MutiWorker.h"
#include "album/Thumbnails.h"
#include "app/AlbumApp.h"
#include "app/FolderIndex.h"

#include "PhotoLike.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds elapsed since a start point, as a fraction.
double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Runs an external tool on each photo in turn. The {in} and {out} placeholders in every argument
// are replaced with the photo path and with t<i>.jpg in outFolder.
void CompareTool(const QString& tool, const QStringList& arguments, const QStringList& photos,
                 const QString& outFolder) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        std::printf("%s: not installed\n", qPrintable(tool));
        return;
    }
    // At most 40 photos are used, so the default 200 gives 40 tool runs.
    const int count = std::min<int>(photos.size(), 40);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        QProcess process;
        QStringList args = arguments;
        for (QString& arg : args)
            arg.replace("{in}", photos[i]).replace("{out}", outFolder + QString("/t%1.jpg").arg(i));
        // The tool's standard output is thrown away, so it cannot mix with the printed figures.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, args);
        // The wait has no time limit, and exit codes are not checked.
        process.waitForFinished(-1);
    }
    std::printf("%s %s: %.1f ms per photo (one process each, %d photos)\n", qPrintable(tool),
                qPrintable(arguments.join(' ')), Ms(start) / count, count);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const double megapixels = argc > 2 ? std::atof(argv[2]) : 12.0;
    // The width comes from a 4:3 frame of the given size: 12 MP gives sqrt(12e6 × 4 / 3) = 4000,
    // so height is 3000.
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 4 / 3)));
    const int height = width * 3 / 4;

    QTemporaryDir dir;
    const QString work = dir.path() + "/work";
    const QString photosFolder = work + "/photos";
    QDir().mkpath(photosFolder);
    QDir().mkpath(dir.path() + "/tools");
    {
        QImageWriter writer(photosFolder + "/source.jpg", "jpeg");
        writer.setQuality(90);
        // One picture is encoded once and then copied `count` times. The source is then removed,
        // so the folder holds only the IMG_ files.
        if (!writer.write(PhotoLike(width, height, 12, 400))) {
            std::fprintf(stderr, "cannot write the photo\n");
            return 1;
        }
    }
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        const QString path = photosFolder + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        QFile::copy(photosFolder + "/source.jpg", path);
        photos << path;
    }
    QFile::remove(photosFolder + "/source.jpg");
    std::printf("photos: %d of %dx%d (%.1f MP), %.1f MB each\n", count, width, height,
                width * height / 1e6, QFileInfo(photos[0]).size() / 1e6);

    CAlbumApp::Instance().workFolder = work;
    // The folder index is reloaded after workFolder is set, so it covers the new photos.
    CAlbumApp::Instance().folderIndex.Reload(nullptr);

    // First visit on a pool with one thread per core.
    MutiWorker pool;
    std::mutex lock;
    std::condition_variable finished;
    std::deque<QString> pending(photos.begin(), photos.end());
    std::atomic<int> made{0};
    const auto start = Clock::now();
    // Each worker takes paths from the shared deque under the lock and releases the lock around
    // GetThumbnail, so thumbnails are made in parallel. It stops taking paths when the deque is
    // empty or the pool is stopping.
    pool.StartPool([&](ThreadWorker& worker) {
        while (worker.WaitForWork()) {
            std::unique_lock guard(lock);
            while (!pending.empty() && !worker.IsStopping()) {
                const QString path = pending.front();
                pending.pop_front();
                guard.unlock();
                GetThumbnail(path);
                guard.lock();
                // `made` is raised while the lock is held, so the main thread's predicate check
                // cannot miss the final notify.
                if (++made == count)
                    finished.notify_all();
            }
            worker.WorkDone();
        }
    });
    const int cores = pool.WorkerCount();
    {
        std::unique_lock guard(lock);
        // One wake per worker starts them all, and the deque is already full before any of them
        // runs.
        for (int i = 0; i < cores; ++i)
            pool.WakeOne();
        finished.wait(guard, [&] { return made == count; });
    }
    const double firstMs = Ms(start);
    pool.StopPool();
    // The per-core figure is the wall time times the thread count: 2000 ms for 200 photos on 8
    // threads is 10 ms wall and 80 ms per core.
    std::printf("first visit, %d threads: %.1f ms per photo wall, %.1f ms per photo per core\n",
                cores, firstMs / count, firstMs * cores / count);

    // The steps one by one, on one thread.
    const int sample = std::min(count, 20);
    // The breakdown uses the first photos only, at most 20, and runs on this thread.
    double decode = 0, encode = 0, store = 0;
    QImage thumb;
    for (int i = 0; i < sample; ++i) {
        auto t = Clock::now();
        thumb = LoadFittedImage(photos[i], kThumbnailSide, kThumbnailSide);
        decode += Ms(t);
        t = Clock::now();
        const auto bytes = EncodeJpeg(thumb);
        encode += Ms(t);
        t = Clock::now();
        // A failed encode is stored as an empty array, so the store step is still timed.
        CAlbumDB::Instance().UpdateThumbNail(photos[i], bytes.value_or(QByteArray()));
        store += Ms(t);
    }
    // The byte count re-encodes the last thumbnail outside the timed steps.
    std::printf("one thread: reduced decode + shrink %.1f ms, encode %.2f ms, store %.2f ms "
                "(thumbnail %dx%d, %lld bytes)\n",
                decode / sample, encode / sample, store / sample, thumb.width(), thumb.height(),
                static_cast<long long>(EncodeJpeg(thumb).value_or(QByteArray()).size()));

    // Second visit: from the cache.
    auto t = Clock::now();
    // The first visit and the breakdown have already stored a thumbnail for every photo, so this
    // loop measures the cache read and decode path.
    for (const QString& path : photos)
        GetThumbnail(path);
    std::printf("second visit, one thread: %.2f ms per photo (cache read + decode)\n",
                Ms(t) / count);

    CompareTool("vipsthumbnail", {"-s", "300x300", "-o", "{out}", "{in}"}, photos,
                dir.path() + "/tools");
    CompareTool("djpeg", {"-scale", "1/8", "-outfile", "{out}", "{in}"}, photos,
                dir.path() + "/tools");
    // The database is closed before exit.
    CAlbumDB::Instance().CloseDatabase();
    return 0;
}
