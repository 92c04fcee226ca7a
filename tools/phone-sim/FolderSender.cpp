/*
 * Backs up a folder to the backup service over BackupClient. The client must connect, log in,
 * start a backup named "phone-sim" and, if one is given, change directory. Each regular file is
 * then sent in name order: it is skipped when the service reports the same CRC-32 and size, and
 * otherwise streamed in chunks. EndBackup comes last, and every step prints its result through
 * print_ while counting into the Summary.
 */
#include "FolderSender.h"

#include "net/Crc32.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace {

// Prefers the service's own error text. Without it, endOfStream tells a closed connection apart
// from a missing answer.
QString Reason(const BackupClient::Reply& reply) {
    if (!reply.errorText.isEmpty())
        return reply.errorText;
    return reply.endOfStream ? QStringLiteral("the service closed the connection")
                             : QStringLiteral("no answer from the service");
}

} // namespace

FolderSender::Summary FolderSender::Send(const Options& options, const QString& folder) {
    Summary summary;
    BackupClient client;
    QString error;
    if (!client.Connect(options.host, options.port, &error)) {
        print_(QStringLiteral("cannot connect to %1:%2: %3")
                   .arg(options.host)
                   .arg(options.port)
                   .arg(error));
        // Any setup failure returns with connected false and every count zero.
        return summary;
    }
    print_(QStringLiteral("connected to %1:%2").arg(options.host).arg(options.port));
    BackupClient::Reply reply = client.Login(options.credential);
    if (!reply.Ok()) {
        print_(QStringLiteral("login refused: %1").arg(Reason(reply)));
        return summary;
    }
    reply = client.StartBackup(QStringLiteral("phone-sim"));
    if (!reply.Ok()) {
        print_(QStringLiteral("backup refused: %1").arg(Reason(reply)));
        return summary;
    }
    if (!options.directory.isEmpty()) {
        reply = client.ChangeDirectory(options.directory);
        if (!reply.Ok()) {
            print_(
                QStringLiteral("directory %1 refused: %2").arg(options.directory, Reason(reply)));
            return summary;
        }
        print_(QStringLiteral("directory %1").arg(options.directory));
    }
    // connected is set only once every setup step has succeeded.
    summary.connected = true;

    // QDir::Files leaves out subdirectories, and QDir::Name sorts by name.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        switch (SendFile(client, file.absoluteFilePath(), options.chunkSize)) {
        case Outcome::Sent:
            ++summary.sent;
            break;
        case Outcome::Unchanged:
            ++summary.unchanged;
            break;
        case Outcome::Failed:
            ++summary.failed;
            break;
        }
        // SendFile closes the client when a checksum query gets no reply, so the loop stops there
        // and later files are not counted.
        if (!client.IsConnected())
            break;
    }
    reply = client.EndBackup();
    if (!reply.Ok()) {
        print_(QStringLiteral("end of backup refused: %1").arg(Reason(reply)));
        // A refused end of backup counts as one more failure, on top of the per-file failures.
        ++summary.failed;
    }
    print_(QStringLiteral("done: %1 sent, %2 unchanged, %3 failed")
               .arg(summary.sent)
               .arg(summary.unchanged)
               .arg(summary.failed));
    return summary;
}

FolderSender::Outcome FolderSender::SendFile(BackupClient& client, const QString& path,
                                             int chunkSize) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    QFile file(path);
    // Files over UINT32_MAX bytes are refused because their size is sent as a 32-bit value.
    if (info.size() > qint64(UINT32_MAX) || !file.open(QIODevice::ReadOnly)) {
        print_(QStringLiteral("failed    %1: cannot be read or is too large").arg(name));
        return Outcome::Failed;
    }
    // The chunk size is clamped to between 1 and kMaxChunk, so a requested 0 reads one byte at a
    // time.
    std::vector<char> chunk(size_t(std::clamp(chunkSize, 1, BackupClient::kMaxChunk)));
    uint32_t crc = 0;
    // The CRC of the whole file is chained across chunks from 0 before the service is asked.
    for (qint64 count; (count = file.read(chunk.data(), qint64(chunk.size()))) > 0;)
        crc = Crc32(crc, chunk.data(), size_t(count));
    const auto size = uint32_t(info.size());

    const BackupClient::Reply known = client.FileChecksum(name);
    // No reply at all ends the session by closing the client, which also stops the loop in Send.
    if (!known.received) {
        print_(QStringLiteral("failed    %1: %2").arg(name, Reason(known)));
        client.Close();
        return Outcome::Failed;
    }
    // The file is unchanged only when the reply carries a checksum and both the CRC and the size
    // match.
    if (known.isChecksum && known.crc == crc && known.size == size) {
        print_(QStringLiteral("unchanged %1").arg(name));
        return Outcome::Unchanged;
    }

    const qint64 modifiedMs = info.lastModified().toMSecsSinceEpoch();
    BackupClient::Reply reply = client.StartTransmit(name, size, modifiedMs);
    if (!reply.Ok()) {
        print_(QStringLiteral("failed    %1: %2").arg(name, Reason(reply)));
        return Outcome::Failed;
    }
    // The CRC pass read to the end of the file, so it must be rewound before the bytes are sent.
    file.seek(0);
    for (qint64 count; (count = file.read(chunk.data(), qint64(chunk.size()))) > 0;) {
        reply = client.Transmit(chunk.data(), int(count));
        if (!reply.Ok())
            break;
    }
    // The transfer is completed with the CRC only after every chunk was accepted.
    if (reply.Ok())
        reply = client.CompleteTransmit(crc);
    if (!reply.Ok()) {
        print_(QStringLiteral("failed    %1: %2").arg(name, Reason(reply)));
        return Outcome::Failed;
    }
    print_(QStringLiteral("sent      %1 (%2 bytes, %3)")
               .arg(name)
               .arg(size)
               .arg(known.isChecksum ? QStringLiteral("changed") : QStringLiteral("new")));
    return Outcome::Sent;
}
