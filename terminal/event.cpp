// event!: the tables of event types, flag words and special keys, the
// dispatcher's table of live records, the fields, the action handlers and
// the registration, then the routines of the back-end's script half.
#include "terminal/event.h"

#include <cmath>
#include <cstring>

#include "foundation/collector.h"
#include "foundation/compare.h"
#include "foundation/datatype.h"
#include "foundation/memory.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/routine.h"
#include "scalars/char.h"
#include "scalars/float.h"
#include "scalars/integer.h"
#include "scalars/pair.h"
#include "scalars/point.h"
#include "series/block.h"
#include "series/cell_text.h"
#include "series/path.h"
#include "terminal/widgets.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::event {

// ---- Tables --------------------------------------------------------------------------------

const char* const TYPE_WORDS[TYPE_COUNT] = {
    "down",      "up",      "mid-down", "mid-up", "alt-down",  "alt-up",   "aux-down", "aux-up",
    "click",     "dbl-click", "wheel",  "over",   "key",       "key-down", "key-up",   "ime",
    "focus",     "unfocus", "enter",    "zoom",   "pan",       "rotate",   "two-tap",  "press-tap",
    "select",    "change",  "menu",     "close",  "move",      "resize",   "moving",   "resizing",
    "time",      "drawing", "scroll",   "minimize", "maximize", "restore",
};

// Looked up by code when an event's key is special; the codes are all negative, so they never meet
// a character code, which key_of_code only accepts from 0 up.
const SpecialKey SPECIAL_KEYS[SPECIAL_KEY_COUNT] = {
    {-20, "up"},  {-21, "down"}, {-22, "right"}, {-23, "left"}, {-24, "end"},  {-25, "home"},
    {-26, "insert"}, {-27, "delete"}, {-28, "page-up"}, {-29, "page-down"},
    {-31, "F1"},  {-32, "F2"},  {-33, "F3"},  {-34, "F4"},  {-35, "F5"},  {-36, "F6"},
    {-37, "F7"},  {-38, "F8"},  {-39, "F9"},  {-40, "F10"}, {-41, "F11"}, {-42, "F12"},
};

