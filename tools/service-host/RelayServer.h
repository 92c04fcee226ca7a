#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// The relay: PCs connect, announce themselves with "photo_man:<code>" and send keep-alives;
// the operator (or a test) pushes notices and raw text to a PC by its code.
class RelayServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString refusal;   // non-empty: announcements are answered "fail:<refusal>"
        bool crlf = false; // end the host's lines with "\r\n" instead of "\n"
    };
    using Log = std::function<void(const QString&)>;

    RelayServer(Options options, Log log, QObject* parent = nullptr);
    bool listen(const QHostAddress& address, quint16 port, QString* error);

    // Sends "server_to_client:<argument>"; false when no PC with the code is connected.
    bool notify(const QString& code, const QString& argument);
    // Sends bytes as they are.
    bool sendRaw(const QString& code, const QByteArray& bytes);
    // Closes the connection of the code.
    bool drop(const QString& code);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void handleLine(QTcpSocket* socket, const QByteArray& line);
    QTcpSocket* find(const QString& code) const;
    QByteArray lineEnd() const { return options_.crlf ? "\r\n" : "\n"; }

    Options options_;
    Log log_;
    QTcpServer server_;
    QHash<QTcpSocket*, QString> codes_;      // connection -> announced code (empty before)
    QHash<QTcpSocket*, QByteArray> buffers_; // received bytes not yet ended by a line feed
};
