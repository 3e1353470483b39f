// money!: construction from text (currencies and digit limits), integers,
// floats, words and blocks; conversion to integers; the text with its
// grouping and decimal places; comparison with money, integers and floats.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/compare.h"
#include "foundation/system_object.h"
#include "scalars/money.h"
#include "scalars/text_to_number.h"
#include "tests/support/held.h"
#include "tests/support/numbers.h"
#include "tests/support/runtime_env.h"
#include "words/word.h"

using namespace zel;
using namespace zel::test;
using namespace zel::compare;

namespace {

// What the system object would hand money for the length of a test: a
// money-digits setting and, optionally, a currency list.
class SystemSettings {
public:
    // The reader installed here is a lambda with no capture, so it reaches the setting through the
    // static members. A second live SystemSettings therefore overwrites the values seen by the
    // first. The destructor restores the saved reader but not the statics.
    explicit SystemSettings(Cell digits, const Cell* list = nullptr) : saved_(system_object::g_reader) {
        digits_ = digits;
        // Without a list, list_ holds a none value, and the reader's block check below answers the
        // currency path with nullptr, exactly as when the system object has no list.
        list_ = list ? *list : value_of(TYPE_NONE);
        // Only the two exact position paths are answered; any other path yields nullptr, which the
        // tests treat as an absent setting.
        system_object::g_reader = [](std::initializer_list<int> positions) -> Cell* {
            std::vector<int> at(positions);
            if (at == std::vector<int>{system_object::OPTIONS, system_object::OPTIONS_MONEY_DIGITS}) return &digits_;
            if (at == std::vector<int>{system_object::LOCALE, system_object::LOCALE_CURRENCIES,
                                       system_object::CURRENCIES_LIST})
                return type_of(&list_) == TYPE_BLOCK ? &list_ : nullptr;
            return nullptr;
        };
    }
    ~SystemSettings() { system_object::g_reader = saved_; }

private:
    // Shared by every instance, which is why nested settings replace one another's values rather
    // than stacking.
    static inline Cell digits_, list_;
    system_object::Reader saved_;
};

std::string all_of(const char* money_text) {
    return written_by_mold(money_cell(money_text), true).text;
}

Cell money_of_float(double d, bool strict) {
    Cell m;
    return *money::from_float(&m, d, strict);
}

Cell code_word(const char* name) { return word::load(name); }

}  // namespace

// Five decimal places are kept by cutting, not rounding: "$1.123456789" gives .12345. The integer
// part takes at most 17 significant digits, so 18 are refused. "-$0" loses its sign. Codes are
// matched in any case and written in upper case.
TEST(MoneyFromText, CurrenciesAndDigits) {
    struct Case {
        const char* text;
        const char* mold_all;  // "" when construction refuses the text
    };
    const Case cases[] = {
        {"$1.50", "$1.50000"},
        {"-USD$1'000.25", "-USD$1000.25000"},
        {"EUR$5", "EUR$5.00000"},
        {"usd$1", "USD$1.00000"},
        {"Zel$2", "ZEL$2.00000"},
        {"aed$1", "AED$1.00000"},
        {"ZMW$1", "ZMW$1.00000"},
        {"XYZ$1", ""},
        {"US$1", ""},
        {"$99999999999999999.99999", "$99999999999999999.99999"},
        {"$0099999999999999999", "$99999999999999999.00000"},
        {"$123456789012345678", ""},
        {"$1.123456789", "$1.12345"},
        {"$0.00001", "$0.00001"},
        {"-$0", "$0.00000"},
    };
    for (const Case& c : cases) {
        Cell m = money_cell(c.text);
        // An empty expected text marks a refusal, which shows as a cell of type none rather than
        // an error.
        if (*c.mold_all == '\0') {
            EXPECT_EQ(type_of(&m), TYPE_NONE) << c.text;
            continue;
        }
        EXPECT_EQ(written_by_mold(m, true).text, c.mold_all) << c.text;
    }
    // With no list installed by a test, 170 codes are known and ZMW holds the highest index. The
    // length argument bounds the letters compared, and a two-letter code finds nothing (-1).
    EXPECT_EQ(money::currency_index("ZEL", 3), 123);
    EXPECT_EQ(money::currency_index("aed", 3), 1);
    EXPECT_EQ(money::currency_index("ZMW", 3), 170);
    EXPECT_EQ(money::currency_index("US", 2), -1);
    EXPECT_EQ(money::currency_count(), 170);
}

