/*
 * Runs a TCP server on its own threads: start opens the listening socket, builds the slot groups
 * with one worker each and then starts the accept thread. The accept thread places each new socket
 * in the next free slot, round robin over all groups, and wakes that slot's worker. Each worker
 * polls the stop event, its wake event and its slots' sockets, passes read bytes to the listener
 * in blocks and flushes the send queues. send may be called from any thread; stop sets the stop
 * event, joins every thread and closes what is left.
 */
#include "net/WebServer.h"

#include <QByteArray>
#include <chrono>
#include <cstdarg>

namespace {

// Masked to 31 bits so the number is never negative in the %ld of log lines.
long ThreadNumber() {
    return long(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7fffffff);
}

QByteArray ErrorText() {
    return LastSocketErrorText().toUtf8();
}

// Runs a thread body and marks its future ready once the thread is done.
template <typename Body> std::thread StartThread(std::future<void>& ended, Body body) {
    // The future is assigned before the thread exists, so the caller can wait on it at once.
    std::promise<void> done;
    ended = done.get_future();
    return std::thread([body, done = std::move(done)]() mutable {
        body();
        done.set_value_at_thread_exit();
    });
}

} // namespace

// Joins the threads while the members they use still exist; destroying a joinable std::thread
// would terminate the program.
WebServer::~WebServer() {
    stop();
}

// Under logLock_ so stop cannot clear the sink during a call; with no sink, before start or after
// stop, nothing is formatted. Lines are cut to 1024 characters.
void WebServer::Log(const char* format, ...) {
    std::lock_guard guard(logLock_);
    if (!logSink_)
        return;
    va_list args;
    va_start(args, format);
    const QString line = QString::vasprintf(format, args).left(1024);
    va_end(args);
    logSink_(line);
}

bool WebServer::start(WebServerListener* listener, uint16_t port, LogSink logSink) {
    // A non-null listener marks a running server.
    if (listener_.load()) {
        errorText_ = QStringLiteral("서버가 이미 시작되었습니다.");
        return false;
    }
    const SocketHandle socket = CreateTcpSocket();
    if (socket == kNoSocket) {
        errorText_ = QStringLiteral("소켓 생성 실패 : %1").arg(LastSocketErrorText());
        return false;
    }
    // Each failure after creation closes the socket, so nothing stays open on a false return.
    if (!BindAllIPv4(socket, port)) {
        errorText_ = QStringLiteral("소켓 바인드 실패 : %1").arg(LastSocketErrorText());
        CloseSocket(socket);
        return false;
    }
    if (!ListenWithLargestBacklog(socket)) {
        errorText_ = QStringLiteral("소켓 리스닝 실패 : %1").arg(LastSocketErrorText());
        CloseSocket(socket);
        return false;
    }
    auto stopEvent = std::make_unique<WakeEvent>();
    if (!stopEvent->IsValid()) {
        errorText_ = QStringLiteral("소켓 생성 실패 : %1").arg(LastSocketErrorText());
        CloseSocket(socket);
        return false;
    }
    errorText_.clear();
    listenSocket_ = socket;
    // Read back from the socket, so a requested port 0 reports the port actually chosen.
    port_ = LocalPort(socket);
    stopEvent_ = std::move(stopEvent);
    {
        std::lock_guard guard(logLock_);
        logSink_ = std::move(logSink);
    }
    cursor_ = 0;
    // Set before any thread starts, because the threads load it without checking for null.
    listener_ = listener;

    for (int g = 0; g < kGroupCount; ++g) {
        auto group = std::make_unique<Group>();
        for (int s = 0; s < kSlotsPerGroup; ++s) {
            group->slots[s].groupLock = &group->lock;
            // Numbered over all groups: group 1, slot 2 would be 1 * 5 + 2 = 7.
            group->slots[s].index = g * kSlotsPerGroup + s;
        }
        Group* raw = group.get();
        // Moved into groups_ before its thread starts; the heap object does not move, so raw stays
        // valid.
        groups_.push_back(std::move(group));
        raw->thread = StartThread(raw->ended, [this, raw] { WorkerLoop(*raw); });
        raw->threadId = raw->thread.get_id();
    }
    // Started last, so every group and worker exists before a connection is placed.
    acceptThread_ = StartThread(acceptEnded_, [this] { AcceptLoop(); });
    return true;
}

