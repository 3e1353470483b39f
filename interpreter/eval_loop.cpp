// The block loop: the one evaluator. Blocks, parens, function bodies, the
// blocks natives hand back (hand_back: the branches of if, unless and
// either, switch's case, do's block), the turns of the loop natives
// (run_loop), calls of every kind (words, paths
// with refinements, operators, function values met in code, routines, apply)
// and path walks run in one C++ loop, not by recursion. What recursion would
// keep on the native stack (where to go on in which block, a call whose
// arguments are being fetched, a set-word waiting for its value, a path
// waiting for a paren, an expression waiting for its infix check) is kept
// here in records, beside the call frames, and an operator waiting for its
// right operand in a smaller entry of its own (Pending). A Zel call adds a
// frame record and a loop record, no C++ frame: recursion is as deep as the
// frame stack, the records and the argument stack allow.
//
// C++ enters the loop through eval.h (eval_block, eval_expression,
// eval_path, call_function, call): each entry runs until what it started
// has ended. A loop native hands its turns to the loop it was called from
// (run_loop), which runs them in the call's record; a native that runs Zel
// code otherwise enters it again from its C++, and the loop it runs in goes
// on when the native returns.
//
// The machine is one function whose labels fall into sections: blocks,
// expressions, paths, calls and exits (docs/architecture.md has their map).
// A call keeps the cost of what it does not need out of its way: the
// argument cache's summary (function.h) says how many plain arguments it
// takes and which need their typeset read; a path in code that reaches a
// callable at once keeps a site with the callable and its refinements'
// layout; a word's call with plain arguments decodes them once at its
// place in the block (decoded calls); a running function's words are read
// by their slot; a run keeps its block's cells while no buffer moves.
//
// Tracing is a flag the loop tests where an event may be sent (trace.h):
// at the start and end of a block and a path, at a call's open, call and
// return and a body's prolog and epilog, and at an expression's own fetch,
// push, set and expr (those only when the expression started traced). While
// it is clear, statements and arguments the shortcut can compute
// (eval_shortcut.h) take no event point at all.
//
// Exits. break, continue, return and exit answered by a native have already
// moved the stacks to their target: the loop drops its records down to a
// function body that is the target of a return or exit (and goes on after
// its call), or to a loop that is the target of a break or continue (and
// goes on with its turns or ends it), or all of them, and answers the exit
// to its C++ caller. An
// error or a throw leaves as an exception: the records are dropped on the
// way, each putting back what it changed (the code position, a function
// context's values, the tracing flag).
//
// Relies on: the calls (eval_loop.h), the shortcut (eval_shortcut.h),
// stacks, frames, contexts, the collector (the records' cells are roots),
// the trace hooks.
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "foundation/collector.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/stamp.h"
#include "interpreter/compiled_chain.h"
#include "interpreter/dispatch.h"
#include "interpreter/eval_loop.h"
#include "interpreter/eval_shortcut.h"
#include "interpreter/fast_path.h"
#include "interpreter/function.h"
#include "interpreter/natives.h"
#include "interpreter/routine.h"
#include "interpreter/trace.h"
#include "scalars/typeset.h"
#include "series/series.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/words.h"

namespace zel::interpreter {

using namespace shortcut;

Node shortcut::g_local_context = 0;
Cell* shortcut::g_local_values = nullptr;

namespace {

// ==== Records =====================================================================================
//
// A record is what the loop waits on. Those of a call, a paren, a set-word
// and a path also hold what the expression they are the term of needs when
// they end: its entry top (where an infix call finds its left operand),
// whether it takes infix operators, and whether its value is pushed.

enum RecordKind : uint8_t {
    REC_RUN,   // a block being run: its statements one by one
    REC_CALL,  // a call: its arguments, then a function's body or a native's branch run in it
    REC_SET,   // a set-word or set-path waiting for its value
    REC_PATH,  // a path walk waiting for a paren's value or for the call it reached
    REC_ONE,   // C++ asked for one expression, or a path or a call without code
};

enum : uint16_t {
    F_SUB = 1,         // the expression this record is a term of pushes its value
    F_NO_INFIX = 2,    // ... and takes no infix operator
    F_INFIX = 4,       // REC_CALL: an operator's call, its left operand in place
    F_CHAIN = 8,       // a run: its value goes to the caller's result cell
    F_PATH_CALL = 16,  // REC_CALL: reached by the path walk just below it
    F_ENTRY = 32,      // REC_CALL: a body C++ asked for (run_function)
    F_GENERAL = 64,    // REC_CALL: fetched by walking its argument cache
    F_CALL_ENTRY = 128,  // REC_CALL: a call C++ asked for (call): the machine answers after it
    F_LAID = 512,      // REC_CALL (general): its refinements laid out by its path's site
    F_WALKED = 512,    // REC_PATH: walked (its element, value and callable cells are set)
    F_PATH_TERM = 1024,  // REC_CALL: a path's call made without its walk: the path's term
    F_MASKED = 2048,   // REC_CALL: a native's refinements that take no argument, the mask of those used in `fetch`
    F_DEFAULTS = 4096,  // REC_CALL: a function's leading arguments, then its refinements' cells (locals in `fetch`,
                        // the path's refinements set in `saved` until its body runs)
    F_TRACED = 256,    // the expression this record is a term of started traced
    F_OPERAND = 8192,  // the expression is an operator's right operand, the operator waiting (a Pending)
    F_PAREN = 16384,   // REC_CALL: a paren's one call, made without the paren's run (paren_call)
    F_SET_VALUE = 32768,  // the expression is the value of a statement's set-word that took no record
    F_SET = 4,         // REC_PATH: a set-path
    F_GET = 8,         // REC_PATH: a get-path
    // An expression's state, kept in the record of its term: whether its
    // value is pushed, whether it takes operators, and whether it started
    // traced (its own events, fetch, push, set and expr, are sent only then).
    XF_MASK = F_SUB | F_NO_INFIX | F_TRACED | F_OPERAND | F_SET_VALUE,
    // REC_CALL: a call whose end takes run_done's general return, not the
    // plain one (call_ended): C++ asked for it, a path or an operator waits
    // for it, or its arguments were walked.
    F_RETURNS = F_ENTRY | F_GENERAL | F_CALL_ENTRY | F_PATH_CALL | F_INFIX,
};

enum Phase : uint8_t {
    // REC_CALL: fetching (plain, by the cache walk, the refinements, those
    // a path site laid out), then running a body or a branch, then done.
    CALL_PLAIN,
    CALL_WALK,
    CALL_REFINE,
    CALL_LAID,
    CALL_BODY,
    CALL_BRANCH,
    CALL_LOOP,  // a loop native's turns: its body (or while's condition) run in the record, again and again
    CALL_RAN,
    // REC_RUN: what the block is run for.
    RUN_ENTRY,
    RUN_PAREN,
    RUN_ARGUMENT,  // a quoted argument's paren
    RUN_PATH,      // a path element's paren
    RUN_TAIL,      // a block a call hands back as the last statement of a run: run in that run's record
    // REC_SET
    SET_WORD,
    SET_PATH,
    // REC_PATH: what the path is walked for.
    PATH_TERM,
    PATH_ARGUMENT,
    PATH_SET,
    PATH_ENTRY,
    PATH_REFINEMENTS,  // the refinements of a call C++ asked for
    // REC_ONE
    ONE_ENTRY,     // the expression C++ asked for
    ONE_ARGUMENT,  // an argument limited to one value (apply/safer)
};

// What a body did to the tracing state: switched the flag by its spec's
// attributes (and the flag to put back), or counted itself among the
// nested runs (a traced body).
enum : uint8_t { TRACING_SWITCHED = 1, TRACING_WAS_ON = 2, TRACING_COUNTED = 4 };

// Runs of the loop entered from C++ inside one another, and traced bodies.
// Neither nests without bound: each C++ entry takes native stack, and a
// traced body's every step runs a call-back (see NESTED_BLOCKS).
int g_nested = 0;

inline void count_nested() {
    if (g_nested >= NESTED_BLOCKS) [[unlikely]]
        platform::native_stack_overflow();
    ++g_nested;
}

// A body's tracing state put back.
inline void end_tracing(uint8_t tracing) {
    if (tracing & TRACING_SWITCHED) g_tracing = tracing & TRACING_WAS_ON;
    if (tracing & TRACING_COUNTED) --g_nested;
}

// Deep recursion keeps two or three records a level, so a record is kept
// to 128 bytes: its pointers into the argument stack, the frame stack and
// the records themselves are 32-bit offsets (none of the three ever moves);
// a call's fetch state and a run's cells share their place (a call runs its
// body or branch only once its arguments are fetched, and a body keeps the
// values of the body it runs in where its arguments' count was).
struct Record {
    RecordKind kind;
    Phase phase;
    uint16_t flags;
    uint32_t tracing : 8;  // REC_CALL body: TRACING_*
    uint32_t tails : 24;   // a run: the frames of the calls whose blocks it went on with (RUN_TAIL), popped at its end
    union {
        Node local_context;  // REC_CALL body: shortcut::g_local_context before it
        int32_t stop;        // CALL_LOOP: where its body's last turn left its simple expressions (+1; 0: none)
    };
    int32_t position;   // where the code goes on after the record; REC_CALL: meanwhile its next argument
    int32_t end;        // a run: its end; REC_PATH: the path's tail
    int32_t arity;      // REC_CALL plain: its arguments; CALL_BODY: the values of the body it runs in (a stack
                        // offset, -1: none); CALL_LOOP: the turn that ended; RUN_ARGUMENT, PATH_ARGUMENT: the
                        // argument's position
    uint32_t saved;     // REC_CALL body: the context's values word before it; CALL_LOOP: its kind (g_loop_kinds);
                        // REC_PATH: the path's head
    uint32_t fetch;     // REC_CALL: its Fetch (general), the mask of its refinements (F_MASKED), its locals (F_DEFAULTS)
    union {
        struct {
            int32_t index;     // REC_CALL: the argument (plain) or cache item (walk); REC_PATH: the element
            uint32_t summary;  // REC_CALL: the cache's summary
        };
        // B's code as the loop took it when the record became B: the
        // block's first cell, valid while the count of buffer moves is
        // still `moves`.
        const Cell* cells;
    };
    uint32_t outer_;         // the run current when this one was pushed (0: none)
    uint32_t entry_top_;     // the expression's entry top
    uint32_t base_;          // a run: the caller's base; REC_PATH: the walk's three cells
    uint32_t frame_;         // REC_CALL: its call frame (bytes from the first)
    uint32_t moves;
    int32_t path_position;  // F_PATH_TERM: the path's position in B's code; F_PAREN: B's statement
    Cell a;             // REC_CALL: the callable; REC_SET, REC_PATH: the word or path
    Cell b;             // REC_CALL: the name; REC_PATH: the element walked
    Cell c;             // a run: the block; REC_PATH: a set-path's value; REC_ONE: the code
    Cell d;             // a run: the code position before it; REC_PATH: the callable reached

