// Calls: the argument cache (built once per callable from its spec, and
// walked by function::ArgCursor), the errors of arguments, running native
// and action entries, and calls from C++ (call_with, the lexer's
// call-backs). The block loop (eval_loop.cpp) fetches the arguments of the
// calls it makes and runs function bodies. Relies on the stacks and exits,
// contexts, typesets, the natives table and the action entries.
#include <cstring>

#include "foundation/collector.h"
#include "foundation/frames.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "interpreter/dispatch.h"
#include "interpreter/eval.h"
#include "interpreter/eval_loop.h"
#include "interpreter/eval_shortcut.h"
#include "interpreter/function.h"
#include "interpreter/native.h"
#include "interpreter/natives.h"
#include "interpreter/port.h"
#include "interpreter/routine.h"
#include "interpreter/trace.h"
#include "lexer/lexer.h"
#include "foundation/simple_types.h"
#include "scalars/typeset.h"
#include "series/block.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::interpreter {

using function::ARG_EVALUATED;
using function::ARG_GET;
using function::ARG_KIND_SHIFT;
using function::ARG_LITERAL;
using function::ARG_RETURN;
using function::ArgCursor;
using function::cache_items;
using function::cache_length;

// The open event of a call. The left operand of an infix call waits above
// the top: the call-back's cells go above it.
void trace_open(const Cell* code, int32_t position, const Cell* callable, const Cell* name, bool infix) {
    // Nothing is traced on the usual path, so the call returns before touching the stack.
    if (!g_tracing) [[likely]]
        return;
    if (infix) stack::g_top++;
    trace(TRACE_OPEN, code, position, callable, name);
    // Top goes back down so that the left operand again sits just above it, where the infix call
    // will take it.
    if (infix) stack::g_top--;
}

namespace {

inline Cell* cells_of(const Cell* block) { return memory::series_of(block->data2)->cells(); }
// The count of cells is the series' used bytes divided by the size of one cell.
inline int32_t tail_of(const Cell* block) {
    return int32_t(memory::series_of(block->data2)->used() / sizeof(Cell));
}

// Routines count as functions here: both number a refinement by its context slot (see
// build_arg_cache) and take a locals count, while natives and actions number refinements by
// ordinal.
inline bool function_type(int type) { return type == TYPE_FUNCTION || type == TYPE_ROUTINE; }

const Cell& anon_word() { return words::word(words::Word::anon); }

// Used wherever two spellings must match whatever their case, as in the second pass of
// find_refinement.
uint32_t canonical(uint32_t symbol) { return symbol::resolve(symbol); }

Cell block_of(Node node) {
    Cell b;
    cell::set(&b, TYPE_BLOCK, 0, node);
    return b;
}

// Raises expect-arg, naming the value's datatype and the spec word at index, when the value's type
// is not in the item's typeset.
inline void check_type(const Cell* item, const Cell* value, const Cell* name, const Cell* callable, int index) {
    if (!typeset::has(item, type_of(value))) expect_arg(name, value, callable, index);
}

// Whether an argument's typeset takes every value but unset!, as that of a
// spec word without a type block does: its check needs no typeset.
bool any_but_unset(const Cell* types) {
    // Every type from 1 to TYPE_LAST is tried; the first whose membership differs from "all but
    // unset!" gives false. A typeset leaving out none!, for example, answers false, so that
    // argument gets its check bit.
    for (int t = 1; t <= TYPE_LAST; t++)
        if (typeset::has(types, t) != (t != TYPE_UNSET)) return false;
    return true;
}

// The cache's summary (function.h): plain or leading, its first
// arguments' count and which of them need their typeset read.
uint32_t summarize_cache(Node more, bool leading) {
    ArgCursor cursor(more);
    uint32_t n = 0, checked = 0;
    // Only the leading evaluated arguments count; the walk stops at a refinement, a locals count,
    // or a get or literal argument.
    for (; !cursor.done() && cursor.argument() && cursor.kind() == ARG_EVALUATED; cursor.next()) {
        // Too many leading arguments gives the summary 0, which marks no shortcut at all.
        if (n >= function::SUMMARY_ARITY_MAX) return 0;
        // Only arguments whose typeset restricts something get a bit. For the spec [a b
        // [integer!]], n ends at 2 and checked is 0b10.
        if (n < uint32_t(function::SUMMARY_CHECK_BITS) && !any_but_unset(cursor.types())) checked |= 1u << n;
        n++;
    }
    uint32_t summary = n << function::SUMMARY_ARITY_SHIFT | checked;
    // A return: type may close a plain spec.
    while (!cursor.done() && cursor.item() == ArgCursor::RETURN_TYPE) cursor.next();
    if (cursor.done()) return function::SUMMARY_PLAIN | summary;
    ArgCursor::Item next = cursor.item();
    // A leading summary needs leading allowed and the next item sitting right after the n counted
    // arguments.
    if (!leading || cursor.index() != int32_t(n)) return 0;
    // Only a refinement or a locals count may follow the leading arguments; anything else, such as
    // a get-word argument, gives 0.
    return next == ArgCursor::REFINEMENT || next == ArgCursor::COUNT ? function::SUMMARY_LEADING | summary : 0;
}

}  // namespace

