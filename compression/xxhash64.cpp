// XXH64: 32-byte stripes through four lanes, then the 8-, 4- and 1-byte
// tails, then the avalanche. A State keeps the lanes and the part of a
// stripe a piece left over.
#include "compression/xxhash64.h"

#include <cstring>

#include "compression/unaligned.h"

namespace zel::xxhash64 {

namespace {

// XXH64's multipliers and offsets, used by round, merge, finish and the initial lanes.
constexpr uint64_t P1 = 0x9E3779B185EBCA87ULL, P2 = 0xC2B2AE3D27D4EB4FULL, P3 = 0x165667B19E3779F9ULL,
                   P4 = 0x85EBCA77C2B2AE63ULL, P5 = 0x27D4EB2F165667C5ULL;

uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

using codec::load32;
using codec::load64;

// One lane step. finish reuses it with a zero accumulator to mix each 8-byte tail word.
uint64_t round(uint64_t acc, uint64_t input) { return rotl(acc + input * P2, 31) * P1; }

uint64_t merge(uint64_t acc, uint64_t lane) { return (acc ^ round(0, lane)) * P1 + P4; }

// Whole stripes from p; answers where they end.
const uint8_t* stripes(uint64_t* v, const uint8_t* p, const uint8_t* end) {
    // Stops with fewer than 32 bytes left, so the returned tail is always shorter than a stripe.
    uint64_t v1 = v[0], v2 = v[1], v3 = v[2], v4 = v[3];
    for (; end - p >= 32; p += 32) {
        v1 = round(v1, load64(p));
        v2 = round(v2, load64(p + 8));
        v3 = round(v3, load64(p + 16));
        v4 = round(v4, load64(p + 24));
    }
    v[0] = v1, v[1] = v2, v[2] = v3, v[3] = v4;
    return p;
}

// The lanes (or the seed, under a stripe), the tail and the avalanche.
uint64_t finish(const uint64_t* v, uint64_t seed, uint64_t total, const uint8_t* p, const uint8_t* end) {
    uint64_t h;
    // Inputs shorter than a stripe never touched the lanes, so they start from the seed instead.
    if (total >= 32) {
        h = rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18);
        h = merge(merge(merge(merge(h, v[0]), v[1]), v[2]), v[3]);
    } else {
        h = seed + P5;
    }
    // Adds the full input length, not only the tail's.
    h += total;
    for (; end - p >= 8; p += 8) h = rotl(h ^ round(0, load64(p)), 27) * P1 + P4;
    if (end - p >= 4) {
        h = rotl(h ^ uint64_t(load32(p)) * P1, 23) * P2 + P3;
        p += 4;
    }
    for (; p < end; p++) h = rotl(h ^ *p * P5, 11) * P1;
    // The avalanche spreads every input bit across the result.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

}  // namespace

uint64_t hash(const uint8_t* p, size_t length, uint64_t seed) {
    uint64_t v[4] = {seed + P1 + P2, seed + P2, seed, seed - P1};
    const uint8_t* end = p + length;
    return finish(v, seed, length, stripes(v, p, end), end);
}

// Uses the same starting lanes as hash, so both give the same result for the same seed.
State::State(uint64_t seed) : lanes_{seed + P1 + P2, seed + P2, seed, seed - P1}, seed_(seed) {}

void State::update(const uint8_t* p, size_t length) {
    const uint8_t* end = p + length;
    total_ += length;
    // A pending partial stripe is filled first; a piece too short to complete it is only added.
    if (held_count_ > 0) {
        size_t take = 32 - held_count_ < length ? 32 - held_count_ : length;
        std::memcpy(held_ + held_count_, p, take);
        held_count_ += take;
        p += take;
        if (held_count_ < 32) return;
        stripes(lanes_, held_, held_ + 32);
        held_count_ = 0;
    }
    // Leaves under 32 bytes held, so stripe boundaries fall at the same offsets as one hash call
    // over all pieces together.
    p = stripes(lanes_, p, end);
    held_count_ = size_t(end - p);
    if (held_count_) std::memcpy(held_, p, held_count_);
}

// Leaves the state unchanged, so more updates may follow; the held bytes serve as the tail, just
// like hash's leftover.
uint64_t State::digest() const { return finish(lanes_, seed_, total_, held_, held_ + held_count_); }

}  // namespace zel::xxhash64
