#pragma once

#include "app/Progress.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of long operations (folder loading, synchronisation, export, download):
// up to four lines of text, a bar and a " Cancel " button. It can make itself modal by
// disabling its owner windows, and pumps events for its caller so the program stays alive and
// a cancel (the button, or Escape in any window) is noticed. Lives on the caller's stack for one
// operation; destruction gives the owners back their input.
class CProgressWnd final : public QWidget, public Progress {
public:
    // Shown at once, centred over its owner (the parent, else the active window), without
    // taking the focus.
    explicit CProgressWnd(QWidget* parent = nullptr,
                          const QString& title = QStringLiteral("Progress"));
    ~CProgressWnd() override;

    void ShowProgressText(const QString& text) override;
    void SetProgressRange(int upper) override;
    void SetProgressPosition(int pos) override;
    void PumpProgressMessages() override;
    bool ProgressCancelled() const override { return progressCancelled_; }

    void MakeProgressModal();
    void Cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();

    QString title_;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
    int lastPercent_ = 0;
    bool progressCancelled_ = false;
    bool modal_ = false;
    QPointer<QWidget> disabled_; // the owner disabled while modal
};