int32_t find_refinement(Node more, const Cell* element, const Cell* name) {
    // The spelling of the spec is looked for first; case folding only when
    // it is not there. Nothing here allocates: the cells stay put.
    for (ArgCursor c(more); !c.done(); c.next())
        if (c.item() == ArgCursor::REFINEMENT && c.symbol() == element->data2) return c.index();
    uint32_t s = canonical(element->data2);
    for (ArgCursor c(more); !c.done(); c.next())
        if (c.item() == ArgCursor::REFINEMENT && canonical(c.symbol()) == s) return c.index();
    // No match in either pass raises no-refine, naming the path element; nothing is returned.
    fire(ERR_script_no_refine, name, element);
}

// Sets the logic cell of each refinement named by the path's elements from `from` on, looking only
// at cache items from `first` on. It answers false, with every such flag cleared, if any element
// cannot be taken this way.
bool set_plain_refinements(const Cell* path, int32_t from, Node more, int32_t first, Cell* cells) {
    Series* p = memory::series_of(path->data2);
    const Cell* elements_end = p->cells() + p->used() / sizeof(Cell);
    const Cell* items = cache_items(more) + first;
    const Cell* items_end = items - first + cache_length(more);
    for (const Cell* element = p->cells() + from; element < elements_end; element++) {
        // An element that is not a word jumps straight to the failure case.
        const Cell* k = type_of(element) == TYPE_WORD ? items : items_end;
        while (k < items_end && !(type_of(k) == TYPE_REFINEMENT && k->data2 == element->data2)) k++;
        // The element fails if no refinement has exactly its symbol, if a typeset follows the
        // refinement (it takes an argument), or if its flag is already set (a duplicate such as
        // /only/only).
        if (k == items_end || (k + 1 < items_end && type_of(k + 1) == TYPE_TYPESET) || logic::get(cells + k->data3)) {
            // Every refinement flag from `first` is reset, so that a refused path leaves no
            // partial state behind.
            for (k = items; k < items_end; k++)
                if (type_of(k) == TYPE_REFINEMENT) logic::set(cells + k->data3, false);
            return false;
        }
        // data3 is the refinement's slot, as build_arg_cache stored it.
        logic::set(cells + k->data3, true);
    }
    return true;
}

void expect_arg(const Cell* name, const Cell* value, const Cell* callable, int index) {
    Cell type = raise::datatype_arg(type_of(value));
    Cell word = arg_word(callable, index);
    fire(ERR_script_expect_arg, name, &type, &word);
}

void no_arg(const Cell* name, const Cell* callable, int index) {
    Cell word = arg_word(callable, index);
    fire(ERR_script_no_arg, name, &word);
}

