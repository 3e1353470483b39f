// Loaders of numbers, tuples, pairs, points, times, dates, money and
// binaries: each checks its token's text to the limits of its syntax and,
// when loading, pushes the value.
//
// Relies on: the float validation automaton and the correctly rounded
// text-to-double conversion, the scalar value makers (scalar_values.h), the
// binary! decoders, and the lexer's value stack and error raiser.
#include <cmath>
#include <cstring>
#include <string_view>

#include "foundation/dtoa.h"
#include "lexer/scalar_values.h"
#include "lexer/token_routines.h"
#include "scalars/float.h"
#include "scalars/float_scan.h"
#include "scalars/integer.h"
#include "scalars/percent.h"
#include "scalars/text_to_number.h"
#include "series/binary.h"
#include "series/binary_codec.h"

namespace zel::lexer {

namespace {

bool digit_q(uint8_t c) { return c >= '0' && c <= '9'; }

// The result of read_integer; too_big is kept apart from invalid so that load_integer can retry
// the token as a float.
enum class Number { ok, invalid, too_big };

// An optional sign and decimal digits with single "'" separators between
// them. More than 10 digits, or a value past 32 bits (other than
// -2147483648), is too big.
Number read_integer(const uint8_t* p, const uint8_t* end, int32_t& value) {
    bool negative = false;
    // The sign is consumed before the digit loop, so a lone "+" or "-" leaves digits at 0 and is
    // invalid.
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int digits = 0;
    int64_t v = 0;
    bool separator = false;
    for (; p < end; p++) {
        // Two "'" in a row are invalid; a single one may stand between any digits.
        if (*p == '\'') {
            if (separator) return Number::invalid;
            separator = true;
            continue;
        }
        if (!digit_q(*p)) return Number::invalid;
        separator = false;
        // Counting digits bounds v: ten digits stay below 10^10, so the int64_t cannot overflow
        // before the range check below.
        if (++digits > 10) return Number::too_big;
        v = v * 10 + (*p - '0');
    }
    if (digits == 0) return Number::invalid;
    if (negative) v = -v;
    // The range is checked after the sign is applied, so "-2147483648" fits while "2147483648" is
    // too big.
    if (v > INT32_MAX || v < INT32_MIN) return Number::too_big;
    value = int32_t(v);
    return Number::ok;
}

// Float text (signs, digits, "'" separators, a point, an exponent) to a
// double, with a decimal exponent adjustment (-2 for percents).
bool read_float(const uint8_t* start, const uint8_t* end, int exponent_adjust, double& value) {
    size_t n = size_t(end - start);
    // Only text that the float automaton accepts is copied and converted.
    if (!float_scan::float_text_q(start, n)) return false;
    char copy[float_scan::FLOAT_TEXT_MAX];
    size_t used = 0;
    // Separators are dropped so the converter sees plain digits: "1'000.5" becomes "1000.5".
    for (size_t i = 0; i < n; i++)
        if (start[i] != '\'') copy[used++] = char(start[i]);
    int unconsumed = 0;
    value = dtoa::string_to_float(copy, copy + used, exponent_adjust, unconsumed);
    // Text that the converter stops short of counts as not a float.
    return unconsumed == 0;
}

// "1.#NaN", "-1.#INF": an optional sign, "1.#" and a name of three letters.
bool read_special_float(const uint8_t* p, const uint8_t* end, double& value) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // After the sign exactly six bytes must remain: "1.#" and three letters.
    if (end - p != 6 || std::memcmp(p, "1.#", 3) != 0) return false;
    char name[4];
    for (int i = 0; i < 3; i++) {
        uint8_t c = p[3 + i];
        // Lower-case letters are upper-cased by subtracting 32, so "nan", "NaN" and "NAN" all
        // match.
        name[i] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    name[3] = '\0';
    if (std::strcmp(name, "NAN") == 0) {
        // The sign is read but not used for NaN.
        value = float_::QUIET_NAN;
        return true;
    }
    if (std::strcmp(name, "INF") == 0) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    return false;
}

// Makes the float! in a zeroed local cell, which push_value then puts on the value stack.
void push_float(State* lex, double d) {
    Cell c{};
    push_value(lex, *float_::make_at(&c, d));
}

// ---- Dates ----------------------------------------------------------------------------

constexpr const char* MONTH_NAMES[12] = {"january", "february", "march",     "april",
                                         "may",     "june",     "july",      "august",
                                         "september", "october", "november", "december"};
// February has 29 days here; valid_date refuses the 29th outside leap years on its own.
constexpr int MONTH_DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The Gregorian rule: 1900 is not a leap year, 2000 is.
bool leap_year_q(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A cursor over the token's text.
struct Text {
    // Advances as parts are read; never passes end.
    const uint8_t* p;
    const uint8_t* end;

    bool at(char c) const { return p < end && *p == c; }
    bool at_digit() const { return p < end && digit_q(*p); }
    // Consumes c only when it is the next byte.
    bool take(char c) {
        if (!at(c)) return false;
        p++;
        return true;
    }
    // Up to `most` digits; `count` receives how many were read.
    int digits(int most, int& count) {
        int value = 0;
        // Stops at the first non-digit or after `most` digits: digits(4, count) on "20240" gives
        // 2024 with count 4 and leaves the "0".
        for (count = 0; count < most && at_digit(); count++) value = value * 10 + (*p++ - '0');
        return value;
    }
    // Exactly `n` digits, or -1.
    int exactly(int n) {
        int count;
        int value = digits(n, count);
        // exactly(2) on "7T" reads 7 with count 1 and so answers -1; callers treat any negative as
        // a failure.
        return count == n ? value : -1;
    }
};

// Seconds: digits and points.
bool read_seconds(Text& t, double& seconds) {
    // Takes the longest run of digits and points, then leaves it to read_float to decide whether
    // that run is a number.
    const uint8_t* from = t.p;
    while (t.at_digit() || t.at('.')) t.p++;
    return t.p > from && read_float(from, t.p, 0, seconds);
}

// "Z" or a sign, hours, an optional ":" and minutes.
bool read_zone(Text& t, value::DateFields& d) {
    // "Z" is accepted with no offset; with no sign there is no zone, and the zone fields keep
    // their zero from load_date.
    if (t.take('Z')) return true;
    if (!t.at('+') && !t.at('-')) return true;
    int sign = *t.p++ == '-' ? -1 : 1;
    int count;
    d.zone_hours = t.digits(2, count);
    // Hours need a digit; the ":" and the minutes are optional, so "+5", "+0530" and "+05:30" are
    // all read.
    if (count == 0) return false;
    t.take(':');
    d.zone_minutes = t.digits(2, count);
    // The sign applies to both parts: "-05:30" gives -5 hours and -30 minutes.
    d.zone_hours *= sign;
    d.zone_minutes *= sign;
    return true;
}

// hours ":" minutes [":" seconds] [zone]
bool read_time_part(Text& t, value::DateFields& d) {
    int count;
    int hours = t.digits(2, count);
    // Hours and minutes take one or two digits each, so "9:5" reads as 9:05.
    if (count == 0 || !t.take(':')) return false;
    int minutes = t.digits(2, count);
    if (count == 0) return false;
    double seconds = 0.0;
    if (t.take(':') && !read_seconds(t, seconds)) return false;
    // Ranges are checked after parsing: "24:00" and "12:60" fail, and "!(seconds < 60.0)" also
    // turns down a NaN.
    if (hours >= 24 || minutes >= 60 || !(seconds < 60.0)) return false;
    // Time of day in seconds: "10:30:15" gives 36000 + 1800 + 15 = 37815.
    d.time_of_day = hours * 3600.0 + minutes * 60.0 + seconds;
    d.has_time = true;
    return read_zone(t, d);
}

// YYYYMMDD "T" hhmm[ss[.fff]] ["Z" | sign hh mm]
bool read_compact(Text& t, value::DateFields& d) {
    // The four year digits were read by read_date; month and day are exactly two digits each,
    // unchecked here (valid_date checks them), and a "T" must follow: "20240115T1030Z".
    d.month = t.exactly(2);
    d.day = t.exactly(2);
    if (d.month < 0 || d.day < 0 || !t.take('T')) return false;
    // Hours and minutes are exactly two digits; seconds follow with no colon, so "103045.5" gives
    // 10:30:45.5.
    int hours = t.exactly(2), minutes = t.exactly(2);
    if (hours < 0 || minutes < 0) return false;
    double seconds = 0.0;
    if (t.at_digit() && !read_seconds(t, seconds)) return false;
    if (hours >= 24 || minutes >= 60 || !(seconds < 60.0)) return false;
    d.time_of_day = hours * 3600.0 + minutes * 60.0 + seconds;
    d.has_time = true;
    if (t.take('Z')) return true;
    // The zone is a sign and exactly four digits, hhmm; with neither "Z" nor a sign there is no
    // zone.
    if (t.at('+') || t.at('-')) {
        int sign = *t.p++ == '-' ? -1 : 1;
        d.zone_hours = t.exactly(2);
        d.zone_minutes = t.exactly(2);
        if (d.zone_hours < 0 || d.zone_minutes < 0) return false;
        d.zone_hours *= sign;
        d.zone_minutes *= sign;
    }
    return true;
}

// A month as one or two digits or as the first 3 to 9 letters of its name.
int read_month(Text& t) {
    int count;
    int month = t.digits(2, count);
    // One or two digits are taken as the month number; valid_date checks 1 to 12.
    if (count > 0) return month;
    const uint8_t* from = t.p;
    while (t.p < t.end && ((*t.p | 32) >= 'a' && (*t.p | 32) <= 'z')) t.p++;
    size_t n = size_t(t.p - from);
    // Fewer than 3 or more than 9 letters give 0, which valid_date refuses as a month.
    if (n < 3 || n > 9) return 0;
    for (int m = 0; m < 12; m++) {
        // The first month whose name starts with the letters wins: "mar" gives 3 (march comes
        // before may), "jun" gives 6, and "janx" matches none and gives 0.
        if (std::strlen(MONTH_NAMES[m]) < n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; i++) same = uint8_t(from[i] | 32) == uint8_t(MONTH_NAMES[m][i]);
        if (same) return m + 1;
    }
    return 0;
}

// The form read_date found; load_date picks the value maker by it.
enum class DateForm { calendar, week, ordinal };

// Reads one date in any form and leaves t.p after it; load_date requires that to be the token's
// end.
bool read_date(Text& t, value::DateFields& d, DateForm& form) {
    bool negative = t.take('-');
    int first_digits;
    // The first field takes up to four digits and may be a year or a day.
    int first = t.digits(4, first_digits);
    if (first_digits == 0) return false;
    if (negative) first = -first;
    form = DateForm::calendar;
    // Another digit can follow only after four, so this is the compact form "20240115T..."; it
    // takes no sign.
    if (t.at_digit()) {
        d.year = first;
        return first_digits == 4 && !negative && read_compact(t, d);
    }
    // ISO week form "2024-W05" or "2024-W05-3"; the weekday is 1 when not given.
    if (t.at('-') && t.p + 1 < t.end && t.p[1] == 'W' && first_digits == 4) {
        t.p += 2;
        form = DateForm::week;
        d.year = first;
        // A week not of exactly two digits gives -1 and fails the range check below.
        d.week = t.exactly(2);
        d.weekday = 1;
        if (t.take('-')) {
            int count;
            d.weekday = t.digits(1, count);
            if (count == 0) return false;
        }
        if (d.week < 1 || d.week > 53 || d.weekday < 1 || d.weekday > 7) return false;
        // An optional "T" and time follow; without one the date must end here, which load_date
        // checks.
        return !t.take('T') || read_time_part(t, d);
    }
    // Ordinal form "2024-075": a "-" and exactly three digits with no fourth after them, so
    // "2024-0750" is not taken as ordinal.
    if (t.at('-') && t.end - t.p >= 4 && digit_q(t.p[1]) && digit_q(t.p[2]) && digit_q(t.p[3]) &&
        (t.end - t.p == 4 || !digit_q(t.p[4]))) {
        t.p++;
        form = DateForm::ordinal;
        d.year = first;
        d.yearday = t.exactly(3);
        // The day of year goes up to 366 in leap years only: "2023-366" fails, "2024-366" passes.
        if (d.yearday < 1 || d.yearday > (leap_year_q(d.year) ? 366 : 365)) return false;
        return !t.take('T') || read_time_part(t, d);
    }
    // Calendar form: the separator after the first field, "-" or "/", must also follow the month.
    if (!t.at('-') && !t.at('/')) return false;
    char separator = char(*t.p++);
    d.month = read_month(t);
    if (!t.take(separator)) return false;
    // A year before year 0 stands last, after "/" separators: "1/Jan/-0050".
    bool third_negative = separator == '/' && t.take('-');
    int third_digits;
    // The third field takes up to five digits.
    int third = t.digits(5, third_digits);
    if (third_digits == 0) return false;
    if (third_negative) third = -third;
    int year_digits;
    // The third field is the year when it cannot be a day or the first is below 100: "15-Jan-2024"
    // gives day 15, "2024-01-15" gives year 2024, and "5/1/20" gives day 5 and year 20.
    if (third > 31 || third < 0 || first < 100) {
        d.day = first;
        d.year = third;
        year_digits = third_digits;
    } else {
        d.year = first;
        d.day = third;
        year_digits = first_digits;
    }
    // Years of one or two digits are windowed: 0-49 become 2000-2049, 50-99 become 1950-1999;
    // "0050" has four digits and stays 50.
    if (d.year >= 0 && d.year <= 99 && year_digits < 3) d.year += d.year < 50 ? 2000 : 1900;
    // A time follows "/" or "T": "2024-01-15/10:30".
    if (t.take('/') || t.take('T')) return read_time_part(t, d);
    return true;
}

bool valid_date(const value::DateFields& d, DateForm form) {
    // Years run from -9999 to 9999.
    if (d.year <= -10000 || d.year >= 10000) return false;
    // Zone hours lie within 15 either way and zone minutes within 59.
    if (d.zone_hours < -15 || d.zone_hours > 15 || d.zone_minutes <= -60 || d.zone_minutes >= 60) return false;
    // Week 53 passes only in years that have it; the week's other ranges and the weekday were
    // checked in read_date.
    if (form == DateForm::week) return d.week <= value::iso_weeks_in(d.year);
    // The ordinal form's day of year was checked in read_date.
    if (form != DateForm::calendar) return true;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > MONTH_DAYS[d.month - 1]) return false;
    return !(d.month == 2 && d.day == 29 && !leap_year_q(d.year));
}

// ---- Money ----------------------------------------------------------------------------

constexpr int MONEY_INTEGER_DIGITS = 17;
// At most 17 digits before the point and 5 after it.
constexpr int MONEY_FRACTION_DIGITS = 5;

// Appends one digit and keeps the buffer NUL-terminated; answers false without writing when
// MONEY_TEXT_DIGITS digits are already held.
bool add_money_digit(char* digits, int& length, uint8_t c) {
    if (length >= text_to_number::MONEY_TEXT_DIGITS) return false;
    digits[length++] = char(c);
    digits[length] = '\0';
    return true;
}

// Fills MoneyText with the sign, an optional three-byte currency code, the integer digits without
// leading zeros and the fraction digits; make_money builds the value from it.
bool read_money(const uint8_t* p, const uint8_t* end, text_to_number::MoneyText& m) {
    m = text_to_number::MoneyText{};
    if (p < end && (*p == '+' || *p == '-')) m.negative = *p++ == '-';
    // Anything but "$" after the sign must be exactly three bytes and a "$", as in "-ABC$12.50".
    if (p < end && *p != '$') {
        if (end - p < 4 || p[3] != '$') return false;
        std::memcpy(m.currency, p, 3);
        p += 3;
    }
    if (p >= end || *p != '$') return false;
    p++;
    // The integer part must begin with a digit, not a point, comma or separator.
    if (p >= end || *p == '.' || *p == ',' || *p == '\'') return false;
    // Leading zeros and separators say nothing; one digit stays before a
    // point or the end.
    while (p < end && (*p == '0' || *p == '\'')) {
        // Skipping stops at a last zero before a point or the end, so "$0.5" and "$0" keep one
        // digit for the count; "$0001" counts one digit.
        if (*p == '0' && (p + 1 == end || p[1] == '.' || p[1] == ',')) break;
        p++;
    }
    int digits = 0;
    bool separator = false;
    // Both "." and "," end the integer part.
    for (; p < end && *p != '.' && *p != ','; p++) {
        if (*p == '\'') {
            if (separator) return false;
            separator = true;
            continue;
        }
        if (!digit_q(*p)) return false;
        separator = false;
        if (++digits > MONEY_INTEGER_DIGITS) return false;
        // A zero kept before the point is counted but adds nothing to the text: "$0.5" has an
        // empty integer part.
        if (m.integer_length == 0 && *p == '0') continue;
        add_money_digit(m.integer_digits, m.integer_length, *p);
    }
    // A trailing "'" or an integer part with no digit is invalid.
    if (separator || digits == 0) return false;
    if (p == end) return true;
    p++;
    // The fraction needs one to five digits: "$1." and "$1.123456" fail.
    if (p == end || end - p > MONEY_FRACTION_DIGITS) return false;
    for (; p < end; p++) {
        if (!digit_q(*p)) return false;
        add_money_digit(m.fraction_digits, m.fraction_length, *p);
    }
    return true;
}

// ---- Point literals -------------------------------------------------------------------

// One component: blanks, a number (or a special float), blanks.
bool read_component(State* lex, const uint8_t* p, const uint8_t* end, float& out) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t')) end--;
    // An empty component, as in "(1,,2)", answers false so the caller raises the point type's
    // error.
    if (p == end) return false;
    double d;
    // A "#" selects the special-float syntax, so "1.#INF" can be a component.
    bool special = std::memchr(p, '#', size_t(end - p)) != nullptr;
    if (special ? !read_special_float(p, end, d) : !read_float(p, end, 0, d))
        raise_error(lex, p, end, TYPE_FLOAT);
    // Narrowed to float, the width of point coordinates.
    out = float(d);
    return true;
}

}  // namespace

