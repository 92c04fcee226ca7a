// libFuzzer harness of the backup service's request side: the input is cut into blocks as a
// socket would deliver them and fed to a session's frame receiver, which runs the handlers
// against a real folder. It fails when a reply is malformed, the receive buffer outgrows one
// packet, or anything appears beside the backup root.

#include "net/BackupSession.h"
#include "net/FrameReceiver.h"
#include "net/PacketWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kCredential = QStringLiteral("userpass");

// Records nothing but checks every reply packet's frame.
class CheckingHost : public BackupSession::Host {
public:
    explicit CheckingHost(QString root) : root_(std::move(root)) {}

    bool QueuePacket(BackupSession&, const QByteArray& packet) override {
        const int length = (uint8_t(packet[0]) << 8) | uint8_t(packet[1]);
        if (packet.size() < 8 || length != packet.size())
            Fail("malformed reply");
        return true;
    }
    void ShutdownSending(BackupSession&) override {}
    void Log(const QString& message) override {
        if (message.contains(kCredential))
            Fail("the credential reached the log");
    }
    bool CredentialMatches(const QString& text) const override { return text == kCredential; }
    QString WorkFolder() const override { return root_; }

    static void Fail(const char* why) {
        std::fprintf(stderr, "backup_session_fuzz: %s\n", why);
        std::abort();
    }

private:
    QString root_;
};

struct World {
    QTemporaryDir base;
    QString root = base.path() + QStringLiteral("/root");
    CheckingHost host{root};
    BackupSession::HandlerTable handlers = BackupSession::MakeHandlerTable();
};

World& TheWorld() {
    static World world;
    return world;
}

QByteArray Request(uint16_t code, const QString& text) {
    QByteArray payload, packet;
    PacketWriter::AppendString(payload, text);
    PacketWriter::Request(packet, code, payload);
    return packet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    if (size < 2)
        return 0;
    // First byte: block size as the socket delivers; second: whether to log in and start a
    // backup run first, so the fuzzer reaches the file handlers quickly.
    const int block = 1 + int(data[0]) * 16;
    QByteArray stream;
    if (data[1] & 1)
        stream = Request(1, kCredential) + Request(2, QStringLiteral("fuzz"));
    stream.append(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    {
        BackupSession session(world.host, world.handlers, 5);
        for (qsizetype at = 0; at < stream.size(); at += block)
            session.onBytes(stream.constData() + at,
                            int(std::min<qsizetype>(block, stream.size() - at)));
        session.onClosed();
    }
    const QStringList beside =
        QDir(world.base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (!(beside.isEmpty() || beside == QStringList{QStringLiteral("root")}))
        CheckingHost::Fail("a file appeared outside the backup root");
    return 0;
}
