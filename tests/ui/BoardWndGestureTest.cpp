// The board window turns real mouse and key events into the board's gestures: clicks, the
// rubber band, row drags, Tab walking and the item settings dialog on a double click.
#include "app/DefaultBoardContents.h"
#include "board/BoardFixtures.h"
#include "board/BoardMessages.h"
#include "board/widget/CBoardWnd.h"
#include "support/Sandbox.h"
#include "support/ScriptedPrompter.h"
#include "support/WhenModal.h"
#include "ui/CItemSetDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

namespace {

// Keeps the cell handles it is given, besides the log, to show they stay usable.
class KeepingEvents final : public BoardEvents {
public:
    void OnEditCell(CellRef cell) override {
        log.OnEditCell(cell);
        kept.push_back(cell);
    }
    void OnPickCell(CellRef cell) override { log.OnPickCell(cell); }
    void OnPickOutside() override { log.OnPickOutside(); }
    void OnLeaveCell(CellRef cell, bool close) override { log.OnLeaveCell(cell, close); }
    void OnSelectCells(std::vector<CellRef> cells) override { log.OnSelectCells(cells); }

    RecordingEvents log;
    std::vector<CellRef> kept;
};

class BoardWndGestures : public testing::Test {
protected:
    void SetUp() override {
        wnd.resize(640, 320);
        wnd.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
        ASSERT_TRUE(Board().LoadDefinition(DefaultBoardContents(), false, true));
        Board().Refit(false);
        ASSERT_EQ(Board().Layout().rows, 5);
        ASSERT_EQ(Board().Layout().columns, 2);
    }

    BoardModel& Board() { return wnd.Model(); }
    Strings& Log() { return events.log.log; }

    // Widget point of a client point: the client area lies inside the window's sunken edge.
    QPoint ToWidget(QPointF client) const {
        const QPointF p = client + QPointF(wnd.contentsRect().topLeft());
        return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
    }
    QPoint At(int row, int column) {
        const CellRef cell = CellAt(Board(), row, column);
        EXPECT_TRUE(cell) << row << "," << column;
        return cell ? ToWidget(Centre(Board(), cell)) : QPoint();
    }
    // The last pixel inside a cell's bottom-right corner.
    QPoint InsideBottomRight(int row, int column) {
        const CellRef cell = CellAt(Board(), row, column);
        const double right = Board().OriginX() + cell->x + cell->width;
        const double bottom = Board().OriginY() + cell->y + cell->height;
        return ToWidget({std::ceil(right) - 1, std::ceil(bottom) - 1});
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(&wnd, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(&wnd, from + (to - from) * i / 4);
        QTest::mouseRelease(&wnd, Qt::LeftButton, {}, to);
    }
    void DoubleClick(QPoint at) {
        QTest::mouseClick(&wnd, Qt::LeftButton, {}, at);
        QTest::mouseDClick(&wnd, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&wnd, Qt::LeftButton, {}, at);
    }
    QString Text(int row, int column) {
        const CellRef cell = CellAt(Board(), row, column);
        return cell ? cell->item->text : QStringLiteral("<none>");
    }

    Sandbox sandbox;
    ScriptedPrompter prompter;
    KeepingEvents events;
    CBoardWnd wnd{&events, nullptr, &prompter};
};

} // namespace

TEST_F(BoardWndGestures, ClickMakesTheCellCurrentAndHandsOverACountedHandle) {
    const CellRef cell = CellAt(Board(), 1, 1);
    QTest::mousePress(&wnd, Qt::LeftButton, {}, At(1, 1));
    EXPECT_EQ(Board().CurrentCell(), cell);
    EXPECT_TRUE(Log().empty()) << "the owner hears of the cell only at the release";
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, At(1, 1));
    EXPECT_EQ(Log(), (Strings{"edit 1:1"}));
    ASSERT_EQ(events.kept.size(), 1u);
    EXPECT_EQ(events.kept[0], cell);

    // The owner's copy outlives the layout that made it.
    const QString text = cell->item->text;
    Board().Refit(true);
    EXPECT_NE(CellAt(Board(), 1, 1), events.kept[0]);
    EXPECT_EQ(events.kept[0].use_count(), 2); // the owner's copy and ours
    EXPECT_EQ(events.kept[0]->item->text, text);

    // Mouse positions count from the client area inside the sunken edge: the last pixel of a
    // cell still hits that cell.
    Log().clear();
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, InsideBottomRight(0, 0));
    EXPECT_EQ(Log(), (Strings{"edit 0:0"}));
    Log().clear();
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, QPoint(3, 3)); // grey area outside the board
    EXPECT_EQ(Log(), (Strings{"leave 0:0 close"}));
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, At(2, 1));
    Log().clear();
    QTest::mouseClick(&wnd, Qt::RightButton, {}, At(3, 1));
    EXPECT_EQ(Log(), (Strings{"leave 2:1 close"}));
    EXPECT_FALSE(Board().CurrentCell());
}

TEST_F(BoardWndGestures, RubberBandSelectsInArrangeMode) {
    Board().SetArrangeMode(true);
    Drag(At(0, 0), At(1, 1));
    EXPECT_EQ(Log(), (Strings{"select 0:0 0:1 1:0 1:1"}));
    EXPECT_EQ(Board().Selection().size(), 4u);

    // Banding the whole board, upwards from a cell outside the selection, clears the
    // selection instead of reporting it.
    Log().clear();
    Drag(At(4, 1), At(0, 0));
    EXPECT_EQ(Log(), (Strings{"leave 0:0 stay"})) << "the band's first cell was current";
    EXPECT_TRUE(Board().Selection().empty());
}

