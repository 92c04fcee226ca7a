/*
 * Reads a file's creation time, last write time and size, using statx on Linux and QFileInfo
 * elsewhere.
 */
#include "app/platform/FileTimes.h"

#include <QFile>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

std::optional<FileTimes> ReadFileTimes(const QString& path) {
#if defined(__linux__)
    struct statx info {};
    const QByteArray native = QFile::encodeName(path);
    // Symbolic links are followed. The birth time is only requested, and stx_mask tells whether
    // the file system filled it in.
    if (statx(AT_FDCWD, native.constData(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &info) != 0)
        return std::nullopt;
    FileTimes times;
    times.lastWriteTime = info.stx_mtime.tv_sec;
    times.creationTime =
        (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    times.size = info.stx_size;
    return times;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    FileTimes times;
    times.lastWriteTime = info.lastModified().toSecsSinceEpoch();
    const QDateTime birth = info.birthTime();
    times.creationTime = birth.isValid() ? birth.toSecsSinceEpoch() : times.lastWriteTime;
    // A negative size is clamped to zero before the unsigned conversion.
    times.size = static_cast<std::uint64_t>(std::max<qint64>(info.size(), 0));
    return times;
#endif
}
