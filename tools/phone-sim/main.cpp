// phone-sim: sends a folder of photos to the MarovinBoard backup service as the phone app does.

#include "FolderSender.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("phone-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends the files of FOLDER to the MarovinBoard backup service: a file is "
                       "transferred only when the service does not have it with the same "
                       "checksum and size. The password may also come from the environment "
                       "variable PHONE_SIM_PASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("IPv4 address of the PC"),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("backup port"),
                                  QStringLiteral("port"), QStringLiteral("9000"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("user name"),
                                  QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("password"),
                                      QStringLiteral("text"));
    const QCommandLineOption directory(QStringLiteral("directory"),
                                       QStringLiteral("folder on the PC, e.g. /DCIM/Camera "
                                                      "(default: / and the folder's name)"),
                                       QStringLiteral("path"));
    const QCommandLineOption chunk(QStringLiteral("chunk"),
                                   QStringLiteral("bytes per transmit request (1-65527)"),
                                   QStringLiteral("bytes"), QStringLiteral("65527"));
    parser.addOptions({host, port, user, password, directory, chunk});
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("folder of photos"));
    parser.process(app);

    // The run needs exactly one positional argument naming an existing directory, a port that
    // parses as a number in 1..65535 so the uint16_t cast below cannot wrap, and --user. The
    // password may come from elsewhere. If any of these checks fails the program exits with 2,
    // which sets it apart from the 1 returned after a failed run.
    const QStringList folders = parser.positionalArguments();
    bool portOk = false;
    const int portNumber = parser.value(port).toInt(&portOk);
    if (folders.size() != 1 || !QFileInfo(folders[0]).isDir() || !portOk || portNumber < 1 ||
        portNumber > 65535 || !parser.isSet(user)) {
        std::fprintf(stderr, "phone-sim: give --user, a valid --port and one existing FOLDER "
                             "(see --help)\n");
        return 2;
    }

    FolderSender::Options options;
    options.host = parser.value(host);
    options.port = uint16_t(portNumber);
    // An explicit --password wins over PHONE_SIM_PASSWORD; with neither, the secret is empty and
    // the credential is the user name alone.
    const QString secret = parser.isSet(password) ? parser.value(password)
                                                  : qEnvironmentVariable("PHONE_SIM_PASSWORD");
    options.credential = parser.value(user) + secret;
    // Without --directory the target is "/" plus the last segment of the folder's absolute path,
    // so "photos/Camera" gives "/Camera".
    options.directory =
        parser.isSet(directory)
            ? parser.value(directory)
            : QStringLiteral("/") + QFileInfo(folders[0]).absoluteFilePath().section(u'/', -1);
    options.chunkSize = parser.value(chunk).toInt();

    // Each progress line is flushed at once so that a process reading the output through a pipe
    // sees it as it happens.
    FolderSender sender([](const QString& line) {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    const FolderSender::Summary summary = sender.Send(options, folders[0]);
    // Exit 0 only when the run got as far as logging in and starting the backup and no file
    // failed; unchanged files do not count against it.
    return summary.connected && summary.failed == 0 ? 0 : 1;
}
