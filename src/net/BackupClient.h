#pragma once

#include "app/platform/Socket.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// The phone's side of the backup protocol: connects, checks the greeting, and sends one
// request at a time, waiting for its reply. Used by the phone simulator, the tests and the
// benchmark. Blocking, with a time limit on every wait.
class BackupClient {
public:
    // One reply of the service, or why none came.
    struct Reply {
        bool received = false;    // a whole, correctly framed reply arrived
        bool endOfStream = false; // the service closed or shut its sending side instead
        uint16_t status = 0;      // 0 done, 1 failure (or "file missing" for a checksum question)
        bool isChecksum = false;
        uint32_t crc = 0;  // checksum replies
        uint32_t size = 0; // checksum replies
        QString errorText; // error replies
        QByteArray raw;    // the whole packet

        bool Ok() const { return received && status == 0; }
    };

    static constexpr int kMaxChunk = 65527; // largest transmit payload

    BackupClient() = default;
    ~BackupClient();
    BackupClient(const BackupClient&) = delete;
    BackupClient& operator=(const BackupClient&) = delete;

    // Connects and reads the greeting; false with a reason when either fails.
    bool Connect(const QString& ipv4Address, uint16_t port, QString* error);
    void Close();
    bool IsConnected() const { return socket_ != kNoSocket; }
    const QByteArray& Greeting() const { return greeting_; }
    void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }

    Reply Login(const QString& credential);
    Reply StartBackup(const QString& label);
    Reply ChangeDirectory(const QString& path);
    Reply FileChecksum(const QString& name);
    Reply StartTransmit(const QString& name, uint32_t size, int64_t modifiedMs);
    Reply Transmit(const char* bytes, int count);
    Reply CompleteTransmit(uint32_t crc);
    Reply EndBackup();

    // A request of any code and payload, and the reply to it.
    Reply Request(uint16_t code, const QByteArray& payload);
    // Raw bytes, for tests that break the framing.
    bool SendRaw(const QByteArray& bytes);
    Reply ReadReply();
    // Waits until the service ends its sending side; true when it did within the time limit.
    bool WaitEndOfStream(int timeoutMs);

private:
    Reply SendAndWait(const QByteArray& packet);

    SocketHandle socket_ = kNoSocket;
    QByteArray greeting_;
    QByteArray scratch_;
    int timeoutMs_ = 10000;
};
