// The zstd decoder: one frame walker run in three modes. Writing fills the
// destination; sizing adds up the content sizes frames declare (walking
// their block headers only) and counts the others; counting decodes every
// frame and writes nothing. All positions and sizes are 64-bit; a bad input
// of any shape ends in the corrupt code.
#include <cstring>

#include "os/workers.h"
#include "os/xxhash64.h"
#include "os/zstd.h"
#include "os/zstd_tables.h"

namespace zel::zstd {

namespace {

using workers::CORRUPT;
using workers::DONE;
using workers::TOO_SMALL;

// The frame magic, read little-endian from the first four bytes of a regular frame; any other
// value that is not skippable ends the walk as corrupt.
constexpr uint32_t FRAME_MAGIC = 0xFD2FB528;
// frame() masks off the low four bits, so sixteen magic values are taken as skippable.
constexpr uint32_t SKIPPABLE_MAGIC = 0x184D2A50;  // to 0x184D2A5F
// The upper bound for a block's size; frame() lowers it for single-segment content or a smaller
// window.
constexpr int64_t BLOCK_MAX = 128 * 1024;
// Stands for no bound: the room when not writing, and the window of a single-segment frame or of
// window exponent 21, so those checks never trip.
constexpr int64_t UNLIMITED = INT64_MAX;
// The largest content size a frame may declare: far beyond any output a
// series holds (a total past that limit is answered as a size too large to
// hold, which the native reports as no memory), yet leaving sums of many
// frames far from overflowing.
constexpr uint64_t CONTENT_MAX = uint64_t(1) << 50;
// Totals the sizes frames declare may reach before they are checked by
// counting: below 16 MB and below 32 times the input.
constexpr int64_t TRUSTED_TOTAL = int64_t(1) << 24;

// The largest accuracy logs the three sequence tables may declare; FseTable's 512 entries hold the
// largest of them.
constexpr int LL_MAX_LOG = 9, OF_MAX_LOG = 8, ML_MAX_LOG = 9;
// The highest symbol codes of each sequence table; sequences() checks decoded codes against them
// before indexing the base and bit-count tables.
constexpr int LL_MAX_CODE = 35, ML_MAX_CODE = 52, OF_MAX_CODE = 31;
// The longest Huffman code and the largest weight read_huffman accepts; HufTable's 1 << 12 entries
// cover any max_bits look-up.
constexpr int HUF_MAX_BITS = 12;

// Only WRITE touches dst; the other modes pass null and rely on `writing` staying false.
enum Mode { WRITE, SIZE, COUNT };

// Thrown by fail() from any depth and caught only in run(), which answers its code together with
// the output position reached.
struct Fail {
    int code;
};

[[noreturn]] void fail(int code = CORRUPT) { throw Fail{code}; }

// Built byte by byte, so the reads do not depend on host byte order or alignment.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le24(const uint8_t* p) { return le16(p) | uint32_t(p[2]) << 16; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// x must be nonzero, since __builtin_clzll(0) is undefined.
int high_bit(uint64_t x) { return 63 - __builtin_clzll(x); }

// ---- Bit streams ---------------------------------------------------------------------------

// A forward stream, least significant bit first (FSE table descriptions).
// Bits past the end read as zeros; the caller checks how many it used.
struct ForwardBits {
    const uint8_t* p;
    int64_t len;
    int64_t bit = 0;

    // Five bytes from the current one are enough for the widest read after a shift of up to 7
    // bits; bytes past len count as zero.
    uint32_t peek(int n) const {
        uint64_t v = 0;
        int64_t byte = bit >> 3;
        for (int i = 0; i < 5; i++)
            if (byte + i < len) v |= uint64_t(p[byte + i]) << (8 * i);
        return uint32_t(v >> (bit & 7)) & ((1u << n) - 1);
    }
    void skip(int n) { bit += n; }
    // Whole bytes touched, with a partial byte rounded up; read_fse answers this as the
    // description's length.
    int64_t bytes_used() const { return (bit + 7) >> 3; }
};

// A backward stream (Huffman streams, FSE-coded weights and sequences):
// read from its end, behind the padding bit of its last byte. `bit` counts
// the bits still unread; reading past the start gives zeros and leaves it
// negative, which the callers treat as corrupt where it matters.
struct BackBits {
    const uint8_t* p;
    int64_t len;
    int64_t bit;