namespace {

// A flag bit and its word; the same bit is found from the word and the word from the bit.
struct FlagWord {
    uint32_t bit;
    const char* word;
};
// In the order a flag word is looked up.
constexpr FlagWord FLAG_WORDS[] = {
    {FLAG_CONTROL, "control"}, {FLAG_SHIFT, "shift"},       {FLAG_ALT, "alt"},
    {FLAG_COMMAND, "command"}, {FLAG_AWAY, "away"},         {FLAG_DOWN, "down"},
    {FLAG_MID_DOWN, "mid-down"}, {FLAG_ALT_DOWN, "alt-down"}, {FLAG_AUX_DOWN, "aux-down"},
};
// Nine entries; g_flag_symbols is sized from this count, so the two stay the same length.
constexpr int FLAG_WORD_COUNT = sizeof FLAG_WORDS / sizeof FLAG_WORDS[0];

// The order of a `flags` block (command is never listed); the first seven
// are also what the fields away? to shift? test, in field order.
constexpr uint32_t LISTED_FLAGS[] = {FLAG_AWAY,    FLAG_DOWN,    FLAG_MID_DOWN, FLAG_ALT_DOWN,
                                     FLAG_AUX_DOWN, FLAG_CONTROL, FLAG_SHIFT,    FLAG_ALT};

// Field numbers start at 1 so that 0 means "no field", and field n's word is FIELD_WORDS[n - 1];
// F_AWAY_Q to F_SHIFT_Q (8 to 14) map in order onto LISTED_FLAGS[0] to [6].
enum Field : int {
    F_TYPE = 1, F_FACE, F_WINDOW, F_OFFSET, F_KEY, F_PICKED, F_FLAGS, F_AWAY_Q, F_DOWN_Q,
    F_MID_DOWN_Q, F_ALT_DOWN_Q, F_AUX_DOWN_Q, F_CTRL_Q, F_SHIFT_Q, F_ORIENTATION,
};
constexpr int FIELD_COUNT = 15;
constexpr const char* FIELD_WORDS[FIELD_COUNT] = {
    "type",     "face",      "window",    "offset",    "key",   "picked",  "flags", "away?",
    "down?",    "mid-down?", "alt-down?", "aux-down?", "ctrl?", "shift?",  "orientation",
};

// The cells of a made event's block.
enum BlockCell : int { B_FACE, B_WINDOW, B_OFFSET, B_PICKED, BLOCK_CELLS };

// The symbols of the tables' words, made at init (symbol ids change with
// each start of the run-time).
uint32_t g_type_symbols[TYPE_COUNT];
uint32_t g_flag_symbols[FLAG_WORD_COUNT];
uint32_t g_key_symbols[SPECIAL_KEY_COUNT];
uint32_t g_field_symbols[FIELD_COUNT];

// N is taken from both arrays, so a table and its names must have the same length or the call does
// not compile.
template <int N>
void make_symbols(uint32_t (&symbols)[N], const char* const (&names)[N]) {
    for (int i = 0; i < N; i++) symbols[i] = symbol::make(names[i]);
}

void make_table_symbols() {
    make_symbols(g_type_symbols, TYPE_WORDS);
    make_symbols(g_field_symbols, FIELD_WORDS);
    for (int i = 0; i < FLAG_WORD_COUNT; i++) g_flag_symbols[i] = symbol::make(FLAG_WORDS[i].word);
    for (int i = 0; i < SPECIAL_KEY_COUNT; i++) g_key_symbols[i] = symbol::make(SPECIAL_KEYS[i].word);
}

// The position of the word's symbol in the table (any spelling), or -1.
template <int N>
int find_symbol(const uint32_t (&symbols)[N], const Cell* word) {
    // A non-word never matches, so callers get -1 (or field 0) rather than a read of its data2.
    if (!word::any_word_type_q(type_of(word))) return -1;
    // Both sides are resolved to the canonical symbol, so "Down", "DOWN" and "down" all find entry
    // 1.
    uint32_t wanted = symbol::resolve(word->data2);
    for (int i = 0; i < N; i++)
        if (symbol::resolve(symbols[i]) == wanted) return i;
    return -1;
}

// The type number of a type word; not-event-type, naming the word, for any
// other word.
uint32_t type_number(const Cell* word) {
    int i = find_symbol(g_type_symbols, word);
    if (i < 0) {
        // The copy is retyped as a plain word so the error names it the same way whether it came
        // as foo, 'foo or foo:.
        Cell named = *word;
        cell::set_type(&named, TYPE_WORD);
        fire(ERR_script_not_event_type, &named);
    }
    // Type numbers are table positions plus one: "down" is 1, "over" is 12.
    return uint32_t(i + 1);
}

uint32_t flag_bit(const Cell* word) {
    int i = find_symbol(g_flag_symbols, word);
    // An unknown flag word gives bit 0, so OR-ing it into a spec's flags changes nothing.
    return i < 0 ? 0 : FLAG_WORDS[i].bit;
}

// Gives symbol 0 for a bit that is not in FLAG_WORDS.
uint32_t flag_symbol(uint32_t bit) {
    for (int i = 0; i < FLAG_WORD_COUNT; i++)
        if (FLAG_WORDS[i].bit == bit) return g_flag_symbols[i];
    return 0;
}

// The field a pick index or path word names (1 to 15), or 0.
int field_of_word(const Cell* word) { return find_symbol(g_field_symbols, word) + 1; }

// ---- The dispatcher's table ----------------------------------------------------------------

constexpr uint32_t SLOT_BITS = 8;
// 256 slots, so at most 256 dispatches can be live at once, nested or not.
constexpr uint32_t SLOTS = 1u << SLOT_BITS;
// Generations use the 24 bits left above the slot index and run from 1 to 2^24 - 1.
constexpr uint32_t GENERATION_LIMIT = 1u << (32 - SLOT_BITS);

struct Slot {
    GuiEvent record;
    uint32_t generation = 1;  // never 0: a zeroed cell names no live record
    bool live = false;
};
// Shared by Dispatch, which fills and frees slots, and live_record, which reads them through event
// cells.
Slot g_slots[SLOTS];

// Wraps back to 1 rather than 0, keeping generation 0 out of use.
uint32_t next_generation(uint32_t g) { return g + 1 < GENERATION_LIMIT ? g + 1 : 1; }

// The record a back-end event names, while its dispatch lives.
const GuiEvent* live_record(const Cell* event) {
    if (event->header & FLAG_EVENT_BLOCK) return nullptr;
    // data2 holds the generation shifted above the slot: slot 3 in generation 5 is 5 * 256 + 3 =
    // 1283, and 1283 & 255 gives 3 while 1283 >> 8 gives 5.
    const Slot& s = g_slots[event->data2 & (SLOTS - 1)];
    // Once the dispatch ends, its slot's generation has moved on, so an event cell kept after it
    // resolves to null and its fields read as none.
    return s.live && s.generation == event->data2 >> SLOT_BITS ? &s.record : nullptr;
}

// ---- Fields --------------------------------------------------------------------------------

Cell* none_at(Cell* out) { return cell::set(out, TYPE_NONE), out; }

// A made event's block cell, or null when it has no block.
const Cell* block_cell(const Cell* event, int i) {
    // data2 of 0 marks a made event whose spec set no face, window, offset or picked.
    if (!(event->header & FLAG_EVENT_BLOCK) || !event->data2) return nullptr;
    Series* s = memory::series_of(event->data2);
    // The cells are read from the series start, and a series shorter than four cells gives no
    // field.
    if (s->used() / sizeof(Cell) < size_t(BLOCK_CELLS)) return nullptr;
    return s->cells() + i;
}

// A coordinate as an integer, truncated toward zero (saturating).
int32_t whole(float v) {
    // For example 3.9 gives 3, -3.9 gives -3, NaN gives 0 and 1e10 gives INT32_MAX.
    if (std::isnan(v)) return 0;
    if (!cell::fits_int32(v)) return v < 0 ? INT32_MIN : INT32_MAX;
    return int32_t(v);
}

Cell* key_of_code(Cell* out, int32_t code, bool special) {
    if (special) {
        for (int i = 0; i < SPECIAL_KEY_COUNT; i++)
            if (SPECIAL_KEYS[i].code == code) return word::make_at(g_key_symbols[i], out);
        return none_at(out);
    }
    // Codes outside the Unicode range give none instead of a char.
    if (code < 0 || code > 0x10FFFF) return none_at(out);
    return char_::make_at(out, uint32_t(code));
}

// The fields read from the record (face, offset, key, picked).
Cell* record_field(Cell* out, const Cell* event, int n) {
    const GuiEvent* r = live_record(event);
    if (!r) return none_at(out);
    switch (n) {
        case F_FACE:
            // Without a widgets module the NO_WIDGETS hook answers none here too.
            if (r->widget) g_widgets.face_of(r->widget, out);
            else none_at(out);
            return out;
        case F_OFFSET: return pair::make_at(out, whole(r->x), whole(r->y));
        case F_KEY: return key_of_code(out, r->code, event->data3 & FLAG_SPECIAL_KEY);
        default:
            // For a wheel event the picked field is the record's delta as a float; for every other
            // type it is the record's code as an integer.
            if (event->data1 == EVT_WHEEL) return float_::make_at(out, double(r->delta));
            return integer::make_at(out, r->code);
    }
}

Cell* made_field(Cell* out, const Cell* event, int n) {
    // Maps the four block fields onto their block cells; any other n would read the picked cell,
    // so only those four reach here.
    int i = n == F_FACE ? B_FACE : n == F_WINDOW ? B_WINDOW : n == F_OFFSET ? B_OFFSET : B_PICKED;
    if (const Cell* c = block_cell(event, i)) return copy_cell(c, out);
    // With no block, the offset and picked fields still read 0x0 and 0, matching the defaults make
    // puts in the block.
    if (n == F_OFFSET) return pair::make_at(out, 0, 0);
    if (n == F_PICKED) return integer::make_at(out, 0);
    return none_at(out);
}

Cell* flags_block(Cell* out, uint32_t flags) {
    // Room for all eight listed flags; only the set ones are appended, in LISTED_FLAGS order.
    block::make_at(out, int(sizeof LISTED_FLAGS / sizeof LISTED_FLAGS[0]));
    for (uint32_t bit : LISTED_FLAGS)
        if (flags & bit) word::make_in(flag_symbol(bit), out);
    return out;
}

}  // namespace

