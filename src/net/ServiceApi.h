#pragma once

#include <QString>
#include <QStringList>

// The service API: small text requests over UDP to the service host, answered by a status
// number, a ":" and a body. Every failure becomes status 0 with the reason as body; a failure
// text never carries the request's parameters, since they may hold the user's password.

// Where the service host is. The ports are fixed in the field; tests may choose their own.
struct ServiceEndpoint {
    static constexpr quint16 ApiPort = 3000;   // UDP service API
    static constexpr quint16 RelayPort = 3002; // TCP relay
    static constexpr quint16 HttpPort = 3000;  // program download

    QString host;
    quint16 apiPort = ApiPort;
    quint16 relayPort = RelayPort;

    // The host of setting OPTION "serviceHost" with the fixed ports; empty host when unset.
    static ServiceEndpoint FromSettings();
};

struct ApiReply {
    int status = 0;
    QString body;
};

// Sends the request text as it is (waits at most 5 seconds).
ApiReply get_request(const ServiceEndpoint& endpoint, const QString& request);
// Sends "command:parameters" (waits at most 5 seconds).
ApiReply post_request(const ServiceEndpoint& endpoint, const QString& command,
                      const QString& parameters);

struct ProbeResult {
    bool ok = false;
    QString errorText;
};
// Sends "test" to a phone and waits at most 0.3 seconds for any reply from its address.
ProbeResult probeAddress(const QString& host, quint16 port);

// Whether a TCP socket can be bound to all local IPv4 addresses on the port.
bool isPortFree(quint16 port);
// The machine's IPv4 addresses other than loopback, as dotted text.
QStringList localIPv4Addresses();
// The machine's stable identifier; empty when it cannot be read.
QString readMachineCode();
