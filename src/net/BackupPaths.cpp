#include "net/BackupPaths.h"

#include <QDir>
#include <QRegularExpression>

namespace {

bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

// Both separators count, so a name means the same on every platform.
bool HasEscapingPart(const QString& text) {
    if (text.contains(QChar(0)))
        return true; // the system calls would cut the name there
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    for (const QString& part : text.split(separators)) {
        if (part == QLatin1String(".."))
            return true;
        if (drive.match(part).hasMatch())
            return true;
    }
    return false;
}

} // namespace

namespace BackupPaths {

std::optional<QString> ConvertDirectory(const QString& text) {
    if (HasEscapingPart(text))
        return std::nullopt;
    // The directory begins with one separator that joins it to the root; a second one would
    // make it absolute (a network path).
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]))
        return std::nullopt;
    QString converted = text;
    converted.replace(u'/', QDir::separator());
    return converted;
}

QString FolderPath(const QString& root, const QString& directory) {
    if (directory.isEmpty() || directory[0] == QDir::separator())
        return root + directory;
    // Without a leading separator of this platform the text would name a sibling of the root.
    return root + QDir::separator() + directory;
}

std::optional<QString> FilePath(const QString& root, const QString& directory,
                                const QString& name) {
    if (HasEscapingPart(name) || (!name.isEmpty() && IsSeparator(name[0])))
        return std::nullopt;
    QString folder = FolderPath(root, directory);
    while (folder.size() > 1 && folder.back() == QDir::separator())
        folder.chop(1);
    return folder + QDir::separator() + name;
}

} // namespace BackupPaths
