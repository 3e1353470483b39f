// Every literal form through the lexer: the value each text loads as, the
// limits of each syntax, nested blocks, paths of every kind, maps, brace
// strings, constructions, point literals, line breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "tests/support/loaded.h"
#include "tests/support/runtime_env.h"
#include "tests/support/locale_months.h"
#include "words/context.h"
#include "words/word.h"

namespace zel::lexer {
namespace {

using test::loaded;
using test::shown;

// One case of a load check: the source text, the datatype code `type_of` must report for the
// single value it loads as, and the text `shown` must give back for that value.
struct Literal {
    const char* text;
    int type;
    std::string shown;  // molded where the type molds, its contents otherwise
};

// One value each: its type and what it holds.
void expect_literals(const std::vector<Literal>& cases) {
    // Each case is loaded and checked on its own. A failing `ASSERT_EQ` only returns from the
    // lambda, so the loop still goes on to the next text.
    for (const Literal& c : cases) {
        std::string error = test::error_of([&] {
            Cell block = loaded(c.text);
            // Exactly one value must come out. A text the lexer splits into two tokens fails here,
            // before its type is compared.
            ASSERT_EQ(test::total_cells(block), 1) << c.text;
            const Cell& value = test::cells_of(block)[0];
            EXPECT_EQ(type_of(&value), c.type) << c.text;
            EXPECT_EQ(shown(value), c.shown) << c.text;
        });
        EXPECT_EQ(error, "") << c.text;
    }
}

TEST(Loaders, Numbers) {
    // Integers are 32-bit: 2147483647 stays an integer but 2147483648 loads as a float shown with
    // ".0". Hex with an h suffix wraps, so FFFFFFFFh gives -1. A huge percent keeps 17 significant
    // digits, so ...5678901234567890 comes back as ...5690000000000000.
    expect_literals({
        {"0", TYPE_INTEGER, "0"},
        {"+17", TYPE_INTEGER, "17"},
        {"-42", TYPE_INTEGER, "-42"},
        {"1'000'000", TYPE_INTEGER, "1000000"},
        {"2147483647", TYPE_INTEGER, "2147483647"},
        {"-2147483648", TYPE_INTEGER, "-2147483648"},
        {"2147483648", TYPE_FLOAT, "2147483648.0"},
        {"12345678901", TYPE_FLOAT, "12345678901.0"},
        {"FFh", TYPE_INTEGER, "255"},
        {"00FFh", TYPE_INTEGER, "255"},
        {"FFFFFFFFh", TYPE_INTEGER, "-1"},
        {"1.5", TYPE_FLOAT, "1.5"},
        {"1e10", TYPE_FLOAT, "10000000000.0"},
        {".5", TYPE_FLOAT, "0.5"},
        {"-1.5e-3", TYPE_FLOAT, "-0.0015"},
        {"1'000.5", TYPE_FLOAT, "1000.5"},
        {"1.#NaN", TYPE_FLOAT, "1.#NaN"},
        {"-1.#inf", TYPE_FLOAT, "-1.#INF"},
        {"1.#INF", TYPE_FLOAT, "1.#INF"},
        {"50%", TYPE_PERCENT, "50%"},
        {"12.5%", TYPE_PERCENT, "12.5%"},
        {"-3%", TYPE_PERCENT, "-3%"},
        {"0.0000000001%", TYPE_PERCENT, "0.0000000001%"},
        {"123456789012345678901234567890%", TYPE_PERCENT, "123456789012345690000000000000%"},
    });
}

TEST(Loaders, Scalars) {
    // Three or more dotted numbers make a tuple, and x or X makes a pair with any "+" dropped. Two
    // or three comma-separated numbers in parens make a point. For times, "1:30" reads as
    // hours:minutes, but a fraction makes it minutes:seconds, so "1:30.5" is 0:01:30.5. Minutes
    // carry into hours: 2147483647 minutes is 35791394 h 7 min, plus the leading 1 h gives
    // 35791395:07:00. Money always shows two decimals.
    expect_literals({
        {"1.2.3", TYPE_TUPLE, "1.2.3"},
        {"255.0.127.1", TYPE_TUPLE, "255.0.127.1"},
        {"1.2.3.4.5.6.7.8.9.10.11.12", TYPE_TUPLE, "1.2.3.4.5.6.7.8.9.10.11.12"},
        {"1x2", TYPE_PAIR, "1x2"},
        {"-10X+20", TYPE_PAIR, "-10x20"},
        {"2147483647x-2147483648", TYPE_PAIR, "2147483647x-2147483648"},
        {"(1, 2)", TYPE_POINT2D, "(1, 2)"},
        {"(1.5, -2, 3e1)", TYPE_POINT3D, "(1.5, -2, 30)"},
        {"( 1 ,2 )", TYPE_POINT2D, "(1, 2)"},
        {"(1.#INF, 0)", TYPE_POINT2D, "(1.#INF, 0)"},
        {"1:30", TYPE_TIME, "1:30:00"},
        {"1:30:15.5", TYPE_TIME, "1:30:15.5"},
        {"0:0:1.1234567", TYPE_TIME, "0:00:01.1234567"},
        {"1:30.5", TYPE_TIME, "0:01:30.5"},
        {"-0:30", TYPE_TIME, "-0:30:00"},
        {"+2:00", TYPE_TIME, "2:00:00"},
        {"2147483647:59:59.5", TYPE_TIME, "2147483647:59:59.5"},
        {"-2147483648:00", TYPE_TIME, "-2147483648:00:00"},
        {"1:2147483647", TYPE_TIME, "35791395:07:00"},
        {"#\"a\"", TYPE_CHAR, "#\"a\""},
        {"#\"^/\"", TYPE_CHAR, "#\"^/\""},
        {"#\"^(41)\"", TYPE_CHAR, "#\"A\""},
        {"#\"^(line)\"", TYPE_CHAR, "#\"^/\""},
        {"#\"^(1F600)\"", TYPE_CHAR, "#\"\xF0\x9F\x98\x80\""},
        {"#\"^[\"", TYPE_CHAR, "#\"^[\""},
        {"#\"^\"\"", TYPE_CHAR, "#\"^\"\""},
        {"#\"\xC3\xA9\"", TYPE_CHAR, "#\"\xC3\xA9\""},
        {"$1.50", TYPE_MONEY, "$1.50"},
        {"-USD$1'000.25", TYPE_MONEY, "-USD$1000.25"},
        {"EUR$5", TYPE_MONEY, "EUR$5.00"},
        {"$12.5", TYPE_MONEY, "$12.50"},
        {"$007", TYPE_MONEY, "$7.00"},
    });
}

TEST(Loaders, Dates) {
    // Two-digit years land in 1999 or 2020 here ("1-2-99", "15-01-20"). A week date with no day is
    // that week's Monday (W03 is 13-Jan), and W03-2 is the day after. 2020 is a leap year, so
    // ordinal day 366 is 31-Dec, and W53-7 runs into 2021. In "-02-120", year -2 has 28 days in
    // February, so day 120 is 31+28+31+30, i.e. 30-Apr. Negative years are shown with slashes
    // instead of dashes.
    expect_literals({
        {"2020-01-15", TYPE_DATE, "15-Jan-2020"},
        {"15-Jan-2020", TYPE_DATE, "15-Jan-2020"},
        {"15-january-2020", TYPE_DATE, "15-Jan-2020"},
        {"15-01-20", TYPE_DATE, "15-Jan-2020"},
        {"1-2-99", TYPE_DATE, "1-Feb-1999"},
        {"2020/12/31", TYPE_DATE, "31-Dec-2020"},
        {"2020-02-29", TYPE_DATE, "29-Feb-2020"},
        {"15/January/2020/10:30:00+2:00", TYPE_DATE, "15-Jan-2020/10:30:00+02:00"},
        {"15-Jan-2020/10:30-5:30", TYPE_DATE, "15-Jan-2020/10:30:00-05:30"},
        {"2020-01-15T10:30:15.5Z", TYPE_DATE, "15-Jan-2020/10:30:15.5"},
        {"20200115T103000Z", TYPE_DATE, "15-Jan-2020/10:30:00"},
        {"20200115T1030+0100", TYPE_DATE, "15-Jan-2020/10:30:00+01:00"},
        {"2020-W03-2", TYPE_DATE, "14-Jan-2020"},
        {"2020-W03", TYPE_DATE, "13-Jan-2020"},
        {"2020-015", TYPE_DATE, "15-Jan-2020"},
        {"2020-366T10:00", TYPE_DATE, "31-Dec-2020/10:00:00"},
        {"1-Jan-2000/10:00:01.1234567", TYPE_DATE, "1-Jan-2000/10:00:01.1234567"},
        {"2020-W53-7", TYPE_DATE, "3-Jan-2021"},
        {"-02-120", TYPE_DATE, "30/Apr/-0002"},
        {"30/Apr/-0002", TYPE_DATE, "30/Apr/-0002"},
        {"1/1/-150/10:00+15:45", TYPE_DATE, "1/Jan/-150/10:00:00+15:45"},
    });
}

TEST(Loaders, Texts) {
    // Quoted strings escape with "^". One holding a quote mark is shown in braces instead. Brace
    // strings nest and may span lines, shown back with ^/. In %{...}% a caret is plain text, and
    // more % marks let "}%" sit inside. Files decode %XX escapes, but "%100%" keeps its trailing
    // "%", and files holding spaces or some punctuation are shown quoted. URLs decode %41 yet keep
    // %28 and %29 encoded.
    expect_literals({
        {"\"abc\"", TYPE_STRING, "\"abc\""},
        {"\"\"", TYPE_STRING, "\"\""},
        {"\"a^\"b^^c\"", TYPE_STRING, "{a\"b^^c}"},
        {"\"tab^-line^/\"", TYPE_STRING, "\"tab^-line^/\""},
        {"\"^(41)^(tab)^(DEL)\"", TYPE_STRING, "\"A^-^~\""},
        {"\"caf\xC3\xA9\"", TYPE_STRING, "\"caf\xC3\xA9\""},
        {"\"\xF0\x9F\x98\x80\"", TYPE_STRING, "\"\xF0\x9F\x98\x80\""},
        {"\"^(1F600)\"", TYPE_STRING, "\"\xF0\x9F\x98\x80\""},
        {"{a {b} c}", TYPE_STRING, "\"a {b} c\""},
        {"{a^}b}", TYPE_STRING, "\"a}b\""},
        {"{two\nlines}", TYPE_STRING, "\"two^/lines\""},
        {"%{raw ^ \"text\"}%", TYPE_STRING, "{raw ^^ \"text\"}"},
        {"%%{a}% b}%%", TYPE_STRING, "\"a}% b\""},
        {"%file.txt", TYPE_FILE, "%file.txt"},
        {"%dir/a%20b", TYPE_FILE, "%\"dir/a b\""},
        {"%a%C3%A9", TYPE_FILE, "%a\xC3\xA9"},
        {"%100%", TYPE_FILE, "%\"100%\""},
        {"%\"with space^/\"", TYPE_FILE, "%\"with space^/\""},
        {"%!/c%40a%40", TYPE_FILE, "%\"!/c@a@\""},
        {"%a%28b%29%3A", TYPE_FILE, "%\"a(b):\""},
        {"%\"q^(22)^^^-\"", TYPE_FILE, "%\"q^\"^^^-\""},
        {"%\"q^\"^^\"", TYPE_FILE, "%\"q^\"^^\""},
        {"http://example.com/a?b=c", TYPE_URL, "http://example.com/a?b=c"},
        {"ftp://x/%41", TYPE_URL, "ftp://x/A"},
        {"http://a%28b%29", TYPE_URL, "http://a%28b%29"},
        {"^e\xC3\xA9:a%5E", TYPE_URL, "^e\xC3\xA9:a%5E"},  // the scheme is read as a word: no escapes
        {"<tag a=\"1\">", TYPE_TAG, "<tag a=\"1\">"},
        {"<a^b>", TYPE_TAG, "<a^b>"},
        {"user@example.com", TYPE_EMAIL, "user@example.com"},
        {"@ref", TYPE_REF, "@ref"},
    });
}

TEST(Loaders, WordsOfEveryKind) {
    // Operator signs alone are words. "Fh1" is a word, not hex, because the h is not last.
    expect_literals({
        {"abc", TYPE_WORD, "abc"},
        {"set:", TYPE_SET_WORD, "set:"},
        {":get", TYPE_GET_WORD, ":get"},
        {"'lit", TYPE_LIT_WORD, "'lit"},
        {"/refine", TYPE_REFINEMENT, "/refine"},
        {"#issue", TYPE_ISSUE, "#issue"},
        {"+", TYPE_WORD, "+"},
        {"<=", TYPE_WORD, "<="},
        {"/", TYPE_WORD, "/"},
        {"//", TYPE_WORD, "//"},
        {"%", TYPE_WORD, "%"},
        {"-", TYPE_WORD, "-"},
        {"a1", TYPE_WORD, "a1"},
        {"Fh1", TYPE_WORD, "Fh1"},
        {"\xC3\xA9t\xC3\xA9", TYPE_WORD, "\xC3\xA9t\xC3\xA9"},
    });
}

TEST(Loaders, BinariesInEveryBase) {
    // Hex is the default base: blanks, line breaks and "; comments" inside are skipped, and
    // lowercase digits are shown uppercase. Base 2 takes eight digits per byte, so 00001111
    // 11110000 is 0F F0. Base 64 honours "=" padding: AQI= yields two bytes and AQ== one.
    expect_literals({
        {"#{0F 10}", TYPE_BINARY, "#{0F10}"},
        {"#{}", TYPE_BINARY, "#{}"},
        {"#{0a\n\tFF}", TYPE_BINARY, "#{0AFF}"},
        {"#{01 ; a comment\n02}", TYPE_BINARY, "#{0102}"},
        {"16#{ABCD}", TYPE_BINARY, "#{ABCD}"},
        {"2#{00001111 11110000}", TYPE_BINARY, "#{0FF0}"},
        {"64#{AQID}", TYPE_BINARY, "#{010203}"},
        {"64#{AQI=}", TYPE_BINARY, "#{0102}"},
        {"64#{AQ==}", TYPE_BINARY, "#{01}"},
    });
}

TEST(Loaders, Constructions) {
    // Construction names are read case-insensitively ("TRUE").
    expect_literals({
        {"#(true)", TYPE_LOGIC, "true"},
        {"#(TRUE)", TYPE_LOGIC, "true"},
        {"#(false)", TYPE_LOGIC, "false"},
        {"#(none)", TYPE_NONE, "none"},
        {"#(unset)", TYPE_UNSET, "unset"},
        {"#(integer!)", TYPE_DATATYPE, "integer!"},
        {"#(block!)", TYPE_DATATYPE, "block!"},
        {"#(str)", TYPE_DATATYPE, "string!"},  // a datatype may be named by its beginning
    });
}

TEST(Loaders, OnePlusTwoIsAnIntegerAWordAndAnInteger) {
    // Between two integers, "+" is an ordinary word. It is bound to the global context, and its
    // slot is the same one `find_word` returns when looking its symbol up there.
    Cell block = loaded("1 + 2");
    ASSERT_EQ(test::total_cells(block), 3);
    const Cell* items = test::cells_of(block);
    EXPECT_EQ(shown(items[0]), "1");
    EXPECT_EQ(type_of(&items[1]), TYPE_WORD);
    EXPECT_EQ(test::binding_of(items[1]), context::g_global);
    EXPECT_EQ(std::string(symbol::c_string(test::symbol_of(items[1]))), "+");
    EXPECT_EQ(test::slot_of(items[1]), context::find_word(context::g_global, test::symbol_of(items[1]), true));
    EXPECT_EQ(shown(items[2]), "2");
}

// Words are bound in the global context: loading the same name twice
// reaches the same value cell, whatever its kind.
TEST(Loaders, WordsShareTheirGlobalSlot) {
    // A word, set-word, get-word, lit-word and refinement of one name all land in the global
    // context, in the same slot as the plain word.
    Cell block = loaded("zeta zeta: :zeta 'zeta /zeta");
    const Cell* items = test::cells_of(block);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(test::binding_of(items[i]), context::g_global) << i;
        EXPECT_EQ(test::slot_of(items[i]), test::slot_of(items[0])) << i;
    }
}

// ---- Blocks, paths, maps ---------------------------------------------------------------

TEST(Loaders, NestedSeries) {
    // Parens and blocks nest inside each other to any depth shown here, and empty ones load as
    // empty series.
    expect_literals({
        {"[]", TYPE_BLOCK, "[]"},
        {"[1 [2 [3 (4 5)]] 6]", TYPE_BLOCK, "[1 [2 [3 (4 5)]] 6]"},
        {"(a [b] ())", TYPE_PAREN, "(a [b] ())"},
    });
}

TEST(Loaders, PathsOfEveryKind) {
    // Paths are shown with their kind named first. A segment may be an integer, a paren, a get- or
    // lit-word, a string, an issue or a decimal.
    expect_literals({
        {"a/b", TYPE_PATH, "path a/b"},
        {"a/b/c", TYPE_PATH, "path a/b/c"},
        {"a/b:", TYPE_SET_PATH, "set-path a/b"},
        {":a/b", TYPE_GET_PATH, "get-path a/b"},
        {"'a/b", TYPE_LIT_PATH, "lit-path a/b"},
        {"a/1/b", TYPE_PATH, "path a/1/b"},
        {"a/(b c)/d", TYPE_PATH, "path a/(b c)/d"},
        {"a/:b/'c", TYPE_PATH, "path a/:b/'c"},
        {"a/\"s\"", TYPE_PATH, "path a/\"s\""},
        {"a/#i", TYPE_PATH, "path a/#i"},
        {"obj/1.5", TYPE_PATH, "path obj/1.5"},
    });
    // Paths nested in a block are shown with their kind name too, and "c/d:" becomes a set-path.
    Cell block = loaded("[a/b c/d:] e");
    EXPECT_EQ(shown(block), "[[path a/b set-path c/d] e]");
}

TEST(Loaders, Maps) {
    expect_literals({
        {"#[]", TYPE_MAP, "map []"},
        {"#[a 1 b 2]", TYPE_MAP, "map [a: 1 b: 2]"},
        {"#[\"k\" [v] 3 4 #\"c\" x]", TYPE_MAP, "map [\"k\" [v] 3 4 #\"c\" x]"},
    });
    // A key met again takes the later value, whether the keys are read in
    // turn (a few of them, no table) or indexed by a kind-1 table.
    Cell map = test::cells_of(loaded("#[a 1 b 2 a 3]"))[0];
    // With three distinct keys, `data3` stays zero.
    EXPECT_EQ(map.data3, 0u);
    EXPECT_EQ(shown(map), "map [a: 3 b: 2]");
    map = test::cells_of(loaded("#[a 1 b 2 c 3 d 4 e 5 f 6 g 7 h 8 i 9 a 10]"))[0];
    // With nine distinct keys, `data3` is nonzero, so the switch to a table falls somewhere
    // between those counts. The duplicate "a" still takes the last value, 10, while keeping its
    // first position.
    EXPECT_NE(map.data3, 0u);
    EXPECT_EQ(shown(map), "map [a: 10 b: 2 c: 3 d: 4 e: 5 f: 6 g: 7 h: 8 i: 9]");
}

// The first value of a text on its first line has no line break; a value
// after a line feed has one, whatever token it is.
TEST(Loaders, NewLineMarkers) {
    // The nine values are a, [b c], "s", {x y}, 1, (1, 2), %{r}%, #(none) and d/e. The ones after
    // a line feed ({x y}, (1, 2), %{r}% and d/e) carry the flag. A blank line counts once, and a
    // line feed inside a string does not mark the value that follows it on the same line.
    Cell block = loaded("a [b\n c] \"s\"\n{x\ny} 1\n\n  (1, 2)\n%{r\n}% #(none)\nd/e");
    std::vector<bool> flags;
    for (int i = 0; i < test::total_cells(block); i++) flags.push_back(cell::new_line(&test::cells_of(block)[i]));
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, true, false, true, true, false, true}));
    const Cell inner = test::cells_of(block)[1];
    // Inside [b c], "c" follows a line feed and so carries the flag, just as top-level values do.
    EXPECT_TRUE(cell::new_line(&test::cells_of(inner)[1]));
}

