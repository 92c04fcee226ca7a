// `MarovinBoard serve` with a service host: the built program registers with the reference
// service host on a loopback address, keeps the relay up, answers a pushed notice after probing
// the phone, and lets the relay go when it is stopped.
#include "app/AlbumApp.h"
#include "app/SettingsKeys.h"
#include "net/ServiceApi.h"
#include "support/Sandbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Builds a path inside the build tree named by MAROVIN_BUILD_DIR; SetUp skips the test when that
// variable is empty, before any path is built.
QString BuildPath(const QString& relative) {
    return qEnvironmentVariable("MAROVIN_BUILD_DIR") + u'/' + relative;
}

// Runs the event loop until the predicate holds or the time is over.
bool RunUntil(const std::function<bool()>& predicate, int timeoutMs) {
    // The predicate is tested before the deadline, so a condition that already holds returns true
    // even with a zero timeout.
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        // Events must be processed here because the output of both processes arrives only through
        // readyRead signals; the short sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Each test starts a service host on a loopback address of its own, points the program's settings
// at that host, and starts the built program in serve mode; TearDown kills whichever process is
// still running.
class ServeRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("MAROVIN_BUILD_DIR"))
            GTEST_SKIP() << "MAROVIN_BUILD_DIR is not set";
        // A public address that is one of the machine's own needs no router, so nothing is
        // sent beyond loopback.
        const QStringList own = localIPv4Addresses();
        if (own.isEmpty())
            GTEST_SKIP() << "the machine has no IPv4 address besides loopback";
        code = readMachineCode();
        if (code.isEmpty())
            GTEST_SKIP() << "the machine identifier (/etc/machine-id) cannot be read";
        // The host reports this address from its IP check, and the registration is expected to
        // carry it as both the internal and the external address.
        publicAddress = own.first();

        // The ports of the service host are fixed, so it gets a loopback address of its own.
        for (int attempt = 0; attempt < 5 && !hostReady; ++attempt) {
            address = QStringLiteral("127.%1.%2.%3")
                          .arg(1 + (::getpid() + attempt * 7) % 250)
                          .arg(1 + (::getpid() / 250) % 250)
                          .arg(2 + attempt);
            StartHost();
        }
        // The host's output goes into the failure message, so a host that never printed its ready
        // line shows why.
        ASSERT_TRUE(hostReady) << hostOutput.toStdString();

        CAlbumApp& app = CAlbumApp::Instance();
        app.WriteSettingText(Keys::Option, Keys::Path, sandbox.WorkFolder());
        app.WriteSettingText(Keys::Option, Keys::User, QStringLiteral("lee"));
        // The password is stored through the protected setter; at the end the test checks that it
        // appears in neither process's output.
        ASSERT_TRUE(app.WriteProtectedSettingText(Keys::Option, Keys::DnsPassword,
                                                  QStringLiteral("secret-77")));
        // Listening on port 0 lets the system pick a free port; it is closed again and stored as
        // the relay port setting, which the registration line must carry.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
        port = probe.serverPort();
        probe.close();
        app.WriteSettingInt(Keys::Option, Keys::DnsPort, port);
        app.WriteSettingText(Keys::Option, Keys::ServiceHost, address);

        // Output is collected as it arrives because the test waits on it; whatever is left is read
        // once more after the process ends.
        QObject::connect(&serve, &QProcess::readyReadStandardOutput, [this] {
            serveOutput += QString::fromUtf8(serve.readAllStandardOutput());
        });
        serve.start(BuildPath(QStringLiteral("src/MarovinBoard")), {QStringLiteral("serve")});
        ASSERT_TRUE(serve.waitForStarted(5000));
    }

    void TearDown() override {
        // Both processes are killed rather than asked to stop, since a test that failed midway may
        // leave either running; the wait keeps a process from outliving its QProcess object.
        for (QProcess* process : {&serve, &host}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void StartHost() {
        // Merged channels send the host's error output into hostOutput too, so diagnostics and the
        // ready line land in one text.
        host.setProcessChannelMode(QProcess::MergedChannels);
        // Each retry reuses the same QProcess, so the earlier output slot is disconnected first;
        // otherwise every chunk would be appended once per attempt.
        QObject::disconnect(&host, nullptr, nullptr, nullptr);
        hostOutput.clear();
        QObject::connect(&host, &QProcess::readyReadStandardOutput,
                         [this] { hostOutput += QString::fromUtf8(host.readAllStandardOutput()); });
        host.start(
            BuildPath(QStringLiteral("tools/service-host/service-host")),
            {QStringLiteral("--address"), address, QStringLiteral("--check-ip"), publicAddress});
        // The wait also ends when the host exits, for example when its fixed ports are taken on
        // that address; the final contains check tells a ready host from one that stopped.
        hostReady = host.waitForStarted(5000) &&
                    RunUntil(
                        [&] {
                            return hostOutput.contains(QLatin1String("service-host ready")) ||
                                   host.state() == QProcess::NotRunning;
                        },
                        5000) &&
                    hostOutput.contains(QLatin1String("service-host ready"));
        // A host that started but never became ready is stopped, so the next attempt starts a
        // fresh process on the next address.
        if (!hostReady && host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(3000);
        }
    }

    // hostOutput only grows, so a call can match text that was printed long before it.
    bool HostSaid(const QString& text, int timeoutMs = 8000) {
        return RunUntil([&] { return hostOutput.contains(text); }, timeoutMs);
    }

    Sandbox sandbox;
    QString code, publicAddress, address;
    quint16 port = 0;
    QProcess host, serve;
    bool hostReady = false;
    QString hostOutput, serveOutput;
};

} // namespace