    // The highest set bit of the last byte is the padding marker, so an empty stream or a zero
    // last byte is refused. Example: n = 2 with last byte 0x05 gives bit = 8 + 2 = 10.
    BackBits(const uint8_t* data, int64_t n) : p(data), len(n) {
        if (n < 1 || data[n - 1] == 0) fail();
        bit = (n - 1) * 8 + high_bit(data[n - 1]);
    }
    // The n bits (n <= 56) starting at bit position `at`, zeros outside.
    uint64_t bits_at(int64_t at, int n) const {
        if (n == 0) return 0;
        // For a window that starts before the stream, its in-range high part is read and shifted
        // up, so the missing low bits are zeros. Example: at = -3, n = 5 reads bits 0..1 and
        // shifts them left by 3.
        if (at < 0) {
            if (n + at <= 0) return 0;
            return bits_at(0, int(n + at)) << -at;
        }
        int64_t byte = at >> 3;
        uint64_t v;
        // The fast path when eight whole bytes are available; otherwise bytes are gathered one at
        // a time up to len.
        if (byte + 8 <= len) {
            std::memcpy(&v, p + byte, 8);
        } else {
            v = 0;
            for (int i = 0; byte + i < len && i < 8; i++) v |= uint64_t(p[byte + i]) << (8 * i);
        }
        return (v >> (at & 7)) & ((uint64_t(1) << n) - 1);
    }
    // bit moves down first, so the n bits just below the previous position are returned.
    uint64_t read(int n) {
        bit -= n;
        return bits_at(bit, n);
    }
    // The next n bits without using them (a Huffman look-up).
    uint32_t peek(int n) const { return uint32_t(bits_at(bit - n, n)); }
};

// ---- FSE tables ----------------------------------------------------------------------------

struct FseEntry {
    // The next state is baseline plus the next `bits` bits of the stream; symbol is the value
    // decoded in this state.
    uint16_t baseline;
    uint8_t symbol;
    uint8_t bits;
};

// present marks a table that repeat mode 3 may reuse; frame() clears it at each frame start. Log 0
// with a single entry is an RLE table.
struct FseTable {
    int log = 0;
    bool present = false;
    FseEntry entries[1 << 9];
};

// Symbol spreading and state baselines from normalized counts (-1: a
// probability below one).
void build_fse(FseTable& t, const int16_t* norm, int symbols, int log) {
    // Symbols with probability below one are placed from the top down, and high drops with each
    // one, so the spreading never lands on their cells.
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
    // The spreading step. For size 64 it is 32 + 8 + 3 = 43; being odd, it visits every cell
    // modulo the size.
    int step = (size >> 1) + (size >> 3) + 3, mask = size - 1, pos = 0;
    for (int s = 0; s < symbols; s++)
        for (int i = 0; i < norm[s]; i++) {
            t.entries[pos].symbol = uint8_t(s);
            do pos = (pos + step) & mask;
            while (pos > high);
        }
    // After as many placements as there are free cells, the walk is back at 0; a nonzero pos means
    // the counts did not fill the table, and the table is refused.
    if (pos != 0) fail();
    // Each cell takes its symbol's next state number, counting up from the normalized count.
    // Example: with log 6, a count of 5 gives state 5 with 6-2 = 4 bits and baseline 80-64 = 16,
    // and state 8 with 3 bits and baseline 0.
    for (int u = 0; u < size; u++) {
        int s = t.entries[u].symbol;
        int state = next[s]++;
        int bits = log - high_bit(uint64_t(state));
        t.entries[u].bits = uint8_t(bits);
        t.entries[u].baseline = uint16_t((state << bits) - size);
    }
    t.log = log;
    t.present = true;
}

// An FSE table description: answers the bytes it took.
int64_t read_fse(FseTable& t, const uint8_t* p, int64_t len, int max_symbol, int max_log) {
    ForwardBits in{p, len};
    // The accuracy log is the first four bits plus 5, and may not exceed the table's maximum.
    int log = int(in.peek(4)) + 5;
    in.skip(4);
    if (log > max_log) fail();
    int16_t norm[256] = {};
    // remaining starts one above the table size because every count is stored plus one; bits is
    // the width of a full count field.
    int remaining = (1 << log) + 1, threshold = 1 << log, bits = log + 1, symbol = 0;
    bool zero_before = false;
    while (remaining > 1 && symbol <= max_symbol) {
        // After a zero count, 2-bit fields give how many more symbols are zero; a field of 3 means
        // another field follows. Example: fields 3 then 1 skip four symbols.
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
        // Values below max take bits-1 bits; the others take the full width, with the upper half
        // folded back by max. Example: log 5 gives threshold 32 and remaining 33, so max is 30: a
        // low value of 29 reads 5 bits, and 30 or more reads 6.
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
        // A stored 0 becomes -1, a probability below one, which still spends one unit.
        count--;
        remaining -= count < 0 ? -count : count;
        norm[symbol++] = int16_t(count);
        zero_before = count == 0;
        // As remaining drops, fewer bits are enough for the next count.
        while (remaining < threshold) {
            bits--;
            threshold >>= 1;
        }
    }
    // All probability must be spent (1 is the extra unit remaining started with), and the
    // description must lie within len.
    if (remaining != 1 || symbol > max_symbol + 1 || in.bytes_used() > len) fail();
    build_fse(t, norm, symbol, log);
    return in.bytes_used();
}

// A one-entry table of log 0: each read of 0 bits keeps state 0, so every sequence gets the same
// symbol.
void rle_fse(FseTable& t, int symbol) {
    t.entries[0] = {0, uint8_t(symbol), 0};
    t.log = 0;
    t.present = true;
}

// ---- Huffman tables ------------------------------------------------------------------------

struct HufEntry {
    uint8_t symbol;
    uint8_t bits;
};

// Indexed by the next max_bits bits of the stream; a symbol with an n-bit code fills 1 <<
// (max_bits - n) consecutive entries.
struct HufTable {
    int max_bits = 0;
    bool present = false;
    HufEntry entries[1 << HUF_MAX_BITS];
};

// The work record of one call: everything the decoder needs besides the
// input and the destination.
struct Work {
    // The tables outlive a block, so a later block of the same frame can repeat them; rep holds
    // the three most recent offsets.
    FseTable ll, of, ml;
    FseTable scratch;  // predefined tables and the Huffman weights' table
    HufTable huf;
    uint64_t rep[3];
};

// A Huffman tree description: answers the bytes it took.
int64_t read_huffman(Work& w, const uint8_t* p, int64_t len) {
    if (len < 1) fail();
    uint8_t weights[260] = {};
    int count = 0;
    int64_t used;
    int header = p[0];
    // A header below 128 means the weights are FSE-coded in the next `header` bytes; otherwise
    // header-127 weights follow as 4-bit nibbles, high nibble first.
    if (header < 128) {
        // FSE-coded weights, two interleaved states.
        used = 1 + header;
        if (header == 0 || used > len) fail();
        // The weight table has symbols 0..12 and log at most 6, and it must leave at least one
        // byte for the bit stream.
        int64_t table_bytes = read_fse(w.scratch, p + 1, header, 12, 6);
        if (table_bytes >= header) fail();
        BackBits in(p + 1 + table_bytes, header - table_bytes);
        const FseTable& t = w.scratch;
        uint32_t s1 = uint32_t(in.read(t.log)), s2 = uint32_t(in.read(t.log));
        if (in.bit < 0) fail();
        // The two states take turns. When an update runs past the start of the stream, the other
        // state's symbol is the last weight.
        for (;;) {
            if (count > 253) fail();
            weights[count++] = t.entries[s1].symbol;
            s1 = t.entries[s1].baseline + uint32_t(in.read(t.entries[s1].bits));
            if (in.bit < 0) {
                weights[count++] = t.entries[s2].symbol;
                break;
            }
            weights[count++] = t.entries[s2].symbol;
            s2 = t.entries[s2].baseline + uint32_t(in.read(t.entries[s2].bits));
            if (in.bit < 0) {
                weights[count++] = t.entries[s1].symbol;
                break;
            }
        }
        if (count > 255) fail();
    } else {
        // Example: header 130 gives 3 weights in 2 bytes, 3 bytes in all.
        count = header - 127;
        used = 1 + (count + 1) / 2;
        if (used > len) fail();
        for (int i = 0; i < count; i++) weights[i] = uint8_t(i & 1 ? p[1 + i / 2] & 15 : p[1 + i / 2] >> 4);
    }
    // A weight w counts 2^(w-1). The last symbol's weight is not stored: it is whatever brings the
    // sum to the next power of two. Example: weights 1, 1, 2 sum to 4, so max_bits is 3, left is
    // 4, and the implied weight is 3.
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
    // Entries are filled by rising weight, with symbols in order within a weight; a code of weight
    // w is max_bits+1-w bits long and covers 2^(w-1) entries.
    for (int weight = 1; weight <= max_bits; weight++)
        for (int s = 0; s < count; s++)
            if (weights[s] == weight) {
                int span = 1 << (weight - 1);
                for (int i = 0; i < span; i++) h.entries[pos + i] = {uint8_t(s), uint8_t(max_bits + 1 - weight)};
                pos += span;
            }
    h.max_bits = max_bits;
    h.present = true;
    return used;
}

// One Huffman stream of `n` symbols into `out` (null: decoded and dropped);
// it must end exactly on its padding bit.
void decode_stream(const HufTable& h, const uint8_t* p, int64_t len, uint8_t* out, int64_t n) {
    // Each look-up peeks max_bits bits but uses only the entry's code length; going below bit 0
    // means the stream ran short.
    BackBits in(p, len);
    int max_bits = h.max_bits;
    for (int64_t i = 0; i < n; i++) {
        const HufEntry& e = h.entries[in.peek(max_bits)];
        in.bit -= e.bits;
        if (in.bit < 0) fail();
        if (out) out[i] = e.symbol;
    }
    if (in.bit != 0) fail();
}

// ---- Frames --------------------------------------------------------------------------------

struct Walker {
    Work& w;
    Mode mode;
    uint8_t* dst;
    // The bytes dst may take; it is read only in WRITE mode.
    int64_t cap;
    const uint8_t* src;
    int64_t n;
    int64_t pos = 0;             // output position (bytes produced or counted)
    bool from_header = false;    // some frame's size was taken from its header

