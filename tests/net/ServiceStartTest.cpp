// The service start and stop sequence against the reference service host: the three ways a
// phone can reach the PC, every abort, and what Stop takes down.

#include "ServiceHostProcess.h"
#include "UdpFakeHost.h"
#include "net/BackupServiceRunner.h"
#include "support/Sandbox.h"

#include <QStringList>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// The machine code the environment hands to the runner; the host's relay lines name it.
const QString Code = QStringLiteral("pc-7");

// A scripted router for the start sequence: reachable through a mapping, or none at all.
struct Router {
    // When false, Discover fails, as if no router were on the network.
    bool present = true;
    QString lanAddress = QStringLiteral("192.168.0.10");
    QString publicAddress = QStringLiteral("127.0.0.1");
    // Existing mappings, listed by index through GetGenericPortMappingEntry; a test fills it to
    // mark ports as taken.
    std::vector<UpnpApi::MappingEntry> table;
    // The discover, delete and add calls the runner made, in order, for checking what start and
    // stop did to the router.
    QStringList calls;
};

class RouterApi final : public UpnpApi {
public:
    // The router is a fixture member and outlives every RouterApi made from it.
    explicit RouterApi(Router* router) : r_(router) {}
    bool Discover(int, int* error) override {
        r_->calls << QStringLiteral("discover");
        *error = 0;
        return r_->present;
    }
    int GetValidIGD(QString* lan) override {
        *lan = r_->lanAddress;
        return 1;
    }
    Urls GetUrls() const override { return {}; }
    int GetExternalIPAddress(QString* address) override {
        *address = r_->publicAddress;
        return 0;
    }
    int GetGenericPortMappingEntry(int index, MappingEntry* entry) override {
        // 713 is the UPnP error for an index past the end of the mapping list, which ends the
        // listing after the last table entry.
        if (index >= static_cast<int>(r_->table.size()))
            return 713;
        *entry = r_->table[static_cast<size_t>(index)];
        return 0;
    }
    int DeletePortMapping(const QString& port, const QString&) override {
        r_->calls << QStringLiteral("delete ") + port;
        return 0;
    }
    int AddPortMapping(const QString& ext, const QString& in, const QString&, const QString&,
                       const QString&, const QString&) override {
        r_->calls << QStringLiteral("add %1 %2").arg(ext, in);
        return 0;
    }

private:
    Router* r_;
};

class ServiceStartTest : public testing::Test {
protected:
    void Make(const QStringList& localAddresses) {
        BackupServiceRunner::Environment environment;
        // The list is copied into the lambda, so it stays valid after Make returns.
        environment.localAddresses = [localAddresses] { return localAddresses; };
        environment.machineCode = [] { return Code; };
        // Each call gives a new RouterApi, and every one of them writes into the same fixture
        // router.
        environment.upnp = [this] { return std::make_unique<RouterApi>(&router); };
        // A 60 s keep-alive and a 100 ms reconnect delay, so any reconnection would show within
        // the short waits below.
        environment.relayIntervals = {60000, 100};
        runner = std::make_unique<BackupServiceRunner>(
            [this](const QString& line) {
                std::lock_guard guard(logLock);
                // This keeps only the text after the first " - " and drops the last two
                // characters, so the log holds bare message texts that tests can compare whole.
                log << line.section(QStringLiteral(" - "), 1).chopped(2);
            },
            environment);
        QObject::connect(runner.get(), &BackupServiceRunner::message,
                         [this](const QString& text) { messages << text; });
        QObject::connect(runner.get(), &BackupServiceRunner::info,
                         [this](const QString& text) { infos << text; });
    }

    BackupServiceRunner::Settings SettingsFor(const QString& host, quint16 apiPort,
                                              quint16 relayPort) {
        BackupServiceRunner::Settings settings;
        settings.userName = QStringLiteral("kim");
        settings.password = QStringLiteral("pw");
        // The port is free on every interface at this moment; the runner then serves on it.
        settings.port = FreeTcpPort(QStringLiteral("0.0.0.0"));
        settings.workFolder = sandbox.WorkFolder();
        settings.endpoint.host = host;
        settings.endpoint.apiPort = apiPort;
        settings.endpoint.relayPort = relayPort;
        return settings;
    }
    BackupServiceRunner::Settings SettingsFor(const ServiceHostProcess& host) {
        return SettingsFor(host.address(), host.apiPort(), host.relayPort());
    }

