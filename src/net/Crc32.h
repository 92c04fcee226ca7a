#pragma once

#include <cstddef>
#include <cstdint>

// The standard ISO-HDLC CRC-32 of the backup protocol (the one of zlib, Ethernet and PNG).
// A running checksum is continued chunk by chunk: Crc32(Crc32(0, a), b) == Crc32(0, a + b).
uint32_t Crc32(uint32_t running, const void* bytes, size_t count);

// The checksum of two blocks joined, from the checksums of each and the second one's length,
// without touching the bytes again.
uint32_t Crc32Combine(uint32_t first, uint32_t second, size_t secondLength);