// ---- Integers and floats ---------------------------------------------------------------------

// Too many digits for 32 bits make the token a float.
void load_integer(State* lex, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    // Set before any check, so the next token starts right after this one.
    lex->position = end;
    int32_t value;
    switch (read_integer(start, end, value)) {
        // raise_error never returns, so this case does not fall into the next.
        case Number::invalid: raise_error(lex, start, end, TYPE_INTEGER);
        case Number::too_big:
            // The token becomes a float! instead: "12345678901" loads as 12345678901.0.
            lex->type = TYPE_FLOAT;
            load_float(lex, start, end, flags, load);
            return;
        case Number::ok: break;
    }
    if (!load) return;
    Cell c{};
    cell::set(&c, TYPE_INTEGER);
    push_value(lex, *integer::make_at(&c, value));
}

// Two to eight upper-case hexadecimal digits and "h": 32 bits, so
// "FFFFFFFFh" is -1.
void load_hex(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    // The "h" is the last byte of the token, so the digits run from start to end - 1: "FFh" has n
    // = 2.
    const uint8_t* digits_end = end - 1;
    int64_t n = digits_end - start;
    // A single letter before "h", such as "Ah", is raised as a word! error rather than an integer!
    // one.
    if (n == 1 && !digit_q(*start)) raise_error(lex, start, end, TYPE_WORD);
    if (n < 2 || n > 8) raise_error(lex, start, end, TYPE_INTEGER);
    uint32_t value = 0;
    for (const uint8_t* p = start; p < digits_end; p++) {
        int d = text_to_number::hex_digit(*p);
        if (d < 0) raise_error(lex, start, end, TYPE_INTEGER);
        // Four bits per digit; eight digits fill 32 bits, and the cast to int32_t turns
        // "80000000h" into -2147483648.
        value = value << 4 | uint32_t(d);
    }
    if (!load) return;
    Cell c{};
    cell::set(&c, TYPE_INTEGER);
    push_value(lex, *integer::make_at(&c, int32_t(value)));
}

