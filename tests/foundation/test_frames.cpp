// Call frames: what each push records, where each pop and unwind leaves the
// two stacks, and the call-stack queries.
#include <string>
#include <utility>
#include <vector>

#include "foundation/frames.h"
#include "foundation/memory.h"
#include "tests/support/fields.h"
#include "tests/support/stack_env.h"

using namespace zel;
using namespace zel::test;

namespace {

Cell block_on(Node node) {
    Cell b;
    cell::set(&b, TYPE_BLOCK, 0, node);
    return b;
}

// Copies of all the cells of a block, from its first.
std::vector<Cell> cells_copied(const Cell& block) {
    Series* s = memory::series_of(node_of(block));
    return std::vector<Cell>(s->cells(), s->cells() + s->used() / 16);
}

class Frames : public StackTest {};

}  // namespace

TEST_F(Frames, MarkRecordsTheWholeSymbolAndStartsANewBase) {
    // One cell is pushed first so the new frame's arguments start at bottom + 1 while its saved
    // base is bottom; the two checks then tell the saved base from the new one, and top equal to
    // arguments shows the frame starts with no arguments of its own.
    stack::push(&unset::g_unset);
    Cell w = word_of(F_SYMBOL, 4242);
    // The word's symbol and its second field, 4242, are what the frame records as symbol and word
    // context; a plain mark records no function context, so that reads 0.
    frames::CallFrame* f = frames::mark_interp_func(&w);
    EXPECT_EQ(f->symbol, F_SYMBOL);
    EXPECT_EQ(f->word_context, 4242u);
    EXPECT_EQ(f->saved_base(), stack::bottom());
    EXPECT_EQ(f->function_context(), 0u);
    EXPECT_EQ(stack::arguments(), stack::bottom() + 1);
    EXPECT_EQ(stack::top(), stack::arguments());
    EXPECT_EQ(frames::frame_count(), 1);

    // Each row pairs a mark function with the kind it must record and whether it sets the
    // interpreted flag; the interp variants share the kind of their plain forms (1 and 2) and
    // differ only in that flag.
    struct Case {
        frames::CallFrame* (*mark)(const Cell*);
        int kind;
        bool interpreted;
    };
    const Case cases[] = {
        {[](const Cell* w) { return frames::mark_func(w); }, 1, false},
        {frames::mark_native, 2, false},
        {frames::mark_try, 4, false},
        {frames::mark_try_all, 5, false},
        {frames::mark_catch, 6, false},
        {frames::mark_eval, 7, true},
        {frames::mark_loop, 8, false},
        {frames::mark_interp_native, 2, true},
        {frames::mark_interp_func, 1, true},
    };
    // Every mark pushes onto the frames left by the rows before it, and each new frame starts with
    // its body flag clear.
    for (const Case& c : cases) {
        frames::CallFrame* g = c.mark(&w);
        EXPECT_EQ(g->kind(), c.kind);
        EXPECT_EQ(g->interpreted(), c.interpreted) << "kind " << c.kind;
        EXPECT_FALSE(g->body());
    }
}

TEST_F(Frames, EachPopLeavesTheStacksWhereItsRowSays) {
    // The three places a pop can leave the top: the popped call's own base, one cell above it (a
    // result cell kept there), or the caller's base, which also drops what the caller had pushed.
    enum Top { CALL_BASE, CALL_BASE_PLUS_1, SAVED_BASE };
    struct Case {
        const char* name;
        void (*pop)();
        Top top;
        bool restores_context;
        bool copies_result;
    };
    const Case cases[] = {
        {"pop_frame", frames::pop_frame, CALL_BASE, true, false},
        {"unwind", frames::unwind, CALL_BASE_PLUS_1, false, false},
        {"unwind_func", frames::unwind_func, CALL_BASE_PLUS_1, true, false},
        {"unwind_func_reset", frames::unwind_func_reset, SAVED_BASE, true, false},
        {"unwind_reset", frames::unwind_reset, SAVED_BASE, false, false},
        {"unwind_last", [] { frames::unwind_last(); }, CALL_BASE_PLUS_1, false, true},
        {"unwind_func_last", [] { frames::unwind_func_last(); }, CALL_BASE_PLUS_1, true, true},
    };
    for (const Case& c : cases) {
        empty_stacks();
        // build("Ef") leaves two frames; base[0] is the caller's arguments base and base[1] the
        // popped call's. Each row starts from empty stacks so the rows don't see each other's
        // frames.
        Built b = build("Ef");
        Cell* caller = b.base[0];
        Cell* call = b.base[1];
        c.pop();
        EXPECT_EQ(frames::frame_count(), 1) << c.name;
        EXPECT_EQ(stack::arguments(), caller) << c.name;
        // For the unwind row, the top is call + 1: the call's base cell stays on the stack and
        // everything above it goes.
        Cell* top = c.top == CALL_BASE ? call : c.top == CALL_BASE_PLUS_1 ? call + 1 : caller;
        EXPECT_EQ(stack::top(), top) << c.name;
        // The context holds 222 when the pop runs; rows that restore it bring back the saved 111,
        // the others leave 222 in place.
        EXPECT_EQ(frames::context_values(b.context), c.restores_context ? 111u : 222u) << c.name;
        // Only the two "last" unwinds copy the last value, 10, into the caller's first cell; the
        // others leave the 0 there.
        EXPECT_EQ(cell::get_int(caller), c.copies_result ? 10 : 0) << c.name;
    }
}

