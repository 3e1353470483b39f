// The calling protocol every codec of this folder follows: whole buffers in
// memory, a result code, and `size` for the destination's capacity on entry
// and the bytes written (or needed) on return. The compress and decompress
// natives (os/) and the fuzzers drive every codec through it.
//
// Relies on: nothing.
#pragma once

#include <cstdint>

namespace zel::codec {

// Result codes: done; the destination was too small (`size` then holds the
// size needed); the input is corrupt. A codec may add codes of its own
// above these, each a kind of corrupt input.
constexpr int DONE = 0, TOO_SMALL = 1, CORRUPT = 2;

// A decoder given a null destination only measures the output.
using Compressor = int (*)(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n, int level);
using Decompressor = int (*)(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n);

// A destination that grows as a decoder fills it: `grow` answers a buffer
// of at least `capacity` bytes (at most `most` are ever asked for) whose
// first `used` bytes are those of the buffer it answered before (none at
// first), with its real capacity in `got`. It may raise an error (no
// memory): the decoder holds nothing that would leak.
struct Grower {
    uint8_t* (*grow)(Grower* self, int64_t used, int64_t capacity, int64_t* got);
    int64_t most;
};
// Done (`size` the bytes written) or corrupt: never too small.
using GrowingDecompressor = int (*)(Grower* grower, int64_t* size, const uint8_t* src, int64_t n);

}  // namespace zel::codec
