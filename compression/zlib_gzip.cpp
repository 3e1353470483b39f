// zlib and gzip framings: a header, raw DEFLATE, a trailer with the
// checksum of the uncompressed data (Adler-32 big-endian for zlib; CRC-32
// and the length modulo 2^32, little-endian, for gzip). A gzip input may
// hold several members back to back, as `cat a.gz b.gz` makes: each is
// decoded and checked against its own trailer. The last member's length is
// trusted for sizing only when DEFLATE data of the input's size could give
// it.
//
// Relies on: the DEFLATE encoder and decoder, CRC-32 and Adler-32.
#include "compression/zlib_gzip.h"

#include <algorithm>

#include "compression/codec.h"
#include "compression/sums.h"

namespace zel::deflate {

namespace {

using codec::CORRUPT;
using codec::DONE;
using codec::TOO_SMALL;

constexpr int ZLIB_HEADER = 2, ZLIB_TRAILER = 4, GZIP_HEADER = 10, GZIP_TRAILER = 8;
// A gzip length below this is taken as the probe's answer without decoding.
constexpr int64_t TRUSTED_GUESS = int64_t(1) << 24;

int effective(int level) { return level < 1 ? 6 : level; }

uint32_t big_endian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t little_endian(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
void put_little_endian(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Header bytes, raw DEFLATE after them, room for the trailer: the result
// and the size of the whole framed stream; `trailer` fills the trailer
// when everything fits.
template <typename Trailer>
int framed(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n, int level, const uint8_t* header,
           int header_size, int trailer_size, Trailer trailer) {
    const int64_t capacity = dst ? *size : 0;
    const bool header_fits = capacity >= header_size;
    if (header_fits) std::copy(header, header + header_size, dst);
    int64_t inner = std::max<int64_t>(capacity - header_size, 0);
    int result = compress(header_fits ? dst + header_size : nullptr, &inner, src, n, level);
    *size = inner + header_size + trailer_size;
    if (result != DONE) return result;
    if (*size > capacity) return TOO_SMALL;
    trailer(dst + header_size + inner);
    return DONE;
}

// Where the DEFLATE data of the member at `at` start, past its header, or
// -1 when the header is not a gzip header or leaves no room for a trailer.
int64_t member_data(const uint8_t* src, int64_t n, int64_t at) {
    const uint8_t* m = src + at;
    const int64_t left = n - at;
    if (left < GZIP_HEADER + GZIP_TRAILER || m[0] != 0x1F || m[1] != 0x8B || m[2] != 8 || (m[3] & 0xE0)) return -1;
    const int flags = m[3];
    int64_t p = GZIP_HEADER;
    if (flags & 4) {  // FEXTRA
        int64_t extra = m[10] | m[11] << 8;
        if (extra > left - 12) return -1;
        p = 12 + extra;
    }
    for (int field : {8, 16}) {  // FNAME, FCOMMENT: zero-terminated
        if (!(flags & field)) continue;
        while (p < left && m[p]) p++;
        if (p >= left) return -1;
        p++;
    }
    if (flags & 2) {  // FHCRC: the low half of the header's CRC-32
        if (p >= left - 2) return -1;
        if ((sums::crc32(m, size_t(p)) & 0xFFFF) != uint32_t(m[p] | m[p + 1] << 8)) return -1;
        p += 2;
    }
    if (p > left - GZIP_TRAILER) return -1;
    return at + p;
}

}  // namespace

int zlib_compress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n, int level) {
    const int l = effective(level);
    // CM 8, a 32 KB window; FLEVEL from the level, FCHECK making the pair
    // a multiple of 31.
    const uint8_t header[ZLIB_HEADER] = {0x78, uint8_t(l == 1 ? 0x01 : l <= 5 ? 0x5E : l == 6 ? 0x9C : 0xDA)};
    return framed(dst, size, src, n, level, header, ZLIB_HEADER, ZLIB_TRAILER, [&](uint8_t* p) {
        uint32_t sum = sums::adler32(src, size_t(n));
        for (int i = 0; i < 4; i++) p[i] = uint8_t(sum >> (24 - 8 * i));
    });
}

int zlib_decompress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n) {
    if (n < ZLIB_HEADER + ZLIB_TRAILER) return CORRUPT;
    const uint32_t cmf = src[0], flg = src[1];
    // No preset dictionary: none can be given here.
    if ((cmf * 256 + flg) % 31 || (cmf & 15) != 8 || (cmf & 0x80) || (flg & 0x20)) return CORRUPT;
    int result = decompress(dst, size, src + ZLIB_HEADER, n - ZLIB_HEADER - ZLIB_TRAILER);
    if (result != DONE) return result;
    const uint8_t* data = dst ? dst : src;  // no destination: no output either
    if (sums::adler32(data, size_t(*size)) != big_endian(src + n - ZLIB_TRAILER)) return CORRUPT;
    return DONE;
}

int gzip_compress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n, int level) {
    const int l = effective(level);
    // No flags, no time; XFL says fastest (4) or best (2); OS 4.
    const uint8_t header[GZIP_HEADER] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, uint8_t(l == 1 ? 4 : l == 9 ? 2 : 0), 4};
    return framed(dst, size, src, n, level, header, GZIP_HEADER, GZIP_TRAILER, [&](uint8_t* p) {
        put_little_endian(p, sums::crc32(src, size_t(n)));
        put_little_endian(p + 4, uint32_t(n));
    });
}

int gzip_decompress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n) {
    const int64_t first = member_data(src, n, 0);
    if (first < 0) return CORRUPT;
    const int64_t capacity = dst ? *size : 0;
    if (!dst) {
        // The last member's length, as a first guess of the whole: trusted
        // without decoding only while it is small beside the input. A
        // guess of nothing would be taken for the answer: that is counted.
        const int64_t isize = little_endian(src + n - 4);
        if (isize > MOST_EXPANSION * (n - first - GZIP_TRAILER)) return CORRUPT;
        if (isize > 0 && (isize < TRUSTED_GUESS || isize / 32 < n)) {
            *size = isize;
            return TOO_SMALL;
        }
    }
    // Member after member; once the output passes the capacity, the rest is
    // counted without being written, so that the answer is the whole size.
    int64_t total = 0, at = 0;
    for (;;) {
        const int64_t data = member_data(src, n, at);
        if (data < 0) return CORRUPT;
        const int64_t room = std::max<int64_t>(capacity - total, 0);
        int64_t produced = room, used = 0;
        int result = decompress_member(room > 0 ? dst + total : nullptr, &produced, src + data, n - data, &used);
        if (result != DONE && result != TOO_SMALL) {
            *size = total + produced;
            return result;
        }
        const int64_t trailer = data + used;
        if (n - trailer < GZIP_TRAILER || uint32_t(produced) != little_endian(src + trailer + 4)) return CORRUPT;
        if (result == DONE && dst &&
            sums::crc32(dst + total, size_t(produced)) != little_endian(src + trailer))
            return CORRUPT;
        total += produced;
        at = trailer + GZIP_TRAILER;
        if (std::all_of(src + at, src + n, [](uint8_t b) { return b == 0; })) break;
    }
    *size = total;
    return total > capacity ? TOO_SMALL : DONE;
}

}  // namespace zel::deflate
