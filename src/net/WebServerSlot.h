#pragma once

#include "app/platform/Socket.h"

#include <QByteArray>
#include <memory>
#include <mutex>

// The listener's own per-connection object, kept in the slot while the connection lives.
class ConnectionContext {
public:
    virtual ~ConnectionContext() = default;
};

// One connection slot of the socket server: what the listener sees as the connection. Fields
// are used only while the group lock is held.
struct WebServerSlot {
    SocketHandle socket = kNoSocket; // kNoSocket while the slot is free
    std::unique_ptr<ConnectionContext> context;
    qsizetype sent = 0;   // bytes of sendQueue already sent
    QByteArray sendQueue; // bytes queued for sending, in order
    std::recursive_mutex* groupLock = nullptr;
    int index = 0; // position over all slots of all groups

    // The connection number shown in log lines: the socket handle.
    int Number() const { return socket; }
};