void load_float(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    double d;
    if (!read_float(start, end, 0, d)) raise_error(lex, start, end, TYPE_FLOAT);
    if (load) push_float(lex, d);
}

void load_special_float(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    double d;
    if (!read_special_float(start, end, d)) raise_error(lex, start, end, TYPE_FLOAT);
    if (load) push_float(lex, d);
}

// The number before "%", in hundredths.
void load_percent(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // The "%" stands at end and belongs to the token, so the next token starts one byte later.
    lex->position = end + 1;
    double d;
    // The adjustment of -2 divides by 100 in the decimal conversion: "50%" loads 0.5.
    if (!read_float(start, end, -2, d)) raise_error(lex, start, end, TYPE_FLOAT);
    if (!load) return;
    Cell c{};
    push_value(lex, *percent::make_at(&c, d));
}

// ---- Tuples, pairs, points ----------------------------------------------------------------------

// 3 to 12 decimal parts of 0-255 joined by points.
void load_tuple(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    uint8_t bytes[12] = {};
    int count = 0;
    int part = -1;  // -1 until the part has a digit
    // Runs one byte past the text and reads a "." there, so the last part is stored by the same
    // branch: "1.2.3" stores three parts.
    for (const uint8_t* p = start; p <= end; p++) {
        uint8_t c = p < end ? *p : '.';
        if (digit_q(c)) {
            part = (part < 0 ? 0 : part) * 10 + (c - '0');
            // Checked at each digit, so "256" fails as soon as its third digit is read.
            if (part > 255) raise_error(lex, start, end, TYPE_TUPLE);
        } else if (c == '.' && part >= 0 && count < 12) {
            bytes[count++] = uint8_t(part);
            part = -1;
        } else {
            raise_error(lex, start, end, TYPE_TUPLE);
        }
    }
    // Fewer than three parts, as in "1.2", is not a tuple.
    if (count < 3) raise_error(lex, start, end, TYPE_TUPLE);
    if (!load) return;
    Cell c{};
    push_value(lex, *value::make_tuple(&c, bytes, count));
}