// A refused text must leave the result cell exactly as it was. The integer 7 placed there
// beforehand lets the test see any partial write.
TEST(MoneyFromText, RefusalLeavesTheResultAlone) {
    text_to_number::MoneyText text{};
    std::strcpy(text.currency, "QQQ");
    text.integer_digits[0] = '1';
    text.integer_length = 1;
    Cell result = int_cell(7);
    EXPECT_FALSE(money::from_text(text, &result));
    EXPECT_EQ(typed_mold(result), "integer! 7");
    // With the currency cleared, only the 18 nines remain as the cause of refusal, so the digit
    // limit is checked on its own.
    std::strcpy(text.currency, "");
    text.integer_length = 18;
    std::memset(text.integer_digits, '9', 18);
    EXPECT_FALSE(money::from_text(text, &result));
    EXPECT_EQ(typed_mold(result), "integer! 7");
}

// Apostrophes and leading zeros do not count toward the 17-digit limit. Seventeen significant
// digits pass even when padded to 22 characters, while 18 are refused. An empty integer part reads
// as zero.
TEST(MoneyFromText, SeparatorsAndLeadingZerosAreNoDigits) {
    struct Case {
        const char* integer;
        const char* mold;  // "" when refused
    };
    const Case cases[] = {
        {"12'345'678'901'234'567", "$12345678901234567.00"},
        {"0000012345678901234567", "$12345678901234567.00"},
        {"0'000'012'345'678'901'234'567", "$12345678901234567.00"},
        {"123'456'789'012'345'678", ""},
        {"000", "$0.00"},
        {"", "$0.00"},
    };
    for (const Case& c : cases) {
        // The struct is zero-filled first, so every field not set here, such as the currency and
        // fraction, stays empty.
        text_to_number::MoneyText text{};
        std::strcpy(text.integer_digits, c.integer);
        text.integer_length = int(std::strlen(c.integer));
        Cell result = value_of(TYPE_NONE);
        bool made = money::from_text(text, &result);
        EXPECT_EQ(made ? written_by_mold(result).text : "", c.mold) << c.integer;
    }
}

TEST(MoneyFromNumbers, IntegersAndTheShortestDigitsOfFloats) {
    struct Case {
        Cell money;
        const char* mold_all;
    };
    Cell m;
    const Case cases[] = {
        {*money::from_integer(&m, 0), "$0.00000"},
        {*money::from_integer(&m, INT32_MIN), "-$2147483648.00000"},
        {*money::from_integer(&m, INT32_MAX), "$2147483647.00000"},
        {money_of_float(0.1, true), "$0.10000"},
        {money_of_float(0.29, true), "$0.29000"},
        {money_of_float(-1.5, true), "-$1.50000"},
        {money_of_float(123456.789, true), "$123456.78900"},
        {money_of_float(1e-5, true), "$0.00001"},
        {money_of_float(1.123456, false), "$1.12345"},
        // The shortest digits that read back as the same double.
        {money_of_float(99999999999999984.0, true), "$99999999999999980.00000"},
        {money_of_float(-0.0, true), "$0.00000"},
        {money_of_float(0.0, true), "$0.00000"},
    };
    for (const Case& c : cases) EXPECT_EQ(written_by_mold(c.money, true).text, c.mold_all);

    // Magnitudes of 1e17 need 18 integer digits. 1e-6 lies wholly below the fifth place, so even
    // without strict it is refused rather than becoming zero. Infinities and NaN are refused too.
    const double refused[] = {1e17, -1e17, 1e-6, -1e-6, INFINITY, -INFINITY, NAN};
    for (double d : refused) {
        EXPECT_EQ(error_of([d] { money_of_float(d, false); }), "script/bad-make-arg") << d;
    }
    EXPECT_EQ(error_of([] { money_of_float(1.123456, true); }), "script/bad-make-arg");
    // The error's first argument names the money type and its second carries the refused float.
    ErrorThrow e = caught_error([] { money_of_float(1e17, false); });
    EXPECT_EQ(type_named_by(e.args[0]), TYPE_MONEY);
    EXPECT_EQ(type_of(&e.args[1]), TYPE_FLOAT);
}

