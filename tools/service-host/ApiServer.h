#pragma once

#include "Registry.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>
#include <functional>

// The service API over UDP: one text request per datagram, one "status:body" reply.
class ApiServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString fixedCheckIp; // answer to get_check_ip; empty: the sender's address
        QString offeredVersion;
    };
    using Log = std::function<void(const QString&)>;

    ApiServer(Options options, Log log, QObject* parent = nullptr);
    bool bind(const QHostAddress& address, quint16 port, QString* error);

    // The reply to one request; sender is the requester's address.
    QString answer(const QString& request, const QHostAddress& sender);

private:
    void onReadyRead();

    Options options_;
    Log log_;
    Registry registry_;
    QUdpSocket socket_;
};
