/*
 * Tests the image helpers: computing fitted sizes, scaling, loading photos with their stored
 * orientation applied, loading straight to a reduced size, and encoding or writing JPEG. Test
 * photos come from PhotoMaker, which marks the stored top-left in red so that MarkCorner can tell
 * where that corner ended up after a turn. Hand-built PNG and JPEG headers without pixel data,
 * text files, empty files and SVG drawings check that every loader returns a null image for
 * anything it cannot decode as a raster. The two-million-pixel cut-off keeps large sources out of
 * memory-only tests and sends them through the file loaders instead.
 */
#include "album/ImageRoutines.h"
#include "support/PhotoMaker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The bytes are written as they are. EXPECT rather than ASSERT lets the path be returned even if
// opening fails, and the file is closed when QFile leaves scope.
QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// An orientation of 0 is the default and, like 1, leaves the photo as stored.
QString WritePhoto(const QTemporaryDir& dir, const QString& name, int width, int height,
                   int orientation = 0) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(PhotoMaker::WriteJpeg(path, width, height, QColor(90, 140, 200), orientation));
    return path;
}

// The thresholds accept a red that JPEG compression has shifted a little.
bool IsRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// Which corner holds the red mark PhotoMaker puts at the stored top-left.
QString MarkCorner(const QImage& image) {
    // Samples each corner two pixels in from both edges. Every red corner is appended, so an image
    // with no mark gives an empty string and one with two marks would give, for example, "TLBR".
    const int x1 = 2, y1 = 2, x2 = image.width() - 3, y2 = image.height() - 3;
    QString corners;
    if (IsRed(image.pixel(x1, y1)))
        corners += QStringLiteral("TL");
    if (IsRed(image.pixel(x2, y1)))
        corners += QStringLiteral("TR");
    if (IsRed(image.pixel(x1, y2)))
        corners += QStringLiteral("BL");
    if (IsRed(image.pixel(x2, y2)))
        corners += QStringLiteral("BR");
    return corners;
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, which PNG chunks require. The mask 0u -
// (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is applied
// only in that case.
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the most significant byte first, the byte order PNG uses for lengths and sizes.
QByteArray BigEndian32(quint32 v) {
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
    return out;
}

// A valid PNG signature and header chunk claiming width x height, and no pixel data at all.
QByteArray PngHeaderOnly(quint32 width, quint32 height) {
    // The CRC covers the chunk type and data but not the length. The length is 13, for the data
    // bytes after the type: 4 for width, 4 for height and 5 more.
    const QByteArray body = QByteArray("IHDR") + BigEndian32(width) + BigEndian32(height) +
                            QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + body + BigEndian32(Crc32(body));
}

// A JPEG start and frame header claiming 65000 x 65000, then the end marker: no scan at all.
QByteArray JpegHeaderOnly() {
    // The explicit length of 23 keeps the embedded zero bytes, where a plain C string would end.
    QByteArray sof("\xFF\xD8\xFF\xC0\x00\x11\x08\xFD\xE8\xFD\xE8\x03"
                   "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9",
                   23);
    return sof;
}

} // namespace

