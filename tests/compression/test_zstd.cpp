// The zstd decoder at its entry point, over frames made byte by byte: the
// frame header's refusals, the checksum, frames back to back, offsets that
// would reach into an earlier frame, and the measuring protocol (a size
// declared by a header is trusted only when small beside the input). XXH64
// against known values. Frames of the zstd program are checked by
// tests/checks/zstd_interop.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "compression/codec.h"
#include "compression/xxhash64.h"
#include "compression/zstd.h"

namespace test_zstd {

using namespace zel;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

const Bytes MAGIC = {0x28, 0xB5, 0x2F, 0xFD};

// A 3-byte block header.
Bytes block(bool last, int type, uint32_t size) {
    uint32_t h = (last ? 1 : 0) | type << 1 | size << 3;
    return {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
}

// A single-segment frame with a 1-byte content size of raw blocks.
Bytes raw_frame(const Bytes& content) { return cat({MAGIC, {0x20, uint8_t(content.size())}, block(true, 0, uint32_t(content.size())), content}); }

// A compressed block's content: no literals, one sequence (no literals, a
// match of 4 bytes at offset 4), its three tables given in RLE mode.
const Bytes MATCH_4_AT_4 = {0x00, 0x01, 0x54, 0x00, 0x02, 0x01, 0x07};

struct Decoded {
    int code;
    Bytes bytes;
};

// The native's protocol: measure, then decode into exactly that room.
Decoded decode(const Bytes& in) {
    int64_t size = 0;
    int code = zstd::decompress(nullptr, &size, in.data(), int64_t(in.size()));
    if (code != codec::DONE && code != codec::TOO_SMALL) return {code, {}};
    Bytes out(size_t(size) + 1);
    int64_t written = size;
    code = zstd::decompress(out.data(), &written, in.data(), int64_t(in.size()));
    out.resize(code == codec::DONE ? size_t(written) : 0);
    return {code, out};
}

}  // namespace

TEST(Xxhash64, KnownValues) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(xxhash64::hash(abc, 0), 0xEF46DB3751D8E999ULL);
    EXPECT_EQ(xxhash64::hash(abc, 3), 0x44BC2CF5AD770999ULL);
    // Low halves as the zstd program writes them, over bytes 7i + 1: every
    // tail (1, 4 and 8 bytes) with and without whole stripes.
    struct Case {
        size_t length;
        uint32_t low;
    } cases[] = {{1, 0x1b21e730}, {3, 0xc2fd373a}, {4, 0x6af4c124},  {7, 0xa233a751},  {8, 0x5e0b3222},
                 {31, 0x29f50073}, {32, 0xe9ecd3d1}, {33, 0x7bb9c183}, {100, 0x208b0b16}};
    for (const Case& c : cases) {
        Bytes b(c.length);
        for (size_t i = 0; i < c.length; i++) b[i] = uint8_t(i * 7 + 1);
        EXPECT_EQ(uint32_t(xxhash64::hash(b.data(), b.size())), c.low) << c.length;
    }
}