// Conversion drops the fraction toward zero: -$0.5 gives 0 and $2147483647.99999 gives INT32_MAX.
// Any integral part outside the 32-bit range raises type-limit.
TEST(MoneyToInteger, IntegralPartWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"$2147483647.99999", INT32_MAX},
        {"-$2147483648", INT32_MIN},
        {"-$0.5", 0},
        {"USD$12.9", 12},
        {"$0", 0},
    };
    for (const Case& c : cases) {
        Cell m = money_cell(c.text);
        EXPECT_EQ(money::to_integer(&m), c.value) << c.text;
    }
    for (const char* text : {"$2147483648", "-$2147483649", "$99999999999999999"}) {
        Cell m = money_cell(text);
        EXPECT_EQ(error_of([&] { money::to_integer(&m); }), "script/type-limit") << text;
    }
}

// Form groups the integer part with an apostrophe every three digits and mold does not. Both cut
// to two places (EUR$0.12999 shows .12), and a negative zero shows without its sign.
TEST(MoneyText, SignCodeGroupingAndPlaces) {
    struct Case {
        const char* text;
        const char* form;
        const char* mold;
    };
    const Case cases[] = {
        {"$1", "$1.00", "$1.00"},
        {"-$0.5", "-$0.50", "-$0.50"},
        {"-$0", "$0.00", "$0.00"},
        {"USD$1234", "USD$1'234.00", "USD$1234.00"},
        {"EUR$0.12999", "EUR$0.12", "EUR$0.12"},
        {"$1234567", "$1'234'567.00", "$1234567.00"},
        {"$123", "$123.00", "$123.00"},
        {"$12345678901234567", "$12'345'678'901'234'567.00", "$12345678901234567.00"},
        {"-CHF$999999.99999", "-CHF$999'999.99", "-CHF$999999.99"},
    };
    for (const Case& c : cases) {
        Written f = written_by_form(money_cell(c.text)), m = written_by_mold(money_cell(c.text));
        EXPECT_EQ(f.text, c.form) << c.text;
        EXPECT_EQ(m.text, c.mold) << c.text;
        // The remaining budget must fall by exactly the characters written from a starting budget
        // of 1000, for both form and mold.
        EXPECT_EQ(f.budget, 1000 - int(f.text.size())) << c.text;
        EXPECT_EQ(m.budget, 1000 - int(m.text.size())) << c.text;
    }
}

// The setting picks mold's decimal places. 0 drops the decimal point, 7 is held to the five stored
// places, and -3 acts like 0. all_of ignores the setting throughout.
TEST(MoneyText, DecimalPlacesFollowTheSetting) {
    struct Case {
        int digits;
        const char* mold;
        const char* mold_all;
    };
    const Case cases[] = {
        {0, "$1", "$1.23456"},       {1, "$1.2", "$1.23456"}, {5, "$1.23456", "$1.23456"},
        {7, "$1.23456", "$1.23456"}, {-3, "$1", "$1.23456"},
    };
    for (const Case& c : cases) {
        SystemSettings setting(int_cell(c.digits));
        EXPECT_EQ(written_by_mold(money_cell("$1.23456")).text, c.mold) << c.digits;
        EXPECT_EQ(all_of("$1.23456"), c.mold_all) << c.digits;
    }
    // A setting that is no integer shows 2 places, and so does no setting.
    {
        // A float 4.0 is not taken as 4 places; mold falls back to two.
        SystemSettings setting(float_cell(4.0));
        EXPECT_EQ(written_by_mold(money_cell("$1.23456")).text, "$1.23");
    }
    EXPECT_EQ(written_by_mold(money_cell("$1.23456")).text, "$1.23");
}