// Waits up to kStopWaitMs (3000 ms) on the future only to log a late thread, then joins anyway.
void WebServer::JoinWithin(std::thread& thread, std::future<void>& ended, const char* timeoutLine) {
    if (!thread.joinable())
        return;
    if (ended.wait_for(std::chrono::milliseconds(kStopWaitMs)) == std::future_status::timeout)
        Log(timeoutLine, "still running");
    // A thread is never killed: it may hold a lock or an open file. Every loop leaves at the
    // stop event, and a listener operation always finishes, so the join ends.
    thread.join();
}

// The accept thread ends first, so no new socket lands in a slot whose worker is gone; each worker
// is then woken and joined, and remaining sockets are closed under the group lock, running onClose
// on this thread. listener_ is cleared last because CloseSlot still loads it.
void WebServer::stop() {
    WebServerListener* listener = listener_.load();
    if (!listener)
        return;
    if (!stopEvent_->Set())
        Log("ExitEvent Set Error : %s", ErrorText().constData());
    JoinWithin(acceptThread_, acceptEnded_, "AcceptThread Timeout, force Exit");

    for (auto& group : groups_) {
        if (!group->wake.Set())
            Log("Worker Event Error : %s", ErrorText().constData());
        JoinWithin(group->thread, group->ended, "WebServer_Worker Timeout : %s");
        std::lock_guard guard(group->lock);
        for (WebServerSlot& slot : group->slots)
            if (slot.socket != kNoSocket)
                CloseSlot(slot);
    }
    groups_.clear();
    CloseSocket(listenSocket_);
    listenSocket_ = kNoSocket;
    stopEvent_.reset();
    errorText_.clear();
    port_ = 0;
    {
        std::lock_guard guard(logLock_);
        logSink_ = nullptr;
    }
    listener_ = nullptr;
}

