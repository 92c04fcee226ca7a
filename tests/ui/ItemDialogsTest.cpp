// The item dialogs: controls found by their ids, their texts and states, and the answers they
// give back.
#include "app/DefaultBoardContents.h"
#include "board/BoardFixtures.h"
#include "support/ScriptedPrompter.h"
#include "support/WhenModal.h"
#include "ui/CItemAddDlg.h"
#include "ui/CItemDelDlg.h"
#include "ui/CItemSetDlg.h"
#include "ui/DialogUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Looks up a child by the object name that holds its decimal id, searching nested children too,
// and returns null when no child of type T has that name, so callers assert before dereferencing.
template <typename T> T* Control(QWidget& dialog, int id) {
    return dialog.findChild<T*>(QString::number(id));
}

// One expected control: its numeric id and its text, written as UTF-8 and compared through
// QString::fromUtf8.
struct ControlCase {
    int id;
    const char* text;
};

// Each control of a dialog exists under its id with its text, lies inside the dialog and shows
// its whole text.
template <typename T>
void ExpectControls(QDialog& dialog, std::initializer_list<ControlCase> cases) {
    // A failed ASSERT_NE returns from this helper, so the cases after a missing control in the
    // same call go unchecked.
    for (const ControlCase& c : cases) {
        T* control = Control<T>(dialog, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->text(), QString::fromUtf8(c.text)) << c.id;
        EXPECT_TRUE(dialog.rect().contains(control->geometry())) << c.id;
        // The sizes the template leaves open are wide enough for the Korean texts.
        EXPECT_LE(control->sizeHint().width(), control->width()) << c.id;
    }
}

} // namespace

// The dialog font must be 10 points, and the family Qt actually resolves must be one of the
// families the font asks for.
TEST(DialogUnits, ConvertWithTheDialogFontAsTemplatesExpect) {
    const QFont font = DialogUnits::DialogFont();
    EXPECT_EQ(font.pointSize(), 10);
    // The Korean stand-in is what the dialogs really get where "굴림체" is missing.
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(font.families().contains(family)) << family.toStdString();

    const DialogUnits du(font);
    // BaseY is expected to exceed BaseX because the dialog font is taller than it is wide.
    EXPECT_GT(du.BaseX(), 3);
    EXPECT_GT(du.BaseY(), du.BaseX());
    // X(4) equals BaseX and Y(8) equals BaseY, so one horizontal unit is a quarter of BaseX and
    // one vertical unit is an eighth of BaseY. For example, with BaseX 7, X(400) must come to
    // exactly 700 with no rounding drift.
    EXPECT_EQ(du.X(4), du.BaseX());
    EXPECT_EQ(du.Y(8), du.BaseY());
    EXPECT_EQ(du.X(400), 100 * du.BaseX());
    // Neighbouring template rectangles meet without gap or overlap after rounding.
    for (int x = 0; x < 40; ++x) {
        const QRect left = du.Rect(x, x, 7, 3);
        const QRect right = du.Rect(x + 7, x + 3, 5, 5);
        EXPECT_EQ(left.right() + 1, right.left()) << x;
        EXPECT_EQ(left.bottom() + 1, right.top()) << x;
    }
}

// The add dialog is 161 by 148 dialog units. Its kind radios run from id 1056 to 1061, the
// use-label box is 1071, and OK and Cancel are ids 1 and 2.
TEST(ItemAddDlg, ControlsByIdAndCaption) {
    CItemAddDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "항목 추가");
    EXPECT_EQ(dialog.size(), DialogUnits(dialog.font()).Size(161, 148));
    ExpectControls<QRadioButton>(dialog, {{1056, "문자열"},
                                          {1057, "날짜"},
                                          {1058, "이미지"},
                                          {1059, "GPS 위치"},
                                          {1060, "계산식"},
                                          {1061, "숫자"}});
    ExpectControls<QCheckBox>(dialog, {{1071, "사용"}});
    ExpectControls<QPushButton>(dialog, {{1, "확인"}, {2, "취소"}});
    // The edit starts empty, so only its presence is checked here, not its text.
    ASSERT_NE(Control<QLineEdit>(dialog, 1055), nullptr);
    // Opens as the caller starts it: a text item with its label in use.
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1056)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1071)->isChecked());
    EXPECT_TRUE(Control<QLineEdit>(dialog, 1055)->isEnabled());
    // As the default button, OK is what Enter triggers.
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isDefault());
}

