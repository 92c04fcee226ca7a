/*
 * Implements UpnpApi with the miniupnpc library. Discover must run first, because GetValidIGD
 * reads its device list and fills urls_ and data_. Every later call sends its request to the
 * control URL of the first service found there, and the object frees the list and URLs when it is
 * destroyed.
 */
#include "net/UpnpApi.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

namespace {

// UpnpApi on miniupnpc: one discovery with its device list, URLs and IGD data.
class MiniUpnpApi final : public UpnpApi {
public:
    ~MiniUpnpApi() override {
        FreeUPNPUrls(&urls_); // safe on URLs never filled
        if (devices_)
            freeUPNPDevlist(devices_);
    }

    // Returns false when no device answered within delayMs; the library's error code goes to
    // error.
    bool Discover(int delayMs, int* error) override {
        *error = 0;
        // Searches on any local port over IPv4 with a multicast TTL of 2.
        devices_ = upnpDiscover(delayMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, error);
        return devices_ != nullptr;
    }

    // The raw library result is passed on for the caller to judge, and the LAN address comes from
    // a zero-filled buffer.
    int GetValidIGD(QString* lanAddress) override {
        char lan[64] = {};
        const int result = UPNP_GetValidIGD(devices_, &urls_, &data_, lan, sizeof lan);
        *lanAddress = QString::fromLatin1(lan);
        return result;
    }

    Urls GetUrls() const override {
        auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
        return {text(urls_.controlURL), text(urls_.ipcondescURL), text(urls_.controlURL_CIF),
                text(urls_.controlURL_6FC), text(urls_.rootdescURL)};
    }

    // The address text is taken from a zero-filled buffer whatever the result.
    int GetExternalIPAddress(QString* address) override {
        char external[40] = {};
        const int result =
            UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, external);
        *address = QString::fromLatin1(external);
        return result;
    }

    // The entry is filled only on result 0, so on failure the caller's entry keeps its old
    // contents.
    int GetGenericPortMappingEntry(int index, MappingEntry* entry) override {
        // Zero-filled fixed buffers that the library writes each field into. Enabled, remote host
        // and duration are read but not passed on.
        char extPort[6] = {}, intClient[16] = {}, intPort[6] = {}, protocol[4] = {}, desc[80] = {},
             enabled[4] = {}, rHost[64] = {}, duration[16] = {};
        const QByteArray indexText = QByteArray::number(index);
        const int result = UPNP_GetGenericPortMappingEntry(
            urls_.controlURL, data_.first.servicetype, indexText.constData(), extPort, intClient,
            intPort, protocol, desc, enabled, rHost, duration);
        if (result == 0) {
            // The library cuts each field to its buffer; qstrnlen keeps a full one safe.
            auto text = [](const char* s, size_t n) {
                return QString::fromUtf8(s, static_cast<qsizetype>(qstrnlen(s, n)));
            };
            *entry = {text(extPort, sizeof extPort), text(intClient, sizeof intClient),
                      text(intPort, sizeof intPort), text(protocol, sizeof protocol),
                      text(desc, sizeof desc)};
        }
        return result;
    }

    // The remote host is left empty as nullptr.
    int DeletePortMapping(const QString& externalPort, const QString& protocol) override {
        return UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype,
                                      externalPort.toLatin1().constData(),
                                      protocol.toLatin1().constData(), nullptr);
    }

    // The description is sent as UTF-8, while ports, client and protocol are sent as Latin-1.
    int AddPortMapping(const QString& externalPort, const QString& internalPort,
                       const QString& internalClient, const QString& description,
                       const QString& protocol, const QString& leaseDuration) override {
        return UPNP_AddPortMapping(
            urls_.controlURL, data_.first.servicetype, externalPort.toLatin1().constData(),
            internalPort.toLatin1().constData(), internalClient.toLatin1().constData(),
            description.toUtf8().constData(), protocol.toLatin1().constData(), nullptr,
            leaseDuration.toLatin1().constData());
    }

private:
    UPNPDev* devices_ = nullptr;
    UPNPUrls urls_{};
    IGDdatas data_{};
};

} // namespace

// Each call makes a new object with its own discovery state.
std::unique_ptr<UpnpApi> MakeMiniUpnpApi() {
    return std::make_unique<MiniUpnpApi>();
}