TEST(Zstd, FrameHeaderAnswers) {
    const Bytes abcd = {'A', 'B', 'C', 'D'};
    struct Case {
        const char* what;
        Bytes frame;
        int code;
        Bytes out;
    } cases[] = {
        {"empty input", {}, codec::DONE, {}},
        {"size 0, one empty raw block", cat({MAGIC, {0x20, 0x00}, block(true, 0, 0)}), codec::DONE, {}},
        {"raw block", raw_frame(abcd), codec::DONE, abcd},
        {"RLE block", cat({MAGIC, {0x20, 5}, block(true, 1, 5), {'z'}}), codec::DONE, Bytes(5, 'z')},
        {"reserved bit", cat({MAGIC, {0x28, 0x00}, block(true, 0, 0)}), codec::CORRUPT, {}},
        {"unused bit ignored", cat({MAGIC, {0x30, 0x00}, block(true, 0, 0)}), codec::DONE, {}},
        {"dictionary ID", cat({MAGIC, {0x21, 0x05, 0x00}, block(true, 0, 0)}), codec::CORRUPT, {}},
        {"dictionary ID 0", cat({MAGIC, {0x21, 0x00, 0x00}, block(true, 0, 0)}), codec::DONE, {}},
        {"window exponent 22", cat({MAGIC, {0x00, 22 << 3}, block(true, 0, 0)}), codec::CORRUPT, {}},
        {"window exponent 21", cat({MAGIC, {0x00, 21 << 3}, block(true, 1, 3), {'q'}}), codec::DONE, Bytes(3, 'q')},
        {"content size of 2^31", cat({MAGIC, {0xA0}, le32(0x80000000u), block(true, 0, 0)}), codec::CORRUPT, {}},
        {"block type 3", cat({MAGIC, {0x20, 0x00}, block(true, 3, 0)}), codec::CORRUPT, {}},
        {"block past the content size", cat({MAGIC, {0x20, 2}, block(true, 0, 4), abcd}), codec::CORRUPT, {}},
        {"raw block cut short", cat({MAGIC, {0x20, 4}, block(true, 0, 4), {'A'}}), codec::CORRUPT, {}},
        {"fewer bytes than declared", cat({MAGIC, {0x20, 5}, block(true, 0, 4), abcd}), codec::CORRUPT, {}},
        {"no last block", cat({MAGIC, {0x20, 4}, block(false, 0, 4), abcd}), codec::CORRUPT, {}},
        {"bad magic", {0x27, 0xB5, 0x2F, 0xFD, 0x20, 0x00, 0x01, 0x00, 0x00}, codec::CORRUPT, {}},
        {"three bytes", {0x28, 0xB5, 0x2F}, codec::CORRUPT, {}},
        // A treeless literals section needs a Huffman table from an earlier
        // block of the frame.
        {"treeless literals first",
         cat({MAGIC, {0x20, 4}, block(true, 2, 6), {0x43, 0x80, 0x00, 0xFF, 0xFF, 0x00}}), codec::CORRUPT, {}},
        {"reserved bits of the modes byte",
         cat({MAGIC, {0x20, 8}, block(false, 0, 4), abcd, block(true, 2, 7), {0x00, 0x01, 0x55, 0x00, 0x02, 0x01, 0x07}}),
         codec::CORRUPT, {}},
        {"match within the frame",
         cat({MAGIC, {0x20, 8}, block(false, 0, 4), abcd, block(true, 2, 7), MATCH_4_AT_4}), codec::DONE,
         {'A', 'B', 'C', 'D', 'A', 'B', 'C', 'D'}},
        // The same match in a frame of its own, after a frame that produced
        // the bytes it would reach.
        {"match into the earlier frame", cat({raw_frame(abcd), MAGIC, {0x20, 4}, block(true, 2, 7), MATCH_4_AT_4}),
         codec::CORRUPT, {}},
        {"sequence bits left over",
         cat({MAGIC, {0x20, 8}, block(false, 0, 4), abcd, block(true, 2, 7), {0x00, 0x01, 0x54, 0x00, 0x02, 0x01, 0x0F}}),
         codec::CORRUPT, {}},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.frame);
        EXPECT_EQ(d.code, c.code) << c.what;
        if (c.code == codec::DONE) {
            EXPECT_EQ(d.bytes, c.out) << c.what;
        }
    }
}

TEST(Zstd, FramesBackToBackAndSkippableFrames) {
    Bytes skippable = cat({{0x5A, 0x2A, 0x4D, 0x18}, le32(3), {1, 2, 3}});
    Decoded d = decode(cat({raw_frame({'a', 'b'}), skippable, raw_frame({'c'})}));
    EXPECT_EQ(d.code, codec::DONE);
    EXPECT_EQ(d.bytes, (Bytes{'a', 'b', 'c'}));
    // A skippable frame whose size runs past the input, or has bit 31 set.
    EXPECT_EQ(decode(cat({raw_frame({'a'}), {0x50, 0x2A, 0x4D, 0x18}, le32(4), {1, 2, 3}})).code, codec::CORRUPT);
    EXPECT_EQ(decode(cat({{0x50, 0x2A, 0x4D, 0x18}, le32(0x80000000u)})).code, codec::CORRUPT);
}

TEST(Zstd, ContentChecksum) {
    const Bytes content = {'z', 'e', 'l'};
    uint32_t sum = uint32_t(xxhash64::hash(content.data(), content.size()));
    Bytes good = cat({MAGIC, {0x24, 3}, block(true, 0, 3), content, le32(sum)});
    Bytes bad = cat({MAGIC, {0x24, 3}, block(true, 0, 3), content, le32(sum ^ 0x100)});
    Bytes missing = cat({MAGIC, {0x24, 3}, block(true, 0, 3), content});
    EXPECT_EQ(decode(good).bytes, content);
    EXPECT_EQ(decode(bad).code, codec::CORRUPT);
    EXPECT_EQ(decode(missing).code, codec::CORRUPT);
    // Without the flag no checksum is read: four more bytes would be a
    // frame of their own.
    EXPECT_EQ(decode(cat({MAGIC, {0x20, 3}, block(true, 0, 3), content, le32(sum)})).code, codec::CORRUPT);
}

