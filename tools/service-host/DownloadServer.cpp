/*
 * Serves files from one folder over a minimal HTTP. Each connection's bytes are collected per
 * socket until a blank line ends the header. Only the request line is then answered, and the
 * connection is closed after that one response. The disconnected handler removes the buffer and
 * deletes the socket, so requests_ holds nothing for a closed connection.
 */
#include "DownloadServer.h"

#include <QDir>
#include <QFile>

namespace {
constexpr int HeaderLimit = 16384;
}

DownloadServer::DownloadServer(QString folder, Log log, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), log_(std::move(log)) {
    connect(&server_, &QTcpServer::newConnection, this, &DownloadServer::onNewConnection);
}

bool DownloadServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (server_.listen(address, port))
        return true;
    *error = server_.errorString();
    return false;
}

void DownloadServer::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            requests_.remove(socket);
            socket->deleteLater();
        });
    }
}

void DownloadServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& request = requests_[socket];
    request += socket->readAll();
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    // Until "\r\n\r\n" arrives the bytes stay buffered; a header that grows past HeaderLimit
    // without ending drops the connection instead of buffering without bound.
    if (headerEnd < 0) {
        if (request.size() > HeaderLimit)
            socket->disconnectFromHost();
        return;
    }
    respond(socket, request.left(request.indexOf("\r\n")));
    request.clear();
}

void DownloadServer::respond(QTcpSocket* socket, const QByteArray& requestLine) {
    const QList<QByteArray> words = requestLine.split(' ');
    QByteArray status = "404 Not Found";
    QByteArray body;
    // A request line like "GET /app.sig HTTP/1.1" must split into exactly three words; anything
    // else, including other methods, gets 400 and is not logged.
    if (words.size() == 3 && (words[0] == "GET" || words[0] == "HEAD") &&
        words[1].startsWith('/')) {
        const QString name = QString::fromUtf8(words[1].mid(1));
        // Only plain file names of the folder: no sub-folders, no way out of it.
        const bool plainName = !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
                               name != QLatin1String("..") && name != QLatin1String(".");
        QFile file(QDir(folder_).filePath(name));
        // An empty folder, a name with a path in it or a file that will not open all leave the 404
        // status with an empty body.
        if (plainName && !folder_.isEmpty() && file.open(QIODevice::ReadOnly)) {
            status = "200 OK";
            body = file.readAll();
        }
        log_(QStringLiteral("http %1 %2")
                 .arg(QString::fromUtf8(words[1]), QString::fromLatin1(status)));
    } else {
        status = "400 Bad Request";
    }
    QByteArray header = "HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\n" +
                        "Content-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n";
    socket->write(header);
    // HEAD gets the same header, Content-Length included, but no body.
    if (!words.isEmpty() && words[0] != "HEAD")
        socket->write(body);
    socket->disconnectFromHost();
}
