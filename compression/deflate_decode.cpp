// The DEFLATE decoder over a whole input. Prefix codes are decoded through
// tables: the first 10 bits (8 for distances) of the input index a table
// whose entry says what the code stands for (a literal, a length or a
// distance with its base and extra bits, the end of the block) and how many
// bits it takes, or where a second table for the longer codes starting with
// those bits lies. While the input has 8 bytes left and the destination
// room for the longest match, a fast loop refills a 64-bit bit buffer once
// and decodes a length, its distance and their extra bits (48 bits at
// most), or up to three literals, and copies matches 16 bytes a step; the
// rest goes through the careful loop, which reads past the input's end as
// zeros and counts output beyond the capacity. The decoder refuses what a
// writer cannot have meant: over-subscribed or incomplete code sets (but
// for the two kinds RFC 1951 allows), and input that ends before the final
// block's end; it never reads or writes outside the buffers it is given.
//
// Relies on: the shared DEFLATE tables.
#include <cstring>

#include "compression/deflate.h"
#include "compression/deflate_tables.h"
#include "compression/unaligned.h"

namespace zel::deflate {

namespace {

constexpr int DONE = 0, TOO_SMALL = 1, CORRUPT = 2;
constexpr int MAX_LENGTHS = 288 + 32;  // HLIT and HDIST at their most
constexpr int LIT_BITS = 10, DIST_BITS = 8, MAX_BITS = 15;
// Room the fast loop wants: the longest match, and 16 bytes of spill for
// its copy.
constexpr int64_t FAST_ROOM = MAX_MATCH + 16;

// The fast loop and the tables' readers are inlined whole into the two
// decoders below: one for any x86-64, one for processors with the BMI2
// shifts (a shift by a count in any register), which the bit buffer takes
// at every symbol.
#define HOT [[gnu::always_inline]] inline

using codec::copy16;
using codec::load64;

// Bits least significant first; past the end of the input zero bits are
// supplied, and `overrun` tells when any of them has been consumed.
class BitReader {
public:
    BitReader(const uint8_t* src, int64_t n) : src_(src), n_(n) {}

    // At least 32 bits in the buffer.
    HOT void refill() {
        if (count_ >= 32) return;
        if (pos_ + 8 <= n_) {
            buffer_ |= load64(src_ + pos_) << count_;
            pos_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            buffer_ |= uint64_t(pos_ < n_ ? src_[pos_] : 0) << count_;
            pos_++;
            count_ += 8;
        }
    }
    HOT uint32_t peek() const { return uint32_t(buffer_); }
    HOT void drop(int bits) {
        buffer_ >>= bits;
        count_ -= bits;
    }
    // Up to 16 bits.
    HOT uint32_t get(int bits) {
        refill();
        uint32_t v = uint32_t(buffer_) & ((1u << bits) - 1);
        drop(bits);
        return v;
    }
    int64_t consumed_bits() const { return pos_ * 8 - count_; }
    HOT bool overrun() const { return consumed_bits() > n_ * 8; }
    bool used_up() const { return consumed_bits() >= n_ * 8; }

    // To the next byte boundary; the buffered whole bytes go back to the
    // input. False when bits past the end were consumed.
    bool to_byte_boundary() {
        drop(count_ & 7);
        pos_ -= count_ >> 3;
        buffer_ = 0;
        count_ = 0;
        return pos_ <= n_;
    }
    int64_t left() const { return n_ - pos_; }
    const uint8_t* at() const { return src_ + pos_; }
    void skip(int64_t bytes) { pos_ += bytes; }

