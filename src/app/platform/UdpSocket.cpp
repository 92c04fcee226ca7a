/*
 * Wraps a blocking IPv4 datagram socket that is opened at construction and closed at destruction;
 * addresses stay in host byte order until the system calls, where they are converted to network
 * order. A caller sends with SendTo, waits with WaitReadable until a reply arrives or the time
 * runs out, and then reads it with ReceiveFrom. Each failure copies the errno text into the
 * optional error string. ParseDottedIPv4 produces the same host-order address that SendTo takes.
 */
#include "app/platform/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

// SOCK_CLOEXEC keeps the descriptor out of programs started by exec; when socket fails, fd_ is -1
// and IsValid reports false.
UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)) {}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t UdpSocket::SendTo(const QByteArray& bytes, uint32_t address, uint16_t port,
                          QString* error) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    // MSG_NOSIGNAL asks the kernel not to raise SIGPIPE for this send.
    const ssize_t sent = ::sendto(fd_, bytes.constData(), static_cast<size_t>(bytes.size()),
                                  MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0 && error)
        *error = ErrnoText(errno);
    return sent;
}

UdpSocket::WaitResult UdpSocket::WaitReadable(int timeoutMs, QString* error) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a retry after EINTR waits only for the time that is left. For
    // example, with 500 ms and a signal after 300 ms, the next poll waits about 200 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd_, POLLIN, 0};
        // A deadline that has already passed gives 0, which makes poll check once without
        // blocking; a negative value would make poll wait forever.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (ready > 0)
            return WaitResult::Readable;
        if (ready == 0)
            return WaitResult::Timeout;
        if (errno == EINTR)
            continue; // a signal is no reason to give up before the time is over
        if (error)
            *error = ErrnoText(errno);
        return WaitResult::Failed;
    }
}

bool UdpSocket::ReceiveFrom(int maxBytes, QByteArray* bytes, uint32_t* fromAddress,
                            QString* error) {
    // Skipping the zero fill is harmless because the buffer is truncated to the received length
    // before it is handed out.
    QByteArray buffer(maxBytes, Qt::Uninitialized);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t received;
    do {
        received = ::recvfrom(fd_, buffer.data(), static_cast<size_t>(maxBytes), 0,
                              reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        if (error)
            *error = ErrnoText(errno);
        return false;
    }
    // recvfrom returns at most maxBytes, so a longer datagram arrives cut and the truncate keeps
    // exactly what was read.
    buffer.truncate(static_cast<int>(received));
    *bytes = buffer;
    *fromAddress = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
    return true;
}

bool ParseDottedIPv4(const QString& text, uint32_t* address) {
    in_addr parsed{};
    // inet_pton returns 1 only for a complete dotted quad, and *address is written only in that
    // case.
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}
