// Differential fuzz target: `split` with its native one-pass path against
// its Zel body (a PARSE rule). The bytes choose a text (of several types,
// at its head or further on, with or without the new-line flag of a value
// taken from a block) and a delimiter (a string!, char! or bitset!). Both
// ways must give the same block, or the same error.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include "fuzz/differential.h"

namespace {

using namespace zel;

// Delimiter characters, letters of both cases (ß, µ, ÿ folding beyond one
// byte) and characters needing units of 2 and 4.
constexpr uint32_t ALPHABET[] = {'a', 'A', 'b', ',', ',', ';', '-', ' ', 0xE9, 0xC9, 0xDF, 'S',
                                 0xB5, 0x39C, 0xFF, 0x178, 0x3A3, 0x1F600, 0, '\n'};

const char* const TEXT_TYPES[] = {"string!", "string!", "string!", "file!", "tag!", "url!", "email!", "ref!"};
const char* const DELIMITERS[] = {"\",\"", "#\",\"", "#\"a\"", "#\"A\"", "charset \",;\"", "charset \"aA\"",
                                  "complement charset \"a\"", "\"\"", "\"ab\"", "\"--\"", "#\"^(1F600)\"",
                                  "\"^(178)\"", "#\"^(FF)\"", "make bitset! []", "#\"^/\""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    unsigned first;
    if (!fuzz::begin(in, first)) return 0;
    std::string text = std::string("to ") + in.pick(TEXT_TYPES) + " " + fuzz::text_literal(in, ALPHABET, 40);
    // A value taken from a block keeps its new-line flag.
    if (first & 1) text = "first [\n" + text.substr(text.find(' ', 3) + 1) + "]";
    unsigned skip = in.next() % 4;
    std::string delimiter = in.next() % 3 ? in.pick(DELIMITERS) : fuzz::text_literal(in, ALPHABET, 3);
    fuzz::same_outcomes("s: skip " + text + " " + std::to_string(skip) + "\nsplit s " + delimiter);
    return 0;
}
