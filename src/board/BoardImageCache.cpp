/*
 * Supplies the pictures of image cells: the built-in picture decoded from the compiled resource,
 * and folder files read through the owner's loader once their name passes BoardImagePath. Image
 * looks in the name-keyed map first and stores only non-null results. Prune drops the entries that
 * no image cell of a layout names any more.
 */
#include "board/BoardImageCache.h"

#include "board/TableItem.h"

#include <QDir>
#include <set>

// Resources of a static library are registered by hand, outside any namespace.
static void InitBoardResources() {
    Q_INIT_RESOURCE(board);
}

QImage BuiltInBoardImage() {
    // The function-local static registers the resources and decodes the picture on the first call
    // only. The RGB32 conversion gives every caller the same pixel format.
    static const QImage image = [] {
        InitBoardResources();
        return QImage(QStringLiteral(":/board/default.png")).convertToFormat(QImage::Format_RGB32);
    }();
    return image;
}

std::optional<QString> BoardImagePath(const QString& folder, const QString& name) {
    // Both separator characters are refused on every platform, and so is a NUL character, so the
    // name can only address a file directly inside the folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(QDir::separator()) || name.contains(QChar(0)))
        return std::nullopt;
    return folder + QDir::separator() + name;
}

// The key is the name alone: once a name is cached, later calls return that picture whatever
// folder they pass.
QImage BoardImageCache::Image(const QString& name, const QString& folder) {
    const auto found = images_.find(name);
    if (found != images_.end())
        return found->second;
    QImage image;
    const bool builtIn = defaultIgnoresCase_
                             ? name.compare(BuiltInImageName, Qt::CaseInsensitive) == 0
                             : name == BuiltInImageName;
    if (builtIn) {
        image = BuiltInBoardImage();
    } else if (loader_) {
        if (const std::optional<QString> path = BoardImagePath(folder, name))
            image = loader_(*path);
    }
    // A null result is not stored, so a file that failed to load is tried again on the next call.
    if (!image.isNull())
        images_.emplace(name, image);
    return image;
}

void BoardImageCache::Prune(const TableLayout& layout) {
    std::set<QString> names;
    // A cell's text is the picture name, the same key that Image stores under.
    for (const CellRef& cell : layout.cells) {
        if (cell && cell->item && cell->item->kind == KindImage)
            names.insert(cell->item->text);
    }
    for (auto it = images_.begin(); it != images_.end();) {
        if (names.count(it->first) == 0)
            it = images_.erase(it);
        else
            ++it;
    }
}
