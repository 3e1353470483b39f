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
#include <algorithm>

#include "fuzz/fast_path.h"
#include "series/string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    if (size == 0) return 0;
    fuzz::fresh_runtime(fuzz::start_fast_path_harness);
    test::empty_both_stacks();
    const unsigned layout = data[0];
    Cell input{TYPE_NONE, 0, 0, 0};
    gc::root keep(&input);
    try {
        string::make_from_utf8(&input, data + 1, int64_t(size - 1));
    } catch (const ErrorThrow&) {
        test::empty_both_stacks();
        return 0;
    }
    Series* s = string::buffer_of(&input);
    if ((layout & 3) == 1 && s->unit() < 2) string::widen_to(s, 2);
    if ((layout & 3) == 2 && s->unit() < 4) string::widen_to(s, 4);
    int skipped = int((layout >> 2) & 7);
    input.data1 = uint32_t(std::min(skipped, string::length_q(&input)));
    test::set_global("input", input);
    try {
        fuzz::check_both_ways("context? first find body-of :load-json 'stack", "load-json input");
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
    return 0;
}
