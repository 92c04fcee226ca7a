#include "main/ServeCommand.h"

#include "app/AlbumApp.h"
#include "app/SettingsKeys.h"
#include "net/BackupService.h"
#include "net/BackupServiceRunner.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Turns SIGINT and SIGTERM into a readable pipe (the self-pipe trick), so the event loop can
// stop the service outside the signal handler.
class TerminationSignals {
public:
    TerminationSignals() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        writeEnd_ = fds_[1];
        struct sigaction action = {};
        action.sa_handler = &TerminationSignals::Handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed_ = ::sigaction(SIGINT, &action, &oldInt_) == 0 &&
                     ::sigaction(SIGTERM, &action, &oldTerm_) == 0;
    }
    ~TerminationSignals() {
        if (installed_) {
            ::sigaction(SIGINT, &oldInt_, nullptr);
            ::sigaction(SIGTERM, &oldTerm_, nullptr);
        }
        writeEnd_ = -1;
        for (int fd : fds_)
            if (fd >= 0)
                ::close(fd);
    }
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool Installed() const { return installed_; }
    int ReadEnd() const { return fds_[0]; }

private:
    static void Handle(int) {
        const char byte = 1;
        // Nothing can be done about a full pipe here; one byte already waiting is enough.
        if (writeEnd_ >= 0 && ::write(writeEnd_, &byte, 1) < 0)
            return;
    }

    static inline volatile sig_atomic_t writeEnd_ = -1;
    int fds_[2] = {-1, -1};
    bool installed_ = false;
    struct sigaction oldInt_ = {};
    struct sigaction oldTerm_ = {};
};

// Prints service log lines as they come, from whichever thread logs them.
class ConsoleLog {
public:
    void Print(const QString& line) {
        QString text = line;
        if (text.endsWith(QStringLiteral("\r\n")))
            text.chop(2);
        const QByteArray bytes = text.toUtf8() + '\n';
        std::lock_guard guard(lock_);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }

private:
    std::mutex lock_;
};

void Fail(const QString& text) {
    std::fprintf(stderr, "MarovinBoard serve: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int RunServeCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        Fail(QStringLiteral("unexpected argument \"%1\"").arg(args.first()));
        return 2;
    }
    CAlbumApp& app = CAlbumApp::Instance();
    const QString user = app.GetSettingText(Keys::Option, Keys::User);
    const QString password = app.GetProtectedSettingText(Keys::Option, Keys::DnsPassword);
    const int port = app.GetSettingInt(Keys::Option, Keys::DnsPort, Defaults::DnsPort);
    if (port < 1 || port > 65535) {
        Fail(QStringLiteral("사용가능한 포트 검색 실패!"));
        return 1;
    }

    TerminationSignals signals;
    if (!signals.Installed()) {
        Fail(QStringLiteral("cannot watch SIGINT and SIGTERM"));
        return 1;
    }
    ConsoleLog console;
    // The whole start sequence: with a service host the PC registers and keeps the relay up;
    // without one the service serves the local network only.
    BackupServiceRunner runner([&console](const QString& line) { console.Print(line); });
    QObject::connect(&runner, &BackupServiceRunner::message,
                     [](const QString& text) { Fail(text); });
    QObject::connect(&runner, &BackupServiceRunner::info, [](const QString& text) {
        std::fprintf(stderr, "MarovinBoard serve: %s\n",
                     QString(text)
                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                         .toLocal8Bit()
                         .constData());
    });
    BackupServiceRunner::Settings settings;
    settings.userName = user;
    settings.password = password;
    settings.port = port;
    settings.workFolder = app.workFolder;
    settings.endpoint = ServiceEndpoint::FromSettings();
    if (!runner.Start(settings))
        return 1;
    std::fprintf(stderr, "MarovinBoard serve: port %d, saving into %s\n", runner.Port(),
                 app.workFolder.toLocal8Bit().constData());

    QSocketNotifier stopRequest(signals.ReadEnd(), QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    // The relay's refusal of this PC stops the service; the command ends with it.
    QObject::connect(&runner, &BackupServiceRunner::stopped, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    QCoreApplication::exec();
    const bool stoppedItself = !runner.IsRunning();
    runner.Stop();
    if (stoppedItself)
        return 1;
    return 0;
}
