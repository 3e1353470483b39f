// The profiler's accumulator (see profiler.h): the events of `profiler`
// taken in C++, as its Zel body takes them in the blocks of system/tools.
#include "interpreter/profiler.h"

#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/collector.h"
#include "foundation/compare.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/function.h"
#include "interpreter/trace.h"
#include "scalars/time.h"
#include "scalars/typeset.h"
#include "series/block.h"
#include "series/series.h"
#include "series/string.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::profiler {

namespace {

int64_t ticks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Record {
    Cell name;
    int32_t count = 0;
    int64_t ticks = 0;
    bool timed = false;  // some call returned: the time is a time!, else the integer 0
    int32_t open = 0;    // calls in progress
};

struct Entry {
    int32_t record;
    int64_t start;
    int64_t end;  // -1 until the body is left
};

// The events, by the canonical symbol of their words.
enum Event : int { E_CALL, E_RETURN, E_PROLOG, E_EPILOG, E_INIT, E_END, EVENTS };

struct State {
    Node tools = 0;      // system/tools' context
    Cell counter{TYPE_NONE, 0, 0, 0};  // the word `anonymous`, bound to the profiler's own context
    uint32_t events[EVENTS] = {};   // canonical symbols
    uint32_t spelled[EVENTS] = {};  // the symbols of the predefined words
    // The symbols of the fields read: options, profile, types, profiling, fun-stk.
    uint32_t options = 0, profile = 0, types = 0, profiling = 0, fun_stk = 0;
    std::vector<Record> records;
    std::unordered_map<uint32_t, int32_t> by_symbol;    // the records of words, by canonical symbol
    std::unordered_map<uint32_t, int32_t> by_spelling;  // the same by the symbol met
    // Where the fields read were found: a context and a field's index in it.
    struct Place {
        Node ctx = 0;
        int32_t at = -1;
    };
    Place options_at, profile_at, types_at;
    std::vector<Entry> calls;
};
State g_state;

void mark_names() {
    for (const Record& r : g_state.records) collector::mark_value(&r.name);
}

uint32_t canonical(const Cell* word) { return symbol::resolve(word->data2); }

bool is_word(const Cell* c) { return type_of(c) == TYPE_WORD; }

// A field of an object's context by symbol, or null.
Cell* field(Node ctx, uint32_t symbol) {
    int32_t at = context::find_word(ctx, symbol, true);
    return at < 0 ? nullptr : context::values_in(ctx) + at;
}

// The same, its index kept for the next look in the same context (an
// object's fields keep their places; new ones are added after them).
Cell* field(Node ctx, uint32_t symbol, State::Place& place) {
    if (place.ctx != ctx) place = {ctx, context::find_word(ctx, symbol, true)};
    return place.at < 0 ? nullptr : context::values_in(ctx) + place.at;
}

uint32_t symbol_of(const char* name) { return word::load(name).data2; }

// The first word of that spelling in the block or the blocks inside it.
bool find_word(const Cell* block, uint32_t symbol, Cell* out) {
    Series* s = memory::series_of(block->data2);
    for (size_t i = 0; i < s->used() / sizeof(Cell); i++) {
        const Cell* c = memory::series_of(block->data2)->cells() + i;
        if (type_of(c) == TYPE_WORD && canonical(c) == symbol) {
            *out = *c;
            return true;
        }
        if (series::any_block(type_of(c)) && find_word(c, symbol, out)) return true;
    }
    return false;
}

// options/profile/types holds the type of the value called.
bool recorded_type(const Cell* value) {
    Cell* options = field(g_state.tools, g_state.options, g_state.options_at);
    if (!options || type_of(options) != TYPE_OBJECT) return false;
    Cell* profile = field(options->data1, g_state.profile, g_state.profile_at);
    if (!profile || type_of(profile) != TYPE_OBJECT) return false;
    Cell* types = field(profile->data1, g_state.types, g_state.types_at);
    return types && type_of(types) == TYPE_TYPESET && typeset::has(types, type_of(value));
}

bool is_function(int type) {
    return type == TYPE_NATIVE || type == TYPE_ACTION || type == TYPE_OP || type == TYPE_FUNCTION ||
           type == TYPE_ROUTINE;
}

// The name a call is recorded under: its word or path; a function value
// called without a name gets a tag of its own, <anonN>, from the counter
// that is never reset.
Cell name_of(const Cell* ref) {
    Cell name = *ref;
    if (is_word(&name)) {
        if (name.data1 != 0 && int32_t(name.data3) >= 0 && type_of(context::get(&name)) != TYPE_UNSET) return name;
        if (name.data2 != words::symbol(words::Word::anon)) return name;
    } else if (!is_function(type_of(&name)) && type_of(&name) != TYPE_NONE) {
        return name;
    }
    Cell* count = context::get(&g_state.counter);
    int32_t n = type_of(count) == TYPE_INTEGER ? cell::get_int(count) + 1 : 1;
    cell::set(count, TYPE_INTEGER, 0, uint32_t(n));
    std::string text = "anon" + std::to_string(n);
    string::make_at(&name, int(text.size()));
    string::append_c_string(&name, text.c_str());
    cell::set_type(&name, TYPE_TAG);
    return name;
}

// The record of a name: found as `find/only/skip profiling :name 3` finds
// it, or appended.
int32_t record_of(Cell name) {
    if (is_word(&name)) {
        auto seen = g_state.by_spelling.find(name.data2);
        if (seen != g_state.by_spelling.end()) return seen->second;
        auto [at, added] = g_state.by_symbol.try_emplace(canonical(&name), int32_t(g_state.records.size()));
        if (added) g_state.records.push_back(Record{name});
        g_state.by_spelling.emplace(name.data2, at->second);
        return at->second;
    }
    for (size_t i = 0; i < g_state.records.size(); i++) {
        Cell kept = g_state.records[i].name;
        if (!is_word(&kept) && compare::compare_value(&kept, &name, compare::COMP_FIND) == 0) return int32_t(i);
    }
    g_state.records.push_back(Record{name});
    return int32_t(g_state.records.size() - 1);
}

// The call named by the ref (a word or path) among the calls in progress,
// from the innermost; the innermost when none is.
size_t closing(const Cell* ref) {
    size_t last = g_state.calls.size() - 1;
    if (!is_word(ref) && type_of(ref) != TYPE_PATH) return last;
    for (size_t i = g_state.calls.size(); i-- > 0;) {
        Cell name = g_state.records[size_t(g_state.calls[i].record)].name, wanted = *ref;
        bool same = is_word(&name) && is_word(&wanted) ? name.data2 == wanted.data2 || canonical(&name) == canonical(&wanted)
                                                       : compare::compare_value(&name, &wanted, compare::COMP_EQUAL) == 0;
        if (same) return i;
    }
    return last;
}

void clear_block(Cell* block) {
    if (!block || !series::any_block(type_of(block))) return;
    block::cut_at(block, int32_t(block->data1) < 0 ? 0 : int32_t(block->data1));
    memory::touch(block);
}

// The records into `profiling`: name, count, time (or the integer 0).
void flush() {
    Cell* kept = field(g_state.tools, g_state.profiling);
    if (!kept || type_of(kept) != TYPE_BLOCK) return;
    Cell profiling = *kept;
    gc::root keep(&profiling);
    clear_block(&profiling);
    for (size_t i = 0; i < g_state.records.size(); i++) {
        Record r = g_state.records[i];
        Cell count, spent;
        cell::set(&count, TYPE_INTEGER, 0, uint32_t(r.count));
        if (r.timed) time::make_at(&spent, double(r.ticks) / 1e9);
        else cell::set(&spent, TYPE_INTEGER, 0, 0);
        block::append_cell(&profiling, &r.name);
        block::append_cell(&profiling, &count);
        block::append_cell(&profiling, &spent);
    }
}

}  // namespace

