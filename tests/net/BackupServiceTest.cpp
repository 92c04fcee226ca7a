// The backup service on loopback: what a phone sees on the wire, the log lines, the client
// count, slots held by silent peers, and stopping with phones connected.
#include "BackupLoopback.h"

#include "net/BackupClient.h"
#include "net/Crc32.h"
#include "net/PacketWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

using namespace backuptest;

namespace {

// Returns the client even when the connect fails, which is only recorded with EXPECT, so a test
// goes on with an unconnected phone whose later requests fail on their own. The three-second
// timeout bounds every wait for a reply.
std::unique_ptr<BackupClient> Phone(uint16_t port) {
    auto phone = std::make_unique<BackupClient>();
    phone->SetTimeout(3000);
    QString error;
    EXPECT_TRUE(phone->Connect(kLoopback, port, &error)) << error.toStdString();
    return phone;
}

// Frames one request so a test can send it whole, cut short or byte by byte through SendRaw
// instead of through BackupClient's own calls.
QByteArray Request(uint16_t code, const QByteArray& payload) {
    QByteArray packet;
    PacketWriter::Request(packet, code, payload);
    return packet;
}

// A payload holding one string field, the form used here for credentials, names and folders.
QByteArray Str(const QString& text) {
    QByteArray payload;
    PacketWriter::AppendString(payload, text);
    return payload;
}

} // namespace

TEST(BackupService, GreetsRunsABackupAndLogsWithoutTheCredential) {
    RunningService running;
    // The raw greeting of a fresh connection.
    QString error;
    // A bare socket sidesteps BackupClient, so the test reads exactly the bytes the service sends
    // on its own before the phone says anything.
    const SocketHandle raw = ConnectTcp(kLoopback, running.port, 3000, &error);
    ASSERT_NE(raw, kNoSocket);
    QByteArray greeting(42, '\0');
    ASSERT_TRUE(ReceiveExactly(raw, greeting.data(), 42, 3000));
    QByteArray expected;
    PacketWriter::Greeting(expected, "VOBackup", "VORK Backup service(1.1)");
    EXPECT_EQ(greeting.toHex(), expected.toHex());
    // The leading bytes are also pinned as literal hex, so a change inside PacketWriter::Greeting
    // is caught too. 0x002a at the start is 42, the full greeting, so the declared length counts
    // the whole frame.
    EXPECT_EQ(greeting.left(12).toHex(), "002a0008564f4261636b7570");
    CloseSocket(raw);

    auto phone = Phone(running.port);
    // The raw connection just closed may still be counted for a moment, so the test waits for the
    // count to settle at this one phone.
    EXPECT_TRUE(WaitUntil([&] { return running.service.ClientCount() == 1; }));
    // The credential is user and password joined into one string. A wrong one gets an error text
    // back but leaves the connection open, as the next login on the same phone shows.
    EXPECT_EQ(phone->Login(kUser + "x").errorText, QStringLiteral("패스워드가 일치하지 않습니다."));
    ASSERT_TRUE(phone->Login(kUser + kPassword).Ok());
    ASSERT_TRUE(phone->StartBackup("phone").Ok());
    ASSERT_TRUE(phone->ChangeDirectory("/DCIM/Camera").Ok());
    // Before the upload the checksum query answers with status 1 and no checksum fields, which is
    // how the phone learns the photo is not there yet.
    const BackupClient::Reply missing = phone->FileChecksum("a.jpg");
    EXPECT_TRUE(missing.received);
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(missing.isChecksum);

    const QByteArray photo(200000, 'j');
    const uint32_t crc = Crc32(0, photo.constData(), size_t(photo.size()));
    // The time goes over in milliseconds: 1600000000123 becomes 1600000000 seconds on disk, so the
    // fraction is dropped.
    ASSERT_TRUE(phone->StartTransmit("a.jpg", uint32_t(photo.size()), 1600000000123).Ok());
    // Chunks of kMaxChunk with a shorter last one. Each chunk's reply is checked before the next
    // is sent.
    for (qsizetype at = 0; at < photo.size(); at += BackupClient::kMaxChunk)
        ASSERT_TRUE(
            phone
                ->Transmit(photo.constData() + at,
                           int(std::min<qsizetype>(BackupClient::kMaxChunk, photo.size() - at)))
                .Ok());
    ASSERT_TRUE(phone->CompleteTransmit(crc).Ok());
    const BackupClient::Reply sum = phone->FileChecksum("a.jpg");
    EXPECT_TRUE(sum.isChecksum);
    EXPECT_EQ(sum.crc, crc);
    EXPECT_EQ(sum.size, uint32_t(photo.size()));
    const QFileInfo written(running.sandbox.WorkFolder() + "/DCIM/Camera/a.jpg");
    EXPECT_EQ(written.size(), photo.size());
    EXPECT_EQ(written.lastModified().toSecsSinceEpoch(), 1600000000);
    ASSERT_TRUE(phone->EndBackup().Ok());
    // A second run is started and never ended: dropping the phone here produces the single "backup
    // end" line waited for below.
    ASSERT_TRUE(phone->StartBackup("again").Ok());
    phone.reset();
    EXPECT_TRUE(WaitUntil([&] { return running.service.ClientCount() == 0; }));

    EXPECT_TRUE(WaitUntil(
        [&] { return running.log.Lines().filter(QStringLiteral("backup end")).size() == 1; }));
    // Every line is "hh:mm:ss - message" ending in CR LF. The first line's own time prefix is
    // reused so the start line can be compared exactly.
    const QRegularExpression form(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - .+\\r\\n$"));
    const QStringList lines = running.log.Lines();
    EXPECT_EQ(lines.first(), lines.first().left(8) + QStringLiteral(" - 서비스 시작\r\n"));
    for (const QString& line : lines) {
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
        // Each login sent the password, yet no line may contain it.
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
    }
    // Two starts but one completion, because the second run ended by disconnect rather than by
    // EndBackup.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("Client\\(\\d+\\) 백업 시작"))).size(),
              2);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("Client\\(\\d+\\) 백업 완료"))).size(),
              1);

    running.service.Stop();
    EXPECT_EQ(running.log.Count(QStringLiteral("서비스 정지")), 1);
}

