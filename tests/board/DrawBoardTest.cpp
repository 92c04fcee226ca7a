// The board drawn in its window: centring, colour modes, highlights, text colours and
// alignment, image cells and the drag display, judged on the rendered pixels.
#include "BoardFixtures.h"
#include "DrawTestSupport.h"

#include "board/BoardColors.h"
#include "board/BoardImageCache.h"
#include "board/BoardModel.h"
#include "board/BoardPainter.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QColor kGrey = BoardColors::WindowBackground;

bool IsGrey(QRgb p) {
    return Near(p, kGrey, 3);
}
bool IsOrange(QRgb p) {
    return Near(p, BoardColors::Current, 6);
}
bool IsBluish(QRgb p) {
    return qBlue(p) > qRed(p) + 40;
}

// A solid red picture, 40 x 20.
QImage RedPicture() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// A board model measured with the real font, in a window of the given size.
struct WindowBoard {
    WindowBoard(const QString& text, int width, int height, BoardImageLoader loader = {})
        : model(std::make_unique<BoardModel>()), images(std::move(loader)), w(width), h(height) {
        model->SetClientSize(static_cast<float>(width), static_cast<float>(height));
        EXPECT_TRUE(model->LoadDefinition(text, false, true));
        model->Refit(false);
    }
    QImage Render() {
        BoardPainter painter(*model, images, QStringLiteral("/images"));
        return painter.RenderArea(QRect(0, 0, w, h));
    }
    QRect Box(const CellRef& cell) const {
        const int left = static_cast<int>(cell->x + model->OriginX());
        const int top = static_cast<int>(cell->y + model->OriginY());
        const int right = static_cast<int>(cell->x + cell->width + model->OriginX());
        const int bottom = static_cast<int>(cell->y + cell->height + model->OriginY());
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    std::unique_ptr<BoardModel> model;
    BoardImageCache images;
    int w, h;
};

} // namespace

TEST(DrawBoard, CentredWithColourModeBackgroundsAndLines) {
    struct Case {
        int mode;
        bool whiteFill;
        bool lines;
    } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WindowBoard board(GridText(2, 2), 400, 300);
        board.model->Definition().colorMode = c.mode;
        const QImage image = board.Render();
        const TableLayout& layout = board.model->Layout();
        const int left = static_cast<int>(board.model->OriginX());
        const int top = static_cast<int>(board.model->OriginY());
        EXPECT_TRUE(IsGrey(image.pixel(0, 0)));
        EXPECT_TRUE(IsGrey(image.pixel(399, 299)));
        // Centred: the margins left and right (and above and below) of what was drawn match,
        // and nothing is drawn outside the board.
        const QRect drawn = PixelBox(image, image.rect(), [](QRgb p) { return !IsGrey(p); });
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_NEAR(drawn.left(), 399 - drawn.right(), 2);
        EXPECT_NEAR(drawn.top(), 299 - drawn.bottom(), 2);
        EXPECT_GE(drawn.left(), left);
        EXPECT_GE(drawn.top(), top);
        EXPECT_LE(drawn.right(), left + layout.width + 1);
        EXPECT_LE(drawn.bottom(), top + layout.height + 1);

        const QRect cell = board.Box(CellAt(*board.model, 0, 0));
        const QRgb inside = image.pixel(cell.left() + 2, cell.top() + 2);
        EXPECT_EQ(IsWhite(inside), c.whiteFill);
        EXPECT_EQ(IsGrey(inside), !c.whiteFill);
        // Top edge, left edge, and the cell's right and bottom borders (flags 7).
        const int topInk = CountPixels(image, QRect(cell.left(), top, cell.width(), 1), IsInk);
        const int leftInk = CountPixels(image, QRect(left, cell.top(), 1, cell.height()), IsInk);
        const int rightInk = CountPixels(image, QRect(cell.right() + 1, cell.top(), 1, 4), IsInk);
        const int bottomInk = CountPixels(image, QRect(cell.left(), cell.bottom(), 4, 1), IsInk);
        if (c.lines) {
            EXPECT_EQ(topInk, cell.width());
            EXPECT_EQ(leftInk, cell.height());
            EXPECT_EQ(rightInk, 4);
            EXPECT_EQ(bottomInk, 4);
        } else {
            EXPECT_EQ(topInk + leftInk + rightInk + bottomInk, 0);
        }
    }
}

