// The relay client against the reference service host: announcement, keep-alives, notices and
// their answers, the line buffer limit, reconnection while the service runs and none after it
// stopped.

#include "net/RelayLink.h"
#include "ServiceHostProcess.h"
#include "UdpFakeHost.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The machine code that the control commands and the expected host lines refer to.
const QString Code = QStringLiteral("machine-1");
// The host prints each line it receives from the PC after this prefix.
const QString FromPc = QStringLiteral("relay line machine-1 ");

class RelayLinkTest : public testing::Test {
protected:
    // The hooks are set before the link is built. The relay address and machine code are set
    // before connectRelay, which only reports that the attempt began. In Intervals, the first
    // value is the keep-alive period and the second is the reconnect delay: a 150 first value
    // gives two keep-alives within 3 s, and a 150 second value gives four reconnects in 600 ms.
    void Start(const QStringList& hostArguments, RelayLink::Intervals intervals) {
        host = std::make_unique<ServiceHostProcess>(hostArguments);
        ASSERT_TRUE(host->started()) << host->failure().toStdString();
        RelayLink::Hooks hooks;
        // Every log line the link writes goes to the fixture's log.
        hooks.log = [this](const QString& line) { log << line; };
        // The link's reconnect decision reads this flag, so clearing it is what ends reconnection.
        hooks.serviceRunning = [this] { return running; };
        // Counts the times the link asks for the service to stop, then tears the relay down the
        // way the service would.
        hooks.stopService = [this] {
            ++stopRequests;
            StopService();
        };
        link = std::make_unique<RelayLink>(hooks, intervals);
        link->setRelay(host->address(), host->relayPort());
        link->setMachineCode(Code);
        ASSERT_TRUE(link->connectRelay().ok);
    }

    // The 60 s keep-alive keeps "alive" lines out of tests that do not look for them.
    void StartReady(const QStringList& hostArguments = {},
                    RelayLink::Intervals intervals = {60000, 3000}) {
        Start(hostArguments, intervals);
        ASSERT_TRUE(
            RunEventsUntil([&] { return link->relayState() == RelayLink::RelayReady; }, 5000));
    }

    // What the service does to the relay when it stops.
    void StopService() {
        // The flag is cleared first, so a disconnect caused by the next two calls does not start a
        // reconnect.
        running = false;
        link->killTimers();
        link->shutdownSending();
    }

    // Only whole-line matches count.
    int LogCount(const QString& line) const { return static_cast<int>(log.count(line)); }
    int LogCountStartingWith(const QString& prefix) const {
        int count = 0;
        for (const QString& line : log)
            count += line.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // Each test starts its own host, so its ports and collected lines belong to that test alone.
    std::unique_ptr<ServiceHostProcess> host;
    std::unique_ptr<RelayLink> link;
    QStringList log;
    bool running = true;
    int stopRequests = 0;
};

} // namespace

TEST_F(RelayLinkTest, AnnouncesAndKeepsAliveThoughTheRelayEndsLinesWithCarriageReturns) {
    // "--crlf" makes the relay end its lines with "\r\n".
    StartReady({QStringLiteral("--crlf")}, {150, 3000});
    // The host prints a received newline as backslash-n, which is why the expected text has an
    // escaped backslash. The "-" is where the machine code would be, because the PC has not
    // announced itself yet when this line arrives.
    EXPECT_TRUE(host->waitForLine(
        [](const QString& l) { return l == QLatin1String("relay line - photo_man:machine-1\\n"); },
        1000));
    EXPECT_EQ(log.value(0), QStringLiteral("Connected to server"));
    ASSERT_TRUE(host->waitForLineCount(FromPc + QStringLiteral("alive\\n"), 2, 3000));
    EXPECT_EQ(link->lastSentLine(), QStringLiteral("alive\n"));
    // The relay's "success\r\n" answers to the keep-alives are taken as plain "success".
    EXPECT_EQ(LogCountStartingWith(QStringLiteral("alive\n -> ")), 0)
        << log.join('|').toStdString();
}

TEST_F(RelayLinkTest, NoticesAreProbedAndAnsweredInOrder) {
    StartReady();
    UdpFakeHost phone({QByteArray("here")});
    // A reply of std::nullopt means this fake never answers, so the link's probe runs into its
    // timeout.
    UdpFakeHost unreachablePhone({std::nullopt});
    // Two notices in one piece: both are handled; an unreachable phone still gets "success".
    host->control(QStringLiteral("send %1 server_to_client:127.0.0.1,%2\\nserver_to_client:"
                                 "127.0.0.1,%3\\n")
                      .arg(Code)
                      .arg(phone.port())
                      .arg(unreachablePhone.port()));
    // One "success" for each notice, including the unreachable one; each phone got exactly one
    // "test" probe.
    ASSERT_TRUE(host->waitForLineCount(FromPc + QStringLiteral("success\\n"), 2, 3000));
    EXPECT_EQ(phone.requests(), QStringList{QStringLiteral("test")});
    EXPECT_EQ(unreachablePhone.requests(), QStringList{QStringLiteral("test")});
    EXPECT_EQ(LogCount(QStringLiteral("failed to connect app(socket is timeout)")), 1);

    // One notice has no port and the other has an extra field. Each is answered "fail:parameter
    // error", and no probe goes out, as the unchanged phone request count shows.
    host->control(QStringLiteral("notify %1 127.0.0.1").arg(Code));
    host->control(QStringLiteral("notify %1 127.0.0.1,1,2").arg(Code));
    EXPECT_TRUE(
        host->waitForLineCount(FromPc + QStringLiteral("fail:parameter error\\n"), 2, 3000));
    EXPECT_EQ(phone.requests().size(), 1);
}

