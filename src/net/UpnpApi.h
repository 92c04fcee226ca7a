#pragma once

#include <QString>
#include <memory>

// The few UPnP client calls the port mapping makes, behind an interface so that router
// answers no test router can give (an IGD that is not connected, a device that is no IGD)
// can still be exercised. One object is one discovery: it owns the device list and the URLs
// it found and frees them when destroyed.
class UpnpApi {
public:
    struct Urls {
        QString controlUrl;
        QString connectionDescriptionUrl;
        QString commonInterfaceControlUrl;
        QString ipv6FirewallControlUrl;
        QString rootDescriptionUrl;
    };
    struct MappingEntry {
        QString externalPort;
        QString internalClient;
        QString internalPort;
        QString protocol;
        QString description;
    };

    virtual ~UpnpApi() = default;

    // Discovers devices (waits delayMs); true when any was found. error: the library's code.
    virtual bool Discover(int delayMs, int* error) = 0;
    // 0 none, 1 a connected IGD, 2 an IGD not connected, 3 a device that is no IGD. Fills the
    // LAN address the router sees for this machine.
    virtual int GetValidIGD(QString* lanAddress) = 0;
    virtual Urls GetUrls() const = 0;
    // 0 on success with the router's public address.
    virtual int GetExternalIPAddress(QString* address) = 0;
    // 0 on success; fails past the last entry.
    virtual int GetGenericPortMappingEntry(int index, MappingEntry* entry) = 0;
    virtual int DeletePortMapping(const QString& externalPort, const QString& protocol) = 0;
    virtual int AddPortMapping(const QString& externalPort, const QString& internalPort,
                               const QString& internalClient, const QString& description,
                               const QString& protocol, const QString& leaseDuration) = 0;
};

// The real client library.
std::unique_ptr<UpnpApi> MakeMiniUpnpApi();
