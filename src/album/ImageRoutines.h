#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class QIODevice;

// The small stateless image routines every part that handles pictures shares: decoding a photo
// and turning it upright, fitting and scaling bitmaps, and encoding JPEG data to a file or to
// memory. All of them are safe to call from any thread at the same time.
//
// Decoded images are opaque Format_RGB32 (transparent areas filled with black). A null QImage
// stands for "none": the file is not a decodable raster image.

// Decodes a raster image file and turns it upright by its orientation tag (3: 180 degrees,
// 6: 90 degrees clockwise, 8: 270 degrees clockwise; the mirrored forms stay as stored).
// Null for anything that is not a decodable raster image.
QImage LoadOrientedImage(const QString& path);

// Like LoadOrientedImage, then shrunk (never enlarged) to fit within maxWidth x maxHeight with
// the aspect ratio kept; a bound of -1 is ignored. Large JPEGs are decoded straight to a reduced
// size by the JPEG decoder and finished with a smooth shrink, so a photo far larger than the
// box is never held at full size. Thumbnails use a 300 x 300 box, stamping the save width.
QImage LoadFittedImage(const QString& path, int maxWidth, int maxHeight);

// The source photo for stamping: upright, and unless saveWidth is -1 fitted within
// saveWidth x saveWidth. Null when loading or fitting fails.
QImage LoadBoardSource(const QString& path, int saveWidth);

// The size an image of `size` gets when fitted within maxWidth x maxHeight (-1 ignores a bound):
// scale = min(1, maxWidth / width, maxHeight / height), each side rounded to the nearest integer
// (at least 1). Empty when `size` is empty.
QSize FittedSize(QSize size, int maxWidth, int maxHeight);

// A new image shrunk to fit within the bounds (smooth stretching); the source stays. Nothing
// when the source has no size.
std::optional<QImage> FitImage(const QImage& image, int maxWidth, int maxHeight);

// Replaces the image by one of width x factorX and height x factorY, each rounded to the
// nearest integer, smooth stretching. False (image unchanged) for a null image or a factor
// giving no pixels.
bool ScaleImage(QImage& image, double factorX, double factorY);

// The outcome of a JPEG encode; `error` says why it failed.
struct JpegResult {
    bool ok = false;
    QString error;
    explicit operator bool() const { return ok; }
};

// Encodes the image as JPEG with the encoder's default settings and no metadata, into a
// temporary file in the target's folder that then replaces the target, so a failure never
// leaves a half-written file in place of a good one.
JpegResult WriteJpegFile(const QImage& image, const QString& path);

// The same into an open, writable device (a QBuffer for in-memory data).
JpegResult EncodeJpeg(const QImage& image, QIODevice* device);
// The same into memory; nothing when encoding fails.
std::optional<QByteArray> EncodeJpeg(const QImage& image);
