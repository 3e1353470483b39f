// Compiled function bodies: a body whose one statement is a tail
// conditional (`either n < 2 [n] [(fib n - 1) + (fib n - 2)]`) runs as a
// few steps that leave exactly the records, frames, stack cells and code
// position the machine's own steps would (body_lead, tail_conditional,
// paren_call, term_done, operand_done, run_done), without their tests of
// what the code is: those were made once, when the body was compiled.
//
// Included by eval_loop.cpp inside its own namespace, after the decoded
// calls and the parens of one call, whose types and steps it uses; the
// machine enters it at two places only (`body`, and call_ended's F_PAREN
// branch), each behind one compare, so that the machine's registers stay
// allocated as they were. From there the steps go on by themselves
// (run_on): a paren's call whose function's body is compiled too enters
// that body as `body` would, and a paren's call that has ended returns as
// call_ended would when the branch around it is compiled and its next step
// passes its checks; the machine is given back only what is left (a body
// to enter, a call to end), so recursion through compiled bodies runs
// without it.
//
// What is compiled, exactly (every cell of the body and of its branches
// and parens accounted for):
// - the body: either, if or unless, then its condition, a local compared
//   with an integer (decoded as its site decodes it), then its branches as
//   blocks standing for themselves, and nothing after;
// - a branch: one cell that is a literal or a local (its value), or a paren
//   of one call, or two such parens with an operator between them; a body
//   with any other branch is left to the machine;
// - a paren: a global word holding a function, then its arguments, each a
//   literal, a local, or a local with an integer operator and an integer
//   (`n - 1`), decoded as the machine decodes them, up to the paren's end.
//
// Soundness: a step runs only when the machine, at the same point, would
// take its fast path with the same result. Before each step every word it
// reads is checked (the value cell a global word held when compiled still
// holds the same value; the running function's context is the one the
// locals are bound to), and the change stamp of each block it reads; the
// checks of a step are all made before it changes anything, so that a
// check that fails leaves the machine's own state and the machine goes on
// from there. A callee may change anything: what the second call reads is
// checked after the first returns. Tracing sends the body the machine's
// way: a tracer installed at entry, or tracing on after a return.
//
// The compiled forms live in a small fixed table keyed by the body's node,
// forgotten at every collection, as the call sites are. A call running a
// compiled branch of two parens has its slot and branch in its tracing
// byte (above the TRACING_* bits) while either paren's call runs, checked
// against its branch when that call returns; a step that gives the call
// back to the machine clears them.