// Two integers joined by "x", each within 32 bits.
void load_pair(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    const uint8_t* x = start;
    while (x < end && *x != 'x' && *x != 'X') x++;
    if (x == end || std::memchr(start, '.', size_t(end - start))) raise_error(lex, start, end, TYPE_PAIR);
    int32_t parts[2];
    // Each side is an integer within 32 bits: "1x2" gives (1, 2), while "3000000000x1" fails as
    // too big.
    if (read_integer(start, x, parts[0]) != Number::ok || read_integer(x + 1, end, parts[1]) != Number::ok)
        raise_error(lex, start, end, TYPE_PAIR);
    if (!load) return;
    Cell c{};
    push_value(lex, *value::make_pair(&c, parts[0], parts[1]));
}

// The inside of "(x, y)" or "(x, y, z)", from after the "(" to the ")".
void load_point(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // The whole literal is one token, so the next one starts between tokens, and its new-line flag
    // comes from the lines saved when the point began.
    lex->state = STATE_BETWEEN;
    lex->token_lines = lex->point_lines;
    // end is the ")", which belongs to the literal.
    lex->position = end + 1;
    // Errors report the text from the "(" through the ")".
    const uint8_t* open = start - 1;
    float xyz[3];
    int count = 0;
    const uint8_t* p = start;
    for (;;) {
        const uint8_t* comma = p;
        while (comma < end && *comma != ',') comma++;
        // A fourth component is a point3D! error.
        if (count == 3) raise_error(lex, open, end + 1, TYPE_POINT3D);
        if (!read_component(lex, p, comma, xyz[count]))
            raise_error(lex, open, end + 1, count == 2 ? TYPE_POINT3D : TYPE_POINT2D);
        count++;
        if (comma == end) break;
        p = comma + 1;
    }
    // A single component, as in "(1)", is too few.
    if (count < 2) raise_error(lex, open, end + 1, TYPE_POINT2D);
    // The count decides the type after parsing: two make a point2D!, three a point3D!.
    lex->type = count == 2 ? TYPE_POINT2D : TYPE_POINT3D;
    if (!load) return;
    Cell c{};
    if (count == 2)
        value::make_point2d(&c, xyz[0], xyz[1]);
    else
        value::make_point3d(&c, xyz[0], xyz[1], xyz[2]);
    push_value(lex, c);
}

