// The LZ packed format: blobs assembled bit by bit from the format's token
// codes (what the packer must make of given inputs, what the unpacker must
// refuse), round trips over a table of inputs, and packed Zelbin streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "boot/zelbin/format.h"
#include "compression/lz.h"
#include "series/binary.h"
#include "tests/support/eval_env.h"
#include "tests/support/held.h"

namespace test_lz {

using namespace zel;

namespace {

using Bytes = std::vector<uint8_t>;

// A bit stream written least significant bit first, as the format reads it.
struct Bits {
    Bytes bytes;
    int count = 0;
    // Appends the low n bits of v, bit 0 first, so a field read back least significant bit first
    // gives v again; put(5, 3) after one bit sets bits 1 and 3 of the first byte.
    Bits& put(uint32_t v, int n) {
        for (int i = 0; i < n; i++, count++) {
            // A fresh zero byte starts each group of eight bits, so bytes.back() is always the
            // byte that holds bit number count.
            if (count % 8 == 0) bytes.push_back(0);
            if (v >> i & 1) bytes.back() |= uint8_t(1 << (count % 8));
        }
        return *this;
    }
    // A literal token is a 0 flag bit and then the byte's 8 bits; literal(0x41) on an empty stream
    // leaves bytes {0x82, 0x00} and count 9.
    Bits& literal(uint8_t b) { return put(0, 1).put(b, 8); }
};

// Little-endian, the order in which the blob's P, U and chunk lengths are written.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// A blob of the given chunks (length, bit stream); P and U as given, or
// computed when negative.
Bytes blob(const std::vector<std::pair<uint32_t, Bytes>>& chunks, int64_t p = -1, int64_t u = -1) {
    Bytes body;
    uint32_t total = 0;
    // Each chunk is its 32-bit length L followed by its bits; total adds up the L values for a
    // computed U.
    for (const auto& [length, bits] : chunks) {
        put32(body, length);
        body.insert(body.end(), bits.begin(), bits.end());
        total += length;
    }
    Bytes out;
    // A computed P counts everything after the 8-byte header, length words included: {{3, abc}}
    // gives P = 4 + 4 = 8.
    put32(out, uint32_t(p < 0 ? int64_t(body.size()) : p));
    put32(out, uint32_t(u < 0 ? int64_t(total) : u));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

struct Unpacked {
    bool ok;
    Bytes bytes;
};

// A null from decompress means the blob was refused; otherwise count bytes are copied out and the
// buffer goes back through lz::free_buffer.
Unpacked unpack(const Bytes& b) {
    int64_t count = -1;
    uint8_t* out = lz::decompress(b.data(), int64_t(b.size()), &count);
    if (!out) return {false, {}};
    Bytes bytes(out, out + count);
    lz::free_buffer(out);
    return {true, bytes};
}

// The destination is only as large as the input, so a result must shrink; a negative return, a
// refusal, becomes an empty vector, which the tests read as refused.
Bytes pack(const Bytes& in) {
    Bytes out(in.size());
    int64_t n = lz::compress(in.data(), int64_t(in.size()), out.data());
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

// Deterministic for a given seed: words are drawn from six, and the last one is cut so the result
// is exactly n bytes.
Bytes text(size_t n, unsigned seed) {
    const char* words[] = {"the ", "quick ", "fox ", "zel ", "block ", "series\n"};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        std::string w = words[rng() % 6];
        b.insert(b.end(), w.begin(), w.end());
    }
    b.resize(n);
    return b;
}

// Segments of 1 to 20000 bytes, each one text, random bytes, a run of one byte, or a copy from up
// to 40000 bytes back, so matches come near and far among stretches that do not compress.
Bytes mixed(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        size_t size = 1 + rng() % 20000;
        switch (rng() % 4) {
        case 0: {
            Bytes t = text(size, unsigned(rng()));
            b.insert(b.end(), t.begin(), t.end());
            break;
        }
        case 1:
            for (size_t i = 0; i < size; i++) b.push_back(uint8_t(rng()));
            break;
        case 2:
            b.insert(b.end(), size, uint8_t(rng()));
            break;
        default:
            // With nothing to copy from yet, a run of 'x' takes the copy's place.
            if (b.empty()) {
                b.insert(b.end(), size, 'x');
            } else {
                size_t back = 1 + rng() % std::min<size_t>(b.size(), 40000);
                size_t from = b.size() - back;
                // Indexing keeps this right when push_back reallocates; when size exceeds back,
                // the copy reads bytes it has just appended and repeats a period of back bytes.
                for (size_t i = 0; i < size; i++) b.push_back(b[from + i]);
            }
        }
    }
    b.resize(n);
    return b;
}

}  // namespace

TEST(Lz, PackerTokens) {
    // 128 zero bytes: a literal, then one match of 127 at distance 1 (the
    // 9-bit length form, n = 124; distance code j = 2, d = 0).
    Bits zeros;
    // Flag bit 1 starts a match; the 5-bit field 0 picks the 9-bit length form, which holds n - 52
    // with n the match length less 3, so 127 stores 124 - 52 = 72.
    zeros.literal(0).put(1, 1).put(0, 5).put(124 - 52, 9).put(0, 4).put(0, 3);
    EXPECT_EQ(pack(Bytes(128, 0)), blob({{128, zeros.bytes}}));

    // The longest match, 566 bytes (n = 563).
    Bytes longest = {'x'};
    longest.insert(longest.end(), 567, 'y');
    Bits longest_bits;
    // 'x' and one 'y' as literals, then the other 566 y's at distance 1: the 9-bit field's top
    // value 511, plus 52, plus 3 is 566, so the 568 bytes need a single match.
    longest_bits.literal('x').literal('y').put(1, 1).put(0, 5).put(563 - 52, 9).put(0, 4).put(0, 3);
    EXPECT_EQ(pack(longest), blob({{568, longest_bits.bytes}}));

    // Distance 8 takes j = 2 (d = 7 in 3 bits), distance 9 j = 3 (d = 8,
    // 2^3 + 0 in 3 bits); the lengths 24 and 27 take the 5-bit form.
    Bytes periodic;
    for (int i = 0; i < 32; i++) periodic.push_back(uint8_t('A' + i % 8));
    for (int i = 0; i < 36; i++) periodic.push_back(uint8_t('a' + i % 9));
    for (int i = 0; i < 64; i++) periodic.push_back(uint8_t(0x80 + i));
    Bits periodic_bits;
    for (int i = 0; i < 8; i++) periodic_bits.literal(uint8_t('A' + i));
    // The 5-bit field 16 picks the 5-bit length form, which holds n - 20: 24 bytes at distance 8
    // store 24 - 3 - 20 = 1.
    periodic_bits.put(1, 1).put(16, 5).put(24 - 3 - 20, 5).put(0, 4).put(7, 3);
    for (int i = 0; i < 9; i++) periodic_bits.literal(uint8_t('a' + i));
    // 27 bytes store 4; distance 9 moves to the next distance code, the 4-bit field 1 with low
    // bits 0.
    periodic_bits.put(1, 1).put(16, 5).put(27 - 3 - 20, 5).put(1, 4).put(0, 3);
    for (int i = 0; i < 64; i++) periodic_bits.literal(uint8_t(0x80 + i));
    EXPECT_EQ(pack(periodic), blob({{132, periodic_bits.bytes}}));

    // Inputs of 127 bytes or fewer are refused; so is one that does not
    // shrink.
    Bytes out(127);
    // 127 zero bytes would compress well, yet the answer is -1, so this refusal turns on length
    // alone.
    EXPECT_EQ(lz::compress(Bytes(127, 0).data(), 127, out.data()), -1);
    Bytes noise;
    std::mt19937 rng(7);
    for (int i = 0; i < 4000; i++) noise.push_back(uint8_t(rng()));
    // 4000 random bytes cannot shrink into a destination of their own size, so pack answers empty.
    EXPECT_TRUE(pack(noise).empty());
}

TEST(Lz, UnpackerAnswers) {
    Bits abc;
    abc.literal('a').literal('b').literal('c');
    Bits match_first;
    // A match as the chunk's first token has no earlier byte in the chunk to copy from.
    match_first.put(1, 1).put(1, 3).put(0, 4).put(0, 3);
    Bits repeat;  // "ab" then a match of 3 at distance 2
    // The match starts with only two bytes made and runs past them, copying bytes it writes itself
    // to give ababa.
    repeat.literal('a').literal('b').put(1, 1).put(1, 3).put(0, 4).put(1, 3);
    Bits too_long;  // a match passing the chunk's length
    too_long.literal('a').put(1, 1).put(3, 3).put(0, 4).put(0, 3);
    struct Case {
        const char* what;
        Bytes blob;
        bool ok;
        Bytes out;
    } cases[] = {
        {"P = 0", {0, 0, 0, 0, 0, 0, 0, 0}, true, {}},
        {"literals", blob({{3, abc.bytes}}), true, {'a', 'b', 'c'}},
        {"overlapping match", blob({{5, repeat.bytes}}), true, {'a', 'b', 'a', 'b', 'a'}},
        {"two chunks", blob({{3, abc.bytes}, {5, repeat.bytes}}), true, {'a', 'b', 'c', 'a', 'b', 'a', 'b', 'a'}},
        {"a first token that is a match", blob({{3, match_first.bytes}}), false, {}},
        {"a match into the chunk before", blob({{3, abc.bytes}, {3, match_first.bytes}}), false, {}},
        {"a match past the chunk's end", blob({{4, too_long.bytes}}), false, {}},
        {"L of 0", blob({{0, {}}}), false, {}},
        {"L of 1,048,577", blob({{1048577, abc.bytes}}), false, {}},
        {"bits past P", blob({{4, abc.bytes}}), false, {}},
        {"U above what was made", blob({{3, abc.bytes}}, -1, 4), false, {}},
        {"U below what is made", blob({{3, abc.bytes}}, -1, 2), false, {}},
        {"U above 256 times P", blob({{3, abc.bytes}}, -1, 256 * 8 + 1), false, {}},
        {"P past the input", blob({{3, abc.bytes}}, 100), false, {}},
        {"L not inside P", blob({{3, abc.bytes}}, 2, 3), false, {}},
        {"a header cut short", {5, 0, 0, 0, 1, 0}, false, {}},
        {"U of 4 GB with P = 0", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, false, {}},
    };
    // Output is compared only for cases meant to succeed. For "U above 256 times P", the abc
    // blob's P is 8, so U = 2049 lies just past 2048.
    for (const Case& c : cases) {
        Unpacked u = unpack(c.blob);
        EXPECT_EQ(u.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(u.bytes, c.out) << c.what;
        }
    }
}

TEST(Lz, RoundTrips) {
    // Long runs of one byte, plus a stretch whose matches lie 256 bytes back.
    Bytes runs(100000, 'a');
    runs.insert(runs.end(), 300, 'b');
    for (int k = 0; k < 40; k++)
        for (int i = 0; i < 256; i++) runs.push_back(uint8_t(i));
    runs.insert(runs.end(), 70000, 0);
    struct Case {
        const char* what;
        Bytes in;
    } cases[] = {
        {"128 bytes", text(128, 1)},
        {"text", text(50000, 2)},
        {"runs", runs},
        {"1 MB mixed", mixed(1 << 20, 3)},
        {"8 MB mixed", mixed(8 << 20, 4)},
    };
    for (const Case& c : cases) {
        Bytes packed = pack(c.in);
        // ASSERT ends the test here, since an empty result is a refusal and unpacking it would
        // test nothing.
        ASSERT_FALSE(packed.empty()) << c.what;
        EXPECT_LT(packed.size(), c.in.size()) << c.what;
        Unpacked u = unpack(packed);
        EXPECT_TRUE(u.ok) << c.what;
        EXPECT_TRUE(u.bytes == c.in) << c.what;
    }
}

namespace {

// The bytes go to the series head and tail is set to offset + size, so the binary's length is the
// byte count.
Cell binary_cell(const Bytes& bytes) {
    Cell bin;
    binary::make_at(&bin, int64_t(bytes.size()));
    Series* s = memory::series_of(bin.data2);
    std::memcpy(s->head(), bytes.data(), bytes.size());
    s->tail = s->offset + uint32_t(bytes.size());
    return test::held(bin);
}

// The mold of what a stream decodes to, or its error.
std::string decoded(const Bytes& stream) {
    Cell bin = binary_cell(stream), result;
    // An empty string from error_of means decode raised nothing, and the mold of the result is
    // returned instead.
    std::string error = test::error_of([&] { zelbin::decode(&bin, &result); });
    return error.empty() ? test::mold_of(test::held(result)) : error;
}

}  // namespace

TEST(Lz, APackedZelbinStreamLoadsLikeItsUnpackedTwin) {
    Cell value = test::held(test::eval_value(
        "reduce [append/dup copy {} {zel block } 40 #{00010203} 'word [1 2.5 $3 [nested]] 1-Jan-2026 make map! [a 1]]"));
    for (bool compact : {false, true}) {
        Cell bin;
        zelbin::Options options;
        options.compact = compact;
        zelbin::encode(&value, options, &bin);
        Bytes plain(binary::head(&bin), binary::head(&bin) + binary::length_q(&bin));
        // Only the body after the Zelbin header is packed; the header itself stays plain.
        Bytes body = pack(Bytes(plain.begin() + zelbin::HEADER_BYTES, plain.end()));
        ASSERT_FALSE(body.empty());
        Bytes packed(plain.begin(), plain.begin() + zelbin::HEADER_BYTES);
        // Byte 7 of the header carries FLAG_PACKED, so the decode below reads the body as an LZ
        // blob.
        packed[7] |= zelbin::FLAG_PACKED;
        packed.insert(packed.end(), body.begin(), body.end());
        EXPECT_LT(packed.size(), plain.size());
        std::string twin = decoded(plain);
        // The plain twin must decode without error, or comparing against it would prove nothing.
        EXPECT_EQ(twin.find("error"), std::string::npos) << twin;
        EXPECT_EQ(decoded(packed), twin) << (compact ? "compact" : "fixed");

        // A blob cut short, or one unpacking to other than its U bytes, is
        // the stream's fault.
        Bytes cut(packed.begin(), packed.end() - 1);
        EXPECT_EQ(decoded(cut), "script/invalid-data");
        Bytes longer = packed;
        // P takes the four bytes after the header and U the next four, so this raises U's low byte
        // by one: the blob still unpacks, but to one byte fewer than U says.
        longer[zelbin::HEADER_BYTES + 4]++;
        EXPECT_EQ(decoded(longer), "script/invalid-data");
    }
}

}  // namespace test_lz
