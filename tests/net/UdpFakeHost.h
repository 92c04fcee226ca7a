#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A scripted UDP peer on loopback for the service API tests: answers the n-th datagram with the
// n-th reply (nullopt: stays silent), optionally from a second address, and records every
// datagram it received.
class UdpFakeHost {
public:
    using Reply = std::optional<QByteArray>;

    explicit UdpFakeHost(std::vector<Reply> replies, QString address = QStringLiteral("127.0.0.1"),
                         QString replyFromAddress = {});
    ~UdpFakeHost();
    UdpFakeHost(const UdpFakeHost&) = delete;
    UdpFakeHost& operator=(const UdpFakeHost&) = delete;

    QString address() const { return address_; }
    quint16 port() const { return port_; }
    QStringList requests() const;

private:
    void Run(std::promise<quint16>* ready);

    std::vector<Reply> replies_;
    QString address_;
    QString replyFrom_;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    QStringList requests_;
    std::thread thread_;
};