// ---- Times, dates, money --------------------------------------------------------------------------

// [+][-]hours:minutes[:seconds] or [-]minutes:seconds.fraction. The whole
// may hold no more hours than the hours field reads (32 bits), so that every
// time loaded molds as text that loads again.
void load_time(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    const uint8_t* p = start;
    // A leading "+" is skipped; a "-" stays with the hours text for read_integer and marks the
    // time negative.
    if (p < end && *p == '+') p++;
    const uint8_t* hours_start = p;
    bool negative = p < end && *p == '-';
    while (p < end && *p != ':') p++;
    int32_t hours;
    // The hours text needs a digit after any sign, a ":" must follow it, and the hours must fit 32
    // bits.
    if (p == hours_start + negative || p == end || read_integer(hours_start, p, hours) != Number::ok)
        raise_error(lex, start, end, TYPE_TIME);
    // Hours are kept as a magnitude; the sign goes onto the total at the end.
    double hour_count = std::fabs(double(hours));
    p++;
    const uint8_t* minutes_start = p;
    int64_t minutes = 0;
    while (p < end && digit_q(*p)) {
        minutes = minutes * 10 + (*p++ - '0');
        if (minutes > INT32_MAX) raise_error(lex, start, end, TYPE_TIME);
    }
    if (p == minutes_start) raise_error(lex, start, end, TYPE_TIME);
    double seconds = 0.0;
    if (p < end) {
        // A trailing ":" with no seconds fails.
        if (*p == ':' && p + 1 == end) raise_error(lex, start, end, TYPE_TIME);
        for (const uint8_t* q = start; q < end; q++)
            if (*q == 'e' || *q == 'E') raise_error(lex, start, end, TYPE_TIME);
        const uint8_t* seconds_start = p + 1;
        // A point or comma after the second field means the first field was minutes: "-5:30.25"
        // gives minutes 5 and seconds 30.25, a total of 330.25, loaded as -330.25.
        if (*p == '.' || *p == ',') {  // minutes:seconds.fraction
            seconds_start = minutes_start;
            minutes = int64_t(hour_count);
            hour_count = 0.0;
        } else if (*p != ':') {
            raise_error(lex, start, end, TYPE_TIME);
        }
        int error = text_to_number::TEXT_OK;
        seconds = text_to_number::text_to_float(seconds_start, int(end - seconds_start), 1, error);
        // "!(seconds >= 0.0)" turns down a NaN as well as a negative number.
        if (error != text_to_number::TEXT_OK || !(seconds >= 0.0)) raise_error(lex, start, end, TYPE_TIME);
    }
    // "1:30:15" totals 3600 + 1800 + 15 = 5415 seconds; minutes and seconds may pass 59, so "0:90"
    // adds an hour.
    double total = hour_count * 3600.0 + double(minutes) * 60.0 + seconds;
    double whole_hours = (total - std::fmod(total, 3600.0)) / 3600.0;  // as mold counts them
    // A negative time may hold one hour more than a positive one, matching the range of int32_t.
    if (whole_hours > (negative ? -double(INT32_MIN) : double(INT32_MAX)))
        raise_error(lex, start, end, TYPE_TIME);
    if (!load) return;
    Cell c{};
    push_value(lex, *value::make_time(&c, negative ? -total : total));
}

