/*
 * Decodes big-endian payload fields from a buffer the caller keeps alive, moving a cursor forward
 * and counting down the bytes left. Every read first asks Take whether enough bytes remain. The
 * first shortfall records an error text, and every later read then returns an empty value without
 * moving the cursor. RestCrc reuses the CRC given at construction only while no field has been
 * read; otherwise it computes one over the unread bytes.
 */
#include "net/PacketReader.h"

#include "net/Crc32.h"

namespace {

// Folds count bytes, most significant first, into one number. For example, the bytes 0x01 0x02
// with count 2 give 0x0102 = 258.
uint64_t BigEndian(const char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | uint8_t(bytes[i]);
    return value;
}

} // namespace

// Only checks and marks; the caller advances cursor_ and left_. Once error_ is set, Ok() is false
// and the first error text is never overwritten.
bool PacketReader::Take(int count, const char* errorText) {
    if (!Ok())
        return false;
    if (left_ < count) {
        error_ = QString::fromLatin1(errorText);
        return false;
    }
    read_ = true;
    return true;
}

QString PacketReader::readString() {
    static const char* const kError = "readString has exceeded";
    if (!Take(2, kError))
        return {};
    const int count = int(BigEndian(cursor_, 2));
    // Take has already guaranteed the two count bytes, so only the string bytes after them remain
    // to be checked.
    if (left_ - 2 < count) {
        error_ = QString::fromLatin1(kError);
        return {};
    }
    const QString text = QString::fromUtf8(cursor_ + 2, count);
    cursor_ += 2 + count;
    left_ -= 2 + count;
    return text;
}

uint32_t PacketReader::readU32() {
    // The protocol reports a short u32 with the same text as a short long.
    if (!Take(4, "readLong has exceeded"))
        return 0;
    const auto value = uint32_t(BigEndian(cursor_, 4));
    cursor_ += 4;
    left_ -= 4;
    return value;
}

int64_t PacketReader::readLong() {
    if (!Take(8, "readLong has exceeded"))
        return 0;
    const auto value = int64_t(BigEndian(cursor_, 8));
    cursor_ += 8;
    left_ -= 8;
    return value;
}

uint32_t PacketReader::RestCrc() const {
    // read_ is set by any Take that passes, even in a readString that then fails on its string
    // bytes.
    if (hasCrc_ && !read_)
        return payloadCrc_;
    return Crc32(0, cursor_, size_t(left_));
}
