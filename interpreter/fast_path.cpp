// Native fast paths of library functions: the table of them, the boot
// intrinsic that gives a function its fast path, and the entries, each
// reading its function's call cells and choosing what it answers.
#include "interpreter/fast_path.h"

#include <string_view>

#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/function.h"
#include "interpreter/profiler.h"
#include "interpreter/routine.h"
#include "interpreter/trace.h"
#include "interpreter/url_parse.h"
#include "series/replace.h"
#include "series/series.h"
#include "series/split.h"
#include "words/context.h"
#include "words/symbol.h"

namespace zel::fast_path {

bool g_enabled = true;

namespace {

bool given(const Cell* refinement) { return type_of(refinement) == TYPE_LOGIC && !logic::is_false(refinement); }

bool active(const Cell* value) {
    int t = type_of(value);
    return t == TYPE_NATIVE || t == TYPE_ACTION || t == TYPE_OP || t == TYPE_FUNCTION || t == TYPE_ROUTINE;
}

// replace series pattern value /all /deep /case: the cases the library's
// loop of find and change/part serves (not PARSE's), with a value that is
// not called.
bool replace_(Cell* a) {
    Cell *series = a, *pattern = a + 1, *value = a + 2;
    bool all = given(a + 3), deep = given(a + 4), case_ = given(a + 5);
    int st = type_of(series), pt = type_of(pattern);
    bool text = series::any_string(st);
    bool list = st == TYPE_BLOCK || st == TYPE_PAREN || st == TYPE_HASH;
    bool rule = pt == TYPE_BLOCK || pt == TYPE_BITSET;
    if ((deep && list) || ((text || st == TYPE_BINARY) && rule) || active(value)) return false;
    bool done = text                ? replace::text(series, pattern, value, all, case_)
                : st == TYPE_BINARY ? replace::binary(series, pattern, value, all)
                : list              ? replace::block(series, pattern, value, all, case_)
                                    : false;
    return done;
}

// split series dlm: every text and delimiter its spec lets through.
bool split_(Cell* a) {
    int dt = type_of(a + 1);
    if (!series::any_string(type_of(a)) || (dt != TYPE_STRING && dt != TYPE_CHAR && dt != TYPE_BITSET)) return false;
    a[0] = *split::text(a, a + 1);
    return true;
}

struct Known {
    const char* key;
    Entry entry;
    void (*note)(const Cell* function);  // at start-up, when the function takes it
    interpreter::EventSink sink;         // the trace's events, when it is the call-back
};
constexpr Known TABLE[] = {
    {"replace", replace_, nullptr, nullptr},
    {"split", split_, nullptr, nullptr},
    {"decode-url", url_parse::decode, url_parse::note, nullptr},
    {"profiler", profiler::event, profiler::note, profiler::take},
};

const Known* known(const Cell* function) {
    if (!g_enabled || type_of(function) != TYPE_FUNCTION || !(function->header & FLAG)) return nullptr;
    const Cell* code = function::more_of(function) + function::MORE_CODE;
    if (type_of(code) != TYPE_INTEGER || code->data2 >= std::size(TABLE)) return nullptr;
    return TABLE + code->data2;
}

interpreter::EventSink sink_of(const Cell* callback) {
    const Known* k = known(callback);
    return k ? k->sink : nullptr;
}

// _boot-fast-path name: the function the word holds takes the fast path of
// its name.
routine::MachineValue give(const routine::MachineValue* arguments) {
    Cell* word = arguments[0].cell;
    int32_t length;
    const uint8_t* name = symbol::utf8(word->data2, length);
    std::string_view key(reinterpret_cast<const char*>(name), size_t(length));
    Cell* function = context::get(word);
    int index = -1;
    for (size_t i = 0; i < std::size(TABLE); i++)
        if (key == TABLE[i].key) index = int(i);
    if (index < 0 || type_of(function) != TYPE_FUNCTION) fire(ERR_script_invalid_arg, word);
    cell::set(function::more_of(function) + function::MORE_CODE, TYPE_INTEGER, 0, uint32_t(index));
    function->header |= FLAG;
    if (TABLE[index].note) TABLE[index].note(function);
    return routine::MachineValue{.cell = word};
}

}  // namespace

void define_intrinsic() {
    routine::define_intrinsic("_boot-fast-path", "name [word!]", give, routine::RESULT_OWN);
    interpreter::g_sink_of = sink_of;
}

bool run(const Cell* function) {
    const Known* k = known(function);
    if (!k) return false;
    // The evaluator's cells above the call's stay as they were.
    Cell* top = stack::g_top;
    bool answered = k->entry(stack::arguments());
    stack::g_top = top;
    return answered;
}

}  // namespace zel::fast_path
