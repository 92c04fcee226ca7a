// Times the album database's synchronisation with a large work folder: a first run that
// inserts every row, a second with nothing changed, a third with 1 % of the files changed, and
// the unchanged run again without the file(dir, name) index, plus one folder's refresh and a
// cached-thumbnail lookup at that table size. Prints one figure a line; the peak resident memory
// comes last.

#include "album/AlbumDB.h"
#include "album/FolderSync.h"
#include "app/AlbumApp.h"
#include "app/FolderIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

bool MakeTree(const QString& root, int files, int folders) {
    const int perFolder = (files + folders - 1) / folders;
    int made = 0;
    for (int f = 0; f < folders && made < files; ++f) {
        // Two levels, as dated save folders below site folders tend to be.
        const QString folder =
            QString("%1/site %2/%3").arg(root).arg(f % 10).arg(f, 6, 10, QChar('0'));
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < perFolder && made < files; ++i, ++made) {
            QFile file(QString("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QChar('0')));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 1000;
    QTemporaryDir dir;
    const QString work = dir.path() + "/work";
    if (!dir.isValid() || !MakeTree(work, files, folders)) {
        std::fprintf(stderr, "cannot build the tree\n");
        return 1;
    }
    std::printf("tree: %d files in %d folders\n", files, folders);
    CAlbumApp::Instance().workFolder = work;
    FolderIndex& index = CAlbumApp::Instance().folderIndex;
    CAlbumDB& db = CAlbumDB::Instance();

    auto reload = [&](const char* label) {
        const auto start = Clock::now();
        db.OpenDatabase(work);
        FolderIndex::ScanFolder(index.Root(), work, nullptr);
        const double scan = Seconds(start);
        const auto syncStart = Clock::now();
        SyncAll(nullptr, index.BuildPathMap());
        const double sync = Seconds(syncStart);
        std::printf("%s: %.3f s (scan %.3f s, SyncAll %.3f s)\n", label, scan + sync, scan, sync);
    };
    reload("first run, every row inserted");
    reload("second run, nothing changed");

    // 1 % of the files get a new last write time.
    int touched = 0;
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    for (const auto& [path, map] : index.BuildPathMap()) {
        for (const auto& [name, stamp] : *map) {
            if ((touched++ % 100) != 0)
                continue;
            QFile file(QString::fromStdString(path) + '/' + name);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(later, QFileDevice::FileModificationTime);
        }
    }
    reload("third run, 1 % of files changed");

    const QString someFolder = QString("%1/site 3/%2").arg(work).arg(3, 6, 10, QChar('0'));
    const QString somePhoto = someFolder + "/IMG_00007.jpg";
    db.UpdateThumbNail(somePhoto, QByteArray(9000, 'j'));
    auto probes = [&](const char* label) {
        auto start = Clock::now();
        index.RefreshFolder(someFolder, nullptr);
        std::printf("%s: refresh of one folder %.2f ms\n", label, Seconds(start) * 1000);
        start = Clock::now();
        const int lookups = 200;
        for (int i = 0; i < lookups; ++i)
            db.LoadThumbNail(somePhoto);
        std::printf("%s: cached thumbnail lookup %.3f ms\n", label,
                    Seconds(start) * 1000 / lookups);
    };
    probes("with index");

    db.executeSQL("drop index file_dir_name");
    FolderIndex::ScanFolder(index.Root(), work, nullptr);
    auto start = Clock::now();
    SyncAll(nullptr, index.BuildPathMap());
    std::printf("without index: SyncAll, nothing changed %.3f s\n", Seconds(start));
    probes("without index");

    std::printf("peak resident memory: %.1f MiB\n", PeakKiB() / 1024.0);
    db.CloseDatabase();
    return 0;
}