    // The fast loop works on these directly.
    const uint8_t* src_;
    int64_t n_, pos_ = 0;
    uint64_t buffer_ = 0;
    int count_ = 0;
};

// A table entry: bits 0-7 the bits it takes, 8-11 its extra bits, 12-15
// its kind, 16-31 its value (a literal, a base, a second table's start).
// A second table's link takes the first table's bits; its value is where
// the second table starts and its extra field how many bits index it.
enum Kind : uint32_t { LITERAL = 0, BASE = 1, END = 2, LINK = 3, NO_CODE = 4 };

constexpr uint32_t entry(Kind kind, uint32_t value, int extra, int bits) {
    return value << 16 | uint32_t(kind) << 12 | uint32_t(extra) << 8 | uint32_t(bits);
}
HOT int bits_of(uint32_t e) { return int(e & 0xFF); }
HOT int extra_of(uint32_t e) { return int(e >> 8 & 15); }
HOT Kind kind_of(uint32_t e) { return Kind(e >> 12 & 15); }
HOT uint32_t value_of(uint32_t e) { return e >> 16; }

// What a literal/length symbol stands for: reserved symbols 286 and 287
// are no code.
uint32_t litlen_meaning(int s) {
    if (s < END_OF_BLOCK) return entry(LITERAL, uint32_t(s), 0, 0);
    if (s == END_OF_BLOCK) return entry(END, 0, 0, 0);
    s -= END_OF_BLOCK + 1;
    if (s >= 29) return entry(NO_CODE, 0, 0, 0);
    return entry(BASE, LENGTH_BASE[s], LENGTH_EXTRA[s], 0);
}

// Distance codes 30 and 31 are no code.
uint32_t distance_meaning(int s) {
    if (s >= DIST_CODES) return entry(NO_CODE, 0, 0, 0);
    return entry(BASE, DIST_BASE[s], DIST_EXTRA[s], 0);
}

uint32_t reversed(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; i++, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

// A canonical prefix code as tables. A complete code of up to 320 symbols
// needs fewer than 1,600 entries in second tables.
template <int ROOT>
struct Code {
    static constexpr int SECOND = 2048;
    uint32_t table[(1 << ROOT) + SECOND];

    // False for an over-subscribed set, and for an incomplete one other
    // than a single code of length 1 or no codes at all (which RFC 1951
    // allows for distances, and which decodes nothing).
    bool build(const uint8_t* lengths, int n, uint32_t (*meaning_of)(int)) {
        uint16_t count[MAX_BITS + 1] = {};
        for (int s = 0; s < n; s++) count[lengths[s]]++;
        const int used = n - count[0];
        count[0] = 0;
        int left = 1;
        for (int len = 1; len <= MAX_BITS; len++) {
            left = 2 * left - count[len];
            if (left < 0) return false;
        }
        if (left > 0 && used > 0 && !(used == 1 && count[1] == 1)) return false;
        // Symbols in code order: by length, then by symbol.
        uint16_t offset[MAX_BITS + 2];
        offset[1] = 0;
        for (int len = 1; len <= MAX_BITS; len++) offset[len + 1] = uint16_t(offset[len] + count[len]);
        uint16_t sorted[MAX_LENGTHS];
        for (int s = 0; s < n; s++)
            if (lengths[s]) sorted[offset[lengths[s]]++] = uint16_t(s);
        // The canonical codes, in the same order.
        uint16_t codes[MAX_LENGTHS];
        uint8_t code_length[MAX_LENGTHS];
        uint32_t code = 0;
        for (int len = 1, index = 0; len <= MAX_BITS; len++, code <<= 1)
            for (int k = 0; k < count[len]; k++, code++, index++) {
                codes[index] = uint16_t(code);
                code_length[index] = uint8_t(len);
            }
        for (uint32_t& e : table) e = entry(NO_CODE, 0, 0, 0);
        int second = 1 << ROOT, prefix = -1, second_start = 0, second_bits = 0;
        for (int index = 0; index < used; index++) {
            const int len = code_length[index];
            const uint32_t r = reversed(codes[index], len);
            const uint32_t meaning = meaning_of(sorted[index]);
            if (len <= ROOT) {
                for (uint32_t i = r; i < (1u << ROOT); i += 1u << len) table[i] = meaning | uint32_t(len);
                continue;
            }
            if (int(r & ((1u << ROOT) - 1)) != prefix) {
                // A new second table, as wide as the longest code that
                // shares these first bits: in code order they follow this
                // one, the longest last.
                prefix = int(r & ((1u << ROOT) - 1));
                const int first = codes[index] >> (len - ROOT);
                int last = index;
                while (last + 1 < used && codes[last + 1] >> (code_length[last + 1] - ROOT) == first) last++;
                second_start = second;
                second_bits = code_length[last] - ROOT;
                second += 1 << second_bits;
                if (second > int(sizeof table / sizeof table[0])) return false;
                table[prefix] = entry(LINK, uint32_t(second_start), second_bits, ROOT);
            }
            const int rest = len - ROOT;
            for (uint32_t i = r >> ROOT; i < (1u << second_bits); i += 1u << rest)
                table[second_start + int(i)] = meaning | uint32_t(rest);
        }
        return true;
    }

    // The entry of the code at the front of `bits` (at least 15 of them),
    // with the bits it takes in both tables.
    HOT uint32_t lookup(uint64_t bits, int* taken) const {
        uint32_t e = table[bits & ((1u << ROOT) - 1)];
        if (kind_of(e) != LINK) [[likely]] {
            *taken = bits_of(e);
            return e;
        }
        uint32_t e2 = table[value_of(e) + ((bits >> ROOT) & ((1u << extra_of(e)) - 1))];
        *taken = ROOT + bits_of(e2);
        return e2;
    }

    // The next symbol's entry from the careful reader, its bits dropped
    // (none for no code).
    HOT uint32_t decode(BitReader& in) const {
        in.refill();
        int taken;
        uint32_t e = lookup(in.buffer_, &taken);
        if (kind_of(e) != NO_CODE) in.drop(taken);
        return e;
    }
};

using LitCode = Code<LIT_BITS>;
using DistCode = Code<DIST_BITS>;

struct FixedCodes {
    LitCode lit;
    DistCode dist;
    FixedCodes() {
        uint8_t lengths[288];
        for (int s = 0; s < 288; s++) lengths[s] = uint8_t(fixed_length(s));
        lit.build(lengths, 288, litlen_meaning);
        std::memset(lengths, 5, 32);
        dist.build(lengths, 32, distance_meaning);
    }
};
const FixedCodes FIXED;

// The output: bytes past the capacity are counted, not written.
struct Output {
    uint8_t* dst;
    int64_t capacity, count = 0;

    HOT void put(uint8_t b) {
        if (count < capacity) dst[count] = b;
        count++;
    }
    HOT void copy(int64_t distance, int length) {
        if (count + length + 8 <= capacity) {
            // Eight bytes a step while the source lies eight or more back;
            // the few bytes written past the match lie within the
            // capacity and are written over by what follows.
            uint8_t* to = dst + count;
            const uint8_t* from = to - distance;
            if (distance >= 8) {
                for (int i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
            } else {
                for (int i = 0; i < length; i++) to[i] = from[i];
            }
            count += length;
            return;
        }
        if (count >= capacity) {  // measuring, or past the capacity: counted only
            count += length;
            return;
        }
        for (int i = 0; i < length; i++, count++)
            if (count < capacity) dst[count] = dst[count - distance];
    }
    void bytes(const uint8_t* p, int64_t n) {
        if (count < capacity) {
            int64_t room = capacity - count;
            std::memcpy(dst + count, p, size_t(n < room ? n : room));
        }
        count += n;
    }
};

// A match `distance` back, 16 bytes a step, up to 15 bytes written past its
// end. A source closer than 16 bytes is first laid out bytewise over 16
// bytes; the pattern then repeats at a multiple of the distance that is 16
// or more back.
HOT void wide_match(uint8_t* to, int64_t distance, int length) {
    if (distance >= 16) {
        const uint8_t* from = to - distance;
        copy16(to, from);
        for (int k = 16; k < length; k += 16) copy16(to + k, from + k);
        return;
    }
    for (int i = 0; i < 16; i++) to[i] = to[i - distance];
    const int64_t back = distance * ((15 + distance) / distance);
    for (int k = 16; k < length; k += 16) copy16(to + k, to + k - back);
}

int stored_block(BitReader& in, Output& out) {
    if (!in.to_byte_boundary() || in.left() < 4) return CORRUPT;
    const uint8_t* p = in.at();
    // NLEN is not compared: writers that get it wrong exist, and LEN alone
    // says where the block ends.
    int64_t length = p[0] | p[1] << 8;
    in.skip(4);
    if (length > in.left()) return STORED_PAST_END;
    out.bytes(in.at(), length);
    in.skip(length);
    return DONE;
}

// The fast loop: while the input has 8 bytes left at every refill and the
// destination room for a whole match (or, measuring, there is no
// destination). Answers DONE at the end of the block, -1 when the careful
// loop must go on, or a fault.
template <bool WRITES>
HOT int fast_block(BitReader& in, Output& out, const LitCode& lit, const DistCode& dist) {
    const uint8_t* const src = in.src_;
    const int64_t refill_limit = in.n_ - 8;
    int64_t pos = in.pos_;
    uint64_t buffer = in.buffer_;
    int count = in.count_;
    int64_t produced = out.count;
    uint8_t* const dst = out.dst;
    const int64_t room_limit = WRITES ? out.capacity - FAST_ROOM : INT64_MAX;
    int result = -1;
    auto refill = [&]() __attribute__((always_inline)) {
        buffer |= load64(src + pos) << count;
        pos += (63 - count) >> 3;
        count |= 56;
    };
    auto take = [&](int bits) __attribute__((always_inline)) {
        buffer >>= bits;
        count -= bits;
    };
    while (pos <= refill_limit && produced <= room_limit) {
        refill();
        int taken;
        uint32_t e = lit.lookup(buffer, &taken);
        // Up to three literals to a refill (15 bits each).
        if (kind_of(e) == LITERAL) {
            take(taken);
            if constexpr (WRITES) dst[produced] = uint8_t(value_of(e));
            produced++;
            e = lit.lookup(buffer, &taken);
            if (kind_of(e) != LITERAL) continue;
            take(taken);
            if constexpr (WRITES) dst[produced] = uint8_t(value_of(e));
            produced++;
            e = lit.lookup(buffer, &taken);
            if (kind_of(e) != LITERAL) continue;
            take(taken);
            if constexpr (WRITES) dst[produced] = uint8_t(value_of(e));
            produced++;
            continue;
        }
        if (kind_of(e) != BASE) [[unlikely]] {
            if (kind_of(e) == END) {
                take(taken);
                result = DONE;
            } else {
                result = CORRUPT;
            }
            break;
        }
        take(taken);
        const int length = int(value_of(e)) + int(buffer & ((1u << extra_of(e)) - 1));
        take(extra_of(e));
        e = dist.lookup(buffer, &taken);
        if (kind_of(e) != BASE) [[unlikely]] {
            result = CORRUPT;
            break;
        }
        take(taken);
        const int64_t distance = int64_t(value_of(e)) + int64_t(buffer & ((1u << extra_of(e)) - 1));
        take(extra_of(e));
        if (distance > produced) [[unlikely]] {
            result = DISTANCE_TOO_FAR;
            break;
        }
        if constexpr (WRITES) wide_match(dst + produced, distance, length);
        produced += length;
    }
    in.pos_ = pos;
    in.buffer_ = buffer;
    in.count_ = count;
    out.count = produced;
    return result;
}

template <bool WRITES>
HOT int coded_block(BitReader& in, Output& out, const LitCode& lit, const DistCode& dist) {
    for (;;) {
        int fast = fast_block<WRITES>(in, out, lit, dist);
        if (fast == DONE) return in.overrun() ? CORRUPT : DONE;
        if (fast != -1) return fast;
        // One symbol the careful way, then the fast loop again when it can.
        uint32_t e = lit.decode(in);
        Kind kind = kind_of(e);
        if (kind == LITERAL) {
            out.put(uint8_t(value_of(e)));
        } else if (kind == END) {
            return in.overrun() ? CORRUPT : DONE;
        } else if (kind == BASE) {
            int length = int(value_of(e)) + int(in.get(extra_of(e)));
            uint32_t d = dist.decode(in);
            if (kind_of(d) != BASE) return CORRUPT;
            int64_t distance = int64_t(value_of(d)) + in.get(extra_of(d));
            if (in.overrun()) return CORRUPT;
            if (distance > out.count) return DISTANCE_TOO_FAR;
            out.copy(distance, length);
        } else {
            return CORRUPT;
        }
        if (in.overrun()) return CORRUPT;
    }
}

struct Tables {
    LitCode lit;
    DistCode dist;
};

template <bool WRITES>
HOT int dynamic_block(BitReader& in, Output& out, Tables& t) {
    const int hlit = int(in.get(5)) + 257, hdist = int(in.get(5)) + 1, hclen = int(in.get(4)) + 4;
    uint8_t lengths[MAX_LENGTHS] = {};
    for (int i = 0; i < hclen; i++) lengths[CODELEN_ORDER[i]] = uint8_t(in.get(3));
    LitCode& code_lengths = t.lit;
    if (!code_lengths.build(lengths, CODELEN_CODES, [](int s) { return entry(LITERAL, uint32_t(s), 0, 0); }))
        return CORRUPT;
    uint8_t read[MAX_LENGTHS];
    for (int i = 0; i < hlit + hdist;) {
        uint32_t e = code_lengths.decode(in);
        if (kind_of(e) == NO_CODE) return CORRUPT;
        int s = int(value_of(e));
        if (s < 16) {
            read[i++] = uint8_t(s);
        } else {
            uint8_t value = 0;
            int repeat;
            if (s == 16) {
                if (i == 0) return CORRUPT;
                value = read[i - 1];
                repeat = 3 + int(in.get(2));
            } else if (s == 17) {
                repeat = 3 + int(in.get(3));
            } else {
                repeat = 11 + int(in.get(7));
            }
            if (i + repeat > hlit + hdist) return CORRUPT;
            std::memset(read + i, value, size_t(repeat));
            i += repeat;
        }
        if (in.overrun()) return CORRUPT;
    }
    // A block without an end-of-block code could never end.
    if (!read[END_OF_BLOCK]) return CORRUPT;
    if (!t.lit.build(read, hlit, litlen_meaning) || !t.dist.build(read + hlit, hdist, distance_meaning))
        return CORRUPT;
    return coded_block<WRITES>(in, out, t.lit, t.dist);
}

template <bool WRITES>
HOT int blocks(BitReader& in, Output& out, Tables& t) {
    for (bool final = false; !final;) {
        // Input used up before the final block ended: cut short.
        if (in.used_up()) return CORRUPT;
        final = in.get(1);
        int type = int(in.get(2));
        int result = type == 0 ? stored_block(in, out)
                     : type == 1 ? coded_block<WRITES>(in, out, FIXED.lit, FIXED.dist)
                     : type == 2 ? dynamic_block<WRITES>(in, out, t)
                                 : RESERVED_BLOCK;
        if (result != DONE) return result;
    }
    return DONE;
}

int decode(BitReader& in, Output& out, Tables& t) {
    return out.capacity > 0 ? blocks<true>(in, out, t) : blocks<false>(in, out, t);
}

#if defined(__x86_64__)
__attribute__((target("bmi2"))) int decode_bmi2(BitReader& in, Output& out, Tables& t) {
    return out.capacity > 0 ? blocks<true>(in, out, t) : blocks<false>(in, out, t);
}
const bool g_bmi2 = __builtin_cpu_supports("bmi2");
#endif

}  // namespace

int decompress_member(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n, int64_t* used) {
    Output out{dst, dst ? *size : 0};
    BitReader in(src, n);
    Tables tables;
#if defined(__x86_64__)
    int result = g_bmi2 ? decode_bmi2(in, out, tables) : decode(in, out, tables);
#else
    int result = decode(in, out, tables);
#endif
    *size = out.count;
    if (result != DONE) return result;
    if (used) *used = (in.consumed_bits() + 7) / 8;
    return out.count > out.capacity ? TOO_SMALL : DONE;
}

int decompress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n) {
    return decompress_member(dst, size, src, n, nullptr);
}

}  // namespace zel::deflate
