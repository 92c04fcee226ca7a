#pragma once

#include "net/FrameReceiver.h"
#include "net/PacketReader.h"
#include "net/PacketWriter.h"
#include "net/WebServerSlot.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

// One phone connection of the photo backup service: it walks through login, the start of a
// backup run, directory changes, checksum questions and file transfers, and writes the received
// files below the backup root. It talks to the outside only through its Host.
class BackupSession : public ConnectionContext {
public:
    enum State { Connected = 0, LoggedIn = 1, BackingUp = 2, Receiving = 3 };

    // What a session needs from the service that runs it.
    class Host {
    public:
        virtual ~Host() = default;
        // Queues a whole packet on the session's connection; false when it is closed.
        virtual bool QueuePacket(BackupSession& session, const QByteArray& packet) = 0;
        virtual void ShutdownSending(BackupSession& session) = 0;
        // One service log message (the host adds the time).
        virtual void Log(const QString& message) = 0;
        // Whether the text is the login credential; never reveals the credential.
        virtual bool CredentialMatches(const QString& text) const = 0;
        // The folder that becomes the backup root at the start of a backup run.
        virtual QString WorkFolder() const = 0;
    };

    using Handler = void (BackupSession::*)(PacketReader& request);
    using HandlerTable = std::map<uint16_t, Handler>;
    // The eight request handlers by function code.
    static HandlerTable MakeHandlerTable();

    BackupSession(Host& host, const HandlerTable& handlers, int connectionNumber);
    ~BackupSession() override;

    // Bytes from the connection: gathered into packets that go to their handlers.
    void onBytes(const char* data, int count);
    // The connection closed: ends the session's work (logs the end of a backup run, closes the
    // file being received, which stays on disk as far as it came).
    void onClosed();

    // The service's four replies.
    bool sendGreeting(const QString& name, const QString& description);
    bool sendStatus(uint16_t status);
    bool sendChecksum(uint32_t crc, uint32_t size);
    bool sendError(const QString& text);

    State state() const { return state_; }
    int Number() const { return number_; }
    bool HasOpenFile() const { return file_ != nullptr; }
    const QString& rootFolder() const { return rootFolder_; }
    const QString& directory() const { return directory_; }

    // The server connection the session belongs to (set by the service; none in harnesses).
    WebServerSlot* connection = nullptr;

    // Request handlers (codes 1 to 8).
    void login(PacketReader& request);
    void start_backup(PacketReader& request);
    void change_directory(PacketReader& request);
    void file_checksum(PacketReader& request);
    void start_transmit(PacketReader& request);
    void transmit(PacketReader& request);
    void complete_transmit(PacketReader& request);
    void end_backup(PacketReader& request);

private:
    bool Require(State required);
    bool ReadFailed(const PacketReader& request, const char* lineFormat);
    bool Queue(PacketWriter::Result result);
    void Log(const QString& message) { host_.Log(message); }

    Host& host_;
    const HandlerTable& handlers_;
    const int number_;
    FrameReceiver receiver_;
    bool framingBroken_ = false;
    QByteArray scratch_;

    State state_ = Connected;
    QString rootFolder_;
    QString directory_;
    std::unique_ptr<QFile> file_;
    uint32_t expectedSize_ = 0;
    uint32_t receivedSize_ = 0;
    uint32_t runningCrc_ = 0;
    int64_t modifiedTime_ = 0;
    QString filePath_;
};
