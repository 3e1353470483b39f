// Differential fuzz target: `replace` with its native one-pass path against
// its Zel body. The bytes choose a series (text of several types, binary,
// block, paren, hash!, at its head or further on), a pattern, a value and
// the refinements; the code replaces in a fresh copy and answers the
// series and the result. Both ways must give the same text, or the same
// error.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include "fuzz/differential.h"

namespace {

using namespace zel;

// Letters of both cases (folding to each other, ß to S, µ and ÿ to letters
// beyond 255), signs, and characters needing units of 2 and 4.
constexpr uint32_t ALPHABET[] = {'a', 'A', 'b', 'B', ',', ';', '-', ' ', 0xE9, 0xC9, 0xDF, 's', 'S',
                                 0xB5, 0x39C, 0xFF, 0x178, 0x3A3, 0x3C3, 0x1F600, 0, '\n'};

const char* const TEXT_TYPES[] = {"string!", "string!", "string!", "file!", "tag!", "url!", "email!"};
const char* const ITEMS[] = {"1", "2", "a", "b", "\"a\"", "\"A\"", "[1]", "[a b]", "(1)", "x/y",
                             "'a", "#\"a\"", "1.0", "none", "[]", "b:", ":a", "#{01}"};
const char* const PATTERNS[] = {"#\"a\"", "#\"A\"", "#\"^(E9)\"", "1", "2", "300", "-1", "1.0", "<a>", "'a",
                                "none", "#{01}", "#{}", "[1 2]", "[a]", "[]", "charset \"ab\"", "integer!",
                                "'x/y", "s", "next s", "\"\"", "[1]", "'b", "(1)", "$1", "1x2"};
const char* const VALUES[] = {"#\"z\"", "#\"^(1F600)\"", "#\"^(3A3)\"", "0", "65", "300", "-1", "1.5", "<b>",
                              "'w", "none", "#{FF}", "#{}", "[x y]", "[1 \"z\" #\"q\"]", "[]", "[[n]]",
                              "func [] [\"F\"]", "s", "(1)", "1-Jan-2000", "1:02", "$1", "1x2", "1.2.3",
                              "'p/q", "charset \"a\"", "\"\"", "make object! [a: 1]", "true", "#\"^(E9)\""};

std::string series_literal(fuzz::Bytes& in, unsigned kind) {
    switch (kind) {
        case 0: case 1: case 2: return std::string("to ") + in.pick(TEXT_TYPES) + " " + fuzz::text_literal(in, ALPHABET, 24);
        case 3: return fuzz::binary_literal(in, 16);
        default: {
            std::string items;
            for (unsigned n = in.next() % 12; n > 0; n--) items += std::string(in.pick(ITEMS)) + " ";
            const char* kinds[] = {"", "to paren! ", "make hash! "};
            return std::string(kinds[(kind - 4) % 3]) + "[" + items + "]";
        }
    }
}

std::string pattern_or_value(fuzz::Bytes& in, unsigned kind, const char* const* table, size_t count) {
    unsigned choice = in.next();
    if (choice % 3 != 0) return table[(choice / 3) % count];
    if (kind == 3) return fuzz::binary_literal(in, 3);
    return fuzz::text_literal(in, ALPHABET, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    unsigned first;
    if (!fuzz::begin(in, first)) return 0;
    unsigned kind = first % 7;
    std::string refinements = std::string(first & 8 ? "/all" : "") + (first & 16 ? "/case" : "") +
                              (first & 32 ? "/deep" : "");
    std::string series = series_literal(in, kind);
    unsigned skip = in.next() % 4;
    std::string pattern = pattern_or_value(in, kind, PATTERNS, std::size(PATTERNS));
    std::string value = pattern_or_value(in, kind, VALUES, std::size(VALUES));
    // The words of the values are rules when /deep makes a pattern block a
    // PARSE rule (and set-words in it set them): each run starts with none
    // of them set.
    fuzz::same_outcomes("unset [a b x y n w p q]\ns: skip " + series + " " + std::to_string(skip) + "\nr: replace" + refinements +
                        " s " + pattern + " " + value + "\nreduce [head s :r]");
    return 0;
}
