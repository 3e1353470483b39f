// The PARSE engine: its two stacks, parse runs and their release, trace
// events, and the main loop's states (blocks, alternatives, repetition, the
// end condition). What each keyword and terminal value does is in
// parse_keywords.cpp.
//
// Relies on: blocks (the stacks), the evaluator (parens, the trace
// callback), contexts (set-words and get-words), the collector (the stacks'
// mark callback, guards for the engine's registers).
#include "interpreter/parse.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/collector.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/eval.h"
#include "interpreter/parse_engine.h"
#include "series/block.h"
#include "series/series.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/words.h"

namespace zel::parser {

// What each symbol met in rules names, by symbol id: its Keyword + 1, or 0
// while not looked at yet (a symbol's canonical spelling never changes).
std::vector<int8_t> detail::g_keyword_cache;

namespace {

// Cap on the cells of either stack, counted from each stack's first cell, so outer runs count too.
// check_limits raises parse-stack once a push would pass it.
constexpr int32_t STACK_LIMIT = 10000;

// The two stacks: block! cells whose head is the running run's first cell.
Cell g_inputs;
// In both stacks, data1 is the index of the running run's first cell. The cells below it belong to
// the runs this one was started from, and the cells from it on belong to this run.
Cell g_records;

// Registered in init, so the collector keeps both blocks, and every rules block and input their
// cells hold, alive between runs and during them.
void mark_stacks() {
    collector::mark_value(&g_inputs);
    collector::mark_value(&g_records);
}

// Both helpers count from the buffer's first cell and ignore the block cell's own head index. That
// matches how the stacks are indexed.
int32_t total(const Cell* block) { return int32_t(memory::series_of(block->data2)->used() / sizeof(Cell)); }
Cell* cell_at(const Cell* block, int32_t i) { return memory::series_of(block->data2)->cells() + i; }

// The three numbers are stored as uint32. Readers cast them back to int32, so -1 (for example, an
// unbounded max) comes through unchanged.
Cell triple_of(int32_t a, int32_t b, int32_t c) {
    Cell t;
    cell::set(&t, TYPE_TRIPLE, uint32_t(a), uint32_t(b), uint32_t(c));
    return t;
}

// ---- Runs ----------------------------------------------------------------------------------

// A run started while another runs puts a marker {rule-stack head,
// input-stack head} on the rule stack and takes both stacks from their
// tails; its release clears what it added and puts the heads back. The
// heads to go back to are kept here, not read back from the marker: a trace
// callback is shown the rule stack and may have written over the marker.
// One guard per run, so that every way out of the engine releases it.
class Run {
public:
    // The stacks are nested when cells lie past the rule stack's head, that is, an outer run's
    // records. Example: an outer run with head 0 and two records (6 cells) gets the marker {0,
    // input head, 0} at cell 6. This run's rule head becomes 7 and its input head the input
    // stack's current total.
    Run() : outer_records_(g_records.data1), outer_inputs_(g_inputs.data1) {
        nested_ = total(&g_records) > int32_t(g_records.data1);
        if (nested_) {
            Cell marker = triple_of(int32_t(g_records.data1), int32_t(g_inputs.data1), 0);
            block::append_cell(&g_records, &marker);
            g_inputs.data1 = uint32_t(total(&g_inputs));
            g_records.data1 = uint32_t(total(&g_records));
        }
        // The first cell of this run's records. process copies it into Engine::records_head, and
        // check_records demands that the stack head still equal it.
        records_ = g_records.data1;
        inputs_ = g_inputs.data1;
    }
    ~Run() {
        // Code run by this parse may have cut the stacks below where it
        // started: nothing is cut that is not there.
        int32_t records = std::min(int32_t(records_) - (nested_ ? 1 : 0), total(&g_records));
        block::cut_at(&g_records, std::max(records, 0));
        block::cut_at(&g_inputs, std::min(int32_t(inputs_), total(&g_inputs)));
        // The outer heads saved at construction are put back, not values read from the marker.
        g_records.data1 = outer_records_;
        g_inputs.data1 = outer_inputs_;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    uint32_t records_head() const { return records_; }

private:
    uint32_t outer_records_, outer_inputs_;
    uint32_t records_ = 0, inputs_ = 0;
    bool nested_;
};

// Each event's word for the callback's first argument. EV_END, or any value outside the enum,
// falls out of the switch and gets the global word for end.
const Cell& event_word(Event e) {
    switch (e) {
        case EV_PUSH: return words::word(words::Word::push);
        case EV_POP: return words::word(words::Word::pop);
        case EV_FETCH: return words::word(words::Word::fetch);
        case EV_MATCH: return words::word(words::Word::match);
        case EV_ITERATE: return words::word(words::Word::iterate);
        case EV_PAREN: return words::word(words::Word::paren);
        case EV_END: break;
    }
    return words::global_word(words::Sym::end);
}

// Canonical symbols of the keywords, by Keyword; made at start-up.
uint32_t g_keyword_symbols[KW_COUNT];
// The entries must stay in the order of the Keyword enum, with entry 0 unused. KW_CHANGE holds
// none because its word comes from the Word table (see keyword_word and init). k must lie in
// 0..KW_COUNT-1.
words::Sym keyword_sym(Keyword k) {
    static constexpr words::Sym table[KW_COUNT] = {
        words::Sym::none,  // unused
        words::Sym::any, words::Sym::break_, words::Sym::copy, words::Sym::end, words::Sym::fail,
        words::Sym::into, words::Sym::opt, words::Sym::not_, words::Sym::quote, words::Sym::case_,
        words::Sym::reject, words::Sym::set, words::Sym::skip, words::Sym::some, words::Sym::thru,
        words::Sym::to, words::Sym::none, words::Sym::bar, words::Sym::if_, words::Sym::remove,
        words::Sym::while_, words::Sym::insert, words::Sym::only, words::Sym::collect, words::Sym::keep,
        words::Sym::pick, words::Sym::ahead, words::Sym::after, words::Sym::none,  // change: a Word
    };
    return table[k];
}

}  // namespace

// ---- Keywords and words ----------------------------------------------------------------------

namespace detail {

// The slow path of keyword_of. It compares the word's canonical symbol with every keyword symbol;
// the last equal one wins, none gives KW_NONE_FOUND. The answer is cached as found + 1, so 0 keeps
// meaning "not looked at". The cache grows to id + 256: id 300 on a 100-entry cache makes it 556
// entries.
Keyword keyword_lookup(const Cell* word) {
    uint32_t id = word->data2;
    uint32_t canonical = symbol::resolve(id);
    Keyword found = KW_NONE_FOUND;
    for (int k = 1; k < KW_COUNT; k++)
        if (g_keyword_symbols[k] == canonical) found = Keyword(k);
    if (id >= g_keyword_cache.size()) g_keyword_cache.resize(id + 256, 0);
    g_keyword_cache[id] = int8_t(found + 1);
    return found;
}

}  // namespace detail

// KW_CHANGE takes the word from the Word table, every other keyword the global word of its symbol.
const Cell& keyword_word(Keyword k) {
    if (k == KW_CHANGE) return words::word(words::Word::change);
    return words::global_word(keyword_sym(k));
}

bool lookup(const Cell* word, Cell* out) {
    // A word whose data1 is 0 or whose data3 is negative is answered false without reading any
    // context. An unset value also counts as not found.
    if (word->data1 == 0 || int32_t(word->data3) < 0) return false;
    *out = *context::get(word);
    return type_of(out) != TYPE_UNSET;
}

// ---- Start-up and the stacks -------------------------------------------------------------------

void init() {
    // init clears the cache, so symbol ids are looked up again after a re-init. The capacities 8
    // and 100 are only the starting sizes of the two blocks.
    collector::add_mark_callback(mark_stacks, "the parse stacks");
    detail::g_keyword_cache.clear();
    g_inputs = *block::make_in(nullptr, 8);
    g_records = *block::make_in(nullptr, 100);
    // Each keyword's canonical symbol is resolved once here, so keyword_lookup and fail_in_block
    // compare resolved ids only.
    for (int k = 1; k < KW_COUNT; k++)
        g_keyword_symbols[k] = symbol::resolve(k == KW_CHANGE ? words::symbol(words::Word::change)
                                                              : words::symbol(keyword_sym(Keyword(k))));
}

// Counts from the first cell, not the head. Both are 0 between runs because every Run cuts back
// what it added.
int32_t input_stack_cells() { return total(&g_inputs); }
int32_t rule_stack_cells() { return total(&g_records); }

// ---- Registers ---------------------------------------------------------------------------------

void Engine::take_addresses() {
    // Re-reads the raw addresses after a buffer move. Storing the move count makes rules_at, rs_at
    // and unit_at call this again only after the next move.
    rule_cells = memory::series_of(rules().data2)->cells();
    record_cells = memory::series_of(g_records.data2)->cells();
    Series* in = memory::series_of(input().data2);
    input_base = in->head();
    input_unit = in->unit();
    moves = memory::g_buffer_moves;
}

void Engine::set_input(const Cell* series) {
    input() = *series;
    // The length in units becomes the engine's copy until the next refresh. The position is
    // clamped into it, because an input's head may lie past its end.
    input_units = series::abs_length_q(series);
    Series* in = memory::series_of(series->data2);
    input_base = in->head();
    input_unit = in->unit();
    int t = type_of(series);
    // Any string type is text, binary! is bytes, and every other series is matched item by item.
    input_class = series::any_string(t) ? IN_STRING : t == TYPE_BINARY ? IN_BINARY : IN_BLOCK;
    set_ipos(std::clamp(ipos(), 0, units()));
}

// The rules cell's own index, clamped into its buffer. Every rule position is this head plus an
// offset.
int32_t Engine::rules_head() { return std::clamp(int32_t(rules().data1), 0, total(&rules())); }

void Engine::refresh() {
    tail = total(&rules());
    input_units = series::abs_length_q(&input());
    // pos may sit at head - 1, the position before the first rule that fetch steps from. Clamping
    // to that lower bound keeps it valid after Zel code shortened the rules.
    pos = std::clamp(pos, rules_head() - 1, tail);
    if (ipos() > units()) set_ipos(units());
    if (user_code_ran) {
        user_code_ran = false;
        // The records are checked only when Zel code ran and the rule stack's stamp differs from
        // the one noted before that code.
        if (memory::stamp_of(g_records.data2) != records_stamp) check_records();
    }
}

void Engine::user_code_begins() {
    user_code_ran = true;
    records_stamp = memory::stamp_of(g_records.data2);
}

void Engine::check_records() {
    // Indexes the engine adds one to, or counts from, stay far from the
    // int32 limit.
    constexpr int64_t INDEX_LIMIT = INT32_MAX / 2;
    const int32_t n = int32_t(kinds.size());
    // The head must be unchanged and the stack must hold exactly three cells per record the engine
    // pushed. Anything added or dropped fails here.
    if (int32_t(g_records.data1) != records_head || total(&g_records) != records_head + 3 * n)
        fire(ERR_script_parse_stack);
    for (int32_t i = 0; i < n; i++) {
        const int32_t kind = kinds[size_t(i)];
        const Cell* r = rs_at(records_head + 3 * i);
        bool word_first = kind == K_COPY || kind == K_SET;
        // A block record opens with none!, a copy or set record with the target word!, and every
        // other keyword record with the triple! {min, max, counter}.
        int first = kind == 0 ? TYPE_NONE : word_first ? TYPE_WORD : TYPE_TRIPLE;
        bool shaped = type_of(&r[0]) == first && type_of(&r[1]) == TYPE_TRIPLE &&
                      (kind == 0 ? type_of(&r[2]) == TYPE_BLOCK
                                 : type_of(&r[2]) == TYPE_PAIR && int32_t(r[2].data2) == kind);
        int64_t rule_index = int32_t(r[1].data1), input_index = int32_t(r[1].data2);
        // A rule index of -1 is allowed (the position before the first rule). Both indexes are
        // kept below INDEX_LIMIT so later additions cannot overflow.
        if (!shaped || rule_index < -1 || rule_index > INDEX_LIMIT || input_index < 0 ||
            input_index > INDEX_LIMIT)
            fire(ERR_script_parse_stack);
    }
}

void Engine::go_to_rule(int32_t index) {
    int64_t head = rules_head();
    // Computed in 64 bits, so a huge index written by Zel code cannot overflow. Example: head 2
    // and index -1 give pos 1, so the next fetch reads cell 2.
    pos = int32_t(std::clamp(head + index, head - 1, int64_t(total(&rules()))));
}

// ---- The rule stack ------------------------------------------------------------------------------

int32_t Engine::rs_head() { return int32_t(g_records.data1); }

int32_t Engine::top() {
    // Derived from the engine's own record count, not from the block's length.
    int32_t base = rs_total() - 3;
    if (base < rs_head()) fire(ERR_script_parse_stack);
    return base;
}

bool Engine::keyword_on_top() {
    if (kinds.empty()) fire(ERR_script_parse_stack);
    // Read from kinds, never from the stack, because Zel code may rewrite the third cells.
    return kinds.back() != 0;
}

int32_t Engine::rec_min(int32_t base) {
    const Cell* c = rs_at(base);
    // -1 when the first cell is no triple: a block record, or the word of copy/set.
    // resolve_repetition reads a max of -1 as "no upper bound".
    return type_of(c) == TYPE_TRIPLE ? int32_t(c->data1) : -1;
}
int32_t Engine::rec_max(int32_t base) {
    const Cell* c = rs_at(base);
    return type_of(c) == TYPE_TRIPLE ? int32_t(c->data2) : -1;
}

void Engine::set_rec_input(int32_t base, int32_t index, int32_t length) {
    Cell* c = rs_at(base + 1);
    // The second cell's input index and input length. The rule index in data1 is kept.
    c->data2 = uint32_t(index);
    c->data3 = uint32_t(length);
    memory::touch(&g_records);
}

void Engine::check_limits(int32_t extra) {
    // repeat_in_place passes -3. It re-enters a block without popping, and this matches the check
    // enter_block makes after leave_block has popped three cells.
    if (rs_total() + extra > STACK_LIMIT || total(&g_inputs) > STACK_LIMIT) fire(ERR_script_parse_stack);
}

// Appends one record's three cells in one step: records are pushed at
// every rule that is a block or a keyword.
static void push_record(const Cell (&record)[3]) {
    // The byte offset of three new cells at the stack's tail. The record is copied there at once.
    uint32_t at = memory::alloc_tail_bytes(g_records.data2, int64_t(sizeof record));
    Series* s = memory::series_of(g_records.data2);
    std::memcpy(s->data() + at, record, sizeof record);
    memory::touch(s);
}

void Engine::push_block_record() {
    // The rule index is relative to the rules head, and the input length is the units left. The
    // third cell is the rules in force now: enter_block pushes before it switches to the inner
    // block.
    const Cell record[3] = {none::g_none, triple_of(pos - rules_head(), ipos(), units() - ipos()), rules()};
    kinds.push_back(0);
    push_record(record);
}

State Engine::enter_keyword(const Cell& first, int32_t kind, int32_t extra) {
    check_limits();
    // The rule index is the keyword's own position. A repetition sent back there with go_to_rule
    // fetches its argument again. Example: for `some "a"` at offset 0, the record holds 0 and the
    // next fetch reads "a".
    Cell record[3] = {first, triple_of(pos - rules_head(), ipos(), units() - ipos()), Cell{}};
    cell::set(&record[2], TYPE_PAIR, 0, uint32_t(kind), uint32_t(extra));
    kinds.push_back(kind);
    push_record(record);
    // At the rules tail the position stays put and no_argument is set, so argument() reports a
    // keyword with nothing after it.
    if (pos < tail) pos++;
    if (!event(EV_PUSH)) return S_EXIT;
    no_argument = pos >= tail;
    if (!no_argument) value() = rule_cell(pos);
    from_word = false;
    return S_ARGUMENT;
}

State Engine::enter_keyword(int32_t min, int32_t max, int32_t kind, int32_t extra) {
    // The counter starts at 1, counting the iteration about to run.
    return enter_keyword(triple_of(min, max, 1), kind, extra);
}

void Engine::drop_keyword(bool pass) {
    int32_t base = top();
    // The kind is read from the stack, which check_records has held to the pushed kind.
    int32_t kind = rec_kind(base);
    block::cut_at(&g_records, base);
    kinds.pop_back();
    if (pass) pass_kind(kind);
}

void Engine::pass_kind(int32_t kind) {
    // Nothing is written when no record of this run is left below. Otherwise the kind goes into
    // the input-length field of the new top record's second cell.
    if (rs_total() - rs_head() < 3) return;
    rs_at(rs_total() - 2)->data3 = uint32_t(kind);
    memory::touch(&g_records);
}

// ---- The input stack -----------------------------------------------------------------------------

void Engine::push_input(const Cell& outer, const Cell& nested) {
    *cell_at(&g_inputs, total(&g_inputs) - 1) = outer;
    // The last cell, the input being parsed, is overwritten with the outer input at its current
    // position. pop_input hands that cell back.
    memory::touch(&g_inputs);
    block::append_cell(&g_inputs, &nested);
}

// The run's first input can never be popped: with only that cell left this raises parse-stack.
// After the cut, the cell before it is the outer input saved by push_input.
Cell Engine::pop_input() {
    int32_t last = total(&g_inputs) - 1;
    if (last <= int32_t(g_inputs.data1)) fire(ERR_script_parse_stack);
    block::cut_at(&g_inputs, last);
    return *cell_at(&g_inputs, last - 1);
}

// ---- Zel code ----------------------------------------------------------------------------------

UserCodeScope::UserCodeScope(Engine& e) : head_(g_inputs.data1) {
    // The input stack's head moves to its tail for as long as the scope lasts. The destructor
    // restores it however the scope is left.
    g_inputs.data1 = uint32_t(total(&g_inputs));
    e.user_code_begins();
}
UserCodeScope::~UserCodeScope() { g_inputs.data1 = head_; }

bool Engine::call_back(Event e) {
    // The callback receives the event word, the current match, the rules, the input and the rule
    // stack. The rule stack is passed as the block with this run's head, and the array is rooted
    // while the callback runs.
    Cell args[5] = {event_word(e), Cell{}, rules(), input(), g_records};
    logic::set(&args[1], match);
    // The rules cell points at pos, clamped to [head, tail], so the callback never sees the
    // position before the first rule.
    args[2].data1 = uint32_t(std::clamp(pos, rules_head(), tail));
    gc::root keep(args, 5);
    Cell* mark = stack::top();
    exits::Exit x;
    {
        UserCodeScope user(*this);
        x = interpreter::call_with(&reg[R_CALLBACK], args, 5, &words::word(words::Word::parse_callback));
    }
    // An exit is kept in exit_code and false is returned. The main loop then reaches S_EXIT and
    // process returns the exit.
    if (x) {
        exit_code = x.code;
        return false;
    }
    // The callback's value is the cell below the top. Any value other than false lets the run go
    // on, and false marks it stopped.
    bool go = !logic::is_false(stack::top() - 1);
    stack::g_top = mark;
    refresh();
    if (!go) stopped = true;
    return go;
}

bool Engine::run_paren(const Cell* paren, Cell* out) {
    // The paren is copied and rooted, so its evaluation cannot lose the block even when it changes
    // the rules.
    Cell code = *paren;
    gc::root keep(&code);
    Cell* mark = stack::top();
    exits::Exit x;
    {
        UserCodeScope user(*this);
        x = interpreter::eval_block(&code, false);
    }
    if (x) {
        exit_code = x.code;
        return false;
    }
    // The paren's value is copied into out before the argument stack returns to its mark. refresh
    // then takes in whatever the paren changed.
    if (out) *out = *(stack::top() - 1);
    stack::g_top = mark;
    refresh();
    return true;
}

void Engine::fail_rule(const Cell* offending) {
    Cell c = *offending;
    fire(ERR_script_parse_rule, &c);
}

void Engine::fail_end(Keyword k) { fire(ERR_script_parse_end, &keyword_word(k)); }

// ---- The main loop -------------------------------------------------------------------------------

[[gnu::always_inline]] inline State Engine::run_state(State s) {
    // One step of the machine: each state returns the next. S_ENTER_KEYWORD and S_EXIT end the
    // loop if they ever arrive here.
    switch (s) {
        case S_ENTER_BLOCK: return enter_block();
        case S_LEAVE_BLOCK: return leave_block();
        case S_ENTER_KEYWORD: break;  // entered through enter_keyword
        case S_RESOLVE: return resolve();
        case S_DECIDE:
            // With a keyword record on top, the result just reached resolves that keyword.
            // Otherwise a match goes on to the next rule and a miss fails the block.
            if (keyword_on_top()) return S_RESOLVE;
            return match ? S_FETCH : S_FAIL;
        case S_DISPATCH: return dispatch();
        case S_ADVANCE:
            // Steps one unit but never past the input's end.
            if (ipos() < units()) set_ipos(ipos() + 1);
            return S_DECIDE;
        case S_FETCH: return fetch();
        case S_MATCH: return match_value();
        case S_ARGUMENT: return argument();
        case S_FAIL: return fail_in_block();
        case S_WORD: return word();
        case S_FINISH: return finish();
        case S_EXIT: break;
    }
    return S_EXIT;
}

State Engine::enter_block() {
    check_limits();
    // chosen_start is taken once, so a start chosen by fetch never carries over to a later block.
    int32_t start = chosen_start;
    chosen_start = -1;
    State decided;
    // The alternatives are tried before any record is pushed, and only when all of these hold: the
    // entry is for a pending block, no start is chosen, there is no callback and the input is text
    // or binary.
    if (start < 0 && sub_pending && !has_callback && input_class != IN_BLOCK && pass_alternatives(&start, &decided)) {
        sub_pending = false;
        return decided;
    }
    push_block_record();
    // The record was pushed with the enclosing rules. Only now does the block become the rules. On
    // the run's first entry sub_pending is false, so the run's own rules are used.
    if (sub_pending) {
        set_rules(value());
        sub_pending = false;
    }
    tail = total(&rules());
    // One before the start, because fetch increments first.
    pos = (start >= 0 ? start : rules_head()) - 1;
    match = true;
    if (!event(EV_PUSH)) return S_EXIT;
    return S_FETCH;
}

State Engine::leave_block() {
    // Only the run's outermost block record is left, so the run ends in finish with that record
    // still in place.
    if (rs_total() - rs_head() <= 3) {
        if (!event(EV_POP)) return S_EXIT;
        return S_FINISH;
    }
    // completed is true when the rules were read to their tail.
    completed = pos >= tail;
    if (!has_callback && match && repeat_in_place()) return S_FETCH;
    if (!event(EV_POP)) return S_EXIT;
    int32_t base = top();
    Cell enclosing = *rs_at(base + 2);
    // The record's rule index is the inner block cell's offset in the enclosing rules. Going back
    // there lets the next fetch read the rule after the block.
    int32_t index = rec_rule_index(base);
    block::cut_at(&g_records, base);
    kinds.pop_back();
    set_rules(enclosing);
    go_to_rule(index);
    // refresh re-reads the tail of the enclosing rules, which set_rules does not.
    refresh();
    if (keyword_on_top()) return S_RESOLVE;
    return match ? S_FETCH : S_FAIL;
}

bool Engine::repeat_in_place() {
    const size_t n = kinds.size();
    // Applies only when the record below is a repetition, no break is pending and the input is
    // text or binary.
    if (n < 2 || kinds[n - 2] != K_REPEAT || break_flag || input_class == IN_BLOCK) return false;
    const int32_t block_base = rs_total() - 3, repeat = block_base - 3;
    // The repetition's rule must be this very block, written in the rules
    // enclosing it (not a word's value).
    const Cell* enclosing = rs_at(block_base + 2);
    const Series* outer = memory::series_of(enclosing->data2);
    int32_t outer_head = std::clamp(int32_t(enclosing->data1), 0, int32_t(outer->used() / sizeof(Cell)));
    // The repetition's argument sits one cell past its rule index: after the keyword, or after the
    // last count of `2 4 [...]`.
    int64_t argument = int64_t(outer_head) + rec_rule_index(repeat) + 1;
    if (argument < 0 || argument >= int64_t(outer->used() / sizeof(Cell))) return false;
    Cell rule = memory::series_of(enclosing->data2)->cells()[argument];
    // The block in force must be that very cell's series at the same index, not a word's value.
    if (type_of(&rule) != TYPE_BLOCK || rule.data2 != rules().data2 || rule.data1 != rules().data1) return false;
    // As resolve_repetition decides.
    int64_t counter = int32_t(rs_at(repeat)->data3);
    int32_t max = rec_max(repeat);
    // The same bounds resolve_repetition checks. Past max, or with nothing consumed (same index,
    // no fewer units left), the block is left normally.
    if (max != -1 && counter >= max) return false;
    if (ipos() == rec_input_index(repeat) && units() - ipos() >= rec_input_length(repeat)) return false;
    int32_t start = 0, advance = 0;
    // A block that begins with a keyword is entered at its head, as
    // choose_alternative would decide.
    Series* block = memory::series_of(rule.data2);
    const int32_t cells = int32_t(block->used() / sizeof(Cell));
    const int32_t head = std::clamp(int32_t(rule.data1), 0, cells);
    const Cell* first = block->cells() + head;
    // A block that begins with a keyword starts at its head. Any other block is re-entered only
    // when choose_alternative would enter it. MATCHED or REFUSED leave the normal path to decide.
    if (head < cells && type_of(first) == TYPE_WORD && keyword_of(first) != KW_NONE_FOUND) start = head;
    else if (choose_alternative(rule, &start, &advance) != ENTER) return false;
    check_limits(-3);
    // Both records take the input position, the repetition its count: one
    // change of the stack.
    for (int32_t base : {repeat, block_base}) {
        Cell* c = rs_at(base + 1);
        c->data2 = uint32_t(ipos());
        c->data3 = uint32_t(units() - ipos());
    }
    // One more iteration counted. pos is set one before the start so the next fetch reads it.
    rs_at(repeat)->data3 = uint32_t(counter) + 1;
    memory::touch(&g_records);
    pos = start - 1;
    match = true;
    return true;
}

State Engine::resolve() {
    int32_t base = top();
    // A block record on top means the block ended, so it is left.
    if (kinds.back() == 0) {
        pop_pending = false;
        return S_LEAVE_BLOCK;
    }
    pop_pending = true;
    int32_t kind = rec_kind(base);
    State next = S_EXIT;
    // resolve_keyword answers false when its keyword goes on, hence the negation. A repetition's
    // answer already means "goes on".
    bool goes_on = kind == K_REPEAT || kind == K_WHILE ? resolve_repetition(base, kind, &next)
                                                       : !resolve_keyword(base, kind, &next);
    // When the keyword goes on, the state it chose follows. An exit or a stop ends the run. Only a
    // finished keyword sends POP, is dropped, and lets the record below decide.
    if (goes_on || exit_code || stopped) return goes_on ? next : S_EXIT;
    if (!event(EV_POP)) return S_EXIT;
    drop_keyword(true);
    return S_DECIDE;
}

bool Engine::resolve_repetition(int32_t base, int32_t kind, State* next) {
    int64_t counter = int32_t(rs_at(base)->data3);
    int32_t min = rec_min(base), max = rec_max(base);
    // counter is the iteration just run. The loop goes on after a match below max, or with max -1.
    bool repeat = match && (max == -1 || counter < max);
    // The progress guard: an iteration that consumed nothing ends the loop.
    if (kind == K_REPEAT && ipos() == rec_input_index(base) && units() - ipos() >= rec_input_length(base)) {
        repeat = false;
        break_flag = false;
    }
    if (break_flag) {
        repeat = false;
        break_flag = false;
    }
    if (repeat) {
        set_rec_input(base, ipos(), units() - ipos());
        rs_at(base)->data3 = uint32_t(counter) + 1;
        memory::touch(&g_records);
        // Back to the keyword's own position, so the next fetch reads the argument again.
        go_to_rule(rec_rule_index(base));
        if (!event(EV_ITERATE)) {
            *next = S_EXIT;
            return true;
        }
        pop_pending = false;
        *next = S_FETCH;
        // Without a callback (no fetch event to send), a block repeated is
        // entered again at once.
        if (!has_callback && pos + 1 < tail && type_of(rules_at(pos + 1)) == TYPE_BLOCK) {
            pos++;
            value() = *rules_at(pos);
            from_word = false;
            sub_pending = true;
            *next = S_ENTER_BLOCK;
        }
        return true;
    }
    // A stop while matching (guard or break) below min fails. After a failed iteration, counter -
    // 1 iterations matched. Example: `2 4 "a"` over "aaa" fails its fourth try with counter 4, and
    // 3 >= 2 matches.
    if (match && counter < min) match = false;
    else if (!match) match = counter - 1 >= min || min == 0;
    return false;
}

State Engine::fetch() {
    for (;;) {
        // Past the last rule, pos is pinned to the tail. A keyword on top is resolved; otherwise
        // the block is left, unless it repeats in place and goes on from its start.
        if (pos + 1 >= tail) {
            pos = tail;
            if (keyword_on_top()) return S_RESOLVE;
            // A block repeated in place goes on from its first item here.
            if (!has_callback && match && rs_total() - rs_head() > 3 && repeat_in_place()) {
                completed = true;
                continue;
            }
            return S_LEAVE_BLOCK;
        }
        pos++;
        if (!event(EV_FETCH)) return S_EXIT;
        // The FETCH callback may have shortened the rules (refresh re-read the tail), so the
        // position is checked again.
        if (pos >= tail) return keyword_on_top() ? S_RESOLVE : S_LEAVE_BLOCK;
        value() = rule_cell(pos);
        from_word = false;
        // Without a callback, over text or binary, a block item whose
        // alternatives the input's first unit decides (choose_alternative)
        // is matched or refused here, as entering it would decide, and the
        // next item fetched at once: a delimiter written as alternatives
        // ([#"," | #"^/"]) costs no trip through the states.
        if (type_of(&value()) != TYPE_BLOCK || has_callback || input_class == IN_BLOCK || keyword_on_top())
            return S_DISPATCH;
        check_limits();
        int32_t start = -1, advance = 0;
        switch (choose_alternative(value(), &start, &advance)) {
            case ENTER:
                sub_pending = true;
                chosen_start = start;
                return S_ENTER_BLOCK;
            case MATCHED:
                // A match decided from the first unit advances the input by the alternative's
                // length, capped at the input's end, and the loop fetches the next rule.
                set_ipos(std::min(ipos() + advance, units()));
                match = completed = true;
                continue;
            case REFUSED:
                match = completed = false;
                return S_FAIL;
        }
    }
}

State Engine::dispatch() {
    Cell& v = value();
    switch (type_of(&v)) {
        case TYPE_WORD:
            // A word may not stand for another word.
            if (from_word) {
                // The cell at the rule position being a word while the value came from a word
                // means one word named another. That is a rule error.
                Cell at = rule_cell(pos);
                if (type_of(&at) == TYPE_WORD) fail_rule(&v);
            }
            return S_WORD;
        case TYPE_BLOCK: sub_pending = true; return S_ENTER_BLOCK;
        case TYPE_DATATYPE: case TYPE_TYPESET: return typed_match();
        case TYPE_SET_WORD: {
            // The word is set to the input series at the current position. The setting runs as Zel
            // code, and refresh follows.
            Cell word = v, here = input();
            gc::root keep(&here);
            {
                UserCodeScope user(*this);
                context::set(&word, &here);
            }
            refresh();
            return S_FETCH;
        }
        case TYPE_GET_WORD: {
            Cell mark;
            // Only a word holding the input's series is accepted. The position is taken from its
            // index, clamped into the input.
            if (!marks_input(&v, &mark)) {
                Cell word = v;
                fire(ERR_script_parse_invalid_ref, &word);
            }
            set_ipos(std::clamp(int32_t(mark.data1), 0, units()));
            match = true;
            return S_DECIDE;
        }
        case TYPE_INTEGER: return repetition_count();
        case TYPE_PAREN: {
            Cell paren = v;
            gc::root keep(&paren);
            // The paren's value is dropped. The current match decides what follows.
            if (!run_paren(&paren, nullptr) || !event(EV_PAREN)) return S_EXIT;
            return S_DECIDE;
        }
        // A path is a rule error. fail_rule does not return.
        case TYPE_PATH: fail_rule(&v);
        default: return S_MATCH;
    }
}

State Engine::repetition_count() {
    Cell count = value();
    // A negative first count is out of range. A count at the rules' end, or a range with no rule
    // after it, is a rule error, and so is a first count above the second.
    int32_t n = cell::get_int(&count);
    if (n < 0) fire(ERR_script_out_of_range, &count);
    if (pos + 1 >= tail) fail_rule(&count);
    Cell next = rule_cell(pos + 1);
    // The second count may be given by a word. Only an integer value makes it a range; any other
    // value leaves m equal to n.
    if (type_of(&next) == TYPE_WORD) {
        Cell looked;
        if (lookup(&next, &looked)) next = looked;
    }
    bool range = type_of(&next) == TYPE_INTEGER;
    int32_t m = range ? cell::get_int(&next) : n;
    if (range && pos + 2 >= tail) fail_rule(&count);
    if (n > m) fail_rule(&count);
    if (m < 0) fire(ERR_script_out_of_range, &next);
    // Example: `0 0 "x"` skips "x" and matches without trying it.
    if (n == 0 && m == 0) {
        // Nothing to repeat: the rule after the count is passed over unrun.
        pos += range ? 2 : 1;
        match = true;
        return S_DECIDE;
    }
    if (range) pos++;
    State decided;
    // repeat_literal may settle the repetition without a record. Otherwise a K_REPEAT record with
    // {n, m, 1} is pushed.
    if (repeat_literal(n, m, &decided)) return decided;
    return enter_keyword(n, m, K_REPEAT);
}

State Engine::argument() {
    int32_t base = top();
    int32_t kind = rec_kind(base);
    // A keyword pushed at the rules' tail: those that need an argument raise parse-end carrying
    // their word, and every other one matches nothing.
    if (no_argument) {
        no_argument = false;
        switch (kind) {
            case K_TO: fail_end(KW_TO);
            case K_THRU: fail_end(KW_THRU);
            case K_NOT: fail_end(KW_NOT);
            case K_REMOVE: fail_end(KW_REMOVE);
            case K_WHILE: fail_end(KW_WHILE);
            case K_COLLECT: fail_end(KW_COLLECT);
            case K_KEEP: case K_KEEP_PAREN: fail_end(KW_KEEP);
            case K_AHEAD: fail_end(KW_AHEAD);
            default: match = true; return S_DECIDE;
        }
    }
    Cell& v = value();
    switch (type_of(&v)) {
        case TYPE_BLOCK: sub_pending = true; return S_ENTER_BLOCK;
        case TYPE_WORD:
            // For collect and keep the word is looked at as a word, not as a keyword's argument.
            word_arg = kind != K_COLLECT && kind != K_KEEP && kind != K_KEEP_PAREN;
            return S_WORD;
        case TYPE_PAREN:
            // Only a keep of a paren evaluates it here, into R_KEPT. Other parens are dispatched
            // as rules.
            if (kind == K_KEEP_PAREN) {
                Cell paren = v;
                gc::root keep(&paren);
                if (!run_paren(&paren, &reg[R_KEPT]) || !event(EV_PAREN)) return S_EXIT;
                return S_DECIDE;
            }
            return S_DISPATCH;
        case TYPE_INTEGER: case TYPE_TYPESET: case TYPE_DATATYPE: return S_DISPATCH;
        default: break;
    }
    int32_t min = rec_min(base);
    if (kind == K_REPEAT || kind == K_WHILE) {
        Cell literal = v;
        gc::root keep(&literal);
        // A literal repeated by a repetition or while is matched at once. A min of 0 makes even no
        // match succeed.
        match = repeat_value(&literal, min, rec_max(base)) || min == 0;
    } else if (kind == K_TO || kind == K_THRU) {
        Cell literal = v;
        gc::root keep(&literal);
        match = find_value(base, &literal);
        // to ends at the index find_value left in the record; thru keeps the position find_value
        // reached.
        if (match && kind == K_TO) set_ipos(rec_input_index(base));
    } else {
        return S_DISPATCH;
    }
    // MATCH and then POP are sent. The record is dropped and its kind passed to the record below.
    if (!event(EV_MATCH) || !event(EV_POP)) return S_EXIT;
    drop_keyword(true);
    return S_DECIDE;
}

State Engine::fail_in_block() {
    int32_t base = top();
    // The input goes back to where the block on top was entered. S_FAIL comes only from states
    // with no keyword on top, so top is a block record.
    set_ipos(std::clamp(rec_input_index(base), 0, units()));
    // The next alternative of this block, searched forward from the rule
    // that failed.
    uint32_t bar = g_keyword_symbols[KW_BAR];
    const Cell* cells = rules_at(0);
    // The search starts at the rule that failed and compares canonical symbols. When a `|` is
    // found, the next fetch steps past it into the next alternative.
    for (int32_t i = std::max(pos, rules_head()); i < tail; i++) {
        if (type_of(&cells[i]) == TYPE_WORD && symbol::resolve(cells[i].data2) == bar) {
            pos = i;
            match = true;
            return S_FETCH;
        }
    }
    // No alternative is left, so the block is left with match false.
    return S_LEAVE_BLOCK;
}

State Engine::finish() {
    // Rules left unread mean no match.
    if (pos < tail) match = false;
    int32_t rest = units() - ipos();
    // With a limit, input left is measured to the limit. Example: 10 units, position 6 and limit 6
    // give 0 left, so the match stands.
    if (limit > 0 && rest > 0) rest = limit - ipos();
    // Input left fails only when this run's input stack holds just its first input, that is, when
    // no `into` is still open.
    if (rest > 0 && total(&g_inputs) - int32_t(g_inputs.data1) == 1) match = false;
    if (!event(EV_END)) return S_EXIT;
    return S_EXIT;
}

// ---- The entry -----------------------------------------------------------------------------------

exits::Exit process(const Cell* input, const Cell* rules, int mode, int32_t limit, const Cell* callback,
                    Cell* result) {
    // A keep that only collects pauses the collector, and a cycle falls due
    // where a new frame is taken: inside those pauses, in a parse that
    // keeps. The debt the last parse left is paid here, before anything is
    // read, or a loop of such parses would never collect.
    collector::collect_if_due();
    Engine e;
    // The registers are rooted for the whole call and start as none.
    gc::root keep(e.reg, Engine::R_COUNT);
    for (Cell& r : e.reg) r = none::g_none;
    e.mode = mode;
    e.limit = limit;
    e.has_callback = callback != nullptr;
    if (callback) e.reg[Engine::R_CALLBACK] = *callback;
    e.set_rules(*rules);
    Cell* mark = stack::top();
    // The run takes its place on the stacks after the argument stack's mark is noted. Its
    // destructor releases the stacks on every return and on every error raised inside.
    Run run;
    e.records_head = int32_t(run.records_head());
    // The cell the engine reserves on the argument stack. A collect's block is read from the cell
    // just above it.
    e.reserved = stack::push_new();
    e.set_input(input);
    // The input becomes this run's first cell on the input stack. finish and pop_input count from
    // there.
    block::append_cell(&g_inputs, &e.input());
    e.tail = total(&e.rules());
    e.pos = e.rules_head() - 1;
    State s = S_ENTER_BLOCK;
    while (s != S_EXIT) s = e.run_state(s);
    // An exit from Zel code is returned at once. The Run guard still gives back the stacks.
    if (e.exit_code) return exits::Exit{e.exit_code};
    // The outermost collect's block is the result only when the run was not stopped and that block
    // was pushed above the reserved cell. Otherwise the result is the match as a logic!.
    if (e.return_block && !e.stopped && stack::top() > e.reserved + 1) *result = e.reserved[1];
    else logic::set(result, e.match);
    stack::g_top = mark;
    return exits::Exit{};
}

}  // namespace zel::parser
