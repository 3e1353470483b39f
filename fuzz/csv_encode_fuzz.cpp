// Fuzz target: values loaded from random source text through to-csv, the
// writer's fast path against the encoders of its Zel body
// (fuzz/fast_path.h): the same text, the same error value, or the same
// error raised.
//
// The first byte chooses the delimiter (bits 0-1: comma, "::", x, tab),
// the quote character (bits 2-3: double quote, apostrophe, q, sharp s,
// whose upper case is S) and /skip (bits 4-6: none, or a size from -1 to
// 4); bit 7 takes the loaded block's first value instead of the block. The
// rest is Zel source, loaded, not evaluated, and shaped (fuzz/fast_path.h's
// `shape`), so that blocks of maps and objects, objects of columns and
// values with no text of their own reach both encoders.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fast_path.h"

namespace {

const char* const DELIMITERS[] = {"#\",\"", "\"::\"", "#\"x\"", "tab"};
const char* const QUOTES[] = {"#\"^\"\"", "#\"'\"", "#\"q\"", "#\"\u00df\""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zel::fuzz::check_encoder(
        data, size, 128, "context? first find body-of :to-csv 'quote-char", [](unsigned choice) {
            unsigned skip = (choice >> 4) & 7;
            std::string call = std::string("to-csv/with/quote") + (skip ? "/skip" : "") +
                               " get/any 'data " + DELIMITERS[choice & 3] + " " +
                               QUOTES[(choice >> 2) & 3];
            if (skip) call += " " + std::to_string(int(skip) - 2);
            return call;
        });
}