TEST(BackupService, RequestSplitIntoSingleBytesIsAnsweredOnce) {
    RunningService running;
    auto phone = Phone(running.port);
    const QByteArray login = Request(1, Str(kUser + kPassword));
    // One byte per send with pauses, so the service gets the frame in many small reads and must
    // assemble it before answering.
    for (char byte : login) {
        ASSERT_TRUE(phone->SendRaw(QByteArray(1, byte)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const BackupClient::Reply reply = phone->ReadReply();
    EXPECT_TRUE(reply.Ok());
    // Eight bytes is a reply with a status and no payload.
    EXPECT_EQ(reply.raw.size(), 8);
    // Nothing else follows: the next reply belongs to the next request.
    const BackupClient::Reply next = phone->StartBackup("x");
    EXPECT_TRUE(next.Ok());
}

TEST(BackupService, FramingErrorsShutTheSendingSide) {
    QByteArray badCrc = Request(1, Str(kUser + kPassword));
    // Flips one bit in the payload, past the length and code, so only the CRC check can notice.
    badCrc[5] = char(badCrc[5] ^ 0x20);
    const struct {
        QByteArray bytes;
        const char* line;
    } cases[] = {
        {badCrc, "crc32 check error(%1)"},
        {QByteArray::fromHex("ffff0009"), "client(%1) called unknown function"},
        {QByteArray::fromHex("0020000000000000"), "client(%1) called unknown function"},
        {QByteArray::fromHex("0005000100000000"), "Packet length error(%1)"},
    };
    RunningService running;
    for (const auto& c : cases) {
        auto phone = Phone(running.port);
        // The header goes alone, so the code and the declared length are judged from four bytes.
        // The unknown-code cases declare 0xffff and 0x20 bytes but send only eight in all, and are
        // still logged.
        ASSERT_TRUE(phone->SendRaw(c.bytes.left(4)));
        ASSERT_TRUE(phone->SendRaw(c.bytes.mid(4) + QByteArray(4, '\0')));
        // On a framing error the service shuts its sending side, which the phone sees as end of
        // stream.
        EXPECT_TRUE(phone->WaitEndOfStream(3000)) << c.line;
        // The connection number in the log is the service side's; match the form only.
        const QStringList parts = QString::fromUtf8(c.line).split(QStringLiteral("%1"));
        // For example "crc32 check error(%1)" becomes an escaped "crc32 check error(" followed by
        // \d+ and an escaped ")".
        const QString pattern = QRegularExpression::escape(parts[0]) + QStringLiteral("\\d+") +
                                QRegularExpression::escape(parts[1]);
        EXPECT_TRUE(WaitUntil([&] {
            return !running.log.Lines().filter(QRegularExpression(pattern)).isEmpty();
        })) << c.line;
        // The count must fall back to zero before the next case, so connections do not carry over
        // between cases.
        phone.reset();
        EXPECT_TRUE(WaitUntil([&] { return running.service.ClientCount() == 0; }));
    }
}

TEST(BackupService, SilentPeersHoldOnlyTheirSlots) {
    RunningService running;
    std::vector<std::unique_ptr<BackupClient>> silent;
    for (int i = 0; i < 4; ++i)
        silent.push_back(Phone(running.port));
    // One of them stops in the middle of a packet.
    ASSERT_TRUE(silent[1]->SendRaw(Request(1, Str(kUser + kPassword)).left(5)));

    // The fifth phone is served normally.
    auto phone = Phone(running.port);
    // This phone is served while four others sit idle, one of them midway through a packet, so a
    // stalled peer holds only its own connection.
    ASSERT_TRUE(phone->Login(kUser + kPassword).Ok());
    ASSERT_TRUE(phone->StartBackup("phone").Ok());
    ASSERT_TRUE(phone->StartTransmit("f.jpg", 3, 0).Ok());
    ASSERT_TRUE(phone->Transmit("abc", 3).Ok());
    ASSERT_TRUE(phone->CompleteTransmit(Crc32(0, "abc", 3)).Ok());
    EXPECT_EQ(running.service.ClientCount(), 5);

    // A sixth finds every slot taken.
    BackupClient sixth;
    sixth.SetTimeout(3000);
    QString error;
    // With five connections held, a sixth is refused and the service logs the overflow.
    EXPECT_FALSE(sixth.Connect(kLoopback, running.port, &error));
    EXPECT_TRUE(running.log.WaitFor(QStringLiteral("AsyncOverflowSession")));

    silent.clear();
    // Destroying the silent clients closes their connections, leaving only the served phone.
    EXPECT_TRUE(WaitUntil([&] { return running.service.ClientCount() == 1; }));
    auto later = Phone(running.port);
    EXPECT_TRUE(later->Login(kUser + kPassword).Ok());
    // The later phone fits again without overflow, so the line is still counted once.
    EXPECT_EQ(running.log.Count(QStringLiteral("AsyncOverflowSession")), 1);
}

TEST(BackupService, StopClosesPhonesAndTheirFiles) {
    RunningService running;
    std::vector<std::unique_ptr<BackupClient>> phones;
    for (int i = 0; i < 3; ++i) {
        phones.push_back(Phone(running.port));
        ASSERT_TRUE(phones.back()->Login(kUser + kPassword).Ok());
        ASSERT_TRUE(phones.back()->StartBackup("phone").Ok());
    }
    // Phone 0 is mid-file, with 5 of the 10 announced bytes received.
    ASSERT_TRUE(phones[0]->StartTransmit("half.jpg", 10, 0).Ok());
    ASSERT_TRUE(phones[0]->Transmit("12345", 5).Ok());
    ASSERT_EQ(running.service.ClientCount(), 3);

    running.service.Stop();
    EXPECT_FALSE(running.service.IsRunning());
    // Checked without waiting: Stop returns only after every client is removed.
    EXPECT_EQ(running.service.ClientCount(), 0);
    // Two were in a backup run; the one receiving a file was not.
    EXPECT_EQ(running.log.Lines().filter(QStringLiteral("backup end")).size(), 2);
    EXPECT_EQ(running.log.Count(QStringLiteral("서비스 정지")), 1);
    // The half-received file is kept as it stood rather than deleted.
    EXPECT_EQ(QFileInfo(running.sandbox.WorkFolder() + "/half.jpg").size(), 5);
    for (auto& phone : phones)
        EXPECT_TRUE(phone->WaitEndOfStream(3000));
}

TEST(BackupService, StartChecksItsInputsAndProbesTenPorts) {
    Sandbox sandbox;
    LogCapture log;
    BackupService service([&](const QString& line) { log.Add(line); });
    EXPECT_EQ(service.Start(kUser, "", sandbox.WorkFolder(), 0).errorText,
              QStringLiteral("사용자와 암호를 입력하세요."));
    // A missing work folder is refused as well, and neither failure leaves the service running.
    EXPECT_EQ(service.Start(kUser, kPassword, sandbox.WorkFolder() + "/none", 0).errorText,
              QStringLiteral("앨범 폴더를 찾을 수 없습니다."));
    EXPECT_FALSE(service.IsRunning());

    // A port taken by another program moves the service to one of the following ones.
    RunningService other;
    const auto moved = service.Start(kUser, kPassword, sandbox.WorkFolder(), other.port);
    ASSERT_TRUE(moved.ok) << moved.errorText.toStdString();
    EXPECT_GT(moved.port, other.port);
    // The requested port and the nine after it are tried, so the moved port lies one to nine above
    // the taken one.
    EXPECT_LE(moved.port, other.port + 9);
    EXPECT_EQ(service.Start(kUser, kPassword, sandbox.WorkFolder(), 0).errorText,
              QStringLiteral("서버가 이미 시작되었습니다."));
    service.Stop();
    // One port to try: the server's own reason is reported.
    EXPECT_TRUE(service.Start(kUser, kPassword, sandbox.WorkFolder(), other.port, 1)
                    .errorText.startsWith(QStringLiteral("소켓 바인드 실패 : ")));
}
