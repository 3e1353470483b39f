// string! storage: widening on append and store, concatenation across
// units and modes, the small text operations, loading, make, to and form.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/datatype.h"
#include "foundation/platform.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "series/string.h"
#include "tests/support/blocks.h"
#include "tests/support/runtime_env.h"
#include "tests/support/text.h"

namespace test_string {

using namespace zel;
using namespace zel::test;

namespace {

using CodePoints = std::vector<uint32_t>;

// A binary! holding the bytes.
Cell binary_of(const std::string& content, int head = 0) {
    Node node = memory::alloc_bytes(int64_t(content.size()));
    Series* s = memory::series_of(node);
    std::memcpy(s->data(), content.data(), content.size());
    // The tail is set by hand after the copy, because the bytes were written straight into the
    // data rather than appended through the series.
    s->tail = uint32_t(content.size());
    Cell c;
    // The head is stored in the cell, not the series, so binary_of("xy", 5) gives a cell whose
    // head lies past the two-byte tail; the to-string test reads that as an empty text.
    cell::set(&c, TYPE_BINARY, uint32_t(head), node, 0);
    return c;
}

}  // namespace

// ---- Widening ---------------------------------------------------------------------------------

struct WidenCase {
    int unit;       // of the string before
    uint32_t cp;
    int widened;    // unit after
};

// Appending keeps unit 1 for ASCII only.
TEST(AppendChar, WidensByTheAppendRule) {
    // Reading the rows: at unit 1, 0x7F stays at 1 but 0x80 already widens to 2 under append, and
    // 0x1F600 jumps straight from 1 to 4 because it lies above 0xFFFF; a string already at 4 stays
    // there even for ASCII.
    const WidenCase cases[] = {
        {1, 'a', 1},     {1, 0x7F, 1},     {1, 0x80, 2},     {1, 0xE9, 2},     {1, 0x20AC, 2},
        {1, 0x1F600, 4}, {2, 0xE9, 2},     {2, 0xFFFF, 2},   {2, 0x1F600, 4},  {4, 'a', 4},
    };
    for (const WidenCase& c : cases) {
        // Each row starts from its own two-character string at the row's unit, so no widening
        // carries over from one row to the next.
        Cell s = chars({'x', 'y'}, c.unit);
        // append_char gets the series from buffer_of, yet the unit is read back through the same
        // cell s afterwards, so the widening must be visible through the unchanged cell.
        string::append_char(string::buffer_of(&s), c.cp);
        // The code point is printed in hex so that a failing row names its character.
        EXPECT_EQ(unit_of(s), c.widened) << std::hex << c.cp;
        EXPECT_EQ(code_points(s), (CodePoints{'x', 'y', c.cp}));
    }
}

TEST(AppendChar, WidensFromOneToTwoToFourBytes) {
    Cell s = text("ab");
    // The steps show that widening never goes back: after 0xE9 forces unit 2, 'd' leaves it at 2,
    // and after 0x1F600 forces unit 4, 'e' leaves it at 4.
    const std::pair<uint32_t, int> steps[] = {{'c', 1}, {0xE9, 2}, {'d', 2}, {0x1F600, 4}, {'e', 4}};
    CodePoints expected = {'a', 'b'};
    for (auto [cp, unit] : steps) {
        string::append_char(string::buffer_of(&s), cp);
        expected.push_back(cp);
        EXPECT_EQ(unit_of(s), unit);
    }
    EXPECT_EQ(code_points(s), expected);
}

TEST(AppendChar, GrowsPastTheCapacity) {
    Cell s;
    // The string starts with room for a single unit, so the 1000 appends force the buffer to grow
    // again and again.
    string::make_at(&s, 1);
    CodePoints expected;
    for (uint32_t i = 0; i < 1000; i++) {
        // Letters cycle through 'a' to 'z', and at i == 500 a code point above Latin-1 widens the
        // string to unit 2 halfway through, so growth and widening both hit one buffer.
        uint32_t cp = i == 500 ? 0x20AC : 'a' + i % 26;
        string::append_char(string::buffer_of(&s), cp);
        expected.push_back(cp);
    }
    EXPECT_EQ(code_points(s), expected);
}

// Storing at a position keeps unit 1 for all of Latin-1.
TEST(StoreChar, WidensByTheStoreRule) {
    // Unlike append, 0xE9 and 0xFF keep unit 1 here; 0x100 is the first to need unit 2, 0x10000
    // jumps from 1 to 4, and the top code point 0x10FFFF takes unit 2 to 4.
    const WidenCase cases[] = {{1, 0xE9, 1}, {1, 0xFF, 1}, {1, 0x100, 2}, {1, 0x10000, 4}, {2, 0x10FFFF, 4}};
    for (const WidenCase& c : cases) {
        Cell over = chars({'x', 'y'}, c.unit);
        // Overwriting at index 1 replaces 'y', so the length stays at two.
        string::overwrite_char(string::buffer_of(&over), 1, c.cp);
        EXPECT_EQ(unit_of(over), c.widened);
        EXPECT_EQ(code_points(over), (CodePoints{'x', c.cp}));

        Cell in = chars({'x', 'y'}, c.unit);
        // Inserting at index 1 shifts 'y' one place right, so the length grows to three.
        string::insert_char(string::buffer_of(&in), 1, c.cp);
        EXPECT_EQ(unit_of(in), c.widened);
        EXPECT_EQ(code_points(in), (CodePoints{'x', c.cp, 'y'}));

        Cell poked = chars({'x', 'y'}, c.unit);
        // Poking at index 0 replaces 'x' in place.
        string::poke_char(string::buffer_of(&poked), 0, c.cp);
        EXPECT_EQ(unit_of(poked), c.widened);
        EXPECT_EQ(code_points(poked), (CodePoints{c.cp, 'y'}));
    }
}

TEST(StoreChar, OverwritePastTheTailMovesIt) {
    Cell s = text("ab");
    // Index 2 equals the tail, so the overwrite extends the text by one character.
    string::overwrite_char(string::buffer_of(&s), 2, 'c');
    EXPECT_EQ(utf8_of(s), "abc");
    // Index 40 lies far past the tail of 3, so the length becomes 41 and the gap from index 3 to
    // 39 is filled.
    string::overwrite_char(string::buffer_of(&s), 40, 'z');
    ASSERT_EQ(string::length_q(&s), 41);
    CodePoints cps = code_points(s);
    EXPECT_EQ(cps[3], 0u);  // skipped units read as NUL
    EXPECT_EQ(cps[40], uint32_t('z'));
}

TEST(StoreChar, InsertAtTheEndsAndPokeOutsideTheText) {
    Cell s = text("bc");
    string::insert_char(string::buffer_of(&s), 0, 'a');
    string::insert_char(string::buffer_of(&s), 99, 'd');  // past the tail: at the tail
    EXPECT_EQ(utf8_of(s), "abcd");
    // Index 4 equals the tail and -1 lies before the start; poke leaves the text alone in both
    // cases, whereas overwrite_char extends it.
    string::poke_char(string::buffer_of(&s), 4, 'X');
    string::poke_char(string::buffer_of(&s), -1, 'X');
    EXPECT_EQ(utf8_of(s), "abcd");
}

// ---- Concatenation --------------------------------------------------------------------------

struct ConcatUnitCase {
    int dst_unit;
    int src_unit;
    // When false, concatenate may widen the source series itself to the destination's unit; when
    // true, the source keeps its unit. The rows {2,1,false,2,2} and {2,1,true,2,1} show the
    // difference.
    bool keep_source;
    int dst_after;
    int src_after;
};

TEST(Concatenate, WidensTheNarrowerSide) {
    const ConcatUnitCase cases[] = {
        {1, 1, false, 1, 1}, {1, 2, false, 2, 2}, {1, 4, true, 4, 4}, {2, 1, false, 2, 2},
        {2, 1, true, 2, 1},  {4, 1, false, 4, 4}, {4, 2, true, 4, 2}, {2, 4, false, 4, 4},
    };
    for (const ConcatUnitCase& c : cases) {
        // Both sides hold a code point above ASCII (0xE9 and 0xF1), so even the unit-1 rows carry
        // Latin-1 content through the copy.
        Cell dst = chars({'a', 0xE9}, c.dst_unit);
        Cell src = chars({'c', 0xF1, 'd'}, c.src_unit);
        // A part of -1 takes the whole source from its head, and offset 0 leaves append mode at
        // the tail.
        string::concatenate(&dst, &src, -1, 0, c.keep_source, string::CONCAT_APPEND);
        EXPECT_EQ(unit_of(dst), c.dst_after) << c.dst_unit << "<-" << c.src_unit;
        EXPECT_EQ(unit_of(src), c.src_after) << c.dst_unit << "<-" << c.src_unit;
        EXPECT_EQ(code_points(dst), (CodePoints{'a', 0xE9, 'c', 0xF1, 'd'}));
        EXPECT_EQ(code_points(src), (CodePoints{'c', 0xF1, 'd'}));
    }
}

struct ConcatCase {
    const char* dst;
    int dst_head;
    const char* src;
    int src_head;
    // Count of source characters to take; -1 means all of them from the source head, and a count
    // past the source's length is cut to what is there.
    int part;
    // Destination index counted from the destination's head, used by insert and overwrite; an
    // index past the tail places the text at the tail.
    int offset;
    int mode;
    const char* expected;  // the whole destination buffer
};

TEST(Concatenate, ModesPartsAndOffsets) {
    using namespace string;
    // Worked rows: part 9 from "XYZ" still yields only "XYZ", part 0 adds nothing, and in
    // overwrite mode "XYZ" at offset 3 of "abcd" writes over 'd' and runs on to give "abcXYZ".
    const ConcatCase cases[] = {
        {"abc", 0, "XY", 0, -1, 0, CONCAT_APPEND, "abcXY"},
        {"abc", 0, "XYZ", 1, -1, 0, CONCAT_APPEND, "abcYZ"},
        {"abc", 0, "XYZ", 0, 2, 0, CONCAT_APPEND, "abcXY"},
        {"abc", 0, "XYZ", 0, 0, 0, CONCAT_APPEND, "abc"},
        {"abc", 0, "XYZ", 0, 9, 0, CONCAT_APPEND, "abcXYZ"},
        {"abc", 0, "XYZ", 5, -1, 0, CONCAT_APPEND, "abc"},     // source head past its tail
        {"abc", 0, "XY", 0, -1, 1, CONCAT_INSERT, "aXYbc"},
        {"abc", 1, "XY", 0, -1, 1, CONCAT_INSERT, "abXYc"},    // offset from the head
        {"abc", 0, "XY", 0, -1, 7, CONCAT_INSERT, "abcXY"},
        {"abcd", 0, "XY", 0, -1, 1, CONCAT_OVERWRITE, "aXYd"},
        {"abcd", 0, "XYZ", 0, -1, 3, CONCAT_OVERWRITE, "abcXYZ"},  // runs past the tail
        {"abcd", 0, "X", 0, -1, 0, CONCAT_OVERWRITE, "Xbcd"},       // never shortens
    };
    for (const ConcatCase& c : cases) {
        // at_head gives a copy of the cell with the given head, so the offset in each row is
        // measured from that head.
        Cell dst = at_head(text(c.dst), c.dst_head);
        Cell src = at_head(text(c.src), c.src_head);
        concatenate(&dst, &src, c.part, c.offset, true, c.mode);
        // Resetting the head to 0 before reading compares the whole buffer, whatever head the
        // destination had.
        EXPECT_EQ(utf8_of(at_head(dst, 0)), c.expected) << c.dst << " " << c.src << " mode " << c.mode;
    }
}

TEST(Concatenate, AStringIntoItself) {
    using namespace string;
    // With offset 1, append ignores the offset and adds the whole text, while overwrite writes
    // "abc" from index 1 using the source as it was before the write, which gives "aabc".
    const std::pair<int, const char*> cases[] = {
        {CONCAT_APPEND, "abcabc"},
        {CONCAT_INSERT, "aabcbc"},     // the source moves with the text it is part of
        {CONCAT_OVERWRITE, "aabc"},
    };
    for (auto [mode, expected] : cases) {
        Cell s = text("abc");
        // The copied cell names the same series as s, so the source changes as the destination is
        // written.
        Cell self = s;
        // keep_source is false, so the shared series is also free to widen.
        concatenate(&s, &self, -1, 1, false, mode);
        EXPECT_EQ(utf8_of(s), expected) << mode;
    }
}

TEST(Concatenate, GrowsTheDestination) {
    Cell dst;
    // The destination starts with room for one unit, so the 200 appends force repeated growth.
    string::make_at(&dst, 1);
    std::string expected;
    Cell piece = text("0123456789\xE2\x82\xAC");
    for (int i = 0; i < 200; i++) {
        // keep_source is true, so piece stays exactly as made for each of the 200 rounds.
        string::concatenate(&dst, &piece, -1, 0, true, string::CONCAT_APPEND);
        expected += "0123456789\xE2\x82\xAC";
    }
    EXPECT_EQ(utf8_of(dst), expected);
}

// A symbol entry reads as a string from index 0: its second word is its alias.
TEST(Concatenate, SymbolNameAsSource) {
    Cell name = text("word");
    Cell symbol;
    // The symbol cell reuses the string's node with a head of 7, which lies past the four
    // characters, yet the append still copies the whole name.
    cell::set(&symbol, TYPE_SYMBOL, 7, node_of(name), 0);
    Cell dst = text("a-");
    string::concatenate(&dst, &symbol, -1, 0, true, string::CONCAT_APPEND);
    EXPECT_EQ(utf8_of(dst), "a-word");
}

TEST(OverwritePart, IsOverwriteMode) {
    Cell dst = text("hello");
    Cell src = text("J");
    // overwrite_part writes from offset 0 in overwrite mode, so the one-character "J" replaces
    // only 'h' and the rest of "hello" stays.
    string::overwrite_part(&dst, &src, -1, 0, true);
    EXPECT_EQ(utf8_of(dst), "Jello");
}

TEST(AppendCString, LatinOneBytesIntoAnyUnit) {
    Cell s = text("x");
    // An empty C string appends nothing.
    string::append_c_string(&s, "");
    EXPECT_EQ(utf8_of(s), "x");
    // Each byte is taken as a Latin-1 code point, so byte 0xE9 becomes code point 0xE9 and the
    // string stays at unit 1.
    string::append_c_string(&s, "y\xE9");
    EXPECT_EQ(unit_of(s), 1);
    EXPECT_EQ(code_points(s), (CodePoints{'x', 'y', 0xE9}));
    Cell wide = chars({0x20AC}, 2);
    // Only the first 2 bytes of "abc" are taken, and they are stored at the destination's unit 2.
    string::append_c_string_part(&wide, "abc", 2);
    EXPECT_EQ(code_points(wide), (CodePoints{0x20AC, 'a', 'b'}));
    std::string many(1000, 'q');
    string::append_c_string(&wide, many.c_str());
    // 1 wide character, 2 from the part and 1000 'q's give 1003, so appending also grows past the
    // capacity.
    EXPECT_EQ(string::length_q(&wide), 1003);
}

// ---- Reading and small operations ----------------------------------------------------------

TEST(Reading, LengthsAndHeads) {
    // With head 2 on "hello", the length from the head is 3 and the absolute length is 5. abs_at
    // counts from the buffer start and ignores the head, and head() points at the 'l' at index 2.
    Cell s = at_head(text("hello"), 2);
    EXPECT_EQ(string::length_q(&s), 3);
    EXPECT_EQ(string::abs_length_q(&s), 5);
    EXPECT_EQ(string::abs_at(&s, 0), uint32_t('h'));
    EXPECT_FALSE(string::tail_q(&s));
    EXPECT_EQ(*string::head(&s), 'l');

    // A head beyond the tail counts as being at the tail: the length is 0, tail_q is true and the
    // head and tail pointers are equal.
    Cell past = at_head(text("hi"), 9);
    EXPECT_EQ(string::length_q(&past), 0);
    EXPECT_TRUE(string::tail_q(&past));
    EXPECT_EQ(string::head(&past), string::tail(&past));
    EXPECT_EQ(head_of(past), 2);  // clamped in the cell
}

TEST(Reading, FindAndMatch) {
    Cell s = at_head(text("abcabc"), 1);
    // The second 'a' sits at absolute index 3, but find_char answers 2, its distance from head 1;
    // a missing character gives -1.
    EXPECT_EQ(string::find_char(&s, 'a'), 2);
    EXPECT_EQ(string::find_char(&s, 'z'), -1);
    // Matching is a prefix test from the head: "bca" matches the start of "bcabc", while "bcabcab"
    // is longer than what remains and fails.
    EXPECT_TRUE(string::match_c_string_q(&s, "bca"));
    EXPECT_FALSE(string::match_c_string_q(&s, "bcx"));
    EXPECT_FALSE(string::match_c_string_q(&s, "bcabcab"));
    Cell wide = chars({0xE9, 'x'}, 2);
    // The byte 0xE9 in the C string is compared as code point 0xE9 against a unit-2 string, and
    // only the prefix has to match.
    EXPECT_TRUE(string::match_c_string_q(&wide, "\xE9"));
}

TEST(Changing, RemoveTruncateReset) {
    Cell s = text("abcdef");
    string::remove_char(&s, 0);
    EXPECT_EQ(utf8_of(s), "bcdef");
    // Start 3 with a count of 10 is cut at the tail, so everything from index 3 on goes.
    string::remove_part(&s, 3, 10);
    EXPECT_EQ(utf8_of(s), "bcd");
    // A start at the tail and a negative start both remove nothing.
    string::remove_part(&s, 3, 1);
    string::remove_part(&s, -1, 1);
    EXPECT_EQ(utf8_of(s), "bcd");
    string::truncate(string::buffer_of(&s), 2);
    EXPECT_EQ(utf8_of(s), "bc");
    // Truncating to more than the current length leaves the text as it is.
    string::truncate(string::buffer_of(&s), 5);
    EXPECT_EQ(utf8_of(s), "bc");

    Cell wide = at_head(chars({0x1F600, 'a'}, 4), 1);
    // reset empties the string and also narrows it back to unit 1 and moves the head to 0,
    // although the string was at unit 4 with head 1.
    string::reset(&wide);
    EXPECT_EQ(unit_of(wide), 1);
    EXPECT_EQ(string::length_q(&wide), 0);
    EXPECT_EQ(head_of(wide), 0);
}

TEST(Changing, SkipAndNextStayWithinTheTail) {
    Cell s = text("abc");
    // The booleans show whether the head ended at the tail: next moved from 0 to 1 and answered
    // false, and skip by 2 reached the tail at 3 and answered true.
    EXPECT_FALSE(string::next(&s));
    EXPECT_EQ(head_of(s), 1);
    EXPECT_TRUE(string::skip(&s, 2));
    EXPECT_EQ(head_of(s), 3);
    EXPECT_TRUE(string::skip(&s, 1));  // does not move past the tail
    EXPECT_EQ(head_of(s), 3);
}

TEST(Changing, ExchangeRegions) {
    // A short and a long first region are both tried; the last argument of 2 matches the two-byte
    // gap, which keeps its place between the exchanged regions.
    for (int64_t big : {int64_t(4), int64_t(70000)}) {
        std::string a(size_t(big), 'A'), gap = "--", b = "BBBBBB";
        std::string buffer = a + gap + b;
        auto* p = reinterpret_cast<uint8_t*>(buffer.data());
        // The first region is big bytes long at p, and the second is 6 bytes at p + big + 2, just
        // past the gap.
        string::exchange_regions(p, big, p + big + 2, 6, 2);
        EXPECT_EQ(buffer, b + gap + a);
    }
}

TEST(Changing, MoveCharsBetweenUnits) {
    Cell source = chars({0xE9, 0x20AC, 'x'}, 2);
    Cell target = at_head(text("ab"), 1);
    // The count is in bytes of the source's unit: 4 bytes at unit 2 move 0xE9 and 0x20AC, leaving
    // 'x'. They land at the target's head 1, between 'a' and 'b', and widen the target to hold
    // 0x20AC.
    string::move_chars(&source, &target, 4);
    EXPECT_EQ(code_points(at_head(target, 0)), (CodePoints{'a', 0xE9, 0x20AC, 'b'}));
    EXPECT_EQ(code_points(source), (CodePoints{'x'}));
}

TEST(Changing, CopyWidened) {
    Cell source = text("abcd");
    // A null target makes copy_widened allocate and return a new series; here it is at unit 2, and
    // indexes 1 and 3 bound the copy to "bc".
    Series* made = string::copy_widened(string::buffer_of(&source), nullptr, 8, 2, 1, 0, 3, false);
    Cell copy;
    // The new series is wrapped in a string cell only so that the test can read it.
    cell::set(&copy, TYPE_STRING, 0, made->node, 0);
    EXPECT_EQ(unit_of(copy), 2);
    EXPECT_EQ(utf8_of(copy), "bc");

    Cell target = chars({'x', 'y'}, 4);
    // Writing at index 2 of the two-character unit-4 target with an end of 0 copies all of "abcd"
    // and extends the target to "xyabcd".
    string::copy_widened(string::buffer_of(&source), string::buffer_of(&target), 0, 4, 0, 2, 0, false);
    EXPECT_EQ(utf8_of(target), "xyabcd");
    // Reading from source index 3 writes only 'd', at target index 0, over 'x'.
    string::copy_widened(string::buffer_of(&source), string::buffer_of(&target), 0, 4, 3, 0, 0, true);
    EXPECT_EQ(utf8_of(target), "dyabcd");  // keep: the tail stays
}

TEST(Hex, DigitsOfBytesAndWords) {
    // byte_to_hex always gives two upper-case digits, so 5 becomes "05".
    EXPECT_STREQ(string::byte_to_hex(0xAB), "AB");
    EXPECT_STREQ(string::byte_to_hex(5), "05");
    // Without trim, eight digits are written, with two's complement for negatives. With trim,
    // leading zeros go (5 gives "5", 0x10FFFF gives "10FFFF"), yet 0 still gives "00", and -2
    // keeps all eight digits.
    const std::tuple<int32_t, bool, const char*> cases[] = {
        {30, true, "1E"}, {0, true, "00"}, {-1, false, "FFFFFFFF"}, {30, false, "0000001E"},
        {0x80, true, "80"}, {5, true, "5"}, {-2, true, "FFFFFFFE"}, {0x10FFFF, true, "10FFFF"},
    };
    for (auto [value, trim, expected] : cases) EXPECT_STREQ(string::to_hex(value, trim), expected);
}

TEST(ToFloat, DecimalRunsAndWhatIsLeft) {
    struct Case {
        const char* text;
        double value;
        int unconsumed;
    };
    // unconsumed counts the bytes left after the number: "12abc" leaves 3, "1e" stops before the
    // bare 'e' and leaves 1, "$1" reads nothing and leaves both bytes with 0.0, and "1e400"
    // overflows to HUGE_VAL.
    const Case cases[] = {
        {"0.1", 0.1, 0},     {"-2.5e3", -2500.0, 0}, {"12abc", 12.0, 3},
        {"1e", 1.0, 1},      {"1e400", HUGE_VAL, 0}, {"$1", 0.0, 2},
        {"1.#INF", HUGE_VAL, 0},
    };
    for (const Case& c : cases) {
        // It starts at -1 so that a call which never writes it would fail every row.
        int unconsumed = -1;
        double d = string::to_float(reinterpret_cast<const uint8_t*>(c.text), int(std::strlen(c.text)), unconsumed);
        EXPECT_EQ(d, c.value) << c.text;
        EXPECT_EQ(unconsumed, c.unconsumed) << c.text;
    }
    int unconsumed = -1;
    // Only the 3 bytes "2.5" are given, so nothing is left over even though the buffer holds more.
    string::to_float(reinterpret_cast<const uint8_t*>("2.5xyz"), 3, unconsumed);  // only the run given
    EXPECT_EQ(unconsumed, 0);
}

// ---- Making and loading -------------------------------------------------------------------------

TEST(Making, EmptyStringsWithCapacity) {
    Cell s;
    // A capacity of 0 still gives a unit-1 string! with nothing in it.
    string::make_at(&s, 0);
    EXPECT_EQ(type_of(&s), TYPE_STRING);
    EXPECT_EQ(string::length_q(&s), 0);
    EXPECT_EQ(unit_of(s), 1);
    // Remaking the same cell at unit 4 gives a capacity of 16.
    string::make_at_unit(&s, 0, 4);
    EXPECT_EQ(unit_of(s), 4);
    EXPECT_EQ(string::buffer_of(&s)->capacity, 16);
    // push places a cell on the stack that refers to the same node as s, and the pop keeps the
    // stack depth as it was.
    Cell* pushed = string::push(&s);
    EXPECT_EQ(node_of(*pushed), node_of(s));
    stack::pop(1);
}

TEST(Making, FromUtf8CutShortRaisesWithTheRest) {
    Cell s;
    // "ab" is followed by a multi-byte sequence that is cut short, and the 4 bytes given end
    // inside it.
    ErrorThrow e = caught_error([&] { string::make_from_utf8(&s, bytes("ab\xE2\x82"), 4); });
    EXPECT_EQ(e.id, ERR_access_invalid_utf8);
    Series* rest = memory::series_of(node_of(e.args[0]));
    EXPECT_EQ(type_of(&e.args[0]), TYPE_BINARY);
    // The error's first argument is a binary! holding exactly the trailing unfinished bytes, read
    // from its head for its used length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest->head()), rest->used()), "\xE2\x82");
}

TEST(Loading, BothEncodings) {
    Cell* a = string::load(bytes("gr\xC3\xBC\xC3\x9F"), 6, string::ENCODING_UTF8);
    EXPECT_EQ(utf8_of(*a), "gr\xC3\xBC\xC3\x9F");
    // Four little-endian bytes make two 16-bit units, which the expectation reads as two code
    // points.
    const uint8_t wide[] = {'h', 0, 0xAC, 0x20};
    Cell b;
    // load_at writes into b rather than answering a new cell.
    string::load_at(wide, 4, &b, string::ENCODING_UTF16LE);
    EXPECT_EQ(code_points(b), (CodePoints{'h', 0x20AC}));
    stack::pop(1);
}

TEST(Loading, IntoABlock) {
    Cell block = block_of({});
    int depth = stack::depth();
    Cell* added = string::load_in(bytes("one"), 3, &block, string::ENCODING_UTF8);
    // load_in adds the string to the block instead of the stack, so the depth is unchanged.
    EXPECT_EQ(stack::depth(), depth);
    EXPECT_EQ(utf8_of(*added), "one");
    // The block ends up holding exactly one cell, the loaded string.
    EXPECT_EQ(memory::series_of(node_of(block))->used(), sizeof(Cell));
}

TEST(LoadingDeathTest, UnsupportedEncodingEndsWithAFailureStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::set_output_sink([](void*, const char* b, size_t n) { (void)!::write(2, b, n); },
                                      nullptr);
            string::load(bytes("x"), 1, 3);
        },
        ::testing::ExitedWithCode(1), "\\*\\*\\* Loading Error: input encoding unsupported");
}

