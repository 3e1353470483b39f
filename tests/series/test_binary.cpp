// binary! byte operations the run-time calls directly: counting and writing
// the bytes of values, the growth of write-bytes and insert-bytes, the
// low-level builders, byte comparison, the PARSE matchers and hex words.
// (The datatype's actions as Zel code runs them: tests/cases/binary.cases.)
#include <climits>
#include <string>
#include <vector>

#include "foundation/compare.h"
#include "foundation/stack.h"
#include "scalars/char.h"
#include "scalars/tuple.h"
#include "series/binary.h"
#include "series/block.h"
#include "tests/support/held.h"
#include "tests/support/numbers.h"
#include "tests/support/runtime_env.h"
#include "tests/support/text.h"
#include "tests/support/values.h"

namespace test_binary {

using namespace zel;
using namespace zel::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the cell because head and length_q take a non-const pointer; the vector runs from the
// head for length_q bytes, so a cell whose head has moved yields only the bytes from there on.
Bytes bytes_of(const Cell& bin) {
    Cell c = bin;
    return Bytes(binary::head(&c), binary::head(&c) + binary::length_q(&c));
}

// Builds a tuple from the given bytes, one tuple item per byte, so {1, 2, 3, 4} becomes a
// four-item tuple.
Cell tuple_of(const Bytes& b) {
    Cell c;
    tuple::make_at(&c, b.data(), int(b.size()));
    return c;
}

// A bitset cell over the bytes: bit n at byte n >> 3, most significant
// first; `negated` marks every bit beyond them as set.
Cell bitset_of(const Bytes& b, bool negated) {
    // Reuses a binary's storage and only retypes the cell, so bit and byte order are whatever the
    // binary holds; the negated flag goes on the series, so every cell over that series sees it.
    Cell c = binary_of(b);
    cell::set_type(&c, TYPE_BITSET);
    if (negated) memory::series_of(c.data2)->flags |= SERIES_NEGATED;
    return c;
}

}  // namespace

