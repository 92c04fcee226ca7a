// `MarovinBoard serve` end to end: the built program serves the stored user and port, the
// phone simulator sends a folder of photos to it, and SIGTERM/SIGINT stop it cleanly.
#include "app/AlbumApp.h"
#include "app/SettingsKeys.h"
#include "app/platform/Socket.h"
#include "net/BackupClient.h"
#include "support/PhotoMaker.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Runs the built program's serve mode as a child process against settings written for a sandbox,
// then drives it with the phone simulator and with a direct backup client. SetUp stores the work
// folder, user, protected password and a port, starts the process, reads the port it reports on
// standard error and waits for the start line in its log; the tests then talk to that port.
// Standard output accumulates in `output` across WaitForOutput and the tests, so later checks see
// the whole log. TearDown kills the process only if a test left it running.
const QString kUser = QStringLiteral("kim");
const QString kPassword = QStringLiteral("pw-비밀-42");

// SetUp skips the test when MAROVIN_BUILD_DIR is empty, so these paths are only built when it is
// set.
QString BuildPath(const QString& relative) {
    return qEnvironmentVariable("MAROVIN_BUILD_DIR") + u'/' + relative;
}

// Binding to port 0 makes the system pick an unused port; the socket is closed again before the
// server starts, so the number is only expected to be free.
uint16_t FreePort() {
    const SocketHandle socket = CreateTcpSocket();
    BindAllIPv4(socket, 0);
    const uint16_t port = LocalPort(socket);
    CloseSocket(socket);
    return port;
}

class BackupServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("MAROVIN_BUILD_DIR"))
            GTEST_SKIP() << "MAROVIN_BUILD_DIR is not set";
        CAlbumApp& app = CAlbumApp::Instance();
        app.WriteSettingText(Keys::Option, Keys::Path, sandbox.WorkFolder());
        app.WriteSettingText(Keys::Option, Keys::User, kUser);
        ASSERT_TRUE(app.WriteProtectedSettingText(Keys::Option, Keys::DnsPassword, kPassword));
        app.WriteSettingInt(Keys::Option, Keys::DnsPort, FreePort());

        serve.setProgram(BuildPath("src/MarovinBoard"));
        serve.setArguments({"serve"});
        serve.start();
        ASSERT_TRUE(serve.waitForStarted(5000));
        // The port it took is reported on standard error, the log on standard output.
        const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
        // Polls up to 100 times at 100 ms each, about ten seconds, appending standard error to
        // `errors` and matching the whole accumulated text, so a "port N" line split across reads
        // still matches; the loop ends at the first nonzero port.
        for (int i = 0; i < 100 && port == 0; ++i) {
            serve.waitForReadyRead(100);
            errors += serve.readAllStandardError();
            const auto match = portLine.match(QString::fromUtf8(errors));
            if (match.hasMatch())
                port = uint16_t(match.captured(1).toUInt());
        }
        ASSERT_NE(port, 0) << errors.constData();
        ASSERT_TRUE(WaitForOutput(QStringLiteral("서비스 시작")));
    }

    // A test that stopped the process itself has already waited for it, so only a still running
    // process is killed here.
    void TearDown() override {
        if (serve.state() != QProcess::NotRunning) {
            serve.kill();
            serve.waitForFinished(5000);
        }
    }

    // Reads before waiting so text already buffered is found without a 100 ms delay; `output` is
    // never cleared, so text seen by earlier calls also counts.
    bool WaitForOutput(const QString& text) {
        for (int i = 0; i < 100; ++i) {
            output += serve.readAllStandardOutput();
            if (QString::fromUtf8(output).contains(text))
                return true;
            serve.waitForReadyRead(100);
        }
        return false;
    }

    // Runs phone-sim on a folder; its exit code and output.
    std::pair<int, QString> PhoneSim(const QString& folder, const QString& password) {
        QProcess sim;
        sim.start(BuildPath("tools/phone-sim/phone-sim"),
                  {"--host", "127.0.0.1", "--port", QString::number(port), "--user", kUser,
                   "--password", password, "--directory", "/DCIM/Camera", folder});
        // After 30 seconds the result is -1 with a message, so the test's expectations report the
        // hang instead of blocking.
        if (!sim.waitForFinished(30000))
            return {-1, QStringLiteral("phone-sim did not finish")};
        return {sim.exitCode(), QString::fromLocal8Bit(sim.readAllStandardOutput())};
    }

    Sandbox sandbox;
    QProcess serve;
    QByteArray errors;
    QByteArray output;
    uint16_t port = 0;
};

} // namespace

