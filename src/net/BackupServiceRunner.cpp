/*
 * Runs the start and stop sequence of the photo backup service. Start checks the album folder and
 * the credentials, takes the first free port of PortTries counted from the asked one, and starts
 * the BackupService. When a service host is set, it then asks the host for the public address,
 * maps the port on the router if that address is not one of the PC's own, registers the PC and
 * checks the account. Every failure after the service has started goes through Abort, which
 * signals the message and calls Stop, so the service, the relay timers and the router mapping go
 * down together. The relay gets hooks to log, to ask whether the service runs, and to stop it.
 */
#include "net/BackupServiceRunner.h"

#include "net/Registration.h"

#include <QFileInfo>
#include <QMetaObject>

// Used when no service host is set, and when the router mapping failed so the PC was registered
// with its local addresses only.
const QString BackupServiceRunner::SameRouterHint =
    QStringLiteral("PC와 동일한 공유기에 연결된 환경에서 사진백업이 가능합니다.\r\n마로보드판에서 "
                   "저장폴더> 백업> 마로 보드판 PC를 선택하세요.");
const QString BackupServiceRunner::WifiOrInternetHint =
    QStringLiteral("스마트폰이 PC와 동일한 와이파이 또는 인터넷이 사용가능한 환경에서 사진백업이 "
                   "가능합니다.\r\n마로보드판에서 저장폴더> 백업> 마로 보드판 PC를 선택하세요.");
const QString BackupServiceRunner::SameWifiHint =
    QStringLiteral("스마트폰이 PC와 동일한 와이파이에 연결이 되어있어야 사진백업이 가능합니다.\r\n"
                   "마로보드판에서 저장폴더> 백업> 마로 보드판 PC를 선택하세요.");

// Delegates with a default Environment: the real local address lookup, machine code reader and
// miniupnpc factory.
BackupServiceRunner::BackupServiceRunner(BackupService::LogSink logSink, QObject* parent)
    : BackupServiceRunner(std::move(logSink), Environment(), parent) {}

// The header declares environment_ before mapper_, so environment_.upnp is already moved in when
// the mapper takes it. The relay's third hook lets a refusal from the relay stop the whole
// service, which then signals stopped.
BackupServiceRunner::BackupServiceRunner(BackupService::LogSink logSink, Environment environment,
                                         QObject* parent)
    : QObject(parent), environment_(std::move(environment)), service_(std::move(logSink)),
      mapper_(environment_.upnp, [this](const QString& line) { Log(line); }),
      relay_(RelayLink::Hooks{[this](const QString& line) { Log(line); },
                              [this] { return serviceRunning_; }, [this] { Stop(); }},
             environment_.relayIntervals) {}

// Unlike Stop, this never signals stopped, and it unmaps without checking for an external port.
BackupServiceRunner::~BackupServiceRunner() {
    // Like closing the import window: the server stops and the router mapping goes.
    if (serviceRunning_) {
        serviceRunning_ = false;
        service_.Stop();
    }
    internetRegistered_ = false;
    relay_.killTimers();
    mapper_.unmapBackupPort();
}