    // Frame state.
    int64_t frame_start = 0, limit = 0, window = 0, block_max = 0;
    bool declared = false, writing = false;

    // Output that will not fit: too small only while writing a frame that
    // declared no size, else corrupt.
    [[noreturn]] void overflow() const { fail(writing && !declared ? TOO_SMALL : CORRUPT); }

    // Frames follow one another until the input is used up exactly; frame() answers the offset
    // just past the frame.
    void walk() {
        int64_t at = 0;
        while (at < n) at = frame(at);
    }

    int64_t frame(int64_t at) {
        if (n - at < 4) fail();
        uint32_t magic = le32(src + at);
        if ((magic & 0xFFFFFFF0u) == SKIPPABLE_MAGIC) {
            if (n - at < 8) fail();
            uint32_t length = le32(src + at + 4);
            // A length at or above 2^31, or one past the input, is refused; otherwise the payload
            // is skipped unread.
            if (length >= 0x80000000u || int64_t(length) > n - at - 8) fail();
            return at + 8 + length;
        }
        if (magic != FRAME_MAGIC || n - at < 5) fail();
        int64_t p = at + 4;
        uint8_t fhd = src[p++];
        // Descriptor bits: 7-6 the size field flag, 5 single segment, 3 reserved and required
        // clear, 2 checksum, 1-0 dictionary id size.
        int size_flag = fhd >> 6, dict_flag = fhd & 3;
        bool single = fhd & 0x20, checksum = fhd & 4;
        if (fhd & 8) fail();
        // Example: flag 0 with a single segment gives a 1-byte size; flags 1, 2 and 3 give 2, 4
        // and 8 bytes.
        int size_bytes = size_flag == 0 ? (single ? 1 : 0) : 1 << size_flag;
        int dict_bytes = dict_flag == 3 ? 4 : dict_flag;
        int64_t header = (single ? 0 : 1) + dict_bytes + size_bytes;
        if (header > n - p) fail();
        window = UNLIMITED;
        if (!single) {
            // The window is 2^(10+exponent) plus mantissa eighths of that. Example: byte 0x09 is
            // exponent 1, mantissa 1, so 2048 + 256 = 2304.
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
        // Only frames without a dictionary are decoded; any nonzero id is refused.
        if (dict != 0) fail();
        declared = size_bytes > 0;
        int64_t content = -1;
        if (declared) {
            uint64_t v = 0;
            for (int i = 0; i < size_bytes; i++) v |= uint64_t(src[p + i]) << (8 * i);
            // A 2-byte size is stored minus 256.
            if (size_bytes == 2) v += 256;
            if (v >= CONTENT_MAX) fail();
            content = int64_t(v);
            p += size_bytes;
        }
        // A single-segment frame's blocks cannot exceed its content size; other frames' blocks
        // cannot exceed the window.
        block_max = BLOCK_MAX;
        if (single) {
            if (content < block_max) block_max = content;
        } else if (window < block_max) {
            block_max = window;
        }
        bool skim = mode == SIZE && declared;
        writing = mode == WRITE;
        int64_t room = writing ? cap : UNLIMITED;
        frame_start = pos;
        if (declared) {
            // A declared size that cannot fit counts as too small when writing and corrupt
            // otherwise; skimming skips this check.
            if (!skim && content > room - pos) fail(writing ? TOO_SMALL : CORRUPT);
            limit = pos + content;
        } else {
            limit = room;
        }
        // Repeat offsets and tables start afresh with each frame.
        w.rep[0] = 1, w.rep[1] = 4, w.rep[2] = 8;
        w.ll.present = w.of.present = w.ml.present = w.huf.present = false;

        int64_t counted = 0;
        for (bool last = false; !last;) {
            if (n - p < 3) fail();
            // Block header: bit 0 marks the last block, bits 1-2 give the type (0 raw, 1 RLE, 2
            // compressed, 3 reserved), and the rest give the size.
            uint32_t bh = le24(src + p);
            p += 3;
            last = bh & 1;
            int type = bh >> 1 & 3;
            int64_t size = bh >> 3;
            if (type == 3 || size > block_max) fail();
            // An RLE block stores one byte, which is repeated size times.
            int64_t stored = type == 1 ? 1 : size;
            if (stored > n - p) fail();
            if (skim) {
                // Only block_max is known as a compressed block's largest output, so counted is an
                // upper bound, later checked against content.
                counted += type == 2 ? block_max : size;
            } else if (type == 0 || type == 1) {
                if (size > limit - pos) overflow();
                if (writing) {
                    if (type == 0)
                        std::memcpy(dst + pos, src + p, size_t(size));
                    else
                        std::memset(dst + pos, src[p], size_t(size));
                }
                pos += size;
            } else {
                if (size < 2) fail();
                compressed_block(src + p, size);
            }
            p += stored;
        }
        // Only WRITE checks the checksum, which is the low 32 bits of the XXH64 of the frame's
        // output.
        if (checksum) {
            if (n - p < 4) fail();
            if (writing) {
                uint64_t h = xxhash64::hash(dst + frame_start, size_t(pos - frame_start));
                if (uint32_t(h) != le32(src + p)) fail();
            }
            p += 4;
        }
        // Skimming accepts the declared size once the blocks could have produced it; from_header
        // tells decompress that the total rests on a header.
        if (skim) {
            if (counted < content) fail();
            pos += content;
            from_header = true;
        } else if (declared && pos - frame_start != content) {
            fail();
        }
        return p;
    }

    // ---- Compressed blocks ----

    void compressed_block(const uint8_t* p, int64_t len) {
        int64_t block_start = pos;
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
                // Example: bytes 0x34 0x02 give regen 3 + 32 = 35.
                regen = (p[0] >> 4) + (int64_t(p[1]) << 4);
            } else {
                header = 3;
                if (len < 3) fail();
                regen = (p[0] >> 4) + (int64_t(p[1]) << 4) + (int64_t(p[2]) << 12);
            }
        } else {
            // Format 0 is one stream and the others are four; formats 0 and 1 have 3-byte headers,
            // and 2 and 3 have 4- and 5-byte headers. The regenerated and compressed sizes share
            // the header's bits.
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
        const uint8_t* lit = nullptr;  // the literals not yet consumed
        if (type == 0) {
            // Raw literals are read in place from the input.
            if (regen > end - p) fail();
            lit = p;
            p += regen;
        } else {
            int64_t stored = type == 1 ? 1 : compressed;
            if (stored > end - p) fail();
            if (regen > limit - pos) overflow();
            // Decoded literals are staged at the top of the frame's room, so that sequences fill
            // dst upward from pos below them.
            uint8_t* staged = writing ? dst + (limit - regen) : nullptr;
            if (type == 1) {
                if (staged) std::memset(staged, p[0], size_t(regen));
            } else {
                huffman_literals(p, compressed, type == 3, four, staged, regen);
            }
            // Outside WRITE, lit is null, and copies only advance pos.
            lit = staged;
            p += stored;
        }
        sequences(p, end, lit, regen);
        // A block's output may not exceed block_max.
        if (pos - block_start > block_max) fail();
    }

