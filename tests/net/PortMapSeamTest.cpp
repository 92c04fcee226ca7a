// Router port mapping against a scripted UPnP client: answers that no test router can be made
// to give (discovery errors, devices that are no connected IGD, failing calls).

#include "net/PortMapper.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The router as the fake shows it; the log records every call that changes the table.
struct FakeRouter {
    // The defaults describe a connected IGD whose external address equals the one the tests pass,
    // with an empty table and every call succeeding. Each case changes only what it tests.
    bool discovers = true;
    int discoverError = 0;
    int igdResult = 1;
    QString lanAddress = QStringLiteral("192.168.0.10");
    int externalIpResult = 0;
    QString externalIp = QStringLiteral("203.0.113.5");
    UpnpApi::Urls urls{QStringLiteral("http://192.168.0.1:5000/ctl/IPConn"),
                       QStringLiteral("http://192.168.0.1:5000/IPConn.xml"),
                       QStringLiteral("http://192.168.0.1:5000/ctl/CmnIfCfg"),
                       QStringLiteral("http://192.168.0.1:5000/ctl/IP6FCtl"),
                       QStringLiteral("http://192.168.0.1:5000/rootDesc.xml")};
    // Only read by GetGenericPortMappingEntry: add and delete calls are logged in calls and leave
    // the table unchanged.
    std::vector<UpnpApi::MappingEntry> table;
    int deleteResult = 0;
    int addResult = 0;
    QStringList calls;
    // Incremented by the fake's destructor, so it counts the API objects the mapper has destroyed.
    int released = 0; // discoveries whose resources were freed
};

// Reads and writes a FakeRouter it does not own, so the router must outlive every fake. Discover,
// delete and add each append one line to calls.
class FakeUpnpApi final : public UpnpApi {
public:
    explicit FakeUpnpApi(FakeRouter* router) : r_(router) {}
    ~FakeUpnpApi() override { ++r_->released; }
    bool Discover(int delayMs, int* error) override {
        r_->calls << QStringLiteral("discover %1").arg(delayMs);
        *error = r_->discoverError;
        return r_->discovers;
    }
    int GetValidIGD(QString* lan) override {
        *lan = r_->lanAddress;
        return r_->igdResult;
    }
    Urls GetUrls() const override { return r_->urls; }
    int GetExternalIPAddress(QString* address) override {
        *address = r_->externalIp;
        return r_->externalIpResult;
    }
    int GetGenericPortMappingEntry(int index, MappingEntry* entry) override {
        // Any index past the end gives a nonzero result, which ends the mapper's enumeration of
        // the table.
        if (index < 0 || index >= static_cast<int>(r_->table.size()))
            return 713;
        *entry = r_->table[static_cast<size_t>(index)];
        return 0;
    }
    int DeletePortMapping(const QString& port, const QString& protocol) override {
        r_->calls << QStringLiteral("delete %1 %2").arg(port, protocol);
        return r_->deleteResult;
    }
    int AddPortMapping(const QString& ext, const QString& in, const QString& client,
                       const QString& desc, const QString& protocol,
                       const QString& lease) override {
        r_->calls
            << QStringLiteral("add %1 %2 %3 %4 %5 %6").arg(ext, in, client, desc, protocol, lease);
        return r_->addResult;
    }

private:
    FakeRouter* r_;
};

UpnpApi::MappingEntry Entry(int port, const QString& description,
                            const QString& protocol = QStringLiteral("TCP")) {
    return {QString::number(port), QStringLiteral("192.168.0.20"), QString::number(port), protocol,
            description};
}

// router and log are declared before mapper, so they are built first and destroyed last. The
// lambdas capture this and reach the router through it, so the router outlives the mapper and any
// API object it holds.
struct Mapping {
    FakeRouter router;
    QStringList log;
    PortMapper mapper{[this] { return std::make_unique<FakeUpnpApi>(&router); },
                      [this](const QString& line) { log << line; }};
};

} // namespace

