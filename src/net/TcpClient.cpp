/*
 * Wraps one QTcpSocket at a time and reports its life to a TcpClientEvent sink: connected,
 * received bytes, a line fully sent, errors, and closes. connectRelay creates the socket. SendData
 * and flush send a single buffer at a time, and onBytesWritten finishes a send that the system did
 * not take at once. Every close, whether from an error, a disconnect or close(), clears socket_
 * before anything else, and handlers check socket_ again after each callback. Close notifications
 * tell the sink only after the socket is already gone.
 */
#include "net/TcpClient.h"

#include "app/platform/SocketOps.h"

#include <QTcpSocket>
#include <system_error>

namespace {
// Turns a std::errc into the system's message text.
QString ErrorText(std::errc error) {
    return QString::fromStdString(std::make_error_code(error).message());
}
} // namespace

// event_ is used without a null check in every callback, so it must outlive this client.
TcpClient::TcpClient(TcpClientEvent* event, QObject* parent) : QObject(parent), event_(event) {}

TcpClient::~TcpClient() {
    close();
}

bool TcpClient::isOpen() const {
    return socket_ != nullptr;
}

bool TcpClient::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

TcpClient::ConnectResult TcpClient::connectRelay(const QString& host, quint16 port) {
    // Only one socket at a time; close() must run before a new connection.
    if (socket_)
        return {false, ErrorText(std::errc::already_connected)};
    if (host.isEmpty())
        return {false, ErrorText(std::errc::network_unreachable)};
    // The signals are connected before connectToHost, so none emitted during the call is lost.
    socket_ = new QTcpSocket(this);
    sending_ = false;
    connect(socket_, &QTcpSocket::connected, this, &TcpClient::onConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &TcpClient::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &TcpClient::onBytesWritten);
    connect(socket_, &QTcpSocket::errorOccurred, this, &TcpClient::onSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &TcpClient::onSocketDisconnected);
    socket_->connectToHost(host, port);
    // The socket_ check covers a signal handler that already closed the client during
    // connectToHost. A socket still unconnected afterwards counts as unreachable.
    if (socket_ && socket_->state() == QAbstractSocket::UnconnectedState) {
        close();
        return {false, ErrorText(std::errc::network_unreachable)};
    }
    // ok means the connection is under way; onConnected reports when it is made.
    return {true, {}};
}

void TcpClient::close() {
    if (!socket_)
        return;
    // socket_ is cleared first, so calls made while aborting see no socket. The disconnect keeps
    // abort's signals from reaching this object.
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    sending_ = false;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater(); // may be closed from inside one of its own signals
}

void TcpClient::shutdownSending() {
    if (!socket_)
        return;
    socket_->flush();
    // Only the writing side closes; reading goes on, so the peer's close still arrives through the
    // signals.
    ShutdownSocketSending(socket_->socketDescriptor());
}

bool TcpClient::SendData(const char* bytes, int count) {
    // Returns false, and sends nothing, while an earlier buffer is still being sent or no socket
    // exists.
    if (sending_ || !socket_)
        return false;
    // The bytes are copied, so the caller's buffer may go away after the call.
    sendBuffer_ = QByteArray(bytes, count);
    sending_ = true;
    handedOver_ = false;
    flush();
    return true;
}

void TcpClient::flush() {
    if (!socket_ || !sending_)
        return;
    // handedOver_ makes the write happen once per buffer; later flush calls only push what the
    // socket still holds.
    if (!handedOver_) {
        const qint64 written = socket_->write(sendBuffer_);
        // A short write ends the send: sending_ is cleared, the sending side is shut, and the sink
        // gets the totals and the mapped error code.
        if (written != sendBuffer_.size()) {
            const int reason = PlatformErrorCode(socket_->error());
            sending_ = false;
            ShutdownSocketSending(socket_->socketDescriptor());
            event_->onTcpError(this, QStringLiteral("SendData"),
                               QStringLiteral("uncomplete : total %1, left bytes %2, reason %3")
                                   .arg(sendBuffer_.size())
                                   .arg(sendBuffer_.size() - std::max<qint64>(0, written))
                                   .arg(reason));
            return;
        }
        handedOver_ = true;
    }
    // Hand the bytes to the system now, so that a line is done as soon as it is sent, as on a
    // plain socket; what the system does not take yet goes on the next writable notification.
    socket_->flush();
    // If bytes remain, completion is reported from a later onBytesWritten.
    if (socket_ && socket_->bytesToWrite() == 0) {
        sending_ = false;
        event_->onTcpSendComplete(this);
    }
}

void TcpClient::onConnected() {
    event_->onTcpConnected(this);
}

void TcpClient::onReadyRead() {
    // Reads at most ReadBlockBytes per pass. The loop checks socket_ again because the sink may
    // close the client inside onTcpReceive.
    char block[ReadBlockBytes];
    while (socket_ && socket_->bytesAvailable() > 0) {
        const qint64 count = socket_->read(block, sizeof block);
        if (count < 0) {
            event_->onTcpError(this, QStringLiteral("OnReceive"), socket_->errorString());
            return;
        }
        if (count == 0)
            return;
        event_->onTcpReceive(this, block, static_cast<int>(count));
    }
}

void TcpClient::onBytesWritten() {
    // A line finished at once was reported already; the signal then has nothing to add.
    if (sending_)
        flush();
}

void TcpClient::onSocketError() {
    if (!socket_)
        return;
    // Data that arrived with the close is read before the close is reported.
    onReadyRead();
    if (!socket_)
        return;
    const QAbstractSocket::SocketError error = socket_->error();
    // A remote close is reported with code 0, the same as an orderly disconnect.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        reportClosed(0);
        return;
    }
    reportClosed(PlatformErrorCode(error));
}

void TcpClient::onSocketDisconnected() {
    // After an error has already closed the client, socket_ is null and nothing is reported twice.
    if (socket_)
        reportClosed(0);
}

void TcpClient::reportClosed(int errorCode) {
    sending_ = false;
    // Closes before notifying, so the sink sees isOpen() false and can start a new connection.
    close();
    event_->onTcpDisconnected(this, errorCode);
}

// Maps Qt socket errors to std::errc values. For example, ConnectionRefusedError gives
// connection_refused, and any value not listed gives io_error.
int TcpClient::PlatformErrorCode(int qtSocketError) {
    switch (static_cast<QAbstractSocket::SocketError>(qtSocketError)) {
    case QAbstractSocket::ConnectionRefusedError:
        return static_cast<int>(std::errc::connection_refused);
    case QAbstractSocket::RemoteHostClosedError:
        return 0;
    case QAbstractSocket::HostNotFoundError:
        return static_cast<int>(std::errc::host_unreachable);
    case QAbstractSocket::SocketTimeoutError:
        return static_cast<int>(std::errc::timed_out);
    case QAbstractSocket::NetworkError:
        return static_cast<int>(std::errc::network_unreachable);
    case QAbstractSocket::SocketAccessError:
        return static_cast<int>(std::errc::permission_denied);
    case QAbstractSocket::SocketResourceError:
        return static_cast<int>(std::errc::no_buffer_space);
    default:
        return static_cast<int>(std::errc::io_error);
    }
}
