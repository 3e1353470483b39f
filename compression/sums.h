// The running checks the zlib and gzip framings carry: CRC-32 (gzip; the
// reflected CRC of polynomial 0xEDB88320) and Adler-32 (zlib). The checksum
// native (os/checksum.h) answers them too.
//
// Relies on: nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::sums {

// Over the whole buffer, from the initial register.
uint32_t crc32(const uint8_t* p, size_t n);
uint32_t adler32(const uint8_t* p, size_t n);

}  // namespace zel::sums
