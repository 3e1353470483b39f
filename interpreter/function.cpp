// function!: making function values, checking specs, collecting the locals
// of `function`, and the handlers make, reflect, form, mold and compare.
#include "interpreter/function.h"

#include <algorithm>
#include <vector>

#include "foundation/collector.h"
#include "foundation/compare.h"
#include "foundation/datatype.h"
#include "foundation/raise.h"
#include "foundation/stamp.h"
#include "interpreter/eval.h"
#include "series/block.h"
#include "series/series.h"
#include "series/cell_text.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::function {

namespace {

// Builds a block! cell over `node`, with the head index in data1 and the node in data2, which is
// where head_of and total_of read them.
Cell block_of(Node node, int32_t head = 0) {
    Cell b;
    cell::set(&b, TYPE_BLOCK, uint32_t(head), node);
    return b;
}

// Counts every cell in the buffer, including any before the head, so loops that start at head_of
// and stop here cover the cells from the head to the tail.
int32_t total_of(const Cell* block) { return int32_t(memory::series_of(block->data2)->used() / sizeof(Cell)); }
// Clamps the head into the buffer. For example, a data1 of 7 on a 5-cell block gives 5, so a loop
// from the head runs zero times instead of reading past the tail.
int32_t head_of(const Cell* block) { return std::clamp(int32_t(block->data1), 0, total_of(block)); }
// Cell i of the block's buffer, counted from its first cell; read afresh at
// each call, as anything that allocates may move the buffer.
Cell item_at(const Cell* block, int32_t i) { return memory::series_of(block->data2)->cells()[i]; }
// The type of cell i, or no type past the tail.
int type_at(const Cell* block, int32_t i) {
    // Answering TYPE_NONE_ID past the tail lets validate_spec look one and two cells ahead without
    // checking bounds first.
    return i < total_of(block) ? type_of(memory::series_of(block->data2)->cells() + i) : int(TYPE_NONE_ID);
}

// Symbols are compared through this on both sides, so two symbols that resolve to the same one
// match.
uint32_t canonical(uint32_t symbol) { return symbol::resolve(symbol); }
bool is_symbol(const Cell* word, words::Sym s) { return canonical(word->data2) == canonical(words::symbol(s)); }
bool is_refinement(const Cell* item, words::Ref r) {
    return type_of(item) == TYPE_REFINEMENT && canonical(item->data2) == canonical(words::refinement(r).data2);
}
// The word kinds that take arguments in a spec. spec_word adds refinements, because a refinement's
// name can clash with an argument's name.
bool argument_word(int type) { return type == TYPE_WORD || type == TYPE_LIT_WORD || type == TYPE_GET_WORD; }
bool spec_word(int type) { return argument_word(type) || type == TYPE_REFINEMENT; }

// ---- Spec checking ---------------------------------------------------------------------

// Each word of a type block names a datatype, a typeset or a word.
void check_type_block(const Cell* types) {
    // A word is replaced by its value before the kind check. A datatype, typeset or word that
    // appears literally passes as it stands, and any other kind of item raises with that item.
    for (int32_t i = head_of(types); i < total_of(types); i++) {
        Cell item = item_at(types, i);
        const Cell* value = &item;
        if (type_of(&item) == TYPE_WORD) {
            value = context::get(&item);
            if (type_of(value) == TYPE_UNSET) fire(ERR_script_no_value, &item);
        }
        int t = type_of(value);
        if (t != TYPE_DATATYPE && t != TYPE_TYPESET && t != TYPE_WORD) fire(ERR_script_invalid_type_spec, &item);
    }
}

// Any non-word in the attribute block raises with the whole spec. Unknown words are accepted but
// add no flag, and both `trace` and `no-trace` may be set at once.
uint32_t attribute_flags(const Cell* spec, const Cell* attributes) {
    uint32_t flags = 0;
    for (int32_t i = head_of(attributes); i < total_of(attributes); i++) {
        Cell item = item_at(attributes, i);
        if (type_of(&item) != TYPE_WORD) fire(ERR_script_bad_func_def, spec);
        if (is_symbol(&item, words::Sym::trace)) flags |= FLAG_TRACE;
        else if (is_symbol(&item, words::Sym::no_trace)) flags |= FLAG_NO_TRACE;
    }
    return flags;
}

// Compares each pair of spec words from `from` onward by canonical symbol, whatever their kinds,
// so `a` and `/a` clash. The error names the later word. Strings and type blocks are skipped.
void check_duplicates(const Cell* spec, int32_t from) {
    int32_t tail = total_of(spec);
    for (int32_t i = from; i < tail; i++) {
        Cell a = item_at(spec, i);
        if (!spec_word(type_of(&a))) continue;
        for (int32_t j = i + 1; j < tail; j++) {
            Cell b = item_at(spec, j);
            if (spec_word(type_of(&b)) && canonical(a.data2) == canonical(b.data2)) fire(ERR_script_dup_vars, &b);
        }
    }
}

// ---- Collecting locals -----------------------------------------------------------------------

struct Collector {
    // `collected` lives on the argument stack. `ignore` starts as a copy of the spec, and each
    // collected word is added to it so no word is collected twice.
    Cell* collected;  // argument-stack cells
    Cell* ignore;

