#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Gathers the bytes arriving on one connection until a whole request packet is present, checks
// its frame (known code, sane length, CRC-32) and hands its payload on. The buffer never holds
// more than one maximal packet (65535 bytes).
class FrameReceiver {
public:
    static constexpr int kCapacity = 65535;

    enum class Outcome {
        Waiting,     // every whole packet was handed on; the rest waits for more bytes
        Oversized,   // the block would overfill the buffer; it was dropped
        UnknownCode, // the first packet's code has no handler
        ShortLength, // the first packet declares fewer than 8 bytes
        BadCrc,      // the first packet's checksum is wrong
    };

    using IsKnownCode = std::function<bool(uint16_t code)>;
    // payloadCrc: the CRC-32 of the payload alone, worked out while checking the frame.
    using Deliver =
        std::function<void(uint16_t code, const char* payload, int length, uint32_t payloadCrc)>;

    FrameReceiver();

    // Appends a block and delivers each whole, valid packet in turn. On a framing error the
    // offending bytes stay buffered (the connection is expected to end).
    Outcome OnBytes(const char* data, int count, const IsKnownCode& isKnown,
                    const Deliver& deliver);

    int Buffered() const { return size_; }

private:
    std::vector<char> buffer_;
    int size_ = 0;
};