// Each value's bytes, counted without an address and written with one: the
// count agrees with what is written, and the part limit cuts it.
TEST(BinaryBytes, ValueToBytesCountsWhatItWrites) {
    // part -1 sets no limit; items chooses whether a block's part counts bytes (true) or items
    // (false); mode picks strict, formed or count handling.
    struct Case {
        const char* name;
        Cell value;
        int64_t part;
        bool items;
        int mode;
        Bytes expected;
    };
    // Each item's bytes in a row: 1, then U+00E9 as UTF-8 C3 A9, then AA BB, then "xy" as 78 79,
    // giving the seven bytes in the block rows below.
    Cell block = held(block_of({integer(1), character(0xE9), binary_of({0xAA, 0xBB}), text("xy")}));
    // A part of 0 behaves like no limit; for a block with items false, part 2 keeps the first two
    // items whole (1, C3 A9), while items true stops after two bytes (1, C3).
    const Case cases[] = {
        {"char", character('a'), -1, false, binary::BYTES_STRICT, {0x61}},
        {"char of 4 bytes", character(0x1F600), -1, false, binary::BYTES_STRICT, {0xF0, 0x9F, 0x98, 0x80}},
        {"char cut", character(0xE9), 1, false, binary::BYTES_STRICT, {0xC3}},
        {"integer -1", integer(-1), -1, false, binary::BYTES_STRICT, {0xFF}},
        {"integer 255", integer(255), -1, false, binary::BYTES_STRICT, {0xFF}},
        {"binary", binary_of({1, 2, 3}), -1, false, binary::BYTES_STRICT, {1, 2, 3}},
        {"binary cut", binary_of({1, 2, 3}), 2, false, binary::BYTES_STRICT, {1, 2}},
        {"part 0 is none", binary_of({1, 2, 3}), 0, false, binary::BYTES_STRICT, {1, 2, 3}},
        {"tuple", tuple_of({1, 2, 3, 4}), -1, false, binary::BYTES_STRICT, {1, 2, 3, 4}},
        {"text as UTF-8", held(text("aé")), -1, false, binary::BYTES_STRICT, {0x61, 0xC3, 0xA9}},
        {"text cut in bytes", held(text("éa")), 1, false, binary::BYTES_STRICT, {0xC3}},
        {"block", block, -1, false, binary::BYTES_STRICT, {1, 0xC3, 0xA9, 0xAA, 0xBB, 0x78, 0x79}},
        {"block, part counts items", block, 2, false, binary::BYTES_STRICT, {1, 0xC3, 0xA9}},
        {"block, part counts bytes", block, 2, true, binary::BYTES_STRICT, {1, 0xC3}},
        {"formed float", float_cell(1.5), -1, false, binary::BYTES_FORMED, {'1', '.', '5'}},
    };
    // Each case runs twice: a null address only counts, then a real buffer with four spare 0x55
    // bytes receives the write; trimming to the returned count and comparing checks that counting
    // and writing agree.
    for (const Case& c : cases) {
        EXPECT_EQ(binary::value_to_bytes(nullptr, &c.value, c.part, c.items, c.mode), int64_t(c.expected.size()))
            << c.name;
        Bytes out(c.expected.size() + 4, 0x55);
        int64_t n = binary::value_to_bytes(out.data(), &c.value, c.part, c.items, c.mode);
        out.resize(size_t(n));
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // Counting mode never writes, and refuses what strict mode refuses.
    Cell value = binary_of({9, 9});
    // BYTES_COUNT is given a real address here, and the first byte must still read 0x55
    // afterwards.
    uint8_t untouched[2] = {0x55, 0x55};
    EXPECT_EQ(binary::value_to_bytes(untouched, &value, -1, false, binary::BYTES_COUNT), 2);
    EXPECT_EQ(untouched[0], 0x55);
    // Integer -1 and 255 both gave 0xFF above, while 256 (formed mode) and -129 (strict mode) are
    // refused; a float is refused when counting as well as in strict mode.
    Cell f = float_cell(1.5), big = integer(256), low = integer(-129);
    EXPECT_EQ(error_of([&] { binary::value_to_bytes(nullptr, &f, -1, false, binary::BYTES_COUNT); }), "script/bad-to-arg");
    EXPECT_EQ(error_of([&] { binary::value_to_bytes(nullptr, &f, -1, false, binary::BYTES_STRICT); }), "script/bad-to-arg");
    EXPECT_EQ(error_of([&] { binary::value_to_bytes(nullptr, &big, -1, false, binary::BYTES_FORMED); }), "script/invalid-arg");
    EXPECT_EQ(error_of([&] { binary::value_to_bytes(nullptr, &low, -1, false, binary::BYTES_STRICT); }), "script/invalid-arg");

    uint8_t byte = 0;
    // 0x141 needs more than one byte, and value_to_byte keeps 0x41, its low byte.
    Cell c = character(0x141);
    binary::value_to_byte(&byte, &c);
    EXPECT_EQ(byte, 0x41) << "the low byte";
    EXPECT_EQ(error_of([&] { binary::value_to_byte(&byte, &f); }), "script/invalid-arg");
}

// write-bytes grows to twice the capacity plus the excess and moves the
// tail only when the write ends after it; insert-bytes grows to n + twice
// the capacity.
TEST(BinaryBytes, WriteAndInsertGrowth) {
    Cell bin;
    // Sixteen bytes of capacity, so the later write ending at 18 must grow the buffer.
    binary::make_at(&bin, 16);
    Series* s = memory::series_of(bin.data2);
    ASSERT_EQ(s->capacity, 16);
    const uint8_t four[4] = {1, 2, 3, 4};
    binary::write_bytes(&bin, 0, four, 4);
    EXPECT_EQ(bytes_of(bin), (Bytes{1, 2, 3, 4}));
    // The write covers bytes 1 and 2 and ends before the tail at 4, so byte 3 stays 4 and the
    // length stays 4.
    binary::write_bytes(&bin, 1, four, 2);
    EXPECT_EQ(bytes_of(bin), (Bytes{1, 1, 2, 4})) << "inside: the tail stays";
    // Starting at 14 in a 4-byte binary leaves bytes 4 to 13 as a zero gap; the end at 18 exceeds
    // the capacity of 16 by 2, so the new capacity must be at least 2 * 16 + 2 = 34.
    binary::write_bytes(&bin, 14, four, 4);
    // The series is looked up again through data2 after the growth instead of reusing s.
    s = memory::series_of(bin.data2);
    EXPECT_GE(s->capacity, 2 * 16 + 2) << "twice the capacity and the excess";
    EXPECT_EQ(binary::length_q(&bin), 18);
    EXPECT_EQ(bytes_of(bin)[17], 4);
    Bytes written = bytes_of(bin);
    EXPECT_EQ(Bytes(written.begin() + 4, written.begin() + 14), Bytes(10, 0)) << "the gap is zeros";

    Cell small;
    binary::make_at(&small, 16);
    binary::append_bytes(&small, four, 4);
    std::vector<uint8_t> many(20, 7);
    // data1 is the head; the insert offset counts from it, so 2 + 1 places the bytes at index 3,
    // before the 4.
    small.data1 = 2;
    uint8_t* at = binary::insert_bytes(&small, 1, many.data(), int64_t(many.size()));
    // 20 bytes into 16 of capacity: at least 20 + 2 * 16 = 52.
    EXPECT_GE(memory::series_of(small.data2)->capacity, 20 + 2 * 16);
    EXPECT_EQ(at, memory::series_of(small.data2)->head() + 3);
    small.data1 = 0;
    Bytes expected{1, 2, 3};
    expected.insert(expected.end(), many.begin(), many.end());
    expected.push_back(4);
    EXPECT_EQ(bytes_of(small), expected);
    // A head of 100 lies far beyond the 25-byte tail; offset 0 still appends one byte there
    // instead of failing.
    small.data1 = 100;
    binary::insert_bytes(&small, 0, four, 1);
    small.data1 = 0;
    EXPECT_EQ(bytes_of(small).back(), 1) << "a head past the tail inserts at the tail";
}

TEST(BinaryBytes, Builders) {
    Cell bin;
    binary::make_at(&bin, 0);
    // Asking for 0 bytes still gives a capacity of 16.
    EXPECT_EQ(memory::series_of(bin.data2)->capacity, 16);
    binary::append_int32_be(0x01020304, &bin);
    // Big-endian two's complement: -2 is written FF FF FF FE.
    binary::append_int32_be(-2, &bin);
    EXPECT_EQ(bytes_of(bin), (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}));
    // With the head at 3, cut_at_head drops bytes 3 to 7, leaving the head at the new tail.
    bin.data1 = 3;
    binary::cut_at_head(&bin);
    EXPECT_TRUE(binary::tail_q(&bin));
    bin.data1 = 0;
    EXPECT_EQ(bytes_of(bin), (Bytes{1, 2, 3}));

    Cell block = held(block_of({integer(1)}));
    const uint8_t two[2] = {0xAB, 0xCD};
    // load_in appends a new binary! to the block and returns that cell, so the block grows from
    // one cell to two.
    Cell* loaded = binary::load_in(two, 2, &block);
    EXPECT_EQ(type_of(loaded), TYPE_BINARY);
    EXPECT_EQ(total_cells(block), 2);
    EXPECT_EQ(bytes_of(cells_of(block)[1]), (Bytes{0xAB, 0xCD}));
    Cell* made = binary::make_in(&block, 5);
    EXPECT_EQ(total_cells(block), 3);
    EXPECT_EQ(binary::length_q(made), 0);
    // load pushes its result onto the stack; top is saved and put back so the stack is left as it
    // was found.
    Cell* top = stack::g_top;
    Cell* pushed = binary::load(two, 1);
    EXPECT_EQ(bytes_of(*pushed), (Bytes{0xAB}));
    stack::g_top = top;
}

