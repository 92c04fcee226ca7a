#pragma once

// Helpers for the tests that run the backup service and the socket server on loopback: a
// thread-safe log capture, waiting for a condition, and a started service in a sandbox.
#include "net/BackupService.h"
#include "support/Sandbox.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace backuptest {

inline const QString kUser = QStringLiteral("kim");
inline const QString kPassword = QStringLiteral("s3cret-암호");
inline const QString kLoopback = QStringLiteral("127.0.0.1");

// Polls a condition until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Collects log lines from any thread.
class LogCapture {
public:
    void Add(const QString& line) {
        std::lock_guard guard(lock_);
        lines_ << line;
    }
    QStringList Lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }
    // Lines whose message (after "time - ") equals the text.
    int Count(const QString& message) const {
        int count = 0;
        for (const QString& line : Lines())
            if (line.endsWith(QStringLiteral(" - ") + message + QStringLiteral("\r\n")))
                ++count;
        return count;
    }
    bool WaitFor(const QString& message, int count = 1) const {
        return WaitUntil([&] { return Count(message) >= count; });
    }

private:
    mutable std::mutex lock_;
    QStringList lines_;
};

// A backup service started on a free loopback-reachable port, writing into the sandbox's work
// folder.
struct RunningService {
    RunningService() : service([this](const QString& line) { log.Add(line); }) {
        const auto started = service.Start(kUser, kPassword, sandbox.WorkFolder(), 0);
        EXPECT_TRUE(started.ok) << started.errorText.toStdString();
        port = started.port;
    }

    Sandbox sandbox;
    LogCapture log;
    BackupService service;
    uint16_t port = 0;
};

} // namespace backuptest
