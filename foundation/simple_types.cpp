// The values of unset!, none! and logic! and the truth tests, which every
// layer produces and reads; their datatypes' handlers are in scalars/.
#include "foundation/simple_types.h"

#include "foundation/raise.h"
#include "foundation/stack.h"

namespace zel::unset {

const Cell g_unset = {TYPE_UNSET, 0, 0, 0};

// Copies unset! into the result slot that stack::arguments() gives.
Cell* box() { return copy_cell(&g_unset, stack::arguments()); }

// A new cell is appended at the block's tail and overwritten with unset!.
Cell* make_in(Cell* block) {
    Cell* c = cell::alloc_tail(block);
    *c = g_unset;
    return c;
}

Cell* push() { return stack::push(&g_unset); }

}  // namespace zel::unset

namespace zel::none {

const Cell g_none = {TYPE_NONE, 0, 0, 0};

Cell* box() { return copy_cell(&g_none, stack::arguments()); }

Cell* make_in(Cell* block) {
    Cell* c = cell::alloc_tail(block);
    *c = g_none;
    return c;
}

Cell* push() { return stack::push(&g_none); }

}  // namespace zel::none

namespace zel::logic {

// logic! keeps its flag in data1, 1 for true and 0 for false; is_false tests only data1 == 0.
const Cell g_true = {TYPE_LOGIC, 1, 0, 0};
const Cell g_false = {TYPE_LOGIC, 0, 0, 0};

Cell* box(bool flag) {
    Cell* c = stack::arguments();
    set(c, flag);
    return c;
}

Cell* make_in(Cell* block, bool flag) {
    Cell* c = cell::alloc_tail(block);
    set(c, flag);
    return c;
}

Cell* push(bool flag) {
    Cell* c = stack::push_new();
    set(c, flag);
    return c;
}

// An unset! result counts as true here, since only none! and logic! false are false.
bool false_q() { return is_false(stack::arguments()); }

bool true_checked() {
    Cell* c = stack::arguments();
    // unset! in the result slot raises script no-return instead of passing as true.
    if (type_of(c) == TYPE_UNSET) fire(ERR_script_no_return);
    return !is_false(c);
}

// On an empty stack get_top returns the bottom cell, so both tests then read that cell.
bool top_true() { return !is_false(stack::get_top()); }
bool top_false() { return is_false(stack::get_top()); }

bool truth(const Cell* value, bool unset_check, const Cell* word) {
    // Without unset_check an unset! value is true; with it, `word` goes to the error as its first
    // argument.
    if (unset_check && type_of(value) == TYPE_UNSET) fire(ERR_script_no_value, word);
    return !is_false(value);
}

}  // namespace zel::logic
