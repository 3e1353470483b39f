// zstd (RFC 8878) for the natives. Decoding: whole buffers, no dictionaries,
// nothing kept between calls, no heap memory (the tables and a block's
// RLE or Huffman literals sit in one work record of about 150 KB on the
// call's stack). Encoding: one frame per call, levels 1 to 19, one
// work area per call. The entry points follow the codec protocol
// (codec.h) with its three codes: done, too small, corrupt; the decoder
// also fills a destination that grows.
//
// Relies on: XXH64.
#pragma once

#include <cstdint>

#include "compression/codec.h"

namespace zel::zstd {

// A null `dst` with capacity 0 measures the output: the sizes frames
// declare are trusted only when their total is below 16 MB and below 32
// times the input, otherwise every frame is decoded to count its bytes.
int decompress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n);

// Decoding in one pass into a destination that grows as it fills: the
// frames' block headers give its first capacity (what the frames declare,
// but no more than 32 times the input, or 1 MB; at most 128 KB a block for
// frames that declare nothing), and it doubles when a block finds no room.
// When the headers allow more than the grower's most, the frames are
// decoded once without writing to learn the exact size first. Done with
// `size` the bytes written, or corrupt; never too small.
int decompress_growing(codec::Grower* grower, int64_t* size, const uint8_t* src, int64_t n);

// One frame of the whole input at `level` (1 to 19; below 1 means 3): the
// result is too small, with `size` set to n + 3 x blocks + 10, unless the
// destination holds that many bytes; the frame then always fits.
int compress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n, int level);

}  // namespace zel::zstd
