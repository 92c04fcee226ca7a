// The socket server on loopback with a recording listener: slots, overflow, the slot cursor,
// sending from other threads, stop, and a peer that never takes its replies.
#include "BackupLoopback.h"

#include "app/platform/Socket.h"
#include "net/WebServer.h"

#include <QDir>
#include <condition_variable>
#include <vector>

using backuptest::WaitUntil;

namespace {

// Greets every connection with "hi", echoes what it receives, and records every call.
class RecordingListener : public WebServerListener {
public:
    // Stores the server so that every callback can answer through it.
    explicit RecordingListener(WebServer& server) : server_(server) {}

    void onAccept(WebServerSlot& connection, const QString&) override {
        std::lock_guard guard(lock_);
        accepted.push_back(connection.index);
        open.push_back(&connection);
        // The greeting is sent from inside onAccept, so each peer reads "hi" first, before any
        // echo.
        server_.send(connection, "hi", 2);
    }
    void onClose(WebServerSlot& connection) override {
        std::lock_guard guard(lock_);
        ++closes;
        // Removes the closed slot's pointer so that open holds only live connections.
        std::erase(open, &connection);
    }
    // Each echo is queued while lock_ is held, and the backlog is measured right after it.
    void onReceive(WebServerSlot& connection, const char* bytes, int count) override {
        std::lock_guard guard(lock_);
        server_.send(connection, bytes, count);
        // sendQueue.size() - sent is the number of queued bytes not yet written; the largest value
        // seen is kept for the backlog test.
        maxUnsent = std::max(maxUnsent, connection.sendQueue.size() - connection.sent);
    }
    void onSendComplete(WebServerSlot&) override {}
    // Counts connections that were turned away because no slot was free.
    void onOverflow() override {
        std::lock_guard guard(lock_);
        ++overflows;
    }

    // The fields are written on server threads, so the test reads a copy taken under the same
    // lock.
    template <typename T> T Get(const T& field) {
        std::lock_guard guard(lock_);
        return field;
    }

    std::vector<int> accepted;
    std::vector<WebServerSlot*> open;
    int closes = 0;
    int overflows = 0;
    qsizetype maxUnsent = 0;

private:
    WebServer& server_;
    std::mutex lock_;
};

// Owns one client socket and closes it on destruction, so resetting a Peer is how a test drops a
// connection.
struct Peer {
    SocketHandle socket = kNoSocket;
    ~Peer() { CloseSocket(socket); }
    bool Greeted() {
        char bytes[2];
        // True only if exactly two bytes arrive within the 3000 timeout and they read "hi".
        return ReceiveExactly(socket, bytes, 2, 3000) && QByteArray(bytes, 2) == "hi";
    }
    bool SeesEnd() {
        bool end = false;
        char byte;
        // Reads single bytes until a receive fails; SeesEnd is true only if that failure set end,
        // that is, if the server closed the connection.
        while (ReceiveExactly(socket, &byte, 1, 3000, &end)) {
        }
        return end;
    }
};

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system choose; the server's log lines go to the LogCapture.
        ASSERT_TRUE(server.start(&listener, 0, [this](const QString& line) { log.Add(line); }))
            << server.errorText().toStdString();
    }

    std::unique_ptr<Peer> Connect() {
        auto peer = std::make_unique<Peer>();
        QString error;
        // Connects to the port that start actually bound. A failure is recorded as a test error,
        // but the Peer is still returned.
        peer->socket = ConnectTcp(backuptest::kLoopback, server.port(), 3000, &error);
        EXPECT_NE(peer->socket, kNoSocket) << error.toStdString();
        return peer;
    }

    // Counts every accept so far, including connections that have since closed.
    int Accepted() { return int(listener.Get(listener.accepted).size()); }
    int Closes() { return listener.Get(listener.closes); }

    backuptest::LogCapture log;
    WebServer server;
    // Declared after server because the listener holds a reference to it and must be built once it
    // exists.
    RecordingListener listener{server};
};

// Each entry under /proc/self/task is one thread of this process.
int ThreadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace

TEST_F(WebServerTest, StartingTwiceOrOnATakenPortFails) {
    // SetUp has already started this server, so a second start must fail.
    EXPECT_FALSE(server.start(&listener, 0, {}));
    EXPECT_EQ(server.errorText(), QStringLiteral("서버가 이미 시작되었습니다."));
    auto peer = Connect();
    EXPECT_TRUE(peer->Greeted()); // the first instance still serves

    WebServer other;
    RecordingListener otherListener(other);
    // The port is held by the running server, so binding to it fails.
    EXPECT_FALSE(other.start(&otherListener, server.port(), {}));
    EXPECT_TRUE(other.errorText().startsWith(QStringLiteral("소켓 바인드 실패 : ")))
        << other.errorText().toStdString();
    EXPECT_GT(other.errorText().size(), QStringLiteral("소켓 바인드 실패 : ").size());
    EXPECT_FALSE(other.isRunning());
}

TEST_F(WebServerTest, SixthConnectionOverflowsAndAFreedSlotServesAgain) {
    std::vector<std::unique_ptr<Peer>> peers;
    // Five connections fill the slots; the sixth is closed at once and reported as one overflow.
    for (int i = 0; i < 5; ++i) {
        peers.push_back(Connect());
        EXPECT_TRUE(peers.back()->Greeted()) << i;
    }
    auto sixth = Connect();
    EXPECT_TRUE(sixth->SeesEnd());
    EXPECT_TRUE(WaitUntil([&] { return listener.Get(listener.overflows) == 1; }));
    EXPECT_EQ(Accepted(), 5);

    // Dropping the third peer frees its slot; the next connection must land in slot 2 without
    // another overflow.
    peers[2].reset();
    ASSERT_TRUE(WaitUntil([&] { return Closes() == 1; }));
    auto again = Connect();
    EXPECT_TRUE(again->Greeted());
    EXPECT_EQ(listener.Get(listener.overflows), 1);
    EXPECT_EQ(listener.Get(listener.accepted).back(), 2);
}

