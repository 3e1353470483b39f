// The zstd decoder: one frame walker run in four modes. Writing fills the
// destination (or a destination that grows, block by block); sizing adds up
// the content sizes frames declare (walking their block headers only) and
// counts the others; estimating walks every frame's block headers only, for
// a first capacity; counting decodes every frame and writes nothing. All
// positions and sizes are 64-bit; a bad input of any shape ends in the
// corrupt code.
//
// Speed: the Huffman streams of a literals section are decoded four at a
// time into a buffer of the call's work record, and sequences are executed
// as they are decoded, literals and matches copied 16 bytes a step where the
// destination has room past the copy (the bytes written past it are written
// over by what follows). Bits are read backward through a 64-bit word that is
// refilled whole while eight bytes of the stream are left.
#include <cstring>

#include "compression/codec.h"
#include "compression/unaligned.h"
#include "compression/xxhash64.h"
#include "compression/zstd.h"
#include "compression/zstd_tables.h"

namespace zel::zstd {

namespace {

using codec::CORRUPT;
using codec::DONE;
using codec::TOO_SMALL;

constexpr uint32_t FRAME_MAGIC = 0xFD2FB528;
constexpr uint32_t SKIPPABLE_MAGIC = 0x184D2A50;  // to 0x184D2A5F
constexpr int64_t BLOCK_MAX = 128 * 1024;
constexpr int64_t UNLIMITED = INT64_MAX;
// The largest content size a frame may declare: far beyond any output a
// series holds (a total past that limit is answered as a size too large to
// hold, which the native reports as no memory), yet leaving sums of many
// frames far from overflowing.
constexpr uint64_t CONTENT_MAX = uint64_t(1) << 50;
// Totals the sizes frames declare may reach before they are checked by
// counting: below 16 MB and below 32 times the input.
constexpr int64_t TRUSTED_TOTAL = int64_t(1) << 24;
// Room a wide copy may use past its end, in the destination and in the
// literals it reads.
constexpr int64_t WILD = 32;
// The first capacity of a growing destination when the frames' headers are
// not trusted: at most this many times the input (and at least 1 MB).
constexpr int64_t FIRST_RATIO = 32, FIRST_LEAST = int64_t(1) << 20;

constexpr int LL_MAX_LOG = 9, OF_MAX_LOG = 8, ML_MAX_LOG = 9;
constexpr int LL_MAX_CODE = 35, ML_MAX_CODE = 52, OF_MAX_CODE = 31;
constexpr int HUF_MAX_BITS = 12;

enum Mode { WRITE, SIZE, ESTIMATE, COUNT };

struct Fail {
    int code;
};

[[noreturn]] void fail(int code = CORRUPT) { throw Fail{code}; }

// The walker's hot parts are inlined whole into the two runs below: one for
// any x86-64, one for processors with the BMI2 shifts, which take a shift
// count in any register (bit reading shifts by a variable count at every
// step).
#define HOT [[gnu::always_inline]] inline

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le24(const uint8_t* p) { return le16(p) | uint32_t(p[2]) << 16; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

using codec::copy16;
using codec::load64;

int high_bit(uint64_t x) { return 63 - __builtin_clzll(x); }

// ---- Bit streams ---------------------------------------------------------------------------

// A forward stream, least significant bit first (FSE table descriptions).
// Bits past the end read as zeros; the caller checks how many it used.
struct ForwardBits {
    const uint8_t* p;
    int64_t len;
    int64_t bit = 0;

    uint32_t peek(int n) const {
        uint64_t v = 0;
        int64_t byte = bit >> 3;
        for (int i = 0; i < 5; i++)
            if (byte + i < len) v |= uint64_t(p[byte + i]) << (8 * i);
        return uint32_t(v >> (bit & 7)) & ((1u << n) - 1);
    }
    void skip(int n) { bit += n; }
    int64_t bytes_used() const { return (bit + 7) >> 3; }
};

// A backward stream (Huffman streams, FSE-coded weights and sequences),
// read from its end, behind the padding bit of its last byte, through a
// 64-bit word: `consumed` counts its bits used from the top. Once `at`
// reaches the start the word holds the stream's first bytes; a stream
// shorter than 8 bytes sits at the top of the word, zeros below it, and
// `full` is the count of consumed bits at its first bit. Reading past the
// start gives zeros or garbage; `overrun` tells, and callers treat it as
// corrupt before any value read so is used.
struct BackBits {
    const uint8_t* start;
    const uint8_t* at;
    uint64_t word;
    uint32_t consumed, full;

    HOT BackBits(const uint8_t* data, int64_t n) : start(data) {
        if (n < 1 || data[n - 1] == 0) fail();
        consumed = uint32_t(8 - high_bit(data[n - 1]));
        if (n >= 8) {
            at = data + n - 8;
            word = load64(at);
            full = 64;
        } else {
            at = data;
            word = 0;
            for (int64_t i = 0; i < n; i++) word |= uint64_t(data[i]) << (8 * (i + 8 - n));
            full = uint32_t(8 * n);
        }
    }
    // At least 57 bits while 8 bytes of the stream are left before the word.
    HOT void reload() {
        if (at - start >= 8) {
            at -= consumed >> 3;
            consumed &= 7;
        } else if (at == start) {
            return;
        } else {
            int64_t back = consumed >> 3;
            if (back > at - start) back = at - start;
            at -= back;
            consumed -= uint32_t(8 * back);
        }
        word = load64(at);
    }
    // n (0 to 31) bits.
    HOT uint64_t read(uint32_t n) {
        uint64_t v = (word << (consumed & 63)) >> 1 >> (63 - n);
        consumed += n;
        return v;
    }
    // The next n (1 to 12) bits, not used yet.
    HOT uint32_t peek(uint32_t n) const { return uint32_t((word << (consumed & 63)) >> (64 - n)); }
    HOT bool overrun() const { return at == start && consumed > full; }
    HOT bool used_up() const { return at == start && consumed == full; }
};

// ---- FSE tables ----------------------------------------------------------------------------

struct FseEntry {
    uint16_t baseline;
    uint8_t symbol;
    uint8_t bits;
};

struct FseTable {
    int log = 0;
    FseEntry entries[1 << 9];
};

// Symbol spreading and state baselines from normalized counts (-1: a
// probability below one).
void build_fse(FseTable& t, const int16_t* norm, int symbols, int log) {
    int size = 1 << log, high = size - 1;
    uint16_t next[256];
    for (int s = 0; s < symbols; s++) {
        if (norm[s] == -1) {
            t.entries[high--].symbol = uint8_t(s);
            next[s] = 1;
        } else {
            next[s] = uint16_t(norm[s]);
        }
    }
    int step = (size >> 1) + (size >> 3) + 3, mask = size - 1, pos = 0;
    for (int s = 0; s < symbols; s++)
        for (int i = 0; i < norm[s]; i++) {
            t.entries[pos].symbol = uint8_t(s);
            do pos = (pos + step) & mask;
            while (pos > high);
        }
    if (pos != 0) fail();
    for (int u = 0; u < size; u++) {
        int s = t.entries[u].symbol;
        int state = next[s]++;
        int bits = log - high_bit(uint64_t(state));
        t.entries[u].bits = uint8_t(bits);
        t.entries[u].baseline = uint16_t((state << bits) - size);
    }
    t.log = log;
}

// An FSE table description: answers the bytes it took.
int64_t read_fse(FseTable& t, const uint8_t* p, int64_t len, int max_symbol, int max_log) {
    ForwardBits in{p, len};
    int log = int(in.peek(4)) + 5;
    in.skip(4);
    if (log > max_log) fail();
    int16_t norm[256] = {};
    int remaining = (1 << log) + 1, threshold = 1 << log, bits = log + 1, symbol = 0;
    bool zero_before = false;
    while (remaining > 1 && symbol <= max_symbol) {
        if (zero_before) {
            int repeat;
            do {
                repeat = int(in.peek(2));
                in.skip(2);
                symbol += repeat;
                if (in.bit > len * 8) fail();
            } while (repeat == 3);
            if (symbol > max_symbol) break;
        }
        int max = (2 * threshold - 1) - remaining;
        int count;
        uint32_t low = in.peek(bits - 1);
        if (int(low & uint32_t(threshold - 1)) < max) {
            count = int(low & uint32_t(threshold - 1));
            in.skip(bits - 1);
        } else {
            count = int(in.peek(bits) & uint32_t(2 * threshold - 1));
            if (count >= threshold) count -= max;
            in.skip(bits);
        }
        count--;
        remaining -= count < 0 ? -count : count;
        norm[symbol++] = int16_t(count);
        zero_before = count == 0;
        while (remaining < threshold) {
            bits--;
            threshold >>= 1;
        }
    }
    if (remaining != 1 || symbol > max_symbol + 1 || in.bytes_used() > len) fail();
    build_fse(t, norm, symbol, log);
    return in.bytes_used();
}

// A sequence table: per state, the next state's baseline and bits, and the
// value its symbol stands for (a baseline and extra bits).
struct SeqEntry {
    uint32_t base;
    uint16_t next;
    uint8_t bits;
    uint8_t extra;
};

struct SeqTable {
    int log = 0;
    bool present = false;
    SeqEntry entries[1 << 9];
};

enum Kind { LITERAL_LENGTHS, OFFSETS, MATCH_LENGTHS };

SeqEntry value_of(Kind kind, int symbol) {
    switch (kind) {
        case LITERAL_LENGTHS: return {LL_BASE[symbol], 0, 0, LL_BITS[symbol]};
        case MATCH_LENGTHS: return {ML_BASE[symbol], 0, 0, ML_BITS[symbol]};
        default: return {uint32_t(1) << symbol, 0, 0, uint8_t(symbol)};
    }
}

void to_sequence_table(SeqTable& s, const FseTable& t, Kind kind) {
    for (int u = 0; u < (1 << t.log); u++) {
        SeqEntry e = value_of(kind, t.entries[u].symbol);
        e.next = t.entries[u].baseline;
        e.bits = t.entries[u].bits;
        s.entries[u] = e;
    }
    s.log = t.log;
    s.present = true;
}

// ---- Huffman tables ------------------------------------------------------------------------

// Per value of the next max_bits bits: the symbol (low byte) and the
// code's length (high byte).
struct HufTable {
    uint32_t max_bits = 0;
    bool present = false;
    uint16_t entries[1 << HUF_MAX_BITS];
};

// The work record of one call: everything the decoder needs besides the
// input and the destination.
struct Work {
    SeqTable ll, of, ml;
    FseTable scratch;  // a table being read, predefined tables and the Huffman weights' table
    HufTable huf;
    uint64_t rep[3];
    // The literals of a block being decoded, and room for a wide copy's
    // reading past them.
    uint8_t literals[BLOCK_MAX + WILD];
};

// A Huffman tree description: answers the bytes it took.
int64_t read_huffman(Work& w, const uint8_t* p, int64_t len) {
    if (len < 1) fail();
    uint8_t weights[260] = {};
    int count = 0;
    int64_t used;
    int header = p[0];
    if (header < 128) {
        // FSE-coded weights, two interleaved states; the stream ends when a
        // state's update would read past its start.
        used = 1 + header;
        if (header == 0 || used > len) fail();
        int64_t table_bytes = read_fse(w.scratch, p + 1, header, 12, 6);
        if (table_bytes >= header) fail();
        BackBits in(p + 1 + table_bytes, header - table_bytes);
        const FseTable& t = w.scratch;
        uint32_t log = uint32_t(t.log);
        uint32_t s1 = uint32_t(in.read(log));
        in.reload();
        uint32_t s2 = uint32_t(in.read(log));
        if (in.overrun()) fail();
        for (;;) {
            if (count > 253) fail();
            in.reload();
            weights[count++] = t.entries[s1].symbol;
            s1 = t.entries[s1].baseline + uint32_t(in.read(t.entries[s1].bits));
            if (in.overrun()) {
                weights[count++] = t.entries[s2].symbol;
                break;
            }
            weights[count++] = t.entries[s2].symbol;
            s2 = t.entries[s2].baseline + uint32_t(in.read(t.entries[s2].bits));
            if (in.overrun()) {
                weights[count++] = t.entries[s1].symbol;
                break;
            }
        }
        if (count > 255) fail();
    } else {
        count = header - 127;
        used = 1 + (count + 1) / 2;
        if (used > len) fail();
        for (int i = 0; i < count; i++) weights[i] = uint8_t(i & 1 ? p[1 + i / 2] & 15 : p[1 + i / 2] >> 4);
    }
    uint64_t sum = 0;
    for (int i = 0; i < count; i++) {
        if (weights[i] > HUF_MAX_BITS) fail();
        if (weights[i]) sum += uint64_t(1) << (weights[i] - 1);
    }
    if (sum == 0) fail();
    int max_bits = high_bit(sum) + 1;
    uint64_t left = (uint64_t(1) << max_bits) - sum;
    if (max_bits > HUF_MAX_BITS || (left & (left - 1)) != 0) fail();
    weights[count++] = uint8_t(high_bit(left) + 1);
    HufTable& h = w.huf;
    int pos = 0;
    for (int weight = 1; weight <= max_bits; weight++)
        for (int s = 0; s < count; s++)
            if (weights[s] == weight) {
                int span = 1 << (weight - 1);
                uint16_t entry = uint16_t(s | (max_bits + 1 - weight) << 8);
                for (int i = 0; i < span; i++) h.entries[pos + i] = entry;
                pos += span;
            }
    h.max_bits = uint32_t(max_bits);
    h.present = true;
    return used;
}

// The symbols of one stream after its fast part: one at a time, each
// checked against the stream's start; the stream must end exactly on its
// padding bit.
HOT void finish_stream(const HufTable& h, BackBits& in, uint8_t* out, uint8_t* end) {
    const uint32_t max_bits = h.max_bits;
    for (; out < end; out++) {
        in.reload();
        uint16_t e = h.entries[in.peek(max_bits)];
        in.consumed += e >> 8;
        if (in.overrun()) fail();
        *out = uint8_t(e);
    }
    if (!in.used_up()) fail();
}

// One Huffman stream of `n` symbols into `out`.
HOT void decode_stream(const HufTable& h, const uint8_t* p, int64_t len, uint8_t* out, int64_t n) {
    BackBits in(p, len);
    const uint32_t max_bits = h.max_bits;
    uint8_t* end = out + n;
    // Four symbols of at most 12 bits to a refill of at least 57.
    while (end - out >= 4 && in.at - in.start >= 8) {
        in.reload();
        for (int k = 0; k < 4; k++) {
            uint16_t e = h.entries[in.peek(max_bits)];
            in.consumed += e >> 8;
            out[k] = uint8_t(e);
        }
        out += 4;
    }
    finish_stream(h, in, out, end);
}

// Four streams of a quarter each (the last takes the rest), interleaved
// while every one has eight bytes left.
HOT void decode_four(const HufTable& h, const uint8_t* p, const int64_t sizes[4], uint8_t* out, int64_t regen) {
    const int64_t quarter = (regen + 3) / 4;
    BackBits in[4] = {BackBits(p, sizes[0]), BackBits(p + sizes[0], sizes[1]),
                      BackBits(p + sizes[0] + sizes[1], sizes[2]),
                      BackBits(p + sizes[0] + sizes[1] + sizes[2], sizes[3])};
    uint8_t* o[4] = {out, out + quarter, out + 2 * quarter, out + 3 * quarter};
    uint8_t* const last_end = out + regen;
    const uint32_t max_bits = h.max_bits;
    const uint16_t* table = h.entries;
    // The last stream is the shortest: while it has four symbols to go, so
    // have the others.
    while (last_end - o[3] >= 4 && in[0].at - in[0].start >= 8 && in[1].at - in[1].start >= 8 &&
           in[2].at - in[2].start >= 8 && in[3].at - in[3].start >= 8) {
        for (auto& s : in) s.reload();
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 4; i++) {
                uint16_t e = table[in[i].peek(max_bits)];
                in[i].consumed += e >> 8;
                o[i][k] = uint8_t(e);
            }
        for (auto& q : o) q += 4;
    }
    for (int i = 0; i < 4; i++) finish_stream(h, in[i], o[i], i < 3 ? out + (i + 1) * quarter : last_end);
}

// ---- Copies --------------------------------------------------------------------------------

// `length` bytes from `from` to `to`, 16 a step: up to 15 bytes past the
// end are written, and read past the source's end.
HOT void wide_copy(uint8_t* to, const uint8_t* from, int64_t length) {
    copy16(to, from);
    for (int64_t k = 16; k < length; k += 16) copy16(to + k, from + k);
}

// A match `offset` back, 16 bytes a step, up to 15 bytes written past its
// end. A source closer than 16 bytes is first laid out bytewise over 16
// bytes; the pattern then repeats at a multiple of the offset that is 16
// or more back.
HOT void wide_match(uint8_t* to, int64_t offset, int64_t length) {
    if (offset >= 16) {
        wide_copy(to, to - offset, length);
        return;
    }
    for (int i = 0; i < 16; i++) to[i] = to[i - offset];
    const int64_t back = offset * ((15 + offset) / offset);
    for (int64_t k = 16; k < length; k += 16) copy16(to + k, to + k - back);
}

// ---- Frames --------------------------------------------------------------------------------

struct Walker {
    Work& w;
    Mode mode;
    uint8_t* dst;
    int64_t cap;
    const uint8_t* src;
    int64_t n;
    codec::Grower* grower = nullptr;  // a destination that grows
    int64_t pos = 0;             // output position (bytes produced or counted)
    bool from_header = false;    // some frame's size was taken from its header

