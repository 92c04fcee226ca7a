/*
 * Stamps a board onto a batch of photos and saves the results. SaveBoardPhotos records the board's
 * string items in the text history and builds the save folder and name prefix from the board
 * texts. It then names each photo, decodes only the named ones through a PhotoPrefetcher, draws
 * the board, and writes a JPEG. Save asks before overwriting, records the file's times in the
 * folder index, and tells the listener only about new files. After the batch, the saved names go
 * to the database and the listener is shown that folder with just those files.
 */
#include "album/BoardStamper.h"

#include "album/AlbumDB.h"
#include "album/DrawBoardOnImage.h"
#include "album/ImageRoutines.h"
#include "album/PhotoPrefetcher.h"
#include "album/StampListener.h"
#include "album/StampNaming.h"
#include "app/AlbumApp.h"
#include "app/FolderIndex.h"
#include "app/platform/FileSystem.h"
#include "app/platform/FileTimes.h"
#include "app/platform/Prompter.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Times and size as the folder scan records them, so the next synchronisation sees no change.
FileStamp StampOfFile(const QString& path) {
    // A file whose times cannot be read is recorded with the FileTimes{} defaults rather than
    // failing the save.
    const FileTimes times = ReadFileTimes(path).value_or(FileTimes{});
    return {times.creationTime, times.lastWriteTime, times.size};
}

} // namespace

// An empty run counts as all saved.
bool StampRun::AllSaved() const {
    return std::all_of(photos.begin(), photos.end(), [](const StampedPhoto& photo) {
        return photo.outcome == StampedPhoto::Saved;
    });
}

BoardStamper::BoardStamper(Prompter& prompter, StampListener* listener)
    : prompter_(prompter), listener_(listener) {}

// Returning early when columns <= 0 also keeps the division below from dividing by zero.
void BoardStamper::RecordTexts(const BoardDefinition& definition, int stringCount) {
    if (definition.columns <= 0)
        return;
    CAlbumDB& db = CAlbumDB::Instance();
    // One transaction for the whole history: a handful of statements each, written once.
    CAlbumDB::Transaction transaction(db);
    for (const auto& [key, item] : definition.items) {
        if (!item || item->kind != KindString)
            continue;
        // Rounds the key down to the first key of its row, whose item is the label the text is
        // kept under; with 3 columns, key 7 maps to 6.
        const ItemRef label = definition.ItemAtKey(key / definition.columns * definition.columns);
        if (label)
            db.AddText(label->text, item->text, stringCount);
    }
}

void BoardStamper::ShowWriteFailure(const QString& name) {
    prompter_.ShowMessage(QStringLiteral("파일(%1) 쓰기에 실패했습니다!").arg(name));
}

// A path that exists, including a symlink whose target is missing, counts as existing and needs
// the user's yes. A no returns Kept and writes nothing, while a write failure fills reason and
// shows a message.
StampedPhoto::Outcome BoardStamper::Save(const QString& folder, const QString& name,
                                         const QImage& image, QString& reason) {
    const QString path = JoinPath(folder, name);
    const QFileInfo before(path);
    const bool existed = before.exists() || before.isSymLink();
    if (existed && !prompter_.AskYesNo(
                       QStringLiteral("기존 파일(%1)이 있습니다.\r\n덮어 쓰시겠습니까?").arg(name)))
        return StampedPhoto::Kept;
    const JpegResult written = WriteJpegFile(image, path);
    if (!written) {
        reason = written.error;
        ShowWriteFailure(name);
        return StampedPhoto::Failed;
    }
    const FileStamp stamp = StampOfFile(path);
    CAlbumApp::Instance().folderIndex.AddFile(folder, name, stamp.creationTime, stamp.lastWriteTime,
                                              stamp.size);
    // The listener already knows about overwritten files, so only new ones are announced.
    if (!existed && listener_)
        listener_->OnFileSaved(folder, name, stamp.creationTime, stamp.lastWriteTime, stamp.size);
    return StampedPhoto::Saved;
}