    QStringList Log() {
        std::lock_guard guard(logLock);
        return log;
    }

    // The parameters of the registration request the host received.
    static QString Registration(ServiceHostProcess& host) {
        // The result is used even if the wait times out, in which case an empty string comes back.
        host.waitForLine(
            [](const QString& l) { return l.startsWith(QLatin1String("api post_create_server:")); },
            3000);
        const QStringList lines = host.linesStartingWith(QStringLiteral("api post_create_server:"));
        // For example, "api post_create_server:code=pc-7&..." gives its second space-separated
        // field, and the text after that field's first colon is "code=pc-7&...".
        return lines.isEmpty() ? QString() : lines.last().section(u' ', 1, 1).section(u':', 1);
    }

    void ExpectRelayUp(ServiceHostProcess& host) {
        // Both sides must agree: the host saw the announcement, and the link reached RelayReady.
        EXPECT_TRUE(
            host.waitForLine([](const QString& l) { return l == "relay ready pc-7"; }, 3000));
        EXPECT_TRUE(RunEventsUntil(
            [&] { return runner->Relay().relayState() == RelayLink::RelayReady; }, 3000));
    }

    Sandbox sandbox;
    Router router;
    std::mutex logLock;
    QStringList log;
    QStringList messages;
    QStringList infos;
    // Last, so that it goes first: its destruction still logs.
    std::unique_ptr<BackupServiceRunner> runner;
};

} // namespace

TEST_F(ServiceStartTest, APublicAddressOfThePcItselfNeedsNoMapping) {
    ServiceHostProcess host({QStringLiteral("--check-ip"), QStringLiteral("10.9.8.7")});
    ASSERT_TRUE(host.started()) << host.failure().toStdString();
    Make({QStringLiteral("192.168.5.5"), QStringLiteral("10.9.8.7")});
    const auto settings = SettingsFor(host);
    ASSERT_TRUE(runner->Start(settings)) << messages.join('|').toStdString();
    // The hint is delivered through the event loop, so it only arrives once RunEventsUntil pumps
    // events.
    EXPECT_TRUE(infos.isEmpty()); // the hint comes after Start has returned
    EXPECT_TRUE(router.calls.isEmpty());
    EXPECT_EQ(Registration(host),
              QStringLiteral("code=pc-7&name=kim&password=***&internalIP=10.9.8.7&externalIP="
                             "10.9.8.7&port=%1&externPort=0")
                  .arg(settings.port));
    ASSERT_TRUE(RunEventsUntil([&] { return !infos.isEmpty(); }, 1000));
    EXPECT_EQ(infos, QStringList{BackupServiceRunner::WifiOrInternetHint});
    EXPECT_TRUE(Log().contains(QStringLiteral("User activated")));
    EXPECT_TRUE(runner->InternetRegistered());
    ExpectRelayUp(host);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ServiceStartTest, BehindARouterThePortIsMappedAndRemovedAtStop) {
    ServiceHostProcess host; // answers get_check_ip with the sender, 127.0.0.1
    ASSERT_TRUE(host.started()) << host.failure().toStdString();
    Make({QStringLiteral("192.168.0.10")});
    auto settings = SettingsFor(host);
    // The entry gives the service's own port to another machine, so the runner maps the next port
    // up, and that port is sent as externPort.
    router.table = {{QString::number(settings.port), "192.168.0.99", "80", "TCP", "other"}};
    ASSERT_TRUE(runner->Start(settings)) << messages.join('|').toStdString();
    const int mapped = settings.port + 1;
    EXPECT_EQ(runner->Mapper().externalPort(), mapped);
    EXPECT_EQ(Registration(host),
              QStringLiteral("code=pc-7&name=kim&password=***&internalIP=192.168.0.10&externalIP="
                             "127.0.0.1&port=%1&externPort=%2")
                  .arg(settings.port)
                  .arg(mapped));
    EXPECT_TRUE(Log().contains(QStringLiteral("공유기 연결 성공")));
    ExpectRelayUp(host);

    // The calls made during start are cleared, so only what Stop does to the router is checked.
    router.calls.clear();
    runner->Stop();
    EXPECT_FALSE(runner->IsRunning());
    EXPECT_FALSE(runner->Service().IsRunning());
    // Stop looks for the router again and removes only the mapping it made.
    EXPECT_EQ(router.calls,
              (QStringList{QStringLiteral("discover"), QStringLiteral("delete %1").arg(mapped)}));
    EXPECT_EQ(runner->Mapper().externalPort(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("서비스 정지")));
    // The relay is let go and not called again.
    EXPECT_TRUE(host.waitForLine([](const QString& l) { return l == "relay close pc-7"; }, 3000));
    // 400 ms is four reconnect delays, and still only the one announcement from the start is seen.
    RunEventsFor(400);
    EXPECT_EQ(host.linesStartingWith(QStringLiteral("relay ready")).size(), 1);
    EXPECT_FALSE(runner->Relay().isOpen());
}