    // Frame state.
    int64_t frame_start = 0, limit = 0, window = 0, block_max = 0;
    int64_t block_limit = 0;     // the least of the limit and the block's most
    bool declared = false, writing = false;
    xxhash64::State sum{0};

    // Output that will not fit: too small only while writing a frame that
    // declared no size, else corrupt.
    [[noreturn]] void overflow() const { fail(writing && !declared ? TOO_SMALL : CORRUPT); }

    // `count` more bytes pass the block's limit: past the output's limit
    // they overflow; within it they make the block too long.
    [[noreturn]] void too_long(int64_t count) const {
        if (count > limit - pos) overflow();
        fail();
    }

    // Room for `count` more bytes and a wide copy's spill, in a destination
    // that grows: geometrically, never past the frame's limit and its spill.
    HOT void room(int64_t count) {
        if (!grower || cap - pos >= count + WILD) return;
        int64_t wanted = pos + count + WILD;
        int64_t grown = cap < wanted / 2 ? wanted : cap * 2;
        if (limit != UNLIMITED && grown > limit + WILD) grown = limit + WILD;
        if (grown > grower->most) grown = grower->most;
        // The spill is only wanted: without it the copies go the careful
        // way, and an output just below the most still fits.
        if (grown < wanted - WILD) grown = wanted - WILD;
        if (grown > cap) dst = grower->grow(grower, pos, grown, &cap);
    }