TEST(DrawBoard, HighlightsAndNameColours) {
    WindowBoard board(GridText(2, 2), 400, 300);
    BoardModel& model = *board.model;
    model.SetNameCells(1, 3); // folder name r0c1 in red, file name r1c1 in blue
    const CellRef a = CellAt(model, 0, 0), b = CellAt(model, 1, 0);
    model.SetCurrentCell(a);
    QImage image = board.Render();
    auto corner = [&](const CellRef& cell) {
        const QRect r = board.Box(cell);
        return image.pixel(r.left() + 2, r.top() + 2);
    };
    EXPECT_TRUE(IsOrange(corner(a)));
    EXPECT_TRUE(IsWhite(corner(b)));
    auto reddish = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80; };
    auto bluish = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 80; };
    EXPECT_GT(CountPixels(image, board.Box(CellAt(model, 0, 1)), reddish), 5);
    EXPECT_EQ(CountPixels(image, board.Box(CellAt(model, 0, 1)), bluish), 0);
    EXPECT_GT(CountPixels(image, board.Box(CellAt(model, 1, 1)), bluish), 5);
    EXPECT_EQ(CountPixels(image, board.Box(a), reddish), 0);

    // With a selection the selected cells are highlighted, not the current one.
    model.SetSelection({b});
    image = board.Render();
    EXPECT_TRUE(IsWhite(corner(a)));
    EXPECT_TRUE(IsOrange(corner(b)));

    // Reference mode: the hovered cell, and a tag with the cell's name on every other text
    // cell but the current one.
    model.SetSelection({});
    model.SetReferenceMode(true);
    model.SetHoveredCell(b);
    image = board.Render();
    EXPECT_TRUE(Near(corner(b), BoardColors::Hovered, 6));
    const CellRef tagged = CellAt(model, 0, 1);
    const QRect t = board.Box(tagged);
    const int offset = static_cast<int>(0.2f * model.CurrentFontSize());
    EXPECT_TRUE(IsInk(image.pixel(t.left() + offset, t.top() + offset))); // the tag's frame
    EXPECT_GT(CountPixels(image, t, IsOrange), 10);
    const QRect current = board.Box(a); // the current cell has no tag
    EXPECT_TRUE(IsOrange(image.pixel(current.left() + offset, current.top() + offset)));
}

TEST(DrawBoard, TextAlignmentFollowsTheFlags) {
    // A wide first row makes the second row's cells wider than their text.
    const QString text = QStringLiteral("table(2,1)\n1,1,1,1,4\na fairly long line of text\n0\n"
                                        "2,1,1,1,%1\nab\n0\n");
    struct Case {
        int flags;
        const char* where;
    } cases[] = {{4, "left"}, {8, "centre"}, {16, "right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        WindowBoard board(text.arg(c.flags), 600, 200);
        board.model->Definition().colorMode = 2; // no lines: all ink is text
        const QImage image = board.Render();
        const CellRef cell = CellAt(*board.model, 1, 0);
        const QRect box = board.Box(cell);
        const QRect ink = PixelBox(image, box, IsInk);
        ASSERT_FALSE(ink.isEmpty());
        const float d = 0.3f * board.model->CurrentFontSize();
        const int middle = box.center().x();
        if (c.flags == 4)
            EXPECT_NEAR(ink.left(), box.left() + d, 3);
        else if (c.flags == 16)
            EXPECT_NEAR(ink.right(), box.right() + 1 - d, 3);
        else
            EXPECT_NEAR(ink.center().x(), middle, 3);
    }
}

TEST(DrawBoard, ImageCellsAreCentredAndMissingFilesRetried) {
    int loads = 0;
    bool available = false;
    QStringList paths;
    auto loader = [&](const QString& path) {
        ++loads;
        paths << path;
        return available ? RedPicture() : QImage();
    };
    // A tall image cell: the 2:1 picture is fitted to the width and centred vertically.
    WindowBoard board(QStringLiteral("table(1,2)\n1,1,1,1,4\nlabel\n0\n"
                                     "1,2,1,1,4\npic.png\n2//3x5\n"),
                      500, 400, loader);
    board.model->Definition().colorMode = 2;
    const QRect box = board.Box(CellAt(*board.model, 0, 1));
    auto isRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };

    QImage image = board.Render();
    EXPECT_EQ(CountPixels(image, box, isRed), 0); // missing: the cell stays empty
    board.Render();
    EXPECT_EQ(loads, 2); // and the next draw tries again
    EXPECT_EQ(paths.value(0), QStringLiteral("/images/pic.png"));

    available = true;
    image = board.Render();
    board.Render();
    EXPECT_EQ(loads, 3); // loaded once, then kept
    const QRect red = PixelBox(image, box, isRed);
    ASSERT_FALSE(red.isEmpty());
    EXPECT_NEAR(red.center().x(), box.center().x(), 1.5);
    EXPECT_NEAR(red.center().y(), box.center().y(), 1.5);
    EXPECT_NEAR(red.width(), box.width() - 4, 1.5); // the cell less the image margin
    EXPECT_NEAR(red.height(), (box.width() - 4) / 2.0, 1.5);
}

