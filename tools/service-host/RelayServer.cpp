/*
 * Runs the relay over TCP: each connection gets an entry in codes_ and buffers_, incoming bytes
 * are split on line feeds, and each line goes to handleLine(), which records an announced code or
 * answers a keep-alive. notify(), sendRaw() and drop() reach a PC through find(), a linear search
 * of codes_ by code. The disconnected handler removes both entries and deletes the socket later.
 */
#include "RelayServer.h"

namespace {
constexpr int LineLimit = 4096;

// A line as printed: control characters shown so that a test can see what came.
QString Printable(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    return text;
}
} // namespace

RelayServer::RelayServer(Options options, Log log, QObject* parent)
    : QObject(parent), options_(std::move(options)), log_(std::move(log)) {
    connect(&server_, &QTcpServer::newConnection, this, &RelayServer::onNewConnection);
}

bool RelayServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (server_.listen(address, port))
        return true;
    *error = server_.errorString();
    return false;
}

void RelayServer::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        codes_.insert(socket, QString());
        log_(QStringLiteral("relay connect %1").arg(socket->peerAddress().toString()));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            log_(QStringLiteral("relay close %1").arg(codes_.value(socket)));
            codes_.remove(socket);
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void RelayServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    // Every complete line is handled and only the tail after the last line feed stays:
    // "alive\nphoto_man:A\r\npar" handles two lines and keeps "par"; a tail over LineLimit is
    // discarded.
    qsizetype start = 0;
    for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1)
        handleLine(socket, buffer.mid(start, end - start));
    buffer.remove(0, start);
    if (buffer.size() > LineLimit)
        buffer.clear();
}

void RelayServer::handleLine(QTcpSocket* socket, const QByteArray& raw) {
    // One trailing CR is removed so LF and CRLF senders are treated alike, while the log shows the
    // raw bytes with the split-off LF put back.
    const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
    const QString code = codes_.value(socket);
    log_(QStringLiteral("relay line %1 %2")
             .arg(code.isEmpty() ? QStringLiteral("-") : code, Printable(raw + '\n')));
    if (line.startsWith("photo_man:")) {
        const QString announced = QString::fromUtf8(line.mid(10));
        // On refusal the code is not recorded, so notify() and sendRaw() cannot reach this
        // connection by that code.
        if (!options_.refusal.isEmpty()) {
            socket->write("fail:" + options_.refusal.toUtf8() + lineEnd());
            return;
        }
        codes_.insert(socket, announced);
        socket->write("success" + lineEnd());
        log_(QStringLiteral("relay ready %1").arg(announced));
        return;
    }
    if (line == "alive") {
        socket->write("success" + lineEnd());
        return;
    }
    // "success" and "fail:..." answer notices; they are only printed.
}

QTcpSocket* RelayServer::find(const QString& code) const {
    // When two connections announced the same code, which one is returned depends on hash order.
    for (auto it = codes_.cbegin(); it != codes_.cend(); ++it) {
        if (it.value() == code)
            return it.key();
    }
    return nullptr;
}

bool RelayServer::notify(const QString& code, const QString& argument) {
    return sendRaw(code, "server_to_client:" + argument.toUtf8() + lineEnd());
}

bool RelayServer::sendRaw(const QString& code, const QByteArray& bytes) {
    QTcpSocket* socket = find(code);
    if (!socket)
        return false;
    // true means only that the bytes were queued on a connected socket, not that the PC received
    // them.
    socket->write(bytes);
    return true;
}

bool RelayServer::drop(const QString& code) {
    QTcpSocket* socket = find(code);
    if (!socket)
        return false;
    socket->disconnectFromHost();
    return true;
}
