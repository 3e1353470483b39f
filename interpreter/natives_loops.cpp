// The loops: while, until, loop, repeat, forever, foreach, forall and
// remove-each.
//
// Every loop pushes a loop frame (the target of break and continue) above
// its call's cells and hands its turns to the evaluator (run_loop, eval.h):
// before each turn the loop's `next` step says what runs (its body, while's
// condition, or nothing more), and the block runs into the frame's result
// cell from a cut-back argument stack, so a loop runs in constant stack
// however long it runs. break leaves the loop with the value break left in
// the result cell, continue goes on with the next turn, and any other exit
// (return, exit, throw) is passed on, the stacks already at its target.
// Leaving the loop pops its frame and the result cell's value becomes the
// native's result.
//
// A loop keeps all its state in cells: its call's own argument cells (a
// count's cell becomes the counter) and, for the loops that walk a series,
// three cells pushed below the frame (iterate.h): the series being walked,
// the word or words, and how many words a step takes. The steps find them from the call's first argument
// cell, wherever the turns run. The body may change the series: every step
// takes its buffer again.
//
// Relies on: the evaluator (run_loop), the iteration steps (iterate.h),
// contexts (loop words).
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "interpreter/eval.h"
#include "interpreter/iterate.h"
#include "interpreter/natives.h"
#include "series/block.h"
#include "series/series.h"
#include "words/context.h"
#include "words/words.h"