TEST_F(Frames, PoppingTheLastFrameEmptiesBothStacks) {
    build("EE");
    frames::pop_frame();
    // After the first pop the remaining frame's base is above bottom; only popping that last frame
    // brings arguments and top both down to bottom.
    EXPECT_NE(stack::arguments(), stack::bottom());
    frames::pop_frame();
    EXPECT_TRUE(frames::frames_empty());
    EXPECT_EQ(stack::arguments(), stack::bottom());
    EXPECT_EQ(stack::top(), stack::bottom());
}

TEST_F(Frames, UnwindToKindStopsAtTheKindABarrierOrTheBottom) {
    constexpr int BOTTOM = -1;
    struct Case {
        const char* frames;
        int kind;
        bool keep;
        int found;
        // Indices into b.base, the bases build recorded per frame letter; BOTTOM means the walk
        // reset the stacks to stack::bottom().
        int arguments;  // own base of this frame, or BOTTOM
        int top;        // own base of this frame + 1, or BOTTOM
        bool context_restored;
    };
    // For "ELfE", kind 8 is found at frame 1: without keep, arguments go back to frame 0's base,
    // with keep they stay at frame 1's own; in both the top is base[3] + 1. A kind that no frame
    // has ends at frame 0, which is then reset to the bottom unless keep holds.
    const Case cases[] = {
        {"ELfE", 8, false, 1, 0, 3, true},
        {"ELfE", 8, true, 1, 1, 3, true},
        {"ELfE", 7, true, 3, 3, 3, false},  // the top frame itself: only its result stays
        {"ELfE", 7, false, 3, 2, 3, false},
        {"ELfE", 4, false, 0, BOTTOM, BOTTOM, true},
        {"ELfE", 4, true, 0, 0, 3, true},
        {"ELAfE", 8, false, 2, 1, 4, true},  // the barrier stops the walk
        {"ELAfE", 5, true, 2, 2, 4, true},
        {"E", 8, false, 0, BOTTOM, BOTTOM, false},
    };
    for (const Case& c : cases) {
        empty_stacks();
        Built b = build(c.frames);
        std::string what =
            std::string(c.frames) + " kind " + std::to_string(c.kind) + (c.keep ? " keep" : "");
        frames::CallFrame* found = frames::unwind_to_kind(c.kind, c.keep);
        // found is an index counted from g_frame_bottom, and frame_count() equal to found + 1
        // shows every frame above the found one was dropped while it stayed.
        EXPECT_EQ(found, frames::g_frame_bottom + c.found) << what;
        EXPECT_EQ(frames::frame_count(), c.found + 1) << what;
        EXPECT_EQ(stack::arguments(), c.arguments == BOTTOM ? stack::bottom() : b.base[c.arguments])
            << what;
        EXPECT_EQ(stack::top(), c.top == BOTTOM ? stack::bottom() : b.base[c.top] + 1) << what;
        // A context is checked only for strings whose frames built one; b.context is 0 otherwise,
        // as in the one-frame "E" row.
        if (b.context) {
            EXPECT_EQ(frames::context_values(b.context), c.context_restored ? 111u : 222u) << what;
        }
    }
}

