/*
 * Builds complete packets as a u16 total length, the body fields, and a CRC-32 over everything
 * before it. Each reply builder encodes its fields into a local body and passes it to Frame
 * together with the total size it works out. Frame writes the packet into the caller's scratch
 * buffer and compares the real size with that total. A packet is left in scratch only on
 * Result::Ok.
 */
#include "net/PacketWriter.h"

#include "net/Crc32.h"

void PacketWriter::AppendU16(QByteArray& payload, uint16_t value) {
    payload.append(char(value >> 8));
    payload.append(char(value));
}

void PacketWriter::AppendU32(QByteArray& payload, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        payload.append(char(value >> shift));
}

// The cast to uint64_t makes the shifts logical, so -1 comes out as eight 0xFF bytes.
void PacketWriter::AppendLong(QByteArray& payload, int64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        payload.append(char(uint64_t(value) >> shift));
}

void PacketWriter::AppendString(QByteArray& payload, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // A text too long for its count still gives a count; the frame's size check refuses it.
    AppendU16(payload, uint16_t(utf8.size()));
    payload.append(utf8);
}

PacketWriter::Result PacketWriter::Frame(QByteArray& scratch, const QByteArray& body,
                                         qsizetype expectedTotal) {
    // Cleared first, so a TooLong result also leaves scratch empty.
    scratch.clear();
    if (expectedTotal > kMaxPacket)
        return Result::TooLong;
    // The length field counts the whole packet, including itself and the CRC.
    AppendU16(scratch, uint16_t(expectedTotal));
    scratch.append(body);
    // The CRC covers the length field and the body, but not itself.
    AppendU32(scratch, Crc32(0, scratch.constData(), size_t(scratch.size())));
    // Catches a body whose encoded size differs from the caller's arithmetic; the partial packet
    // is discarded.
    if (scratch.size() != expectedTotal) {
        scratch.clear();
        return Result::WrongSize;
    }
    return Result::Ok;
}

PacketWriter::Result PacketWriter::Greeting(QByteArray& scratch, const QString& name,
                                            const QString& description) {
    QByteArray body;
    AppendString(body, name);
    AppendString(body, description);
    // 2 for the length, 2 plus the UTF-8 bytes for each string, and 4 for the CRC.
    return Frame(scratch, body, 2 + 2 + name.toUtf8().size() + 2 + description.toUtf8().size() + 4);
}

PacketWriter::Result PacketWriter::Status(QByteArray& scratch, uint16_t status) {
    QByteArray body;
    AppendU16(body, status);
    // 2 for the length, 2 for the status, and 4 for the CRC.
    return Frame(scratch, body, 8);
}

PacketWriter::Result PacketWriter::Checksum(QByteArray& scratch, uint32_t crc, uint32_t size) {
    QByteArray body;
    AppendU16(body, 0);
    AppendU32(body, crc);
    AppendU32(body, size);
    // Status 0, then the CRC and the size: 2 + 2 + 4 + 4 + 4 = 16.
    return Frame(scratch, body, 16);
}

PacketWriter::Result PacketWriter::Error(QByteArray& scratch, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray body;
    AppendU16(body, 1);
    AppendString(body, text);
    // Status 1 and then the text: 2 + 2 + 2 + text bytes + 4 = 10 + the text bytes.
    return Frame(scratch, body, 10 + utf8.size());
}

PacketWriter::Result PacketWriter::Request(QByteArray& scratch, uint16_t code,
                                           const QByteArray& payload) {
    QByteArray body;
    body.reserve(payload.size() + 2);
    AppendU16(body, code);
    body.append(payload);
    return Frame(scratch, body, kFrameOverhead + payload.size());
}
