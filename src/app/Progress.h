#pragma once

#include <QElapsedTimer>
#include <QString>

// What long operations report to and ask of their progress display. The program implements it
// with the progress window; the command line and tests use NullProgress or their own.
class Progress {
public:
    virtual ~Progress() = default;

    virtual void ShowProgressText(const QString& text) = 0;
    virtual void SetProgressRange(int upper) = 0;
    virtual void SetProgressPosition(int pos) = 0;
    // Lets the user interface breathe; afterwards ProgressCancelled() tells whether to stop.
    virtual void PumpProgressMessages() = 0;
    virtual bool ProgressCancelled() const = 0;

    // Callers update the display at most once every 100 ms: true (and the clock restarted)
    // when at least that much time has passed since the last update that returned true.
    bool UpdateDue(qint64 intervalMs = 100) {
        if (lastUpdate_.isValid() && lastUpdate_.elapsed() < intervalMs)
            return false;
        lastUpdate_.start();
        return true;
    }
    void RestartUpdateClock() { lastUpdate_.start(); }

private:
    QElapsedTimer lastUpdate_;
};

// Shows nothing and is never cancelled.
class NullProgress final : public Progress {
public:
    void ShowProgressText(const QString&) override {}
    void SetProgressRange(int) override {}
    void SetProgressPosition(int) override {}
    void PumpProgressMessages() override {}
    bool ProgressCancelled() const override { return false; }
};