// Codes are read from the list the system object holds: its positions are
// the indexes, letters match in any case, and a list of more than 255
// codes counts 255.
TEST(MoneyCurrencies, TheSystemListDecides) {
    // The third slot holds an integer, yet it still counts toward the four codes and keeps its
    // position, so usd sits at index 4. Installing this list replaces the default one, which is
    // why ZEL is then unknown.
    Cell list = held(block_of({code_word("EUR"), code_word("ABC"), int_cell(5), code_word("usd")}));
    SystemSettings setting(int_cell(2), &list);
    EXPECT_EQ(money::currency_count(), 4);
    EXPECT_EQ(money::currency_index("abc", 3), 2);
    EXPECT_EQ(money::currency_index("USD", 3), 4);
    EXPECT_EQ(money::currency_index("ZEL", 3), -1) << "not in this list";
    // The code is written as the list spells it: abc comes out as ABC, while USD comes out as usd
    // because the list holds usd.
    EXPECT_EQ(written_by_mold(money_cell("abc$1"), true).text, "ABC$1.00000");
    EXPECT_EQ(written_by_mold(money_cell("USD$1")).text, "usd$1.00");
    Cell unknown = money_cell("ZEL$1");
    EXPECT_EQ(type_of(&unknown), TYPE_NONE);
    char code[4];
    // currency_code fails both for a slot holding no word and for an index past the count.
    // currency_word gives none for index 0.
    EXPECT_FALSE(money::currency_code(3, code)) << "a slot that holds no word";
    EXPECT_FALSE(money::currency_code(5, code));
    Cell word;
    EXPECT_EQ(typed_mold(*money::currency_word(2, &word)), "word! ABC");
    EXPECT_EQ(typed_mold(*money::currency_word(0, &word)), "none! none");

    // Three hundred entries are counted as 255. This second setting replaces list_ for the first
    // one as well, until it is destroyed.
    std::vector<Cell> many;
    for (int i = 0; i < 300; i++) many.push_back(code_word("AAA"));
    Cell long_list = held(block_of(many));
    SystemSettings longer(int_cell(2), &long_list);
    EXPECT_EQ(money::currency_count(), 255);
}