Cell* field_at(Cell* out, const Cell* event, int n) {
    // pick writes a field over the event cell it reads, so the event is copied before `out`
    // changes.
    Cell e = *event;  // `out` may be the event's own cell
    bool made = e.header & FLAG_EVENT_BLOCK;
    none_at(out);  // no header flag of what `out` held may stay (some makers keep them)
    switch (n) {
        case F_TYPE:
            // A made event with no type: word has type 0 and reads as none.
            if (e.data1 < 1 || e.data1 > uint32_t(TYPE_COUNT)) return none_at(out);
            return word::make_at(g_type_symbols[e.data1 - 1], out);
        case F_WINDOW:
            return made ? made_field(out, &e, n) : none_at(out);
        case F_FACE: case F_OFFSET: case F_PICKED:
            return made ? made_field(out, &e, n) : record_field(out, &e, n);
        case F_KEY:
            if (!made) return record_field(out, &e, n);
            // A made event keeps its key character in the low KEY_MASK bits of data3, beside the
            // flag bits; 0 there means no key.
            if (!(e.data3 & KEY_MASK)) return none_at(out);
            return char_::make_at(out, e.data3 & KEY_MASK);
        case F_FLAGS: return flags_block(out, e.data3);
        case F_ORIENTATION: return none_at(out);
        default:
            // ctrl? is field 13, so it tests LISTED_FLAGS[5], FLAG_CONTROL.
            logic::set(out, (e.data3 & LISTED_FLAGS[n - F_AWAY_Q]) != 0);
            return out;
    }
}

