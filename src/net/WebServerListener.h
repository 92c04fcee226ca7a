#pragma once

#include <QString>

struct WebServerSlot;

// What the socket server reports to its owner. Every operation except onOverflow runs with the
// lock of the slot's group held, so the operations of one connection come strictly one after
// another: onAccept on the accept thread, the others on the group's worker thread (onClose also
// on the stopping thread, after the worker has ended).
class WebServerListener {
public:
    virtual ~WebServerListener() = default;
    virtual void onAccept(WebServerSlot& connection, const QString& peerAddress) = 0;
    virtual void onClose(WebServerSlot& connection) = 0;
    virtual void onReceive(WebServerSlot& connection, const char* bytes, int count) = 0;
    virtual void onSendComplete(WebServerSlot& connection) = 0;
    // A connection was refused because every slot is in use.
    virtual void onOverflow() = 0;
};
