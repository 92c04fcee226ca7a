/*
 * Runs a scripted UDP responder on a thread of its own. The constructor starts Run and blocks
 * until the socket is bound, so port() is set once construction returns, or is 0 if binding
 * failed. Run records every datagram under lock_ for requests() and answers by the datagram's
 * index. The destructor raises stop_ and joins the thread.
 */
#include "UdpFakeHost.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

UdpFakeHost::UdpFakeHost(std::vector<Reply> replies, QString address, QString replyFromAddress)
    : replies_(std::move(replies)), address_(std::move(address)),
      replyFrom_(std::move(replyFromAddress)) {
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    // The promise is a local captured by reference; port.get() below does not return until Run has
    // called set_value, and Run never touches it after that.
    thread_ = std::thread([this, &ready] { Run(&ready); });
    port_ = port.get();
}

UdpFakeHost::~UdpFakeHost() {
    // Run checks this flag between waits of at most 20 ms, so the join below returns soon after.
    stop_ = true;
    thread_.join();
}

QStringList UdpFakeHost::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void UdpFakeHost::Run(std::promise<quint16>* ready) {
    // The sockets live on this thread, which answers with the blocking calls.
    QUdpSocket socket;
    QUdpSocket otherSender;
    const bool bound = socket.bind(QHostAddress(address_), 0);
    if (!replyFrom_.isEmpty())
        otherSender.bind(QHostAddress(replyFrom_), 0);
    // A port of 0 tells the constructor that binding failed.
    ready->set_value(bound ? socket.localPort() : 0);
    size_t next = 0;
    while (!stop_) {
        if (!socket.waitForReadyRead(20))
            continue;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            {
                std::lock_guard guard(lock_);
                requests_ << QString::fromUtf8(datagram.data());
            }
            // next counts every datagram, silent ones too: with replies {nullopt, "a"}, the first
            // request gets nothing, the second gets "a", and any later request gets nothing.
            const Reply reply = next < replies_.size() ? replies_[next] : std::nullopt;
            ++next;
            if (!reply)
                continue;
            // A reply from otherSender leaves from that socket's own ephemeral port, and from
            // replyFrom_'s address.
            QUdpSocket& sender = replyFrom_.isEmpty() ? socket : otherSender;
            sender.writeDatagram(*reply, datagram.senderAddress(), datagram.senderPort());
        }
    }
}