TEST_F(RelayLinkTest, AnOverlongLineIsDroppedAndStrayLinesAreLogged) {
    StartReady();
    // A run of 5000 characters with no line end exceeds the link's line buffer, which is logged
    // once as an entry ending "buffer overflow)".
    host->control(QStringLiteral("repeat %1 5000 x").arg(Code));
    ASSERT_TRUE(
        RunEventsUntil([&] { return LogCount(QStringLiteral("buffer overflow)")) == 1; }, 3000));
    host->control(QStringLiteral("send %1 hello\\r\\n").arg(Code));
    // After StartReady no keep-alive has gone out yet, so the last sent line is still the
    // announcement "photo_man:machine-1\n", and the stray "hello" is logged against it.
    ASSERT_TRUE(RunEventsUntil(
        [&] { return LogCount(QStringLiteral("photo_man:machine-1\n -> hello")) == 1; }, 3000))
        << log.join('|').toStdString();
    // The link still works after the overflow.
    UdpFakeHost phone({QByteArray("here")});
    host->control(QStringLiteral("notify %1 127.0.0.1,%2").arg(Code).arg(phone.port()));
    EXPECT_TRUE(host->waitForLineCount(FromPc + QStringLiteral("success\\n"), 1, 3000));
    EXPECT_EQ(LogCount(QStringLiteral("buffer overflow)")), 1);
}

TEST_F(RelayLinkTest, ReconnectsWhileTheServiceRunsAndNotAfterItStopped) {
    // A 150 ms reconnect delay, so the reconnect and its absence both show within a few hundred
    // milliseconds.
    StartReady({}, {60000, 150});
    // The host drops the PC's connection. The link logs the disconnect with code 0, goes back to
    // idle and, while running is true, announces itself again; that is the second "relay ready"
    // line.
    host->control(QStringLiteral("close %1").arg(Code));
    ASSERT_TRUE(RunEventsUntil(
        [&] { return LogCount(QStringLiteral("Disconnected to server(0)")) == 1; }, 3000));
    EXPECT_EQ(link->relayState(), RelayLink::RelayIdle);
    ASSERT_TRUE(host->waitForLineCount(QStringLiteral("relay ready machine-1"), 2, 3000));
    ASSERT_TRUE(RunEventsUntil([&] { return link->relayState() == RelayLink::RelayReady; }, 3000));

    StopService();
    ASSERT_TRUE(host->waitForLine(
        [](const QString& l) { return l == QLatin1String("relay close machine-1"); }, 3000));
    ASSERT_TRUE(RunEventsUntil(
        [&] { return LogCount(QStringLiteral("Disconnected to server(0)")) == 2; }, 3000));
    // Four reconnect delays at 150 ms would have produced more "relay ready" lines if reconnection
    // were still active.
    RunEventsFor(600); // four reconnect intervals
    EXPECT_EQ(host->linesStartingWith(QStringLiteral("relay ready")).size(), 2);
    EXPECT_FALSE(link->isOpen());
    EXPECT_FALSE(link->reconnectActive());
}

TEST_F(RelayLinkTest, AnUnreachableRelayIsRetriedUntilTheServiceStops) {
    RelayLink::Hooks hooks;
    hooks.log = [this](const QString& line) { log << line; };
    hooks.serviceRunning = [this] { return running; };
    RelayLink unreachable(hooks, {60000, 100});
    // The port was free when checked and its listener is gone, so connecting to it is refused.
    unreachable.setRelay(QStringLiteral("127.0.0.1"), FreeTcpPort(QStringLiteral("127.0.0.1")));
    // connectRelay reports ok because the refusal comes in later, as a disconnect with
    // ECONNREFUSED.
    ASSERT_TRUE(unreachable.connectRelay().ok); // the refusal arrives later
    const QString refused = QStringLiteral("Disconnected to server(%1)").arg(ECONNREFUSED);
    // At least three refusals at a 100 ms delay show that the link keeps retrying while the
    // service runs.
    ASSERT_TRUE(RunEventsUntil([&] { return LogCount(refused) >= 3; }, 3000))
        << log.join('|').toStdString();
    running = false;
    unreachable.killTimers();
    // This lets an attempt already under way finish before the count is taken; after that, 400 ms
    // with no new refusal shows that retrying has ended.
    RunEventsFor(100);
    const int attempts = LogCount(refused);
    RunEventsFor(400);
    EXPECT_EQ(LogCount(refused), attempts);
}

TEST_F(RelayLinkTest, ARefusedAnnouncementStopsTheService) {
    // The host answers the announcement with "fail:<reason>". The link logs it, asks for a stop
    // through the hook exactly once, and closes the relay connection.
    Start({QStringLiteral("--refuse"), QStringLiteral("no such user")}, {60000, 3000});
    ASSERT_TRUE(RunEventsUntil([&] { return stopRequests == 1; }, 3000));
    EXPECT_EQ(LogCount(QStringLiteral("fail:no such user")), 1);
    EXPECT_TRUE(host->waitForLine(
        [](const QString& l) { return l.startsWith(QLatin1String("relay close")); }, 3000));
    EXPECT_NE(link->relayState(), RelayLink::RelayReady);
}