// To takes only money, numbers and texts that parse; words, blocks and none are refused. Make also
// accepts a code word (zero in that currency) and blocks of [code integer fraction], [integer
// fraction], [integer] or [code float]. A text that fails to parse raises bad-to-arg even under
// make.
TEST(MoneyMakeAndTo, FromEveryKindOfValue) {
    struct Case {
        Cell spec;
        const char* make;
        const char* to;
    };
    const char* BAD_MAKE = "script/bad-make-arg";
    const char* BAD_TO = "script/bad-to-arg";
    // A block's fraction integer counts hundred-thousandths and must lie in 0..99999: 50 gives
    // .00050, 50000 gives .50000, and 100000 or -1 are refused.
    const Case cases[] = {
        {money_cell("EUR$2"), "money! EUR$2.00", "money! EUR$2.00"},
        {int_cell(-5), "money! -$5.00", "money! -$5.00"},
        {float_cell(1.25), "money! $1.25", "money! $1.25"},
        {float_cell(1.123456), BAD_MAKE, BAD_MAKE},
        {text("-USD$1'000.25"), "money! -USD$1000.25", "money! -USD$1000.25"},
        {text("US$1"), BAD_TO, BAD_TO},
        {text("$1,5"), BAD_TO, BAD_TO},
        {text("$123456789012345678"), BAD_TO, BAD_TO},
        {code_word("usd"), "money! USD$0.00", BAD_TO},
        {code_word("XYZ"), BAD_MAKE, BAD_TO},
        {block_of({code_word("USD"), int_cell(1), int_cell(50)}), "money! USD$1.00", BAD_TO},
        {block_of({code_word("USD"), int_cell(1), int_cell(50000)}), "money! USD$1.50", BAD_TO},
        {block_of({int_cell(-1), int_cell(50000)}), "money! -$1.50", BAD_TO},
        {block_of({int_cell(2)}), "money! $2.00", BAD_TO},
        {block_of({code_word("EUR"), float_cell(1.25)}), "money! EUR$1.25", BAD_TO},
        {block_of({float_cell(1.5), int_cell(20)}), BAD_MAKE, BAD_TO},
        {block_of({code_word("USD")}), BAD_MAKE, BAD_TO},
        {block_of({}), BAD_MAKE, BAD_TO},
        {block_of({int_cell(1), int_cell(2), int_cell(3)}), BAD_MAKE, BAD_TO},
        {block_of({code_word("USD"), int_cell(1), int_cell(100000)}), BAD_MAKE, BAD_TO},
        {block_of({code_word("USD"), int_cell(1), int_cell(-1)}), BAD_MAKE, BAD_TO},
        {block_of({code_word("USD"), int_cell(1), int_cell(2), int_cell(3)}), BAD_MAKE, BAD_TO},
        {block_of({code_word("XYZ"), int_cell(1)}), BAD_MAKE, BAD_TO},
        {block_of({code_word("USD"), code_word("EUR")}), BAD_MAKE, BAD_TO},
        {block_of({code_word("USD"), float_cell(1.123456)}), BAD_MAKE, BAD_TO},
        {value_of(TYPE_NONE), BAD_TO, BAD_TO},
    };
    for (const Case& c : cases) {
        // make_outcome yields either the typed mold of the result or the id of the error raised.
        EXPECT_EQ(make_outcome(ACT_MAKE, TYPE_MONEY, c.spec), c.make) << typed_mold(c.spec);
        EXPECT_EQ(make_outcome(ACT_TO, TYPE_MONEY, c.spec), c.to) << typed_mold(c.spec);
    }
    // Two-place mold would hide the fraction 50, so this case is written with all five places to
    // show .00050.
    Cell spec = block_of({code_word("USD"), int_cell(1), int_cell(50)}), result;
    datatype::handler<ACT_MAKE>(TYPE_MONEY)(&result, &spec, TYPE_MONEY);
    EXPECT_EQ(written_by_mold(result, true).text, "USD$1.00050");

    // For a block with too many values, the error's second argument is the first surplus value,
    // here the integer 3.
    spec = block_of({int_cell(1), int_cell(2), int_cell(3)});
    ErrorThrow e =
        caught_error([&] { datatype::handler<ACT_MAKE>(TYPE_MONEY)(&result, &spec, TYPE_MONEY); });
    EXPECT_EQ(typed_mold(e.args[1]), "integer! 3") << "the offending value";
}