void note(const Cell* profiler) {
    collector::add_mark_callback(mark_names, "the profiler's names");
    g_state = State{};
    const Cell* body = function::body_of(profiler);
    Cell word;
    if (type_of(body) != TYPE_BLOCK) return;
    g_state.options = symbol_of("options");
    g_state.profile = symbol_of("profile");
    g_state.types = symbol_of("types");
    g_state.profiling = symbol_of("profiling");
    g_state.fun_stk = symbol_of("fun-stk");
    const words::Word events[] = {words::Word::call, words::Word::return_, words::Word::prolog,
                                  words::Word::epilog, words::Word::init};
    for (int k = 0; k < E_END; k++) g_state.spelled[k] = words::symbol(events[k]);
    g_state.spelled[E_END] = words::symbol(words::Sym::end);
    for (int k = 0; k < EVENTS; k++) g_state.events[k] = symbol::resolve(g_state.spelled[k]);
    if (find_word(body, symbol::resolve(g_state.profiling), &word)) g_state.tools = word.data1;
    if (find_word(body, symbol::resolve(symbol_of("anonymous")), &word)) g_state.counter = word;
}

namespace {

void handle(Event event, const Cell* value, const Cell* ref) {
    std::vector<Entry>& calls = g_state.calls;
    switch (event) {
        case E_CALL:
            if (recorded_type(value)) {
                int32_t r = record_of(name_of(ref));
                Record& record = g_state.records[size_t(r)];
                record.count++;
                record.open++;
                calls.push_back(Entry{r, ticks(), -1});
            }
            break;
        case E_PROLOG:
            if (!calls.empty()) calls.back().start = ticks();
            break;
        case E_EPILOG:
            if (!calls.empty()) calls.back().end = ticks();
            break;
        case E_RETURN: {
            if (calls.empty()) break;
            // A call left by a non-local exit sends no return of its own: the
            // named call returning closes those above it along with it.
            size_t from = closing(ref);
            int64_t now = ticks();
            for (size_t i = calls.size(); i-- > from;) {
                Record& record = g_state.records[size_t(calls[i].record)];
                if (--record.open > 0) continue;
                record.ticks += (calls[i].end >= 0 ? calls[i].end : now) - calls[i].start;
                record.timed = true;
            }
            calls.resize(from);
            break;
        }
        case E_INIT:
            g_state.records.clear();
            g_state.by_symbol.clear();
            g_state.by_spelling.clear();
            calls.clear();
            clear_block(field(g_state.tools, g_state.profiling));
            clear_block(field(g_state.tools, g_state.fun_stk));
            break;
        case E_END: flush(); break;
        default: break;
    }
}

bool ready() { return g_state.tools && type_of(&g_state.counter) == TYPE_WORD; }

}  // namespace

bool event(Cell* a) {
    if (!ready() || type_of(a) != TYPE_WORD) return false;
    uint32_t e = canonical(a);
    int k = 0;
    while (k < EVENTS && g_state.events[k] != e) k++;
    handle(Event(k), a + 3, a + 4);
    a[0] = none::g_none;
    return true;
}

void take(uint32_t event, const Cell* value, const Cell* ref) {
    if (!ready()) return;
    Event e = event == interpreter::TRACE_CALL     ? E_CALL
              : event == interpreter::TRACE_RETURN ? E_RETURN
              : event == interpreter::TRACE_PROLOG ? E_PROLOG
              : event == interpreter::TRACE_EPILOG ? E_EPILOG
              : event == interpreter::TRACE_INIT   ? E_INIT
                                                   : EVENTS;
    handle(e, value ? value : &none::g_none, ref ? ref : &none::g_none);
}

}  // namespace zel::profiler
