#pragma once

#include "net/BackupSession.h"
#include "net/WebServer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

// The photo backup service for the companion phone app: it runs the socket server, gives each
// connection a BackupSession, checks the login credential and reports what happens as log
// lines. The import dialog and the `serve` command both drive this one class.
class BackupService : public WebServerListener, private BackupSession::Host {
public:
    // Receives each finished log line ("%H:%M:%S - message\r\n"); called from any thread.
    using LogSink = std::function<void(const QString& line)>;

    struct StartResult {
        bool ok = false;
        uint16_t port = 0;
        QString errorText; // a user-facing message when !ok
    };

    static constexpr int kPortTries = 10;

    explicit BackupService(LogSink logSink);
    ~BackupService() override;
    BackupService(const BackupService&) = delete;
    BackupService& operator=(const BackupService&) = delete;

    // Starts the service on the first free port of firstPort .. firstPort + portCount - 1
    // (firstPort 0: any free port). The credential is the user name followed directly by the
    // password; received files go below workFolder.
    StartResult Start(const QString& userName, const QString& password, const QString& workFolder,
                      uint16_t firstPort, int portCount = kPortTries);
    // Closes every connection (and every file being received) and ends the server's threads.
    void Stop();
    bool IsRunning() const { return server_.isRunning(); }
    uint16_t Port() const { return server_.port(); }
    int ClientCount() const;

    // Hands one time-stamped line to the log sink. Callable from any thread.
    void LogLine(const QString& message);

    // WebServerListener
    void onAccept(WebServerSlot& connection, const QString& peerAddress) override;
    void onClose(WebServerSlot& connection) override;
    void onReceive(WebServerSlot& connection, const char* bytes, int count) override;
    void onSendComplete(WebServerSlot& connection) override;
    void onOverflow() override;

private:
    // BackupSession::Host
    bool QueuePacket(BackupSession& session, const QByteArray& packet) override;
    void ShutdownSending(BackupSession& session) override;
    void Log(const QString& message) override { LogLine(message); }
    bool CredentialMatches(const QString& text) const override;
    QString WorkFolder() const override { return workFolder_; }

    static BackupSession* SessionOf(WebServerSlot& connection);

    const LogSink logSink_;
    const BackupSession::HandlerTable handlers_;
    WebServer server_;
    QString loginCredential; // set before the server starts, unchanged while it runs
    QString workFolder_;
    mutable std::mutex lock_; // guards clientCount
    int clientCount = 0;
};
