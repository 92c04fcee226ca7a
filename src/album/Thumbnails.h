#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

// Thumbnails of photos (at most 300 x 300 pixels, never enlarged), cached as JPEG bytes in the
// album database so that a photo is decoded once. Safe on pool threads: the database lock
// serialises the cache, the image routines share nothing.

// Stored instead of a thumbnail for a file that does not decode as an image: one byte 0.
inline const QByteArray NoThumbMarker = QByteArray(1, '\0');

// Largest side of a thumbnail, in image pixels.
constexpr int kThumbnailSide = 300;

// The cached thumbnail of a file: nothing when none is cached; a null image for the marker.
// Cached bytes that no longer decode count as nothing cached, so the thumbnail is made again.
std::optional<QImage> LoadCachedThumbnail(const QString& fullPath);

// Caches a thumbnail (a null image stores NoThumbMarker). False when nothing was stored; a file
// without a database row stores nothing and still succeeds.
bool StoreThumbnail(const QString& fullPath, const QImage& thumbnail);

// The thumbnail from the cache, else made from the file by a reduced-size decode and cached.
// A null image when the file is not a decodable image.
QImage GetThumbnail(const QString& fullPath);
