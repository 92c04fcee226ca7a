/*
 * Builds JPEG test images in memory with QImageWriter: a solid fill with a red square in the
 * top-left corner. When an orientation is asked for, it splices in a hand-built EXIF APP1 segment
 * holding only that tag. WriteJpeg saves the same bytes to a file.
 */
#include "support/PhotoMaker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace {

// A minimal big-endian EXIF APP1 segment holding only the orientation tag.
QByteArray OrientationSegment(int orientation) {
    QByteArray tiff;
    // Both helpers append in big-endian order, which matches the "MM" byte-order mark below.
    auto u16 = [&](int v) { tiff.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); };
    auto u32 = [&](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            tiff.append(char((v >> shift) & 0xFF));
    };
    tiff.append("MM", 2);
    // The TIFF header's fixed value 42 follows the byte-order mark.
    u16(42);
    u32(8);     // first IFD right after the header
    u16(1);     // one entry
    u16(0x0112); // Orientation
    u16(3);     // SHORT
    u32(1);     // count
    u16(orientation);
    u16(0);     // value padding
    u32(0);     // no next IFD

    // The APP1 payload is the "Exif" identifier with two zero bytes, then the TIFF block.
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    // The segment length counts its own two bytes but not the marker. The TIFF block is 26 bytes
    // and the payload 32, so the length is 34.
    const int length = payload.size() + 2;
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    return segment + payload;
}

} // namespace

QByteArray PhotoMaker::JpegBytes(int width, int height, QColor color, int orientation,
                                 int quality) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    {
        QPainter painter(&image);
        // The side is one eighth of the shorter edge, and at least 1 pixel: 64x48 gives 6, 4x4
        // gives 1.
        const int mark = std::max(1, std::min(width, height) / 8);
        painter.fillRect(0, 0, mark, mark, Qt::red);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    // The size check also skips the insert when the writer produced no bytes.
    if (orientation > 0 && bytes.size() > 2)
        bytes.insert(2, OrientationSegment(orientation)); // right after SOI
    return bytes;
}

bool PhotoMaker::WriteJpeg(const QString& path, int width, int height, QColor color,
                           int orientation, int quality) {
    const QByteArray bytes = JpegBytes(width, height, color, orientation, quality);
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