TEST_F(BackupServeTest, PhoneSimSendsWhatIsMissingOrChanged) {
    const QString phone = sandbox.Root() + "/phone";
    QDir().mkpath(phone);
    ASSERT_TRUE(PhotoMaker::WriteJpeg(phone + "/a.jpg", 640, 480));
    ASSERT_TRUE(PhotoMaker::WriteJpeg(phone + "/b.jpg", 1200, 900, Qt::red));
    // Larger than one chunk, so it travels in several transmit requests.
    QFile big(phone + "/c.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The decimal numbers 0 to 199999 written back to back come to about 1.09 million bytes.
    for (int i = 0; i < 200000; ++i)
        big.write(QByteArray::number(i));
    big.close();

    auto [code, text] = PhoneSim(phone, kPassword);
    EXPECT_EQ(code, 0) << text.toStdString();
    EXPECT_TRUE(text.contains("done: 3 sent, 0 unchanged, 0 failed")) << text.toStdString();
    for (const char* name : {"a.jpg", "b.jpg", "c.bin"}) {
        QFile sent(sandbox.WorkFolder() + "/DCIM/Camera/" + name);
        QFile original(phone + "/" + name);
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(sent.readAll(), original.readAll()) << name;
        // Modification times are compared in whole seconds, so only second precision has to
        // survive the transfer.
        EXPECT_EQ(QFileInfo(sent).lastModified().toSecsSinceEpoch(),
                  QFileInfo(original).lastModified().toSecsSinceEpoch())
            << name;
    }

    // With nothing changed on the phone side, the second run sends no file.
    std::tie(code, text) = PhoneSim(phone, kPassword);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(text.contains("done: 0 sent, 3 unchanged, 0 failed")) << text.toStdString();

    // Rewriting b.jpg in another colour changes its content, so it is the only file sent on the
    // next run.
    ASSERT_TRUE(PhotoMaker::WriteJpeg(phone + "/b.jpg", 1200, 900, Qt::blue));
    std::tie(code, text) = PhoneSim(phone, kPassword);
    EXPECT_TRUE(text.contains("sent      b.jpg")) << text.toStdString();
    EXPECT_TRUE(text.contains("done: 1 sent, 2 unchanged, 0 failed")) << text.toStdString();

    std::tie(code, text) = PhoneSim(phone, "wrong");
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("login refused: 패스워드가 일치하지 않습니다.")))
        << text.toStdString();

    serve.terminate(); // SIGTERM
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0);
    output += serve.readAllStandardOutput();
    const QString log = QString::fromUtf8(output);
    EXPECT_TRUE(log.contains(QStringLiteral("서비스 정지"))) << log.toStdString();
    // Three runs used the right password and each logs one start; the refused login adds none.
    EXPECT_EQ(log.count(QStringLiteral("백업 시작")), 3); // the refused login starts no run
    EXPECT_FALSE(log.contains(kPassword));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - 서비스 시작\\n"))
                    .match(log)
                    .hasMatch())
        << log.toStdString();
}

TEST_F(BackupServeTest, InterruptClosesConnectedPhonesAndTheirFiles) {
    BackupClient phone;
    QString error;
    ASSERT_TRUE(phone.Connect("127.0.0.1", port, &error)) << error.toStdString();
    // The login passes user and password joined into one string.
    ASSERT_TRUE(phone.Login(kUser + kPassword).Ok());
    ASSERT_TRUE(phone.StartBackup("phone").Ok());
    // The transfer announces 100 bytes but only 10 are sent before the interrupt, so the file the
    // server leaves holds exactly those 10.
    ASSERT_TRUE(phone.StartTransmit("part.jpg", 100, 0).Ok());
    ASSERT_TRUE(phone.Transmit("0123456789", 10).Ok());

    ::kill(pid_t(serve.processId()), SIGINT);
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0);
    // The phone seeing end of stream shows the server closed its connection while shutting down.
    EXPECT_TRUE(phone.WaitEndOfStream(3000));
    EXPECT_EQ(QFileInfo(sandbox.WorkFolder() + "/part.jpg").size(), 10);
    output += serve.readAllStandardOutput();
    EXPECT_TRUE(QString::fromUtf8(output).contains(QStringLiteral("서비스 정지")));
}