// LoadedBoard can come back empty, so it is asserted before use. The row count is kept so the rows
// added later can be found by index.
TEST(ItemAddDlg, UseLabelEnablesTheEditAndDecidesWhatIsAdded) {
    auto board = LoadedBoard(DefaultBoardContents());
    ASSERT_TRUE(board);
    const int rows = board->Layout().rows;

    CItemAddDlg dialog;
    dialog.show();
    auto* use = Control<QCheckBox>(dialog, 1071);
    auto* edit = Control<QLineEdit>(dialog, 1055);
    edit->setText("비고");
    // Three clicks leave the box unchecked, and the edit's enabled state follows it each time.
    use->click();
    EXPECT_FALSE(edit->isEnabled());
    use->click();
    EXPECT_TRUE(edit->isEnabled());
    use->click();
    // Id 1061 is the sixth radio and Kind() answers 5, so kinds are zero-based in id order from
    // 1056.
    Control<QRadioButton>(dialog, 1061)->click();
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Kind(), 5);
    EXPECT_FALSE(dialog.UseLabel());

    // Without the label the new row is one number cell across the board; the typed text is not
    // used anywhere.
    dialog.AddTo(*board);
    ASSERT_EQ(board->Layout().rows, rows + 1);
    const CellRef added = CellAt(*board, rows, 0);
    ASSERT_TRUE(added);
    // The single number cell spans every column.
    EXPECT_EQ(added->colspan, board->Layout().columns);
    EXPECT_EQ(added->item->kind, 5);
    for (const CellRef& cell : board->Layout().cells)
        EXPECT_NE(cell->item->text, "비고");

    // With the label: a label cell and a value cell of the chosen kind.
    CItemAddDlg labelled(nullptr, 0, "비고", true);
    labelled.show();
    Control<QRadioButton>(labelled, 1057)->click();
    Control<QPushButton>(labelled, 1)->click();
    labelled.AddTo(*board);
    ASSERT_EQ(board->Layout().rows, rows + 2);
    EXPECT_EQ(CellAt(*board, rows + 1, 0)->item->text, "비고");
    // Radio 1057 gives kind 1, following the same zero-based order.
    EXPECT_EQ(CellAt(*board, rows + 1, 1)->item->kind, 1);
}

// Kind 3 checks radio 1059 (1056 + 3). After changes followed by Cancel, Kind() and Label() still
// answer the opening values, so the controls are read only on OK.
TEST(ItemAddDlg, CancelKeepsTheCallersValues) {
    CItemAddDlg dialog(nullptr, 3, "위치", true);
    dialog.show();
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1059)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(dialog, 1055)->text(), "위치");
    Control<QLineEdit>(dialog, 1055)->setText("다른 이름");
    Control<QRadioButton>(dialog, 1056)->click();
    Control<QPushButton>(dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.Kind(), 3);
    EXPECT_EQ(dialog.Label(), "위치");
}

// Each (row, label) pair becomes its own checkable list item with the row number in Qt::UserRole,
// so the two identical labels stay apart.
TEST(ItemDelDlg, RowsWithTheSameLabelAreToldApartByRowNumber) {
    ScriptedPrompter prompter;
    CItemDelDlg dialog({{0, "공사명"}, {2, "위   치"}, {4, "위   치"}}, nullptr, &prompter);
    EXPECT_EQ(dialog.windowTitle(), "항목 삭제");
    EXPECT_EQ(dialog.size(), DialogUnits(dialog.font()).Size(179, 127));
    ExpectControls<QPushButton>(dialog, {{1, "확인"}, {2, "취소"}});
    auto* list = Control<QListWidget>(dialog, 1059);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    const int rows[] = {0, 2, 4};
    const char* labels[] = {"공사명", "위   치", "위   치"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->item(i)->text(), QString::fromUtf8(labels[i]));
        EXPECT_EQ(list->item(i)->data(Qt::UserRole).toInt(), rows[i]);
        EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
        EXPECT_TRUE(list->item(i)->flags() & Qt::ItemIsUserCheckable);
    }

    dialog.show();
    // The items are ticked in the order 2, then 0. CheckedRows gives {0, 4}: stored row numbers in
    // list order, not list indices or tick order.
    list->item(2)->setCheckState(Qt::Checked);
    list->item(0)->setCheckState(Qt::Checked);
    Control<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CheckedRows(), (std::vector<int>{0, 4}));
    // No prompt appears when at least one row is ticked.
    EXPECT_TRUE(prompter.shown.isEmpty());
}

