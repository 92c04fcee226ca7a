/*
 * Serves the service API over UDP: each datagram is read as UTF-8 text of the form
 * "command:a=1&b=2", answered by answer(), logged with any password masked, and the reply goes
 * back to the sender's address and port. answer() splits off the command at the first colon,
 * parses the rest into a hash and dispatches on the command name. The registry member is the only
 * state kept between requests: post_create_server and post_update_server fill it, and
 * get_find_server and post_check_server read it.
 */
#include "ApiServer.h"

#include <QHash>
#include <QNetworkDatagram>

namespace {

// "a=1&b=2" into its pairs; values are taken as they are, without unescaping.
QHash<QString, QString> ParseParameters(const QString& text) {
    // Pairs without "=" or with an empty key are dropped, a later duplicate key replaces an
    // earlier one, and only the first "=" splits, so "a=b=c" gives a -> "b=c".
    QHash<QString, QString> values;
    for (const QString& pair : text.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0)
            values.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return values;
}

// The request as it may be printed: the password never leaves the host.
QString Redacted(const QString& request) {
    QString text = request;
    static const QString key = QStringLiteral("password=");
    // Each search resumes one past the last match, so every "password=" value is masked up to the
    // next "&" or the end: "name=x&password=abc&port=1" prints as "name=x&password=***&port=1".
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        const qsizetype start = at + key.size();
        qsizetype end = text.indexOf(u'&', start);
        if (end < 0)
            end = text.size();
        text.replace(start, end - start, QStringLiteral("***"));
    }
    return text;
}

} // namespace

ApiServer::ApiServer(Options options, Log log, QObject* parent)
    : QObject(parent), options_(std::move(options)), log_(std::move(log)) {
    connect(&socket_, &QUdpSocket::readyRead, this, &ApiServer::onReadyRead);
}

bool ApiServer::bind(const QHostAddress& address, quint16 port, QString* error) {
    if (socket_.bind(address, port))
        return true;
    *error = socket_.errorString();
    return false;
}

void ApiServer::onReadyRead() {
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram(65536);
        if (!datagram.isValid())
            continue;
        const QString request = QString::fromUtf8(datagram.data());
        const QString reply = answer(request, datagram.senderAddress());
        // The log line is written before the reply is sent; it shows the reply in full and the
        // request with its password masked.
        log_(QStringLiteral("api %1 -> %2").arg(Redacted(request), reply));
        socket_.writeDatagram(reply.toUtf8(), datagram.senderAddress(), datagram.senderPort());
    }
}

QString ApiServer::answer(const QString& request, const QHostAddress& sender) {
    // Without a colon the whole request is the command and there are no parameters, so
    // "get_check_ip" and "get_check_ip:" are the same request.
    const qsizetype colon = request.indexOf(u':');
    const QString command = colon < 0 ? request : request.left(colon);
    const QHash<QString, QString> values =
        ParseParameters(colon < 0 ? QString() : request.mid(colon + 1));
    if (command == QLatin1String("get_check_ip")) {
        if (!options_.fixedCheckIp.isEmpty())
            return QStringLiteral("200:") + options_.fixedCheckIp;
        // A socket bound to every address may see IPv4 senders in their IPv6-mapped form.
        return QStringLiteral("200:") + QHostAddress(sender.toIPv4Address()).toString();
    }
    if (command == QLatin1String("get_find_server"))
        return registry_.contains(values.value(QStringLiteral("code")))
                   ? QStringLiteral("200:found")
                   : QStringLiteral("404:not found");
    if (command == QLatin1String("post_create_server") ||
        command == QLatin1String("post_update_server")) {
        // Both commands go through the same store(), which creates or replaces by code, so they
        // differ only in the reply text; a missing or non-numeric port becomes 0.
        Registry::Entry entry;
        entry.name = values.value(QStringLiteral("name"));
        entry.password = values.value(QStringLiteral("password"));
        entry.internalIP = values.value(QStringLiteral("internalIP"));
        entry.externalIP = values.value(QStringLiteral("externalIP"));
        entry.port = values.value(QStringLiteral("port")).toInt();
        entry.externPort = values.value(QStringLiteral("externPort")).toInt();
        switch (registry_.store(values.value(QStringLiteral("code")), entry)) {
        case Registry::Outcome::Ok:
            return command == QLatin1String("post_create_server") ? QStringLiteral("200:created")
                                                                  : QStringLiteral("200:updated");
        case Registry::Outcome::NameInUse:
            return QStringLiteral("409:") + entry.name;
        case Registry::Outcome::Invalid:
            return QStringLiteral("400:code and name are needed");
        }
    }
    if (command == QLatin1String("post_check_server")) {
        // At most one entry can match a name, since store() refuses a name held by another code.
        const Registry::Entry* entry = registry_.findAccount(
            values.value(QStringLiteral("name")), values.value(QStringLiteral("password")));
        if (!entry)
            return QStringLiteral("404:unknown user");
        // Reachable from outside only with an external address; otherwise on the same Wi-Fi.
        return entry->externalIP.isEmpty() ? QStringLiteral("406:same Wi-Fi only")
                                           : QStringLiteral("200:activated");
    }
    if (command == QLatin1String("get_check_marovinBoard")) {
        if (options_.offeredVersion.isEmpty())
            return QStringLiteral("404:no version offered");
        return QStringLiteral("200:Version ") + options_.offeredVersion;
    }
    return QStringLiteral("400:unknown command");
}
