#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// A router in network namespaces for the port-mapping tests: a client namespace (the PC,
// 192.168.77.2), a gateway namespace running Debian's miniupnpd between 192.168.77.1 and a
// private "external" side, and a wan namespace behind that. No packet leaves these
// namespaces. Everything is removed again when the lab goes, also after a failed test.
class PortMapLab {
public:
    PortMapLab();
    ~PortMapLab();
    PortMapLab(const PortMapLab&) = delete;
    PortMapLab& operator=(const PortMapLab&) = delete;

    // Empty when the lab runs; otherwise why it could not be built (the tests skip then).
    QString unavailable() const { return unavailable_; }

    // Runs the function on a thread that lives in the client namespace.
    // Runs the function on a thread that lives in the client namespace; false when the thread
    // could not enter it (the function did not run).
    bool inClient(const std::function<void()>& function) const;

    static constexpr const char* ClientAddress = "192.168.77.2";
    static constexpr const char* GatewayAddress = "192.168.77.1";
    // The gateway's public address as it reports it: only a label, never contacted.
    static constexpr const char* PublicLabel = "11.22.33.44";

private:
    bool Run(const QStringList& arguments, QString* output = nullptr);
    bool Build();
    void TearDown();
    static void RemoveLeftovers();

    QString prefix_;
    QTemporaryDir dir_;
    QProcess daemon_;
    QString unavailable_;
    bool namespacesMade_ = false;
};
