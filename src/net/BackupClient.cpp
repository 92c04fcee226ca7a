/*
 * Implements a blocking client for the backup protocol. Every packet begins with a 2-byte
 * big-endian total length and ends with a 4-byte big-endian CRC-32 over all bytes before it.
 * Connect opens the socket and checks the greeting. Each request method packs its payload, which
 * is framed into the shared scratch buffer, either through Request or in place by Transmit.
 * SendAndWait then sends it and reads exactly one reply. The timeout field governs every send and
 * receive; WaitEndOfStream replaces it only while it waits.
 */
#include "net/BackupClient.h"

#include "net/BigEndian.h"
#include "net/Crc32.h"
#include "net/PacketReader.h"
#include "net/PacketWriter.h"

#include <cstring>

BackupClient::~BackupClient() {
    Close();
}

void BackupClient::Close() {
    CloseSocket(socket_);
    socket_ = kNoSocket;
}

bool BackupClient::Connect(const QString& ipv4Address, uint16_t port, QString* error) {
    // Closing first drops any earlier connection before reconnecting.
    Close();
    socket_ = ConnectTcp(ipv4Address, port, timeoutMs_, error);
    if (socket_ == kNoSocket)
        return false;
    const Reply greeting = ReadReply();
    greeting_ = greeting.raw;
    // The greeting payload lies between the 2-byte length and the 4-byte CRC. It holds two
    // strings: the first must be the service name, and the second is read and ignored.
    PacketReader reader(greeting.raw.constData() + 2, int(greeting.raw.size()) - 6);
    const QString name = reader.readString();
    reader.readString();
    if (!greeting.received || !reader.Ok() || name != QLatin1String("VOBackup")) {
        *error = greeting.endOfStream ? QStringLiteral("the service closed the connection")
                                      : QStringLiteral("no greeting from the backup service");
        Close();
        return false;
    }
    return true;
}

bool BackupClient::SendRaw(const QByteArray& bytes) {
    return socket_ != kNoSocket && SendAll(socket_, bytes.constData(), bytes.size(), timeoutMs_);
}

BackupClient::Reply BackupClient::ReadReply() {
    Reply reply;
    if (socket_ == kNoSocket)
        return reply;
    char header[2];
    if (!ReceiveExactly(socket_, header, 2, timeoutMs_, &reply.endOfStream))
        return reply;
    // The length counts the header itself. Eight bytes is the minimum: 2 for the length, 2 for the
    // status and 4 for the CRC. A shorter length leaves received false.
    const int length = int(ReadBigEndian(header, 2));
    if (length < 8)
        return reply;
    reply.raw.resize(length);
    std::memcpy(reply.raw.data(), header, 2);
    if (!ReceiveExactly(socket_, reply.raw.data() + 2, length - 2, timeoutMs_, &reply.endOfStream))
        return reply;
    const char* bytes = reply.raw.constData();
    // On a CRC mismatch the packet is kept in raw, but received stays false.
    if (Crc32(0, bytes, size_t(length - 4)) != ReadBigEndian(bytes + length - 4, 4))
        return reply;
    reply.received = true;
    reply.status = uint16_t(ReadBigEndian(bytes + 2, 2));
    // A checksum reply is exactly 16 bytes: length 2, status 2, CRC 4, size 4, and the frame CRC
    // 4.
    if (length == 16 && reply.status == 0) {
        reply.isChecksum = true;
        reply.crc = ReadBigEndian(bytes + 4, 4);
        reply.size = ReadBigEndian(bytes + 8, 4);
    } else if (length > 8 && reply.status == 1) {
        PacketReader reader(bytes + 4, length - 8);
        reply.errorText = reader.readString();
    }
    return reply;
}

bool BackupClient::WaitEndOfStream(int timeoutMs) {
    if (socket_ == kNoSocket)
        return false;
    // The caller's timeout is restored afterwards, so later requests keep their own limit.
    const int saved = timeoutMs_;
    timeoutMs_ = timeoutMs;
    // Anything still arriving is read and dropped until the stream ends.
    bool ended = false;
    // The loop ends on a timeout, an error or the end of the stream, and only the end of the
    // stream makes the result true.
    for (;;) {
        char byte;
        if (!ReceiveExactly(socket_, &byte, 1, timeoutMs_, &ended))
            break;
    }
    timeoutMs_ = saved;
    return ended;
}

BackupClient::Reply BackupClient::SendAndWait(const QByteArray& packet) {
    if (!SendRaw(packet))
        return {};
    return ReadReply();
}

BackupClient::Reply BackupClient::Request(uint16_t code, const QByteArray& payload) {
    // If framing fails, nothing is sent and an empty reply (received false) is returned.
    if (PacketWriter::Request(scratch_, code, payload) != PacketWriter::Result::Ok)
        return {};
    return SendAndWait(scratch_);
}

BackupClient::Reply BackupClient::Login(const QString& credential) {
    QByteArray payload;
    PacketWriter::AppendString(payload, credential);
    return Request(1, payload);
}

BackupClient::Reply BackupClient::StartBackup(const QString& label) {
    QByteArray payload;
    PacketWriter::AppendString(payload, label);
    return Request(2, payload);
}

BackupClient::Reply BackupClient::ChangeDirectory(const QString& path) {
    QByteArray payload;
    PacketWriter::AppendString(payload, path);
    return Request(3, payload);
}

BackupClient::Reply BackupClient::FileChecksum(const QString& name) {
    QByteArray payload;
    PacketWriter::AppendString(payload, name);
    return Request(4, payload);
}

BackupClient::Reply BackupClient::StartTransmit(const QString& name, uint32_t size,
                                                int64_t modifiedMs) {
    QByteArray payload;
    PacketWriter::AppendString(payload, name);
    PacketWriter::AppendU32(payload, size);
    PacketWriter::AppendLong(payload, modifiedMs);
    return Request(5, payload);
}

BackupClient::Reply BackupClient::Transmit(const char* bytes, int count) {
    // Only the 2-byte length field limits the chunk size. With the 4 leading bytes and the 4-byte
    // CRC, a count of 100 gives a length of 108, written as 0x00 0x6C, and request code 6 is
    // written in bytes 2 and 3.
    if (count < 0 || count > kMaxChunk)
        return {};
    // Framed in place: this is the hot path of a transfer.
    const int length = count + PacketWriter::kFrameOverhead;
    scratch_.resize(length);
    char* packet = scratch_.data();
    packet[0] = char(length >> 8);
    packet[1] = char(length);
    packet[2] = 0;
    packet[3] = 6;
    std::memcpy(packet + 4, bytes, size_t(count));
    const uint32_t crc = Crc32(0, packet, size_t(length - 4));
    // The CRC is written most significant byte first, matching what ReadReply checks.
    for (int i = 0; i < 4; ++i)
        packet[length - 4 + i] = char(crc >> (24 - 8 * i));
    return SendAndWait(scratch_);
}

BackupClient::Reply BackupClient::CompleteTransmit(uint32_t crc) {
    QByteArray payload;
    PacketWriter::AppendU32(payload, crc);
    return Request(7, payload);
}

BackupClient::Reply BackupClient::EndBackup() {
    // The backup is ended with an empty payload.
    return Request(8, {});
}
