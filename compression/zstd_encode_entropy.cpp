// The zstd encoder's entropy stage: a block's literals section (raw, RLE or
// Huffman with one or four streams) and its sequences section (three FSE
// tables, each RLE, predefined or described, and the sequences written
// backwards so that the decoder reads them forwards).
#include <algorithm>

#include "compression/huffman_lengths.h"
#include "compression/zstd_encode_entropy.h"

namespace zel::zstd::enc {

namespace {

// Code ceilings of the literal-length, match-length and offset alphabets. ML_MAX is the largest,
// so arrays of ML_MAX + 1 entries hold a count or state for any of the three.
constexpr int LL_MAX = 35, ML_MAX = 52, OF_MAX = 31;
// Sizes `next` and `spread` at 512 entries, enough for the largest accuracy log any table here
// uses.
constexpr int FSE_MAX_LOG = 9;
constexpr int LL_MAX_LOG = 9, OF_MAX_LOG = 8, ML_MAX_LOG = 9, WEIGHT_MAX_LOG = 6;
// Cap on a Huffman code length, fed into `limit` in huffman_literals. With lengths up to 11, four
// codes add at most 44 bits to the 7 a flush can leave.
constexpr int HUF_MAX_LEN = 11;
// Rounding thresholds (in 1/1024) of the small normalized counts.
constexpr uint32_t RAISE[8] = {0, 462, 492, 508, 537, 683, 732, 810};

// Per symbol: the state count where one bit more is written, the bits then
// written, and where its states start in `next`.
struct FseSym {
    // With x in [2^log, 2^(log+1)), x >> k lands in [count, 2*count), so adding delta gives a slot
    // in [start, start + count).
    int32_t delta;  // start - count: (state >> bits) + delta indexes `next`
    // Example: log 5, count 3 gives max_bits 4 and 48 here. State 63 writes 4 bits and goes to
    // slot start + 0; state 40 writes 3 bits and goes to slot start + 2.
    uint32_t min_state_plus;
    uint16_t max_bits;
    uint16_t start;
};

// An encoding table: states run from 2^log to 2^(log+1) - 1.
struct FseTable {
    int log;
    uint16_t next[1 << FSE_MAX_LOG];
    FseSym sym[ML_MAX + 1];
};

// Scratch laid over the caller's work buffer. `count`, `norm`, `spread` and table[0] are reused:
// first by the literals stage for the weights, then by each sequence table. So write_literals must
// finish before write_sequences.
struct Work {
    uint32_t lit_count[256];
    uint8_t lengths[256];
    uint16_t codes[256];
    uint8_t weights[256];
    uint32_t count[ML_MAX + 1];
    int16_t norm[ML_MAX + 1];
    uint8_t spread[1 << FSE_MAX_LOG];
    FseTable table[3];  // literal lengths, offsets, match lengths; first the weights' table
};
static_assert(sizeof(Work) <= ENTROPY_WORK_BYTES, "the entropy stage's tables outgrow their room");

// Fills `spread` with each symbol norm[s] times, then derives each symbol's FseSym and the `next`
// states. A norm of -1 takes one slot at the top of the table. normalize never yields -1, so only
// the predefined counts can bring one here.
void build_table(FseTable& t, const int16_t* norm, int max_sym, int log, uint8_t* spread) {
    // `high` is the last slot left to ordinary symbols once the -1 symbols are placed from the top
    // down.
    uint32_t size = 1u << log, mask = size - 1, high = size - 1;
    for (int s = 0; s <= max_sym; s++)
        if (norm[s] == -1) spread[high--] = uint8_t(s);
    // The step is odd for every size of 8 or more (size 32: 16 + 4 + 3 = 23), so it visits every
    // slot before repeating. For log 0 the mask keeps pos at 0.
    uint32_t pos = 0, step = (size >> 1) + (size >> 3) + 3;
    for (int s = 0; s <= max_sym; s++)
        for (int i = 0; i < norm[s]; i++) {
            spread[pos] = uint8_t(s);
            // Slots above `high` belong to -1 symbols and are stepped over.
            do pos = (pos + step) & mask;
            while (pos > high);
        }
    uint16_t fill[ML_MAX + 1];
    uint32_t start = 0;
    for (int s = 0; s <= max_sym; s++) {
        // A -1 symbol owns exactly one state.
        uint32_t c = norm[s] == -1 ? 1 : uint32_t(norm[s]);
        fill[s] = uint16_t(start);
        FseSym& e = t.sym[s];
        e.start = uint16_t(start);
        e.delta = int32_t(start) - int32_t(c);
        // A count of c needs log - floor(log2(c - 1)) bits at most. A count of 1 always writes
        // `log` bits, which is 0 bits for the RLE table of log 0.
        e.max_bits = uint16_t(c > 1 ? log - hb(c - 1) : log);
        e.min_state_plus = c << e.max_bits;
        start += c;
    }
    // The decoder hands out a symbol's states in table order, counting from
    // its normalized count: the encoder's `next` follows that order.
    for (uint32_t u = 0; u < size; u++) t.next[fill[spread[u]]++] = uint16_t(size + u);
    t.log = log;
}

// `x` is the current state in [2^log, 2^(log+1)). Each state is bound to one table, and symbols
// are fed last to first.
struct FseState {
    uint32_t x;
    const FseTable* t;