// A money without a code equals one with a code under COMP_EQUAL, but not under COMP_STRICT_EQUAL.
// Sorting puts the currency before the amount, so $5 sorts before USD$1. Floats beyond what money
// holds are decided by sign and magnitude rather than refused, and a text gives -2.
TEST(MoneyCompare, AmountsCurrenciesAndNumbers) {
    struct Case {
        Cell a, b;
        int op;
        int result;
    };
    auto m = money_cell;
    const Case cases[] = {
        {m("USD$1"), m("USD$2"), COMP_LESSER, -1},
        {m("-$2"), m("-$1"), COMP_LESSER, -1},
        {m("-$1"), m("$0"), COMP_LESSER, -1},
        {m("$0"), m("-$0"), COMP_STRICT_EQUAL, 0},
        {m("$0.00001"), m("$0"), COMP_GREATER, 1},
        {m("$10"), m("$9.99999"), COMP_GREATER, 1},
        {m("$1"), m("USD$1"), COMP_EQUAL, 0},
        {m("USD$1"), m("EUR$1"), COMP_EQUAL, 1},
        {m("USD$1"), m("EUR$1"), COMP_NOT_EQUAL, 1},
        {m("$1"), m("USD$1"), COMP_STRICT_EQUAL, 1},
        {m("USD$1"), m("USD$1"), COMP_SAME, 0},
        {m("$1"), m("USD$1"), COMP_FIND, 1},
        {m("USD$1"), m("$1"), COMP_FIND, 0},
        {m("$5"), m("USD$1"), COMP_SORT, -1},
        {m("EUR$5"), m("USD$1"), COMP_SORT, -1},
        {m("USD$1"), m("EUR$5"), COMP_CASE_SORT, 1},
        {m("USD$1"), m("USD$2"), COMP_SORT, -1},
        {m("$1"), int_cell(1), COMP_EQUAL, 0},
        {m("$1.5"), int_cell(1), COMP_GREATER, 1},
        {m("$1"), int_cell(1), COMP_STRICT_EQUAL, 1},
        {m("$0.1"), float_cell(0.1), COMP_EQUAL, 0},
        {m("$0"), float_cell(1e-6), COMP_EQUAL, -1},
        {m("$0"), float_cell(-1e-6), COMP_EQUAL, 1},
        {m("$0.00001"), float_cell(1e-6), COMP_GREATER, 1},
        {m("-$0.00001"), float_cell(-1e-6), COMP_LESSER, -1},
        {m("-$5"), float_cell(1e-6), COMP_LESSER, -1},
        {m("$99999999999999999"), float_cell(1e17), COMP_LESSER, -1},
        {m("-$99999999999999999"), float_cell(-1e17), COMP_GREATER, 1},
        {m("$5"), float_cell(-INFINITY), COMP_GREATER, 1},
        {m("$1"), text("1"), COMP_EQUAL, -2},
    };
    for (Case c : cases)
        EXPECT_EQ(datatype::handler<ACT_COMPARE>(TYPE_MONEY)(&c.a, &c.b, c.op), c.result)
            << typed_mold(c.a) << " " << typed_mold(c.b) << " op " << c.op;

    // Ordering amounts in different currencies raises wrong-denom. A float with digits below the
    // fifth place, yet within range, raises bad-make-arg instead of being compared.
    Cell usd = m("USD$1"), eur = m("EUR$1"), fine = float_cell(0.123456);
    auto compare = datatype::handler<ACT_COMPARE>(TYPE_MONEY);
    EXPECT_EQ(error_of([&] { compare(&usd, &eur, COMP_LESSER); }), "script/wrong-denom");
    EXPECT_EQ(error_of([&] { compare(&usd, &fine, COMP_EQUAL); }), "script/bad-make-arg");
}

TEST(MoneyCompare, NumbersOnTheLeftAreMadeMoney) {
    struct Case {
        Cell number;
        const char* money;
        int op;
        int result;
    };
    const Case cases[] = {
        {int_cell(1), "$1", COMP_EQUAL, 0},
        {int_cell(2), "USD$1", COMP_GREATER, 1},
        {int_cell(-3), "-$2.5", COMP_LESSER, -1},
        {float_cell(0.5), "$0.5", COMP_EQUAL, 0},
        {float_cell(0.123456), "$0.12345", COMP_EQUAL, 0},
        // Beyond what money holds, by the float's sign: the mirror of the
        // money on the left.
        {float_cell(1e-6), "$0", COMP_GREATER, 1},
        {float_cell(-1e-6), "$0", COMP_LESSER, -1},
        {float_cell(1e-6), "$0.00001", COMP_LESSER, -1},
        {float_cell(-1e20), "$0", COMP_GREATER, -1},
        {float_cell(1e20), "-$99999999999999999", COMP_GREATER, 1},
    };
    for (Case c : cases) {
        Cell money = money_cell(c.money);
        EXPECT_EQ(datatype::handler<ACT_COMPARE>(type_of(&c.number))(&c.number, &money, c.op),
                  c.result)
            << typed_mold(c.number) << " " << c.money << " op " << c.op;
    }
}

