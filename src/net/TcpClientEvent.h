#pragma once

#include <QString>

class TcpClient;

// What a TcpClient reports to its owner, in the order the notifications can happen.
class TcpClientEvent {
public:
    virtual ~TcpClientEvent() = default;
    virtual void onTcpError(TcpClient* client, const QString& where, const QString& text) = 0;
    virtual void onTcpConnected(TcpClient* client) = 0;
    // errorCode 0 for an orderly close by the peer; otherwise the platform's error number.
    virtual void onTcpDisconnected(TcpClient* client, int errorCode) = 0;
    virtual void onTcpReceive(TcpClient* client, const char* bytes, int count) = 0;
    virtual void onTcpSendComplete(TcpClient* client) = 0;
};