// A facet given as one word matches only that word; a block matches if any word or lit-word in it
// has the flag's symbol, in any letter case.
bool find_flag(const Cell* facet, const Cell* flag) {
    uint32_t wanted = symbol::resolve(flag->data2);
    if (type_of(facet) == TYPE_WORD) return symbol::resolve(facet->data2) == wanted;
    if (type_of(facet) != TYPE_BLOCK) return false;
    Cell b = *facet;
    for (int i = 0, n = block::length_q(&b); i < n; i++) {
        const Cell* c = block::head(&b) + i;
        if ((type_of(c) == TYPE_WORD || type_of(c) == TYPE_LIT_WORD) && symbol::resolve(c->data2) == wanted)
            return true;
    }
    return false;
}

// ---- Dispatch ------------------------------------------------------------------------------

Dispatch::Dispatch(uint32_t type, uint32_t flags, const GuiEvent& record) : type_(type), flags_(flags) {
    // A linear search for the first free slot; all 256 live fires the internal-limit error.
    uint32_t i = 0;
    while (i < SLOTS && g_slots[i].live) i++;
    if (i == SLOTS) fire(ERR_internal_limit_hit);
    g_slots[i].record = record;
    g_slots[i].live = true;
    slot_ = i;
    // The generation is held by the Dispatch so that make_at can name this exact use of the slot.
    generation_ = g_slots[i].generation;
}

// Clearing the record and stepping the generation here makes every event cell handed out during
// the dispatch stale the moment it ends.
Dispatch::~Dispatch() {
    Slot& s = g_slots[slot_];
    s.live = false;
    s.record = GuiEvent{};
    s.generation = next_generation(s.generation);
}

Cell* Dispatch::make_at(Cell* out) const {
    // flags_ goes in data3, so the flag fields and a special-key bit read from there for both made
    // and dispatched events.
    cell::set(out, TYPE_EVENT, type_, generation_ << SLOT_BITS | slot_, flags_);
    return out;
}

// ---- Widgets -------------------------------------------------------------------------------

const WidgetHooks NO_WIDGETS = {
    [](const gui::Widget*, Cell* out) { cell::set(out, TYPE_NONE); },
    [](const Cell*) { return false; },
    [](const Cell*) { return int32_t(0); },
    [](const Cell*, const Cell*) {},
};
WidgetHooks g_widgets = NO_WIDGETS;

