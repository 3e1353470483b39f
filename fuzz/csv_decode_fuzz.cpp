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
#include "series/string.h"

namespace {

const char* const DELIMITERS[] = {"#\",\"", "#\";\"", "tab", "\"::\"", "#\"x\"", "\"Ab\"", "lf", "#\"^\"\""};
const char* const QUOTES[] = {"#\"^\"\"", "#\"'\"", "#\"q\"", "#\"\u00df\""};
const char* const SHAPES[] = {"", "/flat", "/as-records", "/as-columns", "/header", "/header/as-records",
                              "/header/flat", "/as-records/flat"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    if (size < 2) return 0;
    fuzz::fresh_runtime(fuzz::start_fast_path_harness);
    test::empty_both_stacks();
    const unsigned options = data[0], shape = data[1] & 7;
    Cell input{TYPE_NONE, 0, 0, 0};
    gc::root keep(&input);
    try {
        string::make_from_utf8(&input, data + 2, int64_t(size - 2));
    } catch (const ErrorThrow&) {
        test::empty_both_stacks();
        return 0;
    }
    Series* s = string::buffer_of(&input);
    if ((options & 64) && s->unit() < 2) string::widen_to(s, 2);
    test::set_global("input", input);
    std::string call = std::string("load-csv/with/quote") + SHAPES[shape] + (options & 32 ? "/trim" : "") +
                       " input " + DELIMITERS[options & 7] + " " + QUOTES[(options >> 3) & 3];
    try {
        fuzz::check_both_ways("context? first find body-of :load-csv 'quote-char", call);
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
    return 0;
}
