/*
 * Sends one UTF-8 datagram to the destination fixed by SetDestination and waits up to timeoutMs_
 * for one reply, accepting it only from that same IPv4 address. SetDestination must succeed before
 * Request can send anything. Every failure leaves its reason in errorText_, and a successful
 * Request clears it. Request holds lock_ from send to receive, so two callers sharing the one
 * socket cannot interleave their exchanges.
 */
#include "net/UdpRequester.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {
constexpr int MaxReplyBytes = 512;
}

UdpRequester::UdpRequester(int timeoutMs) : timeoutMs_(timeoutMs) {}

bool UdpRequester::SetDestination(const QString& host, quint16 port) {
    uint32_t address = 0;
    // A dotted address is used as it is; only when parsing fails is the name looked up, and that
    // lookup blocks.
    if (!ParseDottedIPv4(host, &address)) {
        bool found = false;
        // An empty host skips the lookup and ends in "unknown address".
        if (!host.isEmpty()) {
            // IPv6 results are skipped, so a name with only IPv6 addresses fails.
            for (const QHostAddress& candidate : QHostInfo::fromName(host).addresses()) {
                if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                    address = candidate.toIPv4Address();
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            errorText_ = QStringLiteral("unknown address");
            return false;
        }
    }
    // The destination changes only on success; a failed call keeps the previous one.
    address_ = address;
    port_ = port;
    hasDestination_ = true;
    return true;
}

std::optional<QString> UdpRequester::Request(const QString& text) {
    std::lock_guard guard(lock_);
    if (!socket_.IsValid()) {
        errorText_ = QStringLiteral("socket is invalid");
        return std::nullopt;
    }
    if (!hasDestination_) {
        errorText_ = QStringLiteral("unknown address");
        return std::nullopt;
    }
    const QByteArray bytes = text.toUtf8();
    const int64_t sent = socket_.SendTo(bytes, address_, port_, &errorText_);
    // A negative count means SendTo already wrote the reason; a short count such as 10 of 12 bytes
    // gets its own text.
    if (sent != bytes.size()) {
        if (sent >= 0)
            errorText_ = QStringLiteral("sendto() sent a different number of bytes than expected");
        return std::nullopt;
    }
    switch (socket_.WaitReadable(timeoutMs_, &errorText_)) {
    case UdpSocket::WaitResult::Readable:
        break;
    case UdpSocket::WaitResult::Timeout:
        errorText_ = QStringLiteral("socket is timeout");
        return std::nullopt;
    case UdpSocket::WaitResult::Failed:
        return std::nullopt;
    }
    QByteArray reply;
    uint32_t from = 0;
    if (!socket_.ReceiveFrom(MaxReplyBytes, &reply, &from, &errorText_))
        return std::nullopt;
    // Only the port may differ: a reply from any other address is not the host's answer.
    if (from != address_) {
        errorText_ = QStringLiteral("Error: received a packet from unknown source.");
        return std::nullopt;
    }
    // Cleared so ErrorText() does not show the reason of an earlier failure.
    errorText_.clear();
    return QString::fromUtf8(reply);
}