// Slot search goes on from where the last one stopped, instead of starting again at 0.
TEST_F(WebServerTest, SlotSearchGoesRoundRobin) {
    auto first = Connect();
    auto second = Connect();
    ASSERT_TRUE(first->Greeted() && second->Greeted());
    first.reset();
    second.reset();
    ASSERT_TRUE(WaitUntil([&] { return Closes() == 2; }));
    // Slots 0 and 1 are free again, but the search goes on from slot 2 and wraps after 4.
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(Connect());
        ASSERT_TRUE(peers.back()->Greeted());
    }
    // Trace: the first two connections take 0 and 1, and the search stops at 2. The next four take
    // 2, 3, 4, then wrap to 0.
    EXPECT_EQ(listener.Get(listener.accepted), (std::vector<int>{0, 1, 2, 3, 4, 0}));
}

TEST_F(WebServerTest, EchoesSplitDataAndSendsFromOtherThreads) {
    auto peer = Connect();
    ASSERT_TRUE(peer->Greeted());
    QByteArray data;
    // The values follow a cycle of 251, so a lost, repeated or reordered 3000-byte chunk changes
    // the bytes at that position.
    for (int i = 0; i < 20000; ++i)
        data.append(char(i % 251));
    // 20000 bytes go out as six chunks of 3000 and one of 2000, so the server receives the data in
    // pieces.
    for (qsizetype at = 0; at < data.size(); at += 3000)
        ASSERT_TRUE(SendAll(peer->socket, data.constData() + at,
                            std::min<qsizetype>(3000, data.size() - at), 3000));
    QByteArray echoed(data.size(), '\0');
    ASSERT_TRUE(ReceiveExactly(peer->socket, echoed.data(), echoed.size(), 3000));
    EXPECT_EQ(echoed, data);

    // A send from a thread that is not the server's wakes the worker to flush.
    WebServerSlot* slot = listener.Get(listener.open).front();
    // The join makes sure the send is queued before the peer starts reading.
    std::thread([&] { EXPECT_TRUE(server.send(*slot, "later", 5)); }).join();
    char later[5];
    ASSERT_TRUE(ReceiveExactly(peer->socket, later, 5, 3000));
    EXPECT_EQ(QByteArray(later, 5), "later");

    peer.reset();
    ASSERT_TRUE(WaitUntil([&] { return Closes() == 1; }));
    // Once the slot has closed, send refuses new data and returns false.
    EXPECT_FALSE(server.send(*slot, "gone", 4));
}

TEST_F(WebServerTest, StopClosesEveryConnectionAndEndsItsThreads) {
    server.stop();
    // Counted while no server threads exist. Starting adds one thread plus one per group, and stop
    // must remove them all.
    const int threadsWhenStopped = ThreadCount();
    ASSERT_TRUE(server.start(&listener, 0, {}));
    EXPECT_EQ(ThreadCount(), threadsWhenStopped + 1 + WebServer::kGroupCount);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(Connect());
        ASSERT_TRUE(peers.back()->Greeted());
    }
    server.stop();
    // Checked without waiting: stop reports every open connection as closed before it returns.
    EXPECT_EQ(Closes(), 3);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(ThreadCount(), threadsWhenStopped);
    for (auto& peer : peers)
        EXPECT_TRUE(peer->SeesEnd());
    // A second stop must not report the connections as closed again.
    server.stop(); // stopping a stopped server does nothing
    EXPECT_EQ(Closes(), 3);
}

TEST_F(WebServerTest, APeerThatNeverReadsCannotGrowTheSendQueue) {
    auto peer = Connect();
    ASSERT_TRUE(peer->Greeted());
    // Push echo requests without ever reading the echoes until nothing more goes in.
    const QByteArray block(65536, 'f');
    qint64 pushed = 0;
    auto idleSince = std::chrono::steady_clock::now();
    // Keeps writing until 300 ms pass with no byte taken, that is, until both sides' buffers are
    // full.
    while (std::chrono::steady_clock::now() - idleSince < std::chrono::milliseconds(300)) {
        const IoResult result = SendSome(peer->socket, block.constData(), block.size());
        // Any other status, or zero bytes, means the socket would block; wait briefly and try
        // again.
        if (result.status == IoStatus::Done && result.bytes > 0) {
            pushed += result.bytes;
            idleSince = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Stops the test if the server seems to take data without limit.
        ASSERT_LT(pushed, qint64(1) << 30);
    }
    // More than the backlog limit was pushed, yet the server's unsent queue stayed within the
    // limit plus one receive buffer.
    EXPECT_GT(pushed, WebServer::kSendBacklogLimit);
    EXPECT_LE(listener.Get(listener.maxUnsent),
              WebServer::kSendBacklogLimit + WebServer::kReceiveSize);
    // The peer reads again: the server catches up and still echoes correctly.
    QByteArray echoed(4096, '\0');
    // The first 4096 echoed bytes must be the start of the pushed data.
    ASSERT_TRUE(ReceiveExactly(peer->socket, echoed.data(), echoed.size(), 3000));
    EXPECT_EQ(echoed, QByteArray(4096, 'f'));
}
