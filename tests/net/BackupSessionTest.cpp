// The backup session's state machine and request handlers, driven directly with packets and an
// in-memory host (no sockets), against real files in a sandbox.
#include "net/BackupSession.h"
#include "net/Crc32.h"
#include "net/PacketWriter.h"
#include "support/Sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace {

// The reply to a request not allowed in the session's current state. StateTable writes it as an
// empty string.
const QString kWrongAccess = QStringLiteral("잘못된 접근입니다.");

// Records what a session sends, shuts and logs.
class RecordingHost : public BackupSession::Host {
public:
    // Always accepts and keeps every packet in order, so a test reads the last one as the reply.
    bool QueuePacket(BackupSession&, const QByteArray& packet) override {
        packets.push_back(packet);
        return true;
    }
    // Only counted, so a test can check that a session shuts its sending side exactly once.
    void ShutdownSending(BackupSession&) override { ++shutdowns; }
    void Log(const QString& message) override { log << message; }
    // An exact comparison against the joined user and password text.
    bool CredentialMatches(const QString& text) const override { return text == credential; }
    QString WorkFolder() const override { return work; }

    QString credential = QStringLiteral("kim비밀");
    QString work;
    std::vector<QByteArray> packets;
    int shutdowns = 0;
    QStringList log;
};

// A reply as the phone reads it: "OK", "missing" (status 1 without text), "crc:<hex>/<size>",
// or the error text.
QString Describe(const QByteArray& packet) {
    // Anything shorter than the 8 bytes of an empty frame is not a reply.
    if (packet.size() < 8)
        return QStringLiteral("<none>");
    // The status is the big-endian 16-bit value in bytes 2 and 3.
    const int status = (uchar(packet[2]) << 8) | uchar(packet[3]);
    // With no payload, status 0 reads as OK and any other status as "missing", which is how the
    // checksum query reports an absent file.
    if (packet.size() == 8)
        return status == 0 ? QStringLiteral("OK") : QStringLiteral("missing");
    // A 16-byte OK reply is a checksum answer: a 4-byte header, CRC and size as two 32-bit fields,
    // and a 4-byte trailer. For a 5000-byte file with CRC c it reads "crc:" plus c as eight hex
    // digits, then "/5000".
    if (packet.size() == 16 && status == 0) {
        PacketReader reader(packet.constData() + 4, 8);
        const uint32_t crc = reader.readU32();
        return QStringLiteral("crc:%1/%2").arg(crc, 8, 16, QLatin1Char('0')).arg(reader.readU32());
    }
    // Otherwise the payload between the 4-byte header and the 4-byte trailer holds the error text.
    PacketReader reader(packet.constData() + 4, int(packet.size()) - 8);
    return reader.readString();
}

QByteArray Str(const QString& text) {
    QByteArray payload;
    PacketWriter::AppendString(payload, text);
    return payload;
}

// The start_transmit payload: name, announced size in bytes, and modification time in
// milliseconds.
QByteArray TransmitStart(const QString& name, uint32_t size, int64_t modifiedMs) {
    QByteArray payload = Str(name);
    PacketWriter::AppendU32(payload, size);
    PacketWriter::AppendLong(payload, modifiedMs);
    return payload;
}

QByteArray U32(uint32_t value) {
    QByteArray payload;
    PacketWriter::AppendU32(payload, value);
    return payload;
}

class BackupSessionTest : public ::testing::Test {
protected:
    // The root is a "phone" folder that does not exist yet; start_backup creates it. Session
    // number 7 shows up in the log as Client(7) and client(7). Calling SetUp again replaces only
    // the session: the host's packets, log, shutdown count and folder, and the sandbox's files,
    // all carry over, which is why tests clear them.
    void SetUp() override {
        host.work = sandbox.WorkFolder() + QStringLiteral("/phone");
        session = std::make_unique<BackupSession>(host, table, 7);
    }

