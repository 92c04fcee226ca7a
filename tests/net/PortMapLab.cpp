/*
 * Builds a small routed network for the port-mapping tests and removes it again. The constructor
 * checks for root and the needed tools, deletes namespaces left by dead processes, then calls
 * Build. Build creates three namespaces joined by two veth pairs, sets addresses and routes, loads
 * empty nftables chains into the gateway, and starts miniupnpd there. Any failure stores a reason
 * in unavailable_ and leads to TearDown, which stops the daemon and deletes the namespaces.
 * TearDown can run twice, once after a failed build and again in the destructor. inClient then
 * runs test code on a thread inside the client namespace.
 */
#include "PortMapLab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const NamePrefix = "mbpm";

QString Ns(const QString& prefix, const char* role) {
    return prefix + u'-' + QLatin1String(role);
}

} // namespace

// Namespace names carry this process id, for example "mbpm4321-c", so RemoveLeftovers can tell
// whether the run that made them still exists.
PortMapLab::PortMapLab() : prefix_(QStringLiteral("%1%2").arg(NamePrefix).arg(::getpid())) {
    // Each early return leaves namespacesMade_ false and the daemon unstarted, so the destructor's
    // TearDown has nothing to undo.
    if (::geteuid() != 0) {
        unavailable_ = QStringLiteral("needs root to make network namespaces");
        return;
    }
    // Only these system directories are searched, not the caller's PATH, so a tool found elsewhere
    // still counts as missing.
    for (const char* tool : {"ip", "nft", "miniupnpd"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool),
                                           {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
                .isEmpty()) {
            unavailable_ = QStringLiteral("%1 is not installed (scripts/setup installs it)")
                               .arg(QLatin1String(tool));
            return;
        }
    }
    RemoveLeftovers();
    if (!Build())
        TearDown();
}

PortMapLab::~PortMapLab() {
    TearDown();
}

// arguments must not be empty: the first entry is the program and the rest are its arguments.
// stdout and stderr are merged, so a failure message includes whatever the tool printed.
bool PortMapLab::Run(const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(arguments.first(), arguments.mid(1));
    const bool finished = process.waitForFinished(10000);
    const QString text = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (output)
        *output = text;
    // Success needs three things: the process finished within 10 s, it was not killed by a signal,
    // and its exit code was 0.
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // Only the first failure is recorded, so the earliest cause survives later failing steps.
    // Build prefixes this text when the very first command fails.
    if (unavailable_.isEmpty())
        unavailable_ = QStringLiteral("\"%1\" failed: %2").arg(arguments.join(u' '), text);
    return false;
}

void PortMapLab::RemoveLeftovers() {
    // Namespaces of earlier runs whose process is gone (a crashed test cannot clean up).
    for (const QString& name : QDir(QStringLiteral("/run/netns")).entryList(QDir::Files)) {
        if (!name.startsWith(QLatin1String(NamePrefix)))
            continue;
        // Takes the text between the prefix and the first '-': "mbpm4321-g" gives "4321". The
        // namespace is deleted only when /proc/4321 is gone. Namespaces of a still-running test
        // process are left alone.
        const QString pid = name.mid(int(qstrlen(NamePrefix))).section(u'-', 0, 0);
        if (!pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + pid))
            QProcess::execute(QStringLiteral("ip"), {"netns", "del", name});
    }
}

