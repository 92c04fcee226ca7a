// `MarovinBoard stamp [--overwrite] PATH...`: stamps photos with the stored board and settings
// into the save folder, as dropping them on the work window does, and prints each saved file.

#include "main/StampCommand.h"

#include "album/AlbumDB.h"
#include "album/BoardStamper.h"
#include "app/AlbumApp.h"
#include "app/DefaultBoardContents.h"
#include "app/SettingsKeys.h"
#include "board/BoardText.h"
#include "main/ConsolePrompter.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// Every error line carries the command prefix and goes to stderr, so stdout holds nothing but the
// paths of saved photos.
void PrintError(const QString& text) {
    std::fprintf(stderr, "MarovinBoard stamp: %s\n", text.toLocal8Bit().constData());
}

bool IsJpgName(const QString& path) {
    // suffix() is the text after the last dot and is compared without case, so "IMG_01.JPG" passes
    // and "a.jpg.bak" does not.
    return QFileInfo(path).suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0;
}

// The .jpg files directly in a folder (any letter case, hidden ones too), in name order.
QStringList FolderPhotos(const QString& folder) {
    QStringList photos;
    const QDir dir(folder);
    // Sorting by name with IgnoreCase puts "A.jpg" before "b.jpg". Each listed name must also pass
    // IsJpgName, the same test a single-file argument gets.
    const QStringList names = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        if (IsJpgName(name))
            photos << dir.filePath(name);
    return photos;
}

// The stored board as the work window shows it: the definition text with today's dates, then
// the stored colour, corner, font and save width.
BoardDefinition StoredBoard() {
    const CAlbumApp& app = CAlbumApp::Instance();
    BoardDefinition definition;
    const QString contents =
        app.GetSettingText(Keys::SetupBoard, Keys::Contents, DefaultBoardContents());
    // A failed read does not end the command: the stored font, colour, corner and save width below
    // are still applied to the definition.
    if (!LoadDefinition(definition, contents, true, true))
        PrintError(QStringLiteral("the stored board could not be read; photos get no board"));
    // A default-constructed definition supplies the fallback for every setting missing from
    // storage.
    const BoardDefinition fresh;
    definition.fontName = app.GetSettingText(Keys::SetupBoard, Keys::FontName, fresh.fontName);
    definition.fontSize = app.GetSettingInt(Keys::SetupBoard, Keys::FontSize, fresh.fontSize);
    definition.colorMode = app.GetSettingInt(Keys::SetupBoard, Keys::BoardColor, fresh.colorMode);
    // The corner is stored as an integer and set through SetCorner rather than written into a
    // field.
    definition.SetCorner(app.GetSettingInt(Keys::SetupBoard, Keys::Position, fresh.GetCorner()));
    definition.saveWidth = app.GetSettingInt(Keys::SetupBoard, Keys::SaveWidth, fresh.saveWidth);
    return definition;
}

// Hooked into the stamper below. A saved target goes to stdout with native separators and is
// flushed at once, so a reading process sees each path as it is written. Every other outcome goes
// to stderr.
void PrintOutcome(const StampedPhoto& photo) {
    switch (photo.outcome) {
    case StampedPhoto::Saved:
        std::printf("%s\n", QDir::toNativeSeparators(photo.target).toLocal8Bit().constData());
        std::fflush(stdout);
        break;
    case StampedPhoto::Undecodable:
        PrintError(QStringLiteral("skipped %1: not a readable photo").arg(photo.source));
        break;
    case StampedPhoto::Kept:
        PrintError(QStringLiteral("skipped %1: %2 exists (--overwrite replaces it)")
                       .arg(photo.source, photo.target));
        break;
    case StampedPhoto::Failed:
        PrintError(QStringLiteral("failed %1: %2").arg(photo.source, photo.reason));
        break;
    }
}

} // namespace

// Returns 2 for a usage error, 1 when nothing could be stamped or any argument or photo was not
// saved, and 0 otherwise.
int RunStampCommand(const QStringList& args) {
    bool overwrite = false;
    bool optionsEnded = false;
    QStringList paths;
    for (const QString& arg : args) {
        // Options count only before a "--" argument, and may appear between paths: "a.jpg
        // --overwrite b.jpg" sets overwrite. After "--", even "--overwrite" is taken as a path.
        if (!optionsEnded && arg == QLatin1String("--overwrite"))
            overwrite = true;
        else if (!optionsEnded && arg == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && arg.startsWith(QLatin1String("--"))) {
            PrintError(QStringLiteral("unknown option %1").arg(arg));
            return 2;
        } else
            paths << arg;
    }
    if (paths.isEmpty()) {
        PrintError(QStringLiteral("usage: MarovinBoard stamp [--overwrite] PATH..."));
        return 2;
    }

    // Files and folders as the work window takes them: .jpg files, and the .jpg files of a
    // folder (not of its sub-folders).
    bool allTaken = true;
    QStringList photos;
    // A rejected argument is reported and marked in allTaken, but the remaining arguments are
    // still collected. A folder with no .jpg files adds nothing and raises no error.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            photos << FolderPhotos(info.absoluteFilePath());
        } else if (info.isFile() && IsJpgName(path)) {
            photos << info.absoluteFilePath();
        } else {
            PrintError(info.exists() ? QStringLiteral("skipped %1: not a .jpg file").arg(path)
                                     : QStringLiteral("no such file or folder: %1").arg(path));
            allTaken = false;
        }
    }
    // Reached also when every argument was rejected or every folder was empty.
    if (photos.isEmpty()) {
        PrintError(QStringLiteral("no photos to stamp"));
        return 1;
    }

    CAlbumDB& db = CAlbumDB::Instance();
    // The handler prints database errors with this command's prefix. It is cleared after the run
    // so that later database errors are not routed through it.
    db.SetErrorHandler([](const QString& label, const QString& message, void*) {
        PrintError(QStringLiteral("album database: %1: %2").arg(label, message));
    });
    const QString workFolder = CAlbumApp::Instance().workFolder;
    // A database that will not open only warns; stamping goes on.
    if (!db.OpenDatabase(workFolder))
        PrintError(QStringLiteral("the album database of %1 could not be opened; photos are "
                                  "saved without their rows")
                       .arg(workFolder));

    // The overwrite flag goes to the prompter, which the stamper is built on.
    ConsolePrompter prompter(overwrite);
    BoardStamper stamper(prompter);
    stamper.photoHook = PrintOutcome;
    const StampRun run = stamper.SaveBoardPhotos(photos, StoredBoard());
    db.SetErrorHandler(nullptr);
    // A rejected argument makes the status 1 even when every collected photo was saved.
    return allTaken && run.AllSaved() ? 0 : 1;
}
