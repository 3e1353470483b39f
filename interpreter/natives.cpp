// The natives table, its start-up, and the natives of the evaluator's own
// families: comparison (25-33) and the fast exits break, continue, exit and
// return (77-80). Relies on the comparison service, the kinds of series
// (same?) and the exits.
#include "interpreter/natives.h"

#include "foundation/compare.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "interpreter/dispatch.h"
#include "interpreter/eval.h"
#include "series/series.h"

namespace zel::natives {

// natives.zel gives the numbers: one native to each, 1 to USED_SLOTS in
// order (zel-native-glue checks the order and counts them).

const char* const NAMES[COUNT + 1] = {
    nullptr,
#define ZEL_NATIVE_NAME(name, word, number) word,
    ZEL_NATIVES(ZEL_NATIVE_NAME)
#undef ZEL_NATIVE_NAME
};

// Sized TABLE_SLOTS + 1 so that a native's number indexes it directly; index 0 is never filled by
// init.
Entry g_table[native::TABLE_SLOTS + 1];

Exit not_built(bool, const int32_t*) { fire(ERR_internal_not_done); }

// No range check: `number` is one of the Native values, which natives.zel numbers from 1 to
// USED_SLOTS.
void set(Native number, Entry entry) { g_table[int(number)] = entry; }

namespace {

// ---- Comparison ------------------------------------------------------------------------------

// The comparison natives share one entry, which reads equal?'s slots.
static_assert(slot::equal_q::value2 == slot::not_equal_q::value2 &&
              slot::equal_q::value2 == slot::strict_equal_q::value2 &&
              slot::equal_q::value2 == slot::lesser_q::value2 &&
              slot::equal_q::value2 == slot::greater_q::value2 &&
              slot::equal_q::value2 == slot::lesser_or_equal_q::value2 &&
              slot::equal_q::value2 == slot::greater_or_equal_q::value2);

// OP is fixed per entry at compile time. The static_assert above lets every comparison native read
// its arguments from equal?'s slots inside compare_args.
template <int OP>
Exit compare_native(bool, const int32_t*) {
    dispatch::compare_args(OP);
    return Exit{};
}

// The result goes to the first argument cell, so it replaces value1.
Exit same_q(bool, const int32_t*) {
    logic::set(result_cell(), same_value_q(arg(slot::same_q::value1), arg(slot::same_q::value2)));
    return Exit{};
}

Exit not_(bool, const int32_t*) {
    logic::set(result_cell(), logic::is_false(arg(slot::not_::value)));
    return Exit{};
}

// ---- The fast exits --------------------------------------------------------------------------

Exit break_(bool, const int32_t* refinements) { return exits::start_break(has(refinements, slot::break_::return_), false); }
// continue shares start_break with break, setting its second flag. exit and return share
// start_return and differ in its first flag.
Exit continue_(bool, const int32_t*) { return exits::start_break(false, true); }
Exit exit_(bool, const int32_t*) { return exits::start_return(false, false); }
Exit return_(bool, const int32_t*) { return exits::start_return(true, false); }

// Each family of natives that exists registers its entries here.
void register_own() {
    set(Native::equal_q, compare_native<compare::COMP_EQUAL>);
    set(Native::not_equal_q, compare_native<compare::COMP_NOT_EQUAL>);
    set(Native::strict_equal_q, compare_native<compare::COMP_STRICT_EQUAL>);
    set(Native::lesser_q, compare_native<compare::COMP_LESSER>);
    set(Native::greater_q, compare_native<compare::COMP_GREATER>);
    set(Native::lesser_or_equal_q, compare_native<compare::COMP_LESSER_EQUAL>);
    set(Native::greater_or_equal_q, compare_native<compare::COMP_GREATER_EQUAL>);
    set(Native::same_q, same_q);
    set(Native::not_, not_);
    set(Native::break_, break_);
    set(Native::continue_, continue_);
    set(Native::exit_, exit_);
    set(Native::return_, return_);
}

// init calls these in this order. Any number registered by two families keeps the entry of the
// later one.
void (*const g_families[])() = {register_own,        register_conditionals, register_loops,
                                     register_exceptions, register_evaluation,  register_definition,
                                     register_output,     register_values,
                                     register_memory,     register_encoding,     register_sets,
                                     register_maths};

}  // namespace

// Values of different types are never the same. For series, the same node (data2) at the same
// position (data1) is required.
bool same_value_q(const Cell* a, const Cell* b) {
    int t = type_of(a);
    if (t != type_of(b)) return false;
    if (series::series_type(t)) return a->data1 == b->data1 && a->data2 == b->data2;
    switch (t) {
        case TYPE_DATATYPE: case TYPE_LOGIC: case TYPE_OBJECT:
            return a->data1 == b->data1;
        case TYPE_CHAR: case TYPE_INTEGER: case TYPE_BITSET:
            return a->data2 == b->data2;
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_PAIR: case TYPE_TIME:
            return a->data2 == b->data2 && a->data3 == b->data3;
        case TYPE_NONE: case TYPE_UNSET:
            return true;
        case TYPE_TUPLE: case TYPE_MONEY: {
            Cell x = *a, y = *b;
            // Tuples and money are decided by the comparison service with COMP_SAME, on copies,
            // since compare_value takes writable cells.
            return compare::compare_value(&x, &y, compare::COMP_SAME) == 0;
        }
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_POINT2D:
            return a->data1 == b->data1 && a->data2 == b->data2;
        case TYPE_OP:
            // For ops, the number in data1 is left out: the spec node and the more node decide.
            return a->data2 == b->data2 && a->data3 == b->data3;
        default:
            return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3;
    }
}

// Slots above COUNT stay null. Only 1 to COUNT get not_built until a family sets them.
void init() {
    for (Entry& e : g_table) e = nullptr;
    for (int n = 1; n <= COUNT; n++) g_table[n] = not_built;
    for (auto family : g_families) family();
}

}  // namespace zel::natives