    // Seeds the state from the symbol's first slot without writing bits. The decoder recovers this
    // symbol from the state that finish() writes.
    void init(const FseTable& table, int sym) {
        t = &table;
        x = table.next[table.sym[sym].start];
    }
    void encode(BitWriter& w, int sym) {
        const FseSym& e = t->sym[sym];
        // One bit fewer when x is below min_state_plus.
        uint32_t k = e.max_bits - (x < e.min_state_plus);
        w.add(x & ((1u << k) - 1), k);
        x = t->next[int32_t(x >> k) + e.delta];
    }
    // Writes x - 2^log in `log` bits. Written last, it is what a backward reader takes first as
    // its initial state.
    void finish(BitWriter& w) const { w.add(x & ((1u << t->log) - 1), unsigned(t->log)); }
};

// Example: total 100, max_code 35, max_log 9 gives max(min(9, 4), min(7, 7)) = 7. The description
// stores log - 5, hence the floor of 5.
int accuracy_log(uint32_t total, int max_code, int max_log) {
    int log = std::max(std::min(max_log, hb(total - 1) - 2), std::min(hb(uint32_t(std::max(max_code, 1))) + 2, hb(total) + 1));
    return std::max(log, 5);
}

// Normalized counts summing to 2^log; every code seen gets at least 1.
void normalize(int16_t* norm, const uint32_t* count, int max_sym, uint32_t total, int log) {
    int32_t size = 1 << log;
    // Counts no larger than total >> log would scale below 1, so they get 1 directly.
    uint32_t low = total >> log;
    int32_t sum = 0;
    int largest = -1, seen = 0;
    for (int s = 0; s <= max_sym; s++) {
        uint32_t f = count[s];
        norm[s] = 0;
        if (!f) continue;
        seen++;
        int32_t g = 1;
        if (f > low) {
            uint64_t scaled = uint64_t(f) << log;
            g = int32_t(scaled / total);
            // Only scaled results below 8 round up, and only past the fraction RAISE[g] / 1024.
            // Example: total 100, log 5, count 15 gives 480 / 100 = 4 with remainder 80. Since 100
            // * 537 < 1024 * 80, it becomes 5.
            if (g < 8 && uint64_t(total) * RAISE[g] < 1024 * (scaled % total)) g++;
        }
        norm[s] = int16_t(g);
        sum += g;
        // The first symbol with the highest count takes up the difference.
        if (largest < 0 || g > norm[largest]) largest = s;
    }
    int32_t diff = size - sum;
    // Any shortfall, or an excess under half the largest count, goes to the largest symbol.
    if (diff >= 0 || -2 * diff < norm[largest]) {
        norm[largest] = int16_t(norm[largest] + diff);
        return;
    }
    sum = 0;
    largest = -1;
    for (int s = 0; s <= max_sym; s++) {
        if (!count[s]) continue;
        int32_t g = int32_t(uint64_t(size - seen) * count[s] / total) + 1;
        norm[s] = int16_t(g);
        sum += g;
        if (largest < 0 || g > norm[largest]) largest = s;
    }
    norm[largest] = int16_t(norm[largest] + size - sum);
}

// The table description (RFC 8878 section 4.1.1): a forward bit stream.
void write_description(BitWriter& w, const int16_t* norm, int max_sym, int log) {
    w.add(uint32_t(log - 5), 4);
    // `remaining` starts one above 2^log, so the loop stops once every state is accounted for.
    int32_t remaining = (1 << log) + 1, threshold = 1 << log;
    int bits = log + 1, s = 0;
    while (remaining > 1 && s <= max_sym) {
        int32_t count = norm[s++];
        // value is count + 1, so -1 is written as 0. Example at log 5: remaining 33, threshold 32,
        // bits 6, max 30. Values below 30 take 5 bits, 30 and 31 take 6, and 32 up are written as
        // value + 30 in 6 bits.
        int32_t value = count + 1, max = 2 * threshold - 1 - remaining;
        if (value < max) w.add(uint32_t(value), unsigned(bits - 1));
        else if (value < threshold) w.add(uint32_t(value), unsigned(bits));
        else w.add(uint32_t(value + max), unsigned(bits));
        remaining -= count < 0 ? -count : count;
        while (remaining < threshold) {
            bits--;
            threshold >>= 1;
        }
        // Flushing after each count keeps the accumulator under 64 bits.
        w.flush();
        // After a zero count, the following zeros go in 2-bit fields. A field of 3 means three
        // more zeros and another field; the last field holds 0 to 2.
        if (count == 0) {
            int zeros = 0;
            while (s + zeros <= max_sym && norm[s + zeros] == 0) zeros++;
            s += zeros;
            for (; zeros >= 3; zeros -= 3) {
                w.add(3, 2);
                w.flush();
            }
            w.add(uint32_t(zeros), 2);
        }
    }
    // A forward stream: padded to a byte, with no end marker.
    w.finish();
}

// ---- Literals --------------------------------------------------------------------------------

// The header of a raw or RLE literals section: its size.
size_t plain_header(uint8_t* dst, int type, size_t n) {
    // Type in bits 0-1 and a zero bit 2 select the one-byte form, with a 5-bit size in bits 3-7.
    if (n <= 31) {
        dst[0] = uint8_t(type | n << 3);
        return 1;
    }
    if (n <= 4095) {
        // Size format 1 in bits 2-3 and a 12-bit size from bit 4.
        uint32_t h = uint32_t(type | 1 << 2 | n << 4);
        dst[0] = uint8_t(h), dst[1] = uint8_t(h >> 8);
        return 2;
    }
    // Size format 3 and a 20-bit size.
    uint32_t h = uint32_t(type | 3 << 2 | n << 4);
    dst[0] = uint8_t(h), dst[1] = uint8_t(h >> 8), dst[2] = uint8_t(h >> 16);
    return 3;
}

size_t plain_header_size(size_t n) { return n <= 31 ? 1 : n <= 4095 ? 2 : 3; }

size_t raw_literals(uint8_t* dst, size_t room, const uint8_t* lits, size_t n) {
    size_t h = plain_header_size(n);
    // 0 means no room; a written section is never empty, since h is at least 1.
    if (h + n > room) return 0;
    plain_header(dst, 0, n);
    if (n) std::memcpy(dst + h, lits, n);
    return h + n;
}

// The Huffman weights of the symbols below the last one present, FSE-coded
// with two interleaved states: the size of the description (header byte
// included), 0 when this form cannot carry them.
size_t fse_weights(uint8_t* out, const uint8_t* weights, int n, Work& w) {
    // A single weight means two symbols, and the direct form handles it.
    if (n < 2) return 0;
    uint32_t* count = w.count;
    std::fill(count, count + HUF_MAX_LEN + 2, 0u);
    int max_w = 0, distinct = 0;
    for (int i = 0; i < n; i++) {
        if (!count[weights[i]]++) distinct++;
        max_w = std::max(max_w, int(weights[i]));
    }
    // One weight value alone leaves the decoder no bits to stop on.
    if (distinct < 2) return 0;
    int log = accuracy_log(uint32_t(n), max_w, WEIGHT_MAX_LOG);
    normalize(w.norm, count, max_w, uint32_t(n), log);
    FseTable& t = w.table[0];
    build_table(t, w.norm, max_w, log, w.spread);
    // Header byte at out[0]. Description and stream stop at out + 128, so the size stays below 128
    // and never collides with the direct form's header of 127 + n_weights.
    BitWriter head(out + 1, out + 128);
    write_description(head, w.norm, max_w, log);
    BitWriter bits(head.p, out + 128);
    // The decoder stops when the state of the last weight but one asks
    // for bits the stream no longer has: its first state always does.
    FseState st[2];
    // Weights alternate between the two states by index parity. The last two seed the states
    // without bits.
    st[(n - 1) & 1].init(t, weights[n - 1]);
    st[(n - 2) & 1].init(t, weights[n - 2]);
    for (int i = n - 3; i >= 0; i--) {
        st[i & 1].encode(bits, weights[i]);
        bits.flush();
    }
    // st[0], which carries weight 0, is written last so a backward reader takes its state first.
    st[1].finish(bits);
    st[0].finish(bits);
    bits.close();
    if (head.over || bits.over) return 0;
    // The header byte is not counted in the size it stores.
    size_t total = size_t(bits.p - (out + 1));
    out[0] = uint8_t(total);
    return total + 1;
}

// A Huffman stream of lits[from, to): written last to first.
size_t huffman_stream(uint8_t* dst, uint8_t* end, const uint8_t* lits, size_t from, size_t to, const Work& w) {
    BitWriter b(dst, end);
    size_t i = to;
    // Flushes once per four codes, which 64 bits always hold.
    while (i - from >= 4) {
        for (int k = 0; k < 4; k++) {
            uint8_t c = lits[--i];
            b.add(w.codes[c], w.lengths[c]);
        }
        b.flush();
    }
    while (i > from) {
        uint8_t c = lits[--i];
        b.add(w.codes[c], w.lengths[c]);
    }
    // close() adds the end marker bit; 0 signals a stream that ran out of room.
    size_t n = b.close();
    return b.over ? 0 : n;
}

size_t huffman_literals(uint8_t* dst, size_t room, const uint8_t* lits, size_t n, int k, Work& w) {
    // 3, 4 or 5 header bytes carry two sizes of 10, 14 or 18 bits each.
    size_t header = n <= 1023 ? 3 : n <= 16383 ? 4 : 5;
    int limit = std::max(std::min(HUF_MAX_LEN, hb(uint32_t(n - 1)) - 1), std::min(hb(uint32_t(n)) + 1, hb(uint32_t(k - 1)) + 2));
    huffman::build_lengths(w.lit_count, k, limit, w.lengths);
    int max_len = 0;
    uint64_t total_bits = 0;
    for (int s = 0; s < k; s++) {
        max_len = std::max(max_len, int(w.lengths[s]));
        total_bits += uint64_t(w.lengths[s]) * w.lit_count[s];
    }
    // A length L becomes weight max_len - L + 1, and an unused symbol weight 0. Example: max_len 3
    // with lengths 1, 2, 3, 3 gives weights 3, 2, 1, 1.
    for (int s = 0; s < k; s++) w.weights[s] = uint8_t(w.lengths[s] ? max_len - w.lengths[s] + 1 : 0);
    // Codes by weight, then symbol: the lightest take the lowest slots.
    uint32_t slot = 0;
    for (int weight = 1; weight <= max_len; weight++)
        for (int s = 0; s < k; s++)
            if (w.weights[s] == weight) {
                // Continuing the example: weight 1 takes codes 0 and 1 (slot 2), weight 2 takes
                // code 1 (slot 4), and weight 3 takes code 1. The 3-bit codes 000 and 001, the
                // 2-bit 01 and the 1-bit 1 are prefix-free.
                w.codes[s] = uint16_t(slot >> (weight - 1));
                slot += 1u << (weight - 1);
            }
    // The weights: FSE-coded when that is possible and shorter, else 4 bits each.
    int n_weights = k - 1;
    uint8_t fse[136];
    size_t fse_size = fse_weights(fse, w.weights, n_weights, w);
    // The direct header 127 + n_weights fits a byte only up to 128 weights.
    size_t direct_size = n_weights <= 128 ? size_t(1 + (n_weights + 1) / 2) : 0;
    size_t desc = fse_size && (!direct_size || fse_size < direct_size) ? fse_size : direct_size;
    if (!desc) return 0;
    bool four = n > 255;
    size_t estimate = desc + total_bits / 8 + 1 + (four ? 9 : 0);
    // Gives up unless the estimate saves at least n / 64 + 2 bytes and fits the room.
    if (estimate >= n - n / 64 - 2 || header + estimate > room) return 0;
    uint8_t* end = dst + room;
    uint8_t* p = dst + header;
    if (desc == fse_size) {
        std::memcpy(p, fse, fse_size);
    } else {
        p[0] = uint8_t(127 + n_weights);
        // Two weights per byte, the even one in the high nibble.
        for (int i = 0; i < n_weights; i += 2)
            p[1 + i / 2] = uint8_t(w.weights[i] << 4 | (i + 1 < n_weights ? w.weights[i + 1] : 0));
    }
    p += desc;
    if (!four) {
        size_t s = huffman_stream(p, end, lits, 0, n, w);
        if (!s) return 0;
        p += s;
    } else {
        // Six bytes hold the sizes of the first three streams; the fourth's follows from the
        // total.
        if (end - p < 6) return 0;
        uint8_t* jump = p;
        p += 6;
        // Example: n 1001 gives three streams of 251 and a last one of 248.
        size_t seg = (n + 3) / 4;
        for (int i = 0; i < 4; i++) {
            size_t from = seg * size_t(i), to = i == 3 ? n : from + seg;
            size_t s = huffman_stream(p, end, lits, from, to, w);
            if (!s || s > 65535) return 0;
            if (i < 3) jump[2 * i] = uint8_t(s), jump[2 * i + 1] = uint8_t(s >> 8);
            p += s;
        }
    }
    uint64_t compressed = uint64_t(p - dst) - header;
    unsigned field = header == 3 ? 10 : header == 4 ? 14 : 18;
    if (compressed >= (uint64_t(1) << field)) return 0;
    // Type 2 in bits 0-1. Size format 0 or 1 picks one or four streams with 3 header bytes;
    // formats 2 and 3 are longer headers, where n > 1023 always means four streams.
    uint64_t h = 2 | uint64_t(header == 3 ? (four ? 1 : 0) : header == 4 ? 2 : 3) << 2 | uint64_t(n) << 4 |
                 compressed << (4 + field);
    for (size_t i = 0; i < header; i++) dst[i] = uint8_t(h >> (8 * i));
    return size_t(p - dst);
}

size_t write_literals(uint8_t* dst, size_t room, const uint8_t* lits, size_t n, Work& w) {
    // Up to 63 literals always go raw.
    if (n <= 63) return raw_literals(dst, room, lits, n);
    uint32_t* count = w.lit_count;
    std::fill(count, count + 256, 0u);
    for (size_t i = 0; i < n; i++) count[lits[i]]++;
    int k = 256;
    while (!count[k - 1]) k--;
    uint32_t most = *std::max_element(count, count + k);
    // A single repeated byte becomes an RLE section: the header and that byte.
    if (most == n) {
        size_t h = plain_header_size(n);
        if (h + 1 > room) return 0;
        plain_header(dst, 1, n);
        dst[h] = lits[0];
        return h + 1;
    }
    size_t header = n <= 1023 ? 3 : n <= 16383 ? 4 : 5;
    // Huffman is tried only when one byte is common enough and the room exceeds the header plus
    // the 136-byte weights buffer. On failure, raw literals follow.
    if (most > n / 128 + 4 && room > header + 140)
        if (size_t s = huffman_literals(dst, room, lits, n, k, w)) return s;
    return raw_literals(dst, room, lits, n);
}

// ---- Sequences -------------------------------------------------------------------------------

enum Mode { PREDEFINED = 0, RLE = 1, COMPRESSED = 2 };

struct TableKind {
    const int16_t* defaults;
    int default_max;
    int default_log;
    int max_log;
};
// Order matches `table[]` and the mode fields at bits 6, 4 and 2 of the modes byte.
const TableKind KINDS[3] = {{LL_DEFAULT, 35, LL_DEFAULT_LOG, LL_MAX_LOG},
                            {OF_DEFAULT, 28, OF_DEFAULT_LOG, OF_MAX_LOG},
                            {ML_DEFAULT, 52, ML_DEFAULT_LOG, ML_MAX_LOG}};

// Chooses and writes one table's mode and description; 0 when out of room.
bool prepare_table(int kind, const uint8_t* codes, size_t n, uint8_t*& p, uint8_t* end, int& mode, Work& w) {
    const TableKind& t = KINDS[kind];
    uint32_t* count = w.count;
    std::fill(count, count + ML_MAX + 1, 0u);
    int max_code = 0;
    for (size_t i = 0; i < n; i++) {
        count[codes[i]]++;
        max_code = std::max(max_code, int(codes[i]));
    }
    uint32_t most = *std::max_element(count, count + max_code + 1);
    bool fits_default = max_code <= t.default_max;
    FseTable& table = w.table[kind];
    // A single code goes RLE. With n at most 2 and the code inside the defaults, predefined costs
    // no byte.
    if (most == n && (n > 2 || !fits_default)) {
        if (p == end) return false;
        *p++ = uint8_t(max_code);
        mode = RLE;
        // A log-0 table of one state writes no bits per symbol.
        w.norm[max_code] = 1;
        for (int s = 0; s < max_code; s++) w.norm[s] = 0;
        build_table(table, w.norm, max_code, 0, w.spread);
        return true;
    }
    // Few sequences, or no code near 2^(1 - default_log) of them, makes the predefined table the
    // choice. So does less than 128 bytes of room, since a description might not fit.
    bool small = n < (size_t(1) << t.default_log) || most < (n >> (t.default_log - 1));
    if (fits_default && (small || end - p < 128)) {
        mode = PREDEFINED;
        build_table(table, t.defaults, t.default_max, t.default_log, w.spread);
        return true;
    }
    int log = accuracy_log(uint32_t(n), max_code, t.max_log);
    normalize(w.norm, count, max_code, uint32_t(n), log);
    BitWriter b(p, end);
    write_description(b, w.norm, max_code, log);
    if (b.over) return false;
    p = b.p;
    mode = COMPRESSED;
    build_table(table, w.norm, max_code, log, w.spread);
    return true;
}

size_t write_sequences(uint8_t* dst, uint8_t* end, const SeqStore& store, uint8_t* codes, Work& w) {
    size_t n = store.count;
    uint8_t* p = dst;
    // Four bytes cover the longest count plus the modes byte. Example: 300 sequences are written
    // as 129, 44.
    if (end - p < 4) return 0;
    if (n < 128) {
        *p++ = uint8_t(n);
    } else if (n < 0x7F00) {
        *p++ = uint8_t((n >> 8) + 128);
        *p++ = uint8_t(n);
    } else {
        *p++ = 0xFF;
        *p++ = uint8_t(n - 0x7F00);
        *p++ = uint8_t((n - 0x7F00) >> 8);
    }
    // With no sequences the section ends after the count, with no modes byte.
    if (!n) return size_t(p - dst);
    uint8_t *ll = codes, *of = codes + n, *ml = codes + 2 * n;
    const Sequence* seqs = store.seqs;
    for (size_t i = 0; i < n; i++) {
        ll[i] = ll_code(seqs[i].lit_len);
        // The offset code is floor(log2(off_value)); the bits below the top one go out as extra
        // bits.
        of[i] = uint8_t(hb(seqs[i].off_value));
        ml[i] = ml_code(seqs[i].match_len);
    }
    // The modes byte is reserved here and filled once all three tables are chosen.
    uint8_t* modes = p++;
    int mode[3];
    if (!prepare_table(0, ll, n, p, end, mode[0], w) || !prepare_table(1, of, n, p, end, mode[1], w) ||
        !prepare_table(2, ml, n, p, end, mode[2], w))
        return 0;
    *modes = uint8_t(mode[0] << 6 | mode[1] << 4 | mode[2] << 2);
    BitWriter b(p, end);
    FseState s_ll, s_of, s_ml;
    size_t last = n - 1;
    // The last sequence seeds all three states without bits.
    s_ll.init(w.table[0], ll[last]);
    s_of.init(w.table[1], of[last]);
    s_ml.init(w.table[2], ml[last]);
    // Extra bits go literal length, match length, then offset, so a backward reader gets the
    // offset first.
    auto extra = [&](size_t i) {
        const Sequence& q = seqs[i];
        b.add(q.lit_len - LL_BASE[ll[i]], LL_BITS[ll[i]]);
        b.add(q.match_len - ML_BASE[ml[i]], ML_BITS[ml[i]]);
        b.flush();
        b.add(q.off_value - (1u << of[i]), of[i]);
        b.flush();
    };
    extra(last);
    // States are encoded offset, match, literal, so the reader updates them literal, match,
    // offset.
    for (size_t i = last; i-- > 0;) {
        s_of.encode(b, of[i]);
        s_ml.encode(b, ml[i]);
        s_ll.encode(b, ll[i]);
        b.flush();
        extra(i);
    }
    // The literal-length state is finished last, so the decoder reads it first, then offset, then
    // match.
    s_ml.finish(b);
    s_of.finish(b);
    s_ll.finish(b);
    b.close();
    if (b.over) return 0;
    return size_t(b.p - dst);
}

}  // namespace

// Literals get cap - 1 bytes so at least one remains for the sequence count; 0 means the body did
// not fit.
size_t write_block_body(uint8_t* dst, size_t cap, const SeqStore& store, uint8_t* codes, void* work) {
    Work& w = *static_cast<Work*>(work);
    if (cap < 2) return 0;
    size_t lits = write_literals(dst, cap - 1, store.literals, store.lit_count, w);
    if (!lits) return 0;
    size_t seqs = write_sequences(dst + lits, dst + cap, store, codes, w);
    return seqs ? lits + seqs : 0;
}

}  // namespace zel::zstd::enc
