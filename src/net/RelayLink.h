#pragma once

#include "net/TcpClient.h"
#include "net/TcpClientEvent.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// The PC's side of the relay line protocol: announces the machine, keeps the connection alive
// every minute, answers the relay's notices that a phone wants to connect (after probing the
// phone over UDP), and reconnects every three seconds while the backup service runs.
class RelayLink : public QObject, public TcpClientEvent {
    Q_OBJECT
public:
    enum RelayState { RelayIdle = 0, RelayRegistering = 1, RelayReady = 2 };

    struct Hooks {
        std::function<void(const QString&)> log;
        std::function<bool()> serviceRunning;
        std::function<void()> stopService; // the relay refused the announcement
    };
    struct Intervals {
        int keepAliveMs = 60000; // timer 2
        int reconnectMs = 3000;  // timer 3
    };

    RelayLink(Hooks hooks, Intervals intervals, QObject* parent = nullptr);
    ~RelayLink() override;

    void setRelay(const QString& host, quint16 port);
    void setMachineCode(const QString& machineCode) { machineCode_ = machineCode; }

    TcpClient::ConnectResult connectRelay();
    bool isOpen() const { return client_.isOpen(); }
    // Stopping the service: no more keep-alives or reconnects, the sending side closed (or a
    // connection still being made dropped), so the relay ends the connection.
    void killTimers();
    void shutdownSending();

    RelayState relayState() const { return relayState_; }
    QString lastSentLine() const { return lastSentLine_; }
    bool keepAliveActive() const { return keepAliveTimer_.isActive(); }
    bool reconnectActive() const { return reconnectTimer_.isActive(); }

    static constexpr int LineBufferLimit = 4096;

    void onTcpError(TcpClient* client, const QString& where, const QString& text) override;
    void onTcpConnected(TcpClient* client) override;
    void onTcpDisconnected(TcpClient* client, int errorCode) override;
    void onTcpReceive(TcpClient* client, const char* bytes, int count) override;
    void onTcpSendComplete(TcpClient* client) override;

private:
    void handleLine(const QString& line);
    void handleNotice(const QString& argument);
    void sendLine(const QString& line);
    void sendAnnounced(const QString& line);
    void log(const QString& text) const;
    void onKeepAlive();
    void onReconnect();

    Hooks hooks_;
    TcpClient client_;
    QTimer keepAliveTimer_;
    QTimer reconnectTimer_;
    QString host_;
    quint16 port_ = 0;
    QString machineCode_;
    RelayState relayState_ = RelayIdle;
    QString lastSentLine_;
    QByteArray lineBuffer_;
};
