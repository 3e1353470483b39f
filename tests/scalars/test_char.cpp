// char! and handle!: construction from every kind of value, the text forms
// with their escapes and budgets, comparison, and what char! takes over
// from integer!.
#include <cmath>
#include <cstring>

#include "foundation/compare.h"
#include "foundation/simple_types.h"
#include "scalars/char.h"
#include "scalars/handle.h"
#include "scalars/integer.h"
#include "tests/support/numbers.h"
#include "tests/support/runtime_env.h"

using namespace zel;
using namespace zel::test;
using namespace zel::compare;

namespace {

// Returns a copy of the cell that make_at fills in. make_at hands back a pointer to its target, so
// the local Cell can go out of scope once it has been copied out.
Cell char_cell(uint32_t cp) {
    Cell c;
    return *char_::make_at(&c, cp);
}

// Builds a handle! from a 32-bit value and a class number in the same way as char_cell. The class
// number reaches make_at unchecked, so the test further down can pass 99.
Cell handle_cell(int32_t value, uint32_t cls) {
    Cell c;
    return *handle::make_at(&c, value, cls);
}

}  // namespace

TEST(CharMakeAndTo, FromEveryKindOfValue) {
    struct Case {
        Cell spec;
        const char* result;
    };
    const Case cases[] = {
        {int_cell(65), "char! #\"A\""},
        {int_cell(0x10FFFF), "char! #\"\xF4\x8F\xBF\xBF\""},
        {int_cell(0x110000), "script/out-of-range"},
        {int_cell(-1), "script/out-of-range"},
        {char_cell('z'), "char! #\"z\""},
        {float_cell(65.9), "char! #\"A\""},
        {float_cell(-0.5), "char! #\"^@\""},
        {float_cell(1e10), "script/out-of-range"},
        {float_cell(std::nan("")), "script/out-of-range"},
        {percent_cell(66.0), "char! #\"B\""},
        {text("abc"), "char! #\"a\""},
        {chars({0x20AC, 'x'}, 2), "char! #\"\xE2\x82\xAC\""},
        {chars({0x1F600}, 4), "char! #\"\xF0\x9F\x98\x80\""},
        {text(""), "script/bad-to-arg"},
        {binary_of({0xE2, 0x82, 0xAC, 'x'}), "char! #\"\xE2\x82\xAC\""},
        {binary_of({'q'}), "char! #\"q\""},
        {binary_of({}), "script/bad-to-arg"},
        {binary_of({0xFF}), "access/invalid-utf8"},
        {binary_of({0xE2, 0x82}), "access/invalid-utf8"},
        {value_of(TYPE_NONE), "script/bad-to-arg"},
        {block_of({int_cell(65)}), "script/bad-to-arg"},
    };
    // The spec's typed mold is streamed into any failure message, so a failing row can be
    // identified.
    for (const Case& c : cases)
        EXPECT_EQ(make_and_to(TYPE_CHAR, c.spec), c.result) << typed_mold(c.spec);

    // Retyping a string as file! shows that any string type is taken, and that the character is
    // read from the series position rather than the head.
    Cell file = text("ab");
    cell::set_type(&file, TYPE_FILE);
    file = at_head(file, 1);  // from the head: "b"
    // Only ACT_TO is run here, because make_outcome takes a single action.
    EXPECT_EQ(make_outcome(ACT_TO, TYPE_CHAR, file), "char! #\"b\"");

    Cell big = int_cell(0x110000), result, empty = text("");
    ErrorThrow e =
        caught_error([&] { datatype::handler<ACT_TO>(TYPE_CHAR)(&result, &big, TYPE_CHAR); });
    // The out-of-range error carries the rejected integer itself as its first argument.
    EXPECT_EQ(integer::get(&e.args[0]), 0x110000);
    // bad-to-arg carries the target datatype first and the offending spec second, here the empty
    // string!.
    e = caught_error([&] { datatype::handler<ACT_TO>(TYPE_CHAR)(&result, &empty, TYPE_CHAR); });
    EXPECT_EQ(type_named_by(e.args[0]), TYPE_CHAR);
    EXPECT_EQ(type_of(&e.args[1]), TYPE_STRING);
}

