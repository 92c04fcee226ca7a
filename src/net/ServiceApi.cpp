/*
 * Implements the service API over UDP and a few helpers about the local machine. get_request and
 * post_request share Exchange. Exchange sends one datagram, waits up to five seconds, and splits
 * the reply into a numeric status and a body. Each kind of failure becomes status 0 with a fixed
 * text. probeAddress uses the same requester with a 0.3 second wait to check that a phone answers.
 */
#include "net/ServiceApi.h"

#include "app/AlbumApp.h"
#include "app/SettingsKeys.h"
#include "app/platform/SocketOps.h"
#include "net/UdpRequester.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>

namespace {

constexpr int ApiTimeoutMs = 5000;
constexpr int ProbeTimeoutMs = 300;

// Sends one request and splits the reply; the failure texts name the caller, never the text.
ApiReply Exchange(const ServiceEndpoint& endpoint, const QString& text,
                  const QString& accessFailure, const QString& unknownReply) {
    UdpRequester requester(ApiTimeoutMs);
    // A destination that cannot be set gives the requester's own error text.
    if (!requester.SetDestination(endpoint.host, endpoint.apiPort))
        return {0, requester.ErrorText()};
    const std::optional<QString> reply = requester.Request(text);
    if (!reply)
        return {0, accessFailure};
    // A reply with no colon at all gives the caller's unknown-reply text.
    const qsizetype colon = reply->indexOf(u':');
    if (colon < 0)
        return {0, unknownReply};
    // The status is the run of digits before the colon; no digits give 0.
    int status = 0;
    // QChar::isDigit also accepts non-ASCII digits; the > '9' test keeps only ASCII ones. For
    // example, "200:ok" gives 200 and "ok", while "abc:x" gives 0 and "x".
    for (QChar c : reply->left(colon)) {
        if (!c.isDigit() || c.unicode() > '9')
            break;
        status = status * 10 + (c.unicode() - '0');
        if (status > 100000000)
            break; // a status is a few digits; stop before an overflow
    }
    // The body is everything after the first colon, further colons included.
    return {status, reply->mid(colon + 1)};
}

} // namespace

ServiceEndpoint ServiceEndpoint::FromSettings() {
    ServiceEndpoint endpoint;
    endpoint.host = CAlbumApp::Instance().GetSettingText(Keys::Option, Keys::ServiceHost).trimmed();
    return endpoint;
}

ApiReply get_request(const ServiceEndpoint& endpoint, const QString& request) {
    // The texts name "get_request", never the request, so a failure reply carries none of its
    // content.
    return Exchange(endpoint, request, QStringLiteral("Failed to access at %1").arg("get_request"),
                    QStringLiteral("unknown return value at %1").arg("get_request"));
}

ApiReply post_request(const ServiceEndpoint& endpoint, const QString& command,
                      const QString& parameters) {
    // The parameters follow the first colon, which Exchange's reply split does not read.
    return Exchange(endpoint, command + u':' + parameters,
                    QStringLiteral("Failed to access URL(%1)").arg(command),
                    QStringLiteral("unknown return value(%1)").arg(command));
}

ProbeResult probeAddress(const QString& host, quint16 port) {
    UdpRequester requester(ProbeTimeoutMs);
    if (!requester.SetDestination(host, port))
        return {false, requester.ErrorText()};
    // Any reply within the wait counts as success; its content is not looked at.
    if (!requester.Request(QStringLiteral("test")))
        return {false, requester.ErrorText()};
    return {true, {}};
}

bool isPortFree(quint16 port) {
    return IsTcpPortBindable(port);
}

QStringList localIPv4Addresses() {
    QStringList addresses;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            addresses << address.toString();
    }
    return addresses;
}

// An empty identifier from QSysInfo gives an empty code.
QString readMachineCode() {
    // At most 127 characters, as the identifier was always kept.
    return QString::fromLatin1(QSysInfo::machineUniqueId()).left(127);
}