    HOT void walk() {
        int64_t at = 0;
        while (at < n) at = frame(at);
    }

    HOT int64_t frame(int64_t at) {
        if (n - at < 4) fail();
        uint32_t magic = le32(src + at);
        if ((magic & 0xFFFFFFF0u) == SKIPPABLE_MAGIC) {
            if (n - at < 8) fail();
            uint32_t length = le32(src + at + 4);
            if (length >= 0x80000000u || int64_t(length) > n - at - 8) fail();
            return at + 8 + length;
        }
        if (magic != FRAME_MAGIC || n - at < 5) fail();
        int64_t p = at + 4;
        uint8_t fhd = src[p++];
        int size_flag = fhd >> 6, dict_flag = fhd & 3;
        bool single = fhd & 0x20, checksum = fhd & 4;
        if (fhd & 8) fail();
        int size_bytes = size_flag == 0 ? (single ? 1 : 0) : 1 << size_flag;
        int dict_bytes = dict_flag == 3 ? 4 : dict_flag;
        int64_t header = (single ? 0 : 1) + dict_bytes + size_bytes;
        if (header > n - p) fail();
        window = UNLIMITED;
        if (!single) {
            int exponent = src[p] >> 3, mantissa = src[p] & 7;
            p++;
            if (exponent > 21) fail();
            if (exponent < 21) {
                int64_t base = int64_t(1) << (10 + exponent);
                window = base + base / 8 * mantissa;
            }
        }
        uint64_t dict = 0;
        for (int i = 0; i < dict_bytes; i++) dict |= uint64_t(src[p + i]) << (8 * i);
        p += dict_bytes;
        if (dict != 0) fail();
        declared = size_bytes > 0;
        int64_t content = -1;
        if (declared) {
            uint64_t v = 0;
            for (int i = 0; i < size_bytes; i++) v |= uint64_t(src[p + i]) << (8 * i);
            if (size_bytes == 2) v += 256;
            if (v >= CONTENT_MAX) fail();
            content = int64_t(v);
            p += size_bytes;
        }
        block_max = BLOCK_MAX;
        if (single) {
            if (content < block_max) block_max = content;
        } else if (window < block_max) {
            block_max = window;
        }
        bool skim = (mode == SIZE && declared) || mode == ESTIMATE;
        writing = mode == WRITE;
        int64_t room_left = writing && !grower ? cap : UNLIMITED;
        frame_start = pos;
        if (declared) {
            if (!skim && content > room_left - pos) fail(writing ? TOO_SMALL : CORRUPT);
            limit = pos + content;
        } else {
            limit = room_left;
        }
        w.rep[0] = 1, w.rep[1] = 4, w.rep[2] = 8;
        w.ll.present = w.of.present = w.ml.present = w.huf.present = false;
        const bool hashing = checksum && writing;
        if (hashing) sum = xxhash64::State();

        int64_t counted = 0;
        for (bool last = false; !last;) {
            if (n - p < 3) fail();
            uint32_t bh = le24(src + p);
            p += 3;
            last = bh & 1;
            int type = bh >> 1 & 3;
            int64_t size = bh >> 3;
            if (type == 3 || size > block_max) fail();
            int64_t stored = type == 1 ? 1 : size;
            if (stored > n - p) fail();
            const int64_t block_start = pos;
            if (skim) {
                counted += type == 2 ? block_max : size;
            } else if (type == 0 || type == 1) {
                if (size > limit - pos) overflow();
                if (writing) {
                    room(size);
                    if (type == 0)
                        std::memcpy(dst + pos, src + p, size_t(size));
                    else
                        std::memset(dst + pos, src[p], size_t(size));
                }
                pos += size;
            } else {
                if (size < 2) fail();
                block_limit = limit - pos < block_max ? limit : pos + block_max;
                if (writing) {
                    room(block_limit - pos);
                    compressed_block<true>(src + p, size);
                } else {
                    compressed_block<false>(src + p, size);
                }
            }
            if (hashing) sum.update(dst + block_start, size_t(pos - block_start));
            p += stored;
        }
        if (checksum) {
            if (n - p < 4) fail();
            if (hashing && uint32_t(sum.digest()) != le32(src + p)) fail();
            p += 4;
        }
        if (skim) {
            if (mode == SIZE && counted < content) fail();
            pos += declared ? content : counted;
            from_header = true;
        } else if (declared && pos - frame_start != content) {
            fail();
        }
        return p;
    }

