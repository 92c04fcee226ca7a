/*
 * Collects bytes into a fixed 65535-byte buffer and splits them into frames. Each frame is a
 * 2-byte big-endian total length, a 2-byte code, the payload and a 4-byte CRC over everything
 * before it.
 */
#include "net/FrameReceiver.h"

#include "net/BigEndian.h"
#include "net/Crc32.h"

#include <cstring>

FrameReceiver::FrameReceiver() : buffer_(kCapacity) {}

FrameReceiver::Outcome FrameReceiver::OnBytes(const char* data, int count,
                                              const IsKnownCode& isKnown, const Deliver& deliver) {
    // Checked before copying: with 65000 bytes buffered, a 600-byte block is dropped whole.
    if (count < 0 || size_ + count > kCapacity)
        return Outcome::Oversized;
    std::memcpy(buffer_.data() + size_, data, size_t(count));
    size_ += count;

    int start = 0;
    Outcome outcome = Outcome::Waiting;
    // The loop needs a full 8-byte minimal frame before it reads the header.
    while (size_ - start >= 8) {
        const char* packet = buffer_.data() + start;
        const int length = int(ReadBigEndian(packet, 2));
        const auto code = uint16_t(ReadBigEndian(packet + 2, 2));
        if (!isKnown(code)) {
            outcome = Outcome::UnknownCode;
            break;
        }
        if (length < 8) {
            outcome = Outcome::ShortLength;
            break;
        }
        // A packet that is only partly here waits for more bytes.
        if (size_ - start < length)
            break;
        // The payload's own checksum is kept for the handler (a transfer's running checksum),
        // so the bytes are checksummed once.
        const uint32_t payloadCrc = Crc32(0, packet + 4, size_t(length - 8));
        // The frame CRC is joined from the header's CRC and the payload's CRC.
        const uint32_t frameCrc = Crc32Combine(Crc32(0, packet, 4), payloadCrc, size_t(length - 8));
        if (frameCrc != ReadBigEndian(packet + length - 4, 4)) {
            outcome = Outcome::BadCrc;
            break;
        }
        deliver(code, packet + 4, length - 8, payloadCrc);
        start += length;
    }
    // Delivered packets are removed even when the loop stopped on an error, so the bad packet
    // moves to the front of the buffer.
    if (start > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start, size_t(size_ - start));
        size_ -= start;
    }
    return outcome;
}