// ---- make, to and form ---------------------------------------------------------------------------

namespace {

Cell make_string(Cell spec, int type = TYPE_STRING) {
    Cell proto = datatype_of(type);
    // The handler is always string!'s own, called with the prototype of the requested type, so the
    // same code builds file!, tag!, url! and binary! results.
    return *datatype::handler<ACT_MAKE>(TYPE_STRING)(&proto, &spec, type);
}

Cell to_string(Cell spec, int type = TYPE_STRING) {
    Cell proto = datatype_of(type);
    return *datatype::handler<ACT_TO>(TYPE_STRING)(&proto, &spec, type);
}

}  // namespace

TEST(Make, CapacityFromANumber) {
    // A size of 0 gives capacity 16, 100 gives 112, and the float 5.9 also gives 16.
    const std::tuple<Cell, int> cases[] = {
        {integer(0), 16}, {integer(100), 112}, {floating(5.9), 16},
    };
    for (const auto& [spec, capacity] : cases) {
        Cell s = make_string(spec, TYPE_FILE);
        EXPECT_EQ(type_of(&s), TYPE_FILE);
        EXPECT_EQ(string::length_q(&s), 0);
        EXPECT_EQ(string::buffer_of(&s)->capacity, capacity);
    }
}

TEST(Make, BadSizesAndSpecs) {
    // Both -1 and 3e9 are refused as out of range before anything is allocated.
    EXPECT_EQ(error_of([] { make_string(integer(-1)); }), "script/out-of-range");
    EXPECT_EQ(error_of([] { make_string(floating(3e9)); }), "script/out-of-range");
    Cell money;
    cell::set(&money, TYPE_MONEY);
    // A money! spec is refused outright when making a binary!.
    EXPECT_EQ(error_of([&] { make_string(money, TYPE_BINARY); }), "script/bad-make-arg");
    // Other specs are the business of the type made.
    EXPECT_EQ(utf8_of(make_string(text("copy"))), "copy");
}