// Form writes the character raw. Mold wraps it in #"..." and escapes it with a caret: tab as ^-,
// newline as ^/, quote and caret with a caret before them, 0 as ^@, 127 as ^~. Other controls and
// 0x80 become ^(hex). Plain mold keeps 0xE9 and above as UTF-8, while mold/all escapes them all.
TEST(CharText, FormWritesTheCharacterMoldItsNotation) {
    struct Case {
        uint32_t cp;
        std::string form;
        const char* mold;
        const char* mold_all;
    };
    const Case cases[] = {
        {'a', "a", "#\"a\"", "#\"a\""},
        {'\t', "\t", "#\"^-\"", "#\"^-\""},
        {'\n', "\n", "#\"^/\"", "#\"^/\""},
        {'"', "\"", "#\"^\"\"", "#\"^\"\""},
        {'^', "^", "#\"^^\"", "#\"^^\""},
        {0, std::string(1, '\0'), "#\"^@\"", "#\"^@\""},
        {127, "\x7F", "#\"^~\"", "#\"^~\""},
        {30, "\x1E", "#\"^(1E)\"", "#\"^(1E)\""},
        {0x80, "\xC2\x80", "#\"^(80)\"", "#\"^(80)\""},
        {0xE9, "\xC3\xA9", "#\"\xC3\xA9\"", "#\"^(E9)\""},
        {0x1F600, "\xF0\x9F\x98\x80", "#\"\xF0\x9F\x98\x80\"", "#\"^(1F600)\""},
    };
    for (const Case& c : cases) {
        Written f = written_by_form(char_cell(c.cp));
        EXPECT_EQ(f.text, c.form) << c.cp;
        // The budget starts at 1000 and form takes one from it per character, whatever the
        // character's byte length in UTF-8.
        EXPECT_EQ(f.budget, 999) << c.cp;
        // The budget counts four characters whatever the escape's length.
        Written m = written_by_mold(char_cell(c.cp));
        EXPECT_EQ(m.text, c.mold) << c.cp;
        EXPECT_EQ(m.budget, 996) << c.cp;
        EXPECT_EQ(written_by_mold(char_cell(c.cp), true).text, c.mold_all) << c.cp;
    }
}

// Results follow the sign of a minus b: -1, 0 or 1, with -2 for operands that cannot be compared.
// An integer holding the same code point compares equal. COMP_STRICT_EQUAL and COMP_FIND still
// return 1 against it, because the types differ. Floats and strings are not comparable.
TEST(CharCompare, ByCodePointAgainstCharsAndIntegers) {
    struct Case {
        Cell other;
        int op;
        int result;
    };
    const Case cases[] = {
        {char_cell('a'), COMP_EQUAL, 0},   {char_cell('b'), COMP_LESSER, -1},
        {char_cell('A'), COMP_GREATER, 1},  // case matters
        {int_cell('a'), COMP_EQUAL, 0},    {int_cell('a'), COMP_STRICT_EQUAL, 1},
        {int_cell('a'), COMP_FIND, 1},     {char_cell('a'), COMP_STRICT_EQUAL, 0},
        {int_cell(-5), COMP_GREATER, 1},   {float_cell(97.0), COMP_EQUAL, -2},
        {text("a"), COMP_EQUAL, -2},
    };
    for (const Case& c : cases) {
        Cell a = char_cell('a'), b = c.other;
        EXPECT_EQ(datatype::handler<ACT_COMPARE>(TYPE_CHAR)(&a, &b, c.op), c.result)
            << typed_mold(b) << " op " << c.op;
    }
}

TEST(CharRegistration, TakesNumberActionsFromInteger) {
    // These four actions are the same function pointers as integer!'s, not copies of them.
    for (int action : {ACT_RANDOM, ACT_ABSOLUTE, ACT_EVEN_Q, ACT_ODD_Q})
        EXPECT_EQ(datatype::raw_handler(TYPE_CHAR, action),
                  datatype::raw_handler(TYPE_INTEGER, action))
            << ACTION_NAMES[action];
    // Arithmetic that could leave the code-point range has no char! handler at all.
    for (int action : {ACT_NEGATE, ACT_POWER, ACT_ROUND, ACT_COMPLEMENT})
        EXPECT_EQ(datatype::raw_handler(TYPE_CHAR, action), nullptr) << ACTION_NAMES[action];
    EXPECT_EQ(datatype::parent_of(TYPE_CHAR), TYPE_INTEGER);
    Cell c = char_cell('b');
    // The inherited even? runs on the char's code point, and 'b' is 98.
    EXPECT_TRUE(datatype::handler<ACT_EVEN_Q>(TYPE_CHAR)(&c));
}

