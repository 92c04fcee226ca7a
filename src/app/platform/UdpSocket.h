#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// A blocking IPv4 UDP socket with a time-limited wait for a reply: what the service API and the
// phone probe need. Addresses are IPv4 in host byte order.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool IsValid() const { return fd_ >= 0; }

    // Sends one datagram; the number of bytes sent, or -1 with the platform's error text.
    int64_t SendTo(const QByteArray& bytes, uint32_t address, uint16_t port, QString* error);

    enum class WaitResult { Readable, Timeout, Failed };
    // Waits at most timeoutMs for a datagram; on failure the platform's error text.
    WaitResult WaitReadable(int timeoutMs, QString* error);

    // Receives one datagram of at most maxBytes (a longer one is cut) and its sender's address.
    bool ReceiveFrom(int maxBytes, QByteArray* bytes, uint32_t* fromAddress, QString* error);

private:
    int fd_ = -1;
};

// Parses a dotted IPv4 address ("a.b.c.d") into host byte order.
bool ParseDottedIPv4(const QString& text, uint32_t* address);
