/*
 * Wraps zlib's crc32 and crc32_combine64 to give the running and the joined CRC-32 with size_t
 * lengths.
 */
#include "net/Crc32.h"

#include <zlib.h>

uint32_t Crc32(uint32_t running, const void* bytes, size_t count) {
    const auto* data = static_cast<const Bytef*>(bytes);
    // zlib takes lengths as uInt; feed very large blocks in pieces.
    while (count > 0) {
        // Pieces are at most 0x40000000 bytes, well inside uInt.
        const uInt piece = count > 0x40000000u ? 0x40000000u : uInt(count);
        running = uint32_t(crc32(running, data, piece));
        data += piece;
        count -= piece;
    }
    return running;
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, size_t secondLength) {
    return uint32_t(crc32_combine64(first, second, z_off64_t(secondLength)));
}
