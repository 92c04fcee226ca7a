/*
 * Checks that GetThumbnail shrinks JPEG photos to fit a 300 by 300 box, leaves smaller ones at
 * their size and turns sideways-stored photos upright. It also checks that the result is stored as
 * JPEG bytes in the file's database row, so a later call serves it even after the photo is gone. A
 * file that fails to decode gets NoThumbMarker in its row, and later calls honour the marker until
 * AddFile rewrites the row. Files with no row are thumbnailed on every call and never cached, and
 * cached bytes that cannot be decoded are remade.
 */
#include "album/Thumbnails.h"
#include "AlbumDBFixture.h"
#include "support/PhotoMaker.h"

#include <QFile>

namespace {

class Thumbnails : public AlbumDBFixture {
protected:
    // A photo with a database row.
    QString Photo(const QString& name, int width, int height, int orientation = 0) {
        const QString path = MakeFolder("photos") + '/' + name;
        EXPECT_TRUE(PhotoMaker::WriteJpeg(path, width, height, QColor(200, 40, 40), orientation));
        EXPECT_TRUE(db().AddFile(Folder("photos"), name, 1, 2, 3));
        return path;
    }
};

} // namespace

TEST_F(Thumbnails, AreShrunkNeverEnlargedAndCachedForTheNextVisit) {
    const struct {
        int width, height, orientation;
        QSize expected;
    } cases[] = {
        {4000, 3000, 0, {300, 225}}, {3000, 4000, 0, {225, 300}},
        {4000, 3000, 6, {225, 300}}, // stored sideways, shown upright
        {200, 100, 0, {200, 100}},   {300, 300, 0, {300, 300}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // n++ gives each case its own file name, so every case starts with an empty row;
        // SCOPED_TRACE reports the case index on failure.
        const QString path = Photo(QString("p%1.jpg").arg(n++), c.width, c.height, c.orientation);
        EXPECT_FALSE(LoadCachedThumbnail(path).has_value());
        const QImage made = GetThumbnail(path);
        // 4000x3000 scales by 300/4000 = 0.075 to 300x225; orientation 6 swaps the sides to
        // 225x300; 200x100 already fits and is not enlarged.
        EXPECT_EQ(made.size(), c.expected);
        // The photo is gone, yet the second visit shows its thumbnail: it came from the cache.
        ASSERT_TRUE(QFile::remove(path));
        const QImage cached = GetThumbnail(path);
        EXPECT_EQ(cached.size(), c.expected);
        // The centre pixel is compared with the written colour (200, 40, 40) within 12, which
        // allows for JPEG loss.
        const QRgb centre = cached.pixel(cached.width() / 2, cached.height() / 2);
        EXPECT_NEAR(qRed(centre), 200, 12);
        EXPECT_NEAR(qGreen(centre), 40, 12);
        const std::optional<QByteArray> bytes = db().LoadThumbNail(path);
        ASSERT_TRUE(bytes.has_value());
        // FF D8 is the JPEG start-of-image marker, so the row holds encoded JPEG rather than raw
        // pixels.
        EXPECT_TRUE(bytes->startsWith("\xff\xd8")) << "JPEG bytes";
    }
}

TEST_F(Thumbnails, AFileThatIsNoImageGetsTheMarkerOnce) {
    const QString path = MakeFolder("photos") + "/text.jpg";
    sandbox->WriteFile("work/photos/text.jpg", "not a photo at all");
    ASSERT_TRUE(db().AddFile(Folder("photos"), "text.jpg", 1, 2, 3));

    // Decoding fails, so GetThumbnail returns a null image and stores NoThumbMarker in the row
    // instead of picture bytes.
    EXPECT_TRUE(GetThumbnail(path).isNull());
    EXPECT_EQ(db().LoadThumbNail(path), NoThumbMarker);
    // LoadCachedThumbnail tells "cached as no picture" (an engaged optional holding a null image)
    // apart from "not cached" (an empty optional).
    const std::optional<QImage> cached = LoadCachedThumbnail(path);
    ASSERT_TRUE(cached.has_value()) << "found";
    EXPECT_TRUE(cached->isNull()) << "with no picture";

    // Even a real photo under that name now is not decoded again until its row changes.
    ASSERT_TRUE(PhotoMaker::WriteJpeg(path, 100, 100));
    EXPECT_TRUE(GetThumbnail(path).isNull());
    // AddFile with a new stamp rewrites the row and clears the marker, so the next call decodes
    // the real 100x100 photo, which fits the box unchanged.
    ASSERT_TRUE(db().AddFile(Folder("photos"), "text.jpg", 5, 6, 7));
    EXPECT_EQ(GetThumbnail(path).size(), QSize(100, 100));
}

TEST_F(Thumbnails, FilesWithoutARowAreMadeEachTimeAndDamagedCacheIsRemade) {
    const QString loose = MakeFolder("unsynced") + "/p.jpg";
    ASSERT_TRUE(PhotoMaker::WriteJpeg(loose, 640, 480));
    // The unsynced folder has no database rows, so the thumbnail is made but nothing is cached.
    EXPECT_EQ(GetThumbnail(loose).size(), QSize(300, 225));
    EXPECT_FALSE(LoadCachedThumbnail(loose).has_value());

    const QString path = Photo("damaged.jpg", 640, 480);
    // The bytes start like a JPEG but cannot be decoded; GetThumbnail remakes the thumbnail from
    // the photo and overwrites the row with decodable bytes.
    ASSERT_TRUE(db().UpdateThumbNail(path, "\xff\xd8 garbage"));
    EXPECT_EQ(GetThumbnail(path).size(), QSize(300, 225));
    EXPECT_TRUE(LoadCachedThumbnail(path).has_value());
    EXPECT_FALSE(LoadCachedThumbnail(path)->isNull());
}