Exit run_entry(const Cell* callable, const int32_t* slots) {
    // The plain entry is tried first; the lookups below run only when it is null.
    natives::Entry entry = dispatch::plain_entry(callable);
    if (!entry) {
        // A port's actions are its actor's functions.
        if (type_of(callable) == TYPE_ACTION && type_of(stack::arguments()) == TYPE_PORT &&
            port::forwarded(int(callable->data1)))
            return port::forward(callable, slots);
        // Actions are looked up by their action number and natives by their native number; neither
        // found is an internal error.
        entry = type_of(callable) == TYPE_ACTION ? dispatch::entry(int(callable->data1))
                                                 : natives::entry(native::callable_number(callable));
        if (!entry) fire(ERR_internal_not_done);
    }
    // The entry runs with false and the slots, inside exits::memory_refusal_raised.
    return exits::memory_refusal_raised([&] { return entry(false, slots); });
}

// ---- The argument cache ------------------------------------------------------------------

Cell arg_cache(const Cell* callable) {
    // The cache is built on first use and read back from the callable's more node after that.
    if (!function::cache_built(callable->data3)) build_arg_cache(callable);
    return *function::cache_cell(callable->data3);
}

Node build_arg_cache(const Cell* callable) {
    bool function = function_type(type_of(callable));
    Cell spec = block_of(callable->data2);
    int32_t n = tail_of(&spec);
    Node more = callable->data3;
    // The cache is a stack cell while it is built; its index is more's current length in cells, so
    // the appended items follow what more already holds.
    Cell* cache = stack::push(&none::g_none);
    cell::set(cache, TYPE_BLOCK, memory::series_of(more)->used() / sizeof(Cell), more);
    uint32_t local = canonical(words::refinement(words::Ref::local).data2);
    uint32_t return_ = canonical(words::symbol(words::Sym::return_));
    // ordinal counts refinements; context_index counts argument and refinement slots; locals
    // counts the /local words plus one.
    int ordinal = 0, context_index = 0, locals = 0;
    for (int32_t i = 0; i < n; i++) {
        Cell item = cells_of(&spec)[i];
        Cell next;
        cell::set(&next, TYPE_NONE);
        // At the spec's end the lookahead is none, so the last word gets the default typeset.
        if (i + 1 < n) next = cells_of(&spec)[i + 1];
        // An empty type block is skipped at 566 like a full one, but it yields the default
        // typeset.
        bool typed = type_of(&next) == TYPE_BLOCK && block::length_q(&next) > 0;
        switch (type_of(&item)) {
            case TYPE_WORD: case TYPE_GET_WORD: case TYPE_LIT_WORD: {
                uint32_t kind = type_of(&item) == TYPE_WORD       ? ARG_EVALUATED
                                : type_of(&item) == TYPE_GET_WORD ? ARG_GET
                                                                  : ARG_LITERAL;
                Cell* ts = typed ? typeset::make_from_spec_in(cache, &next) : typeset::make_default_in(cache);
                // The argument's kind (evaluated, get or literal) rides in the typeset's header
                // bits.
                ts->header |= kind << ARG_KIND_SHIFT;
                if (type_of(&next) == TYPE_BLOCK) i++;
                context_index++;
                break;
            }
            case TYPE_REFINEMENT: {
                if (canonical(item.data2) == local) {
                    // /local takes every following word up to a set-word; other items are skipped.
                    // So `/local x y return: [integer!]` gives locals 3, and none of these words
                    // adds a context slot.
                    locals = 1;
                    while (i + 1 < n && type_of(cells_of(&spec) + i + 1) != TYPE_SET_WORD) {
                        if (type_of(cells_of(&spec) + i + 1) == TYPE_WORD) locals++;
                        i++;
                    }
                    break;
                }
                ordinal++;
                Cell* r = block::append_cell(cache, &item);
                r->data1 = 0;  // a cell of a block: no context that is not one
                // Functions and routines store the refinement's context slot; natives and actions
                // store its 1-based ordinal, which check_args reads as refinements[slot - 1].
                r->data3 = uint32_t(function ? context_index : ordinal);
                context_index++;
                break;
            }
            case TYPE_SET_WORD: {
                // The only set-word a spec may hold is return:, matched whatever its case.
                if (canonical(item.data2) != return_) fire(ERR_script_bad_func_def, &item);
                Cell* ts = typed ? typeset::make_from_spec_in(cache, &next) : typeset::make_default_in(cache);
                ts->header |= uint32_t(ARG_RETURN) << ARG_KIND_SHIFT;
                if (type_of(&next) == TYPE_BLOCK) i++;
                break;
            }
            default:
                break;
        }
    }
    Cell count;
    // The integer appended is the cache's count item: the refinement count for natives and
    // actions, the locals count for functions and routines.
    if (!function && ordinal > 0) {
        cell::set(&count, TYPE_INTEGER, 0, uint32_t(ordinal));
        block::append_cell(cache, &count);
    } else if (function && locals > 0) {
        cell::set(&count, TYPE_INTEGER, 0, uint32_t(locals));
        block::append_cell(cache, &count);
    }
    Cell made = *cache;
    // The built cell is copied out before the stack cell is popped, then stored as more's cache
    // cell.
    stack::g_top--;
    copy_cell(&made, function::cache_cell(more));
    // Routines may never have a leading summary.
    function::set_cache_summary(more, summarize_cache(more, type_of(callable) != TYPE_ROUTINE));
    return more;
}

