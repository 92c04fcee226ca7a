#pragma once

#include <QString>
#include <cstdint>

// Reads the fields of a request payload in order: strings (u16 byte count + UTF-8), u32 and
// signed 64-bit numbers, all big-endian. A read past the end fails with the protocol's error
// text; the reader then stays failed and every later read gives an empty value, so a handler
// reads all its fields and checks Ok() once.
class PacketReader {
public:
    PacketReader(const char* payload, int length) : cursor_(payload), left_(length) {}
    // With the payload's CRC-32 already known (the frame check worked it out).
    PacketReader(const char* payload, int length, uint32_t payloadCrc)
        : cursor_(payload), left_(length), payloadCrc_(payloadCrc), hasCrc_(true) {}

    QString readString();
    uint32_t readU32();
    int64_t readLong();

    bool Ok() const { return error_.isEmpty(); }
    // "readString has exceeded" or "readLong has exceeded"; empty while Ok().
    const QString& Error() const { return error_; }
    int BytesLeft() const { return left_; }
    // The unread bytes (BytesLeft() of them), for a payload that is raw data.
    const char* Cursor() const { return cursor_; }
    // CRC-32 of the unread bytes when nothing has been read yet.
    uint32_t RestCrc() const;

private:
    bool Take(int count, const char* errorText);

    const char* cursor_;
    int left_;
    QString error_;
    uint32_t payloadCrc_ = 0;
    bool hasCrc_ = false;
    bool read_ = false; // a field was read: the known CRC no longer covers the rest
};
