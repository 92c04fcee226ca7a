#include "album/StampNaming.h"

#include "album/CleanFileName.h"
#include "app/AlbumApp.h"
#include "app/SettingsKeys.h"

#include <QDir>

namespace {
constexpr int kMaxNameLength = 36;

QString ItemText(const BoardDefinition& definition, int key) {
    const ItemRef item = definition.ItemAtKey(key);
    return item ? item->text : QString();
}
} // namespace

StampNaming StampNaming::Read() {
    const CAlbumApp& app = CAlbumApp::Instance();
    StampNaming naming;
    naming.indexFolder =
        app.GetSettingInt(Keys::SetupBoard, Keys::IndexFolder, Defaults::IndexFolder);
    naming.indexFile = app.GetSettingInt(Keys::SetupBoard, Keys::IndexFile, Defaults::IndexFile);
    naming.fixFolder =
        app.GetSettingInt(Keys::SetupBoard, Keys::BFixFolder, Defaults::BFixFolder) != 0;
    naming.fixedFolder = app.GetSettingText(Keys::SetupBoard, Keys::StrFixFolder);
    naming.stringCount =
        app.GetSettingInt(Keys::SetupBoard, Keys::StringCount, Defaults::StringCount);
    return naming;
}

StampTexts MakeStampTexts(const BoardDefinition& definition, const StampNaming& naming,
                          const QDate& today) {
    QString folder =
        naming.fixFolder ? naming.fixedFolder : ItemText(definition, naming.indexFolder);
    // Only a text that is empty before cleaning becomes the date: one of blanks alone cleans
    // to nothing and so saves into the work folder itself.
    if (folder.isEmpty())
        folder = today.toString(QStringLiteral("yyMMdd"));
    return {CutFileName(CleanFileName(folder), kMaxNameLength),
            CutFileName(CleanFileName(ItemText(definition, naming.indexFile)), kMaxNameLength)};
}

std::optional<QString> SaveFolderPath(const QString& workFolder, const QString& folderText,
                                      QString* stored) {
    QString relative = folderText;
    relative.replace(u'\\', u'/');
    // A leading separator names no root here: the text is always below the work folder.
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    relative = relative.isEmpty() ? QString() : QDir::cleanPath(relative);
    if (relative == QLatin1String("."))
        relative.clear();
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) ||
        QDir::isAbsolutePath(relative))
        return std::nullopt;
    if (stored) {
        *stored = relative;
        stored->replace(u'/', u'\\');
    }
    if (relative.isEmpty())
        return workFolder;
    QString base = QDir::fromNativeSeparators(workFolder);
    if (!base.endsWith(u'/'))
        base += u'/';
    return QDir::toNativeSeparators(base + relative);
}

std::optional<QString> StampedName(const QString& prefix, const QString& photoName) {
    const bool prefixed = !photoName.startsWith(prefix);
    // A backslash typed into the prefix is a folder separator in the board's texts, so a name
    // made with it would not be a plain name in the save folder.
    if (prefixed && prefix.contains(u'\\'))
        return std::nullopt;
    const QString name = prefixed ? prefix + photoName : photoName;
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return std::nullopt;
    return name;
}