    inline Record* outer() const;
    inline void set_outer(Record* r);  // not null: a record without one has outer_ 0
    Cell* entry_top() const { return stack::at_offset(entry_top_); }
    void set_entry_top(const Cell* top) { entry_top_ = stack::offset_of(top); }
    Cell* base() const { return stack::at_offset(base_); }
    void set_base(const Cell* base) { base_ = stack::offset_of(base); }
    frames::CallFrame* frame() const {
        return reinterpret_cast<frames::CallFrame*>(reinterpret_cast<char*>(frames::g_frame_bottom) + frame_);
    }
    void set_frame(const frames::CallFrame* frame) {
        frame_ = uint32_t(reinterpret_cast<const char*>(frame) - reinterpret_cast<const char*>(frames::g_frame_bottom));
    }
};

static_assert(sizeof(Record) == 128, "a record keeps its size: deep recursion's memory per level");
static_assert(frames::CALL_FRAMES < (1 << 24), "a run's tails count frames");

inline bool running(const Record* r) {
    return r->kind == REC_RUN ||
           (r->kind == REC_CALL && (r->phase == CALL_BODY || r->phase == CALL_BRANCH || r->phase == CALL_LOOP));
}

// The layout of a call with a path's refinements, made once by its path's
// site (below): what a function pushes after its leading arguments and
// which of its refinements' logic! cells are set, a native's slots, and
// where each refinement argument goes. Refinements taking other than
// evaluated arguments, and more of them than these bounds, are not laid
// out: the general fetch takes such calls.
constexpr int LAID_ARGS = 8;
constexpr int LAID_SETS = 8;
constexpr int LAID_DEFAULTS = 64;

struct Layout {
    uint32_t mask;     // natives whose refinements used take no argument: bit k-1 for ordinal k
    uint32_t trues;    // functions whose refinements used take no argument: bit k for the k-th default cell
    int32_t leading;   // evaluated arguments fetched plainly first
    int32_t nargs;     // then the refinements' arguments, in the path's order
    int32_t nsets;
    int32_t defaults;  // functions: cells after the leading arguments, before the locals
    int32_t locals;    // functions: the closing count
    uint64_t falses;   // bit k: the k-th default cell is a refinement's (false), else none
    uint16_t arg_item[LAID_ARGS];   // each argument's cache item (its typeset)
    int16_t arg_target[LAID_ARGS];  // functions: its cell from the call's base; natives: -1, it stays
    uint16_t set_cell[LAID_SETS];   // functions: the logic! cells set
    int16_t slots[MAX_SLOTS];       // natives (int16: the path site keeps its size)
};

// The state of a call fetched by walking its cache (F_GENERAL), kept apart:
// few calls need it.
constexpr int MAX_USED = 32;  // distinct refinements one call can be given
struct Fetch {
    int32_t slots[MAX_SLOTS];  // natives' refinement slots
    int32_t used[MAX_USED];    // the refinements used, by cache index
    int32_t nused;
    int32_t count;       // argument cells so far (a native's refinement slot)
    int32_t locals;      // the closing count
    int32_t element;     // the path's next element (path refinements)
    int32_t refinement;  // the refinement being used (cache index), -1 none
    int32_t item;        // its next argument item
    int32_t argument;    // its arguments so far
    int32_t mode;        // FetchMode
    bool active;
    bool left;           // an infix call's left operand is still to be checked
    bool function;       // one cell per word of the context (functions, routines)
    // F_LAID: the layout its path's site made (a copy: the site may be
    // made again for another path while the arguments are fetched).
    Layout laid;
};
std::vector<Fetch> g_fetches;
uint32_t g_fetch_top = 0;
uint32_t g_fetch_room = 0;  // g_fetches.size()

[[gnu::noinline]] void more_fetches() {
    g_fetches.resize(g_fetches.size() * 2 + 16);
    g_fetch_room = uint32_t(g_fetches.size());
}

inline uint32_t new_fetch() {
    if (g_fetch_top == g_fetch_room) [[unlikely]]
        more_fetches();
    return g_fetch_top++;
}

// The slots of a native or action called without a refinement: every one
// unused.
constexpr int32_t UNUSED_SLOTS[MAX_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The slots of a native called with one refinement that takes no argument
// (append/only, find/tail): ONE_SLOT.slots[a][k] has slot k at a, after its
// a leading arguments, the others unused. Made once, not at each call.
constexpr int ONE_SLOT_ARITY = 8;
struct OneSlot {
    int32_t slots[ONE_SLOT_ARITY][MAX_SLOTS][MAX_SLOTS];
};
constexpr OneSlot make_one_slot() {
    OneSlot t{};
    for (int a = 0; a < ONE_SLOT_ARITY; a++)
        for (int k = 0; k < MAX_SLOTS; k++)
            for (int j = 0; j < MAX_SLOTS; j++) t.slots[a][k][j] = j == k ? a : -1;
    return t;
}
constexpr OneSlot ONE_SLOT = make_one_slot();

// Reserved, not committed: pages are taken as deep code uses them. A call
// takes one record (its arguments, then its body or branch) and, while its
// arguments are fetched, those of the calls and parens it waits for: more
// records than call frames (frames.h), so that the frames run out first.
#if defined(ZEL_SANITIZE)
constexpr size_t RECORDS = size_t(1) << 18;
#else
constexpr size_t RECORDS = size_t(1) << 20;
#endif

Record* g_bottom = nullptr;
Record* g_top = nullptr;
Record* g_end = nullptr;

// An operator waiting for its right operand, while nothing traces: its
// frame is pushed and its left operand in place, but it takes no record
// (a record is 128 bytes, and `1 + f n - 1` keeps one such operator a
// level of recursion). The loop knows it waits by its operand's F_OPERAND;
// `records` is the record top when it began, so that dropping records
// (an error, a throw, an exit) drops the operators of the code they ran.
//
// 20 bytes, for the same reason. The word that named it is a word!, and
// its context and symbol are in the frame, the top one again when the
// operand is done: only its header and index are kept, the header's type
// byte holding the callable's number instead. The callable, a native or
// action, is that number, its spec and its more block.
struct Pending {
    uint32_t spec;    // the callable's payload words 2 and 3
    uint32_t more;
    uint32_t index;   // the word's payload word 3
    uint32_t header;  // the word's header, the callable's number in its type byte
    uint32_t state;   // records, the expression's state (pending_xf), and whether the callable is an action

    static constexpr uint32_t RECORD_BITS = 21;
    static constexpr uint32_t ACTION = 1u << 31;  // the state's top bit
};
static_assert(sizeof(Pending) == 20, "a waiting operator keeps its size: deep recursion's memory per level");
static_assert(RECORDS < (size_t(1) << Pending::RECORD_BITS), "a waiting operator's record top fits its bits");
static_assert(native::TABLE_SLOTS <= int(HEADER_TYPE_MASK) && ACTION_COUNT <= int(HEADER_TYPE_MASK),
              "a callable's number fits a header's type byte");
Pending* g_pending = nullptr;
Pending* g_pending_top = nullptr;  // the next free one
Pending* g_pending_end = nullptr;

// An expression's state (XF_MASK) in ten bits and back: its bits 0 and
// 1 stay, 8 to 15 go down to 2 to 9.
static_assert(XF_MASK == (F_SUB | F_NO_INFIX | F_TRACED | F_OPERAND | F_SET_VALUE) && (F_SUB | F_NO_INFIX) == 3 &&
                  (F_TRACED | F_OPERAND | F_SET_VALUE) >> 8 << 8 == (F_TRACED | F_OPERAND | F_SET_VALUE),
              "an expression's state is in bits 0, 1 and 8 to 15");
constexpr uint32_t pending_xf(uint16_t xf) {
    return uint32_t((xf & 3) | (xf >> 6)) << Pending::RECORD_BITS;
}
constexpr uint16_t xf_of(uint32_t state) {
    uint32_t x = state >> Pending::RECORD_BITS & 0x3FF;
    return uint16_t((x & 3) | (x & ~3u) << 6);
}
static_assert(xf_of(pending_xf(XF_MASK)) == XF_MASK && xf_of(pending_xf(F_OPERAND)) == F_OPERAND &&
                  (pending_xf(XF_MASK) & Pending::ACTION) == 0,
              "an expression's state comes back whole");

inline Pending make_pending(const Cell* callable, const Cell* name, uint32_t records, uint16_t xf) {
    Pending p;
    p.spec = callable->data2;
    p.more = callable->data3;
    p.index = name->data3;
    p.header = (name->header & ~HEADER_TYPE_MASK) | callable->data1;
    p.state = records | pending_xf(xf) | (type_of(callable) == TYPE_ACTION ? Pending::ACTION : 0);
    return p;
}

// An entry made beforehand (its records 0), pushed with the records now.
inline void push_pending(const Pending& made, uint32_t records) {
    if (g_pending_top >= g_pending_end) [[unlikely]]
        frames::frame_overflow();
    Pending& p = *g_pending_top++;
    p = made;
    p.state |= records;
}

inline void push_pending(const Cell* callable, const Cell* name, uint32_t records, uint16_t xf) {
    push_pending(make_pending(callable, name, 0, xf), records);
}

// What computing an operator at once reads of it: its callable's type and
// number. The rest is rebuilt only for a call or an error.
static_assert(TYPE_ACTION == TYPE_NATIVE + 1);
inline int pending_type(const Pending& p) { return TYPE_NATIVE + int(p.state >> 31); }
inline uint32_t pending_number(const Pending& p) { return p.header & HEADER_TYPE_MASK; }

// The operator just popped, its frame the top frame: its callable and its
// word, and its expression's state.
inline uint16_t unpack_pending(const Pending& p, Cell* callable, Cell* name) {
    const frames::CallFrame* frame = frames::g_frame_top - 1;
    callable->header = uint32_t(pending_type(p));
    callable->data1 = pending_number(p);
    callable->data2 = p.spec;
    callable->data3 = p.more;
    name->header = (p.header & ~HEADER_TYPE_MASK) | TYPE_WORD;
    name->data1 = frame->word_context;
    name->data2 = frame->symbol;
    name->data3 = p.index;
    return xf_of(p.state);
}

inline uint32_t pending_records(const Pending& p) { return p.state & ((1u << Pending::RECORD_BITS) - 1); }

inline uint32_t record_index(const Record* r) { return uint32_t(r - g_bottom); }

// Bytes from the record before the first, so that 0 is none; no division
// by the record's size either way.
inline Record* Record::outer() const {
    return outer_ ? reinterpret_cast<Record*>(reinterpret_cast<char*>(g_bottom - 1) + outer_) : nullptr;
}
inline void Record::set_outer(Record* r) {
    outer_ = uint32_t(reinterpret_cast<char*>(r) - reinterpret_cast<char*>(g_bottom - 1));
}

void mark_records() {
    // A waiting operator's word's context is marked with its frame.
    for (const Pending* p = g_pending; p < g_pending_top; p++) {
        collector::mark_any(p->spec);
        collector::mark_any(p->more);
    }
    for (Record* r = g_bottom; r < g_top; r++) {
        switch (r->kind) {
            case REC_RUN:
                collector::mark_value(&r->c);
                collector::mark_value(&r->d);
                break;
            case REC_CALL:
                collector::mark_value(&r->a);
                collector::mark_value(&r->b);
                if (running(r)) {
                    collector::mark_value(&r->c);
                    collector::mark_value(&r->d);
                }
                break;
            case REC_SET:
                collector::mark_value(&r->a);
                break;
            case REC_PATH:
                collector::mark_value(&r->a);
                if (r->flags & F_WALKED) {
                    collector::mark_value(&r->b);
                    collector::mark_value(&r->c);
                    collector::mark_value(&r->d);
                }
                break;
            case REC_ONE:
                collector::mark_value(&r->c);
                break;
        }
    }
}

void reserve() {
    // Each with room to start where its huge pages line up (stack.h).
    void* p = mmap(nullptr, RECORDS * sizeof(Record) + stack::HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) fire(ERR_internal_no_memory);
    p = stack::huge_page_bottom(p);
    g_bottom = g_top = static_cast<Record*>(p);
    g_end = g_bottom + RECORDS;
    // As many waiting operators as records at most.
    void* q = mmap(nullptr, RECORDS * sizeof(Pending) + stack::HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (q == MAP_FAILED) fire(ERR_internal_no_memory);
    q = stack::huge_page_bottom(q);
    g_pending = g_pending_top = static_cast<Pending*>(q);
    g_pending_end = g_pending + RECORDS;
    stack::keep_pages_ahead(p, RECORDS * sizeof(Record), [] { return static_cast<const void*>(g_top); });
    stack::keep_pages_ahead(q, RECORDS * sizeof(Pending), [] { return static_cast<const void*>(g_pending_top); });
}

inline Record* push_record(RecordKind kind) {
    if (g_top >= g_end) [[unlikely]]
        frames::frame_overflow();
    Record* r = g_top++;
    r->kind = kind;
    r->outer_ = 0;
    return r;
}

// A record pushed for the run `outer` (not null). The compiled bodies'
// steps have it in line (gcc would call it there); the machine's places
// are left to gcc, which has allocated their registers with its choice.
[[gnu::always_inline]] inline Record* push_record_in_line(RecordKind kind, Record* outer) {
    if (g_top >= g_end) [[unlikely]]
        frames::frame_overflow();
    Record* r = g_top++;
    r->kind = kind;
    r->set_outer(outer);
    return r;
}
inline Record* push_record(RecordKind kind, Record* outer) { return push_record_in_line(kind, outer); }

inline uint16_t expression_flags(bool sub, bool no_infix) {
    return uint16_t((sub ? F_SUB : 0) | (no_infix ? F_NO_INFIX : 0));
}

// The record of a call of `callable` named by `name`, its arguments from
// `position`, the term of the expression entered with `entry_top`.
template <bool IN_LINE = false>
[[gnu::always_inline]] inline Record* push_call(Record* outer, const Cell* callable, const Cell* name,
                                                 uint16_t flags, int32_t position, Cell* entry_top) {
    Record* r = IN_LINE ? push_record_in_line(REC_CALL, outer) : push_record(REC_CALL, outer);
    // Before anything can raise: dropping the record looks at its phase.
    r->phase = CALL_PLAIN;
    r->flags = flags;
    r->set_entry_top(entry_top);
    r->a = *callable;
    r->b = *name;
    r->position = position;
    return r;
}

// The body of the call r has ended, or is dropped: its function context
// gets back its values word, and the body it ran in is the running one
// again.
inline void restore_body(const Record* r) {
    context::cell_of(r->a.data1)->data2 = r->saved;
    g_local_context = r->local_context;
    g_local_values = r->arity < 0 ? nullptr : stack::at_offset(uint32_t(r->arity));
}

// The call r enters its function's body `block` (its arguments all
// fetched): the function's context takes the call's values, and the body
// it ran in is kept to be put back (restore_body).
[[gnu::always_inline]] inline void enter_body(Record* r, const Cell* block) {
    // The record's run cells are marked from the moment it is a body; until
    // the run is entered they would hold what an earlier record left there.
    r->c = *block;
    Cell* context_cell = context::cell_of(r->a.data1);
    r->saved = context_cell->data2;
    context_cell->data2 = stack::values_ref(stack::g_arguments);
    r->local_context = g_local_context;
    // The arguments are all fetched: their count is done with.
    r->arity = g_local_values ? int32_t(stack::offset_of(g_local_values)) : -1;
    g_local_context = r->a.data1;
    g_local_values = stack::g_arguments;
    r->frame()->header |= frames::FRAME_BODY;
    r->tracing = 0;
    r->phase = CALL_BODY;
    r->d = g_code_position;
}

// Puts back what the record changed, when it is dropped before its end.
inline void undo(const Record* r) {
    if (r->kind == REC_RUN) {
        g_code_position = r->d;
    } else if (r->kind == REC_CALL) {
        if (r->phase == CALL_BODY) {
            g_code_position = r->d;
            restore_body(r);
            end_tracing(r->tracing);
        } else if (r->phase == CALL_BRANCH || r->phase == CALL_LOOP) {
            g_code_position = r->d;
        }
        if (r->flags & F_GENERAL) g_fetch_top = r->fetch;
    }
}

// Drops the records above `to`, the newest first, and the operators
// that began waiting above it.
void drop_to(Record* to) {
    while (g_top > to) undo(--g_top);
    uint32_t index = record_index(to);
    while (g_pending_top > g_pending && pending_records(g_pending_top[-1]) >= index) g_pending_top--;
}

// The innermost function body at or above `base` that a return or exit
// lands on: its call's frame is the top frame now.
Record* return_target(Record* base) {
    for (Record* r = g_top; r-- > base;)
        if (r->kind == REC_CALL && r->phase == CALL_BODY)
            return r->frame() == frames::g_frame_top - 1 ? r : nullptr;
    return nullptr;
}

inline bool return_code(uint32_t code) { return code == THROW_RETURN || code == THROW_EXIT; }

// The loop at or above `base` that a break or continue (`code`) lands on:
// the innermost whose turns the loop runs, when its loop frame is the top
// frame now (a loop run in C++ above it took its own).
Record* loop_target(Record* base, uint32_t code) {
    if (code != THROW_BREAK && code != THROW_CONTINUE) return nullptr;
    for (Record* r = g_top; r-- > base;)
        if (r->kind == REC_CALL && r->phase == CALL_LOOP)
            return r->frame() + 1 == frames::g_frame_top - 1 ? r : nullptr;
    return nullptr;
}

// The kinds of loop whose turns the loop has run, by the index a loop's
// record keeps.
constexpr uint32_t LOOP_KINDS = 32;
const LoopKind* g_loop_kinds[LOOP_KINDS];
uint32_t g_loop_kind_count = 0;

uint32_t loop_kind_index(const LoopKind* kind) {
    for (uint32_t k = 0; k < g_loop_kind_count; k++)
        if (g_loop_kinds[k] == kind) return k;
    if (g_loop_kind_count == LOOP_KINDS) fire(ERR_internal_not_done);
    g_loop_kinds[g_loop_kind_count] = kind;
    return g_loop_kind_count++;
}

// The frame of the native call the loop made and runs in: a block it hands
// back (hand_back) runs in the loop in the native's place. Natives in C++
// below it see another frame on top, and evaluate their blocks themselves.
frames::CallFrame* g_accepting = nullptr;
// What the native handed back: a block (g_handed) or its loop's turns
// (g_handed_loop, its loop frame on top of its call's).
enum Handed : uint8_t { HANDED_NONE, HANDED_BLOCK, HANDED_LOOP };
Cell g_handed;
const LoopKind* g_handed_loop = nullptr;
Handed g_handed_back = HANDED_NONE;

// Runs a native's or action's entry for the loop, accepting a block handed
// back; the frame that accepted before is put back (by the entry's catch
// when the entry raises). DIRECT (the calls made without a record, the
// most common): a plain_entry is called here, without run_entry's call,
// which finds any other (a port's actor's function, a native numbered
// past the used slots). The calls through a record keep run_entry: inlined
// there too, it cost the function calls' paths registers.
template <bool DIRECT = false>
inline Exit run_accepting(const Cell* callable, const int32_t* slots) {
    frames::CallFrame* saved = g_accepting;
    g_accepting = frames::g_frame_top - 1;
    natives::Entry entry = nullptr;
    if constexpr (DIRECT) entry = dispatch::plain_entry(callable);
    Exit e = entry ? exits::memory_refusal_raised([&] { return entry(false, slots); }) : run_entry(callable, slots);
    g_accepting = saved;
    return e;
}

// ==== Path sites ==================================================================================
//
// A path in code that reaches a callable at once (path_target's kind: the
// head word's function, or an object's field holding one) keeps what its
// call needs, worked out the first time it runs: the callable and its name
// and, for refinements that are words taking evaluated arguments (or none),
// the call's cells laid out: those a function pushes after its leading
// arguments, the logic! cells its refinements set, the slots a native gets,
// and where each refinement's argument goes. A site is good while the
// path's cells are as they were (its change stamp) and its words hold what
// they held: the head word's value and the field's are compared at each
// use. Every collection forgets every site, so that no node a site names is
// freed and reused while it holds it.
//
// The cells those two compares read are kept too (SITE_HELD), while no
// buffer has moved since they were found: the head word's binding holds
// while the path's stamp does, and the value cells of the global context
// or of an object's go elsewhere only by a buffer move (an object's values
// leaving its own series count as one), so the same words and the same
// object (its context named by the head value compared) give the same
// cells. A function's context is not held: its values are its running
// call's, and change at every call without a move. A head word of the
// function whose body runs (SITE_LOCAL: an argument or local, `o/f 1` in
// `func [o] [...]`) is read by its slot in that call's values, as any of
// its words is: the site keeps the function's context and the slot, and
// the field's cell, which is an object's and held as above.

struct alignas(256) PathSite {
    Node node = 0;  // the path's series (0: no site)
    int32_t head;
    uint32_t stamp;
    uint32_t wraps;
    uint8_t usable;  // SITE_*: whether the path reaches a callable at once, laid out
    bool refined;
    // A native or action whose refinements used take no argument, one at
    // most, so that its call can run its entry without a record
    // (native_path_call): NATIVE_UNREFINED, or NATIVE_SLOT + the
    // refinement's slot; 0: not such a call.
    uint8_t native;
    int32_t field;  // the object's field holding the callable; -1: the head word holds it
    uint32_t moves;  // SITE_HELD: memory::g_buffer_moves when the cells below were found
    const Cell* head_cell;   // the head word's value cell
    const Cell* field_cell;  // the field's (null: the head word holds the callable)
    Node head_context;       // SITE_LOCAL: the function context of the head word
    int32_t head_slot;       // SITE_LOCAL: its slot in the running call's values
    Cell head_value;
    Cell callable;
    Cell name;
    uint32_t summary;
    // What its call record starts with, chosen when the site is made (as
    // call_chosen would choose): its flags (F_DEFAULTS, F_MASKED, or
    // F_GENERAL and F_LAID), its plain or leading arity, a function's
    // refinement cells set (`saved`) and a native's refinements used
    // (`fetch`).
    uint16_t call_flags;
    int32_t arity;
    uint32_t saved;
    uint32_t fetch;
    Layout layout;
};
// (A power of two, each on its own cache lines: the table's sites are indexed by a shift.)
static_assert(sizeof(PathSite) == 256, "a path site keeps its size");

constexpr uint8_t NATIVE_UNREFINED = 1, NATIVE_SLOT = 2;
constexpr uint8_t SITE_UNUSABLE = 0, SITE_USABLE = 1, SITE_HELD = 2, SITE_LOCAL = 3;

constexpr int PATH_SITES = 256;
PathSite g_path_sites[PATH_SITES];

// Two 8-byte compares: gcc otherwise calls memcmp where register pressure is high.
[[gnu::always_inline]] inline bool same_cell(const Cell* a, const Cell* b) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, reinterpret_cast<const char*>(a) + 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, reinterpret_cast<const char*>(b) + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Lays out the call of the site's callable with the path's refinements from
// `from`; false when they are not of that kind (the general fetch takes it,
// and raises what is wrong).
bool lay_out(PathSite& site, const Cell* path, int32_t from, int32_t tail) {
    Layout& l = site.layout;
    int32_t leading = function::leading_arity(site.summary);
    if (leading < 0) return false;
    bool function = type_of(&site.callable) == TYPE_FUNCTION;
    Node more = site.callable.data3;
    l = Layout{};
    l.leading = leading;
    for (int k = 0; k < MAX_SLOTS; k++) l.slots[k] = -1;
    // The cells after the leading arguments, every refinement unused.
    function::ArgCursor c(more);
    c.seek(leading, -1);
    for (; !c.done(); c.next()) {
        if (c.item() == function::ArgCursor::COUNT) {
            if (function) l.locals = c.count();
        } else if (function && (c.item() == function::ArgCursor::REFINEMENT || c.argument())) {
            if (l.defaults >= LAID_DEFAULTS) return false;
            if (c.item() == function::ArgCursor::REFINEMENT) l.falses |= uint64_t(1) << l.defaults;
            l.defaults++;
        }
    }
    // Then each refinement of the path, and its arguments.
    int32_t count = leading;
    int32_t used[LAID_SETS];
    int nused = 0;
    const Cell* elements = memory::series_of(path->data2)->cells();
    for (int32_t e = from; e < tail; e++) {
        const Cell* element = elements + e;
        if (type_of(element) != TYPE_WORD) return false;
        int32_t k = -1;
        for (function::ArgCursor r(more); !r.done() && k < 0; r.next())
            if (r.item() == function::ArgCursor::REFINEMENT && r.symbol() == element->data2) k = r.index();
        if (k < 0 || nused >= LAID_SETS) return false;
        for (int u = 0; u < nused; u++)
            if (used[u] == k) return false;
        used[nused++] = k;
        const Cell* refinement = function::cache_items(more) + k;
        if (function) {
            l.set_cell[l.nsets++] = uint16_t(refinement->data3);
        } else if (int(refinement->data3) <= MAX_SLOTS) {
            l.slots[refinement->data3 - 1] = int16_t(count);
            l.mask |= 1u << (refinement->data3 - 1);
        }
        int argument = 0;
        function::ArgCursor a(more);
        a.seek(k + 1, k);
        for (; !a.done() && a.item() != function::ArgCursor::REFINEMENT && a.item() != function::ArgCursor::COUNT;
             a.next()) {
            if (!a.argument()) continue;
            if (a.kind() != function::ARG_EVALUATED || l.nargs >= LAID_ARGS) return false;
            argument++;
            l.arg_item[l.nargs] = uint16_t(a.index());
            l.arg_target[l.nargs] = function ? int16_t(refinement->data3 + argument) : int16_t(-1);
            l.nargs++;
            if (!function) count++;
        }
    }
    // Refinements that take no argument: for a native they all start at
    // its leading arguments' end, for a function they are some of the
    // cells after them; either way a mask says it all.
    if (!function && l.nargs > 0) l.mask = 0;
    if (function && l.nargs == 0 && l.defaults <= 32)
        for (int32_t k = 0; k < l.nsets; k++) l.trues |= 1u << (l.set_cell[k] - leading);
    site.refined = true;
    return true;
}

PathSite* make_path_site(PathSite& site, const Cell* path, Series* s, Node node, int32_t head);

// Whether the values of context `ctx` stay where they are while no buffer
// moves (the global context's, an object's).
inline bool values_held(Node ctx) {
    const Cell* c = context::cell_of(ctx);
    return !header::CONTEXT_ON_STACK.on(c) && context::kind_of(ctx) != context::KIND_FUNCTION;
}

// A usable site's words looked up afresh, its cells kept when they may be
// (SITE_HELD): the site, or null when they no longer hold what they held.
[[gnu::noinline]] PathSite* check_path_site(PathSite& site, Series* s, int32_t head) {
    if (site.usable == SITE_LOCAL && site.moves == memory::g_buffer_moves && site.head_context == g_local_context) {
        if (!same_cell(g_local_values + site.head_slot, &site.head_value)) return nullptr;
        if (site.field_cell && !same_cell(site.field_cell, &site.callable)) return nullptr;
        return &site;
    }
    const Cell* word = s->cells() + head;
    const Cell* value = value_if_any(word);
    if (!value || !same_cell(value, &site.head_value)) return nullptr;
    const Cell* field = nullptr;
    if (site.field >= 0) {
        const Cell* values = values_of_context(value->data1);
        if (!values || !same_cell(values + site.field, &site.callable)) return nullptr;
        field = values + site.field;
    }
    if (field && !values_held(value->data1)) return &site;
    if (values_held(word->data1)) {
        site.usable = SITE_HELD;
        site.head_cell = value;
    } else if (word->data1 == g_local_context) {
        site.usable = SITE_LOCAL;
        site.head_context = word->data1;
        site.head_slot = int32_t(word->data3);
    } else {
        return &site;
    }
    site.moves = memory::g_buffer_moves;
    site.field_cell = field;
    return &site;
}

// The site of the path at `path` (a path! in code), or null when its call
// is not one a site takes. Made again when it is not good.
[[gnu::always_inline]] inline PathSite* path_site(const Cell* path) {
    Node node = path->data2;
    int32_t head = int32_t(path->data1) < 0 ? 0 : int32_t(path->data1);
    PathSite& site = g_path_sites[(node * 2654435761u) >> 24 & (PATH_SITES - 1)];
    Series* s = memory::series_of(node);
    if (site.node == node && site.head == head && site.stamp == s->stamp && site.wraps == memory::g_stamp_wraps)
        [[likely]] {
        if (site.usable == SITE_HELD && site.moves == memory::g_buffer_moves) [[likely]] {
            if (!same_cell(site.head_cell, &site.head_value)) return nullptr;
            if (site.field_cell && !same_cell(site.field_cell, &site.callable)) return nullptr;
            return &site;
        }
        if (site.usable == SITE_UNUSABLE) return nullptr;
        return check_path_site(site, s, head);
    }
    return make_path_site(site, path, s, node, head);
}

// Made (or made again) from what the path reaches now.
[[gnu::noinline]] PathSite* make_path_site(PathSite& site, const Cell* path, Series* s, Node node, int32_t head) {
    site.node = node;
    site.head = head;
    site.stamp = s->stamp;
    site.wraps = memory::g_stamp_wraps;
    site.usable = SITE_UNUSABLE;
    site.refined = false;
    site.native = 0;
    const Cell *callable, *name;
    int32_t from;
    if (!path_target(path, &callable, &name, &from)) return nullptr;
    if (type_of(callable) == TYPE_ROUTINE || !function::cache_built(callable->data3)) return nullptr;
    const Cell* first = s->cells() + head;
    site.head_value = *value_if_any(first);
    site.field = type_of(&site.head_value) == TYPE_OBJECT ? int32_t(first[1].data3) : -1;
    site.callable = *callable;
    site.name = *name;
    site.summary = function::cache_summary(callable->data3);
    if (!(site.summary & (function::SUMMARY_PLAIN | function::SUMMARY_LEADING))) return nullptr;
    int32_t tail = int32_t(s->used() / sizeof(Cell));
    if (from < tail && !lay_out(site, path, from, tail)) return nullptr;
    site.call_flags = 0;
    site.saved = 0;
    site.fetch = 0;
    const Layout& l = site.layout;
    if (!site.refined) {
        // Plain, or a native's leading arguments alone, or a function's
        // with its refinements' cells.
        site.arity = function::plain_arity(site.summary);
        if (site.arity < 0) {
            site.arity = function::leading_arity(site.summary);
            if (type_of(&site.callable) == TYPE_FUNCTION) site.call_flags = F_DEFAULTS;
        }
    } else if (l.trues) {
        // A function's refinements without arguments: its default cells,
        // then those of the path's refinements set.
        site.call_flags = F_DEFAULTS;
        site.saved = l.trues;
        site.arity = l.leading;
    } else if (l.mask) {
        // A plain call, its slots made from the mask when it runs.
        site.call_flags = F_MASKED;
        site.fetch = l.mask;
        site.arity = l.leading;
    } else {
        site.call_flags = F_GENERAL | F_LAID;
        site.arity = l.leading;
    }
    // (A refinement of a native number_arguments computes, were there one
    // taking no argument, goes the general way: that call computes two
    // numbers without looking at refinements.)
    int type = type_of(&site.callable);
    if ((type == TYPE_NATIVE || type == TYPE_ACTION) &&
        (site.call_flags == 0 ||
         (site.call_flags == F_MASKED && !(l.mask & (l.mask - 1)) && site.arity < ONE_SLOT_ARITY &&
          integer_computed(type, site.callable.data1) == Computed::none)))
        site.native = uint8_t(site.fetch ? NATIVE_SLOT + __builtin_ctz(site.fetch) : NATIVE_UNREFINED);
    site.usable = SITE_USABLE;
    return check_path_site(site, s, head);
}

// The call record of a path term whose site is good, pushed: its
// arguments come from after the path at `i` in B. A refined call gets its
// layout copied: the site may be made again for another path while the
// arguments are fetched.
[[gnu::always_inline]] inline Record* site_push(const PathSite* site, Record* B, uint16_t xf, int32_t i,
                                                 Cell* entry_top) {
    Record* r = push_call(B, &site->callable, &site->name, uint16_t(xf | F_PATH_TERM | site->call_flags), i + 1,
                          entry_top);
    r->path_position = i;
    r->summary = site->summary;
    r->index = 0;
    r->arity = site->arity;
    r->saved = site->saved;
    r->fetch = site->fetch;
    if (!(site->call_flags & F_GENERAL)) [[likely]]
        return r;
    const Layout& l = site->layout;
    r->fetch = new_fetch();
    Fetch& f = g_fetches[r->fetch];
    f.mode = MODE_CALL;
    f.function = type_of(&site->callable) == TYPE_FUNCTION;
    f.laid.leading = l.leading;
    f.laid.nargs = l.nargs;
    for (int32_t k = 0; k < l.nargs; k++) {
        f.laid.arg_item[k] = l.arg_item[k];
        f.laid.arg_target[k] = l.arg_target[k];
    }
    if (f.function) {
        f.laid.defaults = l.defaults;
        f.laid.falses = l.falses;
        f.laid.nsets = l.nsets;
        for (int32_t k = 0; k < l.nsets; k++) f.laid.set_cell[k] = l.set_cell[k];
        f.locals = l.locals;
    } else {
        for (int k = 0; k < MAX_SLOTS; k++) f.slots[k] = l.slots[k];
    }
    return r;
}

// ==== Calls: checks ===============================================================================

// The argument of `summary`'s callable `callable` at `n` passes its check
// whatever the value of type `type` (a type of the value's or result's
// kind, known when decoded).
inline bool type_fits(uint32_t summary, Node more, uint32_t n, int type) {
    if (function::summary_checks(summary, n)) return typeset::has(function::cache_items(more) + n, type);
    return type != TYPE_UNSET;
}
inline bool type_fits(uint32_t summary, const Cell* callable, uint32_t n, int type) {
    return type_fits(summary, callable->data3, n, type);
}

// Whether `value` passes argument item `k` of the callable (check_operand
// without raising).
inline bool argument_fits(uint32_t summary, const Cell* callable, uint32_t k, const Cell* value) {
    return type_fits(summary, callable, k, type_of(value));
}

// The argument `value` of argument item `k` of the callable: its typeset
// read only when the summary says it must be (an operator without a record
// passes its own; a call, its record's).
[[gnu::always_inline]] inline void check_operand(uint32_t summary, const Cell* callable, const Cell* name, uint32_t k,
                                                  const Cell* value) {
    int type = type_of(value);
    if (function::summary_checks(summary, k)) {
        if (!typeset::has(function::cache_items(callable->data3) + k, type)) [[unlikely]]
            expect_arg(name, value, callable, int(k));
    } else if (type == TYPE_UNSET) [[unlikely]] {
        expect_arg(name, value, callable, int(k));
    }
}

[[gnu::always_inline]] inline void check_plain(const Record* r, uint32_t k, const Cell* value) {
    check_operand(r->summary, &r->a, &r->b, k, value);
}

// The plain arguments of the call r from `i` on, while they are simple:
// answers the position after them, r->index counting those in place.
[[gnu::always_inline]] inline int32_t fetch_simple(Record* r, const Cell* cells, int32_t i, int32_t end, bool infix) {
    int32_t k = r->index;
    for (; k < r->arity; k++) {
        if (i >= end) no_arg(&r->b, &r->a, k);
        int32_t next = simple_argument(cells, i, end, infix);
        if (next < 0) break;
        i = next;
        check_plain(r, uint32_t(k), stack::g_top - 1);
    }
    r->index = k;
    return i;
}

// A call's callable pushed (unless it is an operator's, whose left
// operand is there) and its frame, named by the call's word.
[[gnu::always_inline]] inline void open_call(Record* r, const Cell* callable, bool infix) {
    if (!infix) stack::push(callable);
    r->set_frame(type_of(callable) == TYPE_FUNCTION ? frames::mark_interp_func(&r->b)
                                                    : frames::mark_interp_native(&r->b));
}

inline void check_item(const Record* r, int32_t k, const Cell* value) {
    if (!typeset::has(function::cache_items(r->a.data3) + k, type_of(value))) [[unlikely]]
        expect_arg(&r->b, value, &r->a, k);
}

inline bool callable_kind(int type) { return callable_type(type); }

// The callable the word at `i` holds, when the term there is a word whose
// value is called (a call that is an argument or an operand); else null.
[[gnu::always_inline]] inline const Cell* called_at(const Cell* cells, int32_t i) {
    if (type_of(cells + i) != TYPE_WORD) return nullptr;
    const Cell* v = value_if_any(cells + i);
    return v && callable_kind(type_of(v)) ? v : nullptr;
}

// ==== Calls: a path's call of a native without a record ==========================================

// A native's or action's call without a record (word_call,
// native_path_call): its callable pushed and its frame, named `name`.
[[gnu::always_inline]] inline frames::CallFrame* open_native(const Cell* callable, const Cell* name) {
    if (g_top >= g_end) [[unlikely]]
        frames::frame_overflow();
    stack::push(callable);
    return frames::mark_interp_native(name);
}

// Then its arguments from `k` in B's code while they are simple, each
// checked: answers how many are in place (of `arity`, `from` of them
// there before), `k` after them.
[[gnu::always_inline]] inline int32_t native_arguments(const Record* B, const Cell* cells, int32_t& k,
                                                        uint32_t summary, int32_t arity, const Cell* callable,
                                                        const Cell* name, int32_t from = 0) {
    int32_t n = from;
    for (; n < arity; n++) {
        if (k >= B->end) no_arg(name, callable, n);
        int32_t next = simple_argument(cells, k, B->end, false);
        if (next < 0) break;
        k = next;
        check_operand(summary, callable, name, uint32_t(n), stack::g_top - 1);
    }
    return n;
}

// The record a native's call without one takes after all (its arguments
// from `position`, `index` of them in place): an argument is an
// expression, or its entry ran (CALL_RAN, `index` = `arity`) and left a
// block or loop to run, or tracing began in it.
[[gnu::always_inline]] inline Record* native_record(Record* B, const Cell* callable, const Cell* name, uint16_t flags,
                                                    int32_t position, Cell* entry_top, uint32_t summary,
                                                    int32_t arity, int32_t index, frames::CallFrame* frame) {
    Record* r = push_call(B, callable, name, flags, position, entry_top);
    r->summary = summary;
    r->arity = arity;
    r->index = index;
    r->set_frame(frame);
    return r;
}

// What native_path_call did, and where the code goes on (`i`): the call
// has ended, its value placed as call_done places it (NATIVE_DONE); its
// record waits for the expression of its argument at `i`
// (NATIVE_ARGUMENT); its entry ran, and the record it would have had
// meanwhile goes on at entry_done (NATIVE_RAN); or its entry answered the
// exit `code`, any other code.
constexpr uint32_t NATIVE_DONE = 0, NATIVE_ARGUMENT = 1, NATIVE_RAN = 2;
// (path_call_apart's: no site, nothing pushed; the site's call record
// pushed, to go on at call_start.)
constexpr uint32_t NATIVE_NONE = 3, NATIVE_CALL = 4;
static_assert(THROW_QUIT > NATIVE_CALL && THROW_THROW > NATIVE_CALL, "an exit's code is no step");
struct NativeResult {
    int32_t i;
    uint32_t code;
};

// The call of the native or action a path at `i` in B's code reaches, its
// site good and its `native` set, while nothing traces: as the word's
// call of a native in the machine (word_call), its entry runs without a
// record while its arguments are simple, with the slots of the refinement
// the path uses. Out of line: the machine is short of registers where it
// looks at a statement, and every word's call would pay for this one's
// state. A statement's call (xf 0) leaves its value in the result cell as
// a word's call does; any other pushes it (SUB, F_SUB in xf): one copy of
// the code each.
template <bool SUB>
[[gnu::noinline]] NativeResult native_path_call(const PathSite* site, Record* B, const Cell* cells, int32_t i,
                                                uint16_t xf, Cell* entry_top) {
    // Copied: the entry may make the site again for another path.
    const uint32_t summary = site->summary;
    const int32_t arity = int32_t(function::summary_arity(summary));
    const Cell callable = site->callable;
    const Cell name = site->name;
    const uint16_t flags = uint16_t(F_PATH_TERM | site->call_flags);
    const uint32_t mask = site->fetch;
    const int32_t* slots = site->native >= NATIVE_SLOT                ? ONE_SLOT.slots[arity][site->native - NATIVE_SLOT]
                           : summary & function::SUMMARY_LEADING ? UNUSED_SLOTS
                                                                 : nullptr;
    frames::CallFrame* frame = open_native(&callable, &name);
    int32_t k = i + 1;
    int32_t n = native_arguments(B, cells, k, summary, arity, &callable, &name);
    if (n < arity) {
        Record* r = native_record(B, &callable, &name, uint16_t(xf | flags), k, entry_top, summary, arity, n, frame);
        r->fetch = mask;
        r->path_position = i;
        return {k, NATIVE_ARGUMENT};
    }
    Cell* args = stack::g_arguments;
    if (!numbers_computed(type_of(&callable), callable.data1, arity, args)) {
        Exit e = run_accepting<true>(&callable, slots);
        if (e) return {k, e.code};
        if (g_handed_back || g_tracing) [[unlikely]] {
            Record* r =
                native_record(B, &callable, &name, uint16_t(xf | flags), i + 1, entry_top, summary, arity, arity, frame);
            r->fetch = mask;
            r->path_position = i;
            r->position = k;
            r->phase = CALL_RAN;
            return {k, NATIVE_RAN};
        }
    }
    if constexpr (SUB) frames::unwind();
    else frames::unwind_last();
    stack::drop_under();
    return {k, NATIVE_DONE};
}

// A path term's call in an expression whose site is good, while nothing
// traces (the rarer ways to a path's call): a native's as
// native_path_call makes it when its value is pushed, any other's record
// pushed (NATIVE_CALL); NATIVE_NONE when no site takes it.
[[gnu::noinline]] NativeResult path_call_apart(const Cell* path, Record* B, const Cell* cells, uint16_t xf, int32_t i,
                                               Cell* entry_top) {
    PathSite* site = path_site(path);
    if (!site) return {i, NATIVE_NONE};
    if (site->native && xf & F_SUB) return native_path_call<true>(site, B, cells, i, xf, entry_top);
    site_push(site, B, xf, i, entry_top);
    return {i + 1, NATIVE_CALL};
}

// An event of the loop (while tracing).
inline void send(uint32_t event, const Cell* code, int32_t position, const Cell* value, const Cell* ref = nullptr) {
    trace(event, code, position, value, ref);
}

// ---- Calls: refinements ------------------------------------------------------------------------

// A path's or apply block's refinement `element` used (active or not) by
// the general call r: found among the callee's, checked against those used
// before (dup_arg names the path or block in the error), its logic! cell
// set (functions) or its slot (natives); then its arguments are fetched.
void use_refinement(Record* r, Fetch& f, const Cell* element, bool active, const Cell* dup_arg) {
    int32_t k = find_refinement(r->a.data3, element, &r->b);
    for (int u = 0; u < f.nused; u++)
        if (f.used[u] == k) fire(ERR_script_dup_refine, dup_arg);
    if (f.nused < MAX_USED) f.used[f.nused++] = k;
    const Cell* refinement = function::cache_items(r->a.data3) + k;
    if (f.function) logic::set(stack::arguments() + refinement->data3, active);
    else if (active && int(refinement->data3) <= MAX_SLOTS) f.slots[refinement->data3 - 1] = f.count;
    f.refinement = k;
    f.active = active;
    f.item = k + 1;
    f.argument = 0;
}

// A refinement's argument, at the top, goes where it belongs: dropped for
// an inactive refinement, into its cell after the logic! one for a
// function, left in place for a native.
inline void store_refinement_argument(const Record* r, Fetch& f) {
    if (!f.active) {
        stack::g_top--;
    } else if (f.function) {
        Cell* logic_cell = stack::arguments() + function::cache_items(r->a.data3)[f.refinement].data3;
        copy_cell(stack::g_top - 1, logic_cell + f.argument);
        stack::g_top--;
    } else {
        f.count++;
    }
}

// The natives whose branch the loop runs itself (call_run).
inline bool conditional(natives::Native id) {
    return id == natives::Native::either || id == natives::Native::if_ || id == natives::Native::unless;
}

// ==== Calls: natives' calls as a native's arguments ===============================================

// Whether `value`, a word's, is a native or action (not a conditional)
// taking n evaluated arguments, its refinements unused.
// nested_summary: the same, answering its summary (0: not such a call).
inline uint32_t nested_summary(const Cell* value) {
    int type = type_of(value);
    if (type != TYPE_NATIVE && type != TYPE_ACTION) return 0;
    if (type == TYPE_NATIVE && conditional(natives::Native(value->data1))) return 0;
    uint32_t summary = function::cache_summary(value->data3);
    return summary & (function::SUMMARY_PLAIN | function::SUMMARY_LEADING) ? summary : 0;
}
inline bool nested_native(const Cell* value) { return nested_summary(value) != 0; }

// (native_arguments_call's step when an operator follows a call among the
// arguments, taking its value as its left operand: the expression goes on
// at term_done.)
constexpr uint32_t NATIVE_OPERAND = 5;
static_assert(THROW_QUIT > NATIVE_OPERAND && THROW_THROW > NATIVE_OPERAND, "an exit's code is no step");

// A word's call in the machine without a record (word_call) of the native
// or action `callable` named `name`, while nothing traces, whose argument
// at `k` (`n` of them in place) is itself a word's call of such a native
// (`append copy "item-" form i`): each argument's call is made here as its
// own word_call would make it, its value left as that call's term, and the
// outer call goes on with its arguments and its entry, without a record
// while nothing needs one. What needs one pushes the records the machine
// would have pushed by then, the outer call's waiting for its argument at
// the inner call: an argument of the inner call that is an expression, or
// an outer argument of another kind (NATIVE_ARGUMENT); a block or loop an
// inner entry handed back, or tracing begun in it (NATIVE_RAN); an
// operator after an inner call (NATIVE_OPERAND). Else the outer call ends
// as word_call ends it: NATIVE_DONE, NATIVE_RAN, or an exit's code. Out
// of line, as native_path_call.
[[gnu::noinline]] NativeResult native_arguments_call(Record* B, const Cell* cells, int32_t k, int32_t n,
                                                     const Cell* inner, const Cell* callable, const Cell* name,
                                                     uint32_t summary, int32_t at, frames::CallFrame* frame,
                                                     uint16_t xf, Cell* entry_top) {
    const int32_t arity = int32_t(function::summary_arity(summary));
    uint32_t moves = memory::g_buffer_moves;
    uint32_t inner_summary = function::cache_summary(inner->data3);
    for (;;) {
        // Copied: the entry may move the code's buffer and the context
        // holding the word.
        const Cell inner_callable = *inner;
        const Cell inner_name = cells[k];
        const int32_t inner_arity = int32_t(function::summary_arity(inner_summary));
        const int32_t inner_at = k;
        Cell* inner_top = stack::g_top;
        frames::CallFrame* inner_frame = open_native(&inner_callable, &inner_name);
        k++;
        int32_t m = native_arguments(B, cells, k, inner_summary, inner_arity, &inner_callable, &inner_name);
        if (m < inner_arity) {
            native_record(B, callable, name, xf, inner_at, entry_top, summary, arity, n, frame);
            native_record(B, &inner_callable, &inner_name, F_SUB, k, inner_top, inner_summary, inner_arity, m,
                          inner_frame);
            return {k, NATIVE_ARGUMENT};
        }
        Cell* args = stack::g_arguments;
        if (!numbers_computed(type_of(&inner_callable), inner_callable.data1, inner_arity, args)) {
            Exit e = run_accepting<true>(&inner_callable, inner_summary & function::SUMMARY_LEADING ? UNUSED_SLOTS : nullptr);
            if (e) return {k, e.code};
            if (g_handed_back || g_tracing) [[unlikely]] {
                native_record(B, callable, name, xf, inner_at, entry_top, summary, arity, n, frame);
                Record* r = native_record(B, &inner_callable, &inner_name, F_SUB, inner_at + 1, inner_top,
                                          inner_summary, inner_arity, inner_arity, inner_frame);
                r->position = k;
                r->phase = CALL_RAN;
                return {k, NATIVE_RAN};
            }
        }
        frames::unwind();
        stack::drop_under();
        // The entry may have moved the code's buffer.
        if (moves != memory::g_buffer_moves) {
            moves = memory::g_buffer_moves;
            cells = memory::series_of(B->c.data2)->cells();
        }
        // The word after the call, looked up once: an operator taking the
        // call's value, or the next argument's call, or neither.
        const Cell* after = k < B->end && type_of(cells + k) == TYPE_WORD ? value_if_any(cells + k) : nullptr;
        if (after && type_of(after) == TYPE_OP) {
            native_record(B, callable, name, xf, inner_at, entry_top, summary, arity, n, frame);
            return {k, NATIVE_OPERAND};
        }
        check_operand(summary, callable, name, uint32_t(n), stack::g_top - 1);
        if (++n == arity) break;
        if (after && (inner_summary = nested_summary(after))) {
            inner = after;
            continue;
        }
        n = native_arguments(B, cells, k, summary, arity, callable, name, n);
        if (n == arity) break;
        inner = called_at(cells, k);
        if (!inner || !(inner_summary = nested_summary(inner))) {
            native_record(B, callable, name, xf, k, entry_top, summary, arity, n, frame);
            return {k, NATIVE_ARGUMENT};
        }
    }
    Cell* args = stack::g_arguments;
    if (!numbers_computed(type_of(callable), callable->data1, arity, args)) {
        Exit e = run_accepting<true>(callable, summary & function::SUMMARY_LEADING ? UNUSED_SLOTS : nullptr);
        if (e) return {k, e.code};
        if (g_handed_back || g_tracing) [[unlikely]] {
            Record* r = native_record(B, callable, name, xf, at + 1, entry_top, summary, arity, arity, frame);
            r->position = k;
            r->phase = CALL_RAN;
            return {k, NATIVE_RAN};
        }
    }
    if (xf & F_SUB) frames::unwind();
    else frames::unwind_last();
    stack::drop_under();
    return {k, NATIVE_DONE};
}

// ==== Decoded calls =================================================================================
//
// A call of a word whose value takes n evaluated arguments (a function, or
// either, if or unless) is decoded the first time it runs at a place in a
// block: the summary of what its word held, and its leading arguments as
// they are made: a value standing for itself, a word, or a word and an
// integer operator with an integer after it (`n - 1`), up to the first that
// is none of those. What the cells are is then known while the block's
// change stamp holds, and a value's argument check, or an operator's
// result's, is made once. What the words mean is checked at each use, one
// compare each: the call's word still holds the same callable, an
// argument's word a value that is not called, an operator's word the same
// op, and a word after an argument no op. An argument that fails its check
// is fetched as before, from its place on. Every collection forgets every
// decoded call, so that none names a node freed and reused meanwhile; a
// fixed table of them bounds the memory.
enum DecodedKind : uint8_t { D_VALUE, D_WORD, D_WORD_OP };
struct DecodedArg {
    DecodedKind kind;
    bool op_after;    // a word follows the argument: it must not hold an op
    bool checked;     // its argument check was made when decoded
    bool copied;      // a value with no word after it: pushed as it stands
    bool clean;       // checked, and no word after it: nothing to test once made
    Computed computed;  // D_WORD_OP: its operation (integer_computed)
    int32_t position; // its term in the block's cells
    int32_t right;    // D_WORD_OP: the integer on the operator's right
    Cell op;          // D_WORD_OP: the op! its word held
    // D_WORD_OP: the operator word's value cell, good while no buffer has
    // moved since `moves` (a global word's binding holds while the block's
    // stamp does, and the global values go elsewhere only by a move). A
    // word of another context is not held: its cell is the never-op cell
    // until the next move, and the argument is fetched as before.
    mutable uint32_t moves;
    mutable const Cell* op_cell;
};
constexpr int DECODED_ARGS = 4;
struct CallSite {
    Node node = 0;  // the block's series (0: none decoded)
    int32_t position;  // the call's word
    uint32_t stamp;
    uint32_t wraps;
    Cell callable;  // the value its word held when decoded
    uint32_t summary;  // 0 when not a call of that kind
    int32_t decoded;   // its leading arguments decoded
    int32_t after;     // the position after them
    // either, if or unless whose arguments after the condition are all
    // decoded values standing for themselves, one after another: a tail
    // conditional reads its branches where they stand, not pushed.
    bool branches;
    // Its first argument is a word, or a word with an operator (`n - 1`),
    // with no word after it: taken without the walk over the arguments
    // when it is the only one pushed.
    bool word_first;
    // A function's call: the site of its body's one statement when that is
    // a tail conditional (body_conditional), found at a call from here; a
    // hint, checked at each use as call_site checks a site.
    mutable const CallSite* lead;
    // The call word's value cell, good while no buffer has moved since
    // `held_moves` (a global word, as an operator's held cell; else the
    // not-held cell, which holds no callable): kept by a body's lead
    // conditional (body_held) and by a paren's one call (held_site), so
    // that the word is read there, not looked up.
    mutable uint32_t held_moves;
    mutable const Cell* held;
    DecodedArg args[DECODED_ARGS];
};
constexpr int CALL_SITES = 512;
CallSite g_call_sites[CALL_SITES];
// The site of the function call whose body is entered next (paren_call,
// word_call), or of an earlier one: its lead is only a hint.
CallSite g_no_plan;
const CallSite* g_plan = &g_no_plan;

// The cells a function's call pushes after its leading arguments when it
// is given none of its refinements' arguments: false for each refinement,
// none for each of their arguments, then its locals (counted). Found once
// per function by walking its argument cache (which never changes once
// built) and kept in a small table; every collection forgets it, as it
// forgets the sites, so that no entry names a freed cache.
constexpr int DEFAULT_CELLS = 64;  // more: walked at each call
struct Defaults {
    Node more = 0;     // the function's argument cache (0: none)
    int32_t leading;   // its leading arguments
    int32_t count;     // the cells after them, before the locals
    int32_t locals;    // the closing count
    uint64_t falses;   // bit k: the k-th cell is a refinement's (false), else none
};
constexpr int DEFAULTS = 64;
Defaults g_defaults[DEFAULTS];

namespace compiled {
void forget();
}

void forget_sites() {
    for (PathSite& site : g_path_sites) site.node = 0;
    for (CallSite& site : g_call_sites) site.node = 0;
    for (Defaults& d : g_defaults) d.more = 0;
    compiled::forget();
}

[[gnu::noinline]] void lay_defaults(Defaults& d, Node more, int32_t leading) {
    d.more = more;
    d.leading = leading;
    d.count = 0;
    d.locals = 0;
    d.falses = 0;
    function::ArgCursor c(more);
    for (c.seek(leading, -1); !c.done(); c.next()) {
        if (c.item() == function::ArgCursor::REFINEMENT) {
            if (d.count < DEFAULT_CELLS) d.falses |= uint64_t(1) << d.count;
            d.count++;
        } else if (c.argument()) {
            d.count++;
        } else if (c.item() == function::ArgCursor::COUNT) {
            d.locals = c.count();
        }
    }
}

// The defaults of the function whose argument cache is `more`, called with
// `leading` arguments.
[[gnu::always_inline]] inline const Defaults& defaults_of(Node more, int32_t leading) {
    Defaults& d = g_defaults[((more * 2654435761u) >> 26) & (DEFAULTS - 1)];
    if (d.more != more || d.leading != leading) [[unlikely]]
        lay_defaults(d, more, leading);
    return d;
}

// What an operator word's held cell is when it is not held: no op.
const Cell k_not_held = {};

// The value cell of the operator word `word` of `a`, looked up, and held
// when the word is global: the not-held cell for any other (whose look-up
// is left to the general fetch).
[[gnu::noinline]] const Cell* hold_op(const DecodedArg& a, const Cell* word) {
    const Cell* value = value_if_any(word);
    a.moves = memory::g_buffer_moves;
    a.op_cell = value && word->data1 == context::g_global ? value : &k_not_held;
    return value ? value : &k_not_held;
}

// Decodes the call at `position` in the block's cells into the site, the
// call's word holding `callable`.
[[gnu::noinline]] void decode_call(CallSite& site, Node node, Series* s, int32_t position, const Cell* callable) {
    site.node = node;
    site.position = position;
    site.stamp = s->stamp;
    site.wraps = memory::g_stamp_wraps;
    site.callable = *callable;
    site.summary = 0;
    site.decoded = 0;
    site.after = position + 1;
    site.branches = false;
    site.word_first = false;
    site.lead = nullptr;
    site.held = &k_not_held;
    int t = type_of(callable);
    if (t != TYPE_FUNCTION && !(t == TYPE_NATIVE && conditional(natives::Native(callable->data1)))) return;
    uint32_t summary = function::cache_summary(callable->data3);
    if (!(summary & function::SUMMARY_PLAIN)) return;
    site.summary = summary;
    int32_t arity = std::min(int32_t(function::summary_arity(summary)), int32_t(DECODED_ARGS));
    // Decoded up to the block's tail, not the run's end: a run that grew its
    // own block ends before the new cells, and the next run of the same cells
    // (the same stamp) sees them; an operator among them must be seen too.
    // Nothing past the run's end is used: push_decoded takes none of a site
    // that reaches past it, and an operator word past it only sends the
    // argument back to the general fetch, which stops at the end.
    const int32_t end = int32_t(s->used() / sizeof(Cell));
    const Cell* cells = s->cells();
    int32_t k = position + 1;
    int32_t n = 0;
    for (; n < arity && k < end; n++) {
        DecodedArg& a = site.args[n];
        a.position = k;
        uint8_t kind = g_kinds.kind[type_of(cells + k)];
        if (kind == CODE_LITERAL) {
            a.kind = D_VALUE;
            a.checked = type_fits(summary, callable, uint32_t(n), type_of(cells + k));
            if (!a.checked) break;
            k++;
        } else if (kind == CODE_WORD) {
            a.kind = D_WORD;
            a.checked = false;
            k++;
            const Cell* op = op_at(cells, k, end);
            if (op && k + 1 < end && type_of(cells + k + 1) == TYPE_INTEGER) {
                a.kind = D_WORD_OP;
                a.op = *op;
                a.computed = integer_computed(op::wrapped_type(op), op->data1);
                a.right = cell::get_int(cells + k + 1);
                hold_op(a, cells + k);
                // What the operator gives when it is computed in place.
                bool sum = a.computed == Computed::add || a.computed == Computed::subtract ||
                           a.computed == Computed::multiply || a.computed == Computed::remainder;
                int result = sum ? TYPE_INTEGER : TYPE_LOGIC;
                a.checked = type_fits(summary, callable, uint32_t(n), result);
                k += 2;
            }
        } else {
            break;
        }
        a.op_after = k < end && type_of(cells + k) == TYPE_WORD;
        a.copied = a.kind == D_VALUE && !a.op_after;
        a.clean = a.checked && !a.op_after;
    }
    site.decoded = n;
    site.after = k;
    site.word_first = n >= 1 && site.args[0].kind != D_VALUE && !site.args[0].op_after;
    if (t == TYPE_NATIVE && n == int32_t(function::summary_arity(summary)) && n >= 2) {
        site.branches = true;
        for (int32_t m = 1; m < n; m++) site.branches = site.branches && site.args[m].copied;
    }
}

// The slot of the call at `position` in the block `node`. The node's hash
// picks a run of slots and the position one in it: the calls of one block,
// a few cells apart, must not share a slot (hashed together into the top
// bits, nearly all of them did, and two calls in a loop's body decoded
// each other away at every turn).
inline CallSite& site_slot(Node node, int32_t position) {
    return g_call_sites[(((node * 2654435761u) >> 23) + uint32_t(position)) & (CALL_SITES - 1)];
}

// The site of the call at `position` in the block `node` (series s) when
// it is good and its word's held value cell still holds its callable: the
// call's word needs no look-up. Null otherwise.
[[gnu::always_inline]] inline const CallSite* held_site(Node node, const Series* s, int32_t position) {
    const CallSite& site = site_slot(node, position);
    if (site.node == node && site.position == position && site.held_moves == memory::g_buffer_moves &&
        site.stamp == s->stamp && site.wraps == memory::g_stamp_wraps && same_cell(site.held, &site.callable))
        return &site;
    return nullptr;
}

// The site's call word `word` holds `value`: its cell held while no buffer
// moves, when the word is global.
inline void hold_site(const CallSite& site, const Cell* word, const Cell* value) {
    site.held_moves = memory::g_buffer_moves;
    site.held = word->data1 == context::g_global ? value : &k_not_held;
}

// The decoded call at `position` in the block whose series is `node`, its
// word holding `callable`: decoded again when it is not good.
[[gnu::always_inline]] inline CallSite* call_site(Node node, int32_t position, const Cell* callable) {
    Series* s = memory::series_of(node);
    CallSite& site = site_slot(node, position);
    if (site.node != node || site.position != position || site.stamp != s->stamp ||
        site.wraps != memory::g_stamp_wraps || !same_cell(callable, &site.callable)) [[unlikely]]
        decode_call(site, node, s, position, callable);
    return &site;
}

// The value of the decoded argument `a`, a word with an operator at
// `term` (`n - 1`), the word holding v: false when the operator's word
// holds another value, or the value is not an integer, or it overflows.
[[gnu::always_inline]] inline bool word_op_value(const DecodedArg& a, const Cell* term, const Cell* v, Cell* out) {
    const Cell* op = a.moves == memory::g_buffer_moves ? a.op_cell : hold_op(a, term + 1);
    return type_of(v) == TYPE_INTEGER && same_cell(op, &a.op) &&
           integer_compute(a.computed, cell::get_int(v), a.right, out);
}

// The value of the decoded argument `a`, a word or a word with an
// operator at `term`, into `out`: false when the word has no value or
// one that is called, or the operator fails as above.
[[gnu::always_inline]] inline bool word_value(const DecodedArg& a, const Cell* term, Cell* out) {
    // A word of the running function's own context (`n` in `fib n - 1`)
    // first: decoded arguments in a body are seldom global words.
    const Cell* v = running_value(term);
    if (!v) v = value_if_any(term);
    if (!v) return false;
    if (a.kind == D_WORD) {
        if (!g_kinds.plain[type_of(v)]) return false;
        *out = *v;
        return true;
    }
    return word_op_value(a, term, v, out);
}

// Pushes the decoded arguments of the site's call whose callable is
// `callable`, from its first on, while each holds and passes its check:
// answers how many (the next one is fetched as before, from its own place
// on: decoded_position).
[[gnu::always_inline]] inline int32_t push_decoded(const CallSite& site, const Cell* cells, int32_t end,
                                                    const Cell* callable, int32_t limit = DECODED_ARGS) {
    // The count and the walk in locals: a store through `out` could be to
    // the site as far as gcc knows, which would have it read them again at
    // each argument.
    Cell* const first = stack::g_top;
    const int32_t decoded = site.decoded;
    if (first + decoded > stack::g_end || site.after > end) return 0;
    if ((limit == 1 || decoded == 1) && site.word_first) {
        // The loop's steps below for that one argument (the first of
        // those decoded, or the only one: `(f n - 1)`).
        const DecodedArg& a = site.args[0];
        const Cell* term = cells + a.position;
        if (!word_value(a, term, first)) return 0;
        if (!a.checked && !type_fits(site.summary, callable, 0, type_of(first))) return 0;
        stack::g_top = first + 1;
        return 1;
    }
    Cell* out = first;
    for (const DecodedArg *a = site.args, *last = site.args + std::min(decoded, limit); a < last; a++, out++) {
        const Cell* term = cells + a->position;
        if (a->copied) {
            *out = *term;
            continue;
        }
        if (a->kind == D_VALUE) {
            *out = *term;
        } else {
            if (!word_value(*a, term, out)) break;
        }
        if (a->clean) continue;
        if (a->op_after) {
            // op_at's test, its word known to be one.
            const Cell* after = value_if_any(cells + a->position + (a->kind == D_WORD_OP ? 3 : 1));
            if (after && type_of(after) == TYPE_OP) break;
        }
        if (!a->checked && !type_fits(site.summary, callable, uint32_t(out - first), type_of(out))) break;
    }
    stack::g_top = out;
    return int32_t(out - first);
}

// The position of the site's argument n (of those decoded, or the first
// after them).
inline int32_t decoded_position(const CallSite& site, int32_t n) {
    return n < site.decoded ? site.args[n].position : site.after;
}

// ==== Loop turns ====================================================================================
//
// The leading simple statements of a loop's condition and body (`i <
// units`, `i: i + 1`) are decoded once into a plan: each a term (a value
// in the block, a word's value cell, or a path picking from a block by an
// integer, `blk/2`, picked at each turn) with up to two integer operators
// after it (each its operation, its word's value cell and the op! that
// held, and its right operand, an integer in the block or a word's value
// cell), and the value cell of its set-word. A word's value cell is held
// for a global word, and for a word of the running function's context
// while the same call's values are the running ones; the cells are good
// while no buffer has moved. A statement with a word of another context,
// a paren, a path where it is no first term or picks nothing, a third
// operator or another kind of operand ends the plan, and the shortcut
// goes on from there as before. A plan holds while
// its block's change stamp does; what its words mean is checked at each
// turn, one compare each: a term's word holds an integer (a lone term's,
// a value that is not called), an operator's word the same op, a word
// after a statement no op. A statement that fails those checks, or
// overflows, ends the plan where it stands until it is made again: the
// shortcut, which computes the same where the plan does, runs it and
// those after it.
//
// A loop's plans are kept by its record's place on the record stack, its
// condition and its body apart: the loops running at one time, nested or
// recursive, each have their own (records TURN_PLANS / 2 apart share
// theirs), and a loop's blocks are made a plan once while it runs. Every
// collection forgets every plan, as it forgets the sites.
constexpr size_t PLAN_STEPS = 256;
struct PlanOp {
    Computed computed;
    uint64_t op;          // the first half of the op! its word held (its type, what it wraps and its number)
    const Cell* op_cell;  // the operator word's value cell
    const Cell* right;    // the right operand: an integer! in the block, or a word's value cell
};
struct PlanStep {
    int32_t position;    // the statement's start
    int32_t ops;         // 0 to 2
    bool pick;           // the first term is a path: simple_pick
    Cell* target;        // the set-word's value cell, or null
    const Cell* term;    // the first term: a value or a path in the block, or a word's value cell
    const Cell* after;   // the value cell of the word after the statement (it must hold no op), or k_not_held
    PlanOp op[2];
};
struct TurnPlan {
    Node node = 0;  // the block's series (0: none)
    int32_t head;
    uint32_t stamp;
    uint32_t wraps;
    uint32_t moves;
    // The running function's context and values, when a word's cell is
    // one of them (0: none is).
    Node local_context;
    const Cell* local_values;
    int32_t steps;
    int32_t next;  // the position after the steps, where the shortcut goes on
    std::vector<PlanStep> step;
};
constexpr int TURN_PLANS = 64;
TurnPlan g_turn_plans[TURN_PLANS];

void forget_plans() {
    for (TurnPlan& p : g_turn_plans) p.node = 0;
}

// The value cell a plan reads the word by: a global word's, or one of the
// running function's values (the plan then needs that call's values);
// null for a word unbound or of another context.
const Cell* plan_cell(TurnPlan& p, const Cell* word) {
    Node ctx = word->data1;
    int32_t index = int32_t(word->data3);
    if (ctx == 0 || index < 0) return nullptr;
    if (ctx == context::g_global) return context::values_in(ctx) + index;
    if (ctx != g_local_context || !g_local_values) return nullptr;
    p.local_context = ctx;
    p.local_values = g_local_values;
    return g_local_values + index;
}

inline uint64_t first_half(const Cell* c) {
    uint64_t v;
    std::memcpy(&v, c, 8);
    return v;
}

constexpr bool compares(Computed c) { return c >= Computed::equal; }

// Decodes the statement at `i` (before `end`) into `st`, as the shortcut
// would read it: the position after it, or -1 when it is not of the
// plan's kind.
int32_t plan_step(TurnPlan& p, PlanStep& st, const Cell* cells, int32_t i, int32_t end) {
    st.position = i;
    st.ops = 0;
    st.pick = false;
    st.target = nullptr;
    st.after = &k_not_held;
    if (type_of(cells + i) == TYPE_SET_WORD) {
        // An object's field (its change flagged) is no global word nor the
        // running function's: the shortcut stores it.
        if (i + 1 >= end || !(st.target = const_cast<Cell*>(plan_cell(p, cells + i)))) return -1;
        i++;
    }
    const Cell* term = cells + i;
    uint8_t kind = g_kinds.kind[type_of(term)];
    // A path that picks nothing now (`o/f`) would only end the plan there
    // at each turn.
    st.pick = kind == CODE_PATH;
    if (st.pick && !simple_pick(term)) return -1;
    if (kind == CODE_LITERAL || kind == CODE_PATH) st.term = term;
    else if (kind != CODE_WORD || !(st.term = plan_cell(p, term))) return -1;
    // The words after it as op_at reads them: each an operator, until one
    // that holds no op.
    for (i++; i < end && type_of(cells + i) == TYPE_WORD; i += 2) {
        const Cell* word = cells + i;
        const Cell* value = plan_cell(p, word);
        if (!value) {
            // Unbound, it holds nothing while the block's stamp holds.
            if (word->data1 == 0 || int32_t(word->data3) < 0) break;
            return -1;
        }
        if (type_of(value) != TYPE_OP) {
            st.after = value;
            break;
        }
        Computed computed = integer_computed(op::wrapped_type(value), value->data1);
        // A comparison's logic! is no operand of the integer operators.
        if (computed == Computed::none || st.ops == 2 || i + 1 >= end ||
            (kind == CODE_LITERAL && type_of(term) != TYPE_INTEGER) ||
            (st.ops > 0 && compares(st.op[0].computed)))
            return -1;
        const Cell* right = cells + i + 1;
        if (type_of(right) == TYPE_WORD) right = plan_cell(p, right);
        else if (type_of(right) != TYPE_INTEGER) return -1;
        if (!right) return -1;
        PlanOp& o = st.op[st.ops++];
        o.computed = computed;
        o.op = first_half(value);
        o.op_cell = value;
        o.right = right;
    }
    return i;
}

// Makes the plan of the block `node` (series s) from `head` (before `end`).
[[gnu::noinline]] void make_plan(TurnPlan& p, Node node, Series* s, int32_t head, int32_t end) {
    p.node = node;
    p.head = head;
    p.stamp = s->stamp;
    p.wraps = memory::g_stamp_wraps;
    p.moves = memory::g_buffer_moves;
    p.local_context = 0;
    p.local_values = nullptr;
    const Cell* cells = s->cells();
    int32_t i = head;
    p.step.clear();
    PlanStep st;
    while (p.step.size() < PLAN_STEPS && i < end) {
        int32_t next = plan_step(p, st, cells, i, end);
        if (next < 0) break;
        p.step.push_back(st);
        i = next;
    }
    p.steps = int32_t(p.step.size());
    p.next = i;
}

// The plan's steps end at step k, which failed its checks: the position
// where the shortcut goes on, now and at every turn after.
[[gnu::noinline]] int32_t cut_plan(TurnPlan& p, int32_t k) {
    p.steps = k;
    p.next = p.step[k].position;
    return p.next;
}

// The operator `o` on `left` and its right operand into `out`, as the
// shortcut computes it: false when its word holds another value now, its
// right operand is no integer, or it overflows.
[[gnu::always_inline]] inline bool plan_operate(const PlanOp& o, int32_t left, Cell* out) {
    return first_half(o.op_cell) == o.op && type_of(o.right) == TYPE_INTEGER &&
           integer_compute(o.computed, left, cell::get_int(o.right), out);
}

// Runs the plan's steps, each value into `out` as the shortcut computes
// it: the position where the shortcut goes on.
[[gnu::always_inline]] inline int32_t run_plan(TurnPlan& p, Cell* out) {
    const int32_t steps = p.steps;
    const PlanStep* step = p.step.data();
    for (int32_t k = 0; k < steps; k++) {
        const PlanStep& st = step[k];
        const Cell* v = st.term;
        if (st.pick) [[unlikely]] {
            // A path's value is as the shortcut takes it: any but a called
            // one, of any type (unset! is no set-word's value).
            if (!(v = simple_pick(v)) || (st.target && type_of(v) == TYPE_UNSET)) return cut_plan(p, k);
            if (st.ops == 0) {
                *out = *v;
                goto computed;
            }
        }
        if (st.ops == 0) {
            if (!g_kinds.plain[type_of(v)]) [[unlikely]]
                return cut_plan(p, k);
            *out = *v;
        } else if (type_of(v) != TYPE_INTEGER || !plan_operate(st.op[0], cell::get_int(v), out) ||
                   (st.ops > 1 && !plan_operate(st.op[1], cell::get_int(out), out))) [[unlikely]] {
            return cut_plan(p, k);
        }
    computed:
        if (type_of(st.after) == TYPE_OP) [[unlikely]]
            return cut_plan(p, k);
        if (st.target) *st.target = *out;
    }
    return p.next;
}

// The shortcut from `at` (before `end`), where the plan ended, chained
// (with `STOP`, up to `stop` at the latest: simple_prefix). Out of line:
// most turns end within their plans.
template <bool STOP>
[[gnu::noinline]] int32_t shortcut_from(Series* series, int32_t at, int32_t end, int32_t stop) {
    return simple_prefix<STOP>(series->cells(), at, end, true, stop);
}

// A turn's block: its cell, where it starts and ends, its series.
struct TurnBlock {
    const Cell* block;
    int32_t head;
    int32_t end;
    Series* series;
};
[[gnu::always_inline]] inline TurnBlock turn_block(const Cell* block) {
    stamp::check_entry(block);
    Series* series = memory::series_of(block->data2);
    return TurnBlock{block, int32_t(block->data1) < 0 ? 0 : int32_t(block->data1),
                     int32_t(series->used() / sizeof(Cell)), series};
}

// The start of the turn's block `b` (block_start's, chained) for the loop
// r, `is_body` its body's: its leading simple statements run by its plan,
// then by the shortcut (with `STOP`, up to `stop` at the latest:
// simple_prefix). The plan needs the room the shortcut's set-words need
// (simple_set_word); without it the shortcut runs them all, and declines
// where it must.
template <bool STOP = false>
[[gnu::always_inline]] inline BlockStart turn_start(const Record* r, bool is_body, const TurnBlock& b,
                                                    int32_t stop = -1) {
    const int32_t head = b.head, end = b.end;
    if (g_tracing || head >= end || stack::g_top + 2 > stack::g_end || frames::g_frame_top >= frames::g_frame_end)
        [[unlikely]]
        return block_start<STOP>(b.block, true, stop);
    const Node node = b.block->data2;
    Series* series = b.series;
    TurnPlan& p = g_turn_plans[(record_index(r) * 2 + is_body) & (TURN_PLANS - 1)];
    if (p.node != node || p.head != head || p.stamp != series->stamp || p.wraps != memory::g_stamp_wraps ||
        p.moves != memory::g_buffer_moves ||
        (p.local_context && (p.local_context != g_local_context || p.local_values != g_local_values)))
        [[unlikely]]
        make_plan(p, node, series, head, end);
    Cell* result = stack::g_top;
    int32_t at = run_plan(p, result);
    if (at >= end) {
        stack::g_top = result + 1;
        copy_cell(result, stack::g_arguments);
        return BlockStart{-1, end, true};
    }
    if (STOP && at == stop) return BlockStart{at, end, true};
    return BlockStart{shortcut_from<STOP>(series, at, end, stop), end, true};
}

// The loop r's next step, a Ctrl-C taken before it as at every entry of
// a block from C++: what runs next, its turn begun.
// With `GATE`, the kind is a logic_gate's: its test is made here.
template <bool GATE = false>
[[gnu::always_inline]] inline LoopNext next_turn(Record* r, const LoopKind* kind, Cell* args, const Cell* result) {
    if (platform::g_interrupted) [[unlikely]]
        platform::native_stack_check_failed();
    LoopNext next;
    if (GATE) {
        // while's condition before each body, the body when it holds.
        if (r->arity != LOOP_COND) next = LOOP_RUN_COND;
        else if (type_of(result) == TYPE_LOGIC) next = result->data1 ? LOOP_RUN_BODY : LOOP_STOP;
        else next = kind->next(args, result, LoopTurn(r->arity));
    } else {
        next = kind->next(args, result, LoopTurn(r->arity));
    }
    if (next == LOOP_STOP) return next;
    r->arity = next == LOOP_RUN_BODY ? LOOP_BODY : LOOP_COND;
    stack::reset();
    return next;
}

// A body stopped at its first expression (`o/f 1`): nothing to run.
[[gnu::always_inline]] inline bool stopped_at_head(const Record* r, const TurnBlock& b) {
    return r->stop - 1 == b.head && b.head < b.end && !g_tracing;
}

// simple_turns' turns from the one `next` runs on (with `GATE`, a
// logic_gate kind's: while's).
template <bool GATE>
[[gnu::noinline]] LoopNext planned_turns(Record* r, BlockStart* turn, LoopNext next) {
    const LoopKind* kind = g_loop_kinds[r->saved];
    Cell* args = r->frame()->base();
    Cell* result = (r->frame() + 1)->base();
    for (;;) {
        const bool is_body = next == LOOP_RUN_BODY;
        TurnBlock b = turn_block(args + (is_body ? kind->body : kind->cond));
        if (is_body && r->stop) [[unlikely]] {
            if (stopped_at_head(r, b)) {
                *turn = BlockStart{b.head, b.end, true};
                return next;
            }
            *turn = turn_start<true>(r, true, b, r->stop - 1);
        } else {
            *turn = turn_start(r, is_body, b);
        }
        if (turn->head >= 0) {
            if (turn->head < turn->end || g_tracing) {
                if (is_body && turn->general) r->stop = turn->head + 1;
                return next;
            }
            // An empty block gives unset!, as its run would.
            stack::set_last_only(&unset::g_unset);
        }
        next = next_turn<GATE>(r, kind, args, result);
        if (next == LOOP_STOP) return next;
    }
}

// The turns of the loop r (its record on top, its last turn r->arity
// ended) while each is simple expressions alone (a counter, a sum, a
// comparison), run as eval_block runs them: LOOP_STOP when the loop has no
// more, else the next turn, whose block's run begins at `turn` (its leading
// simple expressions done).
//
// A body's simple expressions stop where they stopped at its last turn:
// the expression there (`o/f 1`, `s: s + f/neg 7 2 3`) is not tried again
// as a simple one, only to fail; the general path computes what the
// shortcut would. The place is a statement's start, reached anew from the
// body's head at each turn, however the block changed. A body stopped at
// its head (a method's call, `o/f 1`) goes back at once, here: the plans'
// code, in line in planned_turns, would have this function keep its
// values in memory, not in registers. A while loop's turns are
// while_turns' (eval_while_plan.h).
[[gnu::noinline]] LoopNext while_turns(Record* r, BlockStart* turn);
[[gnu::noinline]] LoopNext simple_turns(Record* r, BlockStart* turn) {
    const LoopKind* kind = g_loop_kinds[r->saved];
    if (kind->logic_gate) return while_turns(r, turn);
    Cell* args = r->frame()->base();
    LoopNext next = next_turn(r, kind, args, (r->frame() + 1)->base());
    if (next == LOOP_STOP) return next;
    if (next == LOOP_RUN_BODY && r->stop) [[unlikely]] {
        TurnBlock b = turn_block(args + kind->body);
        if (stopped_at_head(r, b)) {
            *turn = BlockStart{b.head, b.end, true};
            return next;
        }
    }
    return planned_turns<false>(r, turn, next);
}

#include "interpreter/eval_while_plan.h"

// The machine and paren_call have gcc allocate their registers over the
// whole function as one region. Split into the loop regions it finds in
// the machine's goto graph, as by default, the hot paths (the call, the
// statement, the operator) pay for moves and stack slots at the regions'
// borders. The shortcut's loops (simple_turns) keep the default, which
// suits their plain loops better.
#if defined(__GNUC__) && !defined(__clang__)
#define ONE_REGION [[gnu::optimize("ira-region=one")]]
#else
#define ONE_REGION
#endif

// ==== Parens holding one call ========================================================================
//
// A paren holding one call of a function that takes n evaluated arguments,
// all simple and of their types, the paren's end after them (`(fib n - 1)`),
// needs no run of its own: nothing in it can raise or be seen before the
// function's body runs. Its call record is pushed for the code around it,
// the paren's term; while the call runs, the code position is the paren's,
// as its run would have set it, and the run's statement's is put back when
// the call ends. Not while a tracer is installed: tracing could begin in
// the body, and the paren's end would then be an event.

// The call record of the paren at i in B, pushed with its frame and its
// arguments, ready for its body; null (nothing pushed) when the paren is
// not of that kind.
[[gnu::always_inline]] inline Record* paren_call_here(const Cell* paren, Record* B, uint16_t xf, int32_t i,
                                                       Cell* entry_top) {
    // The code position is a run's statement only in a run.
    if (B->kind == REC_ONE) return nullptr;
    Node node = paren->data2;
    Series* s = memory::series_of(node);
    int32_t head = int32_t(paren->data1) < 0 ? 0 : int32_t(paren->data1);
    const Cell* cells = s->cells();
    int32_t end = int32_t(s->used() / sizeof(Cell));
    if (head >= end || type_of(cells + head) != TYPE_WORD) return nullptr;
    // The function's word is looked up only when its site does not hold it.
    const CallSite* site = held_site(node, s, head);
    const Cell* function;
    if (site) [[likely]] {
        function = site->held;
        if (type_of(function) != TYPE_FUNCTION) return nullptr;
    } else {
        function = value_if_any(cells + head);
        if (!function || type_of(function) != TYPE_FUNCTION) return nullptr;
        site = call_site(node, head, function);
        hold_site(*site, cells + head, function);
    }
    uint32_t summary = site->summary;
    if (!(summary & function::SUMMARY_PLAIN) || stack::g_top + 1 >= stack::g_end ||
        frames::g_frame_top >= frames::g_frame_end)
        return nullptr;
    // The arguments go after the callable's cell; taken back when one
    // would not do.
    Cell* at = stack::g_top;
    *at = *function;
    stack::g_top = at + 1;
    int32_t arity = int32_t(function::summary_arity(summary));
    int32_t n = push_decoded(*site, cells, end, function);
    // Most often all its arguments were decoded, up to the paren's end.
    if (n != arity || site->after != end) [[unlikely]] {
        int32_t k = decoded_position(*site, n);
        for (; n < arity; n++) {
            int32_t next = k < end ? simple_argument(cells, k, end, false) : -1;
            if (next < 0 || !argument_fits(summary, function, uint32_t(n), stack::g_top - 1)) {
                stack::g_top = at;
                return nullptr;
            }
            k = next;
        }
        if (k != end) {
            stack::g_top = at;
            return nullptr;
        }
    }
    stamp::check_entry(paren);
    Record* r = push_call(B, at, cells + head, uint16_t(xf | F_PAREN), i + 1, entry_top);
    r->summary = summary;
    r->arity = arity;
    r->index = arity;
    // Its frame, below the arguments already in place (its room checked
    // above).
    r->set_frame(frames::mark_at(&r->b, frames::INTERP_FUNCTION, at + 1));
    r->path_position = int32_t(g_code_position.data1);
    g_code_position = *paren;
    g_code_position.data1 = uint32_t(head);
    g_plan = site;
    return r;
}

// The same, out of line, for a paren that is a statement or an
// expression's term. Only a waiting operator's right operand takes it
// inline (term_done): inlined at the other places too, it cost the path
// calls registers (method +5 instructions a call).
[[gnu::noinline]] ONE_REGION Record* paren_call(const Cell* paren, Record* B, uint16_t xf, int32_t i, Cell* entry_top) {
    return paren_call_here(paren, B, xf, i, entry_top);
}

// The run B's end cut to its block's tail (the code may have cut its own
// block short), and the block's series. cut_to_tail: the cells, taken
// again after a buffer moved (out of line: the machine's registers are
// allocated over its whole body).
[[gnu::always_inline]] inline Series* cut_end(Record* B) {
    Series* s = memory::series_of(B->c.data2);
    int32_t tail = int32_t(s->used() / sizeof(Cell));
    if (tail < B->end) B->end = tail;
    return s;
}
[[gnu::noinline, gnu::cold]] const Cell* cut_to_tail(Record* B) { return cut_end(B)->cells(); }

// The call r has ended its body, its value in its run's result cell: the
// value goes to its callable's cell, which is the top, and its frame is
// popped. Answers that cell.
[[gnu::always_inline]] inline Cell* call_returned(const Record* r) {
    frames::CallFrame* f = r->frame();
    Cell* at = f->base() - 1;
    copy_cell(stack::g_arguments, at);
    stack::g_top = at + 1;
    stack::g_arguments = f->saved_base();
    frames::set_frame_top(f);
    return at;
}

// The code position when the paren's call r has ended: the statement of
// the run B it is a term of.
inline void paren_done(const Record* r, const Record* B) {
    g_code_position = B->c;
    g_code_position.data1 = uint32_t(r->path_position);
}

#include "interpreter/eval_compiled.h"

// ==== Paths ========================================================================================
//
// A path walk keeps three cells on the argument stack, where the collector
// sees them while parens run: the current value, the one before it and its
// element (record `base`). A function at its head, or reached by it, is
// called with the elements after it as refinements; a paren element is run
// by the loop.

enum PathStep { PATH_DONE, PATH_PAREN, PATH_CALL };

inline Cell* path_cells(const Cell* path) { return memory::series_of(path->data2)->cells(); }

bool notifies(const Cell* owner) {
    int t = type_of(owner);
    return (t == TYPE_OBJECT && owner->data3 != 0) || series::any_block(t);
}

// A copy of the path holding its elements up to `last` (for the message).
Cell path_cut_after(const Cell* path, int32_t last) {
    int32_t head = int32_t(path->data1);
    Cell cut;
    cell::set(&cut, type_of(path), 0, memory::copy_series_part(path->data2, head, last - head + 1));
    return cut;
}

// The start of a walk: its head word's value. PATH_CALL when the head is a
// function to call (p->d, named by p->b, refinements from p->index).
PathStep path_begin(Record* p) {
    const Cell* path = &p->a;
    int32_t head = int32_t(path->data1) < 0 ? 0 : int32_t(path->data1);
    int32_t tail = block_tail(path);
    if (head >= tail) fire(ERR_script_empty_path);
    p->saved = uint32_t(head);
    p->end = tail;
    trace_if(TRACE_ENTER, path, head, nullptr);
    p->b = path_cells(path)[head];
    trace_if(TRACE_FETCH, path, head, &p->b);
    if (type_of(&p->b) != TYPE_WORD) fire(ERR_script_word_first, path);
    p->set_base(stack::top());
    const Cell* head_value = context::get(&p->b);
    bool set = p->flags & F_SET, get = p->flags & F_GET;
    // A function at the head is called at once when the three cells would
    // have been pushed (and dropped) without a word.
    if (!set && !get && callable_kind(type_of(head_value)) && stack::g_top + 3 <= stack::g_end) {
        p->d = *head_value;
        p->index = head + 1;
        return PATH_CALL;
    }
    Cell* cur = stack::push(head_value);
    stack::push(&none::g_none);
    stack::push(&none::g_none);
    int t = type_of(cur);
    if (callable_kind(t)) {
        if (set) fire(ERR_script_invalid_path_set, path);
        if (get) fire(ERR_script_invalid_path_get, path);
        p->d = *cur;
        stack::g_top = p->base();
        p->index = head + 1;
        return PATH_CALL;
    }
    if (t == TYPE_UNSET) fire(ERR_script_unset_path, path, &p->b);
    p->index = head + 1;
    return PATH_DONE;
}

// One element, its value in p->b: the step through the current value.
PathStep path_step(Record* p) {
    const Cell* path = &p->a;
    int32_t k = p->index;
    trace_if(TRACE_FETCH, path, k, &p->b);
    trace_if(TRACE_PUSH, path, k, &p->b);
    if (type_of(&p->b) == TYPE_UNSET) fire(ERR_script_unset_path, path, &p->b);
    bool set = p->flags & F_SET, get = p->flags & F_GET;
    Cell* cur = p->base();
    Cell* prev = cur + 1;
    Cell* prev_element = cur + 2;
    bool last = k + 1 == p->end;
    Cell* store = set && last ? &p->c : nullptr;
    int32_t head = int32_t(p->saved);
    bool notify = set && last && p->end - head >= 2 && notifies(prev);
    Cell parent = *cur;
    if (!datatype::raw_handler(type_of(&parent), ACT_EVAL_PATH)) {
        Cell type = raise::datatype_arg(type_of(&parent));
        Cell cut = path_cut_after(path, k);
        fire(ERR_script_bad_path_type, &cut, &type, &p->b);
    }
    Cell element = p->b;
    Cell step = *dispatch::eval_path(&parent, &element, store, &p->a, prev, prev_element, k - head, get, last,
                                     notify);
    *prev = parent;
    *prev_element = element;
    *cur = step;
    p->index = k + 1;
    if (!set && !get && callable_kind(type_of(&step))) {
        stack::g_top = p->base();
        p->d = step;
        return PATH_CALL;
    }
    return PATH_DONE;
}

// The walk from element p->index on: PATH_PAREN when an element is a paren
// to run (in p->b), PATH_CALL when a function is reached, PATH_DONE at the
// end, its value placed.
PathStep path_walk(Record* p) {
    while (p->index < p->end) {
        p->b = path_cells(&p->a)[p->index];
        if (type_of(&p->b) == TYPE_GET_WORD) p->b = *context::get(&p->b);
        else if (type_of(&p->b) == TYPE_PAREN) return PATH_PAREN;
        if (path_step(p) == PATH_CALL) return PATH_CALL;
    }
    Cell result = *p->base();
    stack::g_top = p->base();
    place(&result, p->flags & F_SUB);
    trace_if(TRACE_EXIT, &p->a, p->end, &result);
    return PATH_DONE;
}

// ==== The machine =================================================================================

enum Start : uint8_t {
    START_BLOCK,
    START_EXPRESSION,
    START_PATH,
    START_CALL,
    START_BODY,
    START_RESUME,
    START_BREAK,
    START_CONTINUE
};

// The machine is marked hot: gcc then inlines the small steps its paths
// take (a record pushed, a frame unwound, a value placed, two numbers
// computed) rather than calling them.
// START_RESUME: a return or exit that came as an exception has landed on
// the body of the call on top; the machine goes on after that call.
// START_BREAK, START_CONTINUE: a break or continue that came as an
// exception has landed on the loop on top, whose turns go on or end.
[[gnu::hot]] ONE_REGION Next machine(Record* base, Start start, const Cell* entry_block, int32_t entry_head, int32_t entry_end,
             bool entry_general, bool chain_in) {
    Record* B = nullptr;            // the record whose code runs: a run, or a REC_ONE
    Record* r = nullptr;            // the record being worked on
    const Cell* cells = nullptr;    // B's code: its cells from the buffer's first,
    uint32_t moves = 0;             // taken at this count of buffer moves
    int32_t i = 0;
    // The expression being evaluated: where it began on the stack, and its
    // state (XF_MASK).
    Cell* entry_top = nullptr;
    uint16_t xf = 0;
    bool general = false, chain = chain_in;
    const Cell* found = nullptr;       // the callable a word reaches
    const Cell* found_name = nullptr;  // and the word naming the call
    const Cell* branches = nullptr;    // a tail conditional's branches (tail_conditional)
    const CallSite* lead = nullptr;    // a body's leading conditional's site (body_conditional)
    Cell block_cell;                   // a block about to be run
    Phase entering = RUN_ENTRY;        // and what for
    Cell term;                         // a term copied before an event shows it
    uint32_t exit_code = 0;            // the exit being taken (and native_path_done's step)
    int32_t head = 0, end = 0;
    Series* series = nullptr;
    Cell op_callable, op_name;         // an operator whose operands are in place
    uint16_t op_xf = 0;                // and its expression's state
    int step = 0;                      // what a compiled body's step left to do (eval_compiled.h)

// B's code, taken again (and kept in B for when it is B again). A block
// cut short while it ran (a callee cleared it) keeps its old cells only
// until a buffer moves: its new buffer may hold no cell past its tail, so
// the run ends there, mid-expression too, as statement_done ends it.
#define TAKE_CELLS()                                                               \
    do {                                                                           \
        if (series::any_block(type_of(&B->c))) {                                   \
            cells = cut_to_tail(B);                                                \
        } else {                                                                   \
            cells = nullptr;                                                       \
        }                                                                          \
        moves = B->moves = memory::g_buffer_moves;                                 \
        B->cells = cells;                                                          \
    } while (0)
// Taken again when some buffer moved since.
#define REFRESH()                                                                  \
    do {                                                                           \
        if (moves != memory::g_buffer_moves) [[unlikely]]                          \
            TAKE_CELLS();                                                          \
    } while (0)
// A step that answered an exit goes to `exiting`.
#define LEAVE_ON_EXIT(exit)                                                        \
    do {                                                                           \
        Exit e_ = (exit);                                                          \
        if (e_) {                                                                  \
            exit_code = e_.code;                                                   \
            goto exiting;                                                          \
        }                                                                          \
    } while (0)
// The current run becomes the record's (none: the machine's own ended).
#define SET_B(record)                                                              \
    do {                                                                           \
        B = (record);                                                              \
        if (B) {                                                                   \
            if (B->moves == memory::g_buffer_moves) {                              \
                moves = B->moves;                                                  \
                cells = B->cells;                                                  \
            } else {                                                               \
                TAKE_CELLS();                                                      \
            }                                                                      \
        }                                                                          \
    } while (0)
// The run B, its block block_cell in series, starts its statement at
// head: its cells taken, the code position there, the statement's frame
// empty.
#define START_AT_HEAD()                                                            \
    do {                                                                           \
        moves = B->moves = memory::g_buffer_moves;                                 \
        cells = B->cells = series->cells();                                        \
        g_code_position = block_cell;                                              \
        g_code_position.data1 = uint32_t(head);                                    \
        i = head;                                                                  \
        entry_top = stack::g_top;                                                  \
        xf = 0;                                                                    \
    } while (0)
// The block block_cell about to be run: its head, series and end, no call
// found at its head yet.
#define BLOCK_ENTERED()                                                            \
    do {                                                                           \
        stamp::check_entry(&block_cell);                                           \
        head = int32_t(block_cell.data1) < 0 ? 0 : int32_t(block_cell.data1);      \
        series = memory::series_of(block_cell.data2);                              \
        end = int32_t(series->used() / sizeof(Cell));                              \
        general = false;                                                           \
        found = nullptr;                                                           \
    } while (0)
// An event, after which the code's buffer may have moved.
#define EVENT(...)                                                                 \
    do {                                                                           \
        if (g_tracing) [[unlikely]] {                                              \
            send(__VA_ARGS__);                                                     \
            REFRESH();                                                             \
        }                                                                          \
    } while (0)
// An event of the expression itself (fetch, push, set, expr): sent only
// when it started traced.
#define XEVENT(...)                                                                \
    do {                                                                           \
        if (TRACED && g_tracing) [[unlikely]] {                                    \
            send(__VA_ARGS__);                                                     \
            REFRESH();                                                             \
        }                                                                          \
    } while (0)
#define CODE (&B->c)
#define SUB (xf & F_SUB)
#define NO_INFIX (xf & F_NO_INFIX)
#define TRACED (xf & F_TRACED)

    switch (start) {
        case START_BLOCK:
            // eval_block ran the block's leading simple expressions.
            block_cell = *entry_block;
            head = entry_head;
            end = entry_end;
            general = entry_general;
            entering = RUN_ENTRY;
            series = memory::series_of(block_cell.data2);
            found = nullptr;
            goto push_run;
        case START_EXPRESSION:
            SET_B(g_top - 1);
            i = B->position;
            entry_top = stack::g_top;
            xf = B->flags & (F_SUB | F_NO_INFIX);
            goto expression;
        case START_PATH:
            SET_B(g_top - 2);
            r = g_top - 1;
            i = 0;
            goto path_start;
        case START_CALL:
            r = g_top - 1;
            SET_B(r->outer());
            i = r->position;
            goto call_start;
        case START_BODY:
            r = g_top - 1;
            SET_B(nullptr);
            goto body;
        case START_RESUME:
            r = g_top - 1;
            SET_B(r->outer());
            goto returned;
        case START_BREAK: case START_CONTINUE:
            r = g_top - 1;
            SET_B(r->outer());
            exit_code = start == START_BREAK ? THROW_BREAK : THROW_CONTINUE;
            goto loop_landed;
    }

    // ==== Blocks ======================================================================================
    //
    // A run: its block's statements one by one, each from an empty frame, the
    // last one's value the run's. A run has no frame record: its base is the
    // top when it starts (begin_unframed).

enter_run: {
    // block_cell, chain, entering; the requester (if any) is on top.
    BLOCK_ENTERED();
    // The block's leading simple expressions run before its base is set
    // (see eval_block): a block made of them alone needs no run. One that
    // begins with a call starts with it: its first statement's safe point
    // is taken here, before the word's value is looked at.
    if (!g_tracing && head < end && stack::g_top < stack::g_end) {
        collector::safe_point();
    looked_up:
        series = memory::series_of(block_cell.data2);
        const Cell* first = series->cells() + head;
        if (type_of(first) == TYPE_WORD && (found = value_if_any(first)) && callable_kind(type_of(found))) {
            general = true;
            if (entering == CALL_BODY && type_of(found) == TYPE_NATIVE) goto body_conditional;
        } else {
            found = nullptr;
            head = simple_prefix(series->cells(), head, end, chain);
            if (head < 0) goto run_given;
            general = true;
        }
    }
}
    goto push_run;
body_held:
    // enter_run's steps up to body_conditional, the word's value read from
    // the held cell, the site's check made on it.
    BLOCK_ENTERED();
    if (head != lead->position || head >= end || stack::g_top >= stack::g_end || lead->stamp != series->stamp ||
        lead->wraps != memory::g_stamp_wraps)
        goto enter_run;
    collector::safe_point();
    // A collection there forgets the site; a compaction moves the cell.
    if (lead->held_moves != memory::g_buffer_moves || lead->node != block_cell.data2 ||
        !same_cell(lead->held, &lead->callable))
        goto looked_up;
    found = lead->held;
    general = true;
    goto body_lead;
body_conditional: {
    // A function's body whose one statement is either, if or unless, its
    // arguments decoded as a tail conditional's (`either n < 2 [n] [...]`):
    // the body's run is set up as push_run and run_taken set it, and its
    // word's call as word_call would make it, without their tests of what
    // this call is known to be. The safe point has been taken (enter_run):
    // a collection there has forgotten every site. The site is the one
    // the call's own site keeps when it is still this one's.
    lead = g_plan->lead;
    if (!lead || lead->node != block_cell.data2 || lead->position != head || lead->stamp != series->stamp ||
        lead->wraps != memory::g_stamp_wraps || !same_cell(found, &lead->callable)) [[unlikely]] {
        if (!conditional(natives::Native(found->data1))) goto push_run;
        lead = g_plan->lead = call_site(block_cell.data2, head, found);
        compiled::compile(*lead, &block_cell);
    }
    hold_site(*lead, series->cells() + head, found);
}
body_lead: {
    const CallSite* site = lead;
    if (!site->branches || site->after < end || g_tracer_installed || stack::g_top + 1 >= stack::g_end ||
        frames::g_frame_top >= frames::g_frame_end)
        goto push_run;
    r = g_top - 1;
    r->phase = CALL_BODY;
    r->tails = 0;
    r->d = g_code_position;
    r->end = end;
    r->set_base(begin_unframed());
    B = r;
    START_AT_HEAD();
    general = false;
    found_name = cells + i;
    stack::push(found);
    frames::mark_at(found_name, frames::INTERP_NATIVE, stack::g_top);
    if (push_decoded(*site, cells, end, found, 1) == 1) [[likely]] {
        branches = cells + site->args[1].position;
        goto tail_conditional;
    }
    // Its condition is not simple: word_call makes the call.
    frames::set_frame_top(frames::g_frame_top - 1);
    stack::g_top = stack::g_arguments = entry_top;
    goto word_call;
}
push_run:
    if (entering == CALL_BODY || entering == CALL_BRANCH || entering == CALL_LOOP) {
        r = g_top - 1;  // the call runs the block
        r->phase = entering;
        r->tails = 0;
    } else if (entering == RUN_TAIL) {
        // B goes on with the block; its base and where it was entered
        // from stay.
        r = B;
        r->tails++;
        r->c = block_cell;
        r->end = end;
        goto run_taken;
    } else {
        r = B ? push_record(REC_RUN, B) : push_record(REC_RUN);  // none: C++ asked for the block
        r->phase = entering;
        r->flags = chain ? F_CHAIN : 0;
        if (entering != RUN_ENTRY) {
            r->set_entry_top(entry_top);
            r->flags |= xf;
            r->position = i + 1;
            r->arity = i;
        }
        r->tails = 0;
    }
    r->c = block_cell;
    r->d = g_code_position;
    r->end = end;
    r->set_base(begin_unframed());
run_taken:
    B = r;
    moves = r->moves = memory::g_buffer_moves;
    cells = r->cells = series->cells();
    EVENT(TRACE_ENTER, CODE, head, nullptr);
    if (head >= end) {
        stack::set_last_only(&unset::g_unset);
        goto run_done;
    }
    g_code_position = B->c;
    i = head;
    if (found) {
        // A first statement that is a call (enter_run).
        g_code_position.data1 = uint32_t(i);
        entry_top = stack::g_top;
        xf = 0;
        general = false;
        found_name = cells + i;
        goto word_call;
    }
    goto statement;

statement: {
    // Before each statement is the safe point, where nothing refers into a
    // buffer.
    collector::safe_point();
    REFRESH();
    g_code_position.data1 = uint32_t(i);
    entry_top = stack::g_top;
    xf = 0;
    if (g_tracing) [[unlikely]] {
        general = false;
        goto expression;
    }
    // A call, the most common statement, is not tried as a simple one.
    const Cell* value = cells + i;
    if (type_of(value) == TYPE_WORD && (found = value_if_any(value)) && callable_kind(type_of(found))) {
        general = false;
        found_name = value;
        goto word_call;
    }
    if (type_of(value) == TYPE_PATH) {
        // A path's call, the next most common statement.
        general = false;
        if (PathSite* site = path_site(value)) {
            if (site->native) {
                NativeResult result = native_path_call<false>(site, B, cells, i, 0, entry_top);
                i = result.i;
                exit_code = result.code;
                goto native_path_done;
            }
            r = site_push(site, B, 0, i, entry_top);
            i++;
            goto call_start;
        }
        goto expression;
    }
    if (!general) {
        int32_t next = simple_expression(cells, i, B->end, stack::g_arguments);
        if (next >= 0) {
            stack::g_top = stack::g_arguments + 1;
            i = next;
            goto statement_next;
        }
        if (int32_t k = stopped_at(next); k >= 0) {
            // Stopped at an operator whose right operand is no simple one
            // (`n: n + length? s`): its left operand, computed, is placed
            // as the expression's (and its set-word's) fetch would leave
            // it, and the operator goes on from there.
            Cell left = *stack::g_arguments;
            if (type_of(value) == TYPE_SET_WORD) {
                frames::mark_interp_setter(value);
                stack::push(value);
                xf = F_SUB | F_SET_VALUE;
                entry_top = stack::g_top;
                stack::push(&left);
            } else {
                stack::set_last_only(&left);
            }
            i = k;
            goto term_done;
        }
    }
    general = false;
    goto expression;
}

statement_done: {
    // The code may have cut its own block short. After its last statement
    // the run ends either way (its end is seen only by a tracer). Its
    // cells are taken again, if a buffer moved, at the next statement's
    // safe point: the length is read from the block's node.
    if (i >= B->end && !g_tracing) goto run_done;
    cut_end(B);
}
statement_next:
    if (i >= B->end) goto run_done;
    // Every value of the previous statement is dropped.
    stack::reset();
    goto statement;

run_done:
    EVENT(TRACE_EXIT, CODE, B->end, stack::arguments(), nullptr);
    if (B->tails) {
        // The frames of the calls it went on for; their bases are its own.
        frames::set_frame_top(frames::g_frame_top - B->tails);
        B->tails = 0;
    }
    if (B->kind == REC_CALL && !(B->flags & F_RETURNS) &&
        !g_tracing && (B->phase == CALL_BRANCH || (B->phase == CALL_BODY && !B->tracing))) [[likely]] {
        // The end of a body or a branch run in its call's record, and of
        // that call, in one step: the value goes from the run's result
        // cell to the callable's (and to the caller's result cell unless
        // the expression pushes it), as the steps through returned and
        // call_done would leave it.
        r = B;
    call_ended:
        // (run_given comes here too, with a body made of simple expressions
        // alone: its value is in its call's first argument cell, where a
        // run of it would have left it.)
        Cell* at = call_returned(r);
        if (!(r->flags & F_SUB)) {
            copy_cell(at, stack::g_arguments);
            // A path's call leaves its value as the path's term (call_done).
            if (r->flags & F_PATH_TERM) stack::g_top = stack::g_arguments + 1;
        }
        g_code_position = r->d;
        if (r->phase == CALL_BODY) restore_body(r);
        i = r->position;
        entry_top = r->entry_top();
        xf = r->flags & XF_MASK;
        g_top--;
        SET_B(r->outer());
        if (r->flags & F_PAREN) {
            paren_done(r, B);
            // A paren of a compiled body's branch (eval_compiled.h): the
            // second paren's call, or the body's end.
            if (B->tracing >= compiled::MIN_TRACING) [[unlikely]] {
                if ((step = !(xf & F_OPERAND) ? compiled::resume(B, r) : compiled::finish(B))) goto compiled_step;
            }
            // A waiting operator's right operand (`... + (f n - 2)`) is in
            // place: no operator can follow it.
            if (xf & F_OPERAND) goto operand_done;
        }
        goto term_done;
    }
    end_unframed(B->base(), B->flags & F_CHAIN || B->kind == REC_CALL);
    g_code_position = B->d;
    r = B;
    // A loop's turn: B stays its record while its next turn is found
    // (loop_next takes the run around it when the loop ends).
    if (r->phase == CALL_LOOP && r->kind == REC_CALL) goto loop_next;
    SET_B(r->outer());
    if (r->kind == REC_CALL) {
        if (r->phase == CALL_BODY) goto returned;
        if (r->phase == CALL_LOOP) goto loop_next;
        goto call_done;
    }
    g_top--;
    switch (r->phase) {
        case RUN_ENTRY:
            return Next{0, 0};
        case RUN_PAREN:
            i = r->position;
            goto expression_resumed;
        case RUN_ARGUMENT:
            i = r->position;
            EVENT(TRACE_PUSH, CODE, r->arity, stack::get_top(), nullptr);
            goto argument_fetched;
        case RUN_PATH:
            goto path_paren_done;
        default:
            __builtin_unreachable();
    }

run_given:
    // A block ran without a run of its own (its simple expressions were all
    // of it).
    switch (entering) {
        case RUN_PAREN:
            i++;
            goto term_done;
        case RUN_ARGUMENT:
            i++;
            goto argument_fetched;
        case RUN_PATH:
            goto path_paren_done;
        case CALL_BODY:
            r = g_top - 1;
            if (!(r->flags & F_RETURNS) && !g_tracing &&
                !r->tracing) [[likely]]
                goto call_ended;
            goto returned;
        case CALL_BRANCH:
            goto call_done;
        case CALL_LOOP:
            r = g_top - 1;
            goto loop_next;
        case RUN_TAIL:
            // The call's frame; B's statement has ended.
            frames::set_frame_top(frames::g_frame_top - 1);
            goto statement_done;
        default:
            __builtin_unreachable();
    }

    // ==== Expressions =================================================================================
    //
    // An expression: its term at i, then any operators after it. entry_top,
    // no_infix and sub are set; its value goes to the result cell or is
    // pushed, and its requester (the record on top) goes on.

expression: {
    REFRESH();
    const Cell* value = cells + i;
    xf &= F_SUB | F_NO_INFIX | F_OPERAND | F_SET_VALUE;
    if (g_tracing) [[unlikely]] {
        xf |= F_TRACED;
        // Copied first: the call-back may grow the running block.
        term = *value;
        value = &term;
        trace(TRACE_FETCH, CODE, i, value, nullptr);
        REFRESH();
    }
    switch (type_of(value)) {
        case TYPE_WORD: {
            const Cell* v = value_if_any(value);
            if (!v) v = context::get(value);
            int t = type_of(v);
            if (callable_kind(t)) {
                found = v;
                found_name = value;
                goto word_call;
            }
            if (t == TYPE_UNSET) fire(ERR_script_no_value, value);
            if (t == TYPE_OP) fire(ERR_script_no_op_arg, value);
            if (TRACED && g_tracing) [[unlikely]] {
                Cell got = *v;
                trace(TRACE_PUSH, CODE, i, &got, nullptr);
                if (t == TYPE_LIT_WORD) stack::push(&got);
                else place(&got, SUB);
            } else if (t == TYPE_LIT_WORD) {
                stack::push(v);
            } else {
                place(v, SUB);
            }
            i++;
            goto term_done;
        }
        case TYPE_SET_WORD: {
            if (xf == 0) {
                // A statement's set-word, untraced: its word waits in its
                // frame's first cell, where the end of its value finds it
                // (set_word_done), without a record of its own.
                frames::mark_interp_setter(value);
                stack::push(value);
                if (i + 1 >= B->end) fire(ERR_script_need_value, value);
                xf = F_SUB | F_SET_VALUE;
            } else {
                r = push_record(REC_SET, B);
                r->phase = SET_WORD;
                r->a = *value;
                r->set_entry_top(entry_top);
                r->flags = xf;
                frames::mark_interp_setter(&r->a);
                stack::push(&r->a);
                XEVENT(TRACE_PUSH, CODE, i, &r->a, nullptr);
                if (i + 1 >= B->end) fire(ERR_script_need_value, &r->a);
                xf = F_SUB;
            }
            i++;
            entry_top = stack::g_top;
            if (!g_tracing && type_of(cells + i) == TYPE_WORD) {
                // A value that begins with a word (`o: make ...`, `s: s +
                // f/neg 7 2 3`: the shortcut left it for its call) goes
                // on as the expression's fetch of the word would: its call,
                // or its plain value pushed.
                const Cell* v = value_if_any(cells + i);
                if (v && callable_kind(type_of(v))) {
                    found = v;
                    found_name = cells + i;
                    goto word_call;
                }
                if (v && g_kinds.plain[type_of(v)]) {
                    stack::push(v);
                    i++;
                    goto term_done;
                }
            } else if (!g_tracing && type_of(cells + i) == TYPE_PATH) {
                // A path's call (`s: f/neg 7 2 3`) as the expression's
                // path term would make it, or the path walked.
                NativeResult result = path_call_apart(cells + i, B, cells, xf, i, entry_top);
                if (result.code == NATIVE_NONE) goto path_term;
                i = result.i;
                exit_code = result.code;
                goto native_path_done;
            }
            goto expression;
        }
        case TYPE_PAREN:
            if (!g_tracer_installed && (r = paren_call(value, B, xf, i, entry_top))) goto body;
            block_cell = *value;
            chain = !SUB;
            entering = RUN_PAREN;
            goto enter_run;
        case TYPE_GET_WORD: {
            Cell got = *context::get(value);  // the event's call-back may grow the context
            EVENT(TRACE_PUSH, CODE, i, &got, nullptr);
            place(&got, SUB);
            i++;
            goto term_done;
        }
        case TYPE_LIT_WORD: {
            Cell w = *value;
            cell::set_type(&w, TYPE_WORD);
            EVENT(TRACE_PUSH, CODE, i, &w, nullptr);
            place(&w, SUB);
            i++;
            goto term_done;
        }
        case TYPE_PATH: case TYPE_GET_PATH: {
            // While nothing traces, a path whose site is good calls what it
            // reaches without the walk.
            if (!g_tracing && type_of(value) == TYPE_PATH) {
                NativeResult result = path_call_apart(value, B, cells, xf, i, entry_top);
                if (result.code != NATIVE_NONE) {
                    i = result.i;
                    exit_code = result.code;
                    goto native_path_done;
                }
            }
            goto path_term;
        }
        case TYPE_SET_PATH: {
            if (i + 1 >= B->end) fire(ERR_script_need_value, value);
            r = push_record(REC_SET, B);
            r->phase = SET_PATH;
            r->a = *value;
            r->set_entry_top(entry_top);
            r->flags = xf;
            frames::mark_interp_native(&words::word(words::Word::set_path));
            i++;
            entry_top = stack::g_top;
            xf = F_SUB;
            goto expression;
        }
        case TYPE_LIT_PATH: {
            Cell path = *value;
            cell::set_type(&path, TYPE_PATH);
            path.data3 = 0;
            EVENT(TRACE_PUSH, CODE, i, &path, nullptr);
            place(&path, SUB);
            i++;
            goto term_done;
        }
        case TYPE_OP:
            fire(ERR_internal_not_done);
        case TYPE_FUNCTION: case TYPE_NATIVE: case TYPE_ACTION: case TYPE_ROUTINE: {
            // A function value met in code: called, under no name.
            Cell callable = *value;
            r = push_call(B, &callable, &words::word(words::Word::anon), xf, i + 1,
                          entry_top);
            goto call_chosen;
        }
        case TYPE_ISSUE: {
            uint32_t s = symbol::resolve(value->data2);
            if (i + 1 < B->end && type_of(cells + i + 1) == TYPE_BLOCK &&
                (s == symbol::resolve(words::symbol(words::Sym::system)) ||
                 s == symbol::resolve(words::symbol(words::Sym::system_global))))
                fire(ERR_internal_zel_system);
            place(value, SUB);
            i++;
            goto term_done;
        }
        default:
            XEVENT(TRACE_PUSH, CODE, i, value, nullptr);
            place(value, SUB);
            i++;
            goto term_done;
    }
}

word_call: {
    // The word found_name at i holds the callable `found`: most calls take
    // their arguments plainly.
    uint32_t summary = function::cache_summary(found->data3);
    int found_type = type_of(found);
    if (summary & function::SUMMARY_PLAIN && !g_tracing &&
        (found_type == TYPE_FUNCTION || (found_type == TYPE_NATIVE && conditional(natives::Native(found->data1)))))
        [[likely]] {
        // A function taking n evaluated arguments, or either, if or unless,
        // while nothing traces: what call_start, fetch_plain and call_run
        // do for it, in one go while its arguments are simple. The callable
        // and its frame, then the arguments decoded at this place, come
        // before the call's record: either, if or unless as the run's last
        // statement, its arguments all decoded, needs none.
        CallSite* site = call_site(B->c.data2, i, found);
        int32_t arity = int32_t(function::summary_arity(summary));
        stack::push(found);
        frames::CallFrame* frame = found_type == TYPE_FUNCTION ? frames::mark_interp_func(found_name)
                                                               : frames::mark_interp_native(found_name);
        // running(B) is B->kind != REC_ONE here: B is a run or a REC_ONE,
        // as every record made B is pushed running (push_run) or is the
        // outer one of a record above it, which stays running meanwhile.
        const bool tail = found_type == TYPE_NATIVE && site->after >= B->end && xf == 0 &&
                          entry_top == frame->saved_base() && B == g_top - 1 && B->kind != REC_ONE &&
                          !g_tracer_installed;
        int32_t n;
        if (tail && site->branches) {
            // Its branches are read where they stand (tail_conditional).
            n = push_decoded(*site, cells, B->end, found, 1);
            if (n == 1) {
                branches = cells + site->args[1].position;
                goto tail_conditional;
            }
        } else {
            n = push_decoded(*site, cells, B->end, found);
            if (tail && n == arity) {
                branches = stack::g_arguments + 1;
                goto tail_conditional;
            }
        }
        r = push_call(B, found, found_name, xf, i + 1, entry_top);
        r->summary = summary;
        r->arity = arity;
        r->set_frame(frame);
        r->index = n;
        i = fetch_simple(r, cells, decoded_position(*site, n), B->end, false);
        r->position = i;
        if (r->index < r->arity) {
            entry_top = stack::g_top;
            xf = F_SUB;
            goto expression;
        }
        if (found_type == TYPE_FUNCTION) {
            g_plan = site;
            goto body;
        }
        goto conditional_run;
    }
    if (summary & (function::SUMMARY_PLAIN | function::SUMMARY_LEADING) && !g_tracing &&
        (found_type == TYPE_NATIVE || found_type == TYPE_ACTION)) [[likely]] {
        // A native or action given its n evaluated arguments (its
        // refinements, none used, push nothing), while nothing traces:
        // while its arguments are simple, its entry runs without a record.
        // One is pushed only when something needs it: an argument that is
        // not simple (the record waits for its expression), a block or a
        // loop the entry handed back, or tracing the entry began (its
        // return event). The callable and its name are copied: the entry
        // may move the code's buffer and the context holding the word.
        const int32_t arity = int32_t(function::summary_arity(summary));
        const Cell callable = *found;
        const Cell name = *found_name;
        const int32_t at = i;
        frames::CallFrame* frame = open_native(&callable, &name);
        int32_t k = i + 1;
        int32_t n = native_arguments(B, cells, k, summary, arity, &callable, &name);
        if (n < arity) {
            // A native's call there (`append copy "ab" form i`) is made
            // out of line, and this one after it, with records only where
            // they are needed.
            found = called_at(cells, k);
            if (found && nested_native(found)) {
                NativeResult result =
                    native_arguments_call(B, cells, k, n, found, &callable, &name, summary, at, frame, xf, entry_top);
                i = result.i;
                exit_code = result.code;
                goto native_path_done;
            }
            // The argument at k is an expression: the record waits for it.
            r = native_record(B, &callable, &name, xf, k, entry_top, summary, arity, n, frame);
            i = k;
            entry_top = stack::g_top;
            xf = F_SUB;
            // Another call there is called at once, as the expression's
            // fetch of the word would call it.
            if (found) {
                found_name = cells + i;
                goto word_call;
            }
            goto expression;
        }
        i = k;
        Cell* args = stack::g_arguments;
        if (!numbers_computed(found_type, callable.data1, arity, args)) {
            LEAVE_ON_EXIT(run_accepting<true>(&callable, summary & function::SUMMARY_LEADING ? UNUSED_SLOTS : nullptr));
            if (g_handed_back || g_tracing) [[unlikely]] {
                // The record the call would have had while its entry ran.
                r = native_record(B, &callable, &name, xf, at + 1, entry_top, summary, arity, arity, frame);
                r->position = i;
                r->phase = CALL_RAN;
                goto entry_done;
            }
        }
        // As call_done leaves a call.
        if (xf & F_SUB) frames::unwind();
        else frames::unwind_last();
        stack::drop_under();
        goto term_done;
    }
    bool plain = summary & function::SUMMARY_PLAIN ||
                 (summary & function::SUMMARY_LEADING && type_of(found) != TYPE_FUNCTION);
    r = push_call(B, found, found_name, xf, i + 1, entry_top);
    if (!plain || type_of(found) == TYPE_ROUTINE) goto call_chosen;
    r->summary = summary;
    r->arity = int32_t(function::summary_arity(summary));
    r->index = 0;
    goto call_start;
}

native_path_done:
    // native_path_call's step (or path_call_apart's) is in exit_code.
    if (exit_code == NATIVE_DONE) [[likely]]
        goto term_done;
    if (exit_code == NATIVE_CALL) {
        r = g_top - 1;
        goto call_start;
    }
    if (exit_code == NATIVE_RAN) goto entry_done;
    if (exit_code == NATIVE_OPERAND) {
        entry_top = stack::g_top - 1;
        xf = F_SUB;
        goto term_done;
    }
    if (exit_code != NATIVE_ARGUMENT) goto exiting;
    entry_top = stack::g_top;
    xf = F_SUB;
    goto expression;

tail_conditional: {
    // either, if or unless as the last statement of the running run B,
    // its arguments all decoded and in its frame (word_call): the branch
    // it takes goes on in B's record, as `branch` hands a block on, without
    // the call's own record. Its frame stays until the run ends, so a
    // walker or an error sees the same calls. A branch not taken, or an
    // either given unset, takes its record where it stands.
    // Its condition is its first argument cell; its branches, `branches`,
    // are its next ones, or the decoded values they are in the code (the
    // code is not changed before one is taken).
    Cell* args = stack::g_arguments;
    const Cell* chosen = nullptr;
    switch (natives::Native(found->data1)) {
        case natives::Native::either:
            if (type_of(args) != TYPE_UNSET) chosen = branches + (logic::is_false(args) ? 1 : 0);
            break;
        case natives::Native::if_:
            if (!logic::is_false(args)) chosen = branches;
            break;
        default:
            if (logic::is_false(args)) chosen = branches;
            break;
    }
    if (chosen) [[likely]] {
        block_cell = *chosen;
        i = B->end;
        stack::g_top = stack::g_arguments = entry_top;
        chain = false;
        entering = RUN_TAIL;
        // A branch that begins with simple expressions runs them here, as
        // enter_run would (they take no safe point: nothing in them
        // allocates); one made of them alone has ended with them. One that
        // begins with a call goes through enter_run.
        stamp::check_entry(&block_cell);
        head = int32_t(block_cell.data1) < 0 ? 0 : int32_t(block_cell.data1);
        series = memory::series_of(block_cell.data2);
        end = int32_t(series->used() / sizeof(Cell));
        const Cell* first = series->cells() + head;
        if (head >= end || stack::g_top >= stack::g_end ||
            (type_of(first) == TYPE_WORD && (found = value_if_any(first)) && callable_kind(type_of(found))))
            goto enter_run;
        found = nullptr;
        if (type_of(first) == TYPE_PAREN) {
            // B goes on with the branch (push_run's RUN_TAIL), whose first
            // statement, a paren of one call (`(f n - 1) + ...`), starts at
            // once: the body it enters takes the safe point.
            B->tails++;
            B->c = block_cell;
            B->end = end;
            START_AT_HEAD();
            general = true;
            if ((r = paren_call(cells + i, B, 0, i, entry_top))) goto body;
            goto statement;
        }
        head = simple_prefix(series->cells(), head, end, false);
        if (head < 0) {
            // As run_given ends a branch handed on; B's statement was its
            // last (i is at its end) and nothing traces.
            frames::set_frame_top(frames::g_frame_top - 1);
            goto run_done;
        }
        general = true;
        goto push_run;
    }
    frames::CallFrame* frame = frames::g_frame_top - 1;
    r = push_call(B, found, found_name, xf, B->end, entry_top);
    r->summary = function::cache_summary(found->data3);
    r->arity = r->index = int32_t(function::summary_arity(r->summary));
    if (branches != args + 1) {
        // Its branches as its arguments, as the call's entry would see them.
        for (int32_t k = 1; k < r->arity; k++) stack::push(branches + k - 1);
    }
    r->set_frame(frame);
    i = B->end;
    goto conditional_run;
}

expression_resumed:
    // The record r, just dropped, was the term of an expression, which goes
    // on at i.
    entry_top = r->entry_top();
    xf = r->flags & XF_MASK;
    goto term_done;

term_done: {
    // An op! after a term takes it as its left operand, again and again.
    REFRESH();
    const Cell* op;
    if (NO_INFIX || !(op = op_at(cells, i, B->end))) goto expression_done;
    // Two numbers are computed at once. Only a word or a number on the right
    // can give one: a paren or a path (`(f n - 1) + (f n - 2)`, `s + f/neg
    // 7 2 3`) is not tried as one.
    if (!g_tracing && i + 1 < B->end &&
        (type_of(cells + i + 1) == TYPE_WORD || number_type(type_of(cells + i + 1))) &&
        operate<true>(op, entry_top, cells + i + 1)) {
        stack::g_top = entry_top + 1;
        i += 2;
        goto term_done;
    }
    Cell callable = *op;
    callable.header = uint32_t(op::wrapped_type(op));
    Cell name = cells[i];
    uint32_t summary = function::cache_summary(callable.data3);
    if (!g_tracing && (summary & function::SUMMARY_PLAIN) && function::summary_arity(summary) == 2 &&
        (type_of(&callable) == TYPE_NATIVE || type_of(&callable) == TYPE_ACTION)) [[likely]] {
        // A native or action taking its two operands plainly, while nothing
        // traces: what call_start and fetch_plain do for it, without a
        // record unless it needs one for its call (operator_ready).
        stack::g_top = entry_top;
        frames::mark_interp_native(&name);
        stack::g_top++;
        check_operand(summary, &callable, &name, 0, entry_top);
        i++;
        if (i >= B->end) no_arg(&name, &callable, 1);
        // A paren is never a simple operand, and a path whose site is good
        // reaches a callable, never a block's value: neither is tried as one.
        int right = type_of(cells + i);
        const PathSite* site = nullptr;
        // A word on the right is looked up once: its plain value is the
        // operand, its callable is called below.
        const Cell* called = nullptr;
        if (right == TYPE_WORD) {
            const Cell* v = value_if_any(cells + i);
            if (v && g_kinds.plain[type_of(v)] && stack::g_top < stack::g_end) {
                *stack::g_top++ = *v;
                i++;
                op_callable = callable;
                op_name = name;
                op_xf = xf;
                goto operator_ready;
            }
            if (v && callable_kind(type_of(v))) called = v;
        } else if (right != TYPE_PAREN && !(right == TYPE_PATH && (site = path_site(cells + i)))) {
            int32_t next = simple_argument(cells, i, B->end, true);
            if (next >= 0) {
                i = next;
                op_callable = callable;
                op_name = name;
                op_xf = xf;
                goto operator_ready;
            }
        }
        push_pending(&callable, &name, record_index(g_top), xf);
        entry_top = stack::g_top;
        xf = F_SUB | F_NO_INFIX | F_OPERAND;
        // A paren of one decoded call on the right (`(f n - 1) + (f n - 2)`)
        // goes to its body at once: nothing traces, so the expression's
        // fetch would only dispatch it to the same call.
        if (right == TYPE_PAREN && !g_tracer_installed && (r = paren_call_here(cells + i, B, xf, i, entry_top)))
            goto body;
        // A path's call on the right (`s + f/neg 7 2 3`) whose site is
        // good: called at once, as the expression's fetch would call it.
        if (site) {
            r = site_push(site, B, xf, i, entry_top);
            i++;
            goto call_start;
        }
        // A word's call on the right (`n + length? s`): called at once, as
        // the expression's fetch of the word would call it.
        if (called) {
            found = called;
            found_name = cells + i;
            goto word_call;
        }
        goto expression;
    }
    XEVENT(TRACE_FETCH, CODE, i, &name, nullptr);
    stack::g_top = entry_top;
    r = push_call(B, &callable, &name, uint16_t(xf | F_INFIX), i + 1, entry_top);
    goto call_chosen;
}

operand_done: {
    // The right operand of the operator waiting on top of the pending
    // ones is at the top, above its left one. Two numbers that pass its
    // check are computed from the parts read whole; anything else goes
    // the way of operator_ready with its callable and word rebuilt.
    const Pending& p = *--g_pending_top;
    Cell* args = stack::g_arguments;
    entry_top = args;
    if (!g_tracing && type_fits(function::cache_summary(p.more), p.more, 1, type_of(args + 1))) [[likely]] {
        if (number_arguments(pending_type(p), pending_number(p), args)) [[likely]] {
            op_xf = xf_of(p.state);
            goto operator_computed;
        }
        op_xf = unpack_pending(p, &op_callable, &op_name);
        goto operator_called;
    }
    op_xf = unpack_pending(p, &op_callable, &op_name);
    goto operator_ready;
}

operator_ready: {
    // An operator's operands are in its frame's two cells: computed in
    // place when both are numbers, else called through a record of its
    // own, as any call (tracing may have begun inside its operand).
    uint32_t summary = function::cache_summary(op_callable.data3);
    Cell* args = stack::g_arguments;
    check_operand(summary, &op_callable, &op_name, 1, args + 1);
    entry_top = args;
    if (!g_tracing && number_arguments(type_of(&op_callable), op_callable.data1, args)) [[likely]]
        goto operator_computed;
    goto operator_called;
}

operator_computed:
    // Its value in place of its left operand (entry_top). As call_done
    // leaves an operator's call.
    if (op_xf & F_SUB) frames::unwind();
    else frames::unwind_last();
    xf = op_xf;
    // The last operator of its run's last statement (`(f n - 1) + (f n
    // - 2)` as a body's or branch's end) ends the run, as the steps
    // through term_done, expression_done and statement_done would.
    if (xf == 0 && B == g_top - 1 && i >= B->end && B->kind != REC_ONE) goto run_done;
    goto term_done;

operator_called: {
    // Called through a record of its own, its operands checked, entry_top
    // at its left one.
    r = push_call(B, &op_callable, &op_name, uint16_t(op_xf | F_INFIX), i, entry_top);
    r->summary = function::cache_summary(op_callable.data3);
    r->arity = 2;
    r->index = 2;
    r->set_frame(frames::g_frame_top - 1);
    goto call_run;
}

expression_done:
    // The expression has given its value; its requester goes on at i.
    if (xf & (F_OPERAND | F_SET_VALUE)) {
        if (xf & F_OPERAND) goto operand_done;
        goto set_word_done;
    }
    if ((xf & (F_SUB | F_TRACED)) == F_TRACED && g_tracing) [[unlikely]] {
        trace(TRACE_EXPR, CODE, i, stack::arguments(), nullptr);
        REFRESH();
    }
    r = g_top - 1;
    // A statement's requester is the run itself.
    if (r == B && r->kind != REC_ONE) goto statement_done;
    switch (r->kind) {
        case REC_CALL: goto argument_done;
        case REC_SET: goto set_done;
        case REC_ONE:
            g_top--;
            if (r->phase == ONE_ENTRY) return Next{i, 0};
            // A limited argument: its call goes on in the code around it.
            SET_B(r->outer());
            goto argument_fetched;
        default: __builtin_unreachable();
    }

set_word_done: {
    // The value of a statement's set-word that took no record is above
    // the word, in its frame (as set_done stores a set-word's).
    Cell* word = stack::arguments();
    Cell* value = word + 1;
    if (type_of(word) != TYPE_SET_WORD) [[unlikely]] {
        // Built over by an error of a full argument stack that a catch in
        // the value took: the word again from its frame, its slot looked up.
        const frames::CallFrame* f = frames::g_frame_top - 1;
        cell::set(word, TYPE_SET_WORD, f->word_context, f->symbol, uint32_t(-1));
    }
    if (type_of(value) == TYPE_UNSET) fire(ERR_script_need_value, word);
    // A local's or a global's store runs no code: the code is as the
    // value's end found it, with no operator after it.
    bool ran_nothing = int32_t(word->data3) >= 0;
    if (word->data1 == g_local_context && ran_nothing) {
        g_local_values[word->data3] = *value;
    } else {
        ran_nothing &= word->data1 == context::g_global;
        context::assign(word, value);
    }
    *stack::arguments() = *value;
    entry_top = stack::arguments();
    frames::unwind_last();
    xf = 0;
    if (ran_nothing) goto expression_done;
    goto term_done;
}

set_done:
    r = g_top - 1;
    if (r->phase == SET_WORD) {
        Cell* value = stack::arguments() + 1;
        if (r->flags & F_TRACED) EVENT(TRACE_SET, CODE, i, value, &r->a);
        if (type_of(value) == TYPE_UNSET) fire(ERR_script_need_value, &r->a);
        if (r->a.data1 == g_local_context && int32_t(r->a.data3) >= 0) g_local_values[r->a.data3] = *value;
        else context::assign(&r->a, value);
        *stack::arguments() = *value;
        if (r->flags & F_SUB) frames::unwind();
        else frames::unwind_last();
        g_top--;
        goto expression_resumed;
    }
    {
        // The set-path's walk, its value (the frame's first cell) stored at
        // its end.
        EVENT(TRACE_SET, CODE, i, stack::arguments(), &r->a);
        Cell path = r->a;
        r = push_record(REC_PATH, B);
        r->phase = PATH_SET;
        r->a = path;
        r->flags = F_SET | F_WALKED;
        r->c = *stack::arguments();
        r->position = i;
        cell::set(&r->b, TYPE_NONE);
        cell::set(&r->d, TYPE_NONE);
        goto path_start;
    }

    // ==== Paths =======================================================================================

path_term: {
    // A path term its site did not call: walked, unless it reaches a
    // callable at once.
    REFRESH();
    const Cell* path = cells + i;
    r = push_record(REC_PATH, B);
    r->phase = PATH_TERM;
    r->a = *path;
    r->flags = xf | (type_of(path) == TYPE_GET_PATH ? F_GET : 0);
    r->flags |= F_WALKED;
    r->set_entry_top(entry_top);
    r->position = i + 1;
    cell::set(&r->b, TYPE_NONE);
    cell::set(&r->c, TYPE_NONE);
    cell::set(&r->d, TYPE_NONE);
    i++;
    // While nothing traces, the callable a path reaches at once (the
    // head word's function, or an object's field holding one) is
    // called without the walk.
    if (!g_tracing && type_of(path) == TYPE_PATH) {
        const Cell *callable, *name;
        int32_t from;
        if (path_target(&r->a, &callable, &name, &from)) {
            r->saved = uint32_t(int32_t(r->a.data1) < 0 ? 0 : int32_t(r->a.data1));
            r->end = block_tail(&r->a);
            r->d = *callable;
            r->b = *name;
            r->index = from;
            goto path_call;
        }
    }
    goto path_start;
}

path_start:
    // The path record r is on top.
    if (path_begin(r) == PATH_CALL) goto path_call;
path_walk_on:
    r = g_top - 1;
    switch (path_walk(r)) {
        case PATH_DONE: goto path_done;
        case PATH_CALL: goto path_call;
        case PATH_PAREN:
            block_cell = r->b;
            chain = false;
            entering = RUN_PATH;
            goto enter_run;
    }
    __builtin_unreachable();

path_paren_done:
    // The paren's value, pushed: the element.
    r = g_top - 1;
    r->b = *stack::get_top();
    stack::g_top = r->base() + 3;
    if (path_step(r) == PATH_CALL) goto path_call;
    goto path_walk_on;

path_call: {
    // The walk reached a function: called with the path's elements from
    // r->index on as its refinements, its arguments from r->position in B.
    Record* p = g_top - 1;
    Cell callable = p->d;
    Cell name = type_of(&p->b) == TYPE_WORD ? p->b : words::word(words::Word::anon);
    if (type_of(&callable) == TYPE_OP) callable.header = uint32_t(op::wrapped_type(&p->d));
    // (Its entry top is not read: the path's record takes its value.)
    r = push_call(B, &callable, &name, uint16_t(uint16_t(p->flags & F_SUB) | F_PATH_CALL),
                  p->position, stack::g_top);
    goto call_chosen;
}

path_call_done: {
    // The call the walk reached has ended: its value is the path's.
    r = g_top - 1;
    if (r->phase == PATH_REFINEMENTS) {
        // call's own: its value as the call left it.
        g_top -= 2;
        return Next{i, 0};
    }
    if (!(r->flags & F_SUB)) stack::set_last_only(stack::get_top());
    EVENT(TRACE_EXIT, &r->a, block_tail(&r->a), stack::get_top(), nullptr);
    r->position = i;
    goto path_done;
}

path_done:
    // The walk has placed its value; its requester goes on after the path
    // (and the arguments of the call it reached).
    r = g_top - 1;
    g_top--;
    i = r->position;
    switch (r->phase) {
        case PATH_TERM:
            // The record is dropped: its expression is taken back before
            // the event's call-back may push records where it was.
            entry_top = r->entry_top();
            xf = r->flags & XF_MASK;
            EVENT(TRACE_PUSH, CODE, i, stack::get_top(), nullptr);
            goto term_done;
        case PATH_ARGUMENT:
            EVENT(TRACE_PUSH, CODE, r->arity, stack::get_top(), nullptr);
            goto argument_fetched;
        case PATH_SET:
            r = g_top - 1;
            if (r->flags & F_SUB) frames::unwind();
            else frames::unwind_last();
            g_top--;
            goto expression_resumed;
        case PATH_ENTRY:
            g_top--;
            return Next{i, 0};
        default:
            __builtin_unreachable();
    }

    // ==== Calls =======================================================================================
    //
    // A call: its callable pushed (unless an operator's), a frame named by
    // its word, its arguments fetched and checked (plainly for most: n
    // evaluated arguments; else by walking the argument cache, then the
    // refinements of a path or of an apply block), then a native's entry
    // runs, or a function's body as a run of the call's own record.

call_chosen: {
    // The call record r is pushed: plain or general?
    uint32_t summary = function::cache_summary(r->a.data3);
    r->summary = summary;
    const Record* p = r->flags & F_PATH_CALL ? r - 1 : nullptr;
    bool refined = p && p->index < p->end;  // (a path term's refinements are laid out)
    int32_t arity = function::plain_arity(summary);
    int type = type_of(&r->a);
    // A native's or action's refinements, none used, push nothing: its
    // leading arguments are all its call fetches. A function's push their
    // cells (false, none), which follow its leading arguments.
    if (arity < 0 && !refined && type != TYPE_ROUTINE && (arity = function::leading_arity(summary)) >= 0 &&
        type == TYPE_FUNCTION) {
        r->flags |= F_DEFAULTS;
        r->saved = 0;
    }
    if (arity >= 0 && !refined && type != TYPE_ROUTINE) {
        r->arity = arity;
        r->index = 0;
        goto call_start;
    }
    r->flags |= F_GENERAL;
    r->phase = CALL_WALK;
    r->fetch = new_fetch();
    Fetch& f = g_fetches[r->fetch];
    f.mode = MODE_CALL;
    goto call_start;
}

call_start: {
    // The call on top: r.
    const Cell* callable = &r->a;
    bool infix = r->flags & F_INFIX;
    if (g_tracing) [[unlikely]] {
        trace_open(CODE, r->position, callable, &r->b, infix);
        REFRESH();
    }
    open_call(r, callable, infix);
    // The left operand of an infix call is already at the top.
    if (infix) stack::g_top++;
    i = r->position;
    if (r->phase == CALL_PLAIN) {
        if (infix) {
            check_plain(r, 0, stack::g_top - 1);
            r->index = 1;
        }
        goto fetch_plain;
    }
    // The cache is built at the first call of a native or action.
    if (!function::cache_built(callable->data3)) build_arg_cache(callable);
    Fetch& f = g_fetches[r->fetch];
    f.function = type_of(callable) == TYPE_FUNCTION || type_of(callable) == TYPE_ROUTINE;
    f.count = 0;
    f.locals = 0;
    f.nused = 0;
    f.refinement = -1;
    f.active = true;
    f.left = infix;
    int32_t length = function::cache_length(callable->data3);
    if (length > 0) {
        const Cell* last = function::cache_items(callable->data3) + length - 1;
        if (type_of(last) == TYPE_INTEGER) {
            f.locals = cell::get_int(last);
            if (!f.function)
                for (int k = 0; k < f.locals && k < MAX_SLOTS; k++) f.slots[k] = -1;
        }
    }
    r->index = 0;
    // The leading arguments of a callable that has them are fetched as a
    // plain call's.
    if (f.mode == MODE_CALL && !infix) {
        int32_t leading = function::leading_arity(r->summary);
        if (leading > 0) {
            r->arity = leading;
            r->phase = CALL_PLAIN;
            goto fetch_plain;
        }
    }
    goto fetch_walk;
}

fetch_plain: {
    // The plain arguments of the call r from position i.
    REFRESH();
    bool infix = r->flags & F_INFIX;
    if (!g_tracing) [[likely]]
        i = fetch_simple(r, cells, i, B->end, infix);
    if (r->index < r->arity) {
        if (i >= B->end) no_arg(&r->b, &r->a, r->index);
        r->position = i;
        entry_top = stack::g_top;
        xf = uint16_t(F_SUB | (infix ? F_NO_INFIX : 0));
        goto expression;
    }
    r->position = i;
    if (r->flags & F_DEFAULTS) {
        // Every refinement unused: false, and none for each argument;
        // the locals, counted here, come after the call event.
        const Defaults& d = defaults_of(r->a.data3, r->arity);
        if (d.count <= DEFAULT_CELLS) [[likely]] {
            Cell* out = stack::g_top;
            if (out + d.count > stack::g_end) [[unlikely]]
                stack::overflow();
            // A path's refinements set (r->saved) are true in the same pass.
            uint64_t trues = r->saved;
            for (int32_t k = 0; k < d.count; k++)
                out[k] = (trues >> k) & 1 ? logic::g_true : (d.falses >> k) & 1 ? logic::g_false : none::g_none;
            stack::g_top = out + d.count;
            r->fetch = uint32_t(d.locals);
            goto call_run;
        } else {
            int32_t locals = 0;
            function::ArgCursor c(r->a.data3);
            for (c.seek(r->arity, -1); !c.done(); c.next()) {
                if (c.item() == function::ArgCursor::REFINEMENT) stack::push(&logic::g_false);
                else if (c.argument()) stack::push(&none::g_none);
                else if (c.item() == function::ArgCursor::COUNT) locals = c.count();
            }
            r->fetch = uint32_t(locals);
        }
        Cell* defaults = stack::g_arguments + r->arity;
        for (uint32_t trues = r->saved; trues; trues &= trues - 1) logic::set(defaults + __builtin_ctz(trues), true);
        goto call_run;
    }
    if (r->flags & F_GENERAL) {
        if (r->flags & F_LAID) goto laid_start;
        // A leading call: the rest by the walk, which for a native or
        // action without a path's refinements has nothing to push.
        Fetch& f = g_fetches[r->fetch];
        f.count = r->arity;
        if (!f.function && !(r->flags & F_PATH_CALL)) goto call_run;
        r->phase = CALL_WALK;
        goto fetch_walk;
    }
    goto call_run;
}

laid_start: {
    // The leading arguments of a call its path's site laid out are
    // fetched: a function's other cells pushed, its refinements set; then
    // the refinements' arguments.
    Fetch& f = g_fetches[r->fetch];
    const Layout& l = f.laid;
    if (f.function) {
        for (int32_t k = 0; k < l.defaults; k++)
            stack::push((l.falses >> k) & 1 ? &logic::g_false : &none::g_none);
        Cell* args = stack::g_arguments;
        for (int32_t k = 0; k < l.nsets; k++) logic::set(args + l.set_cell[k], true);
    }
    r->phase = CALL_LAID;
    r->index = 0;
    goto laid_fetch;
}

laid_fetch: {
    // The refinements' arguments, from position i.
    REFRESH();
    Fetch& f = g_fetches[r->fetch];
    while (r->index < f.laid.nargs) {
        if (i >= B->end) no_arg(&r->b, &r->a, f.laid.arg_item[r->index]);
        if (!g_tracing) [[likely]] {
            int32_t next = simple_argument(cells, i, B->end, false);
            if (next >= 0) {
                i = next;
                goto laid_argument;
            }
        }
        r->position = i;
        entry_top = stack::g_top;
        xf = F_SUB;
        goto expression;
    }
    r->position = i;
    goto call_run;
}

laid_argument: {
    // A refinement's argument is at the top: checked, and into its cell
    // (a function's) or left where it is (a native's).
    Fetch& f = g_fetches[r->fetch];
    int32_t k = r->index;
    check_item(r, f.laid.arg_item[k], stack::g_top - 1);
    if (f.laid.arg_target[k] >= 0) {
        copy_cell(stack::g_top - 1, stack::g_arguments + f.laid.arg_target[k]);
        stack::g_top--;
    }
    r->index++;
    goto laid_fetch;
}

argument_done:
    // The expression of an argument of the call r has given its value.
    r = g_top - 1;
    if (r->phase == CALL_PLAIN) {
        check_plain(r, uint32_t(r->index), stack::g_top - 1);
        r->index++;
        goto fetch_plain;
    }
    if (r->phase == CALL_LAID) goto laid_argument;
    goto argument_fetched;

argument_fetched: {
    // An argument of the general call r is at the top.
    r = g_top - 1;
    Fetch& f = g_fetches[r->fetch];
    if (r->phase == CALL_WALK) {
        if (type_of(function::cache_items(r->a.data3) + r->index) == TYPE_REFINEMENT) goto refinement_flag_done;
        if (!f.active) {
            // apply/all: an inactive refinement's argument, dropped.
            stack::g_top--;
            if (f.function) stack::push(&none::g_none);
        } else {
            check_item(r, r->index, stack::g_top - 1);
            f.count++;
        }
        r->index++;
        goto fetch_walk;
    }
    if (r->phase == CALL_REFINE && f.refinement < 0) goto list_flag_done;
    // A refinement's argument. That of a refinement passed on as inactive
    // (f/:ref x) is dropped unseen: its value, often none, is not checked.
    if (f.active) check_item(r, f.item, stack::g_top - 1);
    store_refinement_argument(r, f);
    f.item++;
    goto fetch_refine_arguments;
}

fetch_walk: {
    // The call r's argument cache walked from item r->index: arguments
    // fetched by their kind; refinements inactive.
    REFRESH();
    Fetch& f = g_fetches[r->fetch];
    const bool apply = f.mode != MODE_CALL;
    const bool all = apply && (f.mode & MODE_APPLY_ALL) && !(r->flags & F_PATH_CALL);
    int32_t length = function::cache_length(r->a.data3);
    for (; r->index < length; r->index++) {
        const Cell* item = function::cache_items(r->a.data3) + r->index;
        int t = type_of(item);
        if (t == TYPE_REFINEMENT) {
            if (!all) {
                f.active = false;
                if (f.function) {
                    stack::push(&logic::g_false);
                    f.count++;
                }
                continue;
            }
            if (i >= B->end) {
                f.active = false;
                if (f.function) stack::push(&logic::g_false);
                continue;
            }
            // apply/all: the next value says whether it is used.
            r->position = i;
            entry_top = stack::g_top;
            xf = F_SUB;
            goto expression;
        }
        if (t != TYPE_TYPESET) continue;
        int kind = function::arg_kind(item);
        if (kind == function::ARG_RETURN) continue;
        if (!f.active) {
            if (all && i < B->end) {
                // Fetched and dropped.
                r->position = i;
                goto fetch_argument;
            }
            if (f.function) stack::push(&none::g_none);
            continue;
        }
        if (f.left) {
            f.left = false;
            check_item(r, r->index, stack::g_top - 1);
            f.count++;
            continue;
        }
        if (apply && i >= B->end) {
            stack::push(&none::g_none);
        } else if (kind == function::ARG_LITERAL && i >= B->end && typeset::has(item, TYPE_UNSET)) {
            stack::push(&unset::g_unset);
        } else {
            if (kind == function::ARG_EVALUATED && !apply && i < B->end && !g_tracing) {
                int32_t next = simple_argument(cells, i, B->end, r->flags & F_INFIX);
                if (next >= 0) {
                    i = next;
                    check_item(r, r->index, stack::g_top - 1);
                    f.count++;
                    continue;
                }
            }
            r->position = i;
            goto fetch_argument;
        }
        check_item(r, r->index, stack::g_top - 1);
        f.count++;
    }
    r->position = i;
    // Then the refinements of the path or the apply block.
    f.element = -1;
    if (r->flags & F_PATH_CALL) {
        const Record* p = r - 1;
        if (p->index < p->end) {
            if (f.function && !apply &&
                set_plain_refinements(&p->a, p->index, r->a.data3, 0, stack::arguments()))
                goto call_run;
            f.element = p->index;
            r->phase = CALL_REFINE;
            goto fetch_refine;
        }
    } else if (apply && !all) {
        r->phase = CALL_REFINE;
        goto fetch_refine;
    }
    goto call_run;
}

refinement_flag_done: {
    // apply/all: the value that says whether a refinement is used.
    r = g_top - 1;
    Fetch& f = g_fetches[r->fetch];
    Cell* flag = stack::g_top - 1;
    if (type_of(flag) != TYPE_LOGIC) expect_arg(&r->b, flag, &r->a, r->index);
    f.active = logic::get(flag);
    const Cell* item = function::cache_items(r->a.data3) + r->index;
    if (f.function) {
        f.count++;
    } else {
        stack::g_top--;
        if (f.active && int(item->data3) <= MAX_SLOTS) f.slots[item->data3 - 1] = f.count;
    }
    r->index++;
    goto fetch_walk;
}

fetch_argument: {
    // One argument of the general call r at i, by its kind (r->index for
    // the walk, f.item for a refinement's): evaluated ones by an
    // expression, quoted ones taken here.
    REFRESH();
    Fetch& f = g_fetches[r->fetch];
    int32_t k = r->phase == CALL_WALK ? r->index : f.item;
    const Cell* item = function::cache_items(r->a.data3) + k;
    bool infix = r->phase == CALL_WALK && (r->flags & F_INFIX);
    if (i >= B->end) no_arg(&r->b, &r->a, k);
    int kind = function::arg_kind(item);
    int32_t limit = f.mode & MODE_SAFER ? i + 1 : B->end;
    if (kind == function::ARG_EVALUATED) {
        if (!g_tracing && limit == B->end) {
            int32_t next = simple_argument(cells, i, limit, infix);
            if (next >= 0) {
                i = next;
                goto argument_fetched;
            }
        }
        r->position = i;
        entry_top = stack::g_top;
        xf = uint16_t(F_SUB | (infix ? F_NO_INFIX : 0));
        if (limit != B->end) {
            // One value alone: an expression whose code ends after it.
            Record* one = push_record(REC_ONE, B);
            one->phase = ONE_ARGUMENT;
            one->c = B->c;
            one->end = limit;
            one->moves = memory::g_buffer_moves - 1;  // its code not taken yet
            SET_B(one);
        }
        goto expression;
    }
    Cell value = cells[i];
    EVENT(TRACE_FETCH, CODE, i, &value, nullptr);
    if (kind == function::ARG_LITERAL) {
        switch (type_of(&value)) {
            case TYPE_PAREN:
                r->position = i + 1;
                block_cell = value;
                chain = false;
                entering = RUN_ARGUMENT;
                goto enter_run;
            case TYPE_GET_WORD:
                value = *context::get(&value);
                break;
            case TYPE_GET_PATH: {
                Cell path = value;
                r = push_record(REC_PATH, B);
                r->phase = PATH_ARGUMENT;
                r->a = path;
                r->flags = F_SUB | F_GET | F_WALKED;
                r->position = i + 1;
                r->arity = i;
                cell::set(&r->b, TYPE_NONE);
                cell::set(&r->c, TYPE_NONE);
                cell::set(&r->d, TYPE_NONE);
                goto path_start;
            }
            default:
                break;
        }
    }
    stack::push(&value);
    EVENT(TRACE_PUSH, CODE, i, &value, nullptr);
    i++;
    goto argument_fetched;
}

fetch_refine: {
    // The refinements of the call r: each path element (from f.element) or
    // each refinement! of the apply block (at i) activated or not, then its
    // arguments fetched: into their cells for a function, after the others
    // for a native (its slot says where they start).
    REFRESH();
    Fetch& f = g_fetches[r->fetch];
    if (f.element >= 0) {
        const Record* p = r - 1;
        if (f.element >= p->end) goto call_run;
        Cell element = path_cells(&p->a)[f.element];
        bool active = true;
        if (type_of(&element) == TYPE_GET_WORD) {
            const Cell* v = context::get(&element);
            if (type_of(v) == TYPE_UNSET) fire(ERR_script_no_value, &element);
            active = !logic::is_false(v);
        } else if (type_of(&element) != TYPE_WORD) {
            fire(ERR_script_bad_refine, &element);
        }
        f.element++;
        use_refinement(r, f, &element, active, &p->a);
        goto fetch_refine_arguments;
    }
    // The apply block's next refinement!, and the expression that
    // activates it.
    if (i >= B->end) goto call_run;
    Cell element = cells[i];
    if (type_of(&element) != TYPE_REFINEMENT) fire(ERR_script_bad_refine, &element);
    i++;
    if (i >= B->end) fire(ERR_script_no_arg, &r->b, &element);
    r->position = i;
    entry_top = stack::g_top;
    xf = F_SUB;
    goto expression;
}

list_flag_done: {
    // apply's list: the expression that activates a refinement has given
    // its value; the refinement! before it is used.
    r = g_top - 1;
    REFRESH();
    Fetch& f = g_fetches[r->fetch];
    bool active = !logic::is_false(stack::g_top - 1);
    stack::g_top--;
    Cell element = cells[r->position - 1];
    use_refinement(r, f, &element, active, CODE);
    goto fetch_refine_arguments;
}

fetch_refine_arguments: {
    // The arguments of the refinement in use, from item f.item.
    REFRESH();
    Fetch& f = g_fetches[r->fetch];
    const bool apply = f.mode != MODE_CALL;
    const bool safer = f.mode & MODE_SAFER;
    int32_t length = function::cache_length(r->a.data3);
    for (; f.item < length; f.item++) {
        const Cell* item = function::cache_items(r->a.data3) + f.item;
        if (type_of(item) != TYPE_TYPESET) break;
        if (function::arg_kind(item) == function::ARG_RETURN) continue;
        f.argument++;
        if (safer && !f.active) {
            // Skipped unseen.
            if (i < B->end) i++;
            continue;
        }
        if (apply && i >= B->end) {
            stack::push(&none::g_none);
            store_refinement_argument(r, f);
            continue;
        }
        r->position = i;
        goto fetch_argument;
    }
    f.refinement = -1;
    goto fetch_refine;
}

call_run: {
    // Every argument of the call r is fetched.
    r->position = i;
    const Cell* callable = &r->a;
    int type = type_of(callable);
    if (g_tracing) [[unlikely]] {
        bool apply = (r->flags & F_GENERAL) && g_fetches[r->fetch].mode != MODE_CALL;
        trace(TRACE_CALL, CODE, apply ? -1 : i, callable, &r->b);
        REFRESH();
        r = g_top - 1;
        callable = &r->a;
    }
    if (r->flags & F_GENERAL) {
        Fetch& f = g_fetches[r->fetch];
        if (f.function) function::init_locals(f.locals);
        if (type == TYPE_ROUTINE) {
            routine::exec(callable);
            goto call_done;
        }
        if (type != TYPE_FUNCTION) {
            int32_t slots[MAX_SLOTS];
            std::memcpy(slots, f.slots, sizeof slots);
            r->phase = CALL_RAN;
            LEAVE_ON_EXIT(run_accepting(callable, slots));
            goto entry_done;
        }
        goto body;
    }
    if (type == TYPE_FUNCTION) {
        if (r->flags & F_DEFAULTS) function::init_locals(int32_t(r->fetch));
        goto body;
    }
    if (r->flags & F_MASKED) {
        uint32_t mask = r->fetch;
        r->phase = CALL_RAN;
        if (!(mask & (mask - 1)) && r->arity < ONE_SLOT_ARITY) [[likely]] {
            LEAVE_ON_EXIT(run_accepting(callable, ONE_SLOT.slots[r->arity][__builtin_ctz(mask)]));
            goto entry_done;
        }
        int32_t slots[MAX_SLOTS];
        std::memcpy(slots, UNUSED_SLOTS, sizeof slots);
        for (; mask; mask &= mask - 1) slots[__builtin_ctz(mask)] = r->arity;
        LEAVE_ON_EXIT(run_accepting(callable, slots));
        goto entry_done;
    }
    if (!g_tracing) [[likely]] {
        Cell* args = stack::g_arguments;
        if (numbers_computed(type, callable->data1, r->arity, args))
            goto call_done;
        // The conditionals run their branch here, as their entries would
        // hand it back.
        if (type == TYPE_NATIVE && conditional(natives::Native(callable->data1))) goto conditional_run;
    }
    r->phase = CALL_RAN;
    LEAVE_ON_EXIT(run_accepting(callable, r->summary & function::SUMMARY_LEADING ? UNUSED_SLOTS : nullptr));
    goto entry_done;
}

conditional_run: {
    // either, if or unless (r), its arguments fetched, while nothing
    // traces: its branch runs in the loop, as its entry would hand it back.
    Cell* args = stack::g_arguments;
    switch (natives::Native(r->a.data1)) {
        case natives::Native::either:
            if (type_of(args) == TYPE_UNSET) fire(ERR_script_no_return);
            block_cell = args[logic::is_false(args) ? 2 : 1];
            goto branch;
        case natives::Native::if_:
            if (logic::is_false(args)) break;
            block_cell = args[1];
            goto branch;
        case natives::Native::unless:
            if (!logic::is_false(args)) break;
            block_cell = args[1];
            goto branch;
        default:
            __builtin_unreachable();
    }
    stack::set_last(&none::g_none);
    goto call_done;
}

body: {
    // The function's body runs in its call's record, the function
    // context's values the call's cells.
    r = g_top - 1;
    const Cell* callable = &r->a;
    const Cell* body_cell = function::body_of(callable);
    if (type_of(body_cell) != TYPE_BLOCK) {
        stack::set_last(&unset::g_unset);
        r->phase = CALL_RAN;
        if (r->flags & F_ENTRY) {
            g_top--;
            return Next{0, 0};
        }
        goto call_done;
    }
    block_cell = *body_cell;
    enter_body(r, &block_cell);
    // Its spec's attributes trace and no-trace switch tracing for it.
    uint32_t attributes = callable->header & function::TRACE_FLAGS;
    if (attributes) [[unlikely]] {
        r->tracing = uint8_t(TRACING_SWITCHED | (g_tracing ? TRACING_WAS_ON : 0));
        if (attributes & function::FLAG_TRACE) g_tracing = g_tracer_installed;
        else g_tracing = false;
    }
    if (g_tracing | platform::g_interrupted) [[unlikely]] {
        // A Ctrl-C is taken at each function body's entry too: recursion
        // that runs no loop would not see one otherwise.
        if (platform::g_interrupted) {
            platform::native_stack_check_failed();
            r = g_top - 1;
        }
        if (g_tracing) {
            count_nested();
            r->tracing |= TRACING_COUNTED;
            Cell function = r->a, name = r->b;
            trace_body(TRACE_PROLOG, &block_cell, &function, &name);
            r = g_top - 1;
        }
    }
    // A library function's native fast path (fast_path.h) answers in place
    // of the body when it can, as though the body had run.
    if (r->a.header & fast_path::FLAG) [[unlikely]] {
        if (fast_path::run(&r->a)) goto returned;
        r = g_top - 1;
    }
    // A compiled body (eval_compiled.h), run as far as it goes.
    if (compiled::hit(block_cell.data2) && !g_tracing && (step = compiled::enter(r))) goto compiled_step;
    chain = true;
    entering = CALL_BODY;
    // A body that is the lead of its call's site, its conditional's word
    // held (body_held).
    lead = g_plan->lead;
    if (lead && lead->held_moves == memory::g_buffer_moves && lead->node == block_cell.data2 && !g_tracing)
        goto body_held;
    goto enter_run;
}

compiled_step:
    // What a compiled body's step (eval_compiled.h) left: the body of the
    // call on top to enter, or that call's end (call_ended when nothing
    // about the call wants run_done's return).
    if (step == compiled::PUSHED) goto body;
    r = g_top - 1;
    if (step == compiled::ENDED) [[likely]]
        goto call_ended;
    B = r;
    goto run_done;

entry_done:
    // A native's entry has ended; a block it handed back runs in its place,
    // its frame kept until the block ends.
    r = g_top - 1;
    if (!g_handed_back) goto call_done;
    if (g_handed_back == HANDED_LOOP) {
        g_handed_back = HANDED_NONE;
        goto loop_start;
    }
    g_handed_back = HANDED_NONE;
    block_cell = g_handed;
branch:
    // A call that is the last statement of a run, its value the run's,
    // hands its block to that run, which goes on with it: one record and
    // the call's cells fewer while it runs, and none of the steps back
    // through the call and the statement when it ends. Its frame stays
    // until the run ends, as a walker or an error would see it. Nothing
    // traces (nor can start to: no tracer is installed), so nothing could
    // see the steps left out.
    if (!(r->flags & (F_SUB | F_INFIX | F_PATH_CALL | F_PATH_TERM | F_CALL_ENTRY | F_GENERAL | F_ENTRY)) &&
        r - 1 == B && r->position >= B->end && running(B) && !g_tracer_installed &&
        r->entry_top_ == r->frame()->saved_at) {
        i = r->position;
        g_top--;
        // The run's result cell, where the call's value would have gone.
        stack::g_top = stack::g_arguments = r->entry_top();
        chain = false;
        entering = RUN_TAIL;
        goto enter_run;
    }
    // Otherwise the block runs in the call's record, from the call's first
    // argument cell: the arguments are done with. In both ways the block is
    // held by block_cell alone until push_run stores it in the record: no
    // collection can come between (a safe point only compacts, which keeps
    // the node, and the shortcut never allocates).
    stack::g_top = stack::g_arguments;
    chain = true;
    r->d = g_code_position;
    entering = CALL_BRANCH;
    goto enter_run;

returned:
    // The body of the call on top has ended (normally, or a return or exit
    // landed on it, past the end of its run).
    r = g_top - 1;
    g_code_position = r->d;
    // An exit landing here has taken the frames of the calls the body went
    // on for.
    r->tails = 0;
    if (g_tracing) [[unlikely]] {
        Cell body_cell = *function::body_of(&r->a);
        Cell function = r->a, name = r->b;
        trace_body(TRACE_EPILOG, &body_cell, &function, &name);
        r = g_top - 1;
    }
    r->frame()->header &= ~frames::FRAME_BODY;
    end_tracing(r->tracing);
    restore_body(r);
    r->phase = CALL_RAN;
    if (r->flags & F_ENTRY) {
        g_top--;
        return Next{0, 0};
    }
    goto call_done;

call_done: {
    // The call on top has its result in its first cell.
    r = g_top - 1;
    uint16_t flags = r->flags;
    if (flags & F_SUB) frames::unwind();
    else frames::unwind_last();
    EVENT(TRACE_RETURN, CODE, r->position, stack::get_top(), &r->b);
    if (!(flags & F_INFIX)) stack::drop_under();
    i = r->position;
    g_top--;
    if (flags & (F_GENERAL | F_CALL_ENTRY | F_PATH_CALL | F_PATH_TERM | F_PAREN)) [[unlikely]] {
        if (flags & F_PAREN) paren_done(r, B);
        if (flags & F_GENERAL) g_fetch_top = r->fetch;
        if (flags & F_CALL_ENTRY) {
            // call's: its path record (refinements) and its code's.
            g_top -= flags & F_PATH_CALL ? 2 : 1;
            return Next{i, 0};
        }
        if (flags & F_PATH_CALL) goto path_call_done;
        if (flags & F_PATH_TERM) {
            // The path's value is its call's.
            entry_top = r->entry_top();
            xf = flags & XF_MASK;
            if (!(xf & F_SUB)) stack::set_last_only(stack::g_top - 1);
            if (g_tracing) [[unlikely]] {
                REFRESH();
                Cell path = cells[r->path_position];
                send(TRACE_EXIT, &path, block_tail(&path), stack::get_top());
                REFRESH();
                send(TRACE_PUSH, CODE, i, stack::get_top());
                REFRESH();
            }
            goto term_done;
        }
    }
    entry_top = r->entry_top();
    xf = flags & XF_MASK;
    goto term_done;
}

    // ==== Loops =======================================================================================
    //
    // A loop native's turns run in its call's record, which runs the body
    // (or while's condition) again and again as it runs a branch once: the
    // native has pushed its loop frame and its state, and its kind's steps
    // say what runs next. break and continue land on the record.

loop_start:
    // The native of the call r has handed its turns to the loop.
    r->phase = CALL_LOOP;
    r->saved = loop_kind_index(g_handed_loop);
    r->arity = LOOP_FIRST;
    r->stop = 0;
    r->d = g_code_position;
    r->tails = 0;
    cell::set(&r->c, TYPE_NONE);
    goto loop_next;

loop_next: {
    // The turn r->arity of the loop r has ended: the next ones run here
    // while they are simple expressions alone; the first that is not runs
    // in the record.
    BlockStart turn;
    LoopNext next = simple_turns(r, &turn);
    if (next == LOOP_STOP) {
        if (B == r) SET_B(r->outer());
        const LoopKind* kind = g_loop_kinds[r->saved];
        if (kind->finish) kind->finish(r->frame()->base(), (r->frame() + 1)->base(), false);
        goto loop_left;
    }
    const LoopKind* kind = g_loop_kinds[r->saved];
    block_cell = r->frame()->base()[next == LOOP_RUN_BODY ? kind->body : kind->cond];
    head = turn.head;
    end = turn.end;
    general = turn.general;
    series = memory::series_of(block_cell.data2);
    found = nullptr;
    chain = true;
    entering = CALL_LOOP;
    goto push_run;
}

loop_landed:
    // A break or continue (exit_code) has landed on the loop frame of r,
    // the records above it dropped.
    exits::end_throw();
    g_code_position = r->d;
    r->tails = 0;
    if (r->arity == LOOP_COND) fire(ERR_throw_while_cond);
    if (exit_code == THROW_CONTINUE) {
        r->arity = LOOP_CONTINUED;
        goto loop_next;
    }
    if (const LoopKind* kind = g_loop_kinds[r->saved]; kind->finish)
        kind->finish(r->frame()->base(), (r->frame() + 1)->base(), true);
loop_left:
    // The loop frame goes, its result the native's.
    frames::unwind_last();
    r->phase = CALL_RAN;
    goto call_done;

    // ==== Exits =======================================================================================

exiting:
    // An exit has moved the stacks to its target.
    if (return_code(exit_code)) {
        if (Record* target = return_target(base)) {
            drop_to(target + 1);
            SET_B(target->outer());
            exits::end_throw();
            // The exit left the result in the call's first cell with the top on it.
            stack::g_top = stack::arguments() + 1;
            goto returned;
        }
    } else if (Record* target = loop_target(base, exit_code)) {
        drop_to(target + 1);
        r = target;
        SET_B(r->outer());
        goto loop_landed;
    }
    drop_to(base);
    return Next{0, exit_code};

#undef TAKE_CELLS
#undef REFRESH
#undef SET_B
#undef BLOCK_ENTERED
#undef LEAVE_ON_EXIT
#undef EVENT
#undef XEVENT
#undef SUB
#undef NO_INFIX
#undef TRACED
#undef CODE
}

// Runs the machine from `start` over the records above `base` until what it
// started has ended, taking return and exit exceptions that land on a body
// it runs.
Next run(Record* base, Start start, const Cell* block = nullptr, int32_t head = 0, int32_t end = 0,
         bool general = false, bool chain = false, bool checked = false) {
    // Every nesting of code in C++ passes here: the native stack's guard
    // is checked (eval_block has checked it already), and the entries
    // counted.
    if (!checked) platform::check_native_stack();
    count_nested();
    struct Uncount {
        ~Uncount() { --g_nested; }
    } uncount;
    frames::CallFrame* accepting = g_accepting;
    uint32_t fetch_top = g_fetch_top;
    for (;;) {
        try {
            return machine(base, start, block, head, end, general, chain);
        } catch (const exits::ExitThrow& t) {
            g_accepting = accepting;
            Record* target = return_code(t.code) ? return_target(base) : loop_target(base, t.code);
            if (!target) {
                drop_to(base);
                g_fetch_top = fetch_top;
                throw;
            }
            drop_to(target + 1);
            if (!return_code(t.code)) {
                start = t.code == THROW_BREAK ? START_BREAK : START_CONTINUE;
                continue;
            }
            exits::end_throw();
            stack::g_top = stack::arguments() + 1;
            start = START_RESUME;
        } catch (...) {
            g_accepting = accepting;
            drop_to(base);
            g_fetch_top = fetch_top;
            throw;
        }
    }
}

inline void ensure_records() {
    if (!g_bottom) [[unlikely]]
        reserve();
}

// The record C++ gives the loop as the code of what it asks for.
Record* push_one(const Cell* code, int32_t position, int32_t end, bool sub, bool no_infix) {
    Record* r = push_record(REC_ONE);
    r->phase = ONE_ENTRY;
    r->moves = memory::g_buffer_moves - 1;  // its code not taken yet
    r->flags = expression_flags(sub, no_infix);
    if (code) r->c = *code;
    else cell::set(&r->c, TYPE_NONE);
    r->position = position;
    r->end = end;
    return r;
}

}  // namespace

Exit hand_back(const Cell* block) {
    if (g_accepting != frames::g_frame_top - 1 || g_tracing) return eval_block(block, true);
    g_handed = *block;
    g_handed_back = HANDED_BLOCK;
    g_accepting = nullptr;
    return Exit{};
}

namespace {
inline Exit leave_loop(const LoopKind& kind, Cell* args, Cell* result, bool broke) {
    if (kind.finish) kind.finish(args, result, broke);
    frames::unwind_last();
    return Exit{};
}
}  // namespace

Exit run_loop(const LoopKind& kind) {
    frames::CallFrame* loop = frames::g_frame_top - 1;
    if (g_accepting == loop - 1 && !g_tracing) [[likely]] {
        g_handed_loop = &kind;
        g_handed_back = HANDED_LOOP;
        g_accepting = nullptr;
        return Exit{};
    }
    // Called from C++ (or traced): the turns run here, each block entering
    // the loop again under the loop's catch level.
    Cell* args = (loop - 1)->base();
    Cell* result = loop->base();
    LoopTurn ended = LOOP_FIRST;
    for (;;) {
        LoopNext next = kind.next(args, result, ended);
        if (next == LOOP_STOP) return leave_loop(kind, args, result, false);
        const Cell* block = args + (next == LOOP_RUN_BODY ? kind.body : kind.cond);
        stack::reset();
        uint32_t code = exits::catching(CATCH_LOOP, [block] { return eval_block(block, true); });
        ended = next == LOOP_RUN_BODY ? LOOP_BODY : LOOP_COND;
        if (code) [[unlikely]] {
            if (code != THROW_CONTINUE && code != THROW_BREAK) return exits::pass_on(code);
            exits::end_throw();
            if (ended == LOOP_COND) fire(ERR_throw_while_cond);
            if (code == THROW_BREAK) return leave_loop(kind, args, result, true);
            ended = LOOP_CONTINUED;
        }
    }
}

const Cell* entered_from(bool (*accept)(const Cell* position)) {
    for (Record* r = g_top; r-- > g_bottom;)
        if (running(r) && accept(&r->d)) return &r->d;
    return nullptr;
}

void init_block_loop() {
    collector::add_mark_callback(mark_records, "the block loop's records");
    collector::add_mark_callback(forget_sites, "the block loop's call and path sites and defaults");
    collector::add_mark_callback(forget_plans, "the loop turns' plans");
    collector::add_mark_callback(forget_while_plans, "the while loops' plans");
}

Exit run_block(const Cell* block, int32_t head, int32_t end, bool chain, bool general) {
    ensure_records();
    return Exit{run(g_top, START_BLOCK, block, head, end, general, chain, true).exit};
}

Next run_expression(const Cell* code, int32_t position, int32_t end, bool no_infix, bool sub) {
    ensure_records();
    Record* base = g_top;
    push_one(code, position, end, sub, no_infix);
    return run(base, START_EXPRESSION);
}

Next run_path(const Cell* path, bool set, bool get, bool sub, const Cell* new_value) {
    ensure_records();
    Record* base = g_top;
    Record* one = push_one(nullptr, 0, 0, sub, false);
    Record* p = push_record(REC_PATH, one);
    p->phase = PATH_ENTRY;
    p->a = *path;
    p->flags = uint16_t((sub ? F_SUB : 0) | (set ? F_SET : 0) | (get ? F_GET : 0) | F_WALKED);
    p->position = 0;
    cell::set(&p->b, TYPE_NONE);
    if (new_value) p->c = *new_value;
    else cell::set(&p->c, TYPE_NONE);
    cell::set(&p->d, TYPE_NONE);
    return run(base, START_PATH);
}

Exit run_function(const Cell* function, const Cell* name) {
    ensure_records();
    Record* base = g_top;
    Record* r = push_record(REC_CALL);
    r->phase = CALL_RAN;
    r->flags = F_ENTRY;
    r->a = *function;
    r->b = name ? *name : none::g_none;
    r->position = 0;
    r->set_frame(frames::top_frame());
    return Exit{run(base, START_BODY).exit};
}

Next call(const Cell* callable_in, const Cell* name, const Code& code, int32_t position, int32_t end, bool sub,
          const Cell* path, int32_t path_position, int mode, bool infix) {
    ensure_records();
    Record* base = g_top;
    Cell callable = *callable_in;
    if (type_of(&callable) == TYPE_OP) callable.header = uint32_t(op::wrapped_type(callable_in));
    const Cell* call_name = name && type_of(name) == TYPE_WORD ? name : &words::word(words::Word::anon);
    Record* one = push_one(code.block(), position, end, sub, false);
    uint16_t flags = uint16_t(expression_flags(sub, false) | (infix ? F_INFIX : 0) | F_GENERAL | F_CALL_ENTRY);
    if (path && path_position < block_tail(path)) {
        Record* p = push_record(REC_PATH, one);
        p->phase = PATH_REFINEMENTS;
        p->a = *path;
        p->flags = 0;
        p->index = path_position;
        p->end = block_tail(path);
        cell::set(&p->b, TYPE_NONE);
        cell::set(&p->c, TYPE_NONE);
        cell::set(&p->d, TYPE_NONE);
        flags |= F_PATH_CALL;
    }
    Record* r = push_call(one, &callable, call_name, flags, position, stack::g_top);
    r->phase = CALL_WALK;
    r->summary = function::cache_summary(callable.data3);
    r->fetch = new_fetch();
    g_fetches[r->fetch].mode = mode;
    return run(base, START_CALL);
}

}  // namespace zel::interpreter
