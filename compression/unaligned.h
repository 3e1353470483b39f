// Reads and copies at any byte address, in the host's byte order, each made
// one load or store by the compiler: what the codecs of this folder take
// from and put into their buffers.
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

[[gnu::always_inline]] inline void copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

}  // namespace zel::codec