// Answers the index-th any-word of the spec, issues excluded and stopping at /local, with get and
// literal words shown as plain words. If there is no such word it answers none.
Cell arg_word(const Cell* callable, int index) {
    Cell spec = block_of(callable->data2);
    uint32_t local = canonical(words::refinement(words::Ref::local).data2);
    int k = 0;
    for (int32_t i = 0; i < tail_of(&spec); i++) {
        Cell item = cells_of(&spec)[i];
        int t = type_of(&item);
        if (t == TYPE_REFINEMENT && canonical(item.data2) == local) break;
        if (!word::any_word_type_q(t) || t == TYPE_ISSUE) continue;
        if (k++ == index) {
            if (t == TYPE_LIT_WORD || t == TYPE_GET_WORD) cell::set_type(&item, TYPE_WORD);
            return item;
        }
    }
    return none::g_none;
}


// ---- Paths to callables ----------------------------------------------------------------

bool path_target(const Cell* path, const Cell** callable, const Cell** name, int32_t* from) {
    Series* s = memory::series_of(path->data2);
    // A negative path index is read as the head.
    int32_t head = int32_t(path->data1) < 0 ? 0 : int32_t(path->data1);
    int32_t tail = int32_t(s->used() / sizeof(Cell));
    // An empty path, or fewer than three free stack cells, answers false and leaves the outputs
    // untouched.
    if (head >= tail || stack::g_top + 3 > stack::g_end) return false;
    const Cell* first = s->cells() + head;
    if (type_of(first) != TYPE_WORD) return false;
    const Cell* value = shortcut::value_if_any(first);
    if (!value) return false;
    *from = head + 1;
    // Through an object, the next element must be a word bound to that object's context with a
    // slot index of zero or more; the callable is then that field.
    if (type_of(value) == TYPE_OBJECT && *from < tail) {
        first++;
        Node ctx = value->data1;
        if (type_of(first) != TYPE_WORD || first->data1 != ctx || int32_t(first->data3) < 0) return false;
        Cell* values = context::values_in(ctx);
        if (!values) return false;
        value = values + first->data3;
        (*from)++;
    }
    // On success, name is the last word read and from indexes the first element after it, where
    // the refinements begin.
    if (!shortcut::callable_type(type_of(value))) return false;
    *callable = value;
    *name = first;
    return true;
}

Exit call_function(const Cell* function, const Cell* name) { return run_function(function, name); }

// The prolog and epilog events of a traced body: the call-back runs with
// the pending throw code put aside and back.
void trace_body(uint32_t event, const Cell* body, const Cell* function, const Cell* name) {
    // The pending throw code is cleared for the call-back, so it neither sees nor overwrites it,
    // and is restored afterwards.
    uint32_t pending = exits::g_throw_code;
    exits::g_throw_code = 0;
    trace(event, body, int32_t(body->data1), function, name);
    exits::g_throw_code = pending;
}

