// Measures how fast a phone's photos reach the disk through the backup service: 1 GiB (by
// default) sent in 65527-byte transmit requests over loopback, each answered before the next.
// For comparison the same client runs the same request/reply pattern against a bare loopback
// responder that only reads each packet and answers it, without checks or file work.
// Prints one figure a line.

#include "app/platform/Socket.h"
#include "net/BackupClient.h"
#include "net/BackupService.h"
#include "net/Crc32.h"
#include "net/PacketWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pw");

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Sends `total` bytes as transmit requests; false when a request is not answered with OK.
bool SendChunks(BackupClient& client, const std::vector<char>& chunk, int64_t total) {
    for (int64_t left = total; left > 0;) {
        const int count = int(std::min<int64_t>(left, int64_t(chunk.size())));
        if (!client.Transmit(chunk.data(), count).Ok())
            return false;
        left -= count;
    }
    return true;
}

// A bare responder: greets, then reads each packet whole and answers with a status packet.
class RawResponder {
public:
    RawResponder() {
        listener_ = CreateTcpSocket();
        BindAllIPv4(listener_, 0);
        ListenWithLargestBacklog(listener_);
        port_ = LocalPort(listener_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawResponder() {
        thread_.join();
        CloseSocket(listener_);
    }
    uint16_t Port() const { return port_; }

private:
    void Serve() {
        std::vector<PollEntry> wait{PollEntry{listener_, true}};
        PollHandles(wait, 10000);
        QString peer;
        bool wouldBlock = false;
        const SocketHandle socket = AcceptConnection(listener_, &peer, &wouldBlock);
        if (socket == kNoSocket)
            return;
        QByteArray greeting, ok;
        PacketWriter::Greeting(greeting, "VOBackup", "VORK Backup service(1.1)");
        PacketWriter::Status(ok, 0);
        SendAll(socket, greeting.constData(), greeting.size(), 10000);
        std::vector<char> packet(65535);
        for (;;) {
            if (!ReceiveExactly(socket, packet.data(), 2, 10000))
                break;
            const int length = (uint8_t(packet[0]) << 8) | uint8_t(packet[1]);
            if (length < 8 || !ReceiveExactly(socket, packet.data() + 2, length - 2, 10000))
                break;
            if (!SendAll(socket, ok.constData(), ok.size(), 10000))
                break;
        }
        CloseSocket(socket);
    }

    SocketHandle listener_ = kNoSocket;
    uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int64_t mebibytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int64_t total = mebibytes * 1024 * 1024;
    if (total <= 0 || total > int64_t(UINT32_MAX)) {
        std::fprintf(stderr, "usage: backup_bench [MiB, 1-4095]\n");
        return 2;
    }
    std::vector<char> chunk(size_t(BackupClient::kMaxChunk));
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 131 + 7);

    // The whole file's checksum, computed before timing so the client's cost stays the same.
    uint32_t fileCrc = 0;
    for (int64_t left = total; left > 0;) {
        const auto count = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
        fileCrc = Crc32(fileCrc, chunk.data(), count);
        left -= int64_t(count);
    }

    QTemporaryDir work;
    BackupService service([](const QString&) {});
    const auto started = service.Start(kUser, kPassword, work.path(), 0);
    if (!started.ok) {
        std::fprintf(stderr, "cannot start the service: %s\n", qPrintable(started.errorText));
        return 1;
    }
    BackupClient client;
    QString error;
    if (!client.Connect(QStringLiteral("127.0.0.1"), started.port, &error) ||
        !client.Login(kUser + kPassword).Ok() || !client.StartBackup("bench").Ok() ||
        !client.StartTransmit("bench.bin", uint32_t(total), 0).Ok()) {
        std::fprintf(stderr, "cannot start the transfer: %s\n", qPrintable(error));
        return 1;
    }
    RawResponder responder;
    BackupClient raw;
    if (!raw.Connect(QStringLiteral("127.0.0.1"), responder.Port(), &error)) {
        std::fprintf(stderr, "cannot reach the bare responder: %s\n", qPrintable(error));
        return 1;
    }
    // The two runs alternate in rounds so that a busy machine slows both alike.
    constexpr int kRounds = 16;
    double serviceSeconds = 0;
    double rawSeconds = 0;
    bool sent = true;
    for (int round = 0; round < kRounds && sent; ++round) {
        // Whole chunks per round, so the bytes sent are the same stream as one long run.
        const int64_t perRound = total / int64_t(chunk.size()) / kRounds * int64_t(chunk.size());
        const int64_t share = round == kRounds - 1 ? total - perRound * (kRounds - 1) : perRound;
        auto begin = std::chrono::steady_clock::now();
        sent = SendChunks(client, chunk, share);
        if (round == kRounds - 1)
            sent = sent && client.CompleteTransmit(fileCrc).Ok();
        serviceSeconds += Seconds(begin);
        begin = std::chrono::steady_clock::now();
        sent = sent && SendChunks(raw, chunk, share);
        rawSeconds += Seconds(begin);
    }
    raw.Close();
    const qint64 written = QFileInfo(work.path() + "/bench.bin").size();
    client.Close();
    service.Stop();
    QFile::remove(work.path() + "/bench.bin");
    if (!sent || written != total) {
        std::fprintf(stderr, "the transfer failed (%lld of %lld bytes written)\n",
                     (long long)written, (long long)total);
        return 1;
    }

    const double megabytes = double(total) / 1e6;
    const double serviceRate = megabytes / serviceSeconds;
    const double rawRate = megabytes / rawSeconds;
    std::printf("bytes transferred: %lld in %d-byte chunks\n", (long long)total,
                BackupClient::kMaxChunk);
    std::printf("backup service to disk: %.1f MB/s (%.2f s)\n", serviceRate, serviceSeconds);
    std::printf("bare loopback request/reply: %.1f MB/s (%.2f s)\n", rawRate, rawSeconds);
    std::printf("service / bare: %.0f %%\n", 100.0 * serviceRate / rawRate);
    return 0;
}