TEST(Loaders, LinesAreCountedForErrors) {
    ErrorThrow e = test::caught_error([] { loaded("one\n\"two\nthree\"\n"); });
    EXPECT_EQ(test::utf8_of(e.args[0]), "(line 2)");
    e = test::caught_error([] { loaded("a\n{b\nc} ; d\n\n 1a"); });
    EXPECT_EQ(test::utf8_of(e.args[0]), "(line 5)");
}

// Blanks of Unicode end a word and separate values like spaces.
TEST(Loaders, UnicodeBlanksSeparateWords) {
    // Both multi-byte blanks split the text just as the ASCII space does, giving three words.
    Cell block = loaded("a\xC2\xA0" "b \xE3\x80\x80" "c");
    EXPECT_EQ(shown(block), "[a b c]");
}

// Many values in one block: the value stack grows under them.
TEST(Loaders, LargeBlocks) {
    // 3000 small blocks inside one block push far more cells than a block usually holds. The last
    // one must still come out whole.
    std::string text = "[";
    for (int i = 0; i < 3000; i++) text += "[" + std::to_string(i) + " x] ";
    text += "]";
    Cell block = test::cells_of(loaded(text))[0];
    ASSERT_EQ(test::total_cells(block), 3000);
    EXPECT_EQ(shown(test::cells_of(block)[2999]), "[2999 x]");
}