    // A linear scan. Only word! items match, so blocks and strings left in the copied spec never
    // count.
    bool ignored(const Cell* word) const {
        uint32_t s = canonical(word->data2);
        for (int32_t i = head_of(ignore); i < total_of(ignore); i++) {
            Cell item = item_at(ignore, i);
            if (type_of(&item) == TYPE_WORD && canonical(item.data2) == s) return true;
        }
        return false;
    }
    // Turns any word kind into a plain word without its new-line flag, so `x:` in the body is
    // collected as `x`. Adding it to `ignore` makes a later `x:` a no-op.
    void collect(const Cell* found) {
        Cell word = *found;
        cell::set_type(&word, TYPE_WORD);
        cell::clear_new_line(&word);
        if (ignored(&word)) return;
        block::append_cell(collected, &word);
        block::append_cell(ignore, &word);
    }
    // The words of a block given to foreach or remove-each.
    void collect_loop_words(const Cell* words) {
        for (int32_t i = head_of(words); i < total_of(words); i++) {
            Cell item = item_at(words, i);
            if (argument_word(type_of(&item))) collect(&item);
        }
    }
    // Recurses into blocks and parens. After `foreach` or `remove-each`, a block's words are
    // collected. After those two or `repeat`, a following word or set-word is collected.
    void walk(const Cell* code) {
        // A node already being walked is skipped without a push, which is why only the path that
        // pushed reaches the pop below.
        if (cell::cycle_find(code->data2)) return;
        cell::cycle_push(code->data2);
        for (int32_t i = head_of(code); i < total_of(code); i++) {
            Cell item = item_at(code, i);
            int t = type_of(&item);
            if (t == TYPE_SET_WORD) {
                collect(&item);
            } else if (t == TYPE_BLOCK || t == TYPE_PAREN) {
                walk(&item);
            } else if (t == TYPE_WORD && i + 1 < total_of(code)) {
                Cell next = item_at(code, i + 1);
                bool each = is_symbol(&item, words::Sym::foreach) || is_symbol(&item, words::Sym::remove_each);
                if (each && type_of(&next) == TYPE_BLOCK) collect_loop_words(&next);
                else if ((each || is_symbol(&item, words::Sym::repeat)) &&
                         (type_of(&next) == TYPE_WORD || type_of(&next) == TYPE_SET_WORD))
                    collect(&next);
            }
        }
        // This pop is reached only when the walk finishes normally. CycleDepth covers the walks
        // that leave by a raise.
        cell::cycle_pop();
    }
};

// The walk's nodes leave the cycle stack however the walk ends.
struct CycleDepth {
    // Records the cycle-stack depth on construction. The destructor pops whatever lies above that
    // depth, for example three nodes left by a raise three walks deep.
    int depth = cell::cycle_depth();
    ~CycleDepth() {
        if (cell::cycle_depth() > depth) cell::cycle_pop_n(cell::cycle_depth() - depth);
    }
};

// The word `local` is no local of its own: /local stands for it.
void remove_local_word(Cell* collected) {
    // Scans from the tail so that sliding the later cells down over a removed `local` never moves
    // a cell that is still to be checked. Each removal shortens the tail by one cell.
    uint32_t local = canonical(words::symbol(words::Word::local));
    for (int32_t i = total_of(collected) - 1; i >= 0; i--) {
        if (canonical(item_at(collected, i).data2) != local) continue;
        Series* s = memory::series_of(collected->data2);
        std::copy(s->cells() + i + 1, s->cell_tail(), s->cells() + i);
        s->tail -= sizeof(Cell);
        memory::touch(s);
    }
}

// The position of the refinement in the spec from its head, or -1.
int32_t find_refinement(const Cell* spec, words::Ref r) {
    // The answer is an index into the whole buffer, not an offset from the head, which is what
    // block::cut_at is given.
    for (int32_t i = head_of(spec); i < total_of(spec); i++) {
        Cell item = item_at(spec, i);
        if (is_refinement(&item, r)) return i;
    }
    return -1;
}

// ---- Molding ------------------------------------------------------------------------------------

int append_text(Cell* buffer, const char* text, int part) { return cell_text::mold_literal(buffer, text, false, part); }

int mold_block_value(const Cell* value, Cell* buffer, bool all, bool flat, int part, int indent) {
    Cell copy = *value;
    // The handler gets a copy, so nothing it does to its cell reaches the caller's value.
    return datatype::handler<ACT_MOLD>(type_of(&copy))(&copy, buffer, false, all, flat, part, indent);
}

}  // namespace

