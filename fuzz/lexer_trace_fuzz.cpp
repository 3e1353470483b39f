// Fuzz target: traced scans whose trace callback meddles. The first byte
// chooses the mode and whether the text is a string or a binary source;
// the second tells how many of the bytes after it drive the callback, one
// byte per event (once they are used up it answers yes and moves nothing);
// the rest is the text. Each byte does nothing, or moves the scan (back,
// forward, to the head, past the end), answers no (a token skipped, a value
// dropped, an error absorbed), raises an error, changes the source being
// scanned, or runs a scan of its own (traced by the same callback). A
// syntax error, the callback's error or the bound that stops a scan making
// no progress are fine answers; a crash, a report past the text or a leak
// of the lexer's buffer is not.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/raise.h"
#include "fuzz/fresh_runtime.h"
#include "interpreter/error.h"
#include "lexer/lexer.h"
#include "lexer/lexer_state.h"
#include "series/binary.h"
#include "series/series.h"
#include "series/string.h"

namespace zel {
namespace {

constexpr unsigned MODES[] = {
    0,
    lexer::ONE_VALUE,
    lexer::ONE_VALUE | lexer::WHOLE_BLOCK,
    lexer::PRESCAN,
    lexer::SCAN_ONLY,
};
constexpr unsigned MODE_COUNT = sizeof MODES / sizeof MODES[0];

void check(bool ok) {
    if (!ok) std::abort();
}

// The callback's bytes, used one per call.
const uint8_t* g_ops = nullptr;
size_t g_ops_left = 0;
// The callback itself: any value, since the runner below is what runs.
Cell g_callback;

void meddle(const Cell*, Cell* args, Cell* result) {
    bool answer = true;
    if (g_ops_left > 0) {
        const uint8_t b = *g_ops++;
        g_ops_left--;
        const uint32_t n = b >> 4;
        Cell* input = &args[1];
        const bool source = type_of(input) == TYPE_STRING || type_of(input) == TYPE_BINARY;
        switch (b & 15) {
            case 5: if (source) input->data1 = input->data1 > n ? input->data1 - n - 1 : 0; break;
            case 6: if (source) input->data1 = 0; break;
            case 7: if (source) input->data1 += n + 1; break;
            case 8: if (source) input->data1 = 100000 + n; break;
            case 9: answer = false; break;
            case 10:
                answer = false;
                if (source) input->data1 += 1;
                break;
            case 11: fire(ERR_script_invalid_arg, &args[0]);
            case 12:
                // The source changes under the scan: emptied or grown.
                if (source) {
                    Cell s = *input;
                    s.data1 = 0;
                    if (n % 2 == 0) series::clear(&s);
                    else if (type_of(&s) == TYPE_STRING) string::append_c_string(&s, "[x 1] 2");
                }
                break;
            case 13: {
                Cell text, out;
                string::make_from_utf8(&text, reinterpret_cast<const uint8_t*>("1 [a] {b}"), 9);
                lexer::scan_string(&out, &text, -1, MODES[n % MODE_COUNT], nullptr, n % 2 ? &g_callback : nullptr);
                break;
            }
            default: break;
        }
    }
    cell::set(result, TYPE_LOGIC, answer ? 1 : 0);
}

bool no_body(const Cell*, Cell*) { return false; }

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::fresh_runtime(runtime::init);
    lexer::set_callback_runner(meddle, no_body);
    cell::set(&g_callback, TYPE_NONE);
    const unsigned choice = data[0];
    const unsigned flags = MODES[choice % MODE_COUNT];
    const bool from_string = (choice / MODE_COUNT) % 2 == 1;
    g_ops_left = std::min<size_t>(data[1], size - 2);
    g_ops = data + 2;
    data += 2 + g_ops_left;
    size -= 2 + g_ops_left;
    Cell result, text;
    int64_t consumed = -1;
    try {
        if (from_string) {
            string::make_from_utf8(&text, data, int64_t(size));
            int64_t chars = string::length_q(&text);
            lexer::scan_string(&result, &text, -1, flags, &consumed, &g_callback);
            check(consumed >= 0 && consumed <= chars);
        } else {
            binary::make_at(&text, int64_t(size));
            Series* s = memory::series_of(text.data2);
            if (size) std::memcpy(s->head(), data, size);
            s->tail = s->offset + uint32_t(size);
            lexer::scan_binary(&result, &text, int64_t(size), flags, &consumed, &g_callback);
            check(consumed >= 0 && consumed <= int64_t(size));
        }
    } catch (const ErrorThrow& e) {
        check(e.category() == ERR_CAT_syntax || e.id == ERR_access_invalid_utf8 ||
              e.id == ERR_script_invalid_arg || e.id == ERR_internal_limit_hit);
    }
    check(lexer::utf8_buffer_used() == 0);
    return 0;
}