// ---- Scan modes ----------------------------------------------------------------------------

TEST(Loaders, ScanModesAnswerTheDatatypeOfTheFirstValue) {
    // In scan-only, one-value mode, `scan` builds nothing and returns the type code of the first
    // value. An unclosed block and a base-64 binary too short to fill a byte both report
    // TYPE_ERROR.
    struct Case {
        const char* text;
        int type;
    };
    const Case cases[] = {
        {"[1 2] 3", TYPE_BLOCK}, {"(1 2)", TYPE_PAREN}, {"#[a 1]", TYPE_MAP},
        {"a/b c", TYPE_PATH},    {"a/b: 1", TYPE_SET_PATH}, {"(1, 2)", TYPE_POINT2D},
        {"{a {b}}", TYPE_STRING}, {"#(none)", TYPE_NONE}, {"$1.50", TYPE_MONEY},
        {"x: 1", TYPE_SET_WORD}, {"#[a]", TYPE_MAP}, {"[1 2", TYPE_ERROR}, {"(1, 2, 3)", TYPE_POINT3D},
        {"64#{A}", TYPE_ERROR},
    };
    for (const Case& c : cases) {
        auto text = reinterpret_cast<const uint8_t*>(c.text);
        EXPECT_EQ(scan(nullptr, text, int64_t(std::strlen(c.text)), SCAN_ONLY | ONE_VALUE), c.type)
            << c.text;
    }
}

