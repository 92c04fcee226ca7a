/*
 * Serves one phone connection as a state machine. login moves it to LoggedIn, start_backup to
 * BackingUp, start_transmit to Receiving, complete_transmit back to BackingUp, and end_backup back
 * to LoggedIn. Incoming bytes go through the FrameReceiver, which hands each checked packet to the
 * handler its code selects in the shared table. Every reply is built into scratch_ by PacketWriter
 * and queued through the Host. A framing error or an unreadable request field shuts the sending
 * side for good, while a request in the wrong state only gets an error reply.
 */
#include "net/BackupSession.h"

#include "app/platform/FileSystem.h"
#include "net/BackupPaths.h"
#include "net/Crc32.h"
#include "net/PacketWriter.h"

#include <QDateTime>
#include <QFileInfo>
#include <vector>

namespace {

const QString kWrongAccess = QStringLiteral("잘못된 접근입니다.");
const QString kWrongPassword = QStringLiteral("패스워드가 일치하지 않습니다.");
const QString kRootFailed = QStringLiteral("서버에 앨범 폴더를 생성할 수 없습니다.");
const QString kFolderFailed = QStringLiteral("폴더를 생성할 수 없습니다.");
const QString kCreateFailed = QStringLiteral("파일 생성을 실패하였습니다.");
const QString kNoFile = QStringLiteral("파일이 생성되지 않았습니다.");
const QString kWriteFailed = QStringLiteral("파일을 쓰는 도중에 오류가 발생하였습니다.");
const QString kSizeDiffers = QStringLiteral("파일 크기가 다릅니다.");
const QString kTampered = QStringLiteral("파일이 변조되었습니다.");

// Files are checksummed in 64 KiB reads, so large photos are never loaded whole.
constexpr int kChecksumBlock = 65536;

// The announced time in milliseconds becomes the last-write time in whole seconds (the
// fraction is dropped). Creation and access times stay as they are.
void SetLastWriteTime(const QString& path, int64_t milliseconds) {
    // Integer division drops the fraction: 12345 ms becomes 12 s.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(milliseconds / 1000, Qt::UTC);
    if (!when.isValid())
        return;
    QFile file(path);
    // Append with ExistingOnly opens the file without truncating it and never creates a missing
    // one, so only the time changes.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
        file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// The sessions keep this table by reference, so it must outlive every session built on it.
BackupSession::HandlerTable BackupSession::MakeHandlerTable() {
    return {
        {1, &BackupSession::login},
        {2, &BackupSession::start_backup},
        {3, &BackupSession::change_directory},
        {4, &BackupSession::file_checksum},
        {5, &BackupSession::start_transmit},
        {6, &BackupSession::transmit},
        {7, &BackupSession::complete_transmit},
        {8, &BackupSession::end_backup},
    };
}

BackupSession::BackupSession(Host& host, const HandlerTable& handlers, int connectionNumber)
    : host_(host), handlers_(handlers), number_(connectionNumber) {}

BackupSession::~BackupSession() = default;

void BackupSession::onBytes(const char* data, int count) {
    // Once framing broke, nothing more is parsed for this connection.
    if (framingBroken_)
        return; // the sending side is shut; the peer is expected to close
    const auto outcome = receiver_.OnBytes(
        data, count, [this](uint16_t code) { return handlers_.count(code) > 0; },
        [this](uint16_t code, const char* payload, int length, uint32_t payloadCrc) {
            // at() cannot throw here, because isKnown already let only codes in the table through.
            PacketReader request(payload, length, payloadCrc);
            (this->*handlers_.at(code))(request);
        });
    const char* line = nullptr;
    switch (outcome) {
    case FrameReceiver::Outcome::Waiting:
        return;
    case FrameReceiver::Outcome::Oversized:
        line = "Packet size exceeded(%d)";
        break;
    case FrameReceiver::Outcome::UnknownCode:
        line = "client(%d) called unknown function";
        break;
    case FrameReceiver::Outcome::ShortLength:
        line = "Packet length error(%d)";
        break;
    case FrameReceiver::Outcome::BadCrc:
        line = "crc32 check error(%d)";
        break;
    }
    // Every outcome except Waiting logs, marks the framing broken and shuts sending.
    Log(QString::asprintf(line, number_));
    framingBroken_ = true;
    host_.ShutdownSending(*this);
}

void BackupSession::onClosed() {
    if (state_ == BackingUp)
        Log(QString::asprintf("Client(%d) backup end", number_));
    // A partly received file is closed and left on disk as far as it came.
    if (file_)
        file_->close();
    file_.reset();
}

// Each send overwrites scratch_ with the new packet before queueing it, so scratch_ holds only the
// latest reply.
bool BackupSession::Queue(PacketWriter::Result result) {
    switch (result) {
    case PacketWriter::Result::Ok:
        // A packet for a connection that is already gone is dropped.
        return host_.QueuePacket(*this, scratch_);
    case PacketWriter::Result::TooLong:
        Log(QString::asprintf("SendPacket error(%d): packet size is over", number_));
        return false;
    case PacketWriter::Result::WrongSize:
        Log(QString::asprintf("SendPacket error(%d): packet size is wrong", number_));
        return false;
    }
    return false;
}

bool BackupSession::sendGreeting(const QString& name, const QString& description) {
    return Queue(PacketWriter::Greeting(scratch_, name, description));
}

bool BackupSession::sendStatus(uint16_t status) {
    return Queue(PacketWriter::Status(scratch_, status));
}

bool BackupSession::sendChecksum(uint32_t crc, uint32_t size) {
    return Queue(PacketWriter::Checksum(scratch_, crc, size));
}

bool BackupSession::sendError(const QString& text) {
    return Queue(PacketWriter::Error(scratch_, text));
}

// A request in the wrong state gets the wrong-access error, but the connection stays open and the
// state is unchanged.
bool BackupSession::Require(State required) {
    if (state_ == required)
        return true;
    sendError(kWrongAccess);
    return false;
}

// When the reader reports an error, the log line gets the connection number and the reader's error
// text. Sending is shut, and the handler returns without a reply.
bool BackupSession::ReadFailed(const PacketReader& request, const char* lineFormat) {
    if (request.Ok())
        return false;
    Log(QString::asprintf(lineFormat, number_, request.Error().toUtf8().constData()));
    host_.ShutdownSending(*this);
    return true;
}

// Login has no state check, so a correct login resets any state to LoggedIn. A wrong credential
// leaves the state as it was.
void BackupSession::login(PacketReader& request) {
    const QString credential = request.readString();
    if (ReadFailed(request, "login error: client(%d), %s"))
        return;
    if (!host_.CredentialMatches(credential)) {
        sendError(kWrongPassword);
        return;
    }
    state_ = LoggedIn;
    sendStatus(0);
}

void BackupSession::start_backup(PacketReader& request) {
    if (!Require(LoggedIn))
        return;
    request.readString(); // the phone's label, not used
    if (ReadFailed(request, "start_backup error: client(%d), %s"))
        return;
    const QString root = host_.WorkFolder();
    // The work folder is created when missing and fixed as the root for the rest of the run.
    if (!EnsureFolder(root) || !QFileInfo(root).isDir()) {
        sendError(kRootFailed);
        return;
    }
    rootFolder_ = root;
    state_ = BackingUp;
    sendStatus(0);
    Log(QString::asprintf("Client(%d) 백업 시작", number_));
}

void BackupSession::change_directory(PacketReader& request) {
    if (!Require(BackingUp))
        return;
    const QString text = request.readString();
    if (ReadFailed(request, "change_diectory error: client(%d), %s"))
        return;
    // directory_ changes only after the converted folder exists, so a failed change keeps the
    // previous directory.
    const auto converted = BackupPaths::ConvertDirectory(text);
    if (!converted) {
        sendError(kFolderFailed);
        return;
    }
    const QString folder = BackupPaths::FolderPath(rootFolder_, *converted);
    if (!EnsureFolder(folder) || !QFileInfo(folder).isDir()) {
        sendError(kFolderFailed);
        return;
    }
    directory_ = *converted;
    sendStatus(0);
}

// Replies status 1 when the name gives no path, no regular file, or a file that will not open.
// Otherwise it replies with the CRC-32 and the byte count of the whole file, the count cut to 32
// bits.
void BackupSession::file_checksum(PacketReader& request) {
    if (!Require(BackingUp))
        return;
    const QString name = request.readString();
    if (ReadFailed(request, "file_checksum error: client(%d), %s"))
        return;
    const auto path = BackupPaths::FilePath(rootFolder_, directory_, name);
    // Only a regular file counts: a folder or a device is not a photo that exists.
    QFile file(path.value_or(QString()));
    if (!path || !QFileInfo(*path).isFile() || !file.open(QIODevice::ReadOnly)) {
        sendStatus(1);
        return;
    }
    std::vector<char> block(kChecksumBlock);
    uint32_t crc = 0;
    uint64_t size = 0;
    for (;;) {
        const qint64 count = file.read(block.data(), kChecksumBlock);
        if (count <= 0)
            break;
        crc = Crc32(crc, block.data(), size_t(count));
        size += uint64_t(count);
    }
    sendChecksum(crc, uint32_t(size));
}

void BackupSession::start_transmit(PacketReader& request) {
    if (!Require(BackingUp))
        return;
    const QString name = request.readString();
    const uint32_t size = request.readU32();
    const int64_t modified = request.readLong();
    // All three fields are read before the one error check, so a short payload fails as a whole.
    if (ReadFailed(request, "start_transmit error: client(%d), %s"))
        return;
    const auto path = BackupPaths::FilePath(rootFolder_, directory_, name);
    auto file = std::make_unique<QFile>(path.value_or(QString()));
    // Only a new or regular file is written: a folder cannot be, and opening a pipe or device
    // for writing could block the worker.
    const QFileInfo existing(path.value_or(QString()));
    // An existing regular file is truncated and overwritten.
    if (!path || (existing.exists() && !existing.isFile()) ||
        !file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        sendError(kCreateFailed);
        return;
    }
    file_ = std::move(file);
    expectedSize_ = size;
    modifiedTime_ = modified;
    filePath_ = *path;
    receivedSize_ = 0;
    runningCrc_ = 0;
    state_ = Receiving;
    sendStatus(0);
}

// The whole rest of the payload is file data. An empty payload writes nothing and still replies
// status 0.
void BackupSession::transmit(PacketReader& request) {
    if (!Require(Receiving))
        return;
    if (!file_) {
        sendError(kNoFile);
        return;
    }
    const int length = request.BytesLeft();
    const char* chunk = request.Cursor();
    if (length > 0 && file_->write(chunk, length) != length) {
        sendError(kWriteFailed);
        return;
    }
    receivedSize_ += uint32_t(length);
    // RestCrc gives the checksum of the remaining payload bytes, which the FrameReceiver already
    // computed, so the data is not checksummed a second time.
    runningCrc_ = Crc32Combine(runningCrc_, request.RestCrc(), size_t(length));
    sendStatus(0);
}

void BackupSession::complete_transmit(PacketReader& request) {
    if (!Require(Receiving))
        return;
    // The state goes back to BackingUp before any check, so the phone can start the next file even
    // after this one failed.
    state_ = BackingUp;
    if (!file_) {
        sendError(kNoFile);
        return;
    }
    file_->close();
    file_.reset();
    // On a size mismatch the file stays on disk without the announced time, and the checksum is
    // not read.
    if (receivedSize_ != expectedSize_) {
        sendError(kSizeDiffers);
        return;
    }
    // The time is set before the CRC is compared, so a file with the wrong checksum also keeps the
    // announced time.
    SetLastWriteTime(filePath_, modifiedTime_);
    const uint32_t crc = request.readU32();
    if (ReadFailed(request, "complete_transmit error: client(%d), %s"))
        return;
    if (crc == runningCrc_)
        sendStatus(0);
    else
        sendError(kTampered);
}

void BackupSession::end_backup(PacketReader& request) {
    (void)request; // any payload is ignored
    if (!Require(BackingUp))
        return;
    // A new run needs start_backup again, which fixes the root afresh.
    state_ = LoggedIn;
    sendStatus(0);
    Log(QString::asprintf("Client(%d) 백업 완료", number_));
}
