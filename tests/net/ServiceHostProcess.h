#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// Runs the reference service host (tools/service-host) on loopback for a test: free ports of
// its own, its printed lines collected, control lines written to its standard input.
class ServiceHostProcess {
public:
    // extraArguments go after the address and port options.
    explicit ServiceHostProcess(const QStringList& extraArguments = {},
                                const QString& address = QStringLiteral("127.0.0.1"));
    ~ServiceHostProcess();

    // True when the host printed its ready line; otherwise the reason.
    bool started() const { return started_; }
    QString failure() const { return failure_; }

    QString address() const { return address_; }
    quint16 apiPort() const { return apiPort_; }
    quint16 relayPort() const { return relayPort_; }

    void control(const QString& line);
    QStringList lines() const { return lines_; }
    // Lines that begin with the prefix, in order.
    QStringList linesStartingWith(const QString& prefix) const;
    // Runs the event loop until a line satisfies the predicate or the time is over.
    bool waitForLine(const std::function<bool(const QString&)>& predicate, int timeoutMs);
    bool waitForLineCount(const QString& prefix, int count, int timeoutMs);

private:
    void readOutput();

    QProcess process_;
    QString address_;
    quint16 apiPort_ = 0;
    quint16 relayPort_ = 0;
    bool started_ = false;
    QString failure_;
    QByteArray pending_;
    QStringList lines_;
};

// Runs the event loop until the predicate holds or the time is over; whether it held.
bool RunEventsUntil(const std::function<bool()>& predicate, int timeoutMs);
// Runs the event loop for a while.
void RunEventsFor(int ms);
// A TCP and a UDP port that are free on the address right now.
quint16 FreeTcpPort(const QString& address);
quint16 FreeUdpPort(const QString& address);