// ---- Making ----------------------------------------------------------------------------------------

Node alloc_more() {
    Node more = memory::alloc_unset_cells(MORE_CELLS);
    // Setting the tail makes the five fixed cells count as used. The argument cache is appended
    // after them.
    memory::series_of(more)->tail = MORE_CELLS * sizeof(Cell);
    return more;
}

// The body of a library function is a copy of its boot-image block, and stays
// library code.
void mark_library(Node body) {
    // Walks with an explicit work list. Series already flagged are not queued, so shared or cyclic
    // blocks are visited once and the loop ends.
    std::vector<Node> work{body};
    while (!work.empty()) {
        Series* s = memory::series_of(work.back());
        work.pop_back();
        s->flags |= SERIES_LIBRARY;
        for (const Cell* c = s->cells(); c < s->cell_tail(); c++)
            if (series::any_block(type_of(c)) && !(memory::series_of(c->data2)->flags & SERIES_LIBRARY))
                work.push_back(c->data2);
    }
}

Node push(const Cell* spec_in, const Cell* body_in, Node context, int32_t extra, uint32_t flags) {
    Cell spec = *spec_in;
    Cell body;
    cell::set(&body, TYPE_NONE);
    // Keeps both copies reachable while cloning, allocating and making the context, since any of
    // these may collect.
    gc::root keep_spec(&spec), keep_body(&body);
    spec.data1 = uint32_t(head_of(&spec));
    if (spec.data1 > 0) {
        // Copies a spec whose head is past 0 into a block starting at that head, so data2 always
        // names a spec with head 0. The clone is read off the stack and then popped.
        spec = *block::clone(&spec, false, false);
        stack::pop(1);
    }
    if (body_in && type_of(body_in) == TYPE_BLOCK) {
        body = *body_in;
        body.data1 = uint32_t(head_of(&body));
    }
    Node more = alloc_more();
    Cell* fn = stack::push_new();
    cell::set(fn, TYPE_FUNCTION, 0, spec.data2, more);
    // When a context is passed in, the body's copy is left unbound here, and binding it is the
    // caller's part.
    bool own_context = context == 0;
    if (own_context) context = context::make_from_spec(&spec, true, false, context::KIND_FUNCTION);
    fn->data1 = context;
    fn->header |= flags & TRACE_FLAGS;
    *context::owner_of(context) = *fn;
    if (type_of(&body) == TYPE_BLOCK) {
        // The copy is what gets bound, so the caller's body block keeps its own bindings.
        Cell copied = *block::clone(&body, true, true);
        stack::pop(1);
        // Reads the library flag from the original body, since the fresh copy does not carry it.
        if (memory::series_of(body.data2)->flags & SERIES_LIBRARY) mark_library(copied.data2);
        *body_of(fn) = copied;
        if (own_context) context::bind(&copied, context, false);
    } else {
        *body_of(fn) = none::g_none;
    }
    // An `extra` of 0 leaves cell 4 unset.
    if (extra != 0) cell::set(more_of(fn) + MORE_EXTRA, TYPE_INTEGER, 0, uint32_t(extra));
    interpreter::build_arg_cache(fn);
    // A call pushes one cell per cache entry; the body reads one per word.
    if (interpreter::call_cells(fn) != context::word_count(context)) fire(ERR_script_bad_func_def, &spec);
    // The new function stays on the argument stack as its top cell, and taking it off is the
    // caller's part.
    return context;
}