namespace compiled {

// The tracing byte of a call between its compiled first and second paren:
// a flag above TRACING_SWITCHED, TRACING_WAS_ON and TRACING_COUNTED, then
// its body's slot and its branch.
constexpr int SLOTS = 8;
constexpr uint32_t MIN_TRACING = 8;
constexpr int SLOT_BITS = 4;
constexpr int BRANCH_BIT = 7;
static_assert(SLOTS == 1 << (BRANCH_BIT - SLOT_BITS), "the slot and the branch fit the tracing byte");

enum ArgKind : uint8_t { ARG_VALUE, ARG_LOCAL, ARG_LOCAL_OP };
struct Arg {
    ArgKind kind;
    bool checked;       // its argument check made when compiled
    Computed computed;  // ARG_LOCAL_OP
    int32_t slot;       // a local's index in the running call's values
    int32_t right;      // ARG_LOCAL_OP: the integer on the operator's right
    Cell value;         // ARG_VALUE: the literal; ARG_LOCAL_OP: the op! its word held
    Cell word;          // ARG_LOCAL_OP: the operator's word (held)
    const Cell* held;
};

struct Paren {
    Cell paren;      // the paren as its branch holds it
    Node node;
    uint32_t stamp;
    int32_t head, end;
    Cell word;       // the function's word
    Cell function;   // what it held
    const Cell* held;
    uint32_t summary;
    int32_t arity;
    bool one;        // one argument, a local with an operator, its check made (`n - 1`)
    const CallSite* site;  // the machine's site for the paren's call: a hint for the callee's body
    Arg args[DECODED_ARGS];
};

// (Ordered: a chain is told from the machine's off the other kinds' path.)
enum BranchKind : uint8_t { BRANCH_VALUE, BRANCH_PARENS, BRANCH_CHAIN, BRANCH_MACHINE };
struct Branch {
    BranchKind kind;
    int32_t parens;  // BRANCH_PARENS: 1 or 2
    int32_t local;   // BRANCH_VALUE: the local's index, or -1: the literal `value`
    Cell value;
    Cell block;
    uint32_t stamp;
    int32_t head, end;
    Cell op_word;      // two parens: the operator's word, the op! it held,
    Cell op_value;     // its callable as the machine calls it, and summary
    Cell op_callable;
    uint32_t op_summary;
    Computed op_computed;  // what the operator computes on two integers it takes (none: not so)
    Pending op_pending;    // its waiting entry, as push_pending makes it (records 0)
    const Cell* op_held;
    Paren paren[2];
    chain::Chain chain;  // BRANCH_CHAIN (compiled_chain.h)
};

struct Body {
    Node node = 0;  // the body's series (0: none)
    uint32_t stamp;
    uint32_t wraps;
    uint32_t index;   // the body cell's index
    Node context;     // the function's context, its locals' binding
    int32_t head, end;
    int8_t pick[2];   // the branch taken when the condition is false, true (-1: none)
    Cell word;        // the conditional's word and what it held
    Cell callable;
    const Cell* held;
    int32_t cond_slot;
    Computed cond_computed;  // none: the local's own truth (`either neg [...] [...]`)
    int32_t cond_right;
    Cell cond_op_word;
    Cell cond_op;
    const Cell* cond_op_held;
    uint32_t held_moves;
    Branch branch[2];
    // A local's own truth: the types of the values push_decoded takes for
    // it (plain, passing the conditional's check), a bit each.
    uint64_t cond_types[4];
};

Body g_bodies[SLOTS];

inline uint32_t slot_of(Node node) { return (node * 2654435761u) >> 29; }

// The hook at a body's entry: the one compare.
[[gnu::always_inline]] inline bool hit(Node node) { return g_bodies[slot_of(node)].node == node; }

void forget() {
    for (Body& b : g_bodies) b.node = 0;
}

// ---- Compiling ----------------------------------------------------------------------------------

inline int32_t head_of(const Cell* block) { return int32_t(block->data1) < 0 ? 0 : int32_t(block->data1); }
inline int32_t tail_of(Node node) { return int32_t(memory::series_of(node)->used() / sizeof(Cell)); }

inline bool local_word(const Cell* word, Node context) {
    return type_of(word) == TYPE_WORD && word->data1 == context && context != 0 && int32_t(word->data3) >= 0;
}
inline bool global_word(const Cell* word) { return type_of(word) == TYPE_WORD && word->data1 == context::g_global; }

// The value cell of a global word, or the not-held cell.
inline const Cell* hold(const Cell* word) {
    const Cell* v = value_if_any(word);
    return v ? v : &k_not_held;
}

[[gnu::noinline, gnu::cold]] void rehold(Body& b) {
    b.held = hold(&b.word);
    b.cond_op_held = b.cond_computed == Computed::none ? &k_not_held : hold(&b.cond_op_word);
    for (Branch& br : b.branch) {
        if (br.kind == BRANCH_CHAIN)
            for (int32_t k = 0; k < br.chain.ops; k++) br.chain.op[k].held = hold(&br.chain.op[k].word);
        if (br.kind != BRANCH_PARENS) continue;
        if (br.parens == 2) br.op_held = hold(&br.op_word);
        for (int32_t k = 0; k < br.parens; k++) {
            Paren& p = br.paren[k];
            p.held = hold(&p.word);
            for (int32_t n = 0; n < p.arity; n++)
                if (p.args[n].kind == ARG_LOCAL_OP) p.args[n].held = hold(&p.args[n].word);
        }
    }
    b.held_moves = memory::g_buffer_moves;
}

// A paren of one call, decoded into a site of its own (the machine's table
// is left as it is: a site there may be in use by the running step).
bool compile_paren(Paren& p, const Cell* paren, Node context) {
    if (type_of(paren) != TYPE_PAREN) return false;
    Node node = paren->data2;
    Series* s = memory::series_of(node);
    const Cell* cells = s->cells();
    int32_t head = head_of(paren), end = tail_of(node);
    if (head >= end || !global_word(cells + head)) return false;
    const Cell* function = value_if_any(cells + head);
    if (!function || type_of(function) != TYPE_FUNCTION) return false;
    CallSite site;
    decode_call(site, node, s, head, function);
    uint32_t summary = site.summary;
    if (!(summary & function::SUMMARY_PLAIN)) return false;
    int32_t arity = int32_t(function::summary_arity(summary));
    if (arity > DECODED_ARGS || site.decoded != arity || site.after != end) return false;
    for (int32_t n = 0; n < arity; n++) {
        const DecodedArg& a = site.args[n];
        Arg& x = p.args[n];
        if (a.op_after) return false;
        const Cell* term = cells + a.position;
        x.checked = a.checked;
        x.held = &k_not_held;
        if (a.kind == D_VALUE) {
            if (!a.checked) return false;
            x.kind = ARG_VALUE;
            x.value = *term;
            continue;
        }
        if (!local_word(term, context)) return false;
        x.slot = int32_t(term->data3);
        if (a.kind == D_WORD) {
            x.kind = ARG_LOCAL;
            continue;
        }
        if (!global_word(term + 1) || a.computed == Computed::none) return false;
        x.kind = ARG_LOCAL_OP;
        x.computed = a.computed;
        x.right = a.right;
        x.value = a.op;
        x.word = term[1];
    }
    p.paren = *paren;
    p.node = node;
    p.stamp = s->stamp;
    p.head = head;
    p.end = end;
    p.word = cells[head];
    p.function = *function;
    p.summary = summary;
    p.arity = arity;
    p.one = arity == 1 && p.args[0].kind == ARG_LOCAL_OP && p.args[0].checked;
    p.site = &site_slot(node, head);
    return true;
}

// A chain's term: a local or an integer.
bool compile_term(chain::Term& t, const Cell* term, Node context) {
    if (type_of(term) == TYPE_INTEGER) {
        t.local = -1;
        t.value = *term;
        return true;
    }
    if (!local_word(term, context)) return false;
    t.local = int32_t(term->data3);
    return true;
}

void compile_branch(Branch& br, const Cell* block, Node context) {
    br.kind = BRANCH_MACHINE;
    br.block = *block;
    Node node = block->data2;
    Series* s = memory::series_of(node);
    const Cell* cells = s->cells();
    br.stamp = s->stamp;
    br.head = head_of(block);
    br.end = tail_of(node);
    int32_t n = br.end - br.head;
    const Cell* first = cells + br.head;
    if (n == 1 && (g_kinds.kind[type_of(first)] == CODE_LITERAL || local_word(first, context))) {
        br.kind = BRANCH_VALUE;
        br.local = type_of(first) == TYPE_WORD ? int32_t(first->data3) : -1;
        br.value = *first;
        return;
    }
    if (n >= 3 && n % 2 == 1 && n / 2 <= chain::OPS && compile_term(br.chain.first, first, context)) {
        // Every operator a global word holding the op! of an action that
        // integer_call computes in place (`+`, `-`, `*`); every term a
        // local or an integer.
        int32_t ops = n / 2;
        for (int32_t k = 0; k < ops; k++) {
            chain::Op& c = br.chain.op[k];
            const Cell* word = first + 1 + 2 * k;
            if (!global_word(word) || !compile_term(c.right, word + 1, context)) return;
            const Cell* op = value_if_any(word);
            if (!op || type_of(op) != TYPE_OP || op::wrapped_type(op) != TYPE_ACTION ||
                !int_math::of_action(op->data1, &c.math))
                return;
            c.word = *word;
            c.op = *op;
        }
        br.chain.ops = ops;
        br.kind = BRANCH_CHAIN;
        return;
    }
    if (n != 1 && n != 3) return;
    if (!compile_paren(br.paren[0], first, context)) return;
    br.parens = 1;
    if (n == 3) {
        if (!global_word(first + 1)) return;
        const Cell* op = value_if_any(first + 1);
        if (!op || type_of(op) != TYPE_OP) return;
        Cell callable = *op;
        callable.header = uint32_t(op::wrapped_type(op));
        uint32_t summary = function::cache_summary(callable.data3);
        // The operators term_done calls without a record.
        if (!(summary & function::SUMMARY_PLAIN) || function::summary_arity(summary) != 2 ||
            (type_of(&callable) != TYPE_NATIVE && type_of(&callable) != TYPE_ACTION))
            return;
        if (!compile_paren(br.paren[1], first + 2, context)) return;
        br.op_word = first[1];
        br.op_value = *op;
        br.op_callable = callable;
        br.op_summary = summary;
        br.op_pending = make_pending(&callable, first + 1, 0, 0);
        bool integers = type_fits(summary, &callable, 0, TYPE_INTEGER) && type_fits(summary, &callable, 1, TYPE_INTEGER);
        br.op_computed = integers ? integer_computed(type_of(&callable), callable.data1) : Computed::none;
        br.parens = 2;
    }
    br.kind = BRANCH_PARENS;
}

// The body `block` of the running function, whose one statement is the
// conditional of the site `lead`, just decoded: compiled when it has the
// shape. Called where the machine has just decoded the site.
[[gnu::noinline, gnu::cold]] void compile(const CallSite& lead, const Cell* block) {
    Node node = block->data2;
    Body& b = g_bodies[slot_of(node)];
    b.node = 0;
    Node context = shortcut::g_local_context;
    Series* s = memory::series_of(node);
    const Cell* cells = s->cells();
    int32_t head = head_of(block), end = tail_of(node);
    const Cell* callable = &lead.callable;
    if (lead.node != node || lead.position != head || type_of(callable) != TYPE_NATIVE ||
        !conditional(natives::Native(callable->data1)) || !(lead.summary & function::SUMMARY_PLAIN))
        return;
    int32_t arity = int32_t(function::summary_arity(lead.summary));
    if (lead.decoded != arity || lead.after != end || !lead.branches || !global_word(cells + head)) return;
    // The condition: a local compared with an integer, or a local alone.
    const DecodedArg& c = lead.args[0];
    const Cell* term = cells + c.position;
    if (c.op_after || !local_word(term, context)) return;
    if (c.kind == D_WORD_OP ? !c.checked || !global_word(term + 1) || c.computed == Computed::none
                            : c.kind != D_WORD)
        return;
    for (int32_t k = 0; k < 2; k++) b.branch[k].kind = BRANCH_MACHINE;
    // Every branch, or the calls taking one left to the machine would pay
    // the compiled entry's checks for nothing (`[1 + f k - 1]`).
    for (int32_t k = 1; k < arity; k++) {
        const Cell* branch = cells + lead.args[k].position;
        if (type_of(branch) != TYPE_BLOCK) return;
        compile_branch(b.branch[k - 1], branch, context);
        if (b.branch[k - 1].kind == BRANCH_MACHINE) return;
        // A local's own truth is tested only before leaves (enter_local).
        if (c.kind == D_WORD && b.branch[k - 1].kind == BRANCH_PARENS) return;
    }
    b.stamp = s->stamp;
    b.wraps = memory::g_stamp_wraps;
    b.index = block->data1;
    b.context = context;
    b.head = head;
    b.end = end;
    switch (natives::Native(callable->data1)) {
        case natives::Native::either: b.pick[0] = 1; b.pick[1] = 0; break;
        case natives::Native::if_: b.pick[0] = -1; b.pick[1] = 0; break;
        default: b.pick[0] = 0; b.pick[1] = -1; break;
    }
    b.word = cells[head];
    b.callable = *callable;
    b.cond_slot = int32_t(term->data3);
    b.cond_computed = Computed::none;
    for (uint64_t& bits : b.cond_types) bits = 0;
    for (int t = 0; t < 256; t++)
        if (g_kinds.plain[t] && (c.checked || type_fits(lead.summary, callable, 0, t)))
            b.cond_types[t >> 6] |= uint64_t(1) << (t & 63);
    if (c.kind == D_WORD_OP) {
        b.cond_computed = c.computed;
        b.cond_right = c.right;
        b.cond_op_word = term[1];
        b.cond_op = c.op;
    }
    rehold(b);
    b.node = node;
}

// ---- Running ------------------------------------------------------------------------------------

// What a step leaves the machine to do.
enum Step : int {
    NOT_DONE = 0,   // nothing: the machine's steps from where it was
    PUSHED = 1,     // a paren's call is on top, its body to enter (`body`)
    ENDED = 2,      // the call on top has its value in its run's result cell: call_ended
    RUN_ENDED = 3,  // the same, its flags or tracing wanting run_done's return
};

// The step of the call r whose run has ended: ENDED, or RUN_ENDED when
// its flags or tracing byte want run_done's return.
[[gnu::always_inline]] inline int ended(const Record* r) {
    return !(r->flags & F_RETURNS) && !r->tracing ? ENDED : RUN_ENDED;
}

// A leaf's value into *out (above the top), the locals in `values`: one
// simple value, or integer operators over integers (tail_conditional's
// simple_prefix); false, when the machine must compute it, with nothing
// else changed.
[[gnu::always_inline]] inline bool leaf_value(const Branch& br, const Cell* values, Cell* out) {
    if (br.kind == BRANCH_CHAIN) return chain::value(br.chain, values, out);
    if (br.local >= 0) {
        const Cell* v = values + br.local;
        if (!g_kinds.plain[type_of(v)]) return false;
        *out = *v;
    } else {
        *out = br.value;
    }
    return true;
}

// The run of the call r ends with the leaf's value, computed in its result
// cell (the top): ENDED, or RUN_ENDED when its flags or tracing want
// run_done's return.
[[gnu::always_inline]] inline int run_ended(Record* r) {
    collector::safe_point();
    r->tails = 0;
    r->set_base(begin_unframed());
    stack::g_top = stack::g_arguments + 1;
    return ended(r);
}

// The run of the call r ended with the leaf br's value when its block is
// unchanged, as run_entry ends it (SET_UP: the body `block` entered first,
// once the leaf's value is made); NOT_DONE when nothing was done. Out of
// line: run_entry's own inlined steps stay as they were.
template <bool SET_UP>
[[gnu::noinline]] int end_leaf(const Branch& br, Record* r, const Cell* block, const Cell* values) {
    if (memory::series_of(br.block.data2)->stamp != br.stamp) return NOT_DONE;
    stamp::check_entry(&br.block);
    if (!leaf_value(br, values, stack::g_top)) [[unlikely]]
        return NOT_DONE;
    if constexpr (SET_UP) enter_body(r, block);
    return run_ended(r);
}

// run_entry's steps for a body whose condition is a local's own value
// (`either neg [a - b - c] [a + b + c]`), its leaves values or chains, from
// the condition on: the local taken as push_decoded takes a word's (a plain
// value passing the conditional's check: cond_types), the conditional's
// word holding what it held, its truth as tail_conditional tests it. Out
// of line: the compare's bodies keep run_entry as it was.
template <bool SET_UP>
[[gnu::noinline]] int enter_local(Record* r, const Body& b, const Cell* n, const Cell* block, const Cell* values) {
    uint32_t t = type_of(n);
    if (!(b.cond_types[t >> 6] >> (t & 63) & 1) || !same_cell(b.held, &b.callable)) return NOT_DONE;
    int32_t k = b.pick[logic::is_false(n) ? 0 : 1];
    return k >= 0 ? end_leaf<SET_UP>(b.branch[k], r, block, values) : NOT_DONE;
}

// The paren's call can be made as paren_call_here would make it, at the
// top: its block and its function's word unchanged, its arguments passing
// their checks, computed into the cells above the callable's (above the
// top: nothing is changed), and room for them.
[[gnu::always_inline]] inline bool paren_ready(const Paren& p, const Cell* values) {
    Cell* out = stack::g_top + 1;
    if (memory::series_of(p.node)->stamp != p.stamp || !same_cell(p.held, &p.function) || out >= stack::g_end ||
        out + p.arity > stack::g_end)
        return false;
    if (p.one) [[likely]] {
        // One local with an operator and an integer (`n - 1`), its result
        // known to pass the argument's check.
        const Arg& a = p.args[0];
        const Cell* v = values + a.slot;
        return type_of(v) == TYPE_INTEGER && same_cell(a.held, &a.value) &&
               integer_compute(a.computed, cell::get_int(v), a.right, out);
    }
    for (int32_t n = 0; n < p.arity; n++) {
        const Arg& a = p.args[n];
        if (a.kind == ARG_VALUE) {
            out[n] = a.value;
            continue;
        }
        const Cell* v = values + a.slot;
        if (a.kind == ARG_LOCAL) {
            if (!g_kinds.plain[type_of(v)]) return false;
            out[n] = *v;
        } else if (type_of(v) != TYPE_INTEGER || !same_cell(a.held, &a.value) ||
                   !integer_compute(a.computed, cell::get_int(v), a.right, out + n)) {
            return false;
        }
        if (!a.checked && !type_fits(p.summary, &p.function, uint32_t(n), type_of(out + n))) return false;
    }
    return true;
}

// The paren's call pushed, its arguments in place (paren_ready), as
// paren_call_here pushes it: the term at i of the run B.
[[gnu::always_inline]] inline void paren_push(const Paren& p, Record* B, uint16_t xf, int32_t i, Cell* entry_top) {
    Cell* at = stack::g_top;
    *at = p.function;
    stack::g_top = at + 1 + p.arity;
    stamp::check_entry(&p.paren);
    Record* r = push_call<true>(B, at, &p.word, uint16_t(xf | F_PAREN), i + 1, entry_top);
    r->summary = p.summary;
    r->arity = p.arity;
    r->index = p.arity;
    r->set_frame(frames::mark_at(&r->b, frames::INTERP_FUNCTION, at + 1));
    r->path_position = int32_t(g_code_position.data1);
    g_code_position = p.paren;
    g_code_position.data1 = uint32_t(p.head);
    g_plan = p.site;
}

// The body `block` of the call r run from its entry, its locals those of
// `context` in `values`: PUSHED (a paren's call pushed, on top), ENDED or
// RUN_ENDED (its value in place, r on top: its run has ended), or NOT_DONE
// (nothing done). SET_UP: r's body is not entered yet; it is, as `body`
// enters it, once every check is made.
template <bool SET_UP>
[[gnu::always_inline]] inline int run_entry(Record* r, const Cell* block, Node context, const Cell* values) {
    uint32_t slot = slot_of(block->data2);
    Body& b = g_bodies[slot];
    // The room body_lead, the condition and the paren's call need, and more.
    if (memory::series_of(b.node)->stamp != b.stamp || block->data1 != b.index || context != b.context ||
        b.wraps != memory::g_stamp_wraps || g_tracer_installed || stack::g_top + 8 > stack::g_end ||
        frames::g_frame_top + 2 > frames::g_frame_end) [[unlikely]]
        return NOT_DONE;
    if (b.held_moves != memory::g_buffer_moves) [[unlikely]]
        rehold(b);
    // The checking builds' test of writers that change a block without
    // touching its stamp, made where the machine's body_lead makes it.
    stamp::check_entry(block);
    // The conditional and its condition, as body_lead pushes them, and the
    // branch taken, as tail_conditional takes it.
    const Cell* n = values + b.cond_slot;
    Cell condition;
    // (A local's own truth, Computed::none, is never computed: its test is
    // made off the compare's path.)
    if (type_of(n) != TYPE_INTEGER || !same_cell(b.held, &b.callable) || !same_cell(b.cond_op_held, &b.cond_op) ||
        !integer_compute(b.cond_computed, cell::get_int(n), b.cond_right, &condition)) [[unlikely]]
        return b.cond_computed == Computed::none ? enter_local<SET_UP>(r, b, n, block, values) : NOT_DONE;
    int32_t k = b.pick[logic::is_false(&condition) ? 0 : 1];
    if (k < 0) return NOT_DONE;
    const Branch& br = b.branch[k];
    if (br.kind > BRANCH_PARENS || memory::series_of(br.block.data2)->stamp != br.stamp) [[unlikely]]
        return br.kind == BRANCH_CHAIN ? end_leaf<SET_UP>(br, r, block, values) : NOT_DONE;
    stamp::check_entry(&br.block);
    if (br.kind == BRANCH_VALUE) {
        // One simple value (tail_conditional's simple_prefix): the run
        // ends with it, its value in its result cell.
        if (!leaf_value(br, values, stack::g_top)) return NOT_DONE;
        if constexpr (SET_UP) enter_body(r, block);
        return run_ended(r);
    }
    if (!paren_ready(br.paren[0], values)) [[unlikely]]
        return NOT_DONE;
    // Every check is made: the machine's steps from here, as `body`,
    // body_lead, tail_conditional and paren_call_here take them. The safe
    // point after the body is entered: it may move buffers, never change a
    // value.
    if constexpr (SET_UP) enter_body(r, block);
    collector::safe_point();
    r->set_base(begin_unframed());
    Cell* entry_top = stack::g_top;
    // The conditional's frame, its callable below it, kept while the
    // branch runs (the paren's callable then takes its cell).
    *entry_top = b.callable;
    frames::mark_at(&b.word, frames::INTERP_NATIVE, entry_top + 1);
    stack::g_arguments = entry_top;
    r->tails = 1;
    r->c = br.block;
    r->end = br.end;
    r->moves = memory::g_buffer_moves;
    r->cells = memory::series_of(br.block.data2)->cells();
    g_code_position = br.block;
    g_code_position.data1 = uint32_t(br.head);
    paren_push(br.paren[0], r, 0, br.head, entry_top);
    // The second paren is made when the first returns (resume).
    if (br.parens == 2) r->tracing |= uint8_t(MIN_TRACING | slot << SLOT_BITS | k << BRANCH_BIT);
    return PUSHED;
}

// The call r, just pushed by a compiled paren (on top, its arguments in
// place): its body entered as `body` enters it and run compiled, when it is
// compiled too (PUSHED, ENDED or RUN_ENDED, as run_entry); NOT_DONE: the
// call is left as it was, its body the machine's to enter.
[[gnu::always_inline]] inline int enter_callee(Record* r) {
    // What `body` tests before its compiled entry: a body that is a block,
    // no attribute switching tracing, no native fast path.
    const Cell* callable = &r->a;
    const Cell* block = function::body_of(callable);
    if ((callable->header & (function::TRACE_FLAGS | fast_path::FLAG)) || type_of(block) != TYPE_BLOCK ||
        !hit(block->data2))
        return NOT_DONE;
    return run_entry<true>(r, block, Node(callable->data1), stack::g_arguments);
}

// The body of the branch B (a call between its compiled parens, its
// tracing byte saying which), its locals in `values`, can go on at its
// second paren as resume makes it: its branch, the second paren's
// arguments computed above the top; null when not.
[[gnu::always_inline]] inline const Branch* resume_ready(const Record* B, const Cell* values) {
    // (A stale byte of an earlier record in the place of a run is no
    // body's.)
    if (B->kind != REC_CALL || B->phase != CALL_BODY) [[unlikely]]
        return nullptr;
    uint32_t bits = B->tracing;
    Body& b = g_bodies[bits >> SLOT_BITS & (SLOTS - 1)];
    const Branch& br = b.branch[bits >> BRANCH_BIT];
    // The running call's context and the branch's end are its own (a
    // callee puts back the one; the other changes with the stamp).
    if (!b.node || !same_cell(&br.block, &B->c) || memory::series_of(br.block.data2)->stamp != br.stamp ||
        b.wraps != memory::g_stamp_wraps || g_tracing || g_tracer_installed || platform::g_interrupted ||
        frames::g_frame_top + 2 > frames::g_frame_end) [[unlikely]]
        return nullptr;
    if (b.held_moves != memory::g_buffer_moves) [[unlikely]]
        rehold(b);
    if (!same_cell(br.op_held, &br.op_value) || !paren_ready(br.paren[1], values)) [[unlikely]]
        return nullptr;
    return &br;
}

// resume's steps once resume_ready has passed, the first paren's call
// `ended` (its record just dropped): the operator's frame, its left operand
// checked, waiting for its right one without a record, and the second
// paren's call, its arguments moved from `args` (where resume_ready
// computed them) to their place.
[[gnu::always_inline]] inline void resume_made(Record* B, const Branch& br, const Record* ended, const Cell* args) {
    Cell* entry_top = ended->entry_top();
    const int32_t i = ended->position;
    stack::g_top = entry_top;
    frames::mark_at(&br.op_word, frames::INTERP_NATIVE, entry_top);
    stack::g_top = entry_top + 1;
    check_operand(br.op_summary, &br.op_callable, &br.op_word, 0, entry_top);
    push_pending(br.op_pending, record_index(g_top));
    // (Downwards, or where they are.)
    Cell* out = stack::g_top + 1;
    if (args != out) {
        if (br.paren[1].one) [[likely]]
            *out = *args;
        else
            for (int32_t n = 0; n < br.paren[1].arity; n++) out[n] = args[n];
    }
    paren_push(br.paren[1], B, F_SUB | F_NO_INFIX | F_OPERAND, i + 1, stack::g_top);
}

// The branch B (a call running its body; `bits` its tracing byte), its
// second paren's value `right` returned to its waiting operator, whose
// left operand is `left`, can end as finish ends it: the operator's
// integer result in `sum`.
[[gnu::always_inline]] inline bool finish_ready(const Record* B, uint32_t bits, const Cell* left, const Cell* right,
                                                Cell* sum) {
    const Body& b = g_bodies[bits >> SLOT_BITS & (SLOTS - 1)];
    const Branch& br = b.branch[bits >> BRANCH_BIT];
    // The operator is the one resume checked (the waiting entry's); a
    // result out of the integers, or another type, goes the general way.
    return b.node && same_cell(&br.block, &B->c) && !g_tracing && type_of(left) == TYPE_INTEGER &&
           type_of(right) == TYPE_INTEGER &&
           integer_compute(br.op_computed, cell::get_int(left), cell::get_int(right), sum);
}

// finish's steps once finish_ready has passed (the tracing byte cleared):
// the operator's result in its place, its frame and entry gone, and the
// run of B ended, as operand_done, operator_computed and run_done take
// them. ENDED, or RUN_ENDED when B's flags or tracing byte want run_done's
// return.
[[gnu::always_inline]] inline int finish_made(Record* B, const Cell& sum) {
    g_pending_top--;
    *stack::g_arguments = sum;
    frames::unwind_last();
    frames::set_frame_top(frames::g_frame_top - B->tails);
    B->tails = 0;
    return ended(B);
}

// A paren's call r (on top) has ended its body, its value in its run's
// result cell: its end as call_ended and paren_done make it, B its outer.
[[gnu::always_inline]] inline void paren_ended(Record* r, const Record* B) {
    Cell* at = call_returned(r);
    if (!(r->flags & F_SUB)) copy_cell(at, stack::g_arguments);
    restore_body(r);
    g_top--;
    paren_done(r, B);
}

// The flags of a compiled branch's first and second paren's call.
constexpr uint16_t SECOND = F_PAREN | F_SUB | F_NO_INFIX | F_OPERAND;
// Whether the call r, ended, may be a compiled branch's paren's.
[[gnu::always_inline]] inline bool paren_call(const Record* r) {
    return (r->flags == F_PAREN || r->flags == SECOND) && r->arity >= 0;
}

// The compiled steps from `step` (PUSHED: the call on top just pushed by a
// compiled paren; ENDED: the call on top has ended its body), taken while
// they can be: a pushed call's body entered when it is compiled; an ended
// call's return made when it is the paren of a compiled branch whose next
// step passes its checks (each made before the return changes anything),
// and that step taken. What is left for the machine: PUSHED (the body of
// the call on top to enter), ENDED (the call on top to end), RUN_ENDED
// (its run to end).
[[gnu::noinline]] int run_on(int step) {
    for (;;) {
        Record* r = g_top - 1;
        if (step == PUSHED) {
            step = enter_callee(r);
            if (!step) return PUSHED;
            continue;
        }
        if (step != ENDED) return step;
        if (!paren_call(r)) return ENDED;
        uint16_t flags = r->flags;
        Record* B = r->outer();
        if (B->tracing < MIN_TRACING) return ENDED;
        if (flags == F_PAREN) {
            // The first paren's: the second is pushed (resume), B's locals
            // those restore_body gives back.
            Cell* args = stack::g_top + 1;
            const Branch* br = resume_ready(B, stack::at_offset(uint32_t(r->arity)));
            if (!br) return ENDED;
            paren_ended(r, B);
            resume_made(B, *br, r, args);
            step = PUSHED;
            continue;
        }
        // The second paren's: the branch ends (finish).
        Cell sum;
        if (B->kind != REC_CALL || B->phase != CALL_BODY ||
            !finish_ready(B, B->tracing, r->frame()->saved_base(), stack::g_arguments, &sum))
            return ENDED;
        paren_ended(r, B);
        B->tracing &= MIN_TRACING - 1;
        step = finish_made(B, sum);
    }
}

// The body of the call r (its context swapped, as `body` leaves it), run
// from its entry, and the calls it makes as far as they are compiled: a
// Step.
[[gnu::noinline]] int enter(Record* r) {
    int step = run_entry<false>(r, &r->c, shortcut::g_local_context, shortcut::g_local_values);
    // Only a paren's call that has ended can go on in the compiled steps
    // (its outer's next step): any other ended run is the machine's.
    if (step == PUSHED || (step == ENDED && paren_call(r))) return run_on(step);
    return step;
}

// The first paren's call of the compiled branch B has ended, its value in
// place and the code position put back (call_ended): the operator and the
// second paren's call, as term_done makes them, and on as run_on goes (a
// Step); NOT_DONE: the machine goes on at term_done.
[[gnu::noinline]] int resume(Record* B, const Record* ended) {
    const Branch* br = resume_ready(B, shortcut::g_local_values);
    if (!br) [[unlikely]] {
        B->tracing &= MIN_TRACING - 1;
        return NOT_DONE;
    }
    resume_made(B, *br, ended, stack::g_top + 1);
    return run_on(PUSHED);
}

// The second paren's call of the compiled branch B has ended, its value
// in place as the waiting operator's right operand (operand_done): the
// operator computed and the run ended, as operand_done, operator_computed
// and run_done take them, and on as run_on goes (a Step); NOT_DONE:
// nothing done, operand_done goes on.
[[gnu::noinline]] int finish(Record* B) {
    if (B->kind != REC_CALL || B->phase != CALL_BODY) [[unlikely]]
        return NOT_DONE;
    uint32_t bits = B->tracing;
    B->tracing = uint8_t(bits & (MIN_TRACING - 1));
    Cell* args = stack::g_arguments;
    Cell sum;
    if (!finish_ready(B, bits, args, args + 1, &sum)) [[unlikely]]
        return NOT_DONE;
    return run_on(finish_made(B, sum));
}

}  // namespace compiled
