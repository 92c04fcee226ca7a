// The board window: creation, resize, mouse and key events forwarded to the board, and the
// off-screen painting shown on screen.
#include "board/BoardFixtures.h"

#include "board/BoardColors.h"
#include "board/widget/CBoardWnd.h"
#include "support/Sandbox.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct BoardWindow {
    BoardWindow() : wnd(&events) {
        wnd.resize(420, 320);
        wnd.show();
        wnd.Model().LoadDefinition(GridText(2, 2), false, true);
        wnd.Model().Refit(false);
    }
    // The widget point at a cell's centre (the client area starts inside the sunken edge).
    QPoint At(int row, int column) const {
        const QPointF centre = Centre(wnd.Model(), CellAt(wnd.Model(), row, column));
        return centre.toPoint() + wnd.contentsRect().topLeft();
    }
    Sandbox sandbox;
    RecordingEvents events;
    CBoardWnd wnd;
};

bool IsOrange(QRgb p) {
    return std::abs(qRed(p) - 251) < 8 && std::abs(qGreen(p) - 155) < 8 &&
           std::abs(qBlue(p) - 39) < 8;
}

} // namespace

TEST(BoardWnd, CreationAndResize) {
    BoardWindow board;
    CBoardWnd& wnd = board.wnd;
    EXPECT_EQ(wnd.objectName(), QStringLiteral("Board"));
    EXPECT_EQ(wnd.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(wnd.cursor().shape(), Qt::ArrowCursor);
    const QSize client = wnd.contentsRect().size();
    EXPECT_LT(client.width(), 420);
    EXPECT_EQ(wnd.Model().ClientWidth(), client.width());
    EXPECT_EQ(wnd.Model().ClientHeight(), client.height());
    wnd.resize(300, 200);
    EXPECT_EQ(wnd.Model().ClientWidth(), wnd.contentsRect().width());
    EXPECT_EQ(wnd.Model().ClientHeight(), wnd.contentsRect().height());
    // A resize lays out again at the same font, centred in the new size.
    EXPECT_NEAR(wnd.Model().OriginX() * 2 + wnd.Model().Layout().width, wnd.contentsRect().width(),
                0.01);
    // The built-in picture is there for the image panel.
    EXPECT_FALSE(wnd.BoardImage(QStringLiteral("@default")).isNull());
    EXPECT_TRUE(wnd.BoardImage(QStringLiteral("missing.jpg")).isNull());
}

TEST(BoardWnd, ClicksAndTabsReachTheBoardAndItsOwner) {
    BoardWindow board;
    CBoardWnd& wnd = board.wnd;
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, board.At(0, 1));
    EXPECT_EQ(wnd.Model().CurrentCell(), CellAt(wnd.Model(), 0, 1));
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, board.At(1, 0));
    EXPECT_EQ(wnd.Model().CurrentCell(), CellAt(wnd.Model(), 1, 0));
    QTest::keyClick(&wnd, Qt::Key_Tab);
    EXPECT_EQ(wnd.Model().CurrentCell(), CellAt(wnd.Model(), 1, 1));
    QTest::keyClick(&wnd, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(wnd.Model().CurrentCell(), CellAt(wnd.Model(), 1, 0));
    QTest::mouseClick(&wnd, Qt::RightButton, {}, board.At(1, 0));
    EXPECT_FALSE(wnd.Model().CurrentCell());
    const std::vector<std::string> expected = {"edit 0:1",       "leave 0:1 stay", "edit 1:0",
                                               "leave 1:0 stay", "edit 1:1",       "leave 1:1 stay",
                                               "edit 1:0",       "leave 1:0 close"};
    EXPECT_EQ(board.events.log, expected);
}

TEST(BoardWnd, DragAndDoubleClickInArrangeMode) {
    BoardWindow board;
    CBoardWnd& wnd = board.wnd;
    wnd.Model().SetArrangeMode(true);
    int dialogs = 0;
    wnd.Model().itemSettingsDialogHook = [&](const ItemSettings&) -> std::optional<ItemSettings> {
        ++dialogs;
        return std::nullopt;
    };
    // A rubber band from the first cell to the last selects the whole board.
    QTest::mousePress(&wnd, Qt::LeftButton, {}, board.At(0, 0));
    // A move with the left button held (QTest's own moves carry no buttons).
    QMouseEvent move(QEvent::MouseMove, board.At(1, 1), wnd.mapToGlobal(board.At(1, 1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &move);
    EXPECT_EQ(wnd.Model().Selection().size(), 4u);
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, board.At(1, 1));
    EXPECT_TRUE(wnd.Model().Selection().empty()); // a click over the whole board clears it
    // A double click as the platform delivers it: press, release, double click, release. The
    // first click selects the cell, the double click opens the item settings.
    const QPoint at = board.At(0, 0);
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, at);
    EXPECT_EQ(wnd.Model().Selection().size(), 1u);
    QMouseEvent dclick(QEvent::MouseButtonDblClick, at, wnd.mapToGlobal(at), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &dclick);
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, at);
    EXPECT_EQ(dialogs, 1);
}

TEST(BoardWnd, PaintsTheBoardCentredWithTheCurrentCell) {
    BoardWindow board;
    CBoardWnd& wnd = board.wnd;
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, board.At(0, 1));
    const QImage shot = wnd.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), wnd.size());
    // What the window shows is the off-screen rendering of its client area.
    const QRect client = wnd.contentsRect();
    EXPECT_EQ(shot.copy(client), wnd.RenderClient());
    // The board (white, orange, black) is centred in the grey client area.
    QRect board_box;
    for (int y = client.top(); y <= client.bottom(); ++y) {
        for (int x = client.left(); x <= client.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) != 128 || qGreen(p) != 128 || qBlue(p) != 128)
                board_box |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(board_box.isEmpty());
    EXPECT_NEAR(board_box.left() - client.left(), client.right() - board_box.right(), 2);
    EXPECT_NEAR(board_box.top() - client.top(), client.bottom() - board_box.bottom(), 2);
    // The clicked cell is the current cell, filled orange.
    const QPoint at = board.At(0, 1);
    EXPECT_TRUE(IsOrange(shot.pixel(at.x(), board_box.top() + 3)));
    EXPECT_FALSE(IsOrange(shot.pixel(board.At(0, 0).x(), board_box.top() + 3)));
}