TEST_F(Frames, UnwindToCopiesTheResultIntoTheFoundCallsOwnBase) {
    Built b = build("ELEE");
    Cell result = integer_of(99);
    // The value set with set_last is what unwind_to copies into the loop frame's own base, and
    // arguments and top both end on that cell.
    stack::set_last(&result);
    frames::unwind_to(8);
    EXPECT_EQ(frames::frame_count(), 2);
    EXPECT_EQ(stack::arguments(), b.base[1]);
    EXPECT_EQ(stack::top(), b.base[1]);
    EXPECT_EQ(cell::get_int(b.base[1]), 99);
    EXPECT_EQ(cell::get_int(b.base[0]), 0);  // the caller's cells are untouched

    empty_stacks();
    b = build("EL");
    // With no set_last, the 10 left as the last value, as in the pop table, is what lands in the
    // loop frame's base.
    frames::unwind_to(8);
    EXPECT_EQ(frames::frame_count(), 2);
    EXPECT_EQ(stack::arguments(), b.base[1]);
    EXPECT_EQ(stack::top(), b.base[1]);
    EXPECT_EQ(cell::get_int(b.base[1]), 10);
}

// The frame below the top is claimed as a body only when a return from
// there has a function body to reach, with no barrier (try/all) between.
TEST_F(Frames, ClaimingTheCallersFrameAsABody) {
    struct Case {
        const char* frames;
        bool claimed;
    } cases[] = {
        {"NE", false},    // no body below: nothing to reach
        {"FNE", true},    // a function below the caller
        {"FTNE", true},   // a try is no barrier
        {"FANE", false},  // try/all is
        {"FAE", false},   // the caller is the barrier itself
        {"FE", false},    // the caller is a body already
    };
    for (const Case& c : cases) {
        empty_stacks();
        build(c.frames);
        // g_frame_top is one past the top frame, so - 2 is the caller's frame, the one a claim
        // would mark.
        frames::CallFrame* caller = frames::g_frame_top - 2;
        bool was_body = caller->body();
        frames::CallFrame* claimed = frames::claim_body_flag();
        EXPECT_EQ(claimed, c.claimed ? caller : nullptr) << c.frames;
        // A caller that already was a body (the "FE" row) keeps the flag though nothing is
        // claimed.
        EXPECT_EQ(caller->body(), c.claimed || was_body) << c.frames;
        if (claimed) {
            // A second claim finds the caller already a body and returns null; clearing the flag
            // then leaves the caller as it was before.
            EXPECT_EQ(frames::claim_body_flag(), nullptr) << c.frames;  // already a body
            frames::clear_body_flag(caller);
            EXPECT_FALSE(caller->body()) << c.frames;
        }
    }
}

TEST_F(Frames, BodyAndInterpreterFlags) {
    build("NE");

    // Both flag setters act on the top frame only; set_interp_flag turns a native frame into an
    // interpreted one without a new mark.
    frames::set_body_flag(true);
    EXPECT_TRUE(frames::top_frame()->body());
    frames::set_body_flag(false);
    EXPECT_FALSE(frames::top_frame()->body());

    Cell w = word_of(G_SYMBOL);
    frames::mark_native(&w);
    EXPECT_FALSE(frames::top_frame()->interpreted());
    frames::set_interp_flag();
    EXPECT_TRUE(frames::top_frame()->interpreted());
}

TEST_F(Frames, CallWordNamesTheInnermostNamedFrame) {
    build("ENEn");
    // The word comes from the innermost named frame, bound to the context 9 and symbol the build
    // gives it, with slot -1.
    Cell w = frames::get_call_word();
    EXPECT_EQ(type_of(&w), TYPE_WORD);
    EXPECT_EQ(binding_of(w), 9u);
    EXPECT_EQ(symbol_of(w), G_SYMBOL);
    EXPECT_EQ(slot_of(w), -1);

    // From the position where a throw began, which is then forgotten.
    empty_stacks();
    build("FENE");
    // With a saved frame set, the walk starts there instead of the top, finding F's frame rather
    // than the top's G; it then clears g_saved_frame, so the next query starts from the top again.
    frames::g_saved_frame = frames::g_frame_bottom + 2;
    w = frames::get_call_word();
    EXPECT_EQ(symbol_of(w), F_SYMBOL);
    EXPECT_EQ(frames::g_saved_frame, nullptr);
    EXPECT_EQ(symbol_of(frames::get_call_word()), G_SYMBOL);

    empty_stacks();
    build("EnE");
    w = frames::get_call_word();
    // No named frame, or no frame at all, gives a TYPE_NONE cell.
    EXPECT_EQ(type_of(&w), TYPE_NONE);
    empty_stacks();
    w = frames::get_call_word();
    EXPECT_EQ(type_of(&w), TYPE_NONE);
}

