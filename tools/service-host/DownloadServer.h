#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// The program download: answers "GET /<name>" with the file of that name from one folder
// (for example the program and its detached signature "<name>.sig"). Names with a path in
// them are refused.
class DownloadServer : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString&)>;

    DownloadServer(QString folder, Log log, QObject* parent = nullptr);
    bool listen(const QHostAddress& address, quint16 port, QString* error);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& requestLine);

    QString folder_;
    Log log_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> requests_;
};