// A limit of -1 means that side is unbounded. A size already within its limits is kept, which is
// the shrink-only rule. Otherwise the other side follows the ratio rounded to the nearest integer,
// never below one pixel: 1200 x 1600 into a height of 400 scales by 0.25 to 300 x 400.
TEST(ImageRoutines, FittedSizesFollowTheRoundingAndShrinkOnlyRules) {
    struct Case {
        QSize size;
        int maxWidth, maxHeight;
        QSize expected;
    } cases[] = {
        {{4000, 3000}, 2048, 2048, {2048, 1536}},
        {{3000, 4000}, 2048, 2048, {1536, 2048}},
        {{800, 600}, 2048, 2048, {800, 600}},
        {{4000, 3000}, -1, -1, {4000, 3000}},
        {{1600, 1200}, 1024, 1024, {1024, 768}},
        {{1200, 1600}, -1, 400, {300, 400}},
        {{4000, 3000}, -1, 300, {400, 300}},
        {{4000, 3000}, 300, -1, {300, 225}},
        {{1001, 3}, 500, 500, {500, 1}}, // 1.4985 rounds to 1
        {{999, 10}, 100, 100, {100, 1}}, // 1.001 rounds to 1
        {{10, 3}, 4, 4, {4, 1}},         // 1.2 rounds to 1
        {{3, 5000}, 300, 300, {1, 300}}, // 0.18 is kept at one pixel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FittedSize(c.size, c.maxWidth, c.maxHeight), c.expected)
            << c.size.width() << "x" << c.size.height() << " in " << c.maxWidth << "x"
            << c.maxHeight;
        // Sources above two million pixels skip the in-memory check; 1600 x 1200 is 1.92 million
        // and still runs through FitImage.
        if (qint64(c.size.width()) * c.size.height() > 2'000'000)
            continue; // the photo sizes go through LoadBoardSource below
        QImage source(c.size, QImage::Format_RGB32);
        source.fill(Qt::green);
        const auto fitted = FitImage(source, c.maxWidth, c.maxHeight);
        ASSERT_TRUE(fitted.has_value());
        EXPECT_EQ(fitted->size(), c.expected);
        EXPECT_EQ(source.size(), c.size) << "the source stays";
    }
    // A null image gives no value rather than an empty image.
    EXPECT_FALSE(FitImage(QImage(), 100, 100).has_value());
}

TEST(ImageRoutines, ScaleImageRoundsEachSideAndRefusesEmptyResults) {
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Each side is scaled and rounded on its own, so 100 x 1.5 = 150 and 40 x 1.5 = 60.
    ASSERT_TRUE(ScaleImage(image, 1.5, 1.5));
    EXPECT_EQ(image.size(), QSize(150, 60));
    ASSERT_TRUE(ScaleImage(image, 0.25, 1.25));
    EXPECT_EQ(image.size(), QSize(38, 75)); // 37.5 and 75 to the nearest integer
    // 38 x 0.001 = 0.038 rounds to zero, so the call fails and the image keeps its previous size.
    EXPECT_FALSE(ScaleImage(image, 0.001, 1.0));
    EXPECT_EQ(image.size(), QSize(38, 75));
    QImage null;
    EXPECT_FALSE(ScaleImage(null, 2.0, 2.0));
}

