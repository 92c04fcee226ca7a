#pragma once

#include "board/TableLayout.h"

#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <optional>

// Decodes a picture file for an image cell (the owner hands in the album's upright photo
// loader; the board library cannot see it). A null image means the file did not load.
using BoardImageLoader = std::function<QImage(const QString& path)>;

// The name of the built-in picture of image cells.
inline const QString BuiltInImageName = QStringLiteral("@default");

// The built-in picture (our own artwork, compiled into the board library).
QImage BuiltInBoardImage();

// The path of the image file an image cell names inside the folder. Names are plain file names
// of that folder; a name that is empty, is "." or "..", or holds a folder separator gives
// nothing, so a board text can never make the program read a file outside the folder.
std::optional<QString> BoardImagePath(const QString& folder, const QString& name);

// The pictures of image cells, decoded once and kept by name. "@default" is the built-in
// picture (compared exactly in the window, without regard to case on photos); any other name
// is a file of the image folder read with the loader. A picture that fails to load is not
// cached, so the next draw tries again.
class BoardImageCache {
public:
    explicit BoardImageCache(BoardImageLoader loader = {}, bool defaultIgnoresCase = false)
        : loader_(std::move(loader)), defaultIgnoresCase_(defaultIgnoresCase) {}

    void SetLoader(BoardImageLoader loader) { loader_ = std::move(loader); }

    // The picture of that name from the folder, or a null image.
    QImage Image(const QString& name, const QString& folder);
    // Keeps only the pictures named by the text of an image cell of the layout.
    void Prune(const TableLayout& layout);
    bool Contains(const QString& name) const { return images_.count(name) != 0; }
    size_t Size() const { return images_.size(); }

private:
    BoardImageLoader loader_;
    bool defaultIgnoresCase_;
    std::map<QString, QImage> images_;
};
