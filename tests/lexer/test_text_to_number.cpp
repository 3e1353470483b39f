// Text-to-number converters of `to`: integers with separators and the one
// text past the range that fits, floats through the validation automaton,
// money text taken apart, tuples, hex pairs; every converter reads 1-, 2- and
// 4-byte units alike and never takes a wide character for a narrow one.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scalars/float_scan.h"
#include "scalars/text_to_number.h"
#include "series/string.h"
#include "tests/support/runtime_env.h"

using namespace zel;
using namespace zel::text_to_number;

namespace {

// The text's characters stored in units of the given width.
std::vector<uint8_t> units(const std::u32string& text, int unit) {
    // One byte more than the units is left zero after the last character; the converters are given
    // the character count, so that byte lies beyond the text they read.
    std::vector<uint8_t> bytes(text.size() * size_t(unit) + 1);
    for (size_t i = 0; i < text.size(); i++)
        string::put_char(bytes.data() + i * size_t(unit), unit, text[i]);
    return bytes;
}

// Each char becomes one code point unchanged, so the case texts here are kept to ASCII.
std::u32string wide(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// Every case table below runs once per width, so a converter must give the same answer for 1-, 2-
// and 4-byte units.
constexpr int UNITS[] = {1, 2, 4};

}  // namespace

// Apostrophes are separators wherever they stand, even leading or doubled, but at least one digit
// is needed: "-2'147'483'648''" is INT32_MIN, while "-2147483648'0" adds an eleventh digit and
// overflows.
TEST(TextToInteger, SignsDigitsSeparatorsAndRange) {
    struct Case {
        const char* text;
        int32_t result;
        int error;
    };
    const Case cases[] = {
        {"0", 0, TEXT_OK},
        {"1'000'000", 1000000, TEXT_OK},
        {"'1'", 1, TEXT_OK},
        {"1''2", 12, TEXT_OK},
        {"+5", 5, TEXT_OK},
        {"-0", 0, TEXT_OK},
        {"007", 7, TEXT_OK},
        {"2147483647", 2147483647, TEXT_OK},
        {"-2147483647", -2147483647, TEXT_OK},
        {"-2147483648", INT32_MIN, TEXT_OK},
        {"-2'147'483'648''", INT32_MIN, TEXT_OK},
        {"2147483648", 0, TEXT_OVERFLOW},
        {"-2147483649", 0, TEXT_OVERFLOW},
        {"-21474836480", 0, TEXT_OVERFLOW},
        {"-2147483648'0", 0, TEXT_OVERFLOW},
        {"99999999999999999999", 0, TEXT_OVERFLOW},
        {"12a", 0, TEXT_INVALID},
        {" 1", 0, TEXT_INVALID},
        {"1.0", 0, TEXT_INVALID},
        {"--1", 0, TEXT_INVALID},
        {"", 0, TEXT_INVALID},
        {"-", 0, TEXT_INVALID},
        {"+", 0, TEXT_INVALID},
        {"'", 0, TEXT_INVALID},
        {"-''", 0, TEXT_INVALID},
    };
    // The value is compared only on success; the table gives no value for a refused text.
    for (int unit : UNITS)
        for (const Case& c : cases) {
            std::string t = c.text;
            std::vector<uint8_t> b = units(wide(t), unit);
            int error = TEXT_OK;
            // The length passed counts characters, which equals t.size() because every case text
            // is ASCII.
            int32_t v = text_to_integer(b.data(), int(t.size()), unit, error);
            EXPECT_EQ(error, c.error) << c.text << " unit " << unit;
            if (c.error == TEXT_OK) {
                EXPECT_EQ(v, c.result) << c.text << " unit " << unit;
            }
        }
}

// Each character has a narrow digit, sign or separator in its low byte, so a converter that looked
// only at the low byte of a unit would accept "1" followed by it.
TEST(TextToInteger, WideCharactersAreNeverDigits) {
    // Low bytes that read as "1", "-" and "'" in a narrower unit.
    for (char32_t c : {U'\u0131', U'\u012D', U'\u0127', U'\u0663', U'\U00010031'}) {
        for (int unit : {2, 4}) {
            // A character above U+FFFF does not fit in one 2-byte unit, so it is tried only with
            // 4-byte units.
            if (c > 0xFFFF && unit == 2) continue;
            std::u32string text = U"1";
            text += c;
            std::vector<uint8_t> b = units(text, unit);
            int error = TEXT_OK;
            // Two characters: the "1" and the wide one after it.
            text_to_integer(b.data(), 2, unit, error);
            EXPECT_EQ(error, TEXT_INVALID) << uint32_t(c) << " unit " << unit;
        }
    }
}

TEST(TextToFloat, ValidatedThenConverted) {
    struct Case {
        std::string text;
        double result;
        bool ok;
    };
    // The longest case is 2 + 309 + 1 + (FLOAT_TEXT_MAX - 312) = FLOAT_TEXT_MAX characters and is
    // accepted; the next case is one character longer and is refused. A comma works as the decimal
    // point, and "1e400" gives HUGE_VAL rather than an error.
    const Case cases[] = {
        {"1,5", 1.5, true},
        {"1'000.25", 1000.25, true},
        {"1.5e3", 1500.0, true},
        {"-1.5E-3", -0.0015, true},
        {".5", 0.5, true},
        {"1.", 1.0, true},
        {"0.1", 0.1, true},
        {"1e400", HUGE_VAL, true},
        {"1e-400", 0.0, true},
        {"0." + std::string(309, '0') + "1" + std::string(float_scan::FLOAT_TEXT_MAX - 312, '0'), 1e-310,
         true},  // the longest
        {"0." + std::string(309, '0') + "1" + std::string(float_scan::FLOAT_TEXT_MAX - 311, '0'), 0, false},
        {"abc", 0, false},
        {"", 0, false},
        {"1e", 0, false},
        {"1.5.2", 0, false},
        {"+-1", 0, false},
        {"'1", 0, false},
        {"1.#INF", 0, false},
        {"1 ", 0, false},
    };
    for (int unit : UNITS)
        for (const Case& c : cases) {
            std::vector<uint8_t> b = units(wide(c.text), unit);
            int error = TEXT_OK;
            // A refused text yields NaN as well as TEXT_INVALID, so either one signals the
            // failure.
            double d = text_to_float(b.data(), int(c.text.size()), unit, error);
            if (c.ok) {
                EXPECT_EQ(error, TEXT_OK) << c.text << " unit " << unit;
                EXPECT_EQ(d, c.result) << c.text << " unit " << unit;
            } else {
                EXPECT_EQ(error, TEXT_INVALID) << c.text << " unit " << unit;
                EXPECT_TRUE(std::isnan(d)) << c.text;
            }
        }
    // U+012E holds "." in its low byte.
    std::vector<uint8_t> b = units(U"1\u012E5", 2);
    int error = TEXT_OK;
    // Three characters in 2-byte units; the middle one must not pass as the decimal point.
    EXPECT_TRUE(std::isnan(text_to_float(b.data(), 3, 2, error)));
    EXPECT_EQ(error, TEXT_INVALID);
}

// An optional sign, then optional letters that need a "$" after them, then digits. Leading zeros
// are dropped from the integer part ("007.50" gives "7", "0.05" gives an empty integer), and the
// fraction is kept as written. A separator is allowed only between integer digits, and a comma is
// refused although floats accept it.
TEST(TextToMoney, ScannedIntoParts) {
    struct Case {
        const char* text;
        int error;
        bool negative = false;
        const char* currency = "";
        const char* integer = "";
        const char* fraction = "";
    };
    const Case cases[] = {
        {"$1.50", TEXT_OK, false, "", "1", "50"},
        {"-USD$1'000.25", TEXT_OK, true, "USD", "1000", "25"},
        {"EUR$5", TEXT_OK, false, "EUR", "5", ""},
        {"eur$5", TEXT_OK, false, "eur", "5", ""},
        {"+$5", TEXT_OK, false, "", "5", ""},
        {"1.5", TEXT_OK, false, "", "1", "5"},
        {"007.50", TEXT_OK, false, "", "7", "50"},
        {"0.05", TEXT_OK, false, "", "", "05"},
        {"-$0", TEXT_OK, true, "", "", ""},
        {"USD1", TEXT_INVALID},
        {"$'1", TEXT_INVALID},
        {"$1.", TEXT_INVALID},
        {"$1,5", TEXT_INVALID},
        {"US$1", TEXT_INVALID},
        {"USD$", TEXT_INVALID},
        {"", TEXT_INVALID},
        {"$", TEXT_INVALID},
        {"-", TEXT_INVALID},
        {"$.5", TEXT_INVALID},
        {"1'", TEXT_INVALID},
        {"1''2", TEXT_INVALID},
        {"1'.5", TEXT_INVALID},
        {"1.2'3", TEXT_INVALID},
        {"1.2.3", TEXT_INVALID},
        {"$$1", TEXT_INVALID},
        {"1 ", TEXT_INVALID},
        {"123456789012345678901234567890123", TEXT_INVALID},  // 33 digits
    };
    for (int unit : UNITS)
        for (const Case& c : cases) {
            std::string t = c.text;
            std::vector<uint8_t> b = units(wide(t), unit);
            MoneyText parts;
            // The error is returned rather than set through an argument, and the parts are checked
            // only when it is TEXT_OK.
            EXPECT_EQ(scan_money_text(b.data(), int(t.size()), unit, parts), c.error)
                << c.text << " unit " << unit;
            if (c.error != TEXT_OK) continue;
            EXPECT_EQ(parts.negative, c.negative) << c.text;
            EXPECT_STREQ(parts.currency, c.currency) << c.text;
            // The digit parts are read by their lengths, not as terminated strings.
            EXPECT_EQ(std::string(parts.integer_digits, size_t(parts.integer_length)), c.integer)
                << c.text;
            EXPECT_EQ(std::string(parts.fraction_digits, size_t(parts.fraction_length)), c.fraction)
                << c.text;
        }
}

// A refused money text leaves the result cell as it was, here still none, so no money value is
// built from it.
TEST(TextToMoney, RefusedTextNeverReachesConstruction) {
    Cell result;
    cell::set(&result, TYPE_NONE);
    std::vector<uint8_t> bad = units(U"US$1", 1), good = units(U"$1", 1);
    int error = TEXT_OK;
    text_to_money(bad.data(), 4, 1, error, &result);
    EXPECT_EQ(error, TEXT_INVALID);
    EXPECT_EQ(type_of(&result), TYPE_NONE);
    error = TEXT_OK;
    text_to_money(good.data(), 2, 1, error, &result);
    EXPECT_EQ(error, TEXT_OK);
    EXPECT_EQ(type_of(&result), TYPE_MONEY);
}

// A tuple takes 3 to 12 parts of 0 to 255; "1.2" is padded to three parts with a zero, and an
// empty part or a thirteenth part is refused.
TEST(TextToTuple, PartsAndLength) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;  // empty: invalid
        int length;
    };
    const Case cases[] = {
        {"1.2.3", {1, 2, 3}, 3},
        {"255.0.127.1", {255, 0, 127, 1}, 4},
        {"1.2", {1, 2, 0}, 3},
        {"007.1.1", {7, 1, 1}, 3},
        {"1.2.3.4.5.6.7.8.9.10.11.12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13", {}, 0},
        {"256.1.1", {}, 0},
        {"1..2", {}, 0},
        {"1.2.3.", {}, 0},
        {".1.2", {}, 0},
        {"", {}, 0},
        {"a.b.c", {}, 0},
        {"1.-2.3", {}, 0},
    };
    for (int unit : UNITS)
        for (const Case& c : cases) {
            std::string t = c.text;
            std::vector<uint8_t> b = units(wide(t), unit);
            Cell result;
            cell::set(&result, TYPE_NONE);
            int error = TEXT_OK;
            text_to_tuple(b.data(), int(t.size()), unit, error, &result);
            if (c.bytes.empty()) {
                EXPECT_EQ(error, TEXT_INVALID) << c.text;
                EXPECT_EQ(type_of(&result), TYPE_NONE) << c.text;
                continue;
            }
            EXPECT_EQ(error, TEXT_OK) << c.text;
            EXPECT_EQ(type_of(&result), TYPE_TUPLE);
            // The part count is read from four header bits starting at bit 19.
            EXPECT_EQ(int((result.header >> 19) & 0xF), c.length) << c.text;
            // The parts are stored as bytes from data1 on; all 12 are compared, so the bytes after
            // the last part must be zero.
            const uint8_t* stored = reinterpret_cast<const uint8_t*>(&result.data1);
            for (size_t i = 0; i < 12; i++)
                EXPECT_EQ(stored[i], i < c.bytes.size() ? c.bytes[i] : 0)
                    << c.text << " byte " << i;
        }
}

// hex_pair reads exactly two hex digits of either case: "a0x" gives 160 and stops before "x". With
// fewer than two digits before the end, or a non-hex one, it gives -1 and returns the start
// unmoved.
TEST(TextHelpers, HexPairAndUpcase) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"1F", 31}, {"ff", 255}, {"00", 0}, {"a0x", 160},
                          {"g0", -1}, {"0g", -1},  {"A", -1}, {"", -1}};
    for (const Case& c : cases) {
        auto p = reinterpret_cast<const uint8_t*>(c.text);
        int value = 0;
        const uint8_t* after = hex_pair(p, p + std::strlen(c.text), value);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(after, c.value < 0 ? p : p + 2) << c.text;
    }
    // Braces come out as square brackets, while digits, the space and capitals stay as they are.
    char text[] = "abc{xyz}ABC 09";
    EXPECT_STREQ(upcase_ascii(text), "ABC[XYZ]ABC 09");
}