bool BackupServiceRunner::Start(const Settings& settings) {
    // A second Start while running keeps the old settings and port and signals nothing.
    if (serviceRunning_)
        return true;
    settings_ = settings;
    port_ = settings.port;
    infoText_.clear();

    if (!QFileInfo(settings.workFolder).isDir()) {
        Q_EMIT message(QStringLiteral("앨범 폴더를 찾을 수 없습니다."));
        return false;
    }
    if (settings.userName.isEmpty() || settings.password.isEmpty()) {
        Q_EMIT message(QStringLiteral("사용자와 암호를 입력하세요."));
        return false;
    }

    // The first port of the ten that nothing else holds.
    int freePort = 0;
    // With port 9000 the candidates are 9000 to 9009. Candidates outside 1 to 65535 are skipped,
    // so with port 65530 only 65530 to 65535 are tried.
    for (int candidate = settings.port; candidate < settings.port + PortTries; ++candidate) {
        if (candidate > 0 && candidate <= 65535 && isPortFree(static_cast<quint16>(candidate))) {
            freePort = candidate;
            break;
        }
    }
    if (freePort == 0) {
        Q_EMIT message(QStringLiteral("사용가능한 포트 검색 실패!"));
        return false;
    }
    // port_ already holds the asked port, so portChanged fires only when the scan had to move on.
    if (freePort != port_) {
        port_ = freePort;
        Q_EMIT portChanged(port_);
    }

    const BackupService::StartResult started = service_.Start(
        settings.userName, settings.password, settings.workFolder, static_cast<uint16_t>(port_), 1);
    if (!started.ok) {
        Q_EMIT message(started.errorText);
        return false;
    }
    // Set before the network steps so that an Abort runs Stop with wasRunning true and stopped is
    // signalled.
    serviceRunning_ = true;

    // Without a host there is no public address, registration, account check or relay; only the
    // same-router hint is queued.
    if (settings.endpoint.host.isEmpty()) {
        Log(QStringLiteral("No service host is set: the service serves the local network only"));
        infoText_ = SameRouterHint;
    } else {
        const QStringList localAddresses = environment_.localAddresses();
        // The reply body is taken as the PC's public address. Any status other than 200 aborts,
        // with the body appended in parentheses when there is one.
        const ApiReply checked = get_request(settings.endpoint, QStringLiteral("get_check_ip"));
        if (checked.status != 200) {
            QString text = QStringLiteral("응답 실패");
            if (!checked.body.isEmpty())
                text += QStringLiteral("(%1)").arg(checked.body);
            return Abort(text);
        }
        const QString publicAddress = checked.body;
        // A public address that is one of the PC's own means no router stands between, so no
        // mapping is tried and both registered addresses are the public one.
        const bool directlyReachable = localAddresses.contains(publicAddress);
        machineCode_ = environment_.machineCode();

        QString internalAddress = publicAddress;
        QString externalAddress = publicAddress;
        bool localNetworkOnly = false;
        if (!directlyReachable) {
            const PortMapper::MapResult mapped = mapper_.mapBackupPort(publicAddress, port_);
            // Only this exact error text asks the user to change the port. Any other mapping
            // failure falls back to the local network.
            if (!mapped.ok && mapped.errorText == QLatin1String("Port is used."))
                return Abort(QStringLiteral("포트값을 변경하세요!"));
            if (mapped.ok) {
                internalAddress = mapped.lanAddress;
                externalAddress = mapped.routerPublicAddress;
            } else {
                if (!mapped.errorText.isEmpty())
                    Log(mapped.errorText);
                // Registers every local address comma-joined with an empty external address. The
                // account check is skipped and internetRegistered_ stays false.
                QString error;
                if (!Register(localAddresses.join(u','), QString(), &error))
                    return Abort(error);
                infoText_ = SameRouterHint;
                localNetworkOnly = true;
            }
        }
        if (!localNetworkOnly) {
            QString error;
            if (!Register(internalAddress, externalAddress, &error))
                return Abort(error);
            // Status 200 gives the Wi-Fi-or-Internet hint and 406 gives the same-Wi-Fi hint. Any
            // other status aborts with the body and the status, for example "...(500)".
            const ApiReply account = post_request(
                settings.endpoint, QStringLiteral("post_check_server"),
                QStringLiteral("name=%1&password=%2").arg(settings.userName, settings.password));
            if (account.status == 200) {
                Log(QStringLiteral("User activated"));
                infoText_ = WifiOrInternetHint;
            } else if (account.status == 406) {
                Log(QStringLiteral("User activated"));
                infoText_ = SameWifiHint;
            } else {
                return Abort(QStringLiteral("서버 등록 실패\n%1(%2)")
                                 .arg(account.body, QString::number(account.status)));
            }
            internetRegistered_ = true;
        }
    }

    // The hint is shown once the start has returned, as a posted message would be.
    QMetaObject::invokeMethod(
        this, [this, text = infoText_] { Q_EMIT info(text); }, Qt::QueuedConnection);

    // The relay is set up even when only the local network is served, as long as a host is set.
    if (!settings.endpoint.host.isEmpty()) {
        relay_.setMachineCode(machineCode_);
        relay_.setRelay(settings.endpoint.host, settings.endpoint.relayPort);
        // A connection that fails at once is dropped; one that fails later is retried.
        if (!relay_.isOpen())
            relay_.connectRelay();
    }
    return true;
}

// Uses the settings_, port_ and machineCode_ that Start stored, and whatever external port the
// mapper holds at that moment. errorText is written on success too.
bool BackupServiceRunner::Register(const QString& internalAddress, const QString& externalAddress,
                                   QString* errorText) {
    RegistrationInfo info;
    info.machineCode = machineCode_;
    info.userName = settings_.userName;
    info.password = settings_.password;
    info.port = port_;
    info.externalPort = mapper_.externalPort();
    const NetResult result =
        registerServer(settings_.endpoint, info, internalAddress, externalAddress);
    *errorText = result.errorText;
    return result.ok;
}

// Always returns false, so Start can return its result directly.
bool BackupServiceRunner::Abort(const QString& text) {
    Q_EMIT message(text);
    Stop();
    return false;
}

void BackupServiceRunner::Stop() {
    // Taken before the flag is cleared, so calling Stop again signals stopped only once.
    const bool wasRunning = serviceRunning_;
    serviceRunning_ = false;
    service_.Stop();
    // The relay timers go whether or not the PC was registered for the Internet: a reconnect
    // after the service stopped would announce a PC that serves nothing.
    internetRegistered_ = false;
    relay_.killTimers();
    relay_.shutdownSending();
    // The router mapping is removed only when the mapper holds an external port, that is, when a
    // mapping was made.
    if (mapper_.externalPort() != 0)
        mapper_.unmapBackupPort();
    if (wasRunning)
        Q_EMIT stopped();
}
