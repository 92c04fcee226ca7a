#pragma once

#include "board/BoardModel.h"

#include <QDialog>
#include <optional>

class QButtonGroup;
class QCheckBox;

// The "항목 설정" dialog: kind, right and bottom border, and alignment of the selected board
// cells. A value of -1 is one the selection does not share: its radio group opens with nothing
// chosen and a border box opens disabled. Such a value stays -1 unless the user picks one.
class CItemSetDlg : public QDialog {
    Q_OBJECT
public:
    explicit CItemSetDlg(const ItemSettings& initial, QWidget* parent = nullptr);

    // The answer, read when "확인" closes the dialog.
    const ItemSettings& Settings() const { return settings_; }

    // Runs the dialog modally: the chosen values, or nothing when it was cancelled or closed.
    // This is the board window's item settings dialog.
    static std::optional<ItemSettings> Run(QWidget* parent, const ItemSettings& initial);

    void accept() override;

private:
    ItemSettings settings_;
    QButtonGroup* kinds_ = nullptr;
    QButtonGroup* alignments_ = nullptr;
    QCheckBox* rightBorder_ = nullptr;
    QCheckBox* bottomBorder_ = nullptr;
};