TEST(PortMapSeam, EachRouterFailureHasItsText) {
    struct Case {
        const char* name;
        std::function<void(FakeRouter&)> setUp;
        QString errorText;
    };
    const Case cases[] = {
        {"nothing found", [](FakeRouter& r) { r.discovers = false; },
         QStringLiteral("Could not discover upnp device.(0)")},
        {"discovery error", [](FakeRouter& r) { r.discoverError = -101; },
         QStringLiteral("Could not discover upnp device.(-101)")},
        {"no IGD", [](FakeRouter& r) { r.igdResult = 0; }, QStringLiteral("NO IGD found.")},
        {"IGD not connected", [](FakeRouter& r) { r.igdResult = 2; },
         QStringLiteral("A valid IGD has been found but it reported as not connected.")},
        {"not an IGD", [](FakeRouter& r) { r.igdResult = 3; },
         QStringLiteral("An UPnP device has been found but was not recognized as an IGD.")},
        {"odd IGD result", [](FakeRouter& r) { r.igdResult = 7; },
         QStringLiteral("Internal error(7).")},
        {"no external address", [](FakeRouter& r) { r.externalIpResult = 501; },
         QStringLiteral("Could not get external IP address.")},
        {"second router", [](FakeRouter& r) { r.externalIp = QStringLiteral("10.1.1.2"); },
         QStringLiteral(
             "Unknown IP.{http://192.168.0.1:5000/ctl/IPConn,"
             "http://192.168.0.1:5000/IPConn.xml,http://192.168.0.1:5000/ctl/CmnIfCfg,"
             "http://192.168.0.1:5000/ctl/IP6FCtl,http://192.168.0.1:5000/rootDesc.xml}")},
        {"old mapping cannot go",
         [](FakeRouter& r) {
             // The own entry at 9000 must be deleted before anything is added, so a failing delete
             // ends the mapping with its code.
             r.table = {Entry(9000, PortMapper::Description(r.lanAddress))};
             r.deleteResult = 714;
         },
         QStringLiteral("DeletePortMapping failed(714)")},
        {"add refused", [](FakeRouter& r) { r.addResult = 718; },
         QStringLiteral("Failed to map the port(718)")},
    };
    for (const Case& c : cases) {
        // A fresh Mapping per case keeps calls, released and the table of one case from affecting
        // the next.
        Mapping m;
        c.setUp(m.router);
        const PortMapper::MapResult result =
            m.mapper.mapBackupPort(QStringLiteral("203.0.113.5"), 9000);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.errorText, c.errorText) << c.name;
        EXPECT_EQ(m.mapper.externalPort(), 0) << c.name;
        // The log line is written only on success, so every failure leaves the log empty.
        EXPECT_TRUE(m.log.isEmpty()) << c.name;
        EXPECT_EQ(m.router.released, 1) << c.name; // freed on every path
    }
}

TEST(PortMapSeam, OwnOldMappingGoesAndTheFirstPortNoOtherProgramUsesIsMapped) {
    Mapping m;
    const QString own = PortMapper::Description(QStringLiteral("192.168.0.10"));
    // Requested port 9000: the own entry at 9003 is deleted first. 9000 (TCP) and 9001 (UDP)
    // belong to others, so 9002 is added, pointing at internal port 9000 with lease "0". Discovery
    // uses a 1000 ms delay.
    m.router.table = {Entry(9000, QStringLiteral("game")),
                      Entry(9001, QStringLiteral("nas"), QStringLiteral("UDP")), Entry(9003, own)};
    m.router.calls.clear();
    const PortMapper::MapResult result =
        m.mapper.mapBackupPort(QStringLiteral("203.0.113.5"), 9000);
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.lanAddress, QStringLiteral("192.168.0.10"));
    EXPECT_EQ(result.routerPublicAddress, QStringLiteral("203.0.113.5"));
    EXPECT_EQ(m.mapper.externalPort(), 9002);
    EXPECT_EQ(m.router.calls,
              (QStringList{QStringLiteral("discover 1000"), QStringLiteral("delete 9003 TCP"),
                           QStringLiteral("add 9002 9000 192.168.0.10 ") + own +
                               QStringLiteral(" TCP 0")}));
    EXPECT_EQ(m.log, QStringList{QStringLiteral("공유기 연결 성공")});
}

TEST(PortMapSeam, TenUsedPortsMeanPortIsUsed) {
    Mapping m;
    for (int port = 9000; port < 9010; ++port)
        m.router.table.push_back(Entry(port, QStringLiteral("other")));
    const PortMapper::MapResult result =
        m.mapper.mapBackupPort(QStringLiteral("203.0.113.5"), 9000);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorText, QStringLiteral("Port is used."));
    // Ports 9000 to 9009 are all held by others, so the mapper gives up without a single add call.
    EXPECT_FALSE(m.router.calls.join(u' ').contains(QStringLiteral("add")));
}

TEST(PortMapSeam, APublicAddressInsideTheControlUrlIsNoSecondRouter) {
    Mapping m;
    m.router.externalIp = QStringLiteral("10.1.1.2");
    m.router.urls.controlUrl = QStringLiteral("http://203.0.113.5:5000/ctl/IPConn");
    EXPECT_TRUE(m.mapper.mapBackupPort(QStringLiteral("203.0.113.5"), 9000).ok);
}

TEST(PortMapSeam, UnmapRemovesTheReservedPortOnlyFromAConnectedIgd) {
    Mapping m;
    ASSERT_TRUE(m.mapper.mapBackupPort(QStringLiteral("203.0.113.5"), 9000).ok);
    // Status 2 is a found but not connected IGD. Unmapping then deletes nothing and keeps the
    // reserved port.
    m.router.igdResult = 2;
    m.router.calls.clear();
    m.mapper.unmapBackupPort();
    EXPECT_EQ(m.mapper.externalPort(), 9000); // left as it was
    m.router.igdResult = 1;
    // A failing delete also keeps the port, so a later call can try again, as the next one does.
    m.router.deleteResult = 501;
    m.mapper.unmapBackupPort();
    EXPECT_EQ(m.mapper.externalPort(), 9000);
    m.router.deleteResult = 0;
    m.mapper.unmapBackupPort();
    EXPECT_EQ(m.mapper.externalPort(), 0);
    m.router.calls.clear();
    // With externalPort 0 there is nothing to remove, so unmapBackupPort returns before
    // discovering.
    m.mapper.unmapBackupPort(); // nothing reserved: no discovery at all
    EXPECT_TRUE(m.router.calls.isEmpty());
}