    void huffman_literals(const uint8_t* p, int64_t len, bool treeless, bool four, uint8_t* out, int64_t regen) {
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
        // Four streams: a 6-byte jump table gives the first three stream sizes, and the fourth
        // takes what is left.
        if (regen < 6 || len < 10) fail();
        int64_t s1 = le16(p), s2 = le16(p + 2), s3 = le16(p + 4);
        int64_t s4 = len - 6 - s1 - s2 - s3;
        if (s4 < 1) fail();
        // The first three streams give ceil(regen/4) symbols each and the fourth the rest.
        // Example: regen 10 gives 3, 3, 3, 1.
        int64_t quarter = (regen + 3) / 4;
        const uint8_t* q = p + 6;
        int64_t sizes[4] = {s1, s2, s3, s4};
        for (int i = 0; i < 4; i++) {
            int64_t count = i < 3 ? quarter : regen - 3 * quarter;
            decode_stream(w.huf, q, sizes[i], out ? out + i * quarter : nullptr, count);
            q += sizes[i];
        }
    }

    void table(FseTable& t, int mode_bits, const int16_t* defaults, int default_symbols, int default_log,
               int max_symbol, int max_log, const uint8_t*& p, const uint8_t* end) {
        // Mode 0 builds the predefined table, 1 an RLE table from one byte, 2 a table read from
        // its description, and 3 reuses the last table, which must be present in this frame.
        switch (mode_bits) {
        case 0:
            build_fse(t, defaults, default_symbols, default_log);
            break;
        case 1:
            if (end - p < 1 || p[0] > max_symbol) fail();
            rle_fse(t, p[0]);
            p++;
            break;
        case 2:
            p += read_fse(t, p, end - p, max_symbol, max_log);
            break;
        default:
            if (!t.present) fail();
        }
    }