// ---- From C++ ----------------------------------------------------------------------------------

const Cell* running_callable(const Cell* word) {
    if (type_of(word) != TYPE_WORD) return nullptr;
    Node ctx = word->data1;
    // An unbound word, or one bound to a context on the stack, is looked up in the global context
    // instead.
    if (ctx == 0 || context::on_stack(ctx)) ctx = context::g_global;
    int32_t found = context::find_word(ctx, word->data2, true);
    Cell* values = context::values_of(context::cell_of(ctx));
    if (found < 0 || !values) return nullptr;
    const Cell* v = values + context::word_at(ctx, found)->data3;
    int t = type_of(v);
    // Only the five callable types are answered; any other value gives null.
    bool callable = t == TYPE_NATIVE || t == TYPE_ACTION || t == TYPE_OP || t == TYPE_FUNCTION || t == TYPE_ROUTINE;
    return callable ? v : nullptr;
}

void expect_arg_words(int index, Cell* function, Cell* argument) {
    *function = frames::get_call_word();
    *argument = none::g_none;
    // The argument word stays none when the call word names no callable.
    if (const Cell* callable = running_callable(function)) *argument = arg_word(callable, index);
}

// refinements[k] holds the stack position of the arguments of refinement k + 1, or a negative
// value when it is unused. The arguments of an unused refinement are skipped without moving
// position.
void check_args(const Cell* callable, const int32_t* refinements) {
    ArgCursor c(arg_cache(callable).data2);
    Cell name = frames::get_call_word();
    int position = 0;
    bool active = true;
    for (; !c.done(); c.next()) {
        if (c.item() == ArgCursor::REFINEMENT) {
            int32_t slot = refinements[c.slot() - 1];
            active = slot >= 0;
            if (active) position = slot;
        } else if (c.argument() && active) {
            check_type(c.types(), stack::arguments() + position, &name, callable, c.index());
            position++;
        }
    }
}

int32_t call_cells(const Cell* callable) {
    int32_t cells = 0;
    for (ArgCursor c(arg_cache(callable).data2); !c.done(); c.next()) {
        // One cell for each refinement and each argument, plus the locals count for functions and
        // routines.
        if (c.item() == ArgCursor::REFINEMENT || c.argument()) cells++;
        else if (c.item() == ArgCursor::COUNT && function_type(type_of(callable))) cells += c.count();
    }
    return cells;
}

void push_call_cells(const Cell* callable, const Cell* arguments, int count, const Cell* name, bool check,
                     const RefinementLookup* refinements) {
    const bool function = function_type(type_of(callable));
    int given = 0;
    RefinementUse use{};
    for (ArgCursor c(arg_cache(callable).data2); !c.done(); c.next()) {
        // Functions push a logic flag for each refinement, true when the lookup reports it used.
        // natives and actions push nothing for refinements or their arguments.
        if (c.item() == ArgCursor::REFINEMENT) {
            if (!function) continue;
            use = refinements ? (*refinements)(canonical(c.symbol())) : RefinementUse{};
            c.refresh();
            stack::push(use.used ? &logic::g_true : &logic::g_false);
            // given now counts the refinement's own arguments, taken from use.arguments up to
            // use.count; any further ones are pushed as none.
            given = 0;
        } else if (c.argument()) {
            if (c.refinement() >= 0) {
                if (!function) continue;
                if (use.used && given < use.count) {
                    Cell* a = stack::push(use.arguments + given++);
                    if (check) check_type(c.types(), a, name, callable, c.index());
                } else {
                    stack::push(&none::g_none);
                }
            } else if (given < count) {
                Cell* a = stack::push(arguments + given++);
                if (check) check_type(c.types(), a, name, callable, c.index());
            } else if (function) {
                stack::push(&none::g_none);
            } else {
                Cell word = arg_word(callable, c.index());
                fire(ERR_script_no_arg, name, &word);
            }
        } else if (c.item() == ArgCursor::COUNT && function) {
            // The locals count item makes function::init_locals set up that many locals.
            function::init_locals(c.count());
        }
    }
}

