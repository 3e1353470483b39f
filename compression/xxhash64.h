// XXH64, the 64-bit xxHash: the content checksum of zstd frames, whose low
// 32 bits a frame carries. Whole buffers at once, or in pieces (a decoder
// hashes each block while it is still in the cache).
//
// Relies on: nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::xxhash64 {

uint64_t hash(const uint8_t* data, size_t length, uint64_t seed = 0);

// The same hash over pieces given in order.
class State {
public:
    explicit State(uint64_t seed = 0);
    void update(const uint8_t* data, size_t length);
    uint64_t digest() const;

private:
    uint64_t lanes_[4];
    uint64_t seed_, total_ = 0;
    uint8_t held_[32];  // a stripe begun and not yet whole
    size_t held_count_ = 0;
};

}  // namespace zel::xxhash64
