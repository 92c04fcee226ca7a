#pragma once

#include "net/UpnpApi.h"

#include <QString>
#include <functional>
#include <memory>

// Maps the backup port on the router through UPnP so that a phone outside the local network
// can reach the PC, and removes that mapping again. Keeps the external port it reserved.
class PortMapper {
public:
    using ApiFactory = std::function<std::unique_ptr<UpnpApi>()>;
    using LogSink = std::function<void(const QString&)>;

    struct MapResult {
        bool ok = false;
        QString errorText;
        QString lanAddress;          // this PC's address as the router sees it
        QString routerPublicAddress; // the router's public address
    };

    // The factory makes one UPnP discovery per call; by default the real client library.
    explicit PortMapper(ApiFactory factory = MakeMiniUpnpApi, LogSink log = {});

    // Maps the first free external port of backupPort .. backupPort + 9 to backupPort, after
    // removing this system's own old mapping. publicAddress is the PC's public address as the
    // service host reported it.
    MapResult mapBackupPort(const QString& publicAddress, int backupPort);
    // Removes the reserved mapping; the external port becomes 0 on success.
    void unmapBackupPort();

    int externalPort() const { return externalPort_; }

    static constexpr int DiscoverDelayMs = 1000;
    // The description that marks this system's own mappings on the router.
    static QString Description(const QString& lanAddress);

private:
    ApiFactory factory_;
    LogSink log_;
    int externalPort_ = 0;
};
