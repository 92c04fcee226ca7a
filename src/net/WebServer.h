#pragma once

#include "app/platform/Socket.h"
#include "net/WebServerListener.h"
#include "net/WebServerSlot.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A small event-driven TCP server: one listening socket, one accept thread and one worker
// thread per group of connection slots. It knows nothing of what the bytes mean: it reports
// accepted, received, sent and closed connections and refused ones to its listener, and sends
// whatever the listener queues.
class WebServer {
public:
    using LogSink = std::function<void(const QString& message)>;

    static constexpr int kGroupCount = 1;
    static constexpr int kSlotsPerGroup = 5;
    static constexpr int kReadBlock = 4096; // bytes per call of the listener's receive
    static constexpr int kSendBlock = 4096;
    static constexpr int kReceiveSize = 65536; // bytes per read from a socket
    static constexpr int kReadRounds = 8;      // reads per slot and wake-up at most
    // A connection whose peer does not take its replies is not read from while this many bytes
    // wait to be sent, so a peer cannot make the queue grow without bound.
    static constexpr qsizetype kSendBacklogLimit = 65536;
    static constexpr int kStopWaitMs = 3000;

    WebServer() = default;
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on all local IPv4 addresses on the port (0: any free port) and starts the threads.
    // False with errorText() set when the server is already running or the socket fails.
    bool start(WebServerListener* listener, uint16_t port, LogSink logSink);
    // Ends every thread, closes every connection (the listener's close runs for each) and the
    // listening socket. Does nothing while stopped.
    void stop();
    bool isRunning() const { return listener_.load() != nullptr; }
    QString errorText() const { return errorText_; }
    uint16_t port() const { return port_; }

    // Queues bytes for a connection; false when the slot has no socket. Callable from listener
    // operations and from any other thread.
    bool send(WebServerSlot& connection, const char* bytes, int count);
    // Closes the sending direction of the connection; the peer is expected to close then.
    void shutdownSending(WebServerSlot& connection);

private:
    struct Group {
        std::recursive_mutex lock;
        std::array<WebServerSlot, kSlotsPerGroup> slots;
        WakeEvent wake; // set to make the worker look at its send queues again
        std::vector<char> receiveBuffer = std::vector<char>(kReceiveSize);
        std::thread thread;
        std::thread::id threadId;
        std::future<void> ended;
    };

    void AcceptLoop();
    void Accept();
    void WorkerLoop(Group& group);
    void Serve(Group& group, WebServerSlot& slot, const PollEntry& events);
    void Read(Group& group, WebServerSlot& slot);
    void Flush(WebServerSlot& slot);
    void CloseSlot(WebServerSlot& slot);
    void JoinWithin(std::thread& thread, std::future<void>& ended, const char* timeoutLine);
    void Log(const char* format, ...);

    std::atomic<WebServerListener*> listener_{nullptr};
    LogSink logSink_;
    std::mutex logLock_;
    QString errorText_;
    uint16_t port_ = 0;
    SocketHandle listenSocket_ = kNoSocket;
    std::unique_ptr<WakeEvent> stopEvent_;
    std::vector<std::unique_ptr<Group>> groups_;
    std::thread acceptThread_;
    std::future<void> acceptEnded_;
    int cursor_ = 0; // next slot position to try; used by the accept thread only
};
