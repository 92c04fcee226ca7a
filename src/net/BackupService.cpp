/*
 * Runs the backup service. Start checks the folder and the credential, stores both, and then tries
 * ports until the server starts. The server's callbacks attach a BackupSession to each accepted
 * connection's context, pass received bytes to it, and detach it on close, keeping a client count
 * under the lock. Sessions reach back through the Host interface to queue packets, shut down
 * sending, log, and check the login. Every log line is time-stamped before it reaches the sink.
 */
#include "net/BackupService.h"

#include <QFileInfo>
#include <QTime>

BackupService::BackupService(LogSink logSink)
    : logSink_(std::move(logSink)), handlers_(BackupSession::MakeHandlerTable()) {}

BackupService::~BackupService() {
    Stop();
}

BackupService::StartResult BackupService::Start(const QString& userName, const QString& password,
                                                const QString& workFolder, uint16_t firstPort,
                                                int portCount) {
    // A second Start while the server runs is refused and leaves the running state untouched.
    if (server_.isRunning())
        return {false, 0, QStringLiteral("서버가 이미 시작되었습니다.")};
    if (!QFileInfo(workFolder).isDir())
        return {false, 0, QStringLiteral("앨범 폴더를 찾을 수 없습니다.")};
    if (userName.isEmpty() || password.isEmpty())
        return {false, 0, QStringLiteral("사용자와 암호를 입력하세요.")};

    // The credential is stored before the server starts and is cleared on every failure path and
    // in Stop.
    loginCredential = userName + password;
    workFolder_ = workFolder;
    const auto log = [this](const QString& message) { LogLine(message); };
    // At least one attempt is made even when portCount is 0 or negative. With firstPort 8080 and
    // the default of 10 tries, ports 8080 to 8089 are tried, and the loop stops early once past
    // 65535.
    for (int i = 0; i < std::max(portCount, 1); ++i) {
        const int port = firstPort == 0 ? 0 : firstPort + i;
        if (port > 65535)
            break;
        if (server_.start(this, uint16_t(port), log)) {
            LogLine(QStringLiteral("서비스 시작"));
            return {true, server_.port(), {}};
        }
        // With one port to try (the start sequence probes the ports itself), the server's own
        // reason is what the user needs to see.
        if (firstPort == 0 || portCount <= 1) {
            loginCredential.clear();
            return {false, 0, server_.errorText()};
        }
    }
    loginCredential.clear();
    return {false, 0, QStringLiteral("사용가능한 포트 검색 실패!")};
}

void BackupService::Stop() {
    // Stop does nothing when the server is not running, so the destructor can call it after an
    // explicit Stop.
    if (!server_.isRunning())
        return;
    server_.stop();
    loginCredential.clear();
    LogLine(QStringLiteral("서비스 정지"));
}

int BackupService::ClientCount() const {
    std::lock_guard guard(lock_);
    return clientCount;
}

void BackupService::LogLine(const QString& message) {
    if (!logSink_)
        return;
    // A message of "started" at 14:03:09 reaches the sink as "14:03:09 - started\r\n".
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    logSink_(QStringLiteral("%1 - %2\r\n").arg(time, message));
}

BackupSession* BackupService::SessionOf(WebServerSlot& connection) {
    // The result is null when the context is empty or holds another type, and the callbacks below
    // then do nothing.
    return dynamic_cast<BackupSession*>(connection.context.get());
}

void BackupService::onAccept(WebServerSlot& connection, const QString& peerAddress) {
    (void)peerAddress;
    BackupSession::Host& host = *this;
    auto session = std::make_unique<BackupSession>(host, handlers_, connection.Number());
    session->connection = &connection;
    BackupSession& added = *session;
    // The connection's context takes ownership. The reference kept in added is used to send the
    // greeting after the count has been raised.
    connection.context = std::move(session);
    {
        std::lock_guard guard(lock_);
        ++clientCount;
    }
    added.sendGreeting(QStringLiteral("VOBackup"), QStringLiteral("VORK Backup service(1.1)"));
}

void BackupService::onClose(WebServerSlot& connection) {
    if (BackupSession* session = SessionOf(connection)) {
        // The session learns of the close while it still exists. The count drops only for
        // connections that received a session in onAccept.
        session->onClosed();
        connection.context.reset();
        std::lock_guard guard(lock_);
        --clientCount;
    }
}

void BackupService::onReceive(WebServerSlot& connection, const char* bytes, int count) {
    if (BackupSession* session = SessionOf(connection))
        session->onBytes(bytes, count);
}

void BackupService::onSendComplete(WebServerSlot& connection) {
    (void)connection;
}

void BackupService::onOverflow() {
    LogLine(QStringLiteral("AsyncOverflowSession"));
}

bool BackupService::QueuePacket(BackupSession& session, const QByteArray& packet) {
    // A session whose connection pointer is null gets false, and nothing is sent.
    if (!session.connection)
        return false;
    return server_.send(*session.connection, packet.constData(), int(packet.size()));
}

void BackupService::ShutdownSending(BackupSession& session) {
    if (session.connection)
        server_.shutdownSending(*session.connection);
}

bool BackupService::CredentialMatches(const QString& text) const {
    // Compared in time that does not depend on where the texts differ.
    const QString& expected = loginCredential;
    if (expected.isEmpty())
        return false;
    // The loop runs over the length of the received text and indexes the expected text modulo its
    // size, so it never reads past it. A length mismatch alone sets bits: "abab" against "ab"
    // gives 4 ^ 2 = 6, which is refused.
    unsigned difference = unsigned(text.size() ^ expected.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        difference |= unsigned(text[i].unicode() ^ expected[i % expected.size()].unicode());
    return difference == 0;
}
