// string! modification: append, insert and change (widening, positions,
// /part, /dup, formed values, a text into itself, size limits), swap, take,
// trim, and the case-changing natives' body.
#include <climits>
#include <string>
#include <vector>

#include "foundation/datatype.h"
#include "scalars/char.h"
#include "series/case_folding.h"
#include "series/string.h"
#include "tests/support/runtime_env.h"
#include "tests/support/text.h"
#include "tests/support/values.h"

namespace test_string_modify {

using namespace zel;
using namespace zel::test;

namespace {

using CodePoints = std::vector<uint32_t>;

// A string! of exactly this capacity, so that any growth replaces the buffer.
Cell tight(const char* ascii) {
    Cell c;
    // The capacity equals the character count, so appending the text fills the buffer exactly.
    string::make_at(&c, int(std::strlen(ascii)));
    string::append_c_string(&c, ascii);
    return c;
}

CodePoints whole(Cell c) {
    // The head is reset to 0 so that the whole buffer is compared, whatever head the modifier
    // answered.
    return code_points(at_head(c, 0));
}

std::string whole_text(Cell c) {
    return utf8_of(at_head(c, 0));
}

using Modifier = Cell* (*)(Cell*, Cell*, int, bool, int);

}  // namespace

TEST(Modify, WideningByTheValueEvenInTheMiddle) {
    struct Case {
        const char* what;
        Modifier modify;
        Cell target;
        Cell value;
        CodePoints expected;
        int unit;
        // Append answers head 0, insert answers the position just after the inserted text, and
        // change answers the position just after the changed characters.
        int head;  // of the result
    } cases[] = {
        {"append 0x80", string::append, text("ab"), character(0x80), {'a', 'b', 0x80}, 2, 0},
        {"append U+1F600 to unit 1", string::append, text("ab"), character(0x1F600), {'a', 'b', 0x1F600}, 4, 0},
        {"append U+1F600 to unit 2", string::append, chars({0x100}, 2), character(0x1F600), {0x100, 0x1F600}, 4, 0},
        {"append a unit-2 text", string::append, text("a"), chars({'b', 0x3000}, 2), {'a', 'b', 0x3000}, 2, 0},
        {"insert in the middle", string::insert, typed("abc", TYPE_STRING, 1), character(0xE9),
         {'a', 0xE9, 'b', 'c'}, 2, 2},
        {"insert a unit-4 text in the middle", string::insert, typed("abc", TYPE_STRING, 2),
         chars({0x1F600, 'x'}, 4), {'a', 'b', 0x1F600, 'x', 'c'}, 4, 4},
        {"change in the middle", string::change, typed("abcd", TYPE_STRING, 1), chars({0x3000}, 2),
         {'a', 0x3000, 'c', 'd'}, 2, 2},
        {"ASCII keeps unit 1", string::append, text("ab"), character('c'), {'a', 'b', 'c'}, 1, 0},
    };
    for (Case& c : cases) {
        // Part -1 takes the whole value, only is false and dup is 1, so every row writes its value
        // once.
        Cell* r = c.modify(&c.target, &c.value, -1, false, 1);
        EXPECT_EQ(whole(*r), c.expected) << c.what;
        EXPECT_EQ(unit_of(*r), c.unit) << c.what;
        EXPECT_EQ(head_of(*r), c.head) << c.what;
    }
}

TEST(Modify, ResultPositions) {
    Cell s = typed("abc", TYPE_STRING, 2), v = text("XY");
    // The result head is 0 even though the target's head was 2.
    EXPECT_EQ(head_of(*string::append(&s, &v, -1, false, 1)), 0) << "append answers the head";
    Cell t = typed("abc", TYPE_STRING, 3);
    Cell* r = string::insert(&t, &v, -1, false, 1);
    // Head 3 is the tail of "abc", and adding two characters moves the answer to 5.
    EXPECT_EQ(head_of(*r), 5) << "inserting at the tail answers the new tail";
    EXPECT_EQ(whole_text(*r), "abcXY");
    Cell u = typed("abc", TYPE_STRING, 9);
    r = string::insert(&u, &v, -1, false, 1);
    EXPECT_EQ(head_of(*r), 5) << "a head past the tail is the tail";
    Cell w = typed("abc", TYPE_STRING, 3);
    r = string::change(&w, &v, -1, false, 1);
    EXPECT_EQ(head_of(*r), 5) << "changing at the tail appends";
    EXPECT_EQ(whole_text(*r), "abcXY");
}

TEST(Modify, PartDupAndFormedValues) {
    // The word forms as its name and the text without quotes, so formed item by item the block
    // reads "a1b".
    Cell items = block_of({word_named("a"), integer(1), text("b")});
    Cell numbers = block_of({integer(10), integer(20), integer(30)});
    // part cuts the formed text of a tag by characters ("<bc>" with part 3 gives "<bc"), counts
    // items for a block, and counts characters of the formed block when only is set. For change,
    // part is the number of target characters replaced: part 3 replaces "abc" with "X", and part 1
    // replaces "a" with "XYZ".
    struct Case {
        const char* what;
        Modifier modify;
        Cell target;
        Cell value;
        int part;
        bool only;
        int dup;
        const char* expected;
        int head;
    } cases[] = {
        {"a string cut by the part", string::append, text(">"), text("abcdef"), 3, false, 1, ">abc", 0},
        {"a part past the length", string::append, text(">"), text("ab"), 9, false, 1, ">ab", 0},
        {"a tag", string::append, text(">"), typed("bc", TYPE_TAG), -1, false, 1, "><bc>", 0},
        {"a tag with part 1", string::append, text(">"), typed("bc", TYPE_TAG), 1, false, 1, "><", 0},
        {"a tag with part 3", string::append, text(">"), typed("bc", TYPE_TAG), 3, false, 1, "><bc", 0},
        {"a tag with part 4", string::append, text(">"), typed("bc", TYPE_TAG), 4, false, 1, "><bc>", 0},
        {"a block formed item by item", string::append, text("x"), items, -1, false, 1, "xa1b", 0},
        {"a part counts items", string::append, text("x"), numbers, 2, false, 1, "x1020", 0},
        {"with only it counts characters", string::append, text("x"), numbers, 3, true, 1, "x102", 0},
        {"dup 3 of two characters", string::append, text("x"), text("ab"), -1, false, 3, "xababab", 0},
        {"dup of a formed value", string::append, text("x"), integer(12), -1, false, 2, "x1212", 0},
        {"insert a formed value", string::insert, typed("abc", TYPE_STRING, 1), integer(42), -1, false, 1,
         "a42bc", 3},
        {"insert/dup a formed value", string::insert, typed("abc", TYPE_STRING, 1), integer(7), -1, false, 3,
         "a777bc", 4},
        {"insert/dup a text", string::insert, typed("abc", TYPE_STRING, 1), text("xy"), -1, false, 2,
         "axyxybc", 5},
        {"insert a block", string::insert, typed("abc", TYPE_STRING, 1), items, -1, false, 1, "aa1bbc", 4},
        {"change overwrites and extends", string::change, text("abc"), text("12345"), -1, false, 1, "12345", 5},
        {"change within the text", string::change, text("abcdef"), text("XY"), -1, false, 1, "XYcdef", 2},
        {"change with a part", string::change, text("abcdef"), text("X"), 3, false, 1, "Xdef", 1},
        {"change a part with more", string::change, text("abcdef"), text("XYZ"), 1, false, 1, "XYZbcdef", 3},
        {"change/dup", string::change, text("abcdef"), text("X"), -1, false, 3, "XXXdef", 3},
        {"change by a formed value", string::change, typed("abcdef", TYPE_STRING, 1), integer(12), -1, false, 1,
         "a12def", 3},
        {"change a part by a formed value", string::change, typed("abcdef", TYPE_STRING, 1), integer(9), 3,
         false, 1, "a9ef", 2},
        {"change past the end by a formed value", string::change, typed("abc", TYPE_STRING, 2), integer(1234), -1,
         false, 1, "ab1234", 6},
    };
    for (Case& c : cases) {
        // Each row passes its own part, only and dup, so one loop covers all three modifiers.
        Cell* r = c.modify(&c.target, &c.value, c.part, c.only, c.dup);
        EXPECT_EQ(whole_text(*r), c.expected) << c.what;
        EXPECT_EQ(head_of(*r), c.head) << c.what;
    }
}

// A text written into itself gives what writing a copy gives, also when the
// buffer has to grow first.
TEST(Modify, ATextIntoItself) {
    struct Case {
        const char* what;
        Modifier modify;
        int target_head, value_head, dup;
        const char* expected;
    } cases[] = {
        {"append s s", string::append, 0, 0, 1, "abcabc"},
        {"insert s next s", string::insert, 0, 1, 1, "bcabc"},
        {"insert in the middle", string::insert, 1, 0, 1, "aabcbc"},
        {"insert/dup", string::insert, 1, 0, 2, "aabcabcbc"},
        {"append/dup", string::append, 0, 1, 3, "abcbcbcbc"},
        {"change over itself", string::change, 1, 0, 1, "aabc"},
    };
    for (const Case& c : cases) {
        // tight leaves no spare room, so every row's write must grow, and so replace, the very
        // buffer the value reads from.
        Cell target = tight("abc");
        // value shares target's series, and each cell then gets its own head.
        Cell value = target;
        target = at_head(target, c.target_head);
        value = at_head(value, c.value_head);
        c.modify(&target, &value, -1, false, c.dup);
        EXPECT_EQ(whole_text(target), c.expected) << c.what;
    }
    // Forming the text itself inside a block that also widens it.
    Cell target = tight("abc");
    // The block holds the target itself and 0xE9, so forming it reads the text that is being
    // changed.
    Cell items = block_of({target, character(0xE9)});
    string::insert(&target, &items, -1, false, 1);
    // Inserting at head 0 puts the formed "abc" plus 0xE9 before the old "abc"; the text is formed
    // before the insertion changes it.
    EXPECT_EQ(whole_text(target), "abc\xC3\xA9" "abc");
    // The 0xE9 in the block widens the target to unit 2.
    EXPECT_EQ(unit_of(target), 2);
}

TEST(Modify, SizesPastTheLimitLeaveTheTextAlone) {
    Cell s = text("ab"), v = text("xy"), n = integer(12);
    // A dup count this large is refused with internal/no-memory, for texts as well as formed
    // values, and with append, insert and change alike.
    EXPECT_EQ(error_of([&] { string::append(&s, &v, -1, false, 0x40000000); }), "internal/no-memory");
    EXPECT_EQ(error_of([&] { string::insert(&s, &v, -1, false, 0x40000000); }), "internal/no-memory");
    EXPECT_EQ(error_of([&] { string::change(&s, &v, -1, false, 0x40000000); }), "internal/no-memory");
    EXPECT_EQ(error_of([&] { string::append(&s, &n, -1, false, 0x40000000); }), "internal/no-memory");
    Cell at1 = typed("ab", TYPE_STRING, 1);
    EXPECT_EQ(error_of([&] { string::insert(&at1, &n, -1, false, 0x40000000); }), "internal/no-memory");
    // After each refusal, both targets still read "ab", so no partial write was left behind.
    EXPECT_EQ(whole_text(s), "ab");
    EXPECT_EQ(whole_text(at1), "ab");
}

TEST(Modify, SwapTakeAndTheirValues) {
    Cell a = text("abc"), b = text("xyz");
    // swap exchanges only the characters at the two heads, here 'a' and 'x'.
    string::swap(&a, &b);
    EXPECT_EQ(utf8_of(a), "xbc");
    EXPECT_EQ(utf8_of(b), "ayz");
    Cell wide = chars({0x100, 'q'}, 2);
    // Taking 0x100 into a widens a to unit 2.
    string::swap(&a, &wide);
    EXPECT_EQ(code_points(a), (CodePoints{0x100, 'b', 'c'}));
    EXPECT_EQ(unit_of(a), 2);
    Cell at_tail = typed("ab", TYPE_STRING, 2);
    string::swap(&a, &at_tail);
    EXPECT_EQ(code_points(a), (CodePoints{0x100, 'b', 'c'})) << "nothing at a tail";
    Cell block = block_of({});
    EXPECT_EQ(error_of([&] { string::swap(&a, &block); }), "script/invalid-arg");
    // A binary! never widens: a character above 0xFF bound for it is
    // refused before either series changes.
    Cell bin;
    cell::set(&bin, TYPE_BINARY, 0, memory::alloc_bytes(2), 0);
    Series* bytes = memory::series_of(node_of(bin));
    bytes->head()[0] = 'x';
    bytes->head()[1] = 'y';
    // The tail is set relative to offset, so the series holds exactly the two bytes written.
    bytes->tail = bytes->offset + 2;
    EXPECT_EQ(error_of([&] { string::swap(&a, &bin); }), "script/invalid-arg");
    EXPECT_EQ(code_points(a), (CodePoints{0x100, 'b', 'c'}));
    EXPECT_EQ(memory::series_of(node_of(bin))->head()[0], 'x');
    EXPECT_EQ(memory::series_of(node_of(bin))->unit(), 1);

    Cell s = text("abc");
    // Without a count, take answers the first character as a char! and removes it.
    Cell* taken = string::take(&s, nullptr, false, false);
    EXPECT_EQ(type_of(taken), TYPE_CHAR);
    EXPECT_EQ(char_::get(taken), uint32_t('a'));
    EXPECT_EQ(utf8_of(s), "bc");
    Cell two = integer(2);
    // With a count of 2, take answers a string! of the two characters and removes them.
    taken = string::take(&s, &two, false, false);
    EXPECT_EQ(type_of(taken), TYPE_STRING);
    EXPECT_EQ(utf8_of(*taken), "bc");
    Cell empty = text("");
    // Taking from an empty string answers none.
    EXPECT_EQ(type_of(string::take(&empty, nullptr, false, false)), TYPE_NONE);
}

namespace {

std::string trimmed(const char* content, bool head = false, bool tail = false, bool lines = false,
                    bool all = false, Cell* with = nullptr) {
    Cell s = text(content);
    // The head, tail, lines, all and with options of each call are passed on to trim.
    string::trim(&s, head, tail, false, lines, all, with);
    return utf8_of(s);
}

}  // namespace

TEST(Trim, EveryMode) {
    struct Case {
        const char* text;
        bool head, tail, lines, all;
        const char* expected;
    } cases[] = {
        {"  a  \n   b c  \n\n  ", false, false, false, false, "a\nb c\n"},
        {"\n  line one  \n    line two\n\n\n", false, false, false, false, "line one\nline two\n"},
        {"  abc  ", false, false, false, false, "abc"},
        {"a\n\n  b", false, false, false, false, "a\n\nb"},
        {"\t x \t", false, false, false, false, "x"},
        {"  a  b  ", true, false, false, false, "a  b  "},
        {"  a  b  ", false, true, false, false, "  a  b"},
        {"  a  b \n ", true, true, false, false, "a  b"},
        {"  a \n\t b   c \n", false, false, true, false, "a b c"},
        {" a\tb\nc\rd ", false, false, false, true, "abcd"},
        {"\xE3\x80\x80" "a\xC2\xA0" "b\xE3\x80\x80", false, false, false, false, "a\xC2\xA0" "b"},
        {"", false, false, false, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimmed(c.text, c.head, c.tail, c.lines, c.all), c.expected) << c.text;
    Cell ab = text("ab"), a = character('a'), b = integer('b'), nothing = text("");
    // A text given as with removes each of its characters anywhere, a char removes that one
    // character, an integer removes the character with that code, and an empty text removes
    // nothing.
    EXPECT_EQ(trimmed("abcabc", false, false, false, false, &ab), "cc");
    EXPECT_EQ(trimmed("abcabc", false, false, false, false, &a), "bcbc");
    EXPECT_EQ(trimmed("abcabc", false, false, false, false, &b), "acac");
    EXPECT_EQ(trimmed(" a ", false, false, false, false, &nothing), " a ");
    Cell s = text(" a ");
    EXPECT_EQ(error_of([&] { string::trim(&s, false, false, true, false, false, nullptr); }), "internal/not-done");
}

TEST(CaseFolding, ChangeStringsAndChars) {
    auto changed = [](Cell s, bool upper, Cell* part = nullptr) {
        // The second slot holds the part when one is given; otherwise it repeats the value, and
        // the flag 0 tells change that no part was given.
        Cell args[2] = {s, part ? *part : s};
        case_folding::change(args, part ? 1 : 0, upper);
        return args[0];
    };
    Cell strasse = text("stra\xC3\x9F" "e");
    EXPECT_EQ(utf8_of(changed(strasse, true)), "STRASE");
    Cell y = text("\xC3\xBF");
    // The upper case of this single Latin-1 character is 0x178, above 0xFF, so the string widens
    // to unit 2.
    Cell big_y = changed(y, true);
    EXPECT_EQ(code_points(big_y), (CodePoints{0x178}));
    EXPECT_EQ(unit_of(big_y), 2);
    Cell two = integer(2), many = integer(100), negative = integer(-1);
    // A part of 2 changes the first two characters, a part of 100 is cut at the tail, and -1
    // changes nothing.
    EXPECT_EQ(utf8_of(changed(text("abcdef"), true, &two)), "ABcdef");
    EXPECT_EQ(utf8_of(changed(text("abcdef"), true, &many)), "ABCDEF");
    EXPECT_EQ(utf8_of(changed(text("abcdef"), true, &negative)), "abcdef");
    Cell other = text("ab");
    // A string given as the part is refused with script/invalid-refine-arg.
    EXPECT_EQ(error_of([&] { changed(text("abcdef"), true, &other); }), "script/invalid-refine-arg");
    Cell i_dot = character(0x130);
    // A char! value is changed as well: lowering 0x130 gives 0x69.
    Cell lowered = changed(i_dot, false);
    EXPECT_EQ(char_::get(&lowered), uint32_t(0x69));
    Cell tail_text = typed("abcd", TYPE_STRING, 2);
    // With head 2, only "cd" is raised, and the characters before the head keep their case.
    Cell upper_tail = changed(tail_text, true);
    EXPECT_EQ(whole_text(upper_tail), "abCD") << "from the head only";
}

}  // namespace test_string_modify
