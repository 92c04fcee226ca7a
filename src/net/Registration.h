#pragma once

#include "net/ServiceApi.h"

#include <QString>

// Registers the PC with the service host so that the phone app can find it: a find request by
// the machine's code, then a create (unknown PC) or an update (known PC).
struct RegistrationInfo {
    QString machineCode;
    QString userName;
    QString password;
    int port = 0;         // the backup port the service listens on
    int externalPort = 0; // the router's mapped port, 0 without a mapping
};

struct NetResult {
    bool ok = false;
    QString errorText;
};

// The parameter text of the create and update requests.
QString registrationParameters(const RegistrationInfo& info, const QString& internalAddress,
                               const QString& externalAddress);

NetResult registerServer(const ServiceEndpoint& endpoint, const RegistrationInfo& info,
                         const QString& internalAddress, const QString& externalAddress);
