#pragma once

#include "app/platform/UdpSocket.h"

#include <QString>
#include <mutex>
#include <optional>

// A one-shot UDP client of the service API: sends one text datagram to one destination and
// waits a limited time for the one reply datagram from that same address.
class UdpRequester {
public:
    explicit UdpRequester(int timeoutMs);

    // Sets the destination from a dotted IPv4 address or a host name (its first IPv4 address).
    bool SetDestination(const QString& host, quint16 port);

    // Sends the text (as UTF-8) and returns the reply decoded from UTF-8; nullopt on failure,
    // with the reason in ErrorText().
    std::optional<QString> Request(const QString& text);

    QString ErrorText() const { return errorText_; }

private:
    UdpSocket socket_;
    uint32_t address_ = 0;
    quint16 port_ = 0;
    bool hasDestination_ = false;
    int timeoutMs_;
    QString errorText_;
    std::mutex lock_;
};