// The header carries the type together with the negative flag. The amount is stored as decimal
// digits by position: the tens digit of 12.34567 sits at 16 and the last fractional digit at 22.
// Leading zeros do not count as significant.
TEST(MoneyCell, LayoutOfSignCurrencyAndDigits) {
    Cell m = money_cell("-EUR$12.34567");
    EXPECT_EQ(m.header, header::MONEY_NEGATIVE.mask() | TYPE_MONEY);
    EXPECT_EQ(money::currency_of(&m), money::currency_index("EUR", 3));
    EXPECT_EQ(money::get_digit(&m, 16), 1);
    EXPECT_EQ(money::get_digit(&m, 17), 2);
    EXPECT_EQ(money::get_digit(&m, 22), 7);
    EXPECT_EQ(money::significant_digits(&m), 7);
    EXPECT_EQ(money::sign(&m), -1);
    // Eleven bytes starting at offset 5 of the cell are compared with the expected table.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&m);
    const uint8_t expected[11] = {0, 0, 0, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67};
    EXPECT_EQ(std::memcmp(bytes + 5, expected, 11), 0);

    Cell copy;
    // make_at, given sign, currency and those same bytes, must rebuild a cell identical byte for
    // byte over its whole size, so no byte outside the digits may be left unset.
    money::make_at(&copy, true, money::currency_of(&m), bytes + 5);
    EXPECT_EQ(std::memcmp(&copy, &m, sizeof m), 0);
}

// Random pairs of amounts with their sum, difference, product, quotient and
// remainder, worked out by python3's decimal module (tools/gen_money_fixture.py).
TEST(MoneyArithmetic, FixtureMatchesTheDecimalReference) {
    // The fixture is found beside this source through __FILE__, so the path compiled in must still
    // exist when the test runs.
    std::filesystem::path file =
        std::filesystem::path(__FILE__).parent_path() / "money_fixture.txt";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    const char* const OPS[] = {"+", "-", "*", "/", "%"};
    int pairs = 0, failures = 0;
    std::string line;
    // Reading stops after 20 failures to keep the report short; blank lines and lines starting
    // with # are skipped.
    while (std::getline(in, line) && failures < 20) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string a_text, b_text, expected[5];
        fields >> a_text >> b_text;
        for (std::string& e : expected) fields >> e;
        // Both operands are rebuilt for each operation because do_op writes its result into a.
        for (int op = 0; op < 5; op++) {
            Cell a = money_cell(a_text.c_str()), b = money_cell(b_text.c_str());
            std::string error = error_of([&] { money::do_op(&a, &b, op); });
            // The outcome is the raised error's id if there is one, else a marker when the result
            // is no longer money, else the five-place mold.
            std::string got = !error.empty()                 ? error
                              : type_of(&a) != TYPE_MONEY     ? "not money"
                                                              : written_by_mold(a, true).text;
            const std::string& e = expected[op];
            // The fixture's overflow and underflow both map to type-limit, and zero-divide maps to
            // math/zero-divide; any other word is compared as money text.
            std::string want = e == "overflow" || e == "underflow" ? "script/type-limit"
                               : e == "zero-divide"                ? "math/zero-divide"
                                                                   : e;
            if (got != want) {
                ++failures;
                ADD_FAILURE() << a_text << " " << OPS[op] << " " << b_text << ": " << got
                              << ", expected " << e;
            }
        }
        ++pairs;
    }
    EXPECT_EQ(failures, 0);
    // Requiring at least 3000 pairs keeps an empty or cut-short fixture from passing with no
    // failures.
    EXPECT_GE(pairs, 3000);
}
