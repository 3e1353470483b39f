// string! search and comparison: find in each mode and with each
// refinement, select, compare across the text types, path access, the set
// operations and the PARSE matchers.
#include <climits>
#include <string>
#include <vector>

#include "foundation/compare.h"
#include "foundation/datatype.h"
#include "foundation/stack.h"
#include "scalars/char.h"
#include "series/string.h"
#include "tests/support/runtime_env.h"
#include "tests/support/text.h"
#include "tests/support/values.h"
#include "words/symbol.h"

namespace test_string_search {

using namespace zel;
using namespace zel::test;
using namespace zel::compare;

namespace {

// Marks a miss in the expected results; found answers it when find returns none.
constexpr int NONE = -1;  // expected: no hit

// A bitset! of the given code points: bit n in byte n >> 3 at 0x80 >> (n & 7).
Cell bitset_of(const std::vector<uint32_t>& members, bool negated = false) {
    uint32_t highest = 0;
    for (uint32_t m : members) highest = std::max(highest, m);
    // One byte covers 8 code points up to the highest member. For x and y (120, 121) that is 121 /
    // 8 + 1 = 16 bytes, and y sets bit 0x80 >> 1 in byte 15. An empty list still gives one byte.
    int64_t bytes = highest / 8 + 1;
    Node node = memory::alloc_bytes(bytes);
    Series* s = memory::series_of(node);
    // Clears the bytes so that only the listed members end up set.
    std::memset(s->head(), 0, size_t(bytes));
    for (uint32_t m : members) s->head()[m >> 3] |= uint8_t(0x80u >> (m & 7));
    // The series length is the byte count, which fixes where the bits end; code points past that
    // are outside the set.
    s->tail = s->offset + uint32_t(bytes);
    // With SERIES_NEGATED, the cases expect code points past the bits to count as members.
    if (negated) s->flags |= SERIES_NEGATED;
    Cell c;
    cell::set(&c, TYPE_BITSET, 0, node, 0);
    return c;
}

// tag! forms as "<" text ">". Until its module registers the type, the
// tests stand one in with just that form handler.
int form_tag(Cell* value, Cell* buffer, int part) {
    // Writes the form of the value between angle brackets and answers part minus the text length
    // and the two brackets.
    string::append_c_string(buffer, "<");
    string::form(value, buffer, part);
    string::append_c_string(buffer, ">");
    return part - string::length_q(value) - 2;
}

void ensure_tag_form() {
    // Registers the record only when TYPE_TAG has no form handler yet, so calling this from
    // several tests registers it once.
    if (datatype::handler<ACT_FORM>(TYPE_TAG)) return;
    datatype::TypeRecord r(TYPE_TAG, TYPE_STRING, "tag!", true);
    r.set<ACT_FORM>(form_tag);
    datatype::register_type(r);
}

// Refinements of find, absent unless set.
struct Refines {
    // INT_MIN for part and 0 for skip mean the refinement is absent, and found then passes null
    // for it.
    int part = INT_MIN;
    bool case_ = false, same = false;
    int skip = 0;
    bool last = false, reverse = false, tail = false, match = false;
};

// The head index find answers, or NONE.
int found(Cell series, Cell value, Refines r = {}) {
    // Builds integer cells for part and skip but hands them to find only when they are set; the
    // any and with refinements stay off. A none result becomes NONE, and any other result gives
    // the head of the series find answers.
    Cell part = integer(r.part), skip = integer(r.skip);
    Cell* result = string::find(&series, &value, r.part == INT_MIN ? nullptr : &part, false, r.case_, r.same,
                                false, nullptr, r.skip ? &skip : nullptr, r.last, r.reverse, r.tail, r.match);
    return type_of(result) == TYPE_NONE ? NONE : head_of(*result);
}

struct FindCase {
    // Labels the case in the failure message.
    const char* what;
    Cell series;
    Cell value;
    Refines refines;
    int expected;
};

void run_cases(const std::vector<FindCase>& cases) {
    for (const FindCase& c : cases) EXPECT_EQ(found(c.series, c.value, c.refines), c.expected) << c.what;
}

Refines part(int n) {
    Refines r;
    r.part = n;
    return r;
}

}  // namespace

// Head positions count from 0, and /tail answers the position after the hit. /reverse looks only
// before the head: with the head at 3 of "abcb", the b at 3 is excluded and the b at 1 is found.
// /skip 2 tries only positions 0, 2 and 4, so the c at 4 is found and the 2 at 3 is not.
TEST(Find, CharactersAndTheirRefinements) {
    Refines tail, match, last, cased, last_tail, reverse, skip2, match_tail, reverse_match;
    // Each chained assignment turns on one flag in its own Refines.
    tail.tail = match.match = last.last = cased.case_ = reverse.reverse = true;
    reverse_match.reverse = reverse_match.match = true;
    last_tail.last = last_tail.tail = true;
    match_tail.match = match_tail.tail = true;
    skip2.skip = 2;
    run_cases({
        {"a char", text("abc"), character('b'), {}, 1},
        {"folded", text("abc"), character('B'), {}, 1},
        {"with /case", text("abc"), character('B'), cased, NONE},
        {"/tail steps past it", text("abc"), character('b'), tail, 2},
        {"/match tries the head only", text("abc"), character('b'), match, NONE},
        {"/match at the head", text("abc"), character('a'), match, 0},
        {"/match/tail", text("abc"), character('a'), match_tail, 1},
        {"/last", text("abcb"), character('b'), last, 3},
        {"/last/tail steps past it too", text("abcb"), character('b'), last_tail, 4},
        {"/reverse from the head", text("abc"), character('a'), reverse, NONE},
        {"/reverse from the tail", typed("abcb", TYPE_STRING, 4), character('b'), reverse, 3},
        {"/reverse before the head", typed("abcb", TYPE_STRING, 3), character('b'), reverse, 1},
        {"/reverse/match", typed("abc", TYPE_STRING, 3), character('c'), reverse_match, NONE},
        {"/skip 2 tries every other", text("a1b2c3"), character('c'), skip2, 4},
        {"/skip 2 misses odd places", text("a1b2c3"), character('2'), skip2, NONE},
        {"head past the tail", typed("abc", TYPE_STRING, 7), character('a'), {}, NONE},
        {"unit 2, folded through the tables", chars({'x', 0x0101, 'y'}, 2), character(0x0100), {}, 1},
        {"unit 4", chars({'x', 0x1F600, 0x1F601}, 4), character(0x1F601), {}, 2},
        {"a code point past the unit", text("abc"), character(0x1F600), {}, NONE},
    });
}

// Patterns of file!, url!, email!, ref! and a word's name are searched by their text, folded
// unless /case or /same is set. A pattern is read from its own head. A pattern running past the
// text is a miss, and so is an empty one. The long folded cases put near misses first and hits
// late, at the end and just past it; the sharp s case expects the ß at 30 to meet the s of the
// pattern.
TEST(Find, PatternsOfEachTextTypeAndOfWords) {
    Refines tail, match, last, cased, same, match_tail;
    tail.tail = match.match = last.last = cased.case_ = same.same = true;
    match_tail.match = match_tail.tail = true;
    run_cases({
        {"a string", text("abc"), text("b"), {}, 1},
        {"/tail", text("abc"), text("b"), tail, 2},
        {"/match from elsewhere", text("abc"), text("b"), match, NONE},
        {"/match at the head answers the head", text("abc"), text("ab"), match, 0},
        {"/match/tail", text("abc"), text("ab"), match_tail, 2},
        {"/last", text("abc"), text("b"), last, 1},
        {"/last of two", text("abcabc"), text("bc"), last, 4},
        {"folded", text("Hello World"), text("wORLD"), {}, 6},
        {"/case", text("Hello World"), text("wORLD"), cased, NONE},
        {"/same", text("Hello World"), text("wORLD"), same, NONE},
        {"/case exact", text("Hello World"), text("World"), cased, 6},
        {"Latin-1 folds in unit 1", text("caf\xC3\xA9!"), text("\xC3\x89!"), {}, 3},
        {"pattern from its head", text("abcd"), typed("xxcd", TYPE_STRING, 2), {}, 2},
        {"text running out is a miss", text("abc"), text("bcd"), {}, NONE},
        {"empty pattern", text("abc"), text(""), {}, NONE},
        {"file!", text("see a/b.txt"), typed("a/b.txt", TYPE_FILE), {}, 4},
        {"url!", text("at http://x.y now"), typed("http://x.y", TYPE_URL), {}, 3},
        {"email!", text("mail me@x.y"), typed("ME@x.y", TYPE_EMAIL), {}, 5},
        {"ref!", text("see #12"), typed("12", TYPE_REF), {}, 5},
        {"a word's name", text("say Hello"), word_named("hello"), {}, 4},
        {"unit 2 text, unit 1 pattern", chars({'x', 0x3000, 'a', 'b'}, 2), text("AB"), {}, 2},
        {"unit 1 text, unit 4 pattern", text("xab"), chars({'a', 'b'}, 4), {}, 1},
        {"folded, long text", text("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxNeEdLe yyyyyyyyyy"), text("needle"), {}, 30},
        {"folded, near misses first", text("nnnnNNNNneedlxNEEDLnEEDLE-------------"), text("needle"), {}, 19},
        {"folded, across 16-byte blocks", text("0123456789abcdeNEEDLE......."), text("needle"), {}, 15},
        {"folded, sharp s as S", text("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC3\x9F" "a zzzzzzzzzzzzzzzzzzzz"), text("sA"), {}, 30},
        {"folded, at the very end", text("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzEND"), text("end"), {}, 36},
        {"folded, past the end", text("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzEN"), text("end"), {}, NONE},
    });
}

// A count part covers that many characters from the head, cut to the tail, and 0 or a negative
// count finds nothing. With /reverse the part counts back from the head: at head 4, part 2 covers
// positions 2 and 3, so the b at 1 misses while part 3 reaches it.
TEST(Find, PartCountsAndPositions) {
    Refines last_part = part(3), reverse_part = part(2), reverse_part3 = part(3);
    last_part.last = true;
    reverse_part.reverse = reverse_part3.reverse = true;
    Cell abc = text("abcabc");
    // at2 shares the series of abc with its head at 2. As a part it is a position that ends the
    // range at index 2, so the c at 2 falls outside and the b at 1 is found.
    Cell at2 = abc;
    at2 = at_head(at2, 2);
    run_cases({
        {"the pattern runs past the part", text("abc"), text("ab"), part(1), NONE},
        {"within the part", text("abc"), text("ab"), part(2), 0},
        {"a char outside the part", text("abc"), character('c'), part(2), NONE},
        {"part 0", text("abc"), character('a'), part(0), NONE},
        {"negative part", text("abc"), character('a'), part(-1), NONE},
        {"too long a part is cut", text("abc"), character('c'), part(100), 2},
        {"/last within the part", text("abcabc"), character('a'), last_part, 0},
        {"/reverse within the part", typed("abcabc", TYPE_STRING, 4), character('b'), reverse_part, NONE},
        {"/reverse within a larger part", typed("abcabc", TYPE_STRING, 4), character('c'), reverse_part, 2},
        {"/reverse counts the text before the head", typed("abcabc", TYPE_STRING, 4), character('b'), reverse_part3, 1},
        {"/reverse/part from the tail", typed("abcabc", TYPE_STRING, 6), character('b'), reverse_part3, 4},
    });
    Cell value = character('c');
    Cell s = abc;
    EXPECT_EQ(type_of(string::find(&s, &value, &at2, false, false, false, false, nullptr, nullptr, false,
                                   false, false, false)),
              TYPE_NONE)
        << "a position as the part";
    value = character('b');
    s = abc;
    EXPECT_EQ(head_of(*string::find(&s, &value, &at2, false, false, false, false, nullptr, nullptr, false,
                                    false, false, false)),
              1);
}

// Non-text values are searched by their formed text: 12 as "12", and a tag with its brackets,
// which needs the handler registered first. A bitset matches any member where one first occurs and
// is not folded. The é lies past the bits of a set holding only x, so it misses unless the set is
// negated.
TEST(Find, FormedValuesAndBitsets) {
    ensure_tag_form();
    run_cases({
        {"an integer in a string", text("a12b"), integer(12), {}, 1},
        {"a tag with its brackets", text("b <b> c"), typed("b", TYPE_TAG), {}, 2},
        {"a bitset", text("abcyx"), bitset_of({'x', 'y'}), {}, 3},
        {"a bitset is not folded", text("XY"), bitset_of({'x', 'y'}), {}, NONE},
        {"past a bitset's bits", text("ab\xC3\xA9"), bitset_of({'x'}), {}, NONE},
        {"past a negated bitset's bits", text("ab\xC3\xA9"), bitset_of({'x'}, true), {}, 2},
    });
}

TEST(Find, Errors) {
    // find_with searches a fresh copy of s each time. The any and with refinements raise not-done,
    // a /skip of 0 is out of range, a block as part is a bad refine argument, and a binary! value
    // is an invalid argument.
    Cell s = text("abc"), v = text("b"), zero = integer(0), block = block_of({integer(1)});
    Cell bin;
    cell::set(&bin, TYPE_BINARY, 0, memory::alloc_bytes(4), 0);
    auto find_with = [&](bool any, Cell* with, Cell* skip, Cell* part, Cell* value) {
        Cell series = s;
        string::find(&series, value, part, false, false, false, any, with, skip, false, false, false, false);
    };
    EXPECT_EQ(error_of([&] { find_with(true, nullptr, nullptr, nullptr, &v); }), "internal/not-done");
    EXPECT_EQ(error_of([&] { find_with(false, &v, nullptr, nullptr, &v); }), "internal/not-done");
    EXPECT_EQ(error_of([&] { find_with(false, nullptr, &zero, nullptr, &v); }), "script/out-of-range");
    EXPECT_EQ(error_of([&] { find_with(false, nullptr, nullptr, &block, &v); }), "script/invalid-refine-arg");
    EXPECT_EQ(error_of([&] { find_with(false, nullptr, nullptr, nullptr, &bin); }), "script/invalid-arg");
}

TEST(Select, TheElementAfterTheWholeMatch) {
    // select answers the character right after the whole match, folded like find. It answers none
    // when the match ends at the tail or nothing matches.
    ensure_tag_form();
    struct Case {
        Cell series, value;
        int expected;  // code point, or NONE
    } cases[] = {
        {text("abc"), text("a"), 'b'},
        {text("abc"), text("c"), NONE},
        {text("abc"), text("AB"), 'c'},
        {text("abc"), character('b'), 'c'},
        {text("a12b"), integer(12), 'b'},
        {text("x<b>y"), typed("b", TYPE_TAG), 'y'},
        {text("say hi!"), word_named("hi"), '!'},
        {text("abc"), text("x"), NONE},
    };
    for (Case& c : cases) {
        Cell* r = string::select(&c.series, &c.value, nullptr, false, false, false, false, nullptr, nullptr,
                                 false, false);
        if (c.expected == NONE) {
            EXPECT_EQ(type_of(r), TYPE_NONE);
        } else {
            ASSERT_EQ(type_of(r), TYPE_CHAR);
            EXPECT_EQ(char_::get(r), uint32_t(c.expected));
        }
    }
}

// Results are integers, with 0 where the two values count as equal under the op. string! and file!
// compare only under COMP_EQUAL and COMP_NOT_EQUAL, both 0 for the same letters. COMP_STRICT_EQUAL
// and COMP_LESSER answer -2 across them, as does an integer! under COMP_EQUAL. COMP_SAME gives 0
// for the same value but not for equal letters.
TEST(Compare, AcrossTextTypesOnlyForEquality) {
    Cell abc = text("abc"), upper = text("ABC"), abd = text("abd"), ab = text("ab");
    Cell file = typed("abc", TYPE_FILE);
    struct Case {
        Cell* a;
        Cell* b;
        int op, expected;
    } cases[] = {
        {&abc, &upper, COMP_EQUAL, 0},
        {&abc, &upper, COMP_STRICT_EQUAL, 1},
        {&abc, &abd, COMP_LESSER, -1},
        {&abd, &abc, COMP_SORT, 1},
        {&abc, &upper, COMP_CASE_SORT, 1},
        {&ab, &abc, COMP_LESSER, -1},
        {&ab, &abc, COMP_EQUAL, 1},
        {&abc, &file, COMP_EQUAL, 0},
        {&abc, &file, COMP_NOT_EQUAL, 0},
        {&file, &abc, COMP_EQUAL, 0},
        {&abc, &file, COMP_STRICT_EQUAL, -2},
        {&abc, &file, COMP_LESSER, -2},
        {&abc, &abc, COMP_SAME, 0},
        {&abc, &upper, COMP_SAME, -1},
    };
    // The failure message names both texts and the op.
    for (const Case& c : cases)
        EXPECT_EQ(string::compare(c.a, c.b, c.op), c.expected)
            << utf8_of(*c.a) << " " << utf8_of(*c.b) << " op " << c.op;
    Cell one = integer(1);
    EXPECT_EQ(string::compare(&abc, &one, COMP_EQUAL), -2);
}

// With the last argument true, value2 need only be a prefix of value1. So "ABC" matches "abcdef"
// when folded but not strictly, and a value1 shorter than value2 fails. An empty value2 gives 0
// under COMP_EQUAL but 1 under COMP_FIND.
TEST(Compare, MatchModeSlicesAndSymbols) {
    Cell text1 = text("abcdef"), prefix = text("ABC"), empty = text("");
    EXPECT_EQ(string::compare_strings(&text1, &prefix, COMP_EQUAL, true), 0);
    EXPECT_EQ(string::compare_strings(&text1, &prefix, COMP_STRICT_EQUAL, true), 1);
    EXPECT_EQ(string::compare_strings(&prefix, &text1, COMP_EQUAL, true), 1) << "value1 too short";
    EXPECT_EQ(string::compare_strings(&text1, &empty, COMP_EQUAL, true), 0);
    EXPECT_EQ(string::compare_strings(&text1, &empty, COMP_FIND, true), 1);
    // text_slice(&text1, 3) holds the first 3 characters, "abc". A length past the text is cut to
    // it, and a slice of 2 is shorter than text1, so the two differ.
    Cell slice = string::text_slice(&text1, 3);
    EXPECT_EQ(string::compare_strings(&prefix, &slice, COMP_EQUAL, false), 0);
    Cell long_slice = string::text_slice(&text1, 100);
    EXPECT_EQ(string::compare_strings(&text1, &long_slice, COMP_EQUAL, false), 0) << "cut to the text";
    Cell self_slice = string::text_slice(&text1, 2);
    EXPECT_EQ(string::compare_strings(&text1, &self_slice, COMP_EQUAL, false), 1) << "a slice of itself";
    // Word names compare as strings.
    uint32_t a = symbol::make("srch-alpha"), b = symbol::make("SRCH-ALPHA"), c = symbol::make("srch-beta");
    // Folded, the two case forms are equal; strict and same both tell them apart, and alpha sorts
    // before beta.
    EXPECT_EQ(symbol::compare_names(a, b, COMP_EQUAL), 0);
    EXPECT_EQ(symbol::compare_names(a, b, COMP_STRICT_EQUAL), 1);
    EXPECT_EQ(symbol::compare_names(a, c, COMP_SORT), -1);
    EXPECT_EQ(symbol::compare_names(a, b, COMP_SAME), -1);
}

// eval_path reads when no value to set is given and writes in place when one is. An integer index
// counts from 1, so 2 gives b. A text key is searched for, and the character after it is read or
// replaced. A missing key reads as none but fails on set, and a key found at the very end leaves
// nothing to set.
TEST(EvalPath, IndexWordAndKeyAgree) {
    Cell s = text("abcd"), two = integer(2), x = character('X');
    // The lambda only reads, since its third argument, the value to set, is null.
    auto get = [&](Cell element) { return *string::eval_path(&s, &element, nullptr, nullptr, nullptr, nullptr, 1,
                                                             false, true, false); };
    Cell got = get(two);
    EXPECT_EQ(type_of(&got), TYPE_CHAR);
    EXPECT_EQ(char_::get(&got), uint32_t('b'));
    EXPECT_EQ(utf8_of(s), "abcd") << "reading leaves the value alone";
    string::eval_path(&s, &two, &x, nullptr, nullptr, nullptr, 1, false, true, false);
    EXPECT_EQ(utf8_of(s), "aXcd");
    Cell w = word_named("foo");
    EXPECT_EQ(error_of([&] { get(w); }), "script/invalid-path");
    // A key longer than one character: get and set use the same place.
    Cell t = text("key=v;"), key = text("key="), y = character('w');
    got = *string::eval_path(&t, &key, nullptr, nullptr, nullptr, nullptr, 1, false, true, false);
    EXPECT_EQ(char_::get(&got), uint32_t('v'));
    string::eval_path(&t, &key, &y, nullptr, nullptr, nullptr, 1, false, true, false);
    EXPECT_EQ(utf8_of(t), "key=w;");
    Cell missing = text("nope");
    got = *string::eval_path(&t, &missing, nullptr, nullptr, nullptr, nullptr, 1, false, true, false);
    EXPECT_EQ(type_of(&got), TYPE_NONE);
    EXPECT_EQ(error_of([&] { string::eval_path(&t, &missing, &y, nullptr, nullptr, nullptr, 1, false, true, false); }),
              "script/bad-path-set");
    Cell at_end = text("w;");
    EXPECT_EQ(error_of([&] { string::eval_path(&t, &at_end, &y, nullptr, nullptr, nullptr, 1, false, true, false); }),
              "script/out-of-range")
        << "nothing follows the key";
}

namespace {

// call_with supplies a and b to do_set_op, which itself takes only the case flag, the optional
// skip size and the op; a skip of 0 passes no size.
std::string set_op(Cell a, Cell b, int op, bool case_ = false, int skip = 0) {
    Cell size = integer(skip);
    Cell r = call_with({a, b}, [&] { return string::do_set_op(case_, skip ? &size : nullptr, op); });
    return utf8_of(r);
}

}  // namespace

// Results keep first occurrences in the order met, folded unless case is set. With a skip of 2,
// records are told apart by their first character only: a3 is dropped after a1, and b9 adds
// nothing to a union that already holds b2.
TEST(SetOperations, FirstOccurrencesKept) {
    struct Case {
        const char *a, *b;
        int op;
        bool case_;
        int skip;
        const char* expected;
    } cases[] = {
        {"abc", "bCd", string::SET_UNION, false, 0, "abcd"},
        {"abc", "bCd", string::SET_UNION, true, 0, "abcCd"},
        {"aAbBa", "", string::SET_UNIQUE, false, 0, "ab"},
        {"aAbBa", "", string::SET_UNIQUE, true, 0, "aAbB"},
        {"abcA", "CB", string::SET_INTERSECT, false, 0, "bc"},
        {"abc", "B", string::SET_EXCLUDE, false, 0, "ac"},
        {"abc", "B", string::SET_EXCLUDE, true, 0, "abc"},
        {"abc", "bcd", string::SET_DIFFERENCE, false, 0, "ad"},
        {"a1b2a3", "", string::SET_UNIQUE, false, 2, "a1b2"},
        {"a1b2", "b9c3", string::SET_UNION, false, 2, "a1b2c3"},
        {"a1b2", "b9", string::SET_INTERSECT, false, 2, "b2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set_op(text(c.a), text(c.b), c.op, c.case_, c.skip), c.expected)
            << c.a << " " << c.b << " op " << c.op;
    // In unit 2 the folding covers 0x101, which repeats 0x100 and is dropped.
    EXPECT_EQ(set_op(chars({0x100, 'a', 0x101}, 2), text(""), string::SET_UNIQUE), "\xC4\x80" "a");
    // A negative skip is refused.
    EXPECT_EQ(error_of([] { set_op(text("ab"), text("c"), string::SET_UNION, false, -1); }),
              "script/invalid-refine-arg");
}

// match_tag_q needs the whole "<b>" at the head. match_q compares a tag or a text prefix folded
// under COMP_EQUAL and exactly under COMP_STRICT_EQUAL, compares a char against the head
// character, and never matches an integer. At the tail nothing matches.
TEST(Parse, Matchers) {
    ensure_tag_form();
    Cell s = text("<b>rest"), tag = typed("b", TYPE_TAG), lower = typed("B", TYPE_TAG);
    EXPECT_TRUE(string::match_tag_q(&s, &tag));
    EXPECT_TRUE(string::match_q(&s, &tag, COMP_EQUAL));
    EXPECT_TRUE(string::match_q(&s, &lower, COMP_EQUAL));
    EXPECT_FALSE(string::match_q(&s, &lower, COMP_STRICT_EQUAL));
    Cell shorter = text("<b");
    EXPECT_FALSE(string::match_tag_q(&shorter, &tag));
    Cell prefix = text("<B>r"), c = character('<'), other = integer(1);
    EXPECT_TRUE(string::match_q(&s, &prefix, COMP_EQUAL));
    EXPECT_FALSE(string::match_q(&s, &prefix, COMP_STRICT_EQUAL));
    EXPECT_TRUE(string::match_q(&s, &c, COMP_STRICT_EQUAL));
    EXPECT_FALSE(string::match_q(&s, &other, COMP_EQUAL));
    Cell at_tail = typed("ab", TYPE_STRING, 2);
    EXPECT_FALSE(string::match_q(&at_tail, &c, COMP_EQUAL));
    Cell letters = bitset_of({'<'}), negated = bitset_of({'a'}, true);
    EXPECT_TRUE(string::match_bitset_q(&s, &letters));
    EXPECT_FALSE(string::match_bitset_q(&at_tail, &letters));
    Cell wide = chars({0x3000}, 2);
    // 0x3000 lies past the bits of the negated set, so it counts as a member.
    EXPECT_TRUE(string::match_bitset_q(&wide, &negated)) << "past the bits of a negated bitset";
    // With the last argument true, 'R' misses the r of rest. With stride 2 only even places are
    // tried, so the b at 1 is missed.
    EXPECT_TRUE(string::find_char_stride(&s, 'R', 1, false));
    EXPECT_FALSE(string::find_char_stride(&s, 'R', 1, true));
    EXPECT_FALSE(string::find_char_stride(&s, 'b', 2, false)) << "b stands at an odd place";
}

}  // namespace test_string_search
