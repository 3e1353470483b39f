// A while loop's turns planned whole: the condition and the body of a
// `while` (the one loop kind with a logic_gate) checked once a turn and run
// one after the other from a pair of plans, without going through
// simple_turns and planned_turns, whose per-block work a while turn pays
// twice: the block's cell, head and end read again, the tracing and room
// checks, the plan's slot and its validity, and the indirect call of
// while's `next` after the body.
//
// Included by eval_loop.cpp inside its namespace, after the loop turns'
// plans (TurnPlan, run_plan, planned_turns, simple_turns), whose steps it
// uses; the machine enters it at `loop_next` only, behind one compare, so
// that nothing here moves the registers of the machine or of simple_turns.
//
// A turn here does exactly what simple_turns and planned_turns<true> do on
// the same turn, in the same order: the condition's plan, its value placed
// as turn_start places it, the Ctrl-C check and while's test of a logic!,
// the stack reset, the body's plan up to where its last turn stopped. Every
// check is made before anything runs: the tracing, the room, both blocks
// non-empty; a plan made again whenever either block's stamp or head, the
// buffers or the running call's values changed. Wherever the turn leaves
// the common case (a plan cut short, a condition that is no logic!, a
// Ctrl-C), the rest of the turn goes to the general steps where it stands:
// the shortcut from the plan's end, then planned_turns.
//
// The plans are kept by the loop record's place, as the turn plans are
// (records WHILE_PLANS apart share one), and every collection forgets
// them.

struct WhilePlan {
    TurnPlan cond;
    TurnPlan body;
    // The running function's context and values when either plan reads a
    // word of it (0: neither does).
    Node local_context;
    const Cell* local_values;
    // The blocks' ends when made: they hold while the stamps do (a series
    // changed in its cells or its length has a new stamp).
    int32_t cond_end;
    int32_t body_end;
    // Both blocks have an expression: the turns can run here.
    bool runs;
    // The block cells' head and series when made, each read as one word.
    uint64_t cond_key;
    uint64_t body_key;
};
constexpr int WHILE_PLANS = 32;
WhilePlan g_while_plans[WHILE_PLANS];

void forget_while_plans() {
    for (WhilePlan& w : g_while_plans) w.cond_key = 0;
}

// A turn's block as turn_block reads it, its entry not yet checked.
[[gnu::always_inline]] inline TurnBlock while_block(const Cell* block) {
    Series* series = memory::series_of(block->data2);
    return TurnBlock{block, int32_t(block->data1) < 0 ? 0 : int32_t(block->data1),
                     int32_t(series->used() / sizeof(Cell)), series};
}

// A block cell's head and series in one word: a plan's blocks are
// compared at once.
[[gnu::always_inline]] inline uint64_t block_key(const Cell* block) {
    uint64_t key;
    std::memcpy(&key, &block->data1, 8);
    return key;
}

// Makes the plans of the condition `cond` and the body `body`. The blocks
// are read again here, not handed over: in memory for the call, they would
// be stored at every turn.
[[gnu::noinline]] void make_while_plan(WhilePlan& w, const Cell* cond, const Cell* body) {
    const TurnBlock c = while_block(cond), b = while_block(body);
    make_plan(w.cond, c.block->data2, c.series, c.head, c.end);
    make_plan(w.body, b.block->data2, b.series, b.head, b.end);
    w.cond_end = c.end;
    w.body_end = b.end;
    w.runs = c.head < c.end && b.head < b.end;
    w.cond_key = block_key(cond);
    w.body_key = block_key(body);
    w.local_context = w.cond.local_context ? w.cond.local_context : w.body.local_context;
    w.local_values = w.cond.local_values ? w.cond.local_values : w.body.local_values;
}

// The rest of a turn begun at `turn` (planned_turns' steps after
// turn_start), `next` what it runs: back to the machine when the block has
// more to run, else while's next step and the turns after it as
// planned_turns runs them.
[[gnu::noinline]] LoopNext while_rest(Record* r, BlockStart* turn, LoopNext next) {
    if (turn->head >= 0) {
        if (turn->head < turn->end || g_tracing) {
            if (next == LOOP_RUN_BODY && turn->general) r->stop = turn->head + 1;
            return next;
        }
        stack::set_last_only(&unset::g_unset);
    }
    const LoopKind* kind = g_loop_kinds[r->saved];
    next = next_turn<true>(r, kind, r->frame()->base(), (r->frame() + 1)->base());
    if (next == LOOP_STOP) return next;
    return planned_turns<true>(r, turn, next);
}

