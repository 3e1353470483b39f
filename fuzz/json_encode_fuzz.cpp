// Fuzz target: values loaded from random source text through to-json, the
// encoder's fast path against the walk of its Zel body (fuzz/fast_path.h):
// the same text, or the same error raised.
//
// The first byte chooses the call: bit 0 /pretty, bit 1 /ascii, bits 2-3
// the indentation (two spaces, a tab, nothing, or characters above U+00FF),
// bit 4 the whole loaded block or its first value. The rest is Zel source,
// loaded, not evaluated, and shaped (fuzz/fast_path.h's `shape`: objects,
// cycles and unset values), so that values that have no JSON form reach
// both walks.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fast_path.h"

namespace {

const char* const INDENTS[] = {"\"  \"", "\"^-\"", "\"\"", "\"\u00e9\U0001F600\""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zel::fuzz::check_encoder(
        data, size, 16, "context? first find body-of :to-json 'init-state", [](unsigned choice) {
            std::string call = "to-json";
            if (choice & 1) call += "/pretty";
            if (choice & 2) call += "/ascii";
            call += " get/any 'data";
            if (choice & 1) call += std::string(" ") + INDENTS[(choice >> 2) & 3];
            return call;
        });
}