// Accepts an optional leading attribute block, then words with optional type blocks, refinements,
// doc strings and one `return:` with its type block. After `return:` only /local may follow, and
// after /local only plain words.
uint32_t validate_spec(const Cell* spec_in) {
    Cell spec = *spec_in;
    int32_t i = head_of(&spec);
    uint32_t flags = 0;
    if (type_at(&spec, i) == TYPE_BLOCK) {
        Cell attributes = item_at(&spec, i++);
        flags = attribute_flags(&spec, &attributes);
    }
    int32_t words_from = i;
    bool return_seen = false, local_seen = false;
    for (; i < total_of(&spec); i++) {
        Cell item = item_at(&spec, i);
        // The types one and two cells ahead, or TYPE_NONE_ID past the tail.
        int next = type_at(&spec, i + 1), after = type_at(&spec, i + 2);
        switch (type_of(&item)) {
            case TYPE_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
                if (local_seen && type_of(&item) != TYPE_WORD) fire(ERR_script_bad_func_def, &spec);
                if (return_seen && !local_seen) fire(ERR_script_bad_func_def, &spec);
                // The type block comes before the doc strings.
                if (next == TYPE_STRING && after == TYPE_BLOCK) fire(ERR_script_bad_func_def, &spec);
                if (next == TYPE_BLOCK) {
                    // Moves past the type block so the loop does not treat it as a spec item.
                    Cell types = item_at(&spec, ++i);
                    check_type_block(&types);
                }
                break;
            case TYPE_SET_WORD:
                // Only `return:` is allowed, and only once, before any /local.
                if (return_seen || local_seen || !is_symbol(&item, words::Sym::return_))
                    fire(ERR_script_bad_func_def, &spec);
                if (next != TYPE_BLOCK) fire(ERR_script_bad_func_def, &spec);
                // The `return:` type block must end the spec or be followed by a refinement or a
                // string. The i++ below skips that block, which is not passed to check_type_block.
                if (after != TYPE_NONE_ID && after != TYPE_REFINEMENT && after != TYPE_STRING)
                    fire(ERR_script_bad_func_def, &spec);
                return_seen = true;
                i++;
                break;
            case TYPE_REFINEMENT:
                if (is_refinement(&item, words::Ref::local)) local_seen = true;
                else if (local_seen || return_seen) fire(ERR_script_bad_func_def, &spec);
                // A refinement may end the spec or be followed by a word of any spec kind, a
                // set-word or a string, but not by a type block.
                if (next != TYPE_NONE_ID && !spec_word(next) && next != TYPE_SET_WORD && next != TYPE_STRING)
                    fire(ERR_script_bad_func_def, &spec);
                break;
            case TYPE_STRING:
                break;
            default:
                fire(ERR_script_bad_func_def, &spec);
        }
    }
    // Starts after the attribute block, so only the spec's own words are checked for duplicates.
    check_duplicates(&spec, words_from);
    return flags;
}

Cell collect_locals(Cell* spec, const Cell* body) {
    // Saved so that every argument-stack cell pushed below is dropped at the end.
    Cell* top = stack::top();
    Collector c{block::push_only(8), nullptr};
    // The copy is taken before the /extern cut below, so the words after /extern stay ignored even
    // though they leave the spec.
    c.ignore = block::clone(spec, false, false);
    int32_t extern_at = find_refinement(spec, words::Ref::extern_);
    if (extern_at >= 0) {
        // Skips the words after /extern. If /local follows them, every word after it goes straight
        // into `collected`, to return after the new /local.
        int32_t i = extern_at + 1;
        while (type_at(spec, i) == TYPE_WORD) i++;
        if (i < total_of(spec)) {
            Cell after = item_at(spec, i);
            if (is_refinement(&after, words::Ref::local))
                for (i++; i < total_of(spec); i++) {
                    Cell item = item_at(spec, i);
                    if (type_of(&item) == TYPE_WORD) block::append_cell(c.collected, &item);
                }
        }
        // Removes /extern and everything after it, including any /local and its words, from the
        // spec.
        block::cut_at(spec, extern_at);
    }
    // Turns set-, lit- and get-words and refinements into words so that ignored() matches them.
    // With /extern present, any other kind of item raises bad-func-extern.
    for (int32_t i = head_of(c.ignore); i < total_of(c.ignore); i++) {
        Cell* item = memory::series_of(c.ignore->data2)->cells() + i;
        switch (type_of(item)) {
            case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD: case TYPE_REFINEMENT:
                cell::set_type(item, TYPE_WORD);
                break;
            case TYPE_WORD: case TYPE_BLOCK: case TYPE_STRING:
                break;
            default:
                if (extern_at >= 0) {
                    Cell bad = *item;
                    fire(ERR_script_bad_func_extern, &bad);
                }
        }
    }
    {
        CycleDepth depth;
        c.walk(body);
    }
    Cell collected = *c.collected;
    // For example, a body `x: 1 local: 2` adds /local and then `x`. /local is appended only when
    // the spec has none.
    if (block::length_q(&collected) > 0) {
        if (find_refinement(spec, words::Ref::local) < 0) block::append_cell(spec, &words::refinement(words::Ref::local));
        // `collected` shares its node with the collector's block, so the answer is also without
        // `local`.
        remove_local_word(&collected);
        block::append_block(spec, &collected);
    }
    stack::g_top = top;
    return collected;
}