// The turns of the while loop r (its record on top, its last turn r->arity
// ended), as simple_turns runs them.
[[gnu::noinline]] LoopNext while_turns(Record* r, BlockStart* turn) {
    const LoopKind* kind = g_loop_kinds[r->saved];
    Cell* args = r->frame()->base();
    const Cell* result = (r->frame() + 1)->base();
    if (r->arity == LOOP_COND || platform::g_interrupted) [[unlikely]] {
        // After a condition run in the machine: while's test, then the
        // turns as planned_turns runs them.
        LoopNext next = next_turn<true>(r, kind, args, result);
        if (next == LOOP_STOP) return next;
        return planned_turns<true>(r, turn, next);
    }
    // After a body, or before the first turn, while's next is the condition.
    r->arity = LOOP_COND;
    stack::reset();
    for (;;) {
        // The plans first: while they hold, the blocks' ends are theirs.
        const Cell* cond = args + kind->cond;
        const Cell* body = args + kind->body;
        Series* const cs = memory::series_of(cond->data2);
        Series* const bs = memory::series_of(body->data2);
        if (g_tracing || stack::g_top + 2 > stack::g_end || frames::g_frame_top >= frames::g_frame_end) [[unlikely]]
            return planned_turns<true>(r, turn, LOOP_RUN_COND);
        WhilePlan& w = g_while_plans[record_index(r) & (WHILE_PLANS - 1)];
        if (block_key(cond) != w.cond_key || block_key(body) != w.body_key || w.cond.stamp != cs->stamp ||
            w.body.stamp != bs->stamp ||
            w.cond.wraps != memory::g_stamp_wraps || w.cond.moves != memory::g_buffer_moves ||
            (w.local_context && (w.local_context != g_local_context || w.local_values != g_local_values)))
            [[unlikely]]
            make_while_plan(w, cond, body);
        if (!w.runs) [[unlikely]]
            return planned_turns<true>(r, turn, LOOP_RUN_COND);
        const TurnBlock c{cond, w.cond.head, w.cond_end, cs};
        const TurnBlock b{body, w.body.head, w.body_end, bs};

        // The condition.
        stamp::check_entry(c.block);
        Cell* out = stack::g_top;
        int32_t at = run_plan(w.cond, out);
        if (at < c.end) [[unlikely]] {
            *turn = BlockStart{shortcut_from<false>(c.series, at, c.end, -1), c.end, true};
            return while_rest(r, turn, LOOP_RUN_COND);
        }
        stack::g_top = out + 1;
        copy_cell(out, stack::g_arguments);
        if (type_of(result) != TYPE_LOGIC || platform::g_interrupted) [[unlikely]] {
            *turn = BlockStart{-1, c.end, true};
            return while_rest(r, turn, LOOP_RUN_COND);
        }
        if (!result->data1) return LOOP_STOP;
        r->arity = LOOP_BODY;
        stack::reset();

        // The body, up to where its last turn stopped.
        stamp::check_entry(b.block);
        const int32_t stop = r->stop - 1;
        if (stop == b.head) [[unlikely]] {
            *turn = BlockStart{b.head, b.end, true};
            return LOOP_RUN_BODY;
        }
        out = stack::g_top;
        at = run_plan(w.body, out);
        if (at < b.end) {
            if (at == stop) {
                *turn = BlockStart{at, b.end, true};
                return LOOP_RUN_BODY;
            }
            at = r->stop ? shortcut_from<true>(b.series, at, b.end, stop) : shortcut_from<false>(b.series, at, b.end, -1);
            *turn = BlockStart{at, b.end, true};
            return while_rest(r, turn, LOOP_RUN_BODY);
        }
        stack::g_top = out + 1;
        copy_cell(out, stack::g_arguments);
        if (platform::g_interrupted) [[unlikely]] {
            *turn = BlockStart{-1, b.end, true};
            return while_rest(r, turn, LOOP_RUN_BODY);
        }
        r->arity = LOOP_COND;
        stack::reset();
    }
}