    void sequences(const uint8_t* p, const uint8_t* end, const uint8_t* lit, int64_t lit_left) {
        if (end - p < 1) fail();
        // The sequence count is one byte below 128; 128..254 take two bytes, (b0-128)<<8 + b1; 255
        // takes 16 bits plus 0x7F00. Example: 0x81 0x10 gives 256 + 16 = 272.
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
        // With no sequences the block is literals only, and nothing may follow the count.
        if (count == 0) {
            if (p != end) fail();
            copy_literals(lit, lit_left);
            return;
        }
        if (end - p < 1) fail();
        int modes = *p++;
        if (modes & 3) fail();
        // Literal lengths use bits 6-7, offsets bits 4-5 and match lengths bits 2-3; bits 0-1 are
        // reserved.
        table(w.ll, modes >> 6, LL_DEFAULT, 36, 6, LL_MAX_CODE, LL_MAX_LOG, p, end);
        table(w.of, modes >> 4 & 3, OF_DEFAULT, 29, 5, OF_MAX_CODE, OF_MAX_LOG, p, end);
        table(w.ml, modes >> 2 & 3, ML_DEFAULT, 53, 6, ML_MAX_CODE, ML_MAX_LOG, p, end);
        BackBits in(p, end - p);
        uint32_t ll_state = uint32_t(in.read(w.ll.log)), of_state = uint32_t(in.read(w.of.log)),
                 ml_state = uint32_t(in.read(w.ml.log));
        for (int64_t i = 0; i < count; i++) {
            int of_code = w.of.entries[of_state].symbol, ll_code = w.ll.entries[ll_state].symbol,
                ml_code = w.ml.entries[ml_state].symbol;
            if (ll_code > LL_MAX_CODE || ml_code > ML_MAX_CODE || of_code > OF_MAX_CODE) fail();
            // All three values share one backward stream, so the order of reads matters: offset
            // bits first, then match length, then literal length.
            uint64_t offset_value = (uint64_t(1) << of_code) + in.read(of_code);
            int64_t match = ML_BASE[ml_code] + int64_t(in.read(ML_BITS[ml_code]));
            int64_t literals = LL_BASE[ll_code] + int64_t(in.read(LL_BITS[ll_code]));
            // States are updated after every sequence but the last, in the order literal length,
            // match length, offset.
            if (i + 1 < count) {
                const FseEntry& l = w.ll.entries[ll_state];
                ll_state = l.baseline + uint32_t(in.read(l.bits));
                const FseEntry& m = w.ml.entries[ml_state];
                ml_state = m.baseline + uint32_t(in.read(m.bits));
                const FseEntry& o = w.of.entries[of_state];
                of_state = o.baseline + uint32_t(in.read(o.bits));
            }
            if (in.bit < 0) fail();
            uint64_t offset = repeat_offset(offset_value, literals);
            if (literals > lit_left) fail();
            copy_literals(lit, literals);
            if (lit) lit += literals;
            lit_left -= literals;
            // An offset must point inside this frame's output and within the window.
            if (offset == 0 || offset > uint64_t(pos - frame_start) || int64_t(offset) > window) fail();
            // The room for the match leaves out the staged literals still to be copied, so the
            // match cannot overwrite them.
            if (match > limit - pos - lit_left) overflow();
            if (writing) {
                uint8_t* out = dst + pos;
                const uint8_t* from = out - offset;
                // Overlapping copies go byte by byte, so that a match can repeat bytes it has just
                // written. Example: offset 1 with match 4 repeats one byte four times.
                if (int64_t(offset) >= match) {
                    std::memcpy(out, from, size_t(match));
                } else {
                    for (int64_t k = 0; k < match; k++) out[k] = from[k];
                }
            }
            pos += match;
        }
        // The stream must be used exactly; any literals left over follow the last match.
        if (in.bit != 0) fail();
        copy_literals(lit, lit_left);
    }