void WebServer::AcceptLoop() {
    // Rebuilt each round because PollHandles writes the readiness results into the entries.
    std::vector<PollEntry> entries(2);
    for (;;) {
        entries[0] = PollEntry{stopEvent_->Handle(), true};
        entries[1] = PollEntry{listenSocket_, true};
        const int ready = PollHandles(entries, -1);
        if (ready < 0) {
            Log("WaitForSingleObject Error(%ld) : %s", ThreadNumber(), ErrorText().constData());
            // Do not spin on a failing wait; the stop event still ends the thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // The stop event is checked before the listening socket, so no connection is accepted once
        // stopping.
        if (entries[0].readable)
            return;
        if (entries[1].readable)
            Accept();
    }
}

void WebServer::Accept() {
    QString peer;
    bool wouldBlock = false;
    const SocketHandle socket = AcceptConnection(listenSocket_, &peer, &wouldBlock);
    if (socket == kNoSocket) {
        // A would-block result means the pending connection vanished; that case just returns.
        if (!wouldBlock) {
            Log("accept error : %s", ErrorText().constData());
            // Out of descriptors, for example: wait a moment instead of spinning.
            std::vector<PollEntry> stopOnly{PollEntry{stopEvent_->Handle(), true}};
            PollHandles(stopOnly, 50);
        }
        return;
    }
    WebServerListener* listener = listener_.load();
    // Example with 5 slots: cursor_ 3, slots 3 and 4 busy: visits 3, 4, 0, takes slot 0 and leaves
    // cursor_ at 1.
    const int total = kGroupCount * kSlotsPerGroup;
    for (int visit = 0; visit < total; ++visit) {
        const int position = cursor_;
        cursor_ = (cursor_ + 1) % total;
        Group& group = *groups_[position / kSlotsPerGroup];
        WebServerSlot& slot = group.slots[position % kSlotsPerGroup];
        std::unique_lock lock(group.lock);
        if (slot.socket != kNoSocket)
            continue;
        slot.socket = socket;
        slot.sent = 0;
        slot.sendQueue.clear();
        // The socket is set before onAccept, so the listener can already send from inside it; the
        // peer address is cut to 32 characters.
        listener->onAccept(slot, peer.left(32));
        // Unlocked before waking so the worker does not wake only to wait on the lock.
        lock.unlock();
        group.wake.Set(); // the worker starts watching the new socket
        return;
    }
    // Every slot was busy: the listener hears of it, without any group lock, and the socket is
    // closed.
    listener->onOverflow();
    CloseSocket(socket);
}

// Each round rebuilds the poll list from the slots under the lock: entry 0 the stop event, entry 1
// the wake event, from entry 2 on the sockets, with slotOf mapping each back to its slot.
void WebServer::WorkerLoop(Group& group) {
    std::vector<PollEntry> entries;
    std::vector<int> slotOf;
    for (;;) {
        entries.clear();
        slotOf.clear();
        entries.push_back(PollEntry{stopEvent_->Handle(), true});
        entries.push_back(PollEntry{group.wake.Handle(), true});
        {
            std::lock_guard guard(group.lock);
            for (int s = 0; s < kSlotsPerGroup; ++s) {
                const WebServerSlot& slot = group.slots[s];
                if (slot.socket == kNoSocket)
                    continue;
                const qsizetype unsent = slot.sendQueue.size() - slot.sent;
                // Example: 70000 unsent bytes is at least kSendBacklogLimit (65536), so the socket
                // is polled for writing only until the backlog drains.
                const bool wantRead = unsent < kSendBacklogLimit;
                const bool wantWrite = unsent > 0;
                entries.push_back(PollEntry{slot.socket, wantRead, wantWrite});
                slotOf.push_back(s);
            }
        }
        // The wait runs without the lock, so slots can change meanwhile; the handle check below
        // catches that.
        if (PollHandles(entries, -1) < 0) {
            Log("WaitForSingleObject Error(%ld) : %s", ThreadNumber(), ErrorText().constData());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (entries[0].readable)
            return;
        const bool woken = entries[1].readable;
        // Reset before serving, so a wake set during the loop below is seen by the next poll.
        if (woken)
            group.wake.Reset();
        for (size_t k = 0; k < slotOf.size(); ++k) {
            const PollEntry& events = entries[k + 2];
            WebServerSlot& slot = group.slots[slotOf[k]];
            std::lock_guard guard(group.lock);
            // A slot closed since the wait began no longer holds the polled handle.
            if (slot.socket != events.handle)
                continue; // closed since the wait began
            if (events.readable || events.writable || events.hangUp)
                Serve(group, slot, events);
            else if (woken && slot.socket != kNoSocket && slot.sent == 0 &&
                     !slot.sendQueue.isEmpty())
                Flush(slot); // bytes queued from another thread
        }
    }
}

// A hang-up closes the slot without reading what is pending.
void WebServer::Serve(Group& group, WebServerSlot& slot, const PollEntry& events) {
    if (slot.socket == kNoSocket) {
        Log("Invalide socket called(%ld)", long(slot.index));
        return;
    }
    if (events.hangUp) {
        // The peer is gone; bytes it sent just before closing are dropped.
        CloseSlot(slot);
        return;
    }
    if (events.readable)
        Read(group, slot);
    // Replies queued by the listener while reading go out at once.
    if (slot.socket != kNoSocket && slot.sendQueue.size() > slot.sent)
        Flush(slot);
}

// The group's single buffer of kReceiveSize bytes is reused for every slot. A 5000-byte read
// reaches the listener as 4096 then 904 bytes; the split stops early if the listener closes the
// slot.
void WebServer::Read(Group& group, WebServerSlot& slot) {
    // Large reads keep the system calls few; the listener still gets blocks of at most
    // kReadBlock bytes. Reading goes on until the socket has nothing more, bounded so the other
    // slots of the group are served too.
    char* buffer = group.receiveBuffer.data();
    // At most kReadRounds (8) reads of 65536 bytes, 512 KiB, per slot and wake-up.
    for (int round = 0; round < kReadRounds && slot.socket != kNoSocket; ++round) {
        const IoResult result = ReceiveSome(slot.socket, buffer, kReceiveSize);
        switch (result.status) {
        case IoStatus::Done:
            for (int64_t at = 0; at < result.bytes && slot.socket != kNoSocket; at += kReadBlock)
                listener_.load()->onReceive(slot, buffer + at,
                                            int(std::min<int64_t>(kReadBlock, result.bytes - at)));
            // A short read means the socket is drained for now: no need to ask again.
            if (result.bytes < kReceiveSize)
                return;
            // Stop reading while the peer leaves its replies unread.
            if (slot.sendQueue.size() - slot.sent >= kSendBacklogLimit)
                return;
            break;
        // Logged only on the first round, where poll had reported the socket readable.
        case IoStatus::WouldBlock:
            if (round == 0)
                Log("SocketRead ... would block");
            return;
        // An orderly close by the peer closes the slot, so onClose runs.
        case IoStatus::Closed:
            CloseSlot(slot);
            return;
        case IoStatus::NotSocket:
        case IoStatus::Failed:
            Log("SocketRead Error : %s", ErrorText().constData());
            CloseSlot(slot);
            return;
        }
    }
}

// An empty queue reports completion at once. Otherwise it sends in pieces of kSendBlock, advancing
// sent; on would-block the rest waits for write readiness. On a failure the queue is dropped and
// the sending direction shut: with 10000 bytes queued and 4096 sent, the log shows total 10000,
// left 5904.
void WebServer::Flush(WebServerSlot& slot) {
    WebServerListener* listener = listener_.load();
    if (slot.sendQueue.isEmpty()) {
        listener->onSendComplete(slot);
        return;
    }
    while (slot.sent < slot.sendQueue.size()) {
        const qsizetype piece = std::min<qsizetype>(kSendBlock, slot.sendQueue.size() - slot.sent);
        const IoResult result =
            SendSome(slot.socket, slot.sendQueue.constData() + slot.sent, piece);
        if (result.status == IoStatus::WouldBlock)
            return; // the socket's write readiness resumes
        if (result.status == IoStatus::NotSocket)
            return;
        if (result.status != IoStatus::Done) {
            const auto total = unsigned(slot.sendQueue.size());
            const auto left = unsigned(slot.sendQueue.size() - slot.sent);
            slot.sendQueue.clear();
            slot.sent = 0;
            ShutdownSend(slot.socket);
            Log("uncompleted sending packet: total %u, left bytes %u, reason %u", total, left,
                unsigned(result.error));
            return;
        }
        slot.sent += result.bytes;
    }
    // Reset so the next send sees the connection idle.
    slot.sendQueue.clear();
    slot.sent = 0;
    listener->onSendComplete(slot);
}

// onClose runs first, while the socket handle and context are still there for the listener.
void WebServer::CloseSlot(WebServerSlot& slot) {
    listener_.load()->onClose(slot);
    CloseSocket(slot.socket);
    slot.socket = kNoSocket;
    slot.sent = 0;
    slot.sendQueue.clear();
    slot.context.reset();
}

// Only an idle connection needs a wake: a queue with unsent bytes is already polled for writing.
// The worker's own thread is not woken, because Serve flushes after every listener operation. The
// slot's group is found by its lock's address.
bool WebServer::send(WebServerSlot& connection, const char* bytes, int count) {
    std::lock_guard guard(*connection.groupLock);
    if (connection.socket == kNoSocket)
        return false;
    const bool idle = connection.sent == 0 && connection.sendQueue.isEmpty();
    connection.sendQueue.append(bytes, count);
    // The worker flushes after each listener operation; other threads wake it.
    if (idle) {
        for (auto& group : groups_)
            if (&group->lock == connection.groupLock &&
                group->threadId != std::this_thread::get_id())
                group->wake.Set();
    }
    return true;
}

void WebServer::shutdownSending(WebServerSlot& connection) {
    // The lock keeps the socket from being closed between the check and the shutdown.
    std::lock_guard guard(*connection.groupLock);
    if (connection.socket != kNoSocket)
        ShutdownSend(connection.socket);
}
