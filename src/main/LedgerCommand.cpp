// `MarovinBoard ledger OUT.xlsx PATH...`: writes a photo ledger workbook of the given photos
// (files in the order given, or the photos of a folder in name order) and prints its pages.

#include "main/LedgerCommand.h"

#include "app/Progress.h"
#include "export/ExcelExport.h"
#include "main/ConsolePrompter.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// The photos of a folder, in name order.
QStringList FolderPhotos(const QString& folder) {
    QStringList photos;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                      QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        photos << dir.filePath(name);
    return photos;
}

void PrintError(const QString& text) {
    std::fprintf(stderr, "MarovinBoard ledger: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int RunLedgerCommand(const QStringList& args) {
    if (args.size() < 2) {
        PrintError(QStringLiteral("usage: MarovinBoard ledger OUT.xlsx PATH..."));
        return 2;
    }
    const QString target = args.first();
    QStringList photos;
    for (const QString& path : args.mid(1)) {
        const QFileInfo info(path);
        if (info.isDir())
            photos << FolderPhotos(path);
        else if (info.isFile())
            photos << path;
        else {
            PrintError(QStringLiteral("no such file or folder: %1").arg(path));
            return 1;
        }
    }
    if (photos.isEmpty()) {
        PrintError(QStringLiteral("no photos to place"));
        return 1;
    }

    NullProgress progress;
    ConsolePrompter prompter;
    ExcelExport exporter(progress, prompter);
    const LedgerResult result = exporter.Export(photos, target);
    if (!result.saved())
        return 1; // the prompter has shown why
    for (const QString& path : result.undecodable)
        PrintError(QStringLiteral("could not read photo: %1").arg(path));
    std::printf("%s: %d %s, %d of %d photos placed\n", target.toLocal8Bit().constData(),
                result.pages, result.pages == 1 ? "page" : "pages", result.placed,
                int(photos.size()));
    return result.undecodable.isEmpty() ? 0 : 1;
}