namespace {

// ---- Making --------------------------------------------------------------------------------

// What a spec block sets, gathered before the block is made.
struct Spec {
    // The type and the key and flag bits go into the event cell itself; the four cells go into a
    // block only if one of them is given.
    uint32_t type = 0, flags = 0;
    Cell cells[BLOCK_CELLS]{};
    bool has_block = false;
};

// A bound word or get-word stands for its value.
Cell value_of(const Cell* value) {
    int t = type_of(value);
    if ((t == TYPE_WORD || t == TYPE_GET_WORD) && value->data1) return *context::get(value);
    return *value;
}

void take_pair(Spec& s, const Cell* key, const Cell* raw) {
    // Only set-word keys name fields, so a pair such as offset 2x3 is skipped.
    int field = type_of(key) == TYPE_SET_WORD ? field_of_word(key) : 0;
    if (field == F_TYPE) {
        // The type value is taken as written, not evaluated, and must be a word or lit-word.
        if (type_of(raw) == TYPE_WORD || type_of(raw) == TYPE_LIT_WORD) s.type = type_number(raw);
        return;
    }
    Cell v = value_of(raw);
    int t = type_of(&v);
    auto keep = [&](int i) {
        s.cells[i] = v;
        s.has_block = true;
    };
    switch (field) {
        case F_FACE: if (t == TYPE_OBJECT) keep(B_FACE); break;
        case F_WINDOW: if (t == TYPE_OBJECT) keep(B_WINDOW); break;
        // An offset may be a pair or a point; any other type leaves the default 0x0.
        case F_OFFSET: if (t == TYPE_PAIR || t == TYPE_POINT2D) keep(B_OFFSET); break;
        case F_PICKED: if (t == TYPE_INTEGER) keep(B_PICKED); break;
        case F_KEY: if (t == TYPE_CHAR) s.flags |= v.data2 & KEY_MASK; break;
        case F_FLAGS:
            if (t == TYPE_BLOCK)
                for (int i = 0, n = block::length_q(&v); i < n; i++) {
                    const Cell* c = block::head(&v) + i;
                    // Only word entries count, and unknown flag words add nothing.
                    if (type_of(c) == TYPE_WORD) s.flags |= flag_bit(c);
                }
            break;
        default: break;
    }
}

Cell* make(Cell* proto, Cell* spec, int) {
    Spec s;
    none_at(&s.cells[B_FACE]);
    none_at(&s.cells[B_WINDOW]);
    pair::make_at(&s.cells[B_OFFSET], 0, 0);
    integer::make_at(&s.cells[B_PICKED], 0);
    if (type_of(spec) == TYPE_BLOCK) {
        Cell b = *spec;
        // Pairs are read two at a time from the block's position; a trailing key without a value
        // is ignored.
        for (int i = 0, n = block::length_q(&b); i + 1 < n; i += 2)
            take_pair(s, block::head(&b) + i, block::head(&b) + i + 1);
    }
    Cell made;
    cell::set(&made, TYPE_NONE);
    if (s.has_block) {
        // The face and window are held by nothing else the collector sees
        // once the spec's words change; the new block's allocation may collect.
        gc::root keep(s.cells, BLOCK_CELLS);
        block::make_at(&made, BLOCK_CELLS);
        for (const Cell& c : s.cells) block::append_cell(&made, &c);
    }
    // Without a block, data2 stays 0, which block_cell reads as no block.
    cell::set(proto, TYPE_EVENT, s.type, s.has_block ? made.data2 : 0, s.flags);
    // The block flag is added after cell::set, and marks the event as made by script, so its
    // fields come from the block rather than a live dispatch.
    proto->header |= FLAG_EVENT_BLOCK;
    return proto;
}

// ---- Text and comparison -------------------------------------------------------------------

int form(Cell*, Cell* buffer, int part) { return cell_text::mold_literal(buffer, "event", false, part); }

// Molding an event gives the same text as forming it, whatever the options.
int mold(Cell* value, Cell* buffer, bool, bool, bool, int part, int) { return form(value, buffer, part); }

// Any two events are equal; none comes before another.
int compare(Cell*, Cell* value2, int op) {
    // -2 is returned for a non-event operand and for every operation not listed; the listed ones
    // all answer 0.
    if (type_of(value2) != TYPE_EVENT) return -2;
    switch (op) {
        case compare::COMP_EQUAL: case compare::COMP_NOT_EQUAL: case compare::COMP_STRICT_EQUAL:
        case compare::COMP_SORT: case compare::COMP_CASE_SORT: case compare::COMP_SAME:
        case compare::COMP_FIND:
            return 0;
        default: return -2;
    }
}

// ---- Paths and pick ------------------------------------------------------------------------

// e/offset reads a field; e/type: 'over is the one field that can be set.
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* owner, Cell* prev, int index, bool,
                bool, bool) {
    int field = type_of(element) == TYPE_WORD ? field_of_word(element) : 0;
    if (value) {
        // Only e/type can be set, and only to a word, which must name an event type.
        if (field != F_TYPE || type_of(value) != TYPE_WORD) fire(ERR_script_bad_path_set, path, element);
        parent->data1 = type_number(value);
        // The changed type is written back through the path into the owner holding the event cell.
        path::g_store_back.store(parent, path, owner, prev, index);
        return value;
    }
    if (!field) fire(ERR_script_invalid_path, path, element);
    // The field is built in one static cell, so each path read overwrites the previous result.
    static Cell got;
    return field_at(&got, parent, field);
}

