/*
 * Speaks a newline-terminated text protocol with the relay over a TcpClient whose events this
 * object receives. Connecting sends the machine announcement and moves relayState_ to registering.
 * A "success" reply makes the link ready and starts the keep-alive timer. In the ready state,
 * server_to_client notices are probed and answered. A disconnect resets the state and, while the
 * service runs, starts the reconnect timer, which stops once a connection attempt starts. Received
 * bytes are collected in lineBuffer_ and handled line by line.
 */
#include "net/RelayLink.h"

#include "net/ServiceApi.h"

namespace {

// Caps each field of a relay line at 511 characters; longer text is cut there.
constexpr int FieldLimit = 511;

// The leading run of at most FieldLimit characters that contains none of the stop characters.
QString TakeField(const QString& text, qsizetype from, const QString& stops, qsizetype* end) {
    // For example, "fail:bad name" with stops ":\r\n" gives "fail", and end is left at 4, the
    // colon.
    qsizetype i = from;
    while (i < text.size() && i - from < FieldLimit && !stops.contains(text.at(i)))
        ++i;
    *end = i;
    return text.mid(from, i - from);
}

// Splits "first:second" the way the relay lines are read: the first part ends at the first of
// firstStops, the second part (after a ":") at the first of secondStops. A part that would be
// empty does not exist.
struct Parts {
    QString first, second;
    int count = 0;
};
Parts SplitLine(const QString& line, const QString& firstStops, const QString& secondStops) {
    Parts parts;
    qsizetype end = 0;
    parts.first = TakeField(line, 0, firstStops, &end);
    // A line that starts with a stop character, such as ":x", has count 0.
    if (parts.first.isEmpty())
        return parts;
    parts.count = 1;
    // The second part is read only when the first ended at a colon rather than at the limit or
    // another stop.
    if (end < line.size() && line.at(end) == u':') {
        parts.second = TakeField(line, end + 1, secondStops, &end);
        if (!parts.second.isEmpty())
            parts.count = 2;
    }
    return parts;
}

} // namespace

// client_ gets this object as its event sink. Neither timer starts here: the keep-alive starts on
// a "success" reply and the reconnect timer on a disconnect.
RelayLink::RelayLink(Hooks hooks, Intervals intervals, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), client_(this) {
    keepAliveTimer_.setInterval(intervals.keepAliveMs);
    reconnectTimer_.setInterval(intervals.reconnectMs);
    connect(&keepAliveTimer_, &QTimer::timeout, this, &RelayLink::onKeepAlive);
    connect(&reconnectTimer_, &QTimer::timeout, this, &RelayLink::onReconnect);
}

RelayLink::~RelayLink() {
    keepAliveTimer_.stop();
    reconnectTimer_.stop();
    client_.close();
}

void RelayLink::setRelay(const QString& host, quint16 port) {
    host_ = host;
    port_ = port;
}

// TcpClient refuses while a socket already exists or the host is empty.
TcpClient::ConnectResult RelayLink::connectRelay() {
    return client_.connectRelay(host_, port_);
}

void RelayLink::killTimers() {
    reconnectTimer_.stop();
    keepAliveTimer_.stop();
}

// A connected socket only has its sending side shut, so the relay sees the end and closes the
// connection, which is then reported as a disconnect.
void RelayLink::shutdownSending() {
    if (client_.isConnected())
        client_.shutdownSending();
    else if (client_.isOpen())
        client_.close(); // still connecting: it must not announce a stopped service
}

void RelayLink::log(const QString& text) const {
    if (hooks_.log)
        hooks_.log(text);
}

void RelayLink::sendLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    // TcpClient refuses a line while an earlier one is still being sent or no socket exists; its
    // return value is not checked here.
    client_.SendData(bytes.constData(), static_cast<int>(bytes.size()));
}

// Only the announcement and the keep-alives are recorded, so a stray reply in the ready state is
// logged against them. Answers to notices go through sendLine and leave the record as it is.
void RelayLink::sendAnnounced(const QString& line) {
    lastSentLine_ = line;
    sendLine(line);
}

void RelayLink::onTcpError(TcpClient*, const QString& where, const QString& text) {
    log(QStringLiteral("%1: %2").arg(where, text));
}

void RelayLink::onTcpConnected(TcpClient*) {
    log(QStringLiteral("Connected to server"));
    // The state changes before the announcement, so the reply is read in the registering state.
    relayState_ = RelayRegistering;
    sendAnnounced(QStringLiteral("photo_man:%1\n").arg(machineCode_));
}

