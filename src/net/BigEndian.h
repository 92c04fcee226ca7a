#pragma once

#include <cstdint>

// Reads an unsigned big-endian number of count bytes (at most 4), as the backup protocol
// carries its binary fields.
inline uint32_t ReadBigEndian(const char* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | uint8_t(bytes[i]);
    return value;
}
