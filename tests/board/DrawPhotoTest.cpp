// The board drawn onto a photo canvas: placement, colour modes and their lines, white halos,
// left-aligned text and image cells from the image folder.
#include "DrawTestSupport.h"

#include "board/BoardLayout.h"
#include "board/BoardText.h"
#include "board/CanvasFontMeasurer.h"
#include "board/PhotoBoardPainter.h"

#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QColor kPhoto(110, 110, 110); // a plain grey photo: white and black both show on it

bool IsPhoto(QRgb p) {
    return Near(p, kPhoto, 3);
}
bool IsRed(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
bool IsBluish(QRgb p) {
    return qBlue(p) > qRed(p) + 40;
}

QImage RedPicture() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// A board drawn onto a grey canvas at board size s (the font follows s as on photos).
struct PhotoBoard {
    explicit PhotoBoard(const QString& text, int width = 600, int height = 400, float size = 24)
        : w(width), h(height), s(size) {
        EXPECT_TRUE(LoadDefinition(definition, text, false, true));
        font = QFont(QStringLiteral("Arial"));
        font.setPixelSize(static_cast<int>(s * 4 / 3));
    }
    QImage Draw(const BoardImageLoader& loader = {}) {
        CanvasFontMeasurer measurer(font);
        BuildLayout(definition, measurer, {definition.fontName, s}, s, layout);
        QImage canvas(w, h, QImage::Format_RGB32);
        canvas.fill(kPhoto);
        QPainter painter(&canvas);
        rect = DrawBoardOnCanvas(painter, font, definition, w, h, layout, s,
                                 QStringLiteral("/images"), loader);
        return canvas;
    }
    QRect Box(int index) const {
        const TableCell& c = *layout.cells.at(index);
        const int left = static_cast<int>(c.x + rect.left());
        const int top = static_cast<int>(c.y + rect.top());
        return QRect(left, top, static_cast<int>(c.width), static_cast<int>(c.height));
    }
    BoardDefinition definition;
    TableLayout layout;
    QFont font;
    QRect rect;
    int w, h;
    float s;
};

const QString kTwoCells = QStringLiteral("table(1,2)\n1,1,1,1,7\nname\n0\n1,2,1,1,7\nvalue\n0\n");

} // namespace

TEST(DrawPhoto, PlacementFromThePercentages) {
    struct Case {
        int corner;
        bool left, top;
    } cases[] = {{0, true, false}, {1, true, true}, {2, false, false}, {3, false, true}};
    for (const QSize size : {QSize(400, 300), QSize(300, 400)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << " corner " << c.corner);
            PhotoBoard board(kTwoCells, size.width(), size.height(), 12);
            board.definition.SetCorner(c.corner);
            const QImage image = board.Draw();
            const float bw = board.layout.width;
            const float bh = board.layout.height;
            ASSERT_GT(bw, 20);
            // Flush with the photo's edges on the corner's sides.
            if (c.left)
                EXPECT_EQ(board.rect.left(), 0);
            else
                EXPECT_EQ(board.rect.right() + 1, size.width());
            if (c.top)
                EXPECT_EQ(board.rect.top(), 0);
            else
                EXPECT_EQ(board.rect.bottom() + 1, size.height());
            EXPECT_NEAR(board.rect.width(), bw, 1);
            EXPECT_NEAR(board.rect.height(), bh, 1);
            // The white board is exactly there.
            const QRect white = PixelBox(image, image.rect(), [](QRgb p) { return !IsPhoto(p); });
            EXPECT_EQ(white, board.rect);
        }
    }
    PhotoBoard centre(kTwoCells, 400, 300, 12);
    centre.definition.horizontalPosition = 50;
    centre.definition.verticalPosition = 50;
    centre.Draw();
    EXPECT_NEAR(centre.rect.left(), (400 - centre.layout.width) / 2, 1);
    EXPECT_NEAR(centre.rect.top(), (300 - centre.layout.height) / 2, 1);
}

