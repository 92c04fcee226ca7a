#pragma once

#include "net/BackupClient.h"

#include <QString>
#include <functional>

// Sends the files of one folder to the backup service as the phone app does: for each file it
// asks for the service's checksum first and transfers the file only when it is missing there
// or differs, in chunks of at most 65527 bytes.
class FolderSender {
public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        uint16_t port = 9000;
        QString credential; // user name followed directly by the password
        QString directory;  // e.g. "/DCIM/Camera"
        int chunkSize = BackupClient::kMaxChunk;
    };
    struct Summary {
        int sent = 0;
        int unchanged = 0;
        int failed = 0;
        bool connected = false; // logged in and started the backup run
    };

    // Each line of what happened goes to `print`.
    explicit FolderSender(std::function<void(const QString&)> print) : print_(std::move(print)) {}

    Summary Send(const Options& options, const QString& folder);

private:
    enum class Outcome { Sent, Unchanged, Failed };
    Outcome SendFile(BackupClient& client, const QString& path, int chunkSize);

    std::function<void(const QString&)> print_;
};
