#pragma once

#include <QDialog>
#include <QString>

class BoardModel;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

// The "항목 추가" dialog: asks for the kind of a new board item row and its label, and whether
// the row has a label cell at all. Unticking "사용" disables the label edit; the label typed
// there is then not used.
class CItemAddDlg : public QDialog {
    Q_OBJECT
public:
    // The caller starts with a text item, an empty label and the label in use.
    explicit CItemAddDlg(QWidget* parent = nullptr, int kind = 0, const QString& label = {},
                         bool useLabel = true);

    // The answer, read when "확인" closes the dialog.
    int Kind() const { return kind_; }
    QString Label() const { return label_; }
    bool UseLabel() const { return useLabel_; }

    // Adds the chosen row to the board: a label cell and a value cell when the label is in use,
    // otherwise one value cell across the row.
    void AddTo(BoardModel& board) const;

    void accept() override;

private:
    int kind_;
    QString label_;
    bool useLabel_;
    QLineEdit* labelEdit_ = nullptr;
    QCheckBox* useCheck_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
};