// Form writes the value's 32 bits as eight uppercase hex digits followed by h, so -1 gives
// FFFFFFFFh and INT32_MIN gives 80000000h. Plain mold writes only the type name. Mold/all adds the
// hex and the class name, and leaves the name out for CLASS_NONE and for unknown classes.
TEST(HandleText, HexValueAndClassName) {
    struct Case {
        int32_t value;
        uint32_t cls;
        const char* form;
        const char* mold_all;
    };
    const Case cases[] = {
        {255, handle::CLASS_WINDOW, "000000FFh", "#[handle! 000000FFh window]"},
        {255, handle::CLASS_NONE, "000000FFh", "#[handle! 000000FFh]"},
        {0x120034, handle::CLASS_RICH_TEXT, "00120034h", "#[handle! 00120034h rich-text]"},
        {-1, handle::CLASS_FD, "FFFFFFFFh", "#[handle! FFFFFFFFh fd]"},
        {0xABCDEF, handle::CLASS_MONITOR, "00ABCDEFh", "#[handle! 00ABCDEFh monitor]"},
        {INT32_MIN, handle::CLASS_FONT, "80000000h", "#[handle! 80000000h font]"},
        // A class without a name shows none rather than reading past the names.
        {1, 99, "00000001h", "#[handle! 00000001h]"},
    };
    for (const Case& c : cases) {
        Written f = written_by_form(handle_cell(c.value, c.cls));
        EXPECT_EQ(f.text, c.form);
        // 991 is 1000 less the nine characters of the hex form.
        EXPECT_EQ(f.budget, 991);
        Written m = written_by_mold(handle_cell(c.value, c.cls));
        EXPECT_EQ(m.text, "handle!");
        // 993 is 1000 less the seven characters of "handle!".
        EXPECT_EQ(m.budget, 993);
        Written all = written_by_mold(handle_cell(c.value, c.cls), true);
        EXPECT_EQ(all.text, c.mold_all);
        EXPECT_EQ(all.budget, 1000 - int(all.text.size()));
    }
}

// Only the value is compared: 5 as a window and 5 as a font are strictly equal. Any other type,
// even an integer with the same number, comes out unequal. handle! has no arithmetic and no make.
TEST(HandleCompare, ValueOnlyAndNeverEqualToOtherTypes) {
    auto compare = datatype::handler<ACT_COMPARE>(TYPE_HANDLE);
    Cell a = handle_cell(5, handle::CLASS_WINDOW), same = handle_cell(5, handle::CLASS_FONT),
         more = handle_cell(6, handle::CLASS_WINDOW), five = int_cell(5);
    EXPECT_EQ(compare(&a, &same, COMP_STRICT_EQUAL), 0);
    EXPECT_EQ(compare(&a, &more, COMP_LESSER), -1);
    EXPECT_EQ(compare(&more, &a, COMP_LESSER), 1);
    EXPECT_EQ(compare(&a, &five, COMP_EQUAL), 1);
    EXPECT_EQ(datatype::raw_handler(TYPE_HANDLE, ACT_ADD), nullptr);
    EXPECT_EQ(datatype::raw_handler(TYPE_HANDLE, ACT_MAKE), nullptr);
}

TEST(HandleMaking, NullHandleAndLayout) {
    // The stack is reset before and after, so push_null lands in a known slot and later tests
    // start from an empty stack.
    stack::reset();
    Cell* null = handle::push_null();
    EXPECT_EQ(type_of(null), TYPE_HANDLE);
    EXPECT_EQ(handle::get(null), 0);
    EXPECT_EQ(handle::class_of(null), handle::CLASS_NONE);
    // The null handle leaves data3 with every bit set, not zero.
    EXPECT_EQ(null->data3, 0xFFFFFFFFu);
    stack::reset();
}