TEST(Zstd, MeasuringAndTooSmall) {
    // A frame without a content size (window descriptor only): the measure
    // decodes it; a destination too small answers the size needed.
    Bytes frame = cat({MAGIC, {0x00, 0x00}, block(false, 1, 1000), {'x'}, block(true, 1, 24), {'y'}});
    int64_t size = 0;
    EXPECT_EQ(zstd::decompress(nullptr, &size, frame.data(), int64_t(frame.size())), codec::TOO_SMALL);
    EXPECT_EQ(size, 1024);
    Bytes out(100, 0xEE);
    size = 10;
    EXPECT_EQ(zstd::decompress(out.data(), &size, frame.data(), int64_t(frame.size())), codec::TOO_SMALL);
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(out[10], 0xEE) << "written beyond the capacity";

    // 100 MB declared over 13 bytes: refused without trusting the header.
    Bytes huge = cat({MAGIC, {0xA0}, le32(100000000), block(true, 1, 128 * 1024), {0}});
    size = 0;
    EXPECT_EQ(zstd::decompress(nullptr, &size, huge.data(), int64_t(huge.size())), codec::CORRUPT);

    // 20 MB declared over compressed blocks that hold nothing: the sizing
    // pass would accept it (each counts as a full block), the count finds
    // the truth.
    Bytes empty_blocks = cat({MAGIC, {0xA0}, le32(20000000)});
    for (int i = 0; i < 160; i++) empty_blocks = cat({empty_blocks, block(i == 159, 2, 2), {0x00, 0x00}});
    size = 0;
    EXPECT_EQ(zstd::decompress(nullptr, &size, empty_blocks.data(), int64_t(empty_blocks.size())), codec::CORRUPT);
}

// Valid frames whose output passes 2^31 bytes (16,385 RLE blocks of 128
// KB): measured to their whole size, past any series, with or without a
// declared content size; the native then reports no memory.
TEST(Zstd, OutputPastTheSeriesLimitIsMeasured) {
    const int64_t total = int64_t(16385) * 128 * 1024;
    auto blocks = [](Bytes frame) {
        for (int i = 0; i < 16385; i++) {
            Bytes header = block(i == 16384, 1, 128 * 1024);
            frame.insert(frame.end(), header.begin(), header.end());
            frame.push_back(0x5A);
        }
        return frame;
    };
    // Window exponent 7: 128 KB; the declared size in 8 bytes.
    const Bytes frames[] = {
        blocks(cat({MAGIC, {0x00, 7 << 3}})),
        blocks(cat({MAGIC, {0xC0, 7 << 3}, le32(uint32_t(total)), le32(uint32_t(total >> 32))})),
    };
    for (const Bytes& frame : frames) {
        int64_t size = 0;
        EXPECT_EQ(zstd::decompress(nullptr, &size, frame.data(), int64_t(frame.size())), codec::TOO_SMALL);
        EXPECT_EQ(size, total);
    }
}

}  // namespace test_zstd

namespace test_zstd {

using namespace zel;

namespace {

// A destination that grows the way the native's does, keeping what was
// written; `most` below 2^31 makes a refusal past it.
struct VectorGrower : codec::Grower {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> asked;  // the capacities asked for, in order
    explicit VectorGrower(int64_t most_ = INT32_MAX) : codec::Grower{grow_vector, most_} {}
    static uint8_t* grow_vector(codec::Grower* self, int64_t used, int64_t capacity, int64_t* got) {
        auto* g = static_cast<VectorGrower*>(self);
        if (capacity > g->most) throw std::length_error("past the most");
        EXPECT_LE(used, int64_t(g->bytes.size()));
        g->asked.push_back(capacity);
        g->bytes.resize(size_t(capacity));
        *got = capacity;
        return g->bytes.data();
    }
};

// `count` RLE blocks of `each` bytes of `byte`, in a frame that declares no
// size (window descriptor: 128 KB) or, with `declared`, declares it.
Bytes rle_frame(int count, uint32_t each, uint8_t byte, int64_t declared = -1) {
    Bytes frame = declared < 0 ? cat({MAGIC, {0x00, 7 << 3}}) : cat({MAGIC, {0x80, 7 << 3}, le32(uint32_t(declared))});
    for (int i = 0; i < count; i++) frame = cat({frame, block(i == count - 1, 1, each), {uint8_t(byte + i)}});
    return frame;
}

}  // namespace

TEST(Xxhash64, PiecesGiveTheWholeHash) {
    Bytes b(100);
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 13 + 5);
    for (size_t length : {0, 5, 31, 32, 33, 64, 100})
        for (size_t cut = 0; cut <= length; cut += 7) {
            xxhash64::State s;
            s.update(b.data(), cut);
            s.update(b.data() + cut, length - cut);
            EXPECT_EQ(s.digest(), xxhash64::hash(b.data(), length)) << length << " cut at " << cut;
        }
}