TEST_F(ServeRelayTest, RegistersKeepsTheRelayAndAnswersAPushedNotice) {
    // The relay line names the machine code read in SetUp, so it matches only this machine's
    // registration.
    ASSERT_TRUE(HostSaid(QStringLiteral("relay ready ") + code)) << hostOutput.toStdString();
    // The host logs each API call with the password masked; the public address fills both IP
    // fields, and the port is the free port stored in the settings.
    EXPECT_TRUE(hostOutput.contains(
        QStringLiteral("api post_create_server:code=%1&name=lee&password=***&internalIP=%2"
                       "&externalIP=%2&port=%3&externPort=0")
            .arg(code, publicAddress)
            .arg(port)))
        << hostOutput.toStdString();
    EXPECT_TRUE(hostOutput.contains(QStringLiteral("api post_check_server:name=lee&password=***")));

    // The phone that wants to connect: it answers the PC's probe.
    QUdpSocket phone;
    ASSERT_TRUE(phone.bind(QHostAddress::LocalHost, 0));
    QStringList probes;
    // Every datagram the program sends is recorded and answered with "ok" to its sender; that
    // answer is what the program's probe waits for.
    QObject::connect(&phone, &QUdpSocket::readyRead, [&] {
        while (phone.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = phone.receiveDatagram();
            probes << QString::fromUtf8(datagram.data());
            phone.writeDatagram("ok", datagram.senderAddress(), datagram.senderPort());
        }
    });
    // The notice goes to the host's standard input: the machine code, then the phone's address and
    // port joined by a comma.
    host.write(
        QStringLiteral("notify %1 127.0.0.1,%2\n").arg(code).arg(phone.localPort()).toUtf8());
    // The escaped \\n makes the match look for a literal backslash followed by n in the log, not
    // for a line break.
    ASSERT_TRUE(HostSaid(QStringLiteral("relay line %1 success\\n").arg(code)))
        << hostOutput.toStdString();
    // Exactly one probe with the text test is expected, so a repeated probe would fail this check.
    EXPECT_EQ(probes, QStringList{QStringLiteral("test")});

    ASSERT_TRUE(
        RunUntil([&] { return serveOutput.contains(QLatin1String("User activated")); }, 3000));
    // terminate asks the program to stop instead of killing it, so it can let the relay go and
    // exit with status 0.
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitCode(), 0);
    // Reads any output that was still unread when the process ended.
    serveOutput += QString::fromUtf8(serve.readAllStandardOutput());
    EXPECT_TRUE(HostSaid(QStringLiteral("relay close ") + code)) << hostOutput.toStdString();
    // The service start line, the connection line, the activation line and the service stop line
    // must all appear in the program's output.
    for (const char* line : {"서비스 시작", "Connected to server", "User activated", "서비스 정지"})
        EXPECT_TRUE(serveOutput.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(serveOutput.contains(QLatin1String("secret-77")));
    EXPECT_FALSE(hostOutput.contains(QLatin1String("secret-77")));
}
