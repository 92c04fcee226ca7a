#pragma once

#include "net/BackupService.h"
#include "net/PortMapper.h"
#include "net/RelayLink.h"
#include "net/ServiceApi.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Starts and stops the photo backup service together with everything that lets a phone reach
// it: a free port, the public address, the router mapping when the PC is not reachable
// directly, the registration with the service host, the account check and the relay. The
// import dialog and the `serve` command share it; messages the user must see and the hint
// shown after a successful start are signalled, so each caller shows them its own way.
class BackupServiceRunner : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString userName;
        QString password;
        int port = 9000;
        QString workFolder;
        ServiceEndpoint endpoint; // no host: the service serves the local network only
    };

    // What the machine and the network look like; tests give their own.
    struct Environment {
        std::function<QStringList()> localAddresses = localIPv4Addresses;
        std::function<QString()> machineCode = readMachineCode;
        PortMapper::ApiFactory upnp = MakeMiniUpnpApi;
        RelayLink::Intervals relayIntervals;
    };

    explicit BackupServiceRunner(BackupService::LogSink logSink, QObject* parent = nullptr);
    BackupServiceRunner(BackupService::LogSink logSink, Environment environment,
                        QObject* parent = nullptr);
    ~BackupServiceRunner() override;

    // Runs the whole start sequence. True when the service runs afterwards; on false a message
    // was signalled and nothing keeps running.
    bool Start(const Settings& settings);
    // Stops the service, the relay and the router mapping (the caller asks first when phones
    // are connected: ClientCount()).
    void Stop();

    bool IsRunning() const { return serviceRunning_; }
    int Port() const { return port_; }
    int ClientCount() const { return service_.ClientCount(); }
    QString InfoText() const { return infoText_; }
    bool InternetRegistered() const { return internetRegistered_; }

    BackupService& Service() { return service_; }
    RelayLink& Relay() { return relay_; }
    PortMapper& Mapper() { return mapper_; }

    static constexpr int PortTries = 10;
    static const QString SameRouterHint;
    static const QString WifiOrInternetHint;
    static const QString SameWifiHint;

Q_SIGNALS:
    // A message for a message box (OK).
    void message(const QString& text);
    // The hint after a successful start; arrives after Start has returned.
    void info(const QString& text);
    // The service took another port than the one asked for.
    void portChanged(int port);
    // The running service was stopped (by Stop, an abort, or the relay's refusal).
    void stopped();

private:
    bool Abort(const QString& text);
    bool Register(const QString& internalAddress, const QString& externalAddress,
                  QString* errorText);
    void Log(const QString& text) { service_.LogLine(text); }

    Environment environment_;
    BackupService service_;
    PortMapper mapper_;
    RelayLink relay_;
    Settings settings_;
    int port_ = 0;
    bool serviceRunning_ = false;
    bool internetRegistered_ = false;
    QString machineCode_;
    QString infoText_;
};