// Raw bytes, no folding; a text compares its code units' bytes.
TEST(BinaryBytes, CompareAndMatch) {
    using namespace compare;
    // A text holds code units of its own width; wide is built with two-byte units, so its single
    // character reads as the bytes 0x61 0x00.
    Cell ab = binary_of({0x61, 0x62}), a_upper = binary_of({0x41}), abc = binary_of({0x61, 0x62, 0x63});
    Cell a_text = held(text("a")), wide = held(chars({0x61}, 2));
    // Not case-folded: 0x61 against 0x41 gives 1 even under COMP_EQUAL; ab against abc gives -1
    // because the shorter one sorts first.
    EXPECT_EQ(binary::compare_bytes(&ab, &a_upper, COMP_EQUAL, false), 1);
    EXPECT_EQ(binary::compare_bytes(&ab, &abc, COMP_LESSER, false), -1);
    // With the match flag only value2's bytes are compared, so abc matches its prefix ab (0),
    // while ab against the longer abc gives 1.
    EXPECT_EQ(binary::compare_bytes(&abc, &ab, COMP_EQUAL, true), 0) << "match: value2's bytes only";
    EXPECT_EQ(binary::compare_bytes(&ab, &abc, COMP_EQUAL, true), 1);
    EXPECT_EQ(binary::compare_bytes(&ab, &a_text, COMP_EQUAL, true), 0);
    EXPECT_EQ(binary::compare_bytes(&ab, &wide, COMP_EQUAL, true), 1) << "0x61 0x00 against 0x61 0x62";
    Cell n = integer(1);
    // An integer! is not a byte series at all, which gives -2 rather than an order.
    EXPECT_EQ(binary::compare_bytes(&ab, &n, COMP_EQUAL, false), -2);

    // match_q checks the start of the first binary against the second value; a char! or an
    // integer! is taken as one byte, so 'a' and 0x61 both match ab.
    EXPECT_TRUE(binary::match_q(&abc, &ab));
    EXPECT_FALSE(binary::match_q(&ab, &abc));
    Cell c = character('a'), i = integer(0x61), other = character('b');
    EXPECT_TRUE(binary::match_q(&ab, &c));
    EXPECT_TRUE(binary::match_q(&ab, &i));
    EXPECT_FALSE(binary::match_q(&ab, &other));
    Cell empty = binary_of({});
    // An empty binary has no first byte, so nothing matches it.
    EXPECT_FALSE(binary::match_q(&empty, &c));

    // 0x61 = 97: byte 12, mask 0x80 >> 1.
    Bytes bits(13, 0);
    bits[12] = 0x40;
    // Thirteen bytes cover bits 0 to 103; 0xF0 is 240, beyond them.
    Cell has = bitset_of(bits, false);
    EXPECT_TRUE(binary::match_bitset_q(&ab, &has));
    EXPECT_TRUE(binary::match_q(&ab, &has));
    Cell high = binary_of({0xF0});
    EXPECT_FALSE(binary::match_bitset_q(&high, &has)) << "beyond the bits: not a member";
    Cell negated = bitset_of(bits, true);
    EXPECT_TRUE(binary::match_bitset_q(&high, &negated)) << "beyond the bits of a negated bitset: a member";
    // Negation covers the bits past the set's bytes, but an empty binary still has no byte to
    // test.
    EXPECT_FALSE(binary::match_bitset_q(&empty, &negated));
}