// The save width bounds the longer side, as the portrait case shows, and -1 keeps the photo's own
// size. Every result is converted to RGB32.
TEST(ImageRoutines, BoardSourceSizesForTheSaveWidth) {
    QTemporaryDir dir;
    struct Case {
        int width, height, saveWidth;
        QSize expected;
    } cases[] = {
        {4000, 3000, 2048, {2048, 1536}},
        {3000, 4000, 2048, {1536, 2048}},
        {800, 600, 2048, {800, 600}},
        {1200, 900, -1, {1200, 900}},
    };
    for (const Case& c : cases) {
        const QString path = WritePhoto(dir, QStringLiteral("%1x%2.jpg").arg(c.width).arg(c.height),
                                        c.width, c.height);
        const QImage image = LoadBoardSource(path, c.saveWidth);
        ASSERT_FALSE(image.isNull()) << c.width << "x" << c.height;
        EXPECT_EQ(image.size(), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
    }
}

// Orientations 3, 6 and 8 are turned. 3 moves the mark to the bottom right, while 6 and 8 swap
// width and height with the mark at the top right and bottom left. The mirrored values 2, 4, 5 and
// 7 are left as stored, as are 0 and 1.
TEST(ImageRoutines, OrientationTurnsAreAppliedAndMirroredFormsLeftAsStored) {
    QTemporaryDir dir;
    struct Case {
        int orientation;
        QSize size;
        QString corner;
    } cases[] = {
        {0, {400, 200}, "TL"}, {1, {400, 200}, "TL"}, {2, {400, 200}, "TL"},
        {4, {400, 200}, "TL"}, {5, {400, 200}, "TL"}, {7, {400, 200}, "TL"},
        {3, {400, 200}, "BR"}, {6, {200, 400}, "TR"}, {8, {200, 400}, "BL"},
    };
    for (const Case& c : cases) {
        const QString path =
            WritePhoto(dir, QStringLiteral("o%1.jpg").arg(c.orientation), 400, 200, c.orientation);
        const QImage image = LoadOrientedImage(path);
        ASSERT_FALSE(image.isNull()) << c.orientation;
        EXPECT_EQ(image.size(), c.size) << "orientation " << c.orientation;
        EXPECT_EQ(MarkCorner(image), c.corner) << "orientation " << c.orientation;
    }
}

TEST(ImageRoutines, ReducedDecodeTurnsAndMatchesAFullDecodeShrunk) {
    QTemporaryDir dir;
    // Stored 4000 x 2000, turned by orientation 6 to 2000 x 4000, fitted within 300 x 300.
    const QString path = WritePhoto(dir, QStringLiteral("wide.jpg"), 4000, 2000, 6);
    // Orientation 6 makes the photo 2000 x 4000, so fitting into 300 x 300 scales it by 300/4000 =
    // 0.075, giving 150 x 300.
    const QImage reduced = LoadFittedImage(path, 300, 300);
    ASSERT_EQ(reduced.size(), QSize(150, 300));
    EXPECT_EQ(MarkCorner(reduced), QStringLiteral("TR"));

    const QImage full = LoadOrientedImage(path);
    ASSERT_EQ(full.size(), QSize(2000, 4000));
    const auto reference = FitImage(full, 300, 300);
    ASSERT_TRUE(reference.has_value());
    ASSERT_EQ(reference->size(), reduced.size());
    // The mean absolute difference per channel over every pixel must stay below 2 of 255, so the
    // reduced decode may differ only slightly from the full decode shrunk with FitImage.
    double total = 0;
    for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x) {
            const QRgb a = reduced.pixel(x, y), b = reference->pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                     std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(total / (reduced.width() * reduced.height() * 3), 2.0);
}

TEST(ImageRoutines, TransparentAreasBecomeOpaqueBlack) {
    QTemporaryDir dir;
    QImage png(40, 20, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            png.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QString path = dir.filePath(QStringLiteral("clear.png"));
    ASSERT_TRUE(png.save(path, "PNG"));

    // The left half is fully transparent. After loading it reads as opaque black, the red half
    // stays red, and no alpha channel is left.
    const QImage image = LoadOrientedImage(path);
    ASSERT_EQ(image.size(), QSize(40, 20));
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixel(5, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(30, 10), qRgb(255, 0, 0));
}

// The same PNG header appears under .png and under .jpg, and the SVG likewise under both names, so
// refusal depends on the content whatever the extension.
TEST(ImageRoutines, AnythingButADecodableRasterImageGivesNone) {
    QTemporaryDir dir;
    const QByteArray good = PhotoMaker::JpegBytes(640, 480);
    const QByteArray svg("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
                         "width=\"100\" height=\"100\"><rect width=\"100\" height=\"100\" "
                         "fill=\"red\"/></svg>");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text.jpg", QByteArray("this is not a photo\n")},
        {"zero.jpg", QByteArray()},
        {"truncated.jpg", good.left(good.size() / 2)},
        {"header-only.jpg", JpegHeaderOnly()},
        {"huge-header.png", PngHeaderOnly(100000, 100000)},
        {"huge-header.jpg", PngHeaderOnly(100000, 100000)},
        {"drawing.svg", svg},
        {"drawing.jpg", svg},
    };
    for (const Case& c : cases) {
        const QString path = WriteBytes(dir, QString::fromLatin1(c.name), c.bytes);
        EXPECT_TRUE(LoadOrientedImage(path).isNull()) << c.name;
        EXPECT_TRUE(LoadFittedImage(path, 300, 300).isNull()) << c.name;
        EXPECT_TRUE(LoadBoardSource(path, 2048).isNull()) << c.name;
    }
    // A missing file and a path that names a folder also give a null image.
    EXPECT_TRUE(LoadOrientedImage(dir.filePath(QStringLiteral("missing.jpg"))).isNull());
    EXPECT_TRUE(LoadOrientedImage(dir.path()).isNull());
    // The intact photo the truncated one came from does load.
    EXPECT_EQ(LoadOrientedImage(WriteBytes(dir, QStringLiteral("good.jpg"), good)).size(),
              QSize(640, 480));
}

TEST(ImageRoutines, EncodedJpegCarriesNoTextOfTheSource) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // setText attaches a text entry to the source image, and the encoded bytes must not contain
    // it.
    image.setText(QStringLiteral("Description"), QStringLiteral("secret site note"));
    const auto bytes = EncodeJpeg(image);
    ASSERT_TRUE(bytes.has_value());
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_TRUE(bytes->startsWith("\xFF\xD8"));
    EXPECT_FALSE(bytes->contains("secret site note"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*bytes, "JPEG"));
    EXPECT_EQ(decoded.size(), image.size());
    EXPECT_FALSE(EncodeJpeg(QImage()).has_value());
}

