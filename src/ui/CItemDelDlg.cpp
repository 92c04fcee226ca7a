/*
 * Builds a fixed-size checklist dialog from a row-to-label map and, on "확인", gathers the row
 * numbers of the checked entries into checkedRows_. If nothing is checked, it shows a reminder
 * through the prompter, or a message box without one, and the dialog stays open.
 */
#include "ui/CItemDelDlg.h"

#include "app/platform/Prompter.h"
#include "ui/DialogUnits.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace {

enum ControlId { IdOk = 1, IdCancel = 2, IdList = 1059 };

} // namespace

CItemDelDlg::CItemDelDlg(const std::map<int, QString>& rows, QWidget* parent, Prompter* prompter)
    : QDialog(parent), prompter_(prompter) {
    setWindowTitle(QStringLiteral("항목 삭제"));
    setModal(true);
    setFont(DialogUnits::DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(179, 127));

    list_ = new QListWidget(this);
    du.Place(list_, IdList, 10, 8, 158, 93);
    for (const auto& [row, label] : rows) {
        auto* entry = new QListWidgetItem(label, list_);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        entry->setCheckState(Qt::Unchecked);
        // The row number travels in the item data, so two entries with the same label still map
        // back to their own rows.
        entry->setData(Qt::UserRole, row);
    }

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    du.Place(ok, IdOk, 37, 106, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    du.Place(cancel, IdCancel, 91, 106, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CItemDelDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CItemDelDlg::reject);
}

void CItemDelDlg::accept() {
    // Entries are scanned in list order, which is row order because the map was iterated in key
    // order.
    std::vector<int> checked;
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem* entry = list_->item(i);
        if (entry->checkState() == Qt::Checked)
            checked.push_back(entry->data(Qt::UserRole).toInt());
    }
    if (checked.empty()) {
        const QString text = QStringLiteral("삭제할 항목을 체크하세요.");
        if (prompter_)
            prompter_->ShowMessage(text);
        else
            QMessageBox::information(this, QApplication::applicationName(), text);
        // Returning without calling QDialog::accept keeps the dialog open and leaves checkedRows_
        // unchanged.
        return;
    }
    checkedRows_ = std::move(checked);
    QDialog::accept();
}