TEST(To, FromNoneIsRefused) {
    // The conversion was asked for file!, yet the error's first argument names string!, the
    // handler's own type; the second argument is the refused none value.
    ErrorThrow e = caught_error([] { to_string(none::g_none, TYPE_FILE); });
    EXPECT_EQ(e.id, ERR_script_bad_to_arg);
    EXPECT_EQ(type_of(&e.args[0]), TYPE_DATATYPE);
    EXPECT_EQ(type_named_by(e.args[0]), TYPE_STRING);
    EXPECT_EQ(type_of(&e.args[1]), TYPE_NONE);
}

TEST(To, BlockItemsFormedWithNothingBetween) {
    Cell items = block_of({logic::g_true, none::g_none, text("b"), datatype_of(TYPE_STRING), unset::g_unset});
    // Items are formed one after another with no separator; the unset item adds nothing, and the
    // datatype forms as "string".
    EXPECT_EQ(utf8_of(to_string(items)), "truenonebstring");
    // Starting from head 2, the items before the text "b" are skipped.
    EXPECT_EQ(utf8_of(to_string(at_head(items, 2))), "bstring");
    Cell result = to_string(items, TYPE_TAG);
    EXPECT_EQ(type_of(&result), TYPE_TAG);
    // -1 and 2.5 run together as "-12.5", since nothing is placed between them.
    EXPECT_EQ(utf8_of(to_string(block_of({integer(-1), floating(2.5)}))), "-12.5");
    // An item whose type cannot form yet is refused as dispatch refuses it.
    Cell context;
    cell::set(&context, TYPE_CONTEXT);
    // A context item cannot be formed yet, and the conversion fails with the same error that
    // dispatch raises.
    EXPECT_EQ(error_of([&] { to_string(block_of({context})); }), "script/expect-arg");
}

