#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Builds the packets of the backup protocol into a caller's scratch buffer: a u16 total length,
// the fields, and the CRC-32 of everything before it as the last four bytes. The service's four
// replies (greeting, status, checksum, error) and the phone's requests use the same framing.
class PacketWriter {
public:
    enum class Result { Ok, TooLong, WrongSize };

    static constexpr int kMaxPacket = 65535;
    static constexpr int kFrameOverhead = 8; // length, code or status, checksum

    static Result Greeting(QByteArray& scratch, const QString& name, const QString& description);
    static Result Status(QByteArray& scratch, uint16_t status);
    static Result Checksum(QByteArray& scratch, uint32_t crc, uint32_t size);
    static Result Error(QByteArray& scratch, const QString& text);

    // A request of the phone: code, then the payload bytes as given.
    static Result Request(QByteArray& scratch, uint16_t code, const QByteArray& payload);

    // Payload field encodings, for building requests.
    static void AppendString(QByteArray& payload, const QString& text);
    static void AppendU16(QByteArray& payload, uint16_t value);
    static void AppendU32(QByteArray& payload, uint32_t value);
    static void AppendLong(QByteArray& payload, int64_t value);

private:
    // Frames `body` (everything between the length and the checksum) of the expected total size.
    static Result Frame(QByteArray& scratch, const QByteArray& body, qsizetype expectedTotal);
};
