#pragma once

#include <QString>
#include <optional>

// Turns the directory and file names a phone sends into paths below the backup root. A name
// that could lead elsewhere (a ".." component, an absolute path, a drive designator, a NUL
// character) gives no path, and the caller refuses it as if it could not be created.
namespace BackupPaths {

// The directory text as stored in the session ("/"-separated, normally beginning with "/"),
// converted to the platform's separators; nullopt when it is refused.
std::optional<QString> ConvertDirectory(const QString& text);

// The full folder for a converted directory: the root followed by the directory.
QString FolderPath(const QString& root, const QString& directory);

// The full path of a file name in a converted directory; nullopt when the name is refused.
std::optional<QString> FilePath(const QString& root, const QString& directory, const QString& name);

} // namespace BackupPaths