    // ---- Compressed blocks ----

    template <bool WRITES>
    HOT void compressed_block(const uint8_t* p, int64_t len) {
        const uint8_t* end = p + len;
        // Literals section.
        int type = p[0] & 3, format = p[0] >> 2 & 3;
        int64_t regen, compressed = 0, header;
        bool four = false;
        if (type < 2) {
            if (format == 0 || format == 2) {
                header = 1, regen = p[0] >> 3;
            } else if (format == 1) {
                header = 2;
                if (len < 2) fail();
                regen = (p[0] >> 4) + (int64_t(p[1]) << 4);
            } else {
                header = 3;
                if (len < 3) fail();
                regen = (p[0] >> 4) + (int64_t(p[1]) << 4) + (int64_t(p[2]) << 12);
            }
        } else {
            header = format < 2 ? 3 : format + 2;
            if (len < header) fail();
            four = format != 0;
            if (header == 3) {
                uint32_t c = le24(p);
                regen = c >> 4 & 0x3FF, compressed = c >> 14;
            } else if (header == 4) {
                uint32_t c = le32(p);
                regen = c >> 4 & 0x3FFF, compressed = c >> 18;
            } else {
                uint64_t c = le32(p) | uint64_t(p[4]) << 32;
                regen = int64_t(c >> 4 & 0x3FFFF), compressed = int64_t(c >> 22);
            }
        }
        if (regen > block_max) fail();
        p += header;
        const uint8_t* lit;      // the literals not yet consumed
        const uint8_t* lit_end;  // the end of what may be read past them
        if (type == 0) {
            if (regen > end - p) fail();
            lit = p;
            lit_end = src + n;
            p += regen;
        } else {
            int64_t stored = type == 1 ? 1 : compressed;
            if (stored > end - p) fail();
            if (regen > limit - pos) overflow();
            uint8_t* staged = w.literals;
            if (type == 1) {
                std::memset(staged, p[0], size_t(regen));
            } else {
                huffman_literals(p, compressed, type == 3, four, staged, regen);
            }
            lit = staged;
            lit_end = w.literals + sizeof w.literals;
            p += stored;
        }
        sequences<WRITES>(p, end, lit, lit_end, regen);
    }

