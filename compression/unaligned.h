// Reads at any byte address, in the host's byte order, each made one load by
// the compiler: what the zstd encoder's match finders and XXH64 take from
// their input. (The two decoders keep their own, beside the bit readers
// their hot loops are tuned with.)
//
// Relies on: nothing.
#pragma once

#include <cstdint>
#include <cstring>

namespace zel::codec {

[[gnu::always_inline]] inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

[[gnu::always_inline]] inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace zel::codec
