// Fitting, scaling and JPEG encoding of bitmaps.

#include "album/ImageRoutines.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <cmath>

namespace {

int RoundedSide(double side) {
    return int(std::lround(side));
}

bool JpegEncoderInstalled() {
    return QImageWriter::supportedImageFormats().contains(QByteArrayLiteral("jpeg"));
}

} // namespace

QSize FittedSize(QSize size, int maxWidth, int maxHeight) {
    if (size.isEmpty())
        return {};
    double scale = 1.0;
    // Any negative bound is ignored, and scale starts at 1 so images are never enlarged: 4000 x
    // 3000 with maxWidth 1600 gives scale 0.4 and 1600 x 1200.
    if (maxWidth >= 0)
        scale = std::min(scale, double(maxWidth) / size.width());
    if (maxHeight >= 0)
        scale = std::min(scale, double(maxHeight) / size.height());
    if (scale >= 1.0)
        return size;
    // The floor of 1 keeps extreme shapes alive: 10000 x 3 into width 100 gives a height of 0.03,
    // rounded to 0 and raised to 1.
    return QSize(std::max(1, RoundedSide(size.width() * scale)),
                 std::max(1, RoundedSide(size.height() * scale)));
}

std::optional<QImage> FitImage(const QImage& image, int maxWidth, int maxHeight) {
    const QSize target = FittedSize(image.size(), maxWidth, maxHeight);
    if (target.isEmpty())
        return std::nullopt;
    // copy() detaches the result from the source's pixel data.
    if (target == image.size())
        return image.copy();
    QImage fitted = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fitted.isNull())
        return std::nullopt;
    return fitted;
}

bool ScaleImage(QImage& image, double factorX, double factorY) {
    if (image.isNull() || !std::isfinite(factorX) || !std::isfinite(factorY))
        return false;
    // Example: a 3 x 3 image at factor 0.5 gives lround(1.5) = 2 on each side.
    const int width = RoundedSide(image.width() * factorX);
    const int height = RoundedSide(image.height() * factorY);
    if (width <= 0 || height <= 0)
        return false;
    // The same rounded size needs no resampling and counts as success.
    if (width == image.width() && height == image.height())
        return true;
    QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return false;
    image = std::move(scaled);
    return true;
}

JpegResult EncodeJpeg(const QImage& image, QIODevice* device) {
    if (image.isNull())
        return {false, QStringLiteral("no image to encode")};
    if (!JpegEncoderInstalled())
        return {false, QStringLiteral("no JPEG encoder is installed")};
    // A view of the pixels without the source's text fields, which the writer would otherwise
    // carry into the JPEG as comments. The resolution stays: readers size the picture by it.
    QImage pixels(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                  image.format());
    // The view shares the image's bytes without copying them, so it is only valid while image
    // lives, which holds within this call.
    pixels.setDotsPerMeterX(image.dotsPerMeterX());
    pixels.setDotsPerMeterY(image.dotsPerMeterY());
    // Indexed formats need the table in the view, which does not take it from the source.
    if (!image.colorTable().isEmpty())
        pixels.setColorTable(image.colorTable());
    QImageWriter writer(device, QByteArrayLiteral("jpeg"));
    if (!writer.write(pixels))
        return {false, writer.errorString()};
    return {true, {}};
}

std::optional<QByteArray> EncodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // JpegResult converts to bool through its ok flag; on any failure the partial bytes are
    // discarded.
    if (!buffer.open(QIODevice::WriteOnly) || !EncodeJpeg(image, &buffer))
        return std::nullopt;
    buffer.close();
    return bytes;
}

JpegResult WriteJpegFile(const QImage& image, const QString& path) {
    if (image.isNull())
        return {false, QStringLiteral("no image to encode")};
    // These checks run before the save file opens, so their failures leave no temporary file
    // behind.
    if (!JpegEncoderInstalled())
        return {false, QStringLiteral("no JPEG encoder is installed")};
    QSaveFile file(path);
    // A target we cannot replace (a folder, say) fails here rather than at the rename.
    if (QFileInfo(path).isDir())
        return {false, QStringLiteral("%1 is a folder").arg(path)};
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};
    const JpegResult encoded = EncodeJpeg(image, &file);
    if (!encoded) {
        // Discarding the temporary file keeps any existing target as it was.
        file.cancelWriting();
        return encoded;
    }
    // commit() is the step that replaces the target, so its error covers a failed rename.
    if (!file.commit())
        return {false, file.errorString()};
    return {true, {}};
}
