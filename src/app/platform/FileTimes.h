#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Creation time, last write time (seconds since 1970-01-01 00:00 UTC) and size of a file, read
// with one call to the file system and no time-zone work, since folder scans read them for
// every file. Where the file system keeps no creation time, the last write time stands in.
struct FileTimes {
    std::int64_t creationTime = 0;
    std::int64_t lastWriteTime = 0;
    std::uint64_t size = 0;
};

// Nothing when the file cannot be examined.
std::optional<FileTimes> ReadFileTimes(const QString& path);