namespace zel::interpreter {

// Reads switch's value and cases arguments. A block! key finds nothing and gives none. The walk
// starts at the cases' position, a negative one counting as 0. With `push` every cell is a
// candidate; otherwise every second one is, as in key/value pairs.
Cell* select_key(bool push, bool to_block) {
    Cell key = *natives::arg(slot::switch_::value);
    Cell block = *natives::arg(slot::switch_::cases);
    Cell result = none::g_none;
    if (type_of(&key) != TYPE_BLOCK) {
        int32_t tail = int32_t(memory::series_of(block.data2)->used() / sizeof(Cell));
        int32_t step = push ? 1 : 2;
        for (int32_t i = int32_t(block.data1) < 0 ? 0 : int32_t(block.data1); i < tail; i += step) {
            Cell candidate = memory::series_of(block.data2)->cells()[i];
            // The types must match before comparing, so an integer! key passes over a float! of
            // the same value.
            if (type_of(&candidate) != type_of(&key)) continue;
            if (!compare::compare(&key, &candidate, compare::COMP_EQUAL)) continue;
            // The comparison may run code: the buffer is read again.
            Series* s = memory::series_of(block.data2);
            tail = int32_t(s->used() / sizeof(Cell));
            if (to_block) {
                // Gives the first block after the match: switch 2 [1 2 [a] 3 [b]] matches 2 at
                // index 1 and gives [a] at index 2.
                for (int32_t j = i + 1; j < tail; j++)
                    if (type_of(s->cells() + j) == TYPE_BLOCK) {
                        result = s->cells()[j];
                        break;
                    }
            } else {
                // Gives the cell after the match, or the matched cell itself when it is the last
                // one.
                result = i + 1 < tail ? s->cells()[i + 1] : s->cells()[i];
            }
            break;
        }
    }
    // With `push` the result is pushed onto the stack; otherwise it overwrites the stack's last
    // cell.
    if (push) return stack::push(&result);
    return stack::set_last(&result);
}

}  // namespace zel::interpreter
