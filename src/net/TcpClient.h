#pragma once

#include "net/TcpClientEvent.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

// The relay connection's socket: connects asynchronously, sends one line at a time, reads in
// blocks of at most 4096 bytes and reports everything to its TcpClientEvent on the thread that
// owns it.
class TcpClient : public QObject {
    Q_OBJECT
public:
    struct ConnectResult {
        bool ok = false;
        QString errorText;
    };

    explicit TcpClient(TcpClientEvent* event, QObject* parent = nullptr);
    ~TcpClient() override;

    // Starts connecting; the outcome arrives as the connected or disconnected notification.
    ConnectResult connectRelay(const QString& host, quint16 port);
    // Queues one line; false (and the line dropped) while the previous one is still going out.
    bool SendData(const char* bytes, int count);
    // Closes the sending direction; the peer's close is still read.
    void shutdownSending();
    // Closes the socket at once without a notification.
    void close();

    bool isOpen() const;
    bool isConnected() const;

    static constexpr int ReadBlockBytes = 4096;

private:
    void onConnected();
    void onReadyRead();
    void onBytesWritten();
    void onSocketError();
    void onSocketDisconnected();
    void flush();
    void reportClosed(int errorCode);
    static int PlatformErrorCode(int qtSocketError);

    TcpClientEvent* event_;
    QTcpSocket* socket_ = nullptr;
    QByteArray sendBuffer_;
    bool sending_ = false;
    bool handedOver_ = false; // the send buffer was given to the socket
};