namespace zel::natives {

namespace {

using interpreter::LoopKind;
using interpreter::LoopNext;
using interpreter::LoopTurn;
using interpreter::LOOP_BODY;
using interpreter::LOOP_COND;
using interpreter::LOOP_CONTINUED;
using interpreter::LOOP_FIRST;
using interpreter::LOOP_RUN_BODY;
using interpreter::LOOP_RUN_COND;
using interpreter::LOOP_STOP;

const Cell& body_word() { return words::word(words::Word::body); }

inline LoopNext body_if(bool more) { return more ? LOOP_RUN_BODY : LOOP_STOP; }

// The loop frame goes on top, its result cell unset, and the turns begin.
inline Exit start(const LoopKind& kind) {
    frames::mark_loop(&body_word());
    stack::set_last_only(&unset::g_unset);
    return interpreter::run_loop(kind);
}

// A condition's or a body's value in the loop's result cell.
inline bool strict_true(const Cell* value) {
    if (type_of(value) == TYPE_UNSET) fire(ERR_script_no_return);
    return !logic::is_false(value);
}

// while: the condition before each body; a break or continue in it is
// refused. The result is always unset.
const LoopKind WHILE{
    [](Cell*, const Cell* result, LoopTurn ended) {
        if (ended != LOOP_COND) return LOOP_RUN_COND;
        return strict_true(result) ? LOOP_RUN_BODY : LOOP_STOP;
    },
    [](Cell*, Cell* result, bool) { copy_cell(&unset::g_unset, result); },
    slot::while_::body, slot::while_::cond, true};

Exit while_(bool, const int32_t*) { return start(WHILE); }

// continue skips the test of the body's value.
const LoopKind UNTIL{
    [](Cell*, const Cell* result, LoopTurn ended) {
        return body_if(ended != LOOP_BODY || !strict_true(result));
    },
    nullptr, slot::until::body, slot::until::body};

Exit until(bool, const int32_t*) { return start(UNTIL); }

// loop and repeat: a count below 1 evaluates nothing and gives none. loop's
// count cell counts the turns left.
const LoopKind LOOP{
    [](Cell* args, const Cell*, LoopTurn) {
        Cell* left = args + slot::loop_::count;
        if (cell::get_int(left) <= 0) return LOOP_STOP;
        left->data2 = uint32_t(cell::get_int(left) - 1);
        return LOOP_RUN_BODY;
    },
    nullptr, slot::loop_::body, slot::loop_::body};

Exit loop_(bool, const int32_t*) {
    if (iterate::loop_count(arg(slot::loop_::count)) < 1) {
        stack::set_last(&none::g_none);
        return {};
    }
    return start(LOOP);
}

// The count's cell becomes the counter, the count kept in a cell after the
// call's: the word is set from the counter before each turn, so the body
// changing the word changes nothing else.
constexpr int REPEAT_COUNT = slot::repeat::body + 1;
const LoopKind REPEAT{
    [](Cell* args, const Cell*, LoopTurn) {
        Cell* counter = args + slot::repeat::value;
        int32_t i = cell::get_int(counter);
        if (i == cell::get_int(args + REPEAT_COUNT)) return LOOP_STOP;
        counter->data2 = uint32_t(i + 1);
        context::assign(args + slot::repeat::word, counter);
        return LOOP_RUN_BODY;
    },
    nullptr, slot::repeat::body, slot::repeat::body};

Exit repeat(bool, const int32_t*) {
    Cell* counter = arg(slot::repeat::value);
    if (iterate::loop_count(counter) < 1) {
        stack::set_last(&none::g_none);
        return {};
    }
    stack::push(counter);
    counter->data2 = 0;
    return start(REPEAT);
}

const LoopKind FOREVER{[](Cell*, const Cell*, LoopTurn) { return LOOP_RUN_BODY; }, nullptr, slot::forever::body,
                       slot::forever::body};

Exit forever(bool, const int32_t*) { return start(FOREVER); }

// A series walk: its state pushed after the call's cells, at `state` (a
// copy of the series, then of the word or block of words, then how many
// words a step takes); its step takes one word or the n words of a block.
// n is counted once, at the entry: a body that changes the words block
// must not change how far a step goes or how many elements remove-each
// drops (a block emptied on the way then fails on its missing word, as
// the words are read again at every step).
inline Cell* push_walk(const Cell* word, const Cell* series) {
    Cell* state = stack::push(series);
    stack::push(word);
    Cell* count = stack::push_new();
    cell::set(count, TYPE_INTEGER, 0, uint32_t(type_of(word) == TYPE_BLOCK ? block::length_q(word) : 1));
    return state;
}

inline int walk_words(const Cell* state) { return cell::get_int(state + 2); }

inline bool walk_step(Cell* state) {
    return type_of(state + 1) == TYPE_BLOCK ? iterate::foreach_next_block(state, walk_words(state))
                                            : iterate::foreach_next(state);
}

constexpr int FOREACH_STATE = slot::foreach::body + 1;
const LoopKind FOREACH{[](Cell* args, const Cell*, LoopTurn) { return body_if(walk_step(args + FOREACH_STATE)); },
                       nullptr, slot::foreach::body, slot::foreach::body};

Exit foreach(bool, const int32_t*) {
    Cell* state = push_walk(arg(slot::foreach::word), arg(slot::foreach::series));
    // A map is walked by two words (the step checks their count).
    if (type_of(state + 1) == TYPE_BLOCK ? walk_words(state) < 1 : type_of(state) == TYPE_MAP)
        fire(ERR_script_invalid_arg, state + 1);
    return start(FOREACH);
}

// The word is advanced in place after each turn. After a normal end it
// holds the series at its entry position again; after break it keeps the
// position reached.
constexpr int FORALL_STATE = slot::forall::body + 1;
const LoopKind FORALL{
    [](Cell* args, const Cell*, LoopTurn ended) {
        return body_if(!iterate::forall_end_q(args + FORALL_STATE, ended != LOOP_FIRST));
    },
    [](Cell* args, Cell*, bool broke) {
        if (!broke) iterate::forall_restore(args + FORALL_STATE);
    },
    slot::forall::body, slot::forall::body};

Exit forall(bool, const int32_t*) {
    Cell* word = arg(slot::forall::word);
    const Cell* value = context::get(word);
    if (type_of(value) == TYPE_UNSET) fire(ERR_script_no_value, word);
    if (!series::series_type(type_of(value))) raise::expect_arg(value, slot::forall::in_spec::word);
    push_walk(word, value);
    return start(FORALL);
}

// After a normal end of the body, a true value removes the elements just
// taken. The result is the series at its entry position, unless break ends
// the walk (break's value then).
constexpr int REMOVE_EACH_STATE = slot::remove_each::body + 1;
const LoopKind REMOVE_EACH{
    [](Cell* args, const Cell* result, LoopTurn ended) {
        Cell* state = args + REMOVE_EACH_STATE;
        if (ended == LOOP_BODY) iterate::remove_each_drop(state, walk_words(state), result);
        return body_if(walk_step(state));
    },
    [](Cell* args, Cell* result, bool broke) {
        if (!broke) copy_cell(args + slot::remove_each::data, result);
    },
    slot::remove_each::body, slot::remove_each::body};

Exit remove_each(bool, const int32_t*) {
    push_walk(arg(slot::remove_each::word), arg(slot::remove_each::data));
    return start(REMOVE_EACH);
}

}  // namespace

void register_loops() {
    set(Native::while_, while_);
    set(Native::until, until);
    set(Native::loop_, loop_);
    set(Native::repeat, repeat);
    set(Native::forever, forever);
    set(Native::foreach, foreach);
    set(Native::forall, forall);
    set(Native::remove_each, remove_each);
}

}  // namespace zel::natives