TEST(DrawPhoto, ColourModesLinesAndHalos) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        PhotoBoard board(kTwoCells);
        board.definition.horizontalPosition = 50;
        board.definition.verticalPosition = 50;
        board.definition.colorMode = mode;
        const QImage image = board.Draw();
        const QRect r = board.rect;
        const QRect first = board.Box(0);
        // A point on each line away from the text: the board's left edge, the first cell's
        // right border and its bottom border, found within a pixel of where the cell ends
        // (the cell's float edges are truncated on the canvas). Each with the direction
        // across the line.
        struct Line {
            QPoint at, across;
        } lines[] = {{QPoint(r.left(), r.top() + 3), QPoint(1, 0)},
                     {QPoint(first.right(), first.top() + 3), QPoint(1, 0)},
                     {QPoint(first.left() + 3, first.bottom()), QPoint(0, 1)}};
        const QRgb inside = image.pixel(first.left() + 3, first.top() + 3);
        // Halos: white around the black text in every mode.
        const int white = CountPixels(image, first, IsWhite);
        EXPECT_GT(CountPixels(image, first, IsInk), 20);
        EXPECT_GT(white, 20);
        for (const Line& line : lines) {
            std::vector<QRgb> across; // the line's pixel and its neighbours on either side
            for (int k = -2; k <= 2; ++k)
                across.push_back(image.pixel(line.at + k * line.across));
            const int inkCount =
                static_cast<int>(std::count_if(across.begin(), across.end(), IsInk));
            const auto black = std::find_if(across.begin() + 1, across.end() - 1, IsInk);
            switch (mode) {
            case 0:
                EXPECT_EQ(inkCount, 1); // one pixel wide, on white
                EXPECT_TRUE(IsWhite(inside));
                break;
            case 1:
                ASSERT_EQ(inkCount, 1);
                ASSERT_NE(black, across.end() - 1);
                EXPECT_TRUE(IsWhite(*(black - 1))); // white side lines
                EXPECT_TRUE(IsWhite(*(black + 1)));
                EXPECT_TRUE(IsPhoto(inside)); // no background
                break;
            default:
                EXPECT_EQ(inkCount, 0);
                EXPECT_TRUE(std::all_of(across.begin(), across.end(), IsPhoto));
                EXPECT_TRUE(IsPhoto(inside));
                break;
            }
        }
        if (mode == 2) {
            // Without lines, the top and bottom rows of the board are untouched.
            auto drawn = [](QRgb p) { return !IsPhoto(p); };
            EXPECT_EQ(CountPixels(image, QRect(r.left(), r.top(), r.width(), 2), drawn), 0);
            EXPECT_EQ(CountPixels(image, QRect(r.left(), r.bottom() - 1, r.width(), 2), drawn), 0);
        }
    }
}

TEST(DrawPhoto, TextIsAlwaysAlignedLeft) {
    const QString text = QStringLiteral("table(2,1)\n1,1,1,1,4\na fairly long line of text\n0\n"
                                        "2,1,1,1,%1\nab\n0\n");
    for (int flags : {4, 8, 16}) {
        SCOPED_TRACE(flags);
        PhotoBoard board(text.arg(flags));
        board.definition.colorMode = 2;
        const QImage image = board.Draw();
        const QRect box = board.Box(1);
        const QRect ink = PixelBox(image, box, IsInk);
        ASSERT_FALSE(ink.isEmpty());
        const int c = static_cast<int>(0.3f * board.s);
        EXPECT_NEAR(ink.left(), box.left() + c, 3);
        EXPECT_LT(ink.right(), box.center().x());
    }
}

TEST(DrawPhoto, ImageCellsFromTheImageFolder) {
    QStringList paths;
    bool available = false;
    auto loader = [&](const QString& path) {
        paths << path;
        return available ? RedPicture() : QImage();
    };
    // Two cells name the same file: it is read once per drawing.
    const QString text = QStringLiteral("table(1,3)\n1,1,1,1,4\nlabel\n0\n"
                                        "1,2,1,1,4\npic.jpg\n2//3x5\n1,3,1,1,4\npic.jpg\n2//2x2\n");
    PhotoBoard board(text);
    QImage image = board.Draw(loader);
    EXPECT_EQ(CountPixels(image, board.rect, IsRed), 0);                   // missing: empty cells
    EXPECT_EQ(paths, QStringList({"/images/pic.jpg", "/images/pic.jpg"})); // each cell tries
    available = true;
    image = board.Draw(loader); // the next drawing tries again; a loaded picture is kept
    EXPECT_EQ(paths.size(), 3);
    const QRect box = board.Box(1);
    const QRect red = PixelBox(image, box, IsRed);
    ASSERT_FALSE(red.isEmpty());
    EXPECT_NEAR(red.center().x(), box.center().x(), 1.5);
    EXPECT_NEAR(red.center().y(), box.center().y(), 1.5);
    EXPECT_NEAR(red.width(), box.width() - 4, 1.5);
    EXPECT_FALSE(PixelBox(image, board.Box(2), IsRed).isEmpty());
}

TEST(DrawPhoto, BuiltInPictureWithoutRegardToCaseAndNamesStayInTheFolder) {
    QStringList paths;
    auto loader = [&](const QString& path) {
        paths << path;
        return RedPicture();
    };
    struct Case {
        const char* name;
        bool builtIn;
        bool read;
    } cases[] = {
        {"@default", true, false},  {"@DEFAULT", true, false},  {"@Default", true, false},
        {"x.jpg", false, true},     {"../x.jpg", false, false}, {"/etc/x.jpg", false, false},
        {"a\\x.jpg", false, false}, {"..", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paths.clear();
        PhotoBoard board(QStringLiteral("table(1,1)\n1,1,1,1,8\n%1\n2//3x3\n").arg(c.name));
        const QImage image = board.Draw(loader);
        EXPECT_EQ(CountPixels(image, board.rect, IsBluish) > 20, c.builtIn);
        EXPECT_EQ(paths.size(), c.read ? 1 : 0);
        if (c.read) {
            EXPECT_EQ(paths.value(0), QStringLiteral("/images/") + c.name);
        }
    }
}

TEST(DrawPhoto, EmptyLayoutDrawsNothing) {
    PhotoBoard board(QStringLiteral("table(1,1)\n")); // no items
    const QImage image = board.Draw();
    EXPECT_TRUE(board.rect.isEmpty());
    EXPECT_EQ(CountPixels(image, image.rect(), [](QRgb p) { return !IsPhoto(p); }), 0);
}
