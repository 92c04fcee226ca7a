#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The operating system's TCP sockets, readiness polling and wake events, in the few calls the
// socket server and the backup client need. Handles are plain integers; kNoSocket marks none.
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// The platform's message and code for the last failed socket call of this thread.
QString LastSocketErrorText();
int LastSocketError();

// Outcome of one non-blocking read or write.
enum class IoStatus { Done, WouldBlock, Closed, NotSocket, Failed };
struct IoResult {
    IoStatus status = IoStatus::Failed;
    int64_t bytes = 0; // bytes moved when Done
    int error = 0;     // platform error code when Failed
};

// Listening side. Each returns false (or kNoSocket) with the reason in LastSocketErrorText().
SocketHandle CreateTcpSocket();
bool BindAllIPv4(SocketHandle socket, uint16_t port);
bool ListenWithLargestBacklog(SocketHandle socket);
// Accepts one pending connection as a non-blocking socket; the peer address as "a.b.c.d:port".
// kNoSocket with wouldBlock set when nothing was pending after all.
SocketHandle AcceptConnection(SocketHandle listener, QString* peerAddress, bool* wouldBlock);
// The local port a socket is bound to (0 when unknown).
uint16_t LocalPort(SocketHandle socket);

IoResult ReceiveSome(SocketHandle socket, char* buffer, int64_t capacity);
IoResult SendSome(SocketHandle socket, const char* bytes, int64_t count);
bool ShutdownSend(SocketHandle socket);
void CloseSocket(SocketHandle socket);

// Client side: a blocking connection to an IPv4 address, given up after timeoutMs.
SocketHandle ConnectTcp(const QString& ipv4Address, uint16_t port, int timeoutMs,
                        QString* errorText);
// Blocking helpers of a client socket; false on error, timeout or end of stream.
bool SendAll(SocketHandle socket, const char* bytes, int64_t count, int timeoutMs);
// Reads exactly count bytes; false on error, timeout or end of stream (endOfStream tells which).
bool ReceiveExactly(SocketHandle socket, char* buffer, int64_t count, int timeoutMs,
                    bool* endOfStream = nullptr);

// One handle to watch in PollHandles: what to wait for, and what happened.
struct PollEntry {
    int handle = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false;
    bool writable = false;
    bool hangUp = false; // the peer closed, shut down its sending side, or the socket failed
};
// Waits until one entry is ready or timeoutMs passes (-1: no limit). Returns the number of ready
// entries, 0 on timeout or interruption by a signal, -1 on failure.
int PollHandles(std::vector<PollEntry>& entries, int timeoutMs);

// A manual-reset wake event that can be polled with the sockets: set from any thread, it stays
// readable until reset.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool IsValid() const { return handle_ >= 0; }
    int Handle() const { return handle_; }
    bool Set();
    void Reset();

private:
    int handle_ = -1;
};
