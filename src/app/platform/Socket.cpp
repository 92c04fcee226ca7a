/*
 * Implements the socket layer on POSIX, creating every socket non-blocking and close-on-exec. The
 * blocking client helpers are built from single non-blocking calls plus poll, against one deadline
 * per call. Send and receive map errno to IoStatus and retry on EINTR. WakeEvent wraps an eventfd,
 * so another thread can wake a poll that also waits on sockets.
 */
#include "app/platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives the milliseconds left until deadline, floored at 0: a deadline 250 ms ahead gives 250 and
// a passed one gives 0. The floor makes poll return at once instead of reading a negative value as
// no limit.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

bool WaitFor(SocketHandle socket, short events, int timeoutMs) {
    pollfd entry{socket, events, 0};
    // A signal interrupting poll restarts it with the full timeoutMs; any other error counts as
    // not ready.
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

QString LastSocketErrorText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Only meaningful right after the failed call, before anything else changes errno.
int LastSocketError() {
    return errno;
}

SocketHandle CreateTcpSocket() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return kNoSocket;
    // Lets a restarted service take its port again while old connections linger in TIME_WAIT;
    // a port another program listens on still refuses the bind.
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return socket;
}

bool BindAllIPv4(SocketHandle socket, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a port, which LocalPort then reports.
    address.sin_port = htons(port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool ListenWithLargestBacklog(SocketHandle socket) {
    return ::listen(socket, SOMAXCONN) == 0;
}

SocketHandle AcceptConnection(SocketHandle listener, QString* peerAddress, bool* wouldBlock) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    *wouldBlock = false;
    const int socket = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) {
        *wouldBlock =
            errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
        return kNoSocket;
    }
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    *peerAddress =
        QStringLiteral("%1:%2").arg(QString::fromLatin1(text)).arg(ntohs(address.sin_port));
    return socket;
}

uint16_t LocalPort(SocketHandle socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

IoResult ReceiveSome(SocketHandle socket, char* buffer, int64_t capacity) {
    for (;;) {
        const ssize_t count = ::recv(socket, buffer, size_t(capacity), 0);
        if (count > 0)
            return {IoStatus::Done, count, 0};
        // With a nonzero capacity, 0 bytes means the peer shut down its sending side in order.
        if (count == 0)
            return {IoStatus::Closed, 0, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WouldBlock, 0, errno};
        if (errno == ENOTSOCK || errno == EBADF)
            return {IoStatus::NotSocket, 0, errno};
        return {IoStatus::Failed, 0, errno};
    }
}

IoResult SendSome(SocketHandle socket, const char* bytes, int64_t count) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that went away must give an error, not end the process.
        const ssize_t sent = ::send(socket, bytes, size_t(count), MSG_NOSIGNAL);
        // A return of 0 bytes still counts as Done; callers such as SendAll loop for the rest.
        if (sent >= 0)
            return {IoStatus::Done, sent, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WouldBlock, 0, errno};
        if (errno == ENOTSOCK || errno == EBADF)
            return {IoStatus::NotSocket, 0, errno};
        return {IoStatus::Failed, 0, errno};
    }
}

bool ShutdownSend(SocketHandle socket) {
    return ::shutdown(socket, SHUT_WR) == 0;
}

void CloseSocket(SocketHandle socket) {
    if (socket >= 0)
        ::close(socket);
}

SocketHandle ConnectTcp(const QString& ipv4Address, uint16_t port, int timeoutMs,
                        QString* errorText) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ipv4Address.toLatin1().constData(), &address.sin_addr) != 1) {
        *errorText = QStringLiteral("not an IPv4 address: %1").arg(ipv4Address);
        return kNoSocket;
    }
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
        *errorText = LastSocketErrorText();
        return kNoSocket;
    }
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A non-blocking connect normally reports EINPROGRESS. The socket becoming writable only
        // means the attempt ended, so SO_ERROR below gives the outcome, such as a refused
        // connection.
        if (errno != EINPROGRESS || !WaitFor(socket, POLLOUT, timeoutMs)) {
            *errorText = errno == EINPROGRESS ? QStringLiteral("connection timed out")
                                              : LastSocketErrorText();
            ::close(socket);
            return kNoSocket;
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            *errorText = QString::fromLocal8Bit(std::strerror(error));
            ::close(socket);
            return kNoSocket;
        }
    }
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

bool SendAll(SocketHandle socket, const char* bytes, int64_t count, int timeoutMs) {
    // One deadline covers the whole transfer: with 1000 ms, a send that already waited 600 ms on a
    // full buffer has only 400 ms left for any later wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (count > 0) {
        const IoResult result = SendSome(socket, bytes, count);
        if (result.status == IoStatus::Done) {
            bytes += result.bytes;
            count -= result.bytes;
        } else if (result.status != IoStatus::WouldBlock ||
                   !WaitFor(socket, POLLOUT, Remaining(deadline))) {
            return false;
        }
    }
    return true;
}

bool ReceiveExactly(SocketHandle socket, char* buffer, int64_t count, int timeoutMs,
                    bool* endOfStream) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (endOfStream)
        *endOfStream = false;
    while (count > 0) {
        const IoResult result = ReceiveSome(socket, buffer, count);
        if (result.status == IoStatus::Done) {
            buffer += result.bytes;
            count -= result.bytes;
        } else if (result.status == IoStatus::Closed) {
            // The peer closed before count bytes arrived; bytes already read stay in buffer.
            if (endOfStream)
                *endOfStream = true;
            return false;
        } else if (result.status != IoStatus::WouldBlock ||
                   !WaitFor(socket, POLLIN, Remaining(deadline))) {
            return false;
        }
    }
    return true;
}

int PollHandles(std::vector<PollEntry>& entries, int timeoutMs) {
    std::vector<pollfd> fds(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = entries[i].handle;
        // POLLRDHUP is added to reads so that a peer's half-close shows as hangUp, even while data
        // may still be readable.
        fds[i].events = short((entries[i].wantRead ? POLLIN | POLLRDHUP : 0) |
                              (entries[i].wantWrite ? POLLOUT : 0));
    }
    const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const short events = fds[i].revents;
        entries[i].readable = events & POLLIN;
        entries[i].writable = events & POLLOUT;
        entries[i].hangUp = events & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL);
    }
    return ready;
}

WakeEvent::WakeEvent() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
    if (handle_ >= 0)
        ::close(handle_);
}

bool WakeEvent::Set() {
    const uint64_t one = 1;
    // Each Set adds 1 to the eventfd counter. EAGAIN means the counter is at its limit, so the
    // event is already readable and the call still succeeds.
    return ::write(handle_, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

void WakeEvent::Reset() {
    uint64_t value = 0;
    // A read returns the counter and zeroes it; the loop ends when the next read fails with EAGAIN
    // on the non-blocking handle.
    while (::read(handle_, &value, sizeof value) == sizeof value) {
    }
}