    HOT void huffman_literals(const uint8_t* p, int64_t len, bool treeless, bool four, uint8_t* out, int64_t regen) {
        if (treeless) {
            if (!w.huf.present) fail();
        } else {
            int64_t used = read_huffman(w, p, len);
            p += used, len -= used;
        }
        if (!four) {
            decode_stream(w.huf, p, len, out, regen);
            return;
        }
        if (regen < 6 || len < 10) fail();
        int64_t sizes[4] = {le16(p), le16(p + 2), le16(p + 4), 0};
        sizes[3] = len - 6 - sizes[0] - sizes[1] - sizes[2];
        if (sizes[3] < 1) fail();
        decode_four(w.huf, p + 6, sizes, out, regen);
    }

    void table(SeqTable& t, Kind kind, int mode_bits, const int16_t* defaults, int default_symbols, int default_log,
               int max_symbol, int max_log, const uint8_t*& p, const uint8_t* end) {
        switch (mode_bits) {
        case 0:
            build_fse(w.scratch, defaults, default_symbols, default_log);
            to_sequence_table(t, w.scratch, kind);
            break;
        case 1:
            if (end - p < 1 || p[0] > max_symbol) fail();
            t.entries[0] = value_of(kind, p[0]);
            t.log = 0;
            t.present = true;
            p++;
            break;
        case 2:
            p += read_fse(w.scratch, p, end - p, max_symbol, max_log);
            to_sequence_table(t, w.scratch, kind);
            break;
        default:
            if (!t.present) fail();
        }
    }