bool BoardStamper::SaveBoardImage(const QString& folder, const QString& name, const QImage& image) {
    QString reason;
    return Save(folder, name, image, reason) == StampedPhoto::Saved;
}

// Builds a map of just the given names from the folder index and skips names the index lacks.
// Nothing is shown without a listener or an indexed folder.
void BoardStamper::ShowBatch(const QString& folder, const QStringList& names) {
    if (!listener_)
        return;
    const FolderNode* node = CAlbumApp::Instance().folderIndex.Find(folder);
    if (!node)
        return;
    FileMap shown;
    for (const QString& name : names)
        if (const auto found = node->files.find(name); found != node->files.end())
            shown.insert(*found);
    listener_->ShowFolder(folder, shown);
}

StampRun BoardStamper::SaveBoardPhotos(const QStringList& paths,
                                       const BoardDefinition& definition) {
    const StampNaming naming = StampNaming::Read();
    RecordTexts(definition, naming.stringCount);

    const StampTexts texts = MakeStampTexts(definition, naming, QDate::currentDate());
    const QString workFolder = CAlbumApp::Instance().workFolder;
    QString storedFolder;
    // The result is none when the save folder leads outside the work folder, and every photo then
    // fails below. storedFolder receives the form kept as saveDirectory.
    const std::optional<QString> folder = SaveFolderPath(workFolder, texts.folder, &storedFolder);
    CAlbumDB& db = CAlbumDB::Instance();
    StampRun run;
    if (folder) {
        run.saveFolder = *folder;
        db.SetInformation(QStringLiteral("saveDirectory"), storedFolder);
        // A folder that cannot be created is reported, but the batch goes on and each save then
        // fails on its own.
        if (!EnsureFolder(*folder))
            prompter_.ShowMessage(QStringLiteral("폴더 생성 실패!\r\n(%1)").arg(*folder));
    }

    // Names first: a photo whose folder or name is refused is not decoded at all.
    std::vector<std::optional<QString>> names;
    QStringList toDecode;
    for (const QString& path : paths) {
        // Without a folder every name is none, so no photo is decoded.
        names.push_back(folder ? StampedName(texts.prefix, QFileInfo(path).fileName())
                               : std::nullopt);
        if (names.back())
            toDecode << path;
    }

    // Two decodes in flight keep both cores of a small machine busy: decoding is most of the
    // work, drawing and writing are the smaller part.
    PhotoPrefetcher sources(toDecode, definition.saveWidth,
                            decodeAhead_ && toDecode.size() > 1 ? 2 : 0);
    // sources.Next() is called once per named photo, in the order toDecode was built, so each
    // decoded image matches its path; calling it for an unnamed photo would shift every later
    // image.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        StampedPhoto photo;
        photo.source = paths.at(i);
        const std::optional<QString>& name = names[std::size_t(i)];
        if (!name) {
            const QString photoName = QFileInfo(photo.source).fileName();
            // The message shows the name with the prefix, without adding it again when the photo's
            // name already starts with it.
            ShowWriteFailure(photoName.startsWith(texts.prefix) ? photoName
                                                                : texts.prefix + photoName);
            photo.outcome = StampedPhoto::Failed;
            photo.reason = folder ? QStringLiteral("the file name leads outside the save folder")
                                  : QStringLiteral("the save folder \"%1\" leads outside the "
                                                   "work folder")
                                        .arg(texts.folder);
        } else {
            photo.target = JoinPath(*folder, *name);
            QImage image = sources.Next();
            if (image.isNull()) {
                photo.outcome = StampedPhoto::Undecodable;
            } else {
                DrawBoardOnImage(image, definition);
                photo.outcome = Save(*folder, *name, image, photo.reason);
                if (photo.outcome == StampedPhoto::Saved)
                    run.savedNames << *name;
            }
        }
        if (photoHook)
            photoHook(photo);
        run.photos.push_back(std::move(photo));
    }

    // The saved names are stored even when the list is empty, which replaces the list from the
    // previous run.
    db.SaveFileList(run.savedNames);
    if (folder)
        ShowBatch(*folder, run.savedNames);
    return run;
}