TEST(To, TextIsCopiedFromTheHead) {
    Cell source = at_head(text("h\xC3\xA9llo \xE2\x82\xAC"), 1);
    Cell copy = to_string(source, TYPE_URL);
    EXPECT_EQ(type_of(&copy), TYPE_URL);
    // The result is a new series, not the source's node.
    EXPECT_NE(node_of(copy), node_of(source));
    // The copy keeps the unit its content needs rather than starting at 1.
    EXPECT_EQ(unit_of(copy), 2);
    EXPECT_EQ(utf8_of(copy), "\xC3\xA9llo \xE2\x82\xAC");
}

TEST(To, BinaryIsDecodedAsUtf8) {
    // Head 1 skips 'x', so decoding starts from the binary's head.
    EXPECT_EQ(utf8_of(to_string(binary_of("xy\xC3\xA9", 1))), "y\xC3\xA9");
    // A head past the two-byte tail decodes to an empty text instead of failing.
    EXPECT_EQ(utf8_of(to_string(binary_of("xy", 5))), "");
    // A cut-short sequence and an invalid byte both raise access/invalid-utf8.
    EXPECT_EQ(error_of([] { to_string(binary_of("ab\xE2\x82")); }), "access/invalid-utf8");
    EXPECT_EQ(error_of([] { to_string(binary_of("a\xFF")); }), "access/invalid-utf8");
}

TEST(To, OtherValuesAreFormed) {
    EXPECT_EQ(utf8_of(to_string(logic::g_false)), "false");
    EXPECT_EQ(utf8_of(to_string(datatype_of(TYPE_LOGIC))), "logic");
}

TEST(Form, AppendsTheTextWithinThePart) {
    Cell buffer = text(">");
    Cell value = at_head(text("abcdef"), 1);
    // form answers the limit minus the characters written: the 5 characters from head 1 give
    // INT_MAX - 5.
    EXPECT_EQ(string::form(&value, &buffer, INT_MAX), INT_MAX - 5);
    EXPECT_EQ(utf8_of(buffer), ">bcdef");
    // With a limit of 3, only "bcd" is written, and the answer is 3 - 5 = -2, which shows how many
    // characters did not fit.
    EXPECT_EQ(string::form(&value, &buffer, 3), -2);
    EXPECT_EQ(utf8_of(buffer), ">bcdefbcd");
}

}  // namespace test_string
