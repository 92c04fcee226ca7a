/*
 * Shows a fixed-size modal dialog, laid out in dialog units, with a label edit, a use checkbox and
 * one radio button per item kind, filled from the constructor's values. accept copies the widgets
 * into the fields, and AddTo then adds the chosen row to a board. After a reject the fields still
 * hold the constructor's values.
 */
#include "ui/CItemAddDlg.h"

#include "board/BoardModel.h"
#include "ui/DialogUnits.h"
#include "ui/ItemKindNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Ids passed to Place with each control; static controls get 0.
enum ControlId {
    IdOk = 1,
    IdCancel = 2,
    IdLabel = 1055,
    IdFirstKind = 1056, // 1056 to 1061, in kind order
    IdUseLabel = 1071,
};

} // namespace

CItemAddDlg::CItemAddDlg(QWidget* parent, int kind, const QString& label, bool useLabel)
    : QDialog(parent), kind_(kind), label_(label), useLabel_(useLabel) {
    setWindowTitle(QStringLiteral("항목 추가"));
    setModal(true);
    setFont(DialogUnits::DialogFont());
    // Built after setFont, so the units follow the dialog font.
    const DialogUnits du(font());
    setFixedSize(du.Size(161, 148));

    du.Place(new QLabel(QStringLiteral("항목명"), this), 0, 5, 8, 30, 8);
    labelEdit_ = new QLineEdit(label_, this);
    du.Place(labelEdit_, IdLabel, 36, 4, 85, 14);
    useCheck_ = new QCheckBox(QStringLiteral("사용"), this);
    du.Place(useCheck_, IdUseLabel, 126, 6, 30, 10);

    kinds_ = new QButtonGroup(this);
    for (int k = 0; k < ItemKindCount; ++k) {
        auto* radio = new QRadioButton(ItemKindName(k), this);
        // Rows 15 units apart from 24: kind 2 sits at 24 + 15 * 2 = 54.
        du.Place(radio, IdFirstKind + k, 12, 24 + 15 * k, 70, 10);
        // The button id equals the kind, so checkedId() returns the kind directly.
        kinds_->addButton(radio, k);
    }

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    du.Place(line, 0, 7, 121, 147, 2);

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    du.Place(ok, IdOk, 28, 130, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    du.Place(cancel, IdCancel, 82, 130, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CItemAddDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CItemAddDlg::reject);

    // A kind outside 0 to ItemKindCount - 1 leaves no button checked; checkedId() then gives -1
    // unless the user picks one.
    if (QAbstractButton* radio = kinds_->button(kind_))
        radio->setChecked(true);
    useCheck_->setChecked(useLabel_);
    // Set explicitly because the toggled connection below fires only on later changes.
    labelEdit_->setEnabled(useLabel_);
    connect(useCheck_, &QCheckBox::toggled, labelEdit_, &QLineEdit::setEnabled);
}

void CItemAddDlg::accept() {
    // Read even while the edit is disabled; AddTo ignores it when the label is not in use.
    label_ = labelEdit_->text();
    kind_ = kinds_->checkedId();
    useLabel_ = useCheck_->isChecked();
    QDialog::accept();
}

void CItemAddDlg::AddTo(BoardModel& board) const {
    if (useLabel_)
        board.AddLabelledItem(label_, kind_);
    else
        board.AddItemRow(kind_);
}