    template <bool WRITES>
    HOT void sequences(const uint8_t* p, const uint8_t* end, const uint8_t* lit, const uint8_t* lit_end,
                   int64_t lit_left) {
        if (end - p < 1) fail();
        int64_t count = p[0];
        if (count < 128) {
            p += 1;
        } else if (count < 255) {
            if (end - p < 2) fail();
            count = ((count - 128) << 8) + p[1];
            p += 2;
        } else {
            if (end - p < 3) fail();
            count = le16(p + 1) + 0x7F00;
            p += 3;
        }
        if (count == 0) {
            if (p != end) fail();
            copy_literals<WRITES>(lit, lit_left);
            return;
        }
        if (end - p < 1) fail();
        int modes = *p++;
        if (modes & 3) fail();
        table(w.ll, LITERAL_LENGTHS, modes >> 6, LL_DEFAULT, 36, 6, LL_MAX_CODE, LL_MAX_LOG, p, end);
        table(w.of, OFFSETS, modes >> 4 & 3, OF_DEFAULT, 29, 5, OF_MAX_CODE, OF_MAX_LOG, p, end);
        table(w.ml, MATCH_LENGTHS, modes >> 2 & 3, ML_DEFAULT, 53, 6, ML_MAX_CODE, ML_MAX_LOG, p, end);
        const SeqEntry* llt = w.ll.entries;
        const SeqEntry* oft = w.of.entries;
        const SeqEntry* mlt = w.ml.entries;
        BackBits in(p, end - p);
        uint32_t ll_state = uint32_t(in.read(uint32_t(w.ll.log)));
        uint32_t of_state = uint32_t(in.read(uint32_t(w.of.log)));
        in.reload();
        uint32_t ml_state = uint32_t(in.read(uint32_t(w.ml.log)));
        // Everything the loop changes or reads often lives in locals: the
        // copies write through byte pointers, which could alias any member.
        uint64_t rep0 = w.rep[0], rep1 = w.rep[1], rep2 = w.rep[2];
        int64_t at = pos;
        uint8_t* const out_base = dst;
        const int64_t frame_start_ = frame_start, window_ = window, cap_ = cap, block_limit_ = block_limit;
        // Wide copies need room past the block's limit in the destination
        // and past the block's literals: where both are there for the whole
        // block, no sequence has to ask.
        const bool roomy = WRITES && cap_ - block_limit_ >= WILD && lit_end - (lit + lit_left) >= WILD;
        // One sequence; the states move on unless it is the last.
        auto step = [&](bool last, bool wide) __attribute__((always_inline)) {
            in.reload();
            const SeqEntry& o = oft[of_state];
            const SeqEntry& m = mlt[ml_state];
            const SeqEntry& l = llt[ll_state];
            uint64_t offset_value = o.base + in.read(o.extra);
            int64_t match = m.base + int64_t(in.read(m.extra));
            // A refill gives 57 bits: the three values and the three states
            // take up to 89.
            if (o.extra + m.extra + l.extra > 31) in.reload();
            int64_t literals = l.base + int64_t(in.read(l.extra));
            if (!last) {
                ll_state = l.next + uint32_t(in.read(l.bits));
                ml_state = m.next + uint32_t(in.read(m.bits));
                of_state = o.next + uint32_t(in.read(o.bits));
            }
            if (in.overrun()) fail();
            uint64_t offset;
            if (offset_value > 3) {
                rep2 = rep1, rep1 = rep0, rep0 = offset_value - 3;
                offset = rep0;
            } else {
                int index = int(offset_value) - 1 + (literals == 0 ? 1 : 0);
                if (index == 0) {
                    offset = rep0;
                } else {
                    offset = index == 1 ? rep1 : index == 2 ? rep2 : rep0 - 1;
                    if (index != 1) rep2 = rep1;
                    rep1 = rep0, rep0 = offset;
                }
            }
            if (literals > lit_left) fail();
            lit_left -= literals;
            const int64_t after = at + literals;
            // The bytes of this sequence and the literals still to come
            // must fit the block; the offset must lie within the frame and
            // the window.
            const int64_t reach = after - frame_start_ < window_ ? after - frame_start_ : window_;
            if (offset - 1 >= uint64_t(reach) || match + lit_left > block_limit_ - after) [[unlikely]]
                bad_sequence(at, literals, offset, match + lit_left);
            if constexpr (WRITES) {
                uint8_t* out = out_base + at;
                if (wide || (after + match + WILD <= cap_ && literals + WILD <= lit_end - lit)) {
                    wide_copy(out, lit, literals);
                    wide_match(out + literals, int64_t(offset), match);
                } else {
                    std::memcpy(out, lit, size_t(literals));
                    out += literals;
                    const uint8_t* from = out - offset;
                    if (int64_t(offset) >= match) {
                        std::memcpy(out, from, size_t(match));
                    } else {
                        for (int64_t k = 0; k < match; k++) out[k] = from[k];
                    }
                }
            }
            lit += literals;
            at = after + match;
        };
        if (roomy) {
            for (int64_t i = 1; i < count; i++) step(false, true);
            step(true, true);
        } else {
            for (int64_t i = 1; i < count; i++) step(false, false);
            step(true, false);
        }
        pos = at;
        w.rep[0] = rep0, w.rep[1] = rep1, w.rep[2] = rep2;
        if (!in.used_up()) fail();
        copy_literals<WRITES>(lit, lit_left);
    }

