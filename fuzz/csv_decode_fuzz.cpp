// Fuzz target: random text through load-csv, the reader's fast path
// against the grammar of its Zel body (fuzz/fast_path.h): the same records,
// maps or columns, the same error value, or the same error raised.
//
// The first byte chooses the delimiter (bits 0-2: comma, semicolon, tab,
// "::", x, "Ab", line feed, the double quote), the quote character (bits
// 3-4: double quote, apostrophe, q, sharp s, whose upper case is S), /trim
// (bit 5) and whether the text's buffer is widened to 2 bytes a character
// (bit 6); the second the shape (none, /flat, /as-records, /as-columns,
// /header, /header/as-records, /header/flat, /as-records/flat). The rest is
// the text, as UTF-8.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fast_path.h"

namespace {

const char* const DELIMITERS[] = {"#\",\"", "#\";\"", "tab", "\"::\"", "#\"x\"", "\"Ab\"", "lf", "#\"^\"\""};
const char* const QUOTES[] = {"#\"^\"\"", "#\"'\"", "#\"q\"", "#\"\u00df\""};
const char* const SHAPES[] = {"", "/flat", "/as-records", "/as-columns", "/header", "/header/as-records",
                              "/header/flat", "/as-records/flat"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    if (size < 2) return 0;
    fuzz::begin_run();
    const unsigned options = data[0], shape = data[1] & 7;
    if (!fuzz::set_text_input(data + 2, size - 2, options & 64 ? 2 : 1, 0)) return 0;
    std::string call = std::string("load-csv/with/quote") + SHAPES[shape] + (options & 32 ? "/trim" : "") +
                       " input " + DELIMITERS[options & 7] + " " + QUOTES[(options >> 3) & 3];
    fuzz::check_both_ways("context? first find body-of :load-csv 'quote-char", call);
    return 0;
}