TEST(ImageRoutines, WriteJpegFileReplacesTheTargetOnlyOnSuccess) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    QImage first(30, 20, QImage::Format_RGB32);
    first.fill(Qt::white);
    ASSERT_TRUE(WriteJpegFile(first, path).ok);
    EXPECT_EQ(QImageReader(path).size(), QSize(30, 20));

    QImage second(60, 40, QImage::Format_RGB32);
    second.fill(Qt::black);
    ASSERT_TRUE(WriteJpegFile(second, path).ok);
    EXPECT_EQ(QImageReader(path).size(), QSize(60, 40));

    // A failed encode leaves the good file as it was and no stray temporary file.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A null image cannot be encoded, so the write fails and the result carries an error message.
    const JpegResult failed = WriteJpegFile(QImage(), path);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.isEmpty());
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // Only out.jpg is left in the folder, so any temporary file used while writing was removed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.jpg")});

    // Both a missing parent folder and a target path that is itself a folder make the write fail.
    EXPECT_FALSE(WriteJpegFile(first, dir.filePath(QStringLiteral("no/such/folder/x.jpg"))).ok);
    EXPECT_FALSE(WriteJpegFile(first, dir.path()).ok);
}

// A 50-megapixel photo is above what Qt decodes by default; it loads at full size and, for the
// thumbnail and save sizes, straight to a reduced size. Made once, checked in one test, since
// each test runs in a process of its own under CTest.
TEST(ImageRoutines, FiftyMegapixelPhotoLoads) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("50mp.jpg"));
    // The photo is stored 8192 x 6144 with orientation 6, so the turned image is 6144 x 8192 with
    // the mark at the top right.
    ASSERT_TRUE(PhotoMaker::WriteJpeg(path, 8192, 6144, QColor(90, 140, 200), 6, 85));

    const QImage full = LoadOrientedImage(path);
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.size(), QSize(6144, 8192));
    EXPECT_EQ(MarkCorner(full), QStringLiteral("TR"));

    const QImage thumbnail = LoadFittedImage(path, 300, 300);
    // Fitting 6144 x 8192 into 300 x 300 scales by 300/8192, giving 225 x 300.
    EXPECT_EQ(thumbnail.size(), QSize(225, 300));
    EXPECT_EQ(MarkCorner(thumbnail), QStringLiteral("TR"));
    // With a save width of 2048, the long side becomes 2048 and the short side 6144 x 2048/8192 =
    // 1536.
    EXPECT_EQ(LoadBoardSource(path, 2048).size(), QSize(1536, 2048));
}