Cell* pick(Cell* event, int, Cell* index) {
    int field = 0;
    if (type_of(index) == TYPE_INTEGER) {
        int32_t n = integer::get(index);
        // Integer picks must be 1 to 15, the field numbers.
        if (n < 1 || n > FIELD_COUNT) fire(ERR_script_out_of_range, index);
        field = n;
    } else if (type_of(index) == TYPE_WORD) {
        field = field_of_word(index);
        if (!field) fire(ERR_script_cannot_use, index, event);
    } else {
        fire(ERR_script_out_of_range, index);
    }
    // The result replaces the event cell itself, which field_at copies before writing.
    return field_at(event, event, field);
}

// ---- Routines ------------------------------------------------------------------------------

using routine::MachineValue;

// Answers 1 or 0, as a logic result.
MachineValue event_q(const MachineValue* a) { return MachineValue{.integer = type_of(a[0].cell) == TYPE_EVENT}; }

// The terminal has no operating-system event queue to post to.
MachineValue send_event_os(const MachineValue*) { return MachineValue{.integer = 0}; }

MachineValue find_flag_q(const MachineValue* a) { return MachineValue{.integer = find_flag(a[0].cell, a[1].cell)}; }

MachineValue focused_q(const MachineValue* a) { return MachineValue{.integer = g_widgets.has_focus(a[0].cell)}; }

MachineValue widget_data(const MachineValue* a) { return MachineValue{.integer = g_widgets.data_of(a[0].cell)}; }

MachineValue set_face_ui(const MachineValue* a) {
    g_widgets.set_ui(a[0].cell, a[1].cell);
    // Answers its first argument, the face, as its own result.
    return MachineValue{.cell = a[0].cell};
}

}  // namespace

void init() {
    // Symbols are remade at each init, since ids change with each start of the run-time.
    make_table_symbols();
    // The event! type is registered once, even if init runs again; the routines below are
    // registered on every call.
    if (!datatype::registered(TYPE_EVENT)) {
        datatype::TypeRecord r(TYPE_EVENT, 0, "event!");
        r.set<ACT_MAKE>(make).set<ACT_FORM>(form).set<ACT_MOLD>(mold);
        r.set<ACT_EVAL_PATH>(eval_path).set<ACT_COMPARE>(compare).set<ACT_PICK>(pick);
        datatype::register_type(r);
        datatype::init_name_symbols(words::make_type_name_symbol);
    }
    routine::register_code("event?", event_q, routine::RESULT_LOGIC, true);
    routine::register_code("send-event-os", send_event_os, routine::RESULT_LOGIC, true);
    routine::register_code("find-flag?", find_flag_q, routine::RESULT_LOGIC, true);
    routine::register_code("focused?", focused_q, routine::RESULT_LOGIC, true);
    routine::register_code("widget-data", widget_data, routine::RESULT_INTEGER, true);
    routine::register_code("set-face-ui", set_face_ui, routine::RESULT_OWN, true);
    // The widgets answer the three routines above and the face of an event.
    gui::init();
}

}  // namespace zel::event
