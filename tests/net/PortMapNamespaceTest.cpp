// Router port mapping against a real UPnP gateway (miniupnpd in network namespaces). Skipped,
// with the reason, where namespaces cannot be made (not root, tools missing).

#include "PortMapLab.h"
#include "net/PortMapper.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// What the gateway's table holds: external port -> "protocol description".
using Table = std::map<int, QString>;

// All tests share one lab, and so one gateway and one mapping table. SetUp skips when the lab is
// unavailable, and TearDown empties the table so that mappings do not leak from one test into the
// next.
class PortMapNamespaceTest : public testing::Test {
protected:
    // The namespaces and daemon are built once for the suite and deleted after its last test.
    static void SetUpTestSuite() { lab = new PortMapLab(); }
    static void TearDownTestSuite() {
        delete lab;
        lab = nullptr;
    }
    void SetUp() override {
        if (!lab->unavailable().isEmpty())
            GTEST_SKIP() << "router tests skipped: " << lab->unavailable().toStdString();
    }

    // Works on the gateway's table straight through the library, in one discovery.
    static bool WithGateway(const std::function<void(UpnpApi&)>& work) {
        bool found = false;
        // Discovery must run inside the client namespace, since only there is the gateway
        // reachable. found stays false when the thread could not enter the namespace or no
        // connected IGD answered within 300 ms.
        lab->inClient([&] {
            const std::unique_ptr<UpnpApi> api = MakeMiniUpnpApi();
            int error = 0;
            QString lan;
            found = api->Discover(300, &error) && api->GetValidIGD(&lan) == 1;
            if (found)
                work(*api);
        });
        return found;
    }

    // Adds mappings of other programs (or an old one of ours): external port, protocol,
    // description. True when every one was added.
    static bool AddRaw(const std::vector<std::tuple<int, QString, QString>>& mappings) {
        bool ok = true;
        const bool found = WithGateway([&](UpnpApi& api) {
            // Each mapping points at the client address with internal port external + 10000 and
            // lease "0". Because of the && short-circuit, the calls after the first failure are
            // skipped.
            for (const auto& [port, protocol, description] : mappings)
                ok = ok && api.AddPortMapping(QString::number(port), QString::number(port + 10000),
                                              QLatin1String(PortMapLab::ClientAddress), description,
                                              protocol, QStringLiteral("0")) == 0;
        });
        return found && ok;
    }

    static Table ReadTable() {
        Table table;
        WithGateway([&](UpnpApi& api) {
            UpnpApi::MappingEntry entry;
            // Entries are read by index until the first nonzero result. The key is the external
            // port, so two protocols on one port would keep only the later entry.
            for (int i = 0; api.GetGenericPortMappingEntry(i, &entry) == 0; ++i)
                table[entry.externalPort.toInt()] = entry.protocol + u' ' + entry.description;
        });
        return table;
    }

    // Empties the table so that the next test starts from a bare router.
    void TearDown() override {
        // TearDown still runs for a test skipped in SetUp, so the skip is checked again here.
        if (!lab->unavailable().isEmpty())
            return;
        // The table is read in one discovery and emptied in a second. The protocol is the first
        // word of each text.
        const Table table = ReadTable();
        WithGateway([&](UpnpApi& api) {
            for (const auto& [port, text] : table)
                api.DeletePortMapping(QString::number(port), text.section(u' ', 0, 0));
        });
    }

    static PortMapLab* lab;
};

PortMapLab* PortMapNamespaceTest::lab = nullptr;

// The description PortMapper uses for the client address, which marks a mapping as its own.
const QString Own = PortMapper::Description(QLatin1String(PortMapLab::ClientAddress));

} // namespace

TEST_F(PortMapNamespaceTest, OwnOldMappingGoesAndTheNextFreePortIsMapped) {
    // Requesting 9000 with 9000 TCP and 9001 UDP taken by others: the own entry at 9003 is removed
    // first, and 9002 is the first port no other program holds. A UDP entry blocks its port as
    // well.
    ASSERT_TRUE(AddRaw({{9000, "TCP", "game"}, {9001, "UDP", "nas"}, {9003, "TCP", Own}}));

    QStringList log;
    PortMapper mapper(MakeMiniUpnpApi, [&](const QString& line) { log << line; });
    PortMapper::MapResult result;
    ASSERT_TRUE(lab->inClient(
        [&] { result = mapper.mapBackupPort(QLatin1String(PortMapLab::PublicLabel), 9000); }));
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.lanAddress, QLatin1String(PortMapLab::ClientAddress));
    EXPECT_EQ(result.routerPublicAddress, QLatin1String(PortMapLab::PublicLabel));
    EXPECT_EQ(mapper.externalPort(), 9002);
    EXPECT_EQ(log, QStringList{QStringLiteral("공유기 연결 성공")});
    EXPECT_EQ(ReadTable(), (Table{{9000, QStringLiteral("TCP game")},
                                  {9001, QStringLiteral("UDP nas")},
                                  {9002, QStringLiteral("TCP ") + Own}}));

    ASSERT_TRUE(lab->inClient([&] { mapper.unmapBackupPort(); }));
    EXPECT_EQ(mapper.externalPort(), 0);
    EXPECT_EQ(ReadTable(),
              (Table{{9000, QStringLiteral("TCP game")}, {9001, QStringLiteral("UDP nas")}}));
}

// Ports 9100 to 9109 are all held by others. Starting at 9100, every candidate is taken, so
// nothing is added and the table keeps exactly those ten.
TEST_F(PortMapNamespaceTest, TenTakenPortsMeanPortIsUsed) {
    std::vector<std::tuple<int, QString, QString>> others;
    for (int port = 9100; port < 9110; ++port)
        others.emplace_back(port, "TCP", "other");
    ASSERT_TRUE(AddRaw(others));
    PortMapper mapper;
    PortMapper::MapResult result;
    ASSERT_TRUE(lab->inClient(
        [&] { result = mapper.mapBackupPort(QLatin1String(PortMapLab::PublicLabel), 9100); }));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorText, QStringLiteral("Port is used."));
    EXPECT_EQ(mapper.externalPort(), 0);
    EXPECT_EQ(ReadTable().size(), 10u);
}

TEST_F(PortMapNamespaceTest, ARouterBehindAnotherRouterIsRefused) {
    // The service host saw another public address than the gateway's own.
    PortMapper mapper;
    PortMapper::MapResult result;
    ASSERT_TRUE(lab->inClient([&] { result = mapper.mapBackupPort("198.51.100.7", 9200); }));
    EXPECT_FALSE(result.ok);
    const QString gateway = QStringLiteral("http://") + QLatin1String(PortMapLab::GatewayAddress);
    EXPECT_TRUE(result.errorText.startsWith(QStringLiteral("Unknown IP.{") + gateway))
        << result.errorText.toStdString();
    EXPECT_TRUE(result.errorText.endsWith(QStringLiteral("/rootDesc.xml}")))
        << result.errorText.toStdString();
    // The gateway address appears once in each of the five URLs listed between the braces.
    EXPECT_EQ(result.errorText.count(gateway), 5) << result.errorText.toStdString();
    EXPECT_TRUE(ReadTable().empty());
}
