/*
 * Test support for running the reference service host as a child process and waiting on it from a
 * single-threaded test. The constructor picks free loopback ports and connects the output handler
 * before it starts the process, then blocks until the ready line appears. readOutput splits the
 * host's standard output into lines_, and waitForLine, waitForLineCount and linesStartingWith read
 * those lines. Nothing arrives unless the event loop runs, so every wait goes through
 * RunEventsUntil, which pumps events and polls a predicate until a deadline.
 */
#include "ServiceHostProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

// The predicate is tested before the deadline, so a condition that already holds returns true even
// with a zero timeout.
bool RunEventsUntil(const std::function<bool()>& predicate, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        // Events are handled for up to 10 ms per round, so socket, timer and process-output
        // handlers run between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void RunEventsFor(int ms) {
    // The predicate never holds, so this always runs for the whole time.
    RunEventsUntil([] { return false; }, ms);
}

quint16 FreeTcpPort(const QString& address) {
    QTcpServer server;
    // Port 0 lets the system choose the port. The listener closes on return, so the port is only
    // known to be free at this moment; 0 means the listen failed.
    return server.listen(QHostAddress(address), 0) ? server.serverPort() : 0;
}

quint16 FreeUdpPort(const QString& address) {
    QUdpSocket socket;
    return socket.bind(QHostAddress(address), 0) ? socket.localPort() : 0;
}

ServiceHostProcess::ServiceHostProcess(const QStringList& extraArguments, const QString& address)
    : address_(address) {
    const QString program = qEnvironmentVariable("MAROVIN_BUILD_DIR") +
                            QStringLiteral("/tools/service-host/service-host");
    // Without the built executable, started_ stays false and failure_ gives the path that was
    // tried.
    if (!QFileInfo(program).isExecutable()) {
        failure_ = QStringLiteral("service-host not built at ") + program;
        return;
    }
    apiPort_ = FreeUdpPort(address);
    relayPort_ = FreeTcpPort(address);
    // The host needs an HTTP port, but nothing here uses it later.
    const quint16 httpPort = FreeTcpPort(address);
    // This is connected before start so the first output, including the ready line, is not missed.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    // Standard error goes straight to the test's own output, so only standard output is split into
    // lines.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, QStringList{QStringLiteral("--address"), address,
                                        QStringLiteral("--api-port"), QString::number(apiPort_),
                                        QStringLiteral("--relay-port"), QString::number(relayPort_),
                                        QStringLiteral("--http-port"), QString::number(httpPort)} +
                                extraArguments);
    if (!process_.waitForStarted(5000)) {
        failure_ = QStringLiteral("service-host did not start: ") + process_.errorString();
        return;
    }
    // waitForLine runs the event loop, which is how readOutput gets called while the constructor
    // waits.
    started_ = waitForLine(
        [](const QString& line) { return line.startsWith(QLatin1String("service-host ready")); },
        5000);
    if (!started_)
        failure_ = QStringLiteral("service-host printed no ready line");
}

ServiceHostProcess::~ServiceHostProcess() {
    // kill does not wait for the process to end, so waitForFinished lets it exit before process_
    // is destroyed.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

void ServiceHostProcess::control(const QString& line) {
    // The host reads commands line by line, so each one gets a newline; this blocks up to 1 s
    // until it is written.
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten(1000);
}

void ServiceHostProcess::readOutput() {
    pending_ += process_.readAllStandardOutput();
    // Only whole lines are taken, and a partial tail waits in pending_ for the next read. For
    // example, "a\nb" adds "a" and leaves "b".
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        lines_ << QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
    }
}

QStringList ServiceHostProcess::linesStartingWith(const QString& prefix) const {
    QStringList found;
    for (const QString& line : lines_)
        if (line.startsWith(prefix))
            found << line;
    return found;
}

bool ServiceHostProcess::waitForLine(const std::function<bool(const QString&)>& predicate,
                                     int timeoutMs) {
    // Every line collected so far is checked, so a line printed before this call also counts.
    return RunEventsUntil(
        [&] {
            for (const QString& line : lines_)
                if (predicate(line))
                    return true;
            return false;
        },
        timeoutMs);
}

bool ServiceHostProcess::waitForLineCount(const QString& prefix, int count, int timeoutMs) {
    // Lines are counted from the start of the process, so the count includes lines seen in earlier
    // waits.
    return RunEventsUntil([&] { return linesStartingWith(prefix).size() >= count; }, timeoutMs);
}