TEST_F(ServiceStartTest, WithoutARouterThePcRegistersForTheLocalNetworkOnly) {
    ServiceHostProcess host;
    ASSERT_TRUE(host.started()) << host.failure().toStdString();
    Make({QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")});
    // Discover now fails, so registration goes ahead with both local addresses, an empty
    // externalIP and a zero externPort.
    router.present = false;
    const auto settings = SettingsFor(host);
    ASSERT_TRUE(runner->Start(settings)) << messages.join('|').toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Could not discover upnp device.(0)")));
    EXPECT_EQ(Registration(host),
              QStringLiteral("code=pc-7&name=kim&password=***&internalIP=10.0.0.5,10.0.0.6"
                             "&externalIP=&port=%1&externPort=0")
                  .arg(settings.port));
    // No "api post_check_server" line was printed by the host for a PC registered only for the
    // local network.
    EXPECT_TRUE(host.linesStartingWith(QStringLiteral("api post_check_server")).isEmpty());
    EXPECT_FALSE(runner->InternetRegistered());
    ASSERT_TRUE(RunEventsUntil([&] { return !infos.isEmpty(); }, 1000));
    EXPECT_EQ(infos, QStringList{BackupServiceRunner::SameRouterHint});
    ExpectRelayUp(host);
    // Stop also ends the reconnecting of a PC that was not registered for the Internet.
    runner->Stop();
    EXPECT_TRUE(host.waitForLine([](const QString& l) { return l == "relay close pc-7"; }, 3000));
    RunEventsFor(400);
    EXPECT_EQ(host.linesStartingWith(QStringLiteral("relay ready")).size(), 1);
}

TEST_F(ServiceStartTest, EveryAbortShowsItsTextAndStopsTheService) {
    struct Case {
        const char* name;
        std::vector<UdpFakeHost::Reply> replies;
        bool routerFull;
        QString message;
    };
    const Case cases[] = {
        {"no public address", {"500:"}, false, QStringLiteral("응답 실패")},
        {"no public address, with reason", {"500:busy"}, false, QStringLiteral("응답 실패(busy)")},
        {"router ports all taken", {"200:127.0.0.1"}, true, QStringLiteral("포트값을 변경하세요!")},
        {"name taken",
         {"200:10.9.8.7", "404:", "409:kim"},
         false,
         QStringLiteral("사용중인 이름입니다.\nkim")},
        {"account refused",
         {"200:10.9.8.7", "200:", "200:", "404:no account"},
         false,
         QStringLiteral("서버 등록 실패\nno account(404)")},
    };
    for (const Case& c : cases) {
        UdpFakeHost host(c.replies);
        // The router is reset before the runner is rebuilt, so no case sees the tables or calls of
        // the one before.
        router = Router();
        if (c.routerFull)
            for (int i = 0; i < 10; ++i)
                router.table.push_back({"", "", "", "TCP", "other"});
        // The old runner is destroyed before Make, and the log lines from its destruction are then
        // removed by log.clear below.
        runner.reset();
        Make({QStringLiteral("10.9.8.7")});
        // Relay port 1 is never reached, because every case aborts first, and the relay is checked
        // to be closed.
        auto settings = SettingsFor(host.address(), host.port(), 1);
        if (c.routerFull)
            for (int i = 0; i < 10; ++i)
                router.table[static_cast<size_t>(i)].externalPort =
                    QString::number(settings.port + i);
        log.clear();
        messages.clear();
        EXPECT_FALSE(runner->Start(settings)) << c.name;
        EXPECT_EQ(messages, QStringList{c.message}) << c.name;
        EXPECT_FALSE(runner->IsRunning()) << c.name;
        EXPECT_FALSE(runner->Service().IsRunning()) << c.name;
        // Every abort comes after the start line and ends with the stop line, so the service was
        // started and then taken down.
        EXPECT_EQ(Log().value(0), QStringLiteral("서비스 시작")) << c.name;
        EXPECT_EQ(Log().last(), QStringLiteral("서비스 정지")) << c.name;
        EXPECT_FALSE(runner->Relay().isOpen()) << c.name;
        // An aborted start queues no hint, which a short run of the event loop confirms.
        RunEventsFor(50);
        EXPECT_TRUE(infos.isEmpty()) << c.name;
    }
}

TEST_F(ServiceStartTest, ChecksBeforeTheServiceStartsLeaveNothingRunning) {
    Make({});
    auto settings = SettingsFor(QString(), 0, 0);
    // Both checks fail before the service starts: the empty password first, then the missing album
    // folder. Each leaves one message and writes nothing to the log.
    settings.password.clear();
    EXPECT_FALSE(runner->Start(settings));
    settings.password = QStringLiteral("pw");
    settings.workFolder = sandbox.Root() + QStringLiteral("/missing");
    EXPECT_FALSE(runner->Start(settings));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("사용자와 암호를 입력하세요."),
                                     QStringLiteral("앨범 폴더를 찾을 수 없습니다.")}));
    EXPECT_FALSE(runner->Service().IsRunning());
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(ServiceStartTest, ATakenPortIsSkippedAndWithoutAHostOnlyTheLocalNetworkIsServed) {
    Make({});
    QTcpServer other;
    // The listener holds the port for the whole test, so the runner has to pick another one.
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    auto settings = SettingsFor(QString(), 0, 0);
    settings.port = other.serverPort();
    int changedTo = 0;
    QObject::connect(runner.get(), &BackupServiceRunner::portChanged,
                     [&](int port) { changedTo = port; });
    ASSERT_TRUE(runner->Start(settings)) << messages.join('|').toStdString();
    // The runner moves to a port within the next nine above the taken one and reports it through
    // portChanged; the runner and its service then both use it.
    EXPECT_GT(changedTo, settings.port);
    EXPECT_LT(changedTo, settings.port + 10);
    EXPECT_EQ(runner->Port(), changedTo);
    EXPECT_EQ(runner->Service().Port(), changedTo);
    // With no host endpoint, neither the router nor the relay is used, and only the local network
    // is served.
    EXPECT_TRUE(router.calls.isEmpty());
    EXPECT_FALSE(runner->Relay().isOpen());
    ASSERT_TRUE(RunEventsUntil([&] { return !infos.isEmpty(); }, 1000));
    EXPECT_EQ(infos, QStringList{BackupServiceRunner::SameRouterHint});
    runner->Stop();
    EXPECT_FALSE(runner->Service().IsRunning());
}