    // A value above 3 is a new offset (value - 3) pushed onto the history. Values 1-3 pick a
    // repeat, shifted up by one when there are no literals, and index 3 means rep[0] - 1. Example:
    // value 1 with no literals gives index 1, which swaps rep[0] and rep[1].
    uint64_t repeat_offset(uint64_t value, int64_t literals) {
        uint64_t* rep = w.rep;
        if (value > 3) {
            rep[2] = rep[1], rep[1] = rep[0], rep[0] = value - 3;
            return rep[0];
        }
        int index = int(value) - 1 + (literals == 0 ? 1 : 0);
        if (index == 0) return rep[0];
        uint64_t offset = index == 3 ? rep[0] - 1 : rep[index];
        if (index != 1) rep[2] = rep[1];
        rep[1] = rep[0], rep[0] = offset;
        return offset;
    }

    // Literals go forward from their staging place (never behind the
    // output position) or from the input.
    void copy_literals(const uint8_t* lit, int64_t count) {
        if (count == 0) return;
        if (count > limit - pos) overflow();
        // memmove, because staged literals lie in dst itself and may overlap the target once pos
        // nears them.
        if (writing) std::memmove(dst + pos, lit, size_t(count));
        pos += count;
    }
};

// Each pass gets a fresh Walker over the shared Work. On a Fail the position reached is still
// reported with the code; from_header is written only on success.
int run(Work& w, Mode mode, uint8_t* dst, int64_t cap, const uint8_t* src, int64_t n, int64_t* out,
        bool* from_header) {
    Walker walker{w, mode, dst, cap, src, n};
    try {
        walker.walk();
    } catch (const Fail& f) {
        *out = walker.pos;
        return f.code;
    }
    *out = walker.pos;
    if (from_header) *from_header = walker.from_header;
    return DONE;
}

}  // namespace

// When dst is given, a write pass comes first. If it is too small, or there is no dst, a SIZE pass
// gives the total, and a header total that is large for the input is confirmed by a COUNT pass.
// Example: n = 1000 with a declared 40000: 40000/32 = 1250 is not below 1000, so the frames are
// counted.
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
    // If the write pass was too small but the total fits cap, the passes disagree, and the input
    // is answered as corrupt.
    if (dst && total <= cap) return CORRUPT;
    *size = total;
    // With the needed size in *size, TOO_SMALL asks for a larger buffer; an empty total is done.
    return total > 0 ? TOO_SMALL : DONE;
}

// Fills the zstd slot of the codec table with this decoder and compress.
void init() {
    workers::g_codecs[workers::ZSTD].decompress = decompress;
    workers::g_codecs[workers::ZSTD].compress = compress;
}

}  // namespace zel::zstd
