#include "ui/CItemSetDlg.h"

#include "ui/DialogUnits.h"
#include "ui/ItemKindNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

enum ControlId {
    IdOk = 1,
    IdCancel = 2,
    IdAlignLeft = 1062, // 1062 to 1064: left, centre, right
    IdRightBorder = 1112,
    IdBottomBorder = 1113,
    IdFirstKind = 1114, // 1114 to 1119, in kind order
};

void CheckRadio(QButtonGroup* group, int id) {
    if (QAbstractButton* radio = group->button(id))
        radio->setChecked(true);
}

// A border box opens disabled when the border is not known (several cells selected).
void SetUpBorderBox(QCheckBox* box, int value) {
    box->setEnabled(value != -1);
    box->setChecked(value == 1);
}

int BorderValue(const QCheckBox* box) {
    if (!box->isEnabled())
        return -1;
    return box->isChecked() ? 1 : 0;
}

} // namespace

CItemSetDlg::CItemSetDlg(const ItemSettings& initial, QWidget* parent)
    : QDialog(parent), settings_(initial) {
    setWindowTitle(QStringLiteral("항목 설정"));
    setModal(true);
    setFont(DialogUnits::DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(161, 230));

    // Group boxes are frames behind their controls, as in the template: the controls are the
    // dialog's own children, so each group needs its own exclusive button group.
    du.Place(new QGroupBox(QStringLiteral("종류"), this), 0, 8, 6, 144, 108);
    kinds_ = new QButtonGroup(this);
    for (int k = 0; k < ItemKindCount; ++k) {
        auto* radio = new QRadioButton(ItemKindName(k), this);
        du.Place(radio, IdFirstKind + k, 16, 22 + 15 * k, 70, 10);
        kinds_->addButton(radio, k);
    }

    du.Place(new QGroupBox(QStringLiteral("테두리"), this), 0, 8, 119, 144, 35);
    rightBorder_ = new QCheckBox(QStringLiteral("우측"), this);
    du.Place(rightBorder_, IdRightBorder, 16, 135, 40, 10);
    bottomBorder_ = new QCheckBox(QStringLiteral("하단"), this);
    du.Place(bottomBorder_, IdBottomBorder, 60, 135, 40, 10);

    du.Place(new QGroupBox(QStringLiteral("정렬"), this), 0, 8, 159, 144, 35);
    alignments_ = new QButtonGroup(this);
    const QString alignNames[] = {QStringLiteral("좌측"), QStringLiteral("중앙"),
                                  QStringLiteral("우측")};
    const int alignX[] = {16, 59, 102};
    for (int a = 0; a < 3; ++a) {
        auto* radio = new QRadioButton(alignNames[a], this);
        du.Place(radio, IdAlignLeft + a, alignX[a], 175, 40, 10);
        alignments_->addButton(radio, a);
    }

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    du.Place(line, 0, 7, 202, 147, 2);

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    du.Place(ok, IdOk, 28, 211, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    du.Place(cancel, IdCancel, 82, 211, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CItemSetDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CItemSetDlg::reject);

    CheckRadio(kinds_, initial.kind);
    CheckRadio(alignments_, initial.alignment);
    SetUpBorderBox(rightBorder_, initial.rightBorder);
    SetUpBorderBox(bottomBorder_, initial.bottomBorder);
}

void CItemSetDlg::accept() {
    // A group that opened with nothing chosen answers -1 unless the user chose something: a
    // choice made for a mixed selection counts, so the board does not ask for a kind that was
    // just picked.
    settings_.kind = kinds_->checkedId();
    settings_.alignment = alignments_->checkedId();
    settings_.rightBorder = BorderValue(rightBorder_);
    settings_.bottomBorder = BorderValue(bottomBorder_);
    QDialog::accept();
}

std::optional<ItemSettings> CItemSetDlg::Run(QWidget* parent, const ItemSettings& initial) {
    CItemSetDlg dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Settings();
}
