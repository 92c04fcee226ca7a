/*
 * Reserves an external router port for the backup service through UPnP, and releases it again.
 * Each call gets a fresh UpnpApi from the factory and runs its own discovery. Mapping checks the
 * gateway and its public address, then removes this PC's earlier mapping, which is recognised by
 * the description. It then maps the first free external port of ten candidates to the backup port.
 * externalPort_ is the state shared between the two calls: it is set on success and cleared by a
 * successful unmap.
 */
#include "net/PortMapper.h"

#include <QSet>

PortMapper::PortMapper(ApiFactory factory, LogSink log)
    : factory_(std::move(factory)), log_(std::move(log)) {}

// The text includes the LAN address, so two PCs behind the same router do not take each other's
// mappings for their own.
QString PortMapper::Description(const QString& lanAddress) {
    return QStringLiteral("MarovinAlbum at %1").arg(lanAddress);
}

PortMapper::MapResult PortMapper::mapBackupPort(const QString& publicAddress, int backupPort) {
    MapResult result;
    // The discovery's device list and URLs are freed when api goes, on every path.
    const std::unique_ptr<UpnpApi> api = factory_();
    int error = 0;
    // The discovery counts as failed if Discover returns false or reports a nonzero error.
    if (!api->Discover(DiscoverDelayMs, &error) || error != 0) {
        result.errorText = QStringLiteral("Could not discover upnp device.(%1)").arg(error);
        return result;
    }
    QString lanAddress;
    // Only result 1 lets mapping continue; every other value ends the call with a text that names
    // that case.
    switch (const int igd = api->GetValidIGD(&lanAddress)) {
    case 1:
        break;
    case 2:
        result.errorText = QStringLiteral("A valid IGD has been found but it reported as not "
                                          "connected.");
        return result;
    case 3:
        result.errorText =
            QStringLiteral("An UPnP device has been found but was not recognized as an IGD.");
        return result;
    case 0:
        result.errorText = QStringLiteral("NO IGD found.");
        return result;
    default:
        result.errorText = QStringLiteral("Internal error(%1).").arg(igd);
        return result;
    }

    QString routerPublic;
    if (api->GetExternalIPAddress(&routerPublic) != 0) {
        result.errorText = QStringLiteral("Could not get external IP address.");
        return result;
    }

    // Behind a second router the first one's public address is not the one the service host
    // saw; the host's address then also does not appear in the gateway's control URL.
    const UpnpApi::Urls urls = api->GetUrls();
    // The address is accepted when it equals the router's public address or appears in the
    // gateway's control URL.
    if (routerPublic != publicAddress && !urls.controlUrl.contains(publicAddress)) {
        result.errorText =
            QStringLiteral("Unknown IP.{%1,%2,%3,%4,%5}")
                .arg(urls.controlUrl, urls.connectionDescriptionUrl, urls.commonInterfaceControlUrl,
                     urls.ipv6FirewallControlUrl, urls.rootDescriptionUrl);
        return result;
    }

    const QString description = Description(lanAddress);
    QSet<int> usedPorts;
    QString ownOldPort;
    UpnpApi::MappingEntry entry;
    // Walks the mapping table from index 0 until the call returns nonzero. Entries with other
    // descriptions count as used ports; a non-numeric port becomes 0 there.
    for (int index = 0; api->GetGenericPortMappingEntry(index, &entry) == 0; ++index) {
        if (entry.description == description)
            ownOldPort = entry.externalPort; // the last one read counts
        else
            usedPorts.insert(entry.externalPort.toInt());
    }

    // The own old port is not in usedPorts, so once deleted it can be chosen again.
    if (!ownOldPort.isEmpty()) {
        const int deleted = api->DeletePortMapping(ownOldPort, QStringLiteral("TCP"));
        if (deleted != 0) {
            result.errorText = QStringLiteral("DeletePortMapping failed(%1)").arg(deleted);
            return result;
        }
    }

    int port = 0;
    // For example, with backupPort 8000 and 8000 and 8001 used by others, port is 8002. If all ten
    // are taken, port stays 0.
    for (int candidate = backupPort; candidate < backupPort + 10; ++candidate) {
        if (!usedPorts.contains(candidate)) {
            port = candidate;
            break;
        }
    }
    if (port == 0) {
        result.errorText = QStringLiteral("Port is used.");
        return result;
    }

    // The external port found above forwards to backupPort on this PC's LAN address.
    const int added =
        api->AddPortMapping(QString::number(port), QString::number(backupPort), lanAddress,
                            description, QStringLiteral("TCP"), QStringLiteral("0"));
    if (added != 0) {
        externalPort_ = 0;
        result.errorText = QStringLiteral("Failed to map the port(%1)").arg(added);
        return result;
    }
    if (log_)
        log_(QStringLiteral("공유기 연결 성공"));
    // externalPort_ is only set here, so unmapBackupPort acts only after a mapping succeeded.
    externalPort_ = port;
    result.ok = true;
    result.lanAddress = lanAddress;
    result.routerPublicAddress = routerPublic;
    return result;
}

// Needs its own discovery, because the api object from mapping is already gone. Any failure keeps
// externalPort_, so a later call can try again.
void PortMapper::unmapBackupPort() {
    if (externalPort_ == 0)
        return;
    const std::unique_ptr<UpnpApi> api = factory_();
    int error = 0;
    if (!api->Discover(DiscoverDelayMs, &error) || error != 0)
        return;
    QString lanAddress;
    if (api->GetValidIGD(&lanAddress) != 1)
        return;
    if (api->DeletePortMapping(QString::number(externalPort_), QStringLiteral("TCP")) == 0)
        externalPort_ = 0;
}
