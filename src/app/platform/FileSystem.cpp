#include "app/platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

bool EnsureFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists())
        return true;
    // mkpath creates each missing piece in turn and stops at the first that fails.
    return QDir().mkpath(QDir::cleanPath(path));
}

QString DefaultWorkFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\MAROVIN\\BOARD");
#else
    return QDir::homePath() + QStringLiteral("/MAROVIN/BOARD");
#endif
}