void RelayLink::onTcpDisconnected(TcpClient*, int errorCode) {
    log(QStringLiteral("Disconnected to server(%1)").arg(errorCode));
    // Reconnects only when the serviceRunning hook exists and returns true.
    if (hooks_.serviceRunning && hooks_.serviceRunning())
        reconnectTimer_.start();
    keepAliveTimer_.stop();
    relayState_ = RelayIdle;
    // onTcpReceive checks for this cleared buffer to notice a disconnect that happened during a
    // line.
    lineBuffer_.clear();
}

void RelayLink::onTcpSendComplete(TcpClient*) {}

void RelayLink::onTcpReceive(TcpClient*, const char* bytes, int count) {
    lineBuffer_.append(bytes, count);
    qsizetype start = 0;
    // For example, a buffer of "success\nali" handles "success" and keeps "ali" for the next
    // receive.
    for (qsizetype end; (end = lineBuffer_.indexOf('\n', start)) >= 0; start = end + 1) {
        handleLine(QString::fromUtf8(lineBuffer_.constData() + start, end - start));
        if (lineBuffer_.isEmpty())
            return; // the connection went while the line was handled
    }
    // Drops the handled lines and keeps only the unfinished tail.
    lineBuffer_.remove(0, start);
    // An unfinished line over 4096 bytes is thrown away.
    if (lineBuffer_.size() > LineBufferLimit) {
        log(QStringLiteral("buffer overflow)"));
        lineBuffer_.clear();
    }
}

void RelayLink::handleLine(const QString& received) {
    // A carriage return before the line feed is tolerated.
    const QString line = received.endsWith(u'\r') ? received.chopped(1) : received;
    switch (relayState_) {
    case RelayIdle:
        log(QStringLiteral("client is not ready"));
        return;
    case RelayRegistering: {
        // The second part may contain colons here. A first part of "success" makes the link ready,
        // even as "success:x". "fail" with a reason stops the service, and any other line is
        // ignored.
        const Parts parts = SplitLine(line, QStringLiteral(":\r\n"), QStringLiteral("\r\n"));
        if (parts.first == QLatin1String("success")) {
            relayState_ = RelayReady;
            keepAliveTimer_.start();
        } else if (parts.first == QLatin1String("fail") && parts.count == 2) {
            log(QStringLiteral("fail:%1").arg(parts.second));
            if (hooks_.stopService)
                hooks_.stopService();
        }
        return;
    }
    case RelayReady: {
        // Two-part lines other than server_to_client are ignored. A single-part line other than
        // "success" is logged next to the last announced line.
        const Parts parts = SplitLine(line, QStringLiteral(":\r\n"), QStringLiteral(":\r\n"));
        if (parts.count == 2) {
            if (parts.first == QLatin1String("server_to_client"))
                handleNotice(parts.second);
            return;
        }
        if (line != QLatin1String("success"))
            log(QStringLiteral("%1 -> %2").arg(lastSentLine_, line));
        return;
    }
    }
}

void RelayLink::handleNotice(const QString& argument) {
    // The argument must be exactly "host,port"; any other number of commas gets the fail answer.
    const QStringList pieces = argument.split(u',');
    if (pieces.size() != 2) {
        sendLine(QStringLiteral("fail:parameter error\n"));
        return;
    }
    const QString host = pieces.at(0);
    // The port's leading digits, as an integer reading of the text would take them.
    int port = 0;
    // For example, " 5000x" trims to "5000x" and gives 5000; an empty port gives 0.
    for (QChar c : pieces.at(1).trimmed()) {
        if (c < u'0' || c > u'9' || port > 65535)
            break;
        port = port * 10 + (c.unicode() - '0');
    }
    const ProbeResult probe = probeAddress(host, static_cast<quint16>(port));
    if (!probe.ok)
        log(QStringLiteral("failed to connect app(%1)").arg(probe.errorText));
    // The answer is "success" once the probe has run, whether or not the phone replied.
    sendLine(QStringLiteral("success\n"));
}

void RelayLink::onKeepAlive() {
    // Sends nothing before the relay has accepted the announcement or when no socket is open.
    if (relayState_ == RelayReady && client_.isOpen())
        sendAnnounced(QStringLiteral("alive\n"));
}

void RelayLink::onReconnect() {
    const TcpClient::ConnectResult result = connectRelay();
    // ok means an attempt was started, not that it connected; onTcpConnected reports that later.
    if (result.ok)
        reconnectTimer_.stop();
    else
        log(result.errorText);
}