bool PortMapLab::Build() {
    const QString client = Ns(prefix_, "c"), gateway = Ns(prefix_, "g"), wan = Ns(prefix_, "w");
    for (const QString& name : {client, gateway, wan}) {
        if (!Run({"ip", "netns", "add", name})) {
            unavailable_ = QStringLiteral("network namespaces do not work here: ") + unavailable_;
            return false;
        }
        // This is set after the first successful add, so TearDown later deletes all three names.
        // Deleting a name that was never made fails, and that failure is ignored.
        namespacesMade_ = true;
    }
    const QList<QStringList> steps = {
        {"ip", "link", "add", "vc0", "netns", client, "type", "veth", "peer", "name", "vg0",
         "netns", gateway},
        {"ip", "link", "add", "vg1", "netns", gateway, "type", "veth", "peer", "name", "vw0",
         "netns", wan},
        {"ip", "-n", client, "addr", "add", "192.168.77.2/24", "dev", "vc0"},
        {"ip", "-n", gateway, "addr", "add", "192.168.77.1/24", "dev", "vg0"},
        {"ip", "-n", gateway, "addr", "add", "10.77.0.1/24", "dev", "vg1"},
        {"ip", "-n", wan, "addr", "add", "10.77.0.2/24", "dev", "vw0"},
        {"ip", "-n", client, "link", "set", "lo", "up"},
        {"ip", "-n", client, "link", "set", "vc0", "up"},
        {"ip", "-n", gateway, "link", "set", "lo", "up"},
        {"ip", "-n", gateway, "link", "set", "vg0", "up"},
        {"ip", "-n", gateway, "link", "set", "vg1", "up"},
        {"ip", "-n", wan, "link", "set", "vw0", "up"},
        {"ip", "-n", client, "route", "add", "default", "via", "192.168.77.1"},
        {"ip", "-n", gateway, "route", "add", "default", "via", "10.77.0.2"},
    };
    // Run has already stored the failing command and its output. The constructor then tears down
    // whatever was made so far.
    for (const QStringList& step : steps)
        if (!Run(step))
            return false;

    // The chains miniupnpd fills; Debian's own init script for them does not work here.
    const QString rules = dir_.filePath(QStringLiteral("rules.nft"));
    QFile ruleFile(rules);
    if (!ruleFile.open(QIODevice::WriteOnly))
        return false;
    // The hooked base chains accept by default and jump into the empty chains that the daemon
    // fills. Traffic therefore passes unchanged until a mapping adds rules.
    ruleFile.write("table inet filter {\n"
                   "  chain forward { type filter hook forward priority 0; policy accept; "
                   "jump miniupnpd; }\n"
                   "  chain miniupnpd { }\n"
                   "  chain prerouting { type nat hook prerouting priority -100; policy accept; "
                   "jump prerouting_miniupnpd; }\n"
                   "  chain prerouting_miniupnpd { }\n"
                   "  chain postrouting { type nat hook postrouting priority 100; policy accept; "
                   "jump postrouting_miniupnpd; }\n"
                   "  chain postrouting_miniupnpd { }\n"
                   "}\n");
    ruleFile.close();
    // The rules are loaded inside the gateway namespace, so they affect no other namespace.
    if (!Run({"ip", "netns", "exec", gateway, "nft", "-f", rules}))
        return false;

    // ext_ip names a public-looking address because miniupnpd refuses to map for a private
    // one; it is only reported, never reached.
    const QString config = dir_.filePath(QStringLiteral("miniupnpd.conf"));
    QFile configFile(config);
    if (!configFile.open(QIODevice::WriteOnly))
        return false;
    configFile.write(QStringLiteral("ext_ifname=vg1\next_ip=%1\nlistening_ip=vg0\nport=0\n"
                                    "enable_natpmp=no\nenable_upnp=yes\nsecure_mode=yes\n"
                                    "system_uptime=yes\nlease_file=%2\n"
                                    "uuid=3c1e5f6a-0000-4000-8000-000000000001\n"
                                    "allow 1024-65535 192.168.77.0/24 1024-65535\n"
                                    "deny 0-65535 0.0.0.0/0 0-65535\n")
                         .arg(QLatin1String(PublicLabel), dir_.filePath(QStringLiteral("leases")))
                         .toUtf8());
    configFile.close();

    // The daemon's chatter goes to a file: a pipe nobody reads would fill and stall it.
    const QString logPath = dir_.filePath(QStringLiteral("miniupnpd.log"));
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.setStandardOutputFile(logPath);
    // The daemon is started through "ip netns exec" so it runs inside the gateway namespace.
    // daemon_ keeps the process so TearDown can stop it.
    daemon_.start(QStringLiteral("ip"), {"netns", "exec", gateway, "miniupnpd", "-f", config, "-d",
                                         "-P", dir_.filePath(QStringLiteral("miniupnpd.pid"))});
    QString log;
    // waitForFinished(100) serves as a pause of at most 100 ms, so the wait is about 10 s in
    // total. The whole log is reread each round, and the loop stops early once the daemon has
    // exited.
    for (int i = 0; i < 100 && !log.contains(QLatin1String("HTTP listening on port")); ++i) {
        daemon_.waitForFinished(100);
        QFile logFile(logPath);
        if (logFile.open(QIODevice::ReadOnly))
            log = QString::fromLocal8Bit(logFile.readAll());
        if (daemon_.state() == QProcess::NotRunning)
            break;
    }
    // Readiness is judged only by this log line. The log text, even when empty, becomes the reason
    // for skipping.
    if (!log.contains(QLatin1String("HTTP listening on port"))) {
        unavailable_ = QStringLiteral("miniupnpd did not start: ") + log.trimmed();
        return false;
    }
    return true;
}

void PortMapLab::TearDown() {
    // terminate is tried first, with kill only after 3 s without exit. On a second call the
    // process is already NotRunning and this is skipped.
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) {
            daemon_.kill();
            daemon_.waitForFinished(3000);
        }
    }
    if (namespacesMade_) {
        // Deleting a namespace removes its ends of the veth pairs too.
        for (const char* role : {"c", "g", "w"})
            QProcess::execute(QStringLiteral("ip"), {"netns", "del", Ns(prefix_, role)});
        // Reset so that the destructor's TearDown after a failed build does not run the deletions
        // again.
        namespacesMade_ = false;
    }
}

// The function runs on a fresh thread because setns changes the namespace of the calling thread
// only, and the test thread must keep its own. join happens before the return, so the references
// captured by the lambda stay valid and entered is read only after the worker has written it.
bool PortMapLab::inClient(const std::function<void()>& function) const {
    const QByteArray path = ("/run/netns/" + Ns(prefix_, "c")).toLocal8Bit();
    bool entered = false;
    std::thread worker([&] {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        // A namespace change affects only this thread; it ends with it.
        entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        // The descriptor is closed either way. A thread that entered the namespace stays in it
        // after the close.
        if (fd >= 0)
            ::close(fd);
        if (entered)
            function();
    });
    worker.join();
    return entered;
}