    // Sends one request and returns the description of the reply it caused.
    QString Send(uint16_t code, const QByteArray& payload) {
        host.packets.clear();
        QByteArray packet;
        PacketWriter::Request(packet, code, payload);
        session->onBytes(packet.constData(), int(packet.size()));
        return host.packets.empty() ? QStringLiteral("<none>") : Describe(host.packets.back());
    }

    // Replays the requests cumulatively, relying on the order Connected < LoggedIn < BackingUp <
    // Receiving. Receiving is reached with empty.jpg announced at size 0, so a complete_transmit
    // with CRC 0 can finish it.
    void DriveTo(BackupSession::State state) {
        if (state >= BackupSession::LoggedIn) {
            ASSERT_EQ(Send(1, Str(host.credential)), "OK");
        }
        if (state >= BackupSession::BackingUp) {
            ASSERT_EQ(Send(2, Str("phone")), "OK");
        }
        if (state >= BackupSession::Receiving) {
            ASSERT_EQ(Send(5, TransmitStart("empty.jpg", 0, 0)), "OK");
        }
        ASSERT_EQ(session->state(), state);
    }

    // A whole transfer of `content` announced as `announcedSize`, finished with `crc`.
    QString Transfer(const QString& name, const QByteArray& content, uint32_t announcedSize,
                     int64_t modifiedMs, uint32_t crc) {
        const QString started = Send(5, TransmitStart(name, announcedSize, modifiedMs));
        if (started != "OK")
            return started;
        // Sends the content in 1000-byte transmit packets: 5000 bytes make five, and empty content
        // makes none. The first reply that is not OK is returned at once, so a test sees at which
        // step the transfer broke.
        for (qsizetype at = 0; at < content.size(); at += 1000) {
            const QString sent = Send(6, content.mid(at, 1000));
            if (sent != "OK")
                return sent;
        }
        return Send(7, U32(crc));
    }

    Sandbox sandbox;
    RecordingHost host;
    const BackupSession::HandlerTable table = BackupSession::MakeHandlerTable();
    std::unique_ptr<BackupSession> session;
};

} // namespace

TEST_F(BackupSessionTest, StateTable) {
    using S = BackupSession::State;
    struct Outcome {
        const char* reply; // "" stands for the wrong-access error
        S next;
    };
    struct Row {
        const char* request;
        uint16_t code;
        QByteArray payload;
        Outcome from[4]; // Connected, LoggedIn, BackingUp, Receiving
    };
    // Login is accepted in every state and moves to LoggedIn, even from Receiving, while a wrong
    // credential keeps the state. Each other request is allowed in one state only: start_backup in
    // LoggedIn; change_directory, file_checksum, start_transmit and end_backup in BackingUp;
    // transmit and complete_transmit in Receiving. A refused request gets the wrong-access text
    // and leaves the state alone.
    const Row rows[] = {
        {"login",
         1,
         Str(QStringLiteral("kim비밀")),
         {{"OK", S::LoggedIn}, {"OK", S::LoggedIn}, {"OK", S::LoggedIn}, {"OK", S::LoggedIn}}},
        {"login wrong",
         1,
         Str(QStringLiteral("kim비밀x")),
         {{"패스워드가 일치하지 않습니다.", S::Connected},
          {"패스워드가 일치하지 않습니다.", S::LoggedIn},
          {"패스워드가 일치하지 않습니다.", S::BackingUp},
          {"패스워드가 일치하지 않습니다.", S::Receiving}}},
        {"start_backup",
         2,
         Str("phone"),
         {{"", S::Connected}, {"OK", S::BackingUp}, {"", S::BackingUp}, {"", S::Receiving}}},
        {"change_directory",
         3,
         Str("/DCIM"),
         {{"", S::Connected}, {"", S::LoggedIn}, {"OK", S::BackingUp}, {"", S::Receiving}}},
        {"file_checksum",
         4,
         Str("none.jpg"),
         {{"", S::Connected}, {"", S::LoggedIn}, {"missing", S::BackingUp}, {"", S::Receiving}}},
        {"start_transmit",
         5,
         TransmitStart("b.jpg", 0, 0),
         {{"", S::Connected}, {"", S::LoggedIn}, {"OK", S::Receiving}, {"", S::Receiving}}},
        {"transmit",
         6,
         QByteArray("abc"),
         {{"", S::Connected}, {"", S::LoggedIn}, {"", S::BackingUp}, {"OK", S::Receiving}}},
        {"complete_transmit",
         7,
         U32(0),
         {{"", S::Connected}, {"", S::LoggedIn}, {"", S::BackingUp}, {"OK", S::BackingUp}}},
        {"end_backup",
         8,
         QByteArray(),
         {{"", S::Connected}, {"", S::LoggedIn}, {"OK", S::LoggedIn}, {"", S::Receiving}}},
    };
    for (const Row& row : rows) {
        for (int from = 0; from < 4; ++from) {
            // A fresh session for each of the 36 cells; the host keeps its shutdown count across
            // all of them.
            SetUp();
            DriveTo(S(from));
            const Outcome& expected = row.from[from];
            const QString reply = Send(row.code, row.payload);
            const QString want = *expected.reply ? QString::fromUtf8(expected.reply) : kWrongAccess;
            EXPECT_EQ(reply, want) << row.request << " in state " << from;
            EXPECT_EQ(session->state(), expected.next) << row.request << " in state " << from;
        }
    }
    // No cell shut the sending side, refused ones included: a request in the wrong state is
    // answered, not treated as a framing error.
    EXPECT_EQ(host.shutdowns, 0);
}