// Frames that declare no size grow the destination as blocks need room,
// doubling, and keep every byte written before each growth; a declared
// size is the first capacity (with room for the last copies' spill).
TEST(Zstd, GrowingDestination) {
    Bytes frame = rle_frame(40, 128 * 1024, 'a');
    VectorGrower g;
    int64_t size = 0;
    ASSERT_EQ(zstd::decompress_growing(&g, &size, frame.data(), int64_t(frame.size())), codec::DONE);
    ASSERT_EQ(size, 40 * 128 * 1024);
    for (int i = 0; i < 40; i++) EXPECT_EQ(g.bytes[size_t(i) * 128 * 1024 + 5], uint8_t('a' + i)) << i;
    // The block headers bounded the first capacity: 40 blocks of 128 KB
    // over a 170-byte input is more than 32 times the input, so it starts
    // at 1 MB and doubles.
    ASSERT_GE(g.asked.size(), 2u);
    EXPECT_EQ(g.asked[0], (int64_t(1) << 20) + 32);
    for (size_t i = 1; i < g.asked.size(); i++) EXPECT_GE(g.asked[i], 2 * g.asked[i - 1] - 64) << i;

    Bytes small = rle_frame(3, 1000, 'x', 3000);
    VectorGrower exact;
    ASSERT_EQ(zstd::decompress_growing(&exact, &size, small.data(), int64_t(small.size())), codec::DONE);
    EXPECT_EQ(size, 3000);
    EXPECT_EQ(exact.asked.size(), 1u);

    // Two frames back to back, the second without a size.
    Bytes two = cat({raw_frame({'z', 'e', 'l'}), rle_frame(2, 5, 'p')});
    VectorGrower both;
    ASSERT_EQ(zstd::decompress_growing(&both, &size, two.data(), int64_t(two.size())), codec::DONE);
    EXPECT_EQ(Bytes(both.bytes.begin(), both.bytes.begin() + size), (Bytes{'z', 'e', 'l', 'p', 'p', 'p', 'p', 'p', 'q', 'q', 'q', 'q', 'q'}));
}

// A header may lie: 100 MB declared over a few blocks is not allocated
// whole, and the frame is refused once its blocks end short of it. Corrupt
// input is corrupt, never too small; a grower that refuses stops the
// decoding with its error.
TEST(Zstd, GrowingDestinationRefusals) {
    Bytes liar = rle_frame(2, 1000, 'l', 100000000);
    VectorGrower g;
    int64_t size = 0;
    EXPECT_EQ(zstd::decompress_growing(&g, &size, liar.data(), int64_t(liar.size())), codec::CORRUPT);
    ASSERT_FALSE(g.asked.empty());
    EXPECT_LE(g.asked[0], (int64_t(1) << 20) + 32);

    Bytes cut = rle_frame(3, 1000, 'c');
    cut.resize(cut.size() - 1);
    VectorGrower h;
    EXPECT_EQ(zstd::decompress_growing(&h, &size, cut.data(), int64_t(cut.size())), codec::CORRUPT);

    // Blocks whose headers allow more than the most are counted first:
    // nothing is asked for before the refusal...
    Bytes big = rle_frame(40, 128 * 1024, 'b');
    VectorGrower tight(3 << 20);
    EXPECT_THROW(zstd::decompress_growing(&tight, &size, big.data(), int64_t(big.size())), std::length_error);
    EXPECT_TRUE(tight.asked.empty());
    // ... and compressed blocks that give far less than their 128 KB each
    // are decoded into exactly their size.
    Bytes matches = cat({MAGIC, {0x00, 7 << 3}, block(false, 0, 4), {'A', 'B', 'C', 'D'}});
    for (int i = 0; i < 9; i++) matches = cat({matches, block(i == 8, 2, 7), MATCH_4_AT_4});
    VectorGrower small_most(1 << 20);
    ASSERT_EQ(zstd::decompress_growing(&small_most, &size, matches.data(), int64_t(matches.size())), codec::DONE);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(small_most.asked, std::vector<int64_t>{40});

    // An output just below the most a grower gives still fits, without
    // the room wide copies like past the end.
    Bytes three = rle_frame(3, 100000, 't');
    VectorGrower just(300010);
    EXPECT_EQ(zstd::decompress_growing(&just, &size, three.data(), int64_t(three.size())), codec::DONE);
    EXPECT_EQ(size, 300000);
    VectorGrower short_of(299990);
    EXPECT_THROW(zstd::decompress_growing(&short_of, &size, three.data(), int64_t(three.size())), std::length_error);
}

}  // namespace test_zstd