// OK with nothing ticked sends exactly one reminder through the prompter and leaves the dialog
// open and not accepted.
TEST(ItemDelDlg, NothingTickedShowsTheReminderAndStaysOpen) {
    ScriptedPrompter prompter;
    CItemDelDlg dialog({{1, "공   종"}, {3, "내   용"}}, nullptr, &prompter);
    dialog.show();
    auto* ok = Control<QPushButton>(dialog, 1);
    ok->click();
    EXPECT_EQ(prompter.messages, QStringList{"삭제할 항목을 체크하세요."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.CheckedRows().empty());

    // Ticking a row afterwards lets the same dialog close.
    Control<QListWidget>(dialog, 1059)->item(1)->setCheckState(Qt::Checked);
    ok->click();
    // The second OK closes the dialog and adds no further message.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.CheckedRows(), (std::vector<int>{3}));
    EXPECT_EQ(prompter.messages.size(), 1);
}

// The ItemSettings fields are kind, right border, bottom border and alignment. Kind radios are
// 1114 to 1119, alignment radios 1062 to 1064, and the right and bottom border boxes 1112 and
// 1113.
TEST(ItemSetDlg, ControlsByIdAndCaption) {
    CItemSetDlg dialog(ItemSettings{0, 1, 1, 0});
    EXPECT_EQ(dialog.windowTitle(), "항목 설정");
    EXPECT_EQ(dialog.size(), DialogUnits(dialog.font()).Size(161, 230));
    ExpectControls<QRadioButton>(dialog, {{1114, "문자열"},
                                          {1115, "날짜"},
                                          {1116, "이미지"},
                                          {1117, "GPS 위치"},
                                          {1118, "계산식"},
                                          {1119, "숫자"},
                                          {1062, "좌측"},
                                          {1063, "중앙"},
                                          {1064, "우측"}});
    ExpectControls<QCheckBox>(dialog, {{1112, "우측"}, {1113, "하단"}});
    ExpectControls<QPushButton>(dialog, {{1, "확인"}, {2, "취소"}});
}

namespace {

// Opening values, what the user does, and what "확인" answers.
struct SetCase {
    const char* name;
    ItemSettings opened;
    std::vector<int> clicks; // control ids clicked, in order
    // These are the expected enabled states of the right and bottom border boxes. In these cases
    // they are enabled exactly when the opening border value is not -1.
    bool rightEnabled, bottomEnabled;
    ItemSettings answer;
};

// Compares the four fields one by one, so the loop can print the full answer when it differs.
bool Same(const ItemSettings& a, const ItemSettings& b) {
    return a.kind == b.kind && a.rightBorder == b.rightBorder && a.bottomBorder == b.bottomBorder &&
           a.alignment == b.alignment;
}

} // namespace

TEST(ItemSetDlg, OpensWithTheKnownValuesAndAnswersThem) {
    // In "one cell, changed", {4,1,0,1} changes as follows: 1112 turns the right border from 1 to
    // 0, 1113 turns the bottom border from 0 to 1, 1115 picks kind 1 and 1064 picks alignment 2,
    // giving {1,0,1,2}. A value of -1 means no radio is checked and the box is unchecked, and -1
    // comes back unchanged unless a choice is made.
    const SetCase cases[] = {
        {"one cell, untouched", {4, 1, 0, 1}, {}, true, true, {4, 1, 0, 1}},
        {"one cell, changed", {4, 1, 0, 1}, {1112, 1113, 1115, 1064}, true, true, {1, 0, 1, 2}},
        {"several cells, untouched", {-1, -1, -1, -1}, {}, false, false, {-1, -1, -1, -1}},
        {"several cells, shared kind", {2, -1, -1, 0}, {}, false, false, {2, -1, -1, 0}},
        // A choice made in a group that opened with nothing chosen counts.
        {"several cells, kind chosen", {-1, -1, -1, -1}, {1119}, false, false, {5, -1, -1, -1}},
        {"several cells, alignment chosen", {0, -1, -1, -1}, {1063}, false, false, {0, -1, -1, 1}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        CItemSetDlg dialog(c.opened);
        dialog.show();
        // Radio 1114 + k is checked only when the opening kind is k, so -1 leaves all six
        // unchecked.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(Control<QRadioButton>(dialog, 1114 + k)->isChecked(), c.opened.kind == k);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(Control<QRadioButton>(dialog, 1062 + a)->isChecked(),
                      c.opened.alignment == a);
        EXPECT_EQ(Control<QCheckBox>(dialog, 1112)->isEnabled(), c.rightEnabled);
        EXPECT_EQ(Control<QCheckBox>(dialog, 1113)->isEnabled(), c.bottomEnabled);
        EXPECT_EQ(Control<QCheckBox>(dialog, 1112)->isChecked(), c.opened.rightBorder == 1);
        EXPECT_EQ(Control<QCheckBox>(dialog, 1113)->isChecked(), c.opened.bottomBorder == 1);
        for (int id : c.clicks)
            Control<QAbstractButton>(dialog, id)->click();
        Control<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const ItemSettings got = dialog.Settings();
        EXPECT_TRUE(Same(got, c.answer)) << got.kind << " " << got.rightBorder << " "
                                         << got.bottomBorder << " " << got.alignment;
    }
}

// Each lambda clicks radio 1116 (kind 2) and then Cancel or OK. Run answers empty on Cancel, and
// on OK it answers the opening settings with only the kind changed.
TEST(ItemSetDlg, RunAnswersOnlyWhenConfirmed) {
    WhenModal([](QDialog* dialog) {
        Control<QRadioButton>(*dialog, 1116)->click();
        Control<QPushButton>(*dialog, 2)->click();
    });
    EXPECT_FALSE(CItemSetDlg::Run(nullptr, ItemSettings{0, 1, 1, 0}));

    WhenModal([](QDialog* dialog) {
        Control<QRadioButton>(*dialog, 1116)->click();
        Control<QPushButton>(*dialog, 1)->click();
    });
    const std::optional<ItemSettings> chosen = CItemSetDlg::Run(nullptr, ItemSettings{0, 1, 1, 0});
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(Same(*chosen, ItemSettings{2, 1, 1, 0}));
}
