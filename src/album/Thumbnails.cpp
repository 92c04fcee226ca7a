/*
 * Keeps photo thumbnails in the album database: GetThumbnail returns the cached one, or makes one
 * by a reduced-size decode and stores it.
 */
#include "album/Thumbnails.h"

#include "album/AlbumDB.h"
#include "album/ImageRoutines.h"

std::optional<QImage> LoadCachedThumbnail(const QString& fullPath) {
    const std::optional<QByteArray> bytes = CAlbumDB::Instance().LoadThumbNail(fullPath);
    if (!bytes)
        return std::nullopt;
    // Anything shorter than two bytes, such as NoThumbMarker, means the file is known not to
    // decode, so it is not tried again.
    if (bytes->size() < 2)
        return QImage();
    QImage image = QImage::fromData(*bytes, "JPG");
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool StoreThumbnail(const QString& fullPath, const QImage& thumbnail) {
    if (thumbnail.isNull())
        return CAlbumDB::Instance().UpdateThumbNail(fullPath, NoThumbMarker);
    const std::optional<QByteArray> bytes = EncodeJpeg(thumbnail);
    // Without bytes nothing is stored; the thumbnail is made from the file next time.
    return bytes && CAlbumDB::Instance().UpdateThumbNail(fullPath, *bytes);
}

QImage GetThumbnail(const QString& fullPath) {
    if (std::optional<QImage> cached = LoadCachedThumbnail(fullPath))
        return *cached;
    const QImage thumbnail = LoadFittedImage(fullPath, kThumbnailSide, kThumbnailSide);
    // The thumbnail is returned even when storing it fails; it is then simply made again next
    // time.
    StoreThumbnail(fullPath, thumbnail);
    return thumbnail;
}