    // A sequence at `at` whose offset or length is out of bounds: in the
    // order of its parts, the literals may pass the output's limit, the
    // offset may be wrong, the rest may pass the limit or the block's most.
    [[noreturn]] [[gnu::noinline]] void bad_sequence(int64_t at, int64_t literals, uint64_t offset, int64_t rest) {
        pos = at;
        if (literals > limit - pos) overflow();
        pos += literals;
        if (offset == 0 || offset > uint64_t(pos - frame_start) || int64_t(offset) > window) fail();
        pos = at;
        too_long(literals + rest);
    }

    template <bool WRITES>
    HOT void copy_literals(const uint8_t* lit, int64_t count) {
        if (count == 0) return;
        if (count > block_limit - pos) too_long(count);
        if constexpr (WRITES) std::memcpy(dst + pos, lit, size_t(count));
        pos += count;
    }
};

int walk(Walker& walker) {
    try {
        walker.walk();
    } catch (const Fail& f) {
        return f.code;
    }
    return DONE;
}

#if defined(__x86_64__)
__attribute__((target("bmi2"))) int walk_bmi2(Walker& walker) {
    try {
        walker.walk();
    } catch (const Fail& f) {
        return f.code;
    }
    return DONE;
}
const bool g_bmi2 = __builtin_cpu_supports("bmi2");
#endif

int run(Work& w, Mode mode, uint8_t* dst, int64_t cap, const uint8_t* src, int64_t n, int64_t* out,
        bool* from_header, codec::Grower* grower = nullptr) {
    Walker walker{w, mode, dst, cap, src, n, grower};
#if defined(__x86_64__)
    int code = g_bmi2 ? walk_bmi2(walker) : walk(walker);
#else
    int code = walk(walker);
#endif
    *out = walker.pos;
    if (code == DONE && from_header) *from_header = walker.from_header;
    return code;
}

}  // namespace

int decompress(uint8_t* dst, int64_t* size, const uint8_t* src, int64_t n) {
    Work work;
    int64_t cap = dst ? *size : 0;
    if (dst) {
        int code = run(work, WRITE, dst, cap, src, n, size, nullptr);
        if (code != TOO_SMALL) return code;
    }
    int64_t total = 0;
    bool from_header = false;
    int code = run(work, SIZE, nullptr, 0, src, n, &total, &from_header);
    if (code == DONE && from_header && !(total / 32 < n && total < TRUSTED_TOTAL))
        code = run(work, COUNT, nullptr, 0, src, n, &total, nullptr);
    if (code != DONE) return code == TOO_SMALL ? CORRUPT : code;
    if (dst && total <= cap) return CORRUPT;
    *size = total;
    return total > 0 ? TOO_SMALL : DONE;
}

int decompress_growing(codec::Grower* grower, int64_t* size, const uint8_t* src, int64_t n) {
    Work work;
    // The block headers give a first capacity: exact for frames that declare
    // their size, at most 128 KB a block for the others.
    int64_t estimate = 0;
    int code = run(work, ESTIMATE, nullptr, 0, src, n, &estimate, nullptr);
    if (code != DONE) return code;
    // Past what a destination may hold, by the headers: the frames are
    // counted instead, so that an output too big to hold is known before
    // any of it is written (and a lying header before any allocation).
    if (estimate > grower->most) {
        code = run(work, COUNT, nullptr, 0, src, n, &estimate, nullptr);
        if (code != DONE) return code;
        int64_t cap = 0;
        uint8_t* dst = grower->grow(grower, 0, estimate, &cap);
        code = run(work, WRITE, dst, cap, src, n, size, nullptr);
        return code == TOO_SMALL ? CORRUPT : code;
    }
    int64_t first = estimate;
    if (first / FIRST_RATIO >= n) first = n * FIRST_RATIO;
    if (first < FIRST_LEAST && estimate > first) first = estimate < FIRST_LEAST ? estimate : FIRST_LEAST;
    // With room for the last copies' spill: an output of the size the
    // frames declare never grows.
    first += WILD;
    if (first > grower->most) first = grower->most;
    int64_t cap = 0;
    uint8_t* dst = grower->grow(grower, 0, first, &cap);
    return run(work, WRITE, dst, cap, src, n, size, nullptr, grower);
}

}  // namespace zel::zstd
