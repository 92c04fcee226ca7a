// Stamping a photo with the board: the board scale and font follow the photo's longer side,
// the board lands in the chosen corner, board text finds Korean glyphs, and image cells are
// read upright from the work folder.
#include "album/DrawBoardOnImage.h"
#include "app/DefaultBoardContents.h"
#include "board/BoardText.h"
#include "support/PhotoMaker.h"
#include "support/Sandbox.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

const QColor kPhoto(70, 90, 60);

bool IsPhotoColour(QRgb p) {
    return std::abs(qRed(p) - kPhoto.red()) <= 3 && std::abs(qGreen(p) - kPhoto.green()) <= 3 &&
           std::abs(qBlue(p) - kPhoto.blue()) <= 3;
}

BoardDefinition DefaultBoard() {
    BoardDefinition definition;
    EXPECT_TRUE(LoadDefinition(definition, DefaultBoardContents(), true, true));
    return definition;
}

QImage Photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kPhoto);
    return image;
}

// True when the photo is drawn on exactly inside the rectangle: every pixel of the rectangle's
// outer edge rows and columns is drawn on (board background or line), every pixel of the ring
// just outside it is the photo's own, and so are the photo's corners beyond it. Checking the
// edges keeps the test quick on 12-megapixel photos.
bool DrawnExactlyInside(const QImage& image, const QRect& rect) {
    auto photo = [&](int x, int y) {
        return !image.rect().contains(x, y) || IsPhotoColour(image.pixel(x, y));
    };
    for (int x = rect.left() - 1; x <= rect.right() + 1; ++x) {
        if (!photo(x, rect.top() - 1) || !photo(x, rect.bottom() + 1))
            return false;
        if (x >= rect.left() && x <= rect.right() &&
            (photo(x, rect.top()) || photo(x, rect.bottom())))
            return false;
    }
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        if (!photo(rect.left() - 1, y) || !photo(rect.right() + 1, y))
            return false;
        if (photo(rect.left(), y) || photo(rect.right(), y))
            return false;
    }
    const QRect all = image.rect();
    for (QPoint corner : {all.topLeft(), all.topRight(), all.bottomLeft(), all.bottomRight()}) {
        if (!rect.contains(corner) && !photo(corner.x(), corner.y()))
            return false;
    }
    return true;
}

} // namespace

TEST(DrawBoardOnImage, BoardScaleAndFontFollowTheLongerSide) {
    struct Case {
        int width, height, fontSize;
        float scale;
        int pixels;
    } cases[] = {
        {1024, 768, 21, 21.0f, 28},    // 21 points at a longer side of 1024
        {1536, 2048, 21, 42.0f, 56},   // 42 points at 2048, whichever side is longer
        {1024, 600, 42, 84.0f, 112},   // font size 42 doubles twice
        {800, 600, 21, 16.40625f, 22}, // 164 tenths of a point at 96 dpi: 21.87 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " f" << c.fontSize);
        const float s = PhotoBoardScale(c.width, c.height, c.fontSize);
        EXPECT_FLOAT_EQ(s, c.scale);
        EXPECT_EQ(PhotoBoardFont(QStringLiteral("Arial"), s).pixelSize(), c.pixels);
    }
}

TEST(DrawBoardOnImage, LandsInEachCornerOfLandscapeAndPortraitPhotos) {
    Sandbox sandbox;
    BoardDefinition definition = DefaultBoard();
    struct Corner {
        int index;
        bool left, top;
    } corners[] = {{0, true, false}, {1, true, true}, {2, false, false}, {3, false, true}};
    QSize boardSize;
    for (const QSize size : {QSize(4000, 3000), QSize(3000, 4000)}) {
        // One buffer per size, painted over afresh for each corner: the first touch of a fresh
        // 48 MB buffer costs far more than the drawing.
        QImage image = Photo(size.width(), size.height());
        for (const Corner& c : corners) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << " corner " << c.index);
            definition.SetCorner(c.index);
            image.fill(kPhoto);
            const QRect rect = DrawBoardOnImage(image, definition);
            ASSERT_FALSE(rect.isEmpty());
            if (boardSize.isEmpty())
                boardSize = rect.size();
            // The same longer side gives the same board, whichever way the photo stands.
            EXPECT_NEAR(rect.width(), boardSize.width(), 1);
            EXPECT_NEAR(rect.height(), boardSize.height(), 1);
            EXPECT_EQ(rect.left() == 0, c.left);
            EXPECT_EQ(rect.right() + 1 == size.width(), !c.left);
            EXPECT_EQ(rect.top() == 0, c.top);
            EXPECT_EQ(rect.bottom() + 1 == size.height(), !c.top);
            // The white board covers exactly that rectangle; the rest of the photo is untouched.
            EXPECT_TRUE(DrawnExactlyInside(image, rect));
        }
    }
    // A 21-point board at a longer side of 4000 is about four times its size at 1024.
    QImage small = Photo(1024, 768);
    definition.SetCorner(0);
    const QRect smallRect = DrawBoardOnImage(small, definition);
    EXPECT_NEAR(double(boardSize.width()) / smallRect.width(), 4000.0 / 1024, 0.25);
    EXPECT_NEAR(double(boardSize.height()) / smallRect.height(), 4000.0 / 1024, 0.25);
}

TEST(DrawBoardOnImage, KoreanTextFindsGlyphsAndAMissingFaceStillDraws) {
    // The board face has no Hangul; the text engine falls back to the installed Korean font.
    for (const QString& face : {QStringLiteral("Arial"), QStringLiteral("No Such Face 123")}) {
        SCOPED_TRACE(face.toStdString());
        QTextLayout layout(QStringLiteral("공사명 Site 01"), PhotoBoardFont(face, 42));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 index : run.glyphIndexes()) {
                EXPECT_NE(index, 0u) << run.rawFont().familyName().toStdString(); // no blank box
                ++glyphs;
            }
        }
        EXPECT_EQ(glyphs, 11);

        BoardDefinition definition = DefaultBoard();
        definition.fontName = face;
        definition.colorMode = 2; // only text: any dark pixel is a glyph
        QImage image = Photo(1024, 768);
        const QRect rect = DrawBoardOnImage(image, definition, QString());
        int dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 40 ? 1 : 0;
        }
        EXPECT_GT(dark, 500);
    }
}

TEST(DrawBoardOnImage, ImageCellsAreReadUprightFromTheWorkFolder) {
    Sandbox sandbox;
    // Stored 200 x 100 with orientation 6: upright it stands 100 x 200.
    ASSERT_TRUE(PhotoMaker::WriteJpeg(sandbox.WorkFolder() + QStringLiteral("/pic.jpg"), 200, 100,
                                      QColor(220, 30, 30), 6));
    BoardDefinition definition;
    ASSERT_TRUE(LoadDefinition(
        definition, QStringLiteral("table(1,1)\n1,1,1,1,8\npic.jpg\n2//4x4\n"), false, true));
    QImage image = Photo(1024, 768);
    const QRect rect = DrawBoardOnImage(image, definition);
    QRect red;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80)
                red |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(red.isEmpty());
    EXPECT_NEAR(double(red.height()) / red.width(), 2.0, 0.1);
    EXPECT_NEAR(red.center().x(), rect.center().x(), 2);
}
