// Decoding of photos: upright, opaque, and for large JPEGs straight to a reduced size.

#include "album/ImageRoutines.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <mutex>

namespace {

// Qt refuses images above 128 MB by default, which stops at about 33 megapixels. Photos of
// 50 megapixels and more must load, but a forged header must not make us reserve gigabytes:
// 1 GB (about 268 megapixels at 4 bytes a pixel) is the bound.
constexpr int kAllocationLimitMb = 1024;
constexpr qint64 kMaxPixels = qint64(kAllocationLimitMb) * 1024 * 1024 / 4;

void RaiseAllocationLimitOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() < kAllocationLimitMb)
            QImageReader::setAllocationLimit(kAllocationLimitMb);
    });
}

bool ReadByte(QIODevice& device, uchar& byte) {
    char c;
    if (!device.getChar(&c))
        return false;
    byte = uchar(c);
    return true;
}

// The offset just after the first start-of-scan marker, or -1 when the segments before it are
// cut short or malformed.
qint64 FirstScanOffset(QIODevice& device) {
    uchar b0 = 0, b1 = 0;
    if (!device.seek(0) || !ReadByte(device, b0) || !ReadByte(device, b1) || b0 != 0xFF ||
        b1 != 0xD8)
        return -1;
    for (;;) {
        uchar byte = 0;
        if (!ReadByte(device, byte) || byte != 0xFF)
            return -1;
        uchar marker = 0xFF;
        while (marker == 0xFF) // fill bytes
            if (!ReadByte(device, marker))
                return -1;
        if (marker == 0xDA)
            return device.pos();
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (marker == 0xD9)
            return -1; // the image ended before any scan
        uchar hi = 0, lo = 0;
        if (!ReadByte(device, hi) || !ReadByte(device, lo))
            return -1;
        const int length = (hi << 8) | lo;
        if (length < 2 || !device.seek(device.pos() + length - 2) || device.atEnd())
            return -1;
    }
}

// The JPEG decoder quietly fills a cut-off photo with grey and calls it a success. A complete
// JPEG has its end-of-image marker after the scan data (the scan data cannot hold one), so
// look for it backwards from the end of the file.
bool JpegIsComplete(QIODevice& device) {
    const qint64 scan = FirstScanOffset(device);
    if (scan < 0)
        return false;
    constexpr qint64 kBlock = 64 * 1024;
    qint64 end = device.size();
    while (end > scan) {
        const qint64 start = std::max(scan, end - kBlock);
        if (!device.seek(start))
            return false;
        // One byte of overlap so a marker split across blocks is found.
        const QByteArray block = device.read(std::min(end + 1, device.size()) - start);
        if (block.isEmpty())
            return false;
        if (block.lastIndexOf(QByteArrayView("\xFF\xD9", 2)) >= 0)
            return true;
        end = start;
    }
    return false;
}

bool StartsWithJpegSignature(QIODevice& device) {
    return device.seek(0) && device.peek(2) == QByteArray("\xFF\xD8", 2);
}

// The turn for the orientation tag: only the pure rotations; mirrored forms stay as stored.
int RotationDegrees(QImageIOHandler::Transformations transformation) {
    switch (transformation) {
    case QImageIOHandler::TransformationRotate180:
        return 180;
    case QImageIOHandler::TransformationRotate90:
        return 90;
    case QImageIOHandler::TransformationRotate270:
        return 270;
    default:
        return 0;
    }
}

// Opaque 32-bit RGB, transparent areas composed over black.
QImage Opaque(QImage image) {
    if (!image.hasAlphaChannel())
        return image.format() == QImage::Format_RGB32 ? image
                                                      : image.convertToFormat(QImage::Format_RGB32);
    QImage opaque(image.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return {};
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

// Smallest libjpeg reduction M/8 (M = 1..8) whose output still covers `needed`; 8 means none.
int JpegScaleEighths(QSize stored, QSize needed) {
    for (int m = 1; m < 8; ++m)
        if (qint64(stored.width()) * m / 8 >= needed.width() &&
            qint64(stored.height()) * m / 8 >= needed.height())
            return m;
    return 8;
}

// Decodes, turns upright and, when maxWidth/maxHeight are given, shrinks to fit them.
QImage Decode(const QString& path, int maxWidth, int maxHeight) {
    RaiseAllocationLimitOnce();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return {};
    if (StartsWithJpegSignature(file) && !JpegIsComplete(file))
        return {};
    if (!file.seek(0))
        return {};

    QImageReader reader(&file);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    if (format.isEmpty() || format == "svg" || format == "svgz" || format == "pdf")
        return {}; // not a raster image
    const QSize stored = reader.size();
    if (stored.isEmpty() || qint64(stored.width()) * stored.height() > kMaxPixels)
        return {};

    const int degrees = RotationDegrees(reader.transformation());
    const bool sideways = degrees == 90 || degrees == 270;
    const QSize upright = sideways ? stored.transposed() : stored;
    const QSize target = FittedSize(upright, maxWidth, maxHeight);
    if (target.isEmpty())
        return {};

    // A photo much larger than the target is decoded straight to a reduced size by the JPEG
    // decoder, a whole-numbered eighth of the photo that still covers the target; the smooth
    // shrink below does the rest. The size is rounded down so the decoder picks exactly that
    // eighth.
    if (format == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const QSize needed = sideways ? target.transposed() : target;
        const int m = JpegScaleEighths(stored, needed);
        if (m < 8)
            reader.setScaledSize(
                QSize(int(qint64(stored.width()) * m / 8), int(qint64(stored.height()) * m / 8)));
    }

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (degrees != 0)
        image = image.transformed(QTransform().rotate(degrees));
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Opaque(std::move(image));
}

} // namespace

QImage LoadOrientedImage(const QString& path) {
    return Decode(path, -1, -1);
}

QImage LoadFittedImage(const QString& path, int maxWidth, int maxHeight) {
    return Decode(path, maxWidth, maxHeight);
}

QImage LoadBoardSource(const QString& path, int saveWidth) {
    return saveWidth == -1 ? LoadOrientedImage(path) : LoadFittedImage(path, saveWidth, saveWidth);
}
