// The phases of the boot environment and the steps of the run-time between
// their sources.
#include "boot/environment.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "boot/boot_image.h"
#include "boot/system.h"
#include "console/launch.h"
#include "foundation/collector.h"
#include "foundation/datatype.h"
#include "foundation/root.h"
#include "foundation/simple_types.h"
#include "interpreter/fast_path.h"
#include "interpreter/object.h"
#include "interpreter/routine.h"
#include "scalars/handle.h"
#include "terminal/draw.h"
#include "terminal/event.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::boot {

namespace {

bool g_built = false;
std::vector<const char*> g_phases_run;

void set_word(const char* name, const Cell& value) {
    Cell word = word::load(name);
    context::set(&word, &value);
}

// ---- What the run-time does between the sources ------------------------------------------------

void define_intrinsics() {
    routine::define_boot_intrinsic();
    system_setup::define_class_intrinsic();
    fast_path::define_intrinsic();
}

// What the boot makes is nearly all the run-time's own and lives for the
// whole run: a cycle in the middle of it marks some 3 MB only to free a few
// kilobytes, and costs every start a sixth of its instructions. So the boot
// runs uncollected (but when a stress run asks to collect through it), and
// collecting starts at its end.
void start_collector() {
    bool collect = false;
#ifdef ZEL_GC_STRESS
    collect = std::getenv("ZEL_GC_STRESS_BOOT") != nullptr;
#endif
    collector::set_active(collect);
    root::g_word_collect = false;
}

void set_first_values() {
    Cell datatype;
    cell::set(&datatype, TYPE_DATATYPE, TYPE_DATATYPE);
    set_word("datatype!", datatype);
    set_word("none", none::g_none);
    set_word("true", logic::g_true);
    set_word("false", logic::g_false);
}

void set_null_handle() {
    Cell handle;
    handle::make_at(&handle, 0, 0);
    set_word("null-handle", handle);
}

void end_boot() {
    system_setup::check_classes_given();
    routine::end_boot();
    object::restart_class_counter();
    // Paced as a cycle here would pace it, taking all the boot made as live.
    collector::g_pace = collector::pace_for(collector::g_allocated);
    collector::g_allocated = 0;
    collector::set_active(true);
}

// ---- The console's own meanings ------------------------------------------------------------------

// The console's code is bound to the global words like any other, and a
// user at the prompt gives them values of their own (`print: 5`, `case: 1`,
// `find: "x"`): the prompt, the reports and the line editor would then fail
// and the session end. So before each console source runs, its words that
// name something callable, a datatype, a typeset or a constant are bound to
// a context of its own holding what they mean then. Words the source sets
// (its own definitions, its objects' fields) stay as they are.
bool held_value(int type) {
    return types::callable(type) || type == TYPE_DATATYPE || type == TYPE_TYPESET || type == TYPE_LOGIC ||
           type == TYPE_NONE;
}

// Calls visit on every word cell of the block and of the blocks, parens
// and paths inside it. Nothing allocates meanwhile.
template <class Visit>
void walk_words(const Cell* block, Visit& visit) {
    Series* s = memory::series_of(block->data2);
    Cell* c = s->cells();
    int32_t n = int32_t(s->used() / sizeof(Cell));
    for (int32_t i = 0; i < n; i++) {
        int type = type_of(c + i);
        if (types::any_word(type)) visit(c + i);
        else if (types::any_block(type)) walk_words(c + i, visit);
    }
}

// A word read for its value (not set, not quoted) bound to the global context.
bool read_global(const Cell* word) {
    int type = type_of(word);
    return (type == TYPE_WORD || type == TYPE_GET_WORD) && word->data1 == context::g_global &&
           int32_t(word->data3) >= 0;
}

// Words are told apart by their global value's index, which case variants
// of one word share.
void hold_meanings(const Cell& code) {
    enum : int32_t { UNSEEN = -1, SET_HERE = -2, NOT_HELD = -3, HELD = -4 };
    std::vector<int32_t> state(size_t(context::word_count(context::g_global)), UNSEEN);
    std::vector<uint32_t> held;
    std::vector<Cell> words;  // a word of each held, for its symbol
    const Cell* values = context::values_in(context::g_global);
    auto collect = [&](Cell* word) {
        int32_t i = int32_t(word->data3);
        if (word->data1 != context::g_global || i < 0 || size_t(i) >= state.size()) return;
        if (type_of(word) == TYPE_SET_WORD) {
            state[i] = SET_HERE;
        } else if (state[i] == UNSEEN && read_global(word)) {
            state[i] = held_value(type_of(values + i)) ? HELD : NOT_HELD;
            if (state[i] == HELD) {
                held.push_back(uint32_t(i));
                words.push_back(*word);
            }
        }
    };
    walk_words(&code, collect);
    size_t n = 0;
    for (size_t k = 0; k < held.size(); k++)
        if (state[held[k]] == HELD) {
            held[n] = held[k];
            words[n++] = words[k];
        }
    if (n == 0) return;
    held.resize(n);
    Node kept = context::create(int32_t(held.size()), false, false, nullptr, context::KIND_OBJECT);
    gc::root keep(&kept);
    for (size_t k = 0; k < held.size(); k++) {
        Cell value = context::values_in(context::g_global)[held[k]];
        context::add_word(kept, &words[k], &value);
        state[held[k]] = int32_t(k);  // its index in the kept context
    }
    auto bind = [&](Cell* word) {
        if (!read_global(word) || size_t(word->data3) >= state.size() || state[word->data3] < 0) return;
        word->data3 = uint32_t(state[word->data3]);
        word->data1 = kept;
    };
    walk_words(&code, bind);
}

// ---- The phases ---------------------------------------------------------------------------------

constexpr const char* ROUTINES[] = {"boot/library/routines.zel"};
constexpr const char* CONSTANTS[] = {"boot/base/constants.zel"};
constexpr const char* TYPESETS[] = {"boot/base/typesets.zel"};
constexpr const char* COLOURS[] = {"boot/base/colours.zel"};
constexpr const char* BASE_LIBRARY[] = {
    "boot/base/control.zel",      "boot/base/conversions.zel",   "boot/base/series.zel",
    "boot/base/maths.zel",        "boot/base/parse_trace.zel",   "boot/base/files.zel",
    "boot/base/load.zel",         "boot/base/scripts.zel",       "boot/base/thru.zel",
    "boot/library/predicates.zel", "boot/library/aliases.zel",
};
constexpr const char* SYSTEM[] = {"boot/base/system.zel"};
constexpr const char* OPERATORS[] = {"boot/base/operators.zel"};
constexpr const char* CODECS[] = {"boot/base/codecs.zel"};
constexpr const char* LIBRARIES[] = {"boot/library/reactivity.zel", "boot/library/url.zel",
                                     "boot/library/preprocessor.zel", "boot/library/tools.zel",
                                     "boot/library/debugger.zel", "boot/library/profiler.zel"};
constexpr const char* DATA_CODECS[] = {"boot/library/json.zel", "boot/library/csv.zel"};
constexpr const char* VIEW[] = {"view/helpers.zel", "view/faces.zel", "view/events.zel", "view/rich_text.zel",
                                "terminal/tui_helpers.zel", "view/vid.zel", "view/vid_options.zel"};
constexpr const char* EVENT_FUNCTIONS[] = {"view/view.zel", "view/event_functions.zel"};  // the view API first
constexpr const char* TERMINAL[] = {"terminal/event.zel", "terminal/backend.zel"};

const Phase PHASES[] = {
    {"intrinsics", {}, define_intrinsics},
    {"collector", {}, start_collector},
    {"first values", {}, set_first_values},
    {"event type", {}, event::init},  // before the typesets: external! and default! hold it
    {"constants", CONSTANTS, set_null_handle},
    {"typesets", TYPESETS, nullptr, true},
    {"colours", COLOURS, nullptr},
    {"routines", ROUTINES, nullptr},
    {"base library", BASE_LIBRARY, nullptr},
    {"system", SYSTEM, system_setup::complete_object},
    {"operators", OPERATORS, nullptr},
    {"codecs", CODECS, nullptr},
    {"libraries", LIBRARIES, system_setup::set_process_facts},
    {"data codecs", DATA_CODECS, nullptr},
    {"view", VIEW, nullptr},
    {"terminal", TERMINAL, draw::init},  // then DRAW's keywords
    {"event functions", EVENT_FUNCTIONS, nullptr},
    {"console", console::SOURCES, nullptr, false, true},
    {"end of boot", {}, end_boot},
};

}  // namespace

std::span<const Phase> phases() { return PHASES; }

std::vector<const char*> library_sources() {
    std::vector<const char*> sources;
    for (const Phase& phase : PHASES) sources.insert(sources.end(), phase.sources.begin(), phase.sources.end());
    return sources;
}

void build_environment() {
    if (g_built) return;
#ifdef ZEL_GC_STRESS
    std::optional<collector::PauseStress> unstressed;
    if (!std::getenv("ZEL_GC_STRESS_BOOT")) unstressed.emplace();
#endif
    int32_t n = 0;
    for (const Phase& phase : PHASES) {
        for (const char* path : phase.sources) {
            Cell code = boot_image::library_block(n++, path);
            if (phase.records) boot_image::define_records(code);
            else {
                if (phase.held) hold_meanings(code);
                boot_image::run(code);
            }
        }
        if (phase.run) phase.run();
        g_phases_run.push_back(phase.name);
    }
    if (n != boot_image::block_count()) boot_image::fail("more library blocks than sources");
    g_built = true;
}

bool environment_built() { return g_built; }

void forget_environment() {
    g_built = false;
    g_phases_run.clear();
}

std::span<const char* const> phases_run() { return g_phases_run; }

}  // namespace zel::boot