TEST(Loaders, NameCheckOfWords) {
    struct Case {
        const char* text;
        int type;
    };
    const Case cases[] = {
        {"abc", TYPE_WORD},  {"abc:", TYPE_SET_WORD}, {":abc", TYPE_GET_WORD}, {"'abc", TYPE_LIT_WORD},
        {"/abc", TYPE_REFINEMENT}, {"#abc", TYPE_ISSUE}, {"+", TYPE_WORD}, {"a b", 0},
        {" a", 0}, {"1", TYPE_INTEGER}, {"a/b", TYPE_PATH}, {"a:b", TYPE_URL}, {"", 0}, {"1a", 0},
    };
    // `name_type` gives 0 unless the whole text is exactly one value. A blank anywhere, an empty
    // text and the bad number "1a" all give 0; otherwise it gives the type, so "a:b" reads as a
    // URL.
    for (const Case& c : cases)
        EXPECT_EQ(word::name_type(reinterpret_cast<const uint8_t*>(c.text), int32_t(std::strlen(c.text))), c.type)
            << c.text;
}

// A string may hold surrogate code points: each is one character of the
// count, though it is no valid UTF-8 once converted.
TEST(Loaders, ConsumedCountsSurrogatesAsCharacters) {
    // The text holds 'a', a lone surrogate, a space and 'b'.
    Cell text = test::chars({'a', 0xDD71, ' ', 'b'}, 2);
    int64_t consumed = -1;
    // The scan stops at the space after one word, and `consumed` counts the characters read. Here
    // that is 'a' and the surrogate, giving 2.
    EXPECT_EQ(scan_string(nullptr, &text, -1, SCAN_ONLY | ONE_VALUE, &consumed), TYPE_WORD);
    EXPECT_EQ(consumed, 2);
    // Loaded, such a name is no valid word.
    Cell tail = test::chars({'1', ' ', 0xD800, 0xDC00}, 2);
    // Without ONE_VALUE the whole text is read: "1", a space, and a name made of two surrogates.
    // That name is rejected, and `consumed` reaches all 4 characters.
    EXPECT_EQ(scan_string(nullptr, &tail, -1, SCAN_ONLY, &consumed), TYPE_ERROR);
    EXPECT_EQ(consumed, 4);
}

TEST(Loaders, LoadValueOfAString) {
    Cell result;
    Cell one = test::text("50%"), blank = test::text(" "), two = test::text("1 2");
    // A text holding exactly one value loads as that value.
    load_value(&one, &result);
    EXPECT_EQ(shown(result), "50%");
    // A text with no value gives unset.
    load_value(&blank, &result);
    EXPECT_EQ(type_of(&result), TYPE_UNSET);
    // A text with more than one value gives none.
    load_value(&two, &result);
    EXPECT_EQ(type_of(&result), TYPE_NONE);
}

}  // namespace
}  // namespace zel::lexer