TEST(BinaryBytes, FromHexWord) {
    Cell word = word_named("0AfF", TYPE_ISSUE);
    Cell result;
    // Both modes return 4, one per digit of the word; the mixed-case pair "fF" decodes to 0xFF.
    EXPECT_EQ(binary::from_hex_word(&word, &result, true), 4);
    EXPECT_EQ(binary::from_hex_word(&word, &result, false), 4);
    EXPECT_EQ(bytes_of(result), (Bytes{0x0A, 0xFF}));
    Cell bad = word_named("xyz", TYPE_ISSUE);
    EXPECT_EQ(error_of([&] { binary::from_hex_word(&bad, &result, false); }), "script/invalid-data");
}

// The rows of `to` that Zel code cannot reach yet: a bitset gives its bytes.
TEST(BinaryBytes, ToFromABitset) {
    // The negated flag leaves the stored bytes alone, so both bitsets convert to the same two
    // bytes, each into a new series.
    for (bool negated : {false, true}) {
        Cell bits = bitset_of({0x80, 0x01}, negated), result;
        binary::to(&result, &bits, TYPE_BINARY);
        EXPECT_EQ(type_of(&result), TYPE_BINARY);
        EXPECT_EQ(bytes_of(result), (Bytes{0x80, 0x01}));
        EXPECT_NE(result.data2, bits.data2) << "a copy";
    }
}

// Bytes taken from the binary's own buffer read as they stood, whether the
// buffer is replaced or its bytes move.
TEST(BinaryBytes, OwnBytesWrittenBack) {
    Cell bin;
    binary::make_at(&bin, 16);
    const uint8_t start[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The binary is now full: 16 bytes in 16 of capacity.
    binary::append_bytes(&bin, start, 16);
    // The source is the binary's own head, and appending 16 more bytes forces a new buffer while
    // that pointer still points into the old one.
    binary::append_bytes(&bin, binary::head(&bin), 16);
    Bytes twice(start, start + 16);
    twice.insert(twice.end(), start, start + 16);
    EXPECT_EQ(bytes_of(bin), twice);

    Cell small = binary_of({1, 2, 3});
    // Inserting at 0 shifts the source bytes 2, 3 along, yet the bytes inserted are the 2, 3 read
    // before the move.
    binary::insert_bytes(&small, 0, binary::head(&small) + 1, 2);
    EXPECT_EQ(bytes_of(small), (Bytes{2, 3, 1, 2, 3}));
    // Writing {2, 3, 1} from the head at index 4 of the five bytes {2, 3, 1, 2, 3} runs two bytes
    // past the tail, giving seven bytes.
    binary::write_bytes(&small, 4, binary::head(&small), 3);
    EXPECT_EQ(bytes_of(small), (Bytes{2, 3, 1, 2, 2, 3, 1}));
}

}  // namespace test_binary