// ---- Handlers ---------------------------------------------------------------------------------------

Cell* make(Cell* proto, Cell* arg, int) {
    // The argument must be a block holding at least a spec block and a body block. The spec is
    // validated before the body's type is checked.
    if (type_of(arg) != TYPE_BLOCK || block::length_q(arg) < 2) fire(ERR_script_bad_func_def, arg);
    Cell spec = *block::head(arg), body = block::head(arg)[1];
    if (type_of(&spec) != TYPE_BLOCK) fire(ERR_script_bad_func_def, arg);
    uint32_t flags = validate_spec(&spec);
    if (type_of(&body) != TYPE_BLOCK) fire(ERR_script_bad_func_def, arg);
    push(&spec, &body, 0, 0, flags);
    // push leaves the new function as the top stack cell. It is copied out before the pop and then
    // written into `proto`.
    Cell made = *(stack::top() - 1);
    stack::pop(1);
    return copy_cell(&made, proto);
}

Cell* reflect(Cell* value, int field) {
    // The field arrives as a symbol and is compared by canonical form.
    uint32_t f = canonical(uint32_t(field));
    if (f == canonical(words::symbol(words::Sym::spec))) {
        *value = block_of(value->data2);
    } else if (f == canonical(words::symbol(words::Sym::body))) {
        *value = *body_of(value);
    } else if (f == canonical(words::symbol(words::Sym::words))) {
        Node ctx = value->data1;
        // The context's word list is copied, so changing the answer leaves the context alone.
        Node copy = memory::copy_series(memory::series_of(context::words_node(ctx)));
        *value = block_of(copy);
    } else {
        fire(ERR_internal_not_done);
    }
    return value;
}

// Every function forms as the same fixed text.
int form(Cell*, Cell* buffer, int part) { return append_text(buffer, "?function?", part); }

int mold_spec(const Cell* value, Cell* buffer, bool all, bool flat, int part, int indent) {
    Cell spec = block_of(value->data2);
    return mold_block_value(&spec, buffer, all, flat, part, indent);
}

// Writes "func ", then the spec, then the body block, or " none" when there is no body block.
int mold(Cell* value, Cell* buffer, bool, bool all, bool flat, int part, int indent) {
    part = append_text(buffer, "func ", part);
    part = mold_spec(value, buffer, all, flat, part, indent);
    Cell body = *body_of(value);
    if (type_of(&body) != TYPE_BLOCK) return append_text(buffer, " none", part);
    return mold_block_value(&body, buffer, all, flat, part, indent);
}

// Only the more nodes in data3 are compared. Two cells are equal only when they share a more
// block, as a function and its context's owner copy do. Differing types and other operations
// answer -2.
int compare_more(const Cell* value1, const Cell* value2, int op) {
    if (type_of(value1) != type_of(value2)) return -2;
    switch (op) {
        case compare::COMP_EQUAL: case compare::COMP_NOT_EQUAL: case compare::COMP_STRICT_EQUAL:
        case compare::COMP_SORT: case compare::COMP_CASE_SORT: case compare::COMP_SAME: case compare::COMP_FIND:
            return value1->data3 < value2->data3 ? -1 : value1->data3 > value2->data3 ? 1 : 0;
        default:
            return -2;
    }
}

int compare(Cell* value1, Cell* value2, int op) { return compare_more(value1, value2, op); }

// The spec is read from cell 0. The body is checked only when the spec's first value is not a
// block.
bool event_block(const Cell* callback, Cell* block) {
    Cell spec = block_of(callback->data2);
    if (block::length_q(&spec) > 0 && type_of(block::head(&spec)) == TYPE_BLOCK) {
        *block = *block::head(&spec);
        return true;
    }
    Cell body = *body_of(callback);
    if (type_of(&body) == TYPE_BLOCK && block::length_q(&body) > 0 && type_of(block::head(&body)) == TYPE_BLOCK) {
        *block = *block::head(&body);
        return true;
    }
    return false;
}

void init() {
    // Registers function! under context!, with the five handlers set on the next two lines.
    datatype::TypeRecord r(TYPE_FUNCTION, TYPE_CONTEXT, "function!");
    r.set<ACT_MAKE>(make).set<ACT_REFLECT>(reflect).set<ACT_FORM>(form).set<ACT_MOLD>(mold);
    r.set<ACT_COMPARE>(compare);
    datatype::register_type(r);
}

}  // namespace zel::function