void load_date(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    value::DateFields d{};
    DateForm form;
    Text t{start, end};
    // The parse must consume the whole token and then pass valid_date's ranges.
    if (!read_date(t, d, form) || t.p != end || !valid_date(d, form))
        raise_error(lex, start, end, TYPE_DATE);
    if (!load) return;
    Cell c{};
    // The form that was read picks the maker.
    switch (form) {
        case DateForm::calendar: value::make_date(&c, d); break;
        case DateForm::week: value::make_date_from_week(&c, d); break;
        case DateForm::ordinal: value::make_date_from_yearday(&c, d); break;
    }
    push_value(lex, c);
}

void load_money(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    lex->position = end;
    text_to_number::MoneyText text;
    if (!read_money(start, end, text)) raise_error(lex, start, end, TYPE_MONEY);
    if (!load) return;
    Cell c{};
    // make_money may still refuse the digits read; that too is raised as a money! error.
    if (!value::make_money(&c, text)) raise_error(lex, start, end, TYPE_MONEY);
    push_value(lex, c);
}

// ---- Binaries ---------------------------------------------------------------------------------------

// "#{...}", "2#{...}", "16#{...}" or "64#{...}".
void load_binary(State* lex, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // end is the closing "}", so the next token starts past it.
    lex->position = end + 1;
    const uint8_t* hash = start;
    while (hash < end && *hash != '#') hash++;
    int base = 16;
    if (hash > start) {
        std::string_view digits(reinterpret_cast<const char*>(start), size_t(hash - start));
        if (digits == "2")
            base = 2;
        else if (digits == "64")
            base = 64;
        else if (digits != "16")
            raise_error(lex, start, end, TYPE_BINARY);
    }
    // Skips the "#{" to reach the encoded text.
    const uint8_t* text = hash + 2;
    int64_t count = end - text;
    int64_t bad = 0;
    using binary::DecodeRules;
    Node node = base == 2    ? binary::decode_base2(text, count, 1, DecodeRules::literal, &bad)
                : base == 16 ? binary::decode_base16(text, count, 1, DecodeRules::literal, &bad)
                             : binary::decode_base64(text, count, 1, DecodeRules::literal, &bad);
    // On failure the decoder gives a null node, and the error is reported from text + bad to the
    // end.
    if (!node) raise_error(lex, text + bad, end, TYPE_BINARY);
    if (!load) return;
    Cell c{};
    // The header is cleared before make_over fills the cell over the node.
    c.header = 0;
    push_value(lex, *binary::make_over(&c, node));
}

}  // namespace zel::lexer