TEST_F(ServiceStartTest, TheRelayRefusingThePcStopsTheWholeService) {
    ServiceHostProcess host({QStringLiteral("--refuse"), QStringLiteral("unknown pc")});
    ASSERT_TRUE(host.started()) << host.failure().toStdString();
    Make({QStringLiteral("192.168.0.10")});
    int stops = 0;
    QObject::connect(runner.get(), &BackupServiceRunner::stopped, [&] { ++stops; });
    ASSERT_TRUE(runner->Start(SettingsFor(host))) << messages.join('|').toStdString();
    // The router table is empty, so the service's own port is mapped unchanged, and it is gone
    // again after the stop.
    EXPECT_EQ(runner->Mapper().externalPort(), runner->Port());
    ASSERT_TRUE(RunEventsUntil([&] { return stops == 1; }, 3000));
    EXPECT_FALSE(runner->Service().IsRunning());
    EXPECT_EQ(runner->Mapper().externalPort(), 0);
    const QStringList lines = Log();
    const qsizetype refused = lines.indexOf(QStringLiteral("fail:unknown pc"));
    ASSERT_GE(refused, 0);
    // The stop line comes right after the refusal, so the refusal itself led to the stop.
    EXPECT_EQ(lines.indexOf(QStringLiteral("서비스 정지")), refused + 1);
    EXPECT_TRUE(
        host.waitForLine([](const QString& l) { return l.startsWith("relay close"); }, 3000));
    RunEventsFor(300);
    // Three reconnect delays pass with just the one connection, so the refused PC is not retried.
    EXPECT_EQ(host.linesStartingWith(QStringLiteral("relay connect")).size(), 1);
}
