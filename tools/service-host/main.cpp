// service-host: a reference service host for MarovinBoard. It offers the service API on UDP,
// the relay on TCP and the program download on HTTP, all on one address; registrations are
// kept in memory. Control lines on standard input push notices to connected PCs.

#include "ApiServer.h"
#include "DownloadServer.h"
#include "RelayServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

// Every output line is flushed at once, so a test reading stdout through a pipe sees the ready
// line and each log line as they happen.
void Print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// "\r", "\n", "\t" and "\\" in a control line's text become the characters they name.
QByteArray Unescape(const QString& text) {
    QByteArray out;
    const QByteArray in = text.toUtf8();
    // A backslash with nothing after it is kept as is, and an unknown escape yields its second
    // character, so "a\qb" gives "aqb" and a doubled backslash gives one.
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size()) {
            const char next = in[++i];
            out += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += in[i];
        }
    }
    return out;
}

// One control line: "notify CODE HOST,PORT", "send CODE TEXT", "repeat CODE COUNT CHAR",
// "close CODE" or "quit".
void Control(RelayServer& relay, const QString& line) {
    // The line is split on single spaces: the first word is the command, the second the code, and
    // everything after it, spaces included, is the argument; a missing part is empty.
    const QString command = line.section(u' ', 0, 0);
    const QString code = line.section(u' ', 1, 1);
    const QString rest = line.section(u' ', 2);
    bool ok = false;
    if (command == QLatin1String("notify"))
        ok = relay.notify(code, rest);
    else if (command == QLatin1String("send"))
        ok = relay.sendRaw(code, Unescape(rest));
    else if (command == QLatin1String("repeat")) {
        // For "repeat PC1 3 \n" the count is 3 and the unit, after unescaping, is a line feed, so
        // three line feeds are sent. Only the first byte of the unit is used, and a count outside
        // 1..1000000 fails without sending anything.
        const int count = rest.section(u' ', 0, 0).toInt();
        const QByteArray unit = Unescape(rest.section(u' ', 1)).left(1);
        ok = count > 0 && count <= 1000000 && !unit.isEmpty() &&
             relay.sendRaw(code, unit.repeated(count));
    } else if (command == QLatin1String("close"))
        ok = relay.drop(code);
    else if (command == QLatin1String("quit")) {
        // quit prints no control line; the event loop ends and main returns from exec().
        QCoreApplication::quit();
        return;
    }
    // A code with no connected PC and an unknown command both report failed.
    Print(QStringLiteral("control %1 %2").arg(command, ok ? "ok" : "failed"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("service-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference service host for MarovinBoard."));
    parser.addHelpOption();
    const QCommandLineOption address({"a", "address"}, "Address to bind (default 0.0.0.0).",
                                     "address", "0.0.0.0");
    const QCommandLineOption apiPort("api-port", "UDP port of the service API.", "port", "3000");
    const QCommandLineOption relayPort("relay-port", "TCP port of the relay.", "port", "3002");
    const QCommandLineOption httpPort("http-port",
                                      "TCP port of the download (default: the API "
                                      "port).",
                                      "port");
    const QCommandLineOption checkIp("check-ip",
                                     "Fixed answer to get_check_ip (default: the "
                                     "sender's address).",
                                     "address");
    const QCommandLineOption version("offer-version", "Version offered to the update check.",
                                     "version");
    const QCommandLineOption downloads("download-dir", "Folder of the downloadable files.",
                                       "folder");
    const QCommandLineOption refuse("refuse", "Refuse relay announcements with this reason.",
                                    "reason");
    const QCommandLineOption crlf("crlf", "End relay lines with CR LF.");
    parser.addOptions(
        {address, apiPort, relayPort, httpPort, checkIp, version, downloads, refuse, crlf});
    parser.process(app);

    const QHostAddress bindAddress(parser.value(address));
    if (bindAddress.isNull()) {
        std::fprintf(stderr, "service-host: not an address: %s\n",
                     parser.value(address).toLocal8Bit().constData());
        return 2;
    }
    // An empty option falls back to the given text. The API and relay options carry their own
    // defaults, so only the download port uses the fallback, the API port's value; UDP and TCP may
    // share that number. -1 marks text that is not a number or a value above 65535.
    auto port = [&](const QCommandLineOption& option, const QString& fallback) {
        bool ok = false;
        const uint value = parser.value(option).isEmpty() ? fallback.toUInt(&ok)
                                                          : parser.value(option).toUInt(&ok);
        return ok && value <= 65535 ? static_cast<int>(value) : -1;
    };
    const int api = port(apiPort, {});
    const int relayTcp = port(relayPort, {});
    const int http = port(httpPort, parser.value(apiPort));
    if (api < 0 || relayTcp < 0 || http < 0) {
        std::fprintf(stderr, "service-host: bad port number\n");
        return 2;
    }

    // The three servers share the bind address and the Print log. If any bind or listen fails, the
    // run ends with 1 and the error from the server that failed, because the || chain stops at the
    // first failure.
    ApiServer apiServer({parser.value(checkIp), parser.value(version)}, Print);
    RelayServer relay({parser.value(refuse), parser.isSet(crlf)}, Print);
    DownloadServer download(parser.value(downloads), Print);
    QString error;
    if (!apiServer.bind(bindAddress, static_cast<quint16>(api), &error) ||
        !relay.listen(bindAddress, static_cast<quint16>(relayTcp), &error) ||
        !download.listen(bindAddress, static_cast<quint16>(http), &error)) {
        std::fprintf(stderr, "service-host: %s\n", error.toLocal8Bit().constData());
        return 1;
    }

    // Control lines arrive on standard input. Each read is appended to pending, and every complete
    // line, trimmed of spaces and a trailing CR, is run in order; a partial line waits for the
    // next read.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char block[4096];
        const ssize_t count = ::read(STDIN_FILENO, block, sizeof block);
        if (count <= 0) {
            input.setEnabled(false); // end of input: keep serving until a signal ends us
            return;
        }
        pending.append(block, count);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            Control(relay, QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });

    // The ready line carries the resolved port numbers, the download port after its fallback, so a
    // caller can wait for it before connecting.
    Print(QStringLiteral("service-host ready %1 api %2 relay %3 http %4")
              .arg(bindAddress.toString())
              .arg(api)
              .arg(relayTcp)
              .arg(http));
    return app.exec();
}