namespace {

// Cells of a call's arguments before its first refinement.
int32_t leading_arguments(const Cell* callable) {
    int32_t n = 0;
    // The walk ends at the first item that belongs to a refinement.
    for (ArgCursor c(arg_cache(callable).data2); !c.done() && c.refinement() < 0; c.next())
        if (c.argument()) n++;
    return n;
}

// The lexer's call-backs: a function! through the evaluator, a routine!
// straight on its argument cells. The input argument as the call-back left
// it goes back to the lexer, which moves the scan by it.
void run_lexer_callback(const Cell* callback, Cell* arguments, Cell* result) {
    // The lexer always hands over five argument cells.
    constexpr int COUNT = 5;
    const Cell& name = words::word(words::Word::lexer_callback);
    // The saved top is restored at the end, dropping the callable and every pushed cell.
    Cell* top = stack::top();
    Cell callable = *callback;
    int type = type_of(&callable);
    if (type != TYPE_FUNCTION && type != TYPE_ROUTINE) fire(ERR_internal_not_done);
    collector::HoldCompaction hold;  // the scan reads its input where it lies
    stack::push(&callable);
    if (type == TYPE_FUNCTION) frames::mark_interp_func(&name);
    else frames::mark_interp_native(&name);
    Cell* base = stack::arguments();
    // The arguments are pushed without type checks.
    push_call_cells(&callable, arguments, COUNT, &name, false);
    Cell input = arguments[1];
    if (type == TYPE_FUNCTION) {
        if (Exit e = call_function(&callable, &name)) exits::raise_exit(e);
        // Only a function with at least two leading arguments has its second cell read back, as
        // the body may have changed it; otherwise the input goes back as it was given.
        if (leading_arguments(&callable) > 1) input = base[1];
    } else {
        routine::exec(&callable);
    }
    *result = base[0];
    arguments[1] = input;
    frames::unwind();
    stack::g_top = top;
}

// A lexer call-back's events come from its event block: the block answered
// here begins with it.
bool lexer_callback_body(const Cell* callback, Cell* body) {
    int type = type_of(callback);
    if (type != TYPE_FUNCTION && type != TYPE_ROUTINE) return false;
    Cell events;
    if (!function::event_block(callback, &events)) return false;
    // The answered block is made fresh with one cell, the event block.
    block::make_at(body, 1);
    block::append_cell(body, &events);
    return true;
}

}  // namespace

void install_lexer_callbacks() { lexer::set_callback_runner(run_lexer_callback, lexer_callback_body); }

Exit call_with(const Cell* callable_in, const Cell* arguments, int count, const Cell* name,
               const RefinementLookup* refinements) {
    // A name that is not a word is replaced by the anonymous word.
    const Cell* call_name = name && type_of(name) == TYPE_WORD ? name : &anon_word();
    Cell callable = *callable_in;
    // An op is called as the type of the callable it wraps.
    if (type_of(&callable) == TYPE_OP) callable.header = uint32_t(op::wrapped_type(callable_in));
    int type = type_of(&callable);
    if (type != TYPE_FUNCTION && type != TYPE_ROUTINE && type != TYPE_NATIVE && type != TYPE_ACTION)
        fire(ERR_internal_not_done);
    stack::push(&callable);
    if (type == TYPE_FUNCTION) frames::mark_interp_func(call_name);
    else frames::mark_interp_native(call_name);
    // Arguments are type-checked here, unlike those of the lexer's call-backs.
    push_call_cells(&callable, arguments, count, call_name, true, refinements);
    if (type == TYPE_FUNCTION) {
        // An exit from the body is returned at once, before the unwinding below.
        if (Exit e = call_function(&callable, call_name)) return e;
    } else if (type == TYPE_ROUTINE) {
        routine::exec(&callable);
    } else {
        int32_t slots[MAX_SLOTS];
        // Every slot is -1: an entry called this way sees no refinement slots in use.
        for (int32_t& s : slots) s = -1;
        if (Exit e = run_entry(&callable, slots)) return e;
    }
    frames::unwind();
    stack::drop_under();
    return Exit{};
}

}  // namespace zel::interpreter
