// CRC-32 and Adler-32, our own code: each picks its widest form for the
// processor once, at start-up (carry-less multiply folding for CRC-32, AVX2
// lanes for Adler-32), with a portable loop beside it for other processors
// and for the tails.
#include "compression/sums.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>

namespace zel::sums {

namespace {

// ---- CRC-32 ------------------------------------------------------------------------------------
//
// The reflected CRC of zlib (polynomial 0xEDB88320). Where the processor
// multiplies without carries, 64-byte steps fold four 128-bit lanes forward
// and the last lane is finished bytewise; elsewhere, and for short runs and
// tails, eight bytes a step ("slicing by eight": table k gives the CRC of a
// byte followed by k zero bytes).

struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    }
};
constexpr CrcTables CRC;

// The register (before the final complement) after n more bytes.
uint32_t crc_bytes(uint32_t crc, const uint8_t* p, size_t n) {
    const auto& t = CRC.t;
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t low = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; n--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// x^e mod P(x) for the unreflected polynomial 0x04C11DB7, bit-reversed into
// the upper half of a 64-bit word: the form in which a carry-less product
// with a reflected 64-bit half lane lands aligned in a 128-bit lane.
constexpr uint64_t fold_constant(int e) {
    uint64_t r = 1;
    for (int i = 0; i < e; i++) {
        r <<= 1;
        if (r & (uint64_t(1) << 32)) r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int i = 0; i < 32; i++)
        if (r >> i & 1) reflected |= uint64_t(1) << (31 - i);
    return reflected << 32;
}
// Folding a lane F bits forward multiplies its low half (the higher powers)
// by x^(F + 64) and its high half by x^F; each constant is one power lower
// because the 127-bit product lands one place up in the 128-bit lane.
constexpr uint64_t FOLD512_LOW = fold_constant(512 + 63), FOLD512_HIGH = fold_constant(512 - 1);
constexpr uint64_t FOLD128_LOW = fold_constant(128 + 63), FOLD128_HIGH = fold_constant(128 - 1);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t crc_folded(uint32_t crc, const uint8_t* p, size_t n) {
    if (n < 128) return crc_bytes(crc, p, n);
    auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    // The register enters as the first four message bytes, exclusive-ored.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64, n -= 64;
    const __m128i k512 = _mm_set_epi64x(int64_t(FOLD512_HIGH), int64_t(FOLD512_LOW));
    for (; n >= 64; p += 64, n -= 64) {
        x0 = _mm_xor_si128(fold(x0, k512), load(p));
        x1 = _mm_xor_si128(fold(x1, k512), load(p + 16));
        x2 = _mm_xor_si128(fold(x2, k512), load(p + 32));
        x3 = _mm_xor_si128(fold(x3, k512), load(p + 48));
    }
    const __m128i k128 = _mm_set_epi64x(int64_t(FOLD128_HIGH), int64_t(FOLD128_LOW));
    __m128i x = _mm_xor_si128(fold(x0, k128), x1);
    x = _mm_xor_si128(fold(x, k128), x2);
    x = _mm_xor_si128(fold(x, k128), x3);
    for (; n >= 16; p += 16, n -= 16) x = _mm_xor_si128(fold(x, k128), load(p));
    // The last lane stands for the whole message so far: its CRC from an
    // empty register is the register.
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    return crc_bytes(crc_bytes(0, last, 16), p, n);
}
#endif

using CrcStep = uint32_t (*)(uint32_t, const uint8_t*, size_t);

CrcStep choose_crc() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return crc_folded;
#endif
    return crc_bytes;
}
const CrcStep g_crc_step = choose_crc();

// ---- Adler-32 -----------------------------------------------------------------------------------

constexpr uint32_t ADLER_MOD = 65521;

// Sixteen bytes a step; 5,552 bytes is the longest run after which b, reduced
// before it, still fits 32 bits.
uint32_t adler_bytes(uint32_t adler, const uint8_t* p, size_t n) {
    constexpr size_t CHUNK = 5552;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (n > 0) {
        size_t k = std::min(n, CHUNK);
        n -= k;
        for (; k >= 16; k -= 16, p += 16)
            for (int j = 0; j < 16; j++) {
                a += p[j];
                b += a;
            }
        for (; k > 0; k--) {
            a += *p++;
            b += a;
        }
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return b << 16 | a;
}

#if defined(__x86_64__)
// 32 bytes a step in eight 32-bit lanes: the byte sums (for a), the sums of
// the sums before each step (32 x of them go to b) and the bytes weighted 32
// down to 1 (the rest of b). Runs of 32 KB keep every lane within 32 bits;
// the totals are reduced in 64 bits after each run.
__attribute__((target("avx2"))) inline uint64_t lane_total(__m256i v) {
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    uint64_t sum = 0;
    for (uint32_t lane : lanes) sum += lane;
    return sum;
}

__attribute__((target("avx2"))) uint32_t adler_vector(uint32_t adler, const uint8_t* p, size_t n) {
    uint64_t a = adler & 0xFFFF, b = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    while (n >= 32) {
        size_t steps = std::min<size_t>(n / 32, 1024);
        __m256i sums = zero, prior = zero, weighted = zero;
        for (size_t i = 0; i < steps; i++, p += 32) {
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            prior = _mm256_add_epi32(prior, sums);
            sums = _mm256_add_epi32(sums, _mm256_sad_epu8(d, zero));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(d, weights), ones));
        }
        size_t length = steps * 32;
        n -= length;
        b += length * a + 32 * lane_total(prior) + lane_total(weighted);
        a += lane_total(sums);
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return adler_bytes(uint32_t(b << 16 | a), p, n);
}
#endif

using AdlerStep = uint32_t (*)(uint32_t, const uint8_t*, size_t);

AdlerStep choose_adler() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return adler_vector;
#endif
    return adler_bytes;
}
const AdlerStep g_adler_step = choose_adler();

}  // namespace

// The running forms work on the register before the final complement.
uint32_t crc32(const uint8_t* p, size_t n) { return ~g_crc_step(0xFFFFFFFFu, p, n); }

uint32_t adler32(const uint8_t* p, size_t n) { return g_adler_step(1, p, n); }

}  // namespace zel::sums
