// Random and mutated packets from several phones at once over loopback: afterwards the service
// still serves a normal backup and nothing was written outside the backup root.
#include "BackupLoopback.h"

#include "net/BackupClient.h"
#include "net/Crc32.h"
#include "net/PacketWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <random>
#include <set>
#include <vector>

using namespace backuptest;

namespace {

// Every name the traffic uses carries this mark, so escapes can be looked for outside the root.
const QString kMark = QStringLiteral("zzmark");

QStringList FilesOutside(const QString& root, const QString& excluded) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(excluded + u'/') && path != excluded)
            found << path;
    }
    found.sort();
    return found;
}

class Traffic {
public:
    explicit Traffic(uint32_t seed) : random_(seed) {}

    int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

    QString PathText() {
        static const char* const parts[] = {"..",   ".",   "DCIM", "a",      "C:", "",
                                            "\\..", "b c", "사진", "..\\..", "//", "x:y"};
        QString text = Pick(4) ? QStringLiteral("/") : QString();
        const int count = 1 + Pick(4);
        for (int i = 0; i < count; ++i) {
            if (i)
                text += Pick(5) ? u'/' : u'\\';
            text += QString::fromUtf8(parts[Pick(std::size(parts))]);
        }
        if (Pick(10) == 0)
            text += QChar(0);
        return text + kMark + QString::number(Pick(3));
    }

    QByteArray Payload(uint16_t code) {
        QByteArray payload;
        switch (code) {
        case 1:
            PacketWriter::AppendString(payload, Pick(3) ? kUser + kPassword : PathText());
            break;
        case 2:
        case 3:
        case 4:
            PacketWriter::AppendString(payload, PathText());
            break;
        case 5:
            PacketWriter::AppendString(payload, PathText());
            PacketWriter::AppendU32(payload, uint32_t(Pick(5000)));
            PacketWriter::AppendLong(payload, int64_t(random_()) * (Pick(2) ? 1 : -1000000));
            break;
        case 6:
            payload = RandomBytes(Pick(3000));
            break;
        case 7:
            if (Pick(4))
                PacketWriter::AppendU32(payload, uint32_t(random_()));
            break;
        default:
            break;
        }
        // Now and then the fields are cut short or followed by junk.
        if (Pick(8) == 0)
            payload.truncate(Pick(int(payload.size()) + 1));
        else if (Pick(8) == 0)
            payload += RandomBytes(Pick(20));
        return payload;
    }

    QByteArray RandomBytes(int count) {
        QByteArray bytes(count, '\0');
        for (char& byte : bytes)
            byte = char(random_());
        return bytes;
    }

    // A packet whose frame is broken in one of several ways (or, by chance, still valid).
    QByteArray Mutated(QByteArray packet) {
        switch (Pick(5)) {
        case 0: // flipped bytes
            for (int i = 0, n = 1 + Pick(4); i < n; ++i)
                packet[Pick(int(packet.size()))] = char(random_());
            break;
        case 1: // cut short: the service waits for the rest
            packet.truncate(Pick(int(packet.size())));
            break;
        case 2: // a wrong declared length
            packet[0] = char(Pick(256));
            packet[1] = char(Pick(256));
            break;
        case 3: // an unknown code
            packet[2] = char(Pick(256));
            packet[3] = char(9 + Pick(200));
            break;
        default: // noise
            packet = RandomBytes(1 + Pick(9000));
            break;
        }
        return packet;
    }

private:
    std::mt19937 random_;
};

// One phone: thousands of steps of valid and broken requests, reconnecting whenever the
// service shut it out or it sent something the service cannot answer.
void RunPhone(uint16_t port, uint32_t seed, int steps, int* answered) {
    Traffic traffic(seed);
    BackupClient phone;
    phone.SetTimeout(3000);
    QString error;
    for (int step = 0; step < steps; ++step) {
        if (!phone.IsConnected()) {
            // The slot of the connection just closed may not be free yet: try again shortly.
            ASSERT_TRUE(WaitUntil([&] { return phone.Connect(kLoopback, port, &error); }))
                << error.toStdString();
            if (traffic.Pick(5)) {
                phone.Login(kUser + kPassword);
                phone.StartBackup(QStringLiteral("fuzz"));
            }
        }
        if (traffic.Pick(10) < 7) {
            const auto code = uint16_t(1 + traffic.Pick(8));
            const BackupClient::Reply reply = phone.Request(code, traffic.Payload(code));
            if (reply.received)
                ++*answered;
            else
                phone.Close(); // shut out after a read error, or no reply: start over
        } else {
            QByteArray packet;
            const auto code = uint16_t(1 + traffic.Pick(8));
            PacketWriter::Request(packet, code, traffic.Payload(code));
            phone.SendRaw(traffic.Mutated(packet));
            phone.Close();
        }
    }
}

} // namespace

TEST(BackupRandomTraffic, ServiceSurvivesAndStaysInsideTheRoot) {
    RunningService running;
    const QStringList before = FilesOutside(running.sandbox.Root(), running.sandbox.WorkFolder());
    const QString parent = QDir(running.sandbox.Root() + "/..").absolutePath();

    constexpr int kPhones = 4;
    constexpr int kSteps = 1500;
    std::vector<std::thread> phones;
    int answered[kPhones] = {};
    for (int i = 0; i < kPhones; ++i)
        phones.emplace_back(RunPhone, running.port, 7919u * uint32_t(i + 1), kSteps, &answered[i]);
    for (auto& phone : phones)
        phone.join();
    for (int count : answered)
        EXPECT_GT(count, kSteps / 4); // most requests were well formed and got a reply

    // Every connection is gone again and a normal backup still works.
    EXPECT_TRUE(WaitUntil([&] { return running.service.ClientCount() == 0; }));
    BackupClient phone;
    QString error;
    ASSERT_TRUE(phone.Connect(kLoopback, running.port, &error)) << error.toStdString();
    ASSERT_TRUE(phone.Login(kUser + kPassword).Ok());
    ASSERT_TRUE(phone.StartBackup("after").Ok());
    ASSERT_TRUE(phone.ChangeDirectory("/after").Ok());
    const QByteArray photo(100000, 'k');
    const uint32_t crc = Crc32(0, photo.constData(), size_t(photo.size()));
    ASSERT_TRUE(phone.StartTransmit("last.jpg", uint32_t(photo.size()), 0).Ok());
    ASSERT_TRUE(phone.Transmit(photo.constData(), 65527).Ok());
    ASSERT_TRUE(phone.Transmit(photo.constData() + 65527, int(photo.size()) - 65527).Ok());
    ASSERT_TRUE(phone.CompleteTransmit(crc).Ok());
    EXPECT_EQ(phone.FileChecksum("last.jpg").crc, crc);

    EXPECT_EQ(FilesOutside(running.sandbox.Root(), running.sandbox.WorkFolder()), before);
    const QStringList marked =
        QDir(parent).entryList({QStringLiteral("*") + kMark + QStringLiteral("*")},
                               QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(", ").toStdString();
    // The traffic did reach the disk inside the root.
    EXPECT_FALSE(FilesOutside(running.sandbox.WorkFolder(), QStringLiteral("/none")).isEmpty());
}