TEST_F(BoardWndGestures, RowDragMovesTheRows) {
    Board().SetArrangeMode(true);
    const QString row1 = Text(1, 0), row2 = Text(2, 0), row3 = Text(3, 0), row4 = Text(4, 0);
    Drag(At(1, 0), At(2, 1));
    ASSERT_EQ(Board().Selection().size(), 4u);

    // Press on the selection and drag it below the last row.
    const QPoint from = At(2, 1);
    const QPoint bottom = ToWidget({Board().OriginX() + Board().Layout().width / 2,
                                    Board().OriginY() + Board().Layout().height});
    QTest::mousePress(&wnd, Qt::LeftButton, {}, from);
    EXPECT_TRUE(Board().Dragging());
    QTest::mouseMove(&wnd, (from + bottom) / 2);
    QTest::mouseMove(&wnd, bottom);
    EXPECT_EQ(Board().DragKind(), BoardModel::DragRows);
    EXPECT_EQ(Board().DropBoundary(), 5);
    EXPECT_TRUE(Board().InsertionBandVisible());
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, bottom);

    EXPECT_FALSE(Board().Dragging());
    EXPECT_EQ(Text(1, 0), row3);
    EXPECT_EQ(Text(2, 0), row4);
    EXPECT_EQ(Text(3, 0), row1);
    EXPECT_EQ(Text(4, 0), row2);
    EXPECT_EQ(Board().Selection().size(), 4u) << "the moved rows stay selected";
}

TEST_F(BoardWndGestures, TabAndShiftTabWrapAround) {
    wnd.setFocus();
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, At(4, 1));
    Log().clear();
    QTest::keyClick(&wnd, Qt::Key_Tab);
    EXPECT_EQ(Log(), (Strings{"leave 4:1 stay", "edit 0:0"}));
    EXPECT_EQ(Board().CurrentCell(), CellAt(Board(), 0, 0));

    Log().clear();
    QTest::keyClick(&wnd, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Log(), (Strings{"leave 0:0 stay", "edit 4:1"}));
    QTest::keyClick(&wnd, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Board().CurrentCell(), CellAt(Board(), 4, 0));
    EXPECT_TRUE(wnd.hasFocus()) << "Tab walks the cells, not the focus chain";
}

TEST_F(BoardWndGestures, DoubleClickInArrangeModeOpensTheSettingsThroughTheHook) {
    std::vector<ItemSettings> opened;
    Board().itemSettingsDialogHook = [&](const ItemSettings& initial) {
        opened.push_back(initial);
        return std::optional<ItemSettings>(ItemSettings{5, 0, 1, 2});
    };
    // Fill-in mode: no selection, so a double click opens nothing.
    DoubleClick(At(2, 1));
    EXPECT_TRUE(opened.empty());

    Board().SetArrangeMode(true);
    DoubleClick(At(2, 1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, 0);
    EXPECT_EQ(opened[0].rightBorder, 1);
    EXPECT_EQ(opened[0].bottomBorder, 1);
    EXPECT_EQ(opened[0].alignment, 0);
    const CellRef cell = CellAt(Board(), 2, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->item->kind, 5);
    EXPECT_EQ(cell->item->flags & (ItemFlags::RightBorder | ItemFlags::BottomBorder),
              ItemFlags::BottomBorder);
    EXPECT_TRUE(cell->item->flags & ItemFlags::AlignRight);
}

TEST_F(BoardWndGestures, TheWindowsOwnHookRunsTheItemSettingsDialog) {
    Board().SetArrangeMode(true);
    bool seen = false;
    WhenModal([&](QDialog* dialog) {
        seen = qobject_cast<CItemSetDlg*>(dialog) != nullptr;
        EXPECT_TRUE(dialog->findChild<QCheckBox*>("1112")->isEnabled());
        dialog->findChild<QRadioButton*>("1117")->click(); // GPS position
        dialog->findChild<QPushButton*>("1")->click();
    });
    DoubleClick(At(0, 1));
    EXPECT_TRUE(seen);
    EXPECT_EQ(CellAt(Board(), 0, 1)->item->kind, 3);

    // Two cells of different kinds: no kind chosen, both border boxes disabled, and "확인"
    // without a choice asks for one.
    Drag(At(3, 1), At(4, 1));
    ASSERT_EQ(Board().Selection().size(), 2u);
    bool disabled = false;
    WhenModal([&](QDialog* dialog) {
        disabled = !dialog->findChild<QCheckBox*>("1112")->isEnabled() &&
                   !dialog->findChild<QCheckBox*>("1113")->isEnabled();
        dialog->findChild<QPushButton*>("1")->click();
    });
    DoubleClick(At(4, 1));
    EXPECT_TRUE(disabled);
    EXPECT_EQ(prompter.messages, QStringList{BoardMessages::ChooseKind});
    EXPECT_EQ(CellAt(Board(), 3, 1)->item->kind, 0);
    EXPECT_EQ(CellAt(Board(), 4, 1)->item->kind, 1);
}