TEST_F(Frames, EvalLooksBelowTheGivenFrame) {
    Cell w = word_of(G_SYMBOL);
    // One interpreted native frame at the bottom with two plain natives above it; the queries vary
    // the frame the look starts below and the boolean argument.
    frames::mark_interp_native(&w);
    frames::mark_native(&w);
    frames::mark_native(&w);
    EXPECT_TRUE(frames::eval_q(nullptr, false));
    EXPECT_FALSE(frames::eval_q(nullptr, true));
    EXPECT_TRUE(frames::eval_q(frames::g_frame_bottom + 1, true));
    EXPECT_FALSE(frames::eval_q(frames::g_frame_bottom, false));
}

TEST_F(Frames, CollectCallsListsNamedFramesFromTheTop) {
    Built b = build("NfEN");
    // The top frame has no function context, so its word is bound to this global context; it is
    // reset afterwards for later tests.
    frames::set_global_context(777);
    Cell block = block_on(memory::alloc_cells(4));
    frames::collect_calls(&block);
    frames::set_global_context(0);
    // Each named frame adds two cells, from the top down: its word, then its saved base as an
    // offset from stack::bottom(); the unnamed E frame adds nothing, so two named frames give four
    // cells.
    std::vector<Cell> got = cells_copied(block);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(type_of(&got[0]), TYPE_WORD);
    EXPECT_EQ(binding_of(got[0]), 777u);  // no function context: the global one
    EXPECT_EQ(symbol_of(got[0]), G_SYMBOL);
    EXPECT_EQ(cell::get_int(&got[1]), int(b.saved(3) - stack::bottom()));
    EXPECT_EQ(binding_of(got[2]), b.context);
    EXPECT_EQ(symbol_of(got[2]), F_SYMBOL);
    EXPECT_EQ(type_of(&got[3]), TYPE_INTEGER);
    EXPECT_EQ(cell::get_int(&got[3]), int(b.saved(1) - stack::bottom()));
}

TEST_F(Frames, ListCallsWalksUpToThePositionAndNoFurtherThanTheRecords) {
    build("NEFN");
    Cell block = block_on(memory::alloc_cells(4));
    // From position 3 downward at depth 2, two named frames are listed, G first and then F.
    frames::list_calls(2, &block, 3);
    std::vector<Cell> got = cells_copied(block);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(symbol_of(got[0]), G_SYMBOL);
    EXPECT_EQ(binding_of(got[0]), 9u);
    EXPECT_EQ(symbol_of(got[1]), F_SYMBOL);

    // A position from a script-set stack field stays inside the records.
    Cell other = block_on(memory::alloc_cells(4));
    // Out-of-range positions are clamped to the frame records: one below gives nothing, one far
    // above lists from the top frame down, three or more entries here.
    frames::list_calls(2, &other, -7);
    EXPECT_TRUE(cells_copied(other).empty());
    frames::list_calls(2, &other, 1 << 30);
    EXPECT_GE(cells_copied(other).size(), 3u);
}

// At depth 1 only the frames whose word holds a function! in its context
// are listed; the words layer answers that, and a frame with no word context
// is never asked about.
TEST_F(Frames, ListCallsAtDepthOneKeepsTheWordsThatHoldAFunction) {
    build("NLFN");
    // Static because the hook is a captureless lambda, which can convert to the FunctionTest
    // pointer only if it captures nothing.
    static std::vector<std::pair<Node, uint32_t>> asked;
    asked.clear();
    frames::FunctionTest previous = frames::g_function_test;
    frames::g_function_test = ([](Node context, uint32_t symbol) {
        asked.emplace_back(context, symbol);
        return symbol == F_SYMBOL;
    });
    Cell block = block_on(memory::alloc_cells(4));
    frames::list_calls(1, &block, 4);
    // The previous hook is put back before any check, so a failing expectation can't leave this
    // stub in place for other tests.
    frames::g_function_test = previous;
    std::vector<Cell> got = cells_copied(block);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data1, 5u);
    EXPECT_EQ(got[0].data2, F_SYMBOL);
    using Asked = std::pair<Node, uint32_t>;
    // The walk asks from the top down, N, F, N; the L frame has no word context and is never
    // asked, and only F's answer is true, so one cell with context 5 and F_SYMBOL is listed.
    EXPECT_EQ(asked, (std::vector<Asked>{{9, G_SYMBOL}, {5, F_SYMBOL}, {9, G_SYMBOL}}));
}

