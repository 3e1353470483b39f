// Fuzz target: random text through load-json, the decoder's fast path
// against the rules of its Zel body (fuzz/fast_path.h): the same value or
// the same error value, with the same line, index, column and near text.
// The first byte lays the text out: bits 0-1 the unit of its buffer (as
// decoded, or widened to 2 or 4 bytes), bits 2-4 how many characters of it
// come before the string's head; the rest is the text, as UTF-8.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>

#include "fuzz/fast_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    if (size == 0) return 0;
    fuzz::begin_run();
    const unsigned layout = data[0];
    const int unit = (layout & 3) == 1 ? 2 : (layout & 3) == 2 ? 4 : 1;
    if (!fuzz::set_text_input(data + 1, size - 1, unit, int((layout >> 2) & 7))) return 0;
    fuzz::check_both_ways("context? first find body-of :load-json 'stack", "load-json input");
    return 0;
}
