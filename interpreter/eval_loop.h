// Inside the evaluator: what the block loop (eval_loop.cpp), its entries
// (eval.cpp) and the calls (call.cpp) share. Not for other modules: they go
// through eval.h.
//
// Relies on: the stacks and frames, the natives table.
#pragma once

#include <cstdint>

#include "foundation/cell.h"
#include "foundation/frames.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/eval.h"
#include "interpreter/eval_shortcut.h"
#include "interpreter/trace.h"
#include "foundation/simple_types.h"

namespace zel::interpreter {

// ---- Evaluation runs without a frame record ------------------------------------------------

// The start of an evaluation run without a frame record: its result base is
// the top; answers the caller's base, which end_unframed puts back. An exit
// or an error leaving it has placed the stacks already (frames keep their
// own bases).
inline Cell* begin_unframed() {
    Cell* caller_base = stack::g_arguments;
    if (stack::g_top >= stack::g_end) [[unlikely]]
        stack::overflow();
    stack::g_arguments = stack::g_top;
    return caller_base;
}

// The end of an evaluation run without a frame record from `caller_base`:
// its value, in the result cell of its own base, stays pushed there or
// (chain) goes to the caller's result cell.
inline void end_unframed(Cell* caller_base, bool chain) {
    Cell* result = stack::g_arguments;
    stack::g_top = result + 1;
    stack::g_arguments = caller_base;
    if (chain) copy_cell(result, caller_base);
}

// The value goes to the result cell (sub clear) or is pushed.
inline void place(const Cell* value, bool sub) {
    if (sub) stack::push(value);
    else stack::set_last_only(value);
}

inline int32_t block_tail(const Cell* block) {
    return int32_t(memory::series_of(block->data2)->used() / sizeof(Cell));
}

// ---- From the calls (call.cpp) -------------------------------------------------------------

// More refinements than any native or action has; functions with more than
// this many can still be called, their refinements beyond it only through
// ordinary calls.
constexpr int MAX_SLOTS = 16;

// Runs a native's or action's entry routine on the call's cells.
Exit run_entry(const Cell* callable, const int32_t* slots);
// Raises script expect-arg for the call's argument `index` holding `value`.
[[noreturn]] void expect_arg(const Cell* name, const Cell* value, const Cell* callable, int index);
// Raises script no-arg for the call's argument `index`.
[[noreturn]] void no_arg(const Cell* name, const Cell* callable, int index);
// The prolog or epilog event of a traced body.
void trace_body(uint32_t event, const Cell* body, const Cell* function, const Cell* name);
// The open event of a call (only while tracing), its code `code` (null:
// none).
void trace_open(const Cell* code, int32_t position, const Cell* callable, const Cell* name, bool infix);
// The cache index of the refinement of the callable (its cache `more`)
// that a path element names, spelled as in the spec or, failing that, in
// another case; raises script no-refine naming the call.
int32_t find_refinement(Node more, const Cell* element, const Cell* name);
// The common case of a function's path refinements: words spelled as in
// the spec, each naming a different refinement that takes no argument.
// Their logic! cells among the call's cells (from `cells`), all false until
// then, are set; false, with those cells all false again, when the path is
// not of that kind. The refinements are looked for from cache item `first`
// on (any item before the first refinement). Nothing here allocates.
bool set_plain_refinements(const Cell* path, int32_t from, Node more, int32_t first, Cell* cells);

// ---- The block loop (eval_loop.cpp) ----------------------------------------------------------

// Runs the block's leading simple expressions (eval_shortcut.h) from `head`
// into the cell at the top, while nothing traces. When they were all of it,
// answers -1, the block's value at the top (and in the caller's result cell
// with `chain`); else the position of the first other expression. The caller
// checked that the block has an expression at `head` and the stack a free
// cell. With `STOP`, the expression at `stop` is left to the caller too.
template <bool STOP = false>
[[gnu::always_inline]] inline int32_t simple_prefix(const Cell* cells, int32_t head, int32_t end, bool chain,
                                                    int32_t stop = -1) {
    Cell* result = stack::g_top;
    for (;;) {
        if (STOP && head == stop) return head;
        int32_t next = shortcut::simple_expression(cells, head, end, result);
        if (next < 0) return head;
        head = next;
        if (head >= end) {
            stack::g_top = result + 1;
            if (chain) copy_cell(result, stack::g_arguments);
            return -1;
        }
    }
}

// The start of a block's evaluation: its leading simple expressions run
// (while nothing traces: `general`), head -1 when they were all of it, the
// value placed as simple_prefix places it; else the position of the first
// other one, and the block's end (with `STOP`, at `stop` at the latest:
// simple_prefix).
struct BlockStart {
    int32_t head;
    int32_t end;
    bool general;
};
template <bool STOP = false>
[[gnu::always_inline]] inline BlockStart block_start(const Cell* block, bool chain, int32_t stop = -1) {
    stamp::check_entry(block);
    int32_t i = int32_t(block->data1) < 0 ? 0 : int32_t(block->data1);
    Series* series = memory::series_of(block->data2);
    int32_t end = int32_t(series->used() / sizeof(Cell));
    if (g_tracing) [[unlikely]]
        return BlockStart{i, end, false};
    if (i < end && stack::g_top < stack::g_end) [[likely]]
        return BlockStart{simple_prefix<STOP>(series->cells(), i, end, chain, stop), end, true};
    return BlockStart{i, end, false};
}

// Start-up: registers the loop's records as a collector root.
void init_block_loop();

// The ways into the loop, each answering when what it started has ended.
// Evaluates the block from `head` to `end` for eval_block, which has checked
// the native stack already; `general`: its leading simple expressions ran
// already and the one at `head` is not one.
Exit run_block(const Cell* block, int32_t head, int32_t end, bool chain, bool general);
// One expression of `code` at `position` (before `end`): eval_expression.
Next run_expression(const Cell* code, int32_t position, int32_t end, bool no_infix, bool sub);
// A path from a native (no code follows it): eval_path without code.
Next run_path(const Cell* path, bool set, bool get, bool sub, const Cell* new_value);
// The body of the function whose call is on top, its cells in place:
// call_function.
Exit run_function(const Cell* function, const Cell* name);

}  // namespace zel::interpreter
