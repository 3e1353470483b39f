// The evaluator: blocks, expressions, the infix check, parens and paths.
// Calls are call.cpp's. Relies on the stacks, contexts, the registry's
// eval-path handlers (through dispatch.h) and the trace hooks. init hands
// the datatypes below the /compare runner and the path store-back (their
// hooks).
#include "interpreter/eval.h"

#include "foundation/collector.h"
#include "foundation/frames.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/dispatch.h"
#include "interpreter/eval_loop.h"
#include "interpreter/eval_shortcut.h"
#include "interpreter/native.h"
#include "interpreter/natives.h"
#include "interpreter/trace.h"
#include "foundation/simple_types.h"
#include "series/path.h"
#include "series/series.h"
#include "series/sorting.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::interpreter {

using namespace shortcut;

Cell g_code_position;

namespace {

// sort's /compare function, for the sorts below (sorting.h): an exit
// leaving it goes on as an exception, since a sort cannot hand one back.
Cell run_comparator(const Cell* function, const Cell* first, const Cell* second) {
    const Cell arguments[2] = {*first, *second};
    const Cell& name = words::word(words::Word::compare_callback);
    if (exits::Exit e = call_with(function, arguments, 2, &name)) exits::raise_exit(e);
    Cell result = *(stack::top() - 1);
    stack::pop(1);
    return result;
}

}  // namespace

void init() {
    cell::set(&g_code_position, TYPE_UNSET);
    collector::add_mark_callback([] { collector::mark_value(&g_code_position); }, "the code position");
    init_block_loop();
    install_lexer_callbacks();
    sorting::g_comparator = {run_comparator};
    path::g_store_back = {store_back};
}

// While nothing traces, the block's leading simple expressions run before
// its base is set: they call nothing, raise nothing and allocate nothing, so
// no walker, error or collection can see the difference, and the cell that
// becomes the block's result cell holds their values. The first other
// expression sets the base and runs in the block loop, from the stacks it
// would have run from had the base been set first. A stack too full for
// the result cell takes the loop at once, which raises the overflow.
Exit eval_block(const Cell* block, bool chain) {
    // Every block a native runs passes here: the native stack's guard and
    // a pending interrupt are checked here (the loop checks them again
    // when it is entered).
    platform::check_native_stack();
    BlockStart start = block_start(block, chain);
    if (start.head < 0) return Exit{};
    return run_block(block, start.head, start.end, chain, start.general);
}

Next eval_expression(const Code& code, int32_t i, int32_t end, bool no_infix, bool sub) {
    return run_expression(code.block(), i, end, no_infix, sub);
}

Next eval_one(const Code& code, int32_t position, int32_t end, bool sub) {
    // While nothing traces, a simple expression (eval_shortcut.h) is
    // computed here, as eval_block computes a block's leading ones: its
    // value pushed, and in the caller's result cell too unless `sub`. Most
    // values of reduce, any and all are such.
    if (!g_tracing && position < end && stack::g_top < stack::g_end) [[likely]] {
        Cell* result = stack::g_top;
        int32_t next = simple_expression(code.cells(), position, end, result);
        if (next >= 0) {
            stack::g_top = result + 1;
            if (!sub) copy_cell(result, stack::g_arguments);
            return Next{next, 0};
        }
    }
    Cell* caller_base = begin_unframed();
    Next n = run_expression(code.block(), position, end, false, false);
    if (n.exit) return n;
    end_unframed(caller_base, !sub);
    return n;
}

Next eval_next(const Cell* block) {
    stamp::check_entry(block);
    Cell block_cell = *block;
    Code code(&block_cell);
    int32_t head = int32_t(block_cell.data1) < 0 ? 0 : int32_t(block_cell.data1);
    if (head >= code.tail()) {
        stack::set_last_only(&unset::g_unset);
        return Next{head, 0};
    }
    return eval_one(code, head, code.tail(), false);
}

// ---- Paths -------------------------------------------------------------------------------

namespace {

bool notifies(const Cell* owner) {
    int t = type_of(owner);
    return (t == TYPE_OBJECT && owner->data3 != 0) || series::any_block(t);
}

}  // namespace

void store_back(const Cell* changed, const Cell* path, Cell* owner, Cell* owner_element, int index) {
    Cell value = *changed;
    if (index <= 1) {
        Cell first = memory::series_of(path->data2)->cells()[int32_t(path->data1) < 0 ? 0 : int32_t(path->data1)];
        context::set(&first, &value);
        return;
    }
    Cell none = none::g_none, before = none::g_none;
    dispatch::eval_path(owner, owner_element, &value, const_cast<Cell*>(path), &none, &before, index - 1, false,
                       false, notifies(owner));
}

Next eval_path(const Cell* path, bool set, bool get, bool sub, const Cell* new_value) {
    return run_path(path, set, get, sub, new_value);
}

}  // namespace zel::interpreter