// The function contexts are kept apart from the frames: a frame dropped
// without a pop (an exit moves the top past it) leaves its context behind,
// which no later frame at its place may take for its own.
TEST_F(Frames, FunctionContextsFollowTheirFramesThroughDropsAndReuse) {
    Cell w = word_of(F_SYMBOL);
    Node a = make_context(100), b = make_context(200), c = make_context(300);
    frames::mark_func(&w, a);
    frames::context_values(a) = 101;
    frames::CallFrame* above = frames::mark_func(&w, b);
    frames::context_values(b) = 201;
    // Moving the top to above drops that frame without a pop, so nothing restores b and it keeps
    // 201.
    frames::set_frame_top(above);  // dropped: b keeps 201
    frames::CallFrame* plain = frames::mark_native(&w);
    EXPECT_EQ(plain, above);
    // A plain mark at the reused slot records neither context nor saved values, so popping it
    // can't write the stale b back.
    EXPECT_EQ(plain->function_context(), 0u);
    EXPECT_EQ(plain->saved_values(), 0u);
    frames::pop_frame();
    EXPECT_EQ(frames::context_values(b), 201u);
    frames::CallFrame* again = frames::mark_func(&w, c);
    EXPECT_EQ(again, above);
    EXPECT_EQ(again->function_context(), c);
    // The new mark saves c's current 300, and its pop restores that over 301; a is restored to 100
    // by the last pop, and b never changes.
    EXPECT_EQ(again->saved_values(), 300u);
    frames::context_values(c) = 301;
    frames::pop_frame();
    EXPECT_EQ(frames::context_values(c), 300u);
    EXPECT_EQ(frames::top_frame()->function_context(), a);
    frames::pop_frame();
    EXPECT_EQ(frames::context_values(a), 100u);
    EXPECT_EQ(frames::context_values(b), 201u);
}

namespace {
// File-level vectors, because the marking callbacks below are captureless lambdas and can't hold
// references.
std::vector<Node> g_marked_blocks, g_marked_contexts;
}  // namespace

TEST_F(Frames, MarkFramesReportsEveryNodeTheFramesHold) {
    Cell named = word_of(G_SYMBOL, 11), self = word_of(SELF_SYMBOL, 12), unbound = word_of(F_SYMBOL);
    Node in_series = make_context(555, false);
    Node on_stack = make_context(0, true);
    frames::mark_native(&named);
    frames::mark_native(&self);
    frames::mark_func(&unbound, in_series);
    frames::mark_func(&unbound, on_stack);
    // This context's values are made a reference into the stack, so marking reports it only as a
    // context and adds no block for its values.
    frames::context_values(on_stack) = stack::values_ref(stack::arguments());

    g_marked_blocks.clear();
    g_marked_contexts.clear();
    frames::mark_frames({[](Node n) { g_marked_blocks.push_back(n); },
                        [](Node n) { g_marked_contexts.push_back(n); }});
    // From the bottom frame up: the self word's binding 12 counts as a block, and the in-series
    // context's values node 555 as a block; the named word's binding 11 and both function contexts
    // count as contexts, and the unbound word adds nothing.
    EXPECT_EQ(g_marked_blocks, (std::vector<Node>{12, 555}));
    EXPECT_EQ(g_marked_contexts, (std::vector<Node>{11, in_series, on_stack}));
}

TEST_F(Frames, ValuesReferencesTellTheBottomCellFromNoCall) {
    // The bottom cell gets a non-zero reference so that 0 can stand for no call; values_cells maps
    // 0 to null and a reference back to its cell, as for bottom + 19999.
    EXPECT_NE(stack::values_ref(stack::bottom()), 0u);
    EXPECT_EQ(stack::values_cells(stack::values_ref(stack::bottom())), stack::bottom());
    EXPECT_EQ(stack::values_cells(stack::values_ref(stack::bottom() + 19999)),
              stack::bottom() + 19999);
    EXPECT_EQ(stack::values_cells(0), nullptr);
}
