#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <vector>

class Prompter;
class QListWidget;

// The "항목 삭제" dialog: lists the board's item rows by label, each with a check box and its
// row number attached (two rows may carry the same label), and answers the ticked rows. It
// stays open until at least one row is ticked or the user cancels.
class CItemDelDlg : public QDialog {
    Q_OBJECT
public:
    // rows: row number to label, listed in row order. Without a prompter the reminder is shown
    // in a message box.
    explicit CItemDelDlg(const std::map<int, QString>& rows, QWidget* parent = nullptr,
                         Prompter* prompter = nullptr);

    // The row numbers of the ticked entries, in list order; filled when "확인" closes the dialog.
    const std::vector<int>& CheckedRows() const { return checkedRows_; }

    void accept() override;

private:
    Prompter* prompter_;
    QListWidget* list_ = nullptr;
    std::vector<int> checkedRows_;
};