TEST(DrawBoard, BuiltInPictureByExactNameInTheWindow) {
    int loads = 0;
    auto loader = [&](const QString&) {
        ++loads;
        return QImage();
    };
    struct Case {
        const char* name;
        bool builtIn;
    } cases[] = {{"@default", true}, {"@DEFAULT", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loads = 0;
        WindowBoard board(QStringLiteral("table(1,1)\n1,1,1,1,8\n%1\n2//3x3\n").arg(c.name), 300,
                          300, loader);
        const QImage image = board.Render();
        const QRect box = board.Box(board.model->Layout().cells.front());
        EXPECT_EQ(CountPixels(image, box, IsBluish) > 20, c.builtIn);
        EXPECT_EQ(loads, c.builtIn ? 0 : 1);
    }
}

TEST(DrawBoard, RowDragShowsDraggedCellsAndInsertionBand) {
    WindowBoard board(GridText(3, 1), 300, 400);
    BoardModel& model = *board.model;
    model.SetArrangeMode(true);
    const CellRef first = CellAt(model, 0, 0);
    // Pressed near the cell's top, so the dragged copy hangs below the mouse and leaves the
    // band above it in view.
    const QPointF press(Centre(model, first).x(), model.OriginY() + first->y + 3);
    model.LeftButtonDown(press.x(), press.y()); // selects the row
    model.LeftButtonUp(press.x(), press.y());
    model.LeftButtonDown(press.x(), press.y()); // starts the drag
    const float bottom = model.OriginY() + model.Layout().height;
    model.MouseMove(press.x() + 30, bottom - 2); // towards the last grid line
    ASSERT_TRUE(model.Dragging());
    ASSERT_EQ(model.DragKind(), BoardModel::DragRows);
    ASSERT_TRUE(model.InsertionBandVisible());
    ASSERT_EQ(model.DropBoundary(), 3);

    const QImage image = board.Render();
    // The dragged row follows the mouse vertically only (a row drag ignores dx).
    const float dy = bottom - 2 - press.y();
    const QRect moved = board.Box(first).translated(0, static_cast<int>(dy));
    const QRgb dragged = image.pixel(moved.left() + 3, moved.top() + 12);
    EXPECT_GT(qRed(dragged), qBlue(dragged) + 40); // orange over the board
    // The band lies just above the last line (boundary = row count), across the board.
    const int line = static_cast<int>(model.DropLineCoordinate());
    const int left = static_cast<int>(model.OriginX());
    const int right = static_cast<int>(model.OriginRight());
    EXPECT_TRUE(IsBluish(image.pixel(left + 2, line - 8)));
    EXPECT_TRUE(IsBluish(image.pixel(right - 2, line - 10)));
    EXPECT_FALSE(IsBluish(image.pixel(left + 2, line - 20))); // 2k = 12 pixels high
    EXPECT_FALSE(IsBluish(image.pixel(left - 2, line - 8)));  // across the board only
}

TEST(DrawBoard, PruneKeepsOnlyPicturesOfImageCells) {
    BoardImageCache cache([](const QString&) { return RedPicture(); });
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_FALSE(cache.Image(QString::fromLatin1(name), QStringLiteral("/images")).isNull());
    // b.jpg is named by a text cell only; c.jpg by no cell.
    WindowBoard board(QStringLiteral("table(1,2)\n1,1,1,1,8\na.jpg\n2//1x1\n"
                                     "1,2,1,1,4\nb.jpg\n0\n"),
                      300, 200);
    cache.Prune(board.model->Layout());
    EXPECT_TRUE(cache.Contains(QStringLiteral("a.jpg")));
    EXPECT_FALSE(cache.Contains(QStringLiteral("b.jpg")));
    EXPECT_FALSE(cache.Contains(QStringLiteral("c.jpg")));
    EXPECT_EQ(cache.Size(), 1u);
}