TEST_F(BackupSessionTest, TransferWritesTheFileWithItsTimeInTheChosenFolder) {
    DriveTo(BackupSession::BackingUp);
    EXPECT_TRUE(host.log.contains(QStringLiteral("Client(7) 백업 시작")));
    // The whole path is created below the root.
    ASSERT_EQ(Send(3, Str("/DCIM/Camera")), "OK");
    EXPECT_TRUE(QFileInfo(host.work + "/DCIM/Camera").isDir());

    QByteArray content;
    // The values i*7 vary, so a dropped or reordered 1000-byte chunk would change the content and
    // its CRC.
    for (int i = 0; i < 5000; ++i)
        content.append(char(i * 7));
    const uint32_t crc = Crc32(0, content.constData(), size_t(content.size()));
    // 1700000000999 ms: the fraction of the second is dropped, not rounded up.
    EXPECT_EQ(Transfer("a.jpg", content, uint32_t(content.size()), 1700000000999, crc), "OK");
    QFile file(host.work + "/DCIM/Camera/a.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), 1700000000);

    // The checksum question now describes the file; an empty file gives CRC 0 and size 0.
    EXPECT_EQ(Send(4, Str("a.jpg")),
              QStringLiteral("crc:%1/5000").arg(crc, 8, 16, QLatin1Char('0')));
    // An empty transfer sends no transmit packet and completes with CRC 0.
    EXPECT_EQ(Transfer("empty.jpg", {}, 0, 0, 0), "OK");
    EXPECT_EQ(Send(4, Str("empty.jpg")), "crc:00000000/0");

    // Sending a shorter file under the same name replaces it.
    EXPECT_EQ(Transfer("a.jpg", "xy", 2, 0, Crc32(0, "xy", 2)), "OK");
    // The old 5000-byte file is truncated to the new content, not overwritten in place.
    EXPECT_EQ(QFileInfo(file).size(), 2);

    // end_backup logs the completion and returns to LoggedIn without shutting anything.
    EXPECT_EQ(Send(8, {}), "OK");
    EXPECT_TRUE(host.log.contains(QStringLiteral("Client(7) 백업 완료")));
    EXPECT_EQ(session->state(), BackupSession::LoggedIn);
    EXPECT_EQ(host.shutdowns, 0);
}

TEST_F(BackupSessionTest, SizeAndChecksumMismatchesLeaveTheFileAndTellWhy) {
    DriveTo(BackupSession::BackingUp);
    const QByteArray content(3000, 'q');
    const uint32_t crc = Crc32(0, content.constData(), size_t(content.size()));
    const int64_t announced = 1000000000000; // 2001-09-09

    // One byte less than announced: refused before the time is set.
    EXPECT_EQ(Transfer("short.jpg", content.left(2999), 3000, announced, crc),
              "파일 크기가 다릅니다.");
    // The short file stays on disk with the 2999 bytes received but without the announced time,
    // since the size is checked before the time is set.
    const QFileInfo shortFile(host.work + "/short.jpg");
    EXPECT_EQ(shortFile.size(), 2999);
    EXPECT_NE(shortFile.lastModified().toSecsSinceEpoch(), announced / 1000);
    // A refused completion still ends the transfer: no file is open and the next start_transmit is
    // allowed.
    EXPECT_EQ(session->state(), BackupSession::BackingUp);
    EXPECT_FALSE(session->HasOpenFile());

    // Right size, wrong checksum: refused, but the file already carries the announced time.
    EXPECT_EQ(Transfer("bad.jpg", content, 3000, announced, crc ^ 1), "파일이 변조되었습니다.");
    const QFileInfo badFile(host.work + "/bad.jpg");
    EXPECT_EQ(badFile.size(), 3000);
    EXPECT_EQ(badFile.lastModified().toSecsSinceEpoch(), announced / 1000);
    EXPECT_EQ(session->state(), BackupSession::BackingUp);
}

TEST_F(BackupSessionTest, ShortPayloadsLogTheRequestAndShutSending) {
    struct Case {
        BackupSession::State state;
        uint16_t code;
        QByteArray payload;
        const char* line;
    };
    // Each payload is too short for the field its handler reads: nothing where a string is
    // expected, a lone byte, a string header that claims more than the five bytes after it, and a
    // name followed by only two bytes.
    const Case cases[] = {
        {BackupSession::Connected, 1, {}, "login error: client(7), readString has exceeded"},
        {BackupSession::LoggedIn, 2, QByteArray("\x00", 1),
         "start_backup error: client(7), readString has exceeded"},
        {BackupSession::BackingUp, 3, QByteArray("\x00\x09/DCIM", 7),
         "change_diectory error: client(7), readString has exceeded"},
        {BackupSession::BackingUp,
         4,
         {},
         "file_checksum error: client(7), readString has exceeded"},
        {BackupSession::BackingUp, 5, Str("a.jpg") + QByteArray("\x00\x01", 2),
         "start_transmit error: client(7), readLong has exceeded"},
    };
    for (const Case& c : cases) {
        SetUp();
        DriveTo(c.state);
        // Driving to the state sent good requests, so the count is reset to measure only the bad
        // one.
        host.shutdowns = 0;
        // Instead of a reply, the handler logs its name, the connection and the read that ran
        // short, shuts its sending side once and keeps the state.
        EXPECT_EQ(Send(c.code, c.payload), "<none>") << c.line;
        EXPECT_TRUE(host.log.contains(QString::fromUtf8(c.line))) << c.line;
        EXPECT_EQ(host.shutdowns, 1) << c.line;
        EXPECT_EQ(session->state(), c.state) << c.line;
    }

    // complete_transmit without its checksum: the file is closed already (and has its time),
    // the state is back to BackingUp.
    SetUp();
    DriveTo(BackupSession::BackingUp);
    // One byte announced and one byte sent, so the size check would pass.
    ASSERT_EQ(Send(5, TransmitStart("c.jpg", 1, 1500000000000)), "OK");
    ASSERT_EQ(Send(6, "z"), "OK");
    host.shutdowns = 0;
    EXPECT_EQ(Send(7, {}), "<none>");
    EXPECT_TRUE(host.log.contains("complete_transmit error: client(7), readLong has exceeded"));
    EXPECT_EQ(host.shutdowns, 1);
    // Completion closes the file and sets its time before the checksum is read. A failed read
    // therefore still leaves the file closed, dated 1500000000 seconds, and the session in
    // BackingUp.
    EXPECT_FALSE(session->HasOpenFile());
    EXPECT_EQ(session->state(), BackupSession::BackingUp);
    EXPECT_EQ(QFileInfo(host.work + "/c.jpg").lastModified().toSecsSinceEpoch(), 1500000000);
}

TEST_F(BackupSessionTest, FramingErrorsShutSendingOnceAndLogTheConnection) {
    struct Case {
        QByteArray bytes;
        const char* line;
    };
    QByteArray badCrc;
    PacketWriter::Request(badCrc, 1, Str("x"));
    // Overwrites the first payload byte so the CRC no longer matches.
    badCrc[4] = 'y';
    const Case cases[] = {
        {QByteArray::fromHex("0010000900000000"), "client(7) called unknown function"},
        {QByteArray::fromHex("0004000100000000"), "Packet length error(7)"},
        {badCrc, "crc32 check error(7)"},
    };
    for (const Case& c : cases) {
        SetUp();
        host.log.clear();
        host.shutdowns = 0;
        // The first case declares 16 bytes but gives only 8. The unknown code is caught from the
        // header alone.
        session->onBytes(c.bytes.constData(), int(c.bytes.size()));
        // Each framing error writes exactly one log line, carrying the connection number, and
        // sends no reply.
        EXPECT_EQ(host.log, QStringList{QString::fromUtf8(c.line)});
        EXPECT_EQ(host.shutdowns, 1);
        EXPECT_TRUE(host.packets.empty());
        // Whatever follows is not handled: the connection is over for this peer.
        QByteArray login;
        PacketWriter::Request(login, 1, Str(host.credential));
        // After a framing error even a valid login is ignored: no reply, and the session stays
        // Connected.
        session->onBytes(login.constData(), int(login.size()));
        EXPECT_TRUE(host.packets.empty());
        EXPECT_EQ(session->state(), BackupSession::Connected);
    }
}

TEST_F(BackupSessionTest, NamesThatLeaveTheRootAreRefused) {
    // A file just outside the root, which must neither be described nor overwritten.
    const QString outside = sandbox.WriteFile("secret.jpg", "secret");
    DriveTo(BackupSession::BackingUp);
    // Parent references, drive letters and leading double separators of either slash are all
    // refused.
    const char* const folders[] = {
        "/..",        "/../escaped", "/a/../../escaped", "/a\\..\\..\\escaped",
        "C:/escaped", "/C:/escaped", "//server/share",   "\\\\server\\share",
    };
    for (const char* folder : folders)
        EXPECT_EQ(Send(3, Str(QString::fromUtf8(folder))), "폴더를 생성할 수 없습니다.") << folder;
    // A NUL between "/a" and the escaping part does not make the folder acceptable.
    EXPECT_EQ(Send(3, Str(QStringLiteral("/a") + QChar(0) + "/../../escaped")),
              "폴더를 생성할 수 없습니다.");
    EXPECT_FALSE(QFileInfo::exists(sandbox.Root() + "/escaped"));
    EXPECT_FALSE(QFileInfo::exists(sandbox.WorkFolder() + "/escaped"));
    // Refused changes leave the current directory at its start-of-run value, which is empty.
    EXPECT_EQ(session->directory(), QString());

    const char* const files[] = {"../secret.jpg", "..\\secret.jpg", "/etc/passwd",
                                 "\\secret.jpg",  "C:secret.jpg",   "sub/../../secret.jpg"};
    for (const char* name : files) {
        // Outside the root a name reads as missing to the checksum query, not as an error, and
        // cannot be opened for writing. The state stays BackingUp, so the phone can go on.
        EXPECT_EQ(Send(4, Str(QString::fromUtf8(name))), "missing") << name;
        EXPECT_EQ(Send(5, TransmitStart(QString::fromUtf8(name), 1, 0)),
                  "파일 생성을 실패하였습니다.")
            << name;
        EXPECT_EQ(session->state(), BackupSession::BackingUp);
    }
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "secret");

    // A name that is a folder is neither a photo that exists nor one that can be written.
    ASSERT_EQ(Send(3, Str("/DCIM")), "OK");
    ASSERT_EQ(Send(3, Str("/")), "OK");
    // DCIM exists as a folder, yet it counts as missing and cannot be written; an empty name fails
    // too.
    EXPECT_EQ(Send(4, Str("DCIM")), "missing");
    EXPECT_EQ(Send(5, TransmitStart("DCIM", 1, 0)), "파일 생성을 실패하였습니다.");
    EXPECT_EQ(Send(5, TransmitStart("", 1, 0)), "파일 생성을 실패하였습니다.");
    EXPECT_TRUE(QFileInfo(host.work + "/DCIM").isDir());
    // A pipe in the root is not written to (opening it would wait for a reader).
    ASSERT_EQ(::mkfifo(QFile::encodeName(host.work + "/pipe.jpg").constData(), 0600), 0);
    // A FIFO named like a photo is refused for writing and reads as missing.
    EXPECT_EQ(Send(5, TransmitStart("pipe.jpg", 1, 0)), "파일 생성을 실패하였습니다.");
    EXPECT_EQ(Send(4, Str("pipe.jpg")), "missing");

    // A directory without its leading separator still stays below the root.
    ASSERT_EQ(Send(3, Str("Camera")), "OK");
    EXPECT_TRUE(QFileInfo(host.work + "/Camera").isDir());
    // "Camera" is joined to the root with a separator, not glued onto it as "phoneCamera".
    EXPECT_FALSE(QFileInfo::exists(host.work + "Camera"));
    // Nor does one that begins with a backslash, which is no separator everywhere.
    ASSERT_EQ(Send(3, Str("\\Pictures")), "OK");
    EXPECT_EQ(Send(5, TransmitStart("b.jpg", 0, 0)), "OK");
    const QStringList besideRoot =
        QDir(sandbox.WorkFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Only the root itself exists in the work folder; nothing landed beside it.
    EXPECT_EQ(besideRoot, QStringList{"phone"});
}

TEST_F(BackupSessionTest, CloseEndsTheRunAndKeepsAPartialFile) {
    DriveTo(BackupSession::Receiving);
    // While a file is being received, a second start_transmit is refused.
    ASSERT_EQ(Send(5, TransmitStart("x", 0, 0)), kWrongAccess);
    SetUp();
    DriveTo(BackupSession::BackingUp);
    ASSERT_EQ(Send(5, TransmitStart("partial.jpg", 100, 0)), "OK");
    ASSERT_EQ(Send(6, QByteArray(40, 'p')), "OK");
    host.log.clear();
    // Closing with a file open closes it, keeps the 40 bytes received and logs nothing.
    session->onClosed();
    // Only a session in a backup run (not one receiving a file) reports the end of the run.
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_FALSE(session->HasOpenFile());
    EXPECT_EQ(QFileInfo(host.work + "/partial.jpg").size(), 40);

    SetUp();
    DriveTo(BackupSession::BackingUp);
    host.log.clear();
    session->onClosed();
    // Closing during a backup run logs the end of the run.
    EXPECT_EQ(host.log, QStringList{"Client(7) backup end"});

    SetUp();
    DriveTo(BackupSession::LoggedIn);
    host.log.clear();
    session->onClosed();
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(BackupSessionTest, RootThatCannotBeCreatedIsReported) {
    // The root's path runs through an existing regular file, so the folder cannot be created.
    host.work = sandbox.WriteFile("blocker", "a file where the root should be") + "/phone";
    DriveTo(BackupSession::LoggedIn);
    // start_backup reports this with its own text and the session stays LoggedIn.
    EXPECT_EQ(Send(2, Str("phone")), "서버에 앨범 폴더를 생성할 수 없습니다.");
    EXPECT_EQ(session->state(), BackupSession::LoggedIn);
}
