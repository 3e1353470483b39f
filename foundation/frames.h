// Call frames: one record per running call, on a stack of its own beside the
// argument stack. A record names the call (the symbol and context of its
// word), remembers the caller's argument base, and by its kind tells the
// non-local exits (exits.h) where they stop: loops for break and continue,
// function bodies for return and exit, catch for throw, try for errors, and
// barriers (try/all, the console's evaluation) that nothing crosses.
//
// Records are plain C++ structs in a fixed series of CALL_FRAMES; they keep
// the whole 32-bit symbol id. The frames are collector roots (mark_frames);
// they hold nodes, never pointers into series buffers.
#pragma once

#include <cstdint>

#include "foundation/cell.h"
#include "foundation/hooks.h"
#include "foundation/memory.h"
#include "foundation/stack.h"

namespace zel::frames {

// Reserved like the argument stack (stack.h). Their number is the depth
// limit of calls. Every call pending at a level takes a frame: a function
// calling itself from the argument of an infix operator inside a branch of
// either takes three (the function, either and the operator), so half a
// million frames let such plain recursion go over 150,000 levels deep. The
// block loop runs plain calls without nesting in C++, so reaching the limit
// costs only the memory the frames, the block loop's records and the
// arguments take (a few hundred bytes a level), and the first overflow of
// endless recursion ends in a fraction of a second. Recursion through
// natives, which nests in C++, is bounded far lower on its own (eval.h).
// Sanitizer builds hold fewer: their frames and throws cost several times
// more, and their tests run with collections at short intervals.
#if defined(ZEL_SANITIZE)
constexpr int CALL_FRAMES = 1 << 13;
#else
constexpr int CALL_FRAMES = 1 << 19;
#endif

enum FrameKind : uint32_t {
    FRAME_FUNCTION = 1,  // call of a function!
    FRAME_NATIVE = 2,    // call of a native, action or routine
    FRAME_TRY = 4,
    FRAME_TRY_ALL = 5,  // barrier: no break, continue, return, exit or throw crosses it
    FRAME_CATCH = 6,
    FRAME_EVAL = 7,  // a block evaluated by the evaluator
    FRAME_LOOP = 8,  // target of break and continue
};

// Frame header: the kind in bits 24-27, and the flags.
constexpr uint32_t FRAME_KIND_SHIFT = 24;
constexpr uint32_t FRAME_KIND_MASK = 0x0F000000;
constexpr uint32_t FRAME_BODY = 0x10000000;    // a function body: target of return and exit
// A try whose errors keep their calls (try/keep): an error it catches lists
// them when it is raised, while the frames are still there.
constexpr uint32_t FRAME_KEEP_CALLS = 0x20000000;
// A catch named `console`, where halt lands: the console's evaluation of a
// command or a script. Error reports list only the calls above the
// outermost one, and name no call below it.
constexpr uint32_t FRAME_CONSOLE = 0x40000000;
constexpr uint32_t FRAME_INTERP = 0x80000000;  // pushed by the evaluator

// A frame whose pop restores a function context's values word (mark_func
// given one): the context and the word are kept in a side list, few frames
// have them.
constexpr uint32_t FRAME_FUNCTION_CONTEXT = 0x00800000;
// A set-word's frame, naming the word its value goes to: no call, though
// the word may hold a function from before (the call list skips it).
constexpr uint32_t FRAME_SETTER = 0x00400000;

// 20 bytes: deep recursion keeps three frames a level, so the two bases are
// byte offsets on the argument stack, not addresses, and the rare function
// context is kept apart.
struct CallFrame {
    uint32_t header;
    uint32_t symbol;        // the word naming the call
    uint32_t saved_at;      // stack::arguments() when pushed, the caller's base (bytes from the bottom)
    uint32_t base_at;       // the call's own base: the argument top when pushed (bytes from the bottom)
    Node word_context;      // context of that word

    int kind() const { return int((header & FRAME_KIND_MASK) >> FRAME_KIND_SHIFT); }
    bool body() const { return (header & FRAME_BODY) != 0; }
    bool console() const { return (header & FRAME_CONSOLE) != 0; }
    bool interpreted() const { return (header & FRAME_INTERP) != 0; }
    bool setter() const { return (header & FRAME_SETTER) != 0; }
    Cell* saved_base() const { return stack::at_offset(saved_at); }
    Cell* base() const { return stack::at_offset(base_at); }
    // 0, or a function context whose values word the pop restores.
    Node function_context() const;
    // That context's values word before the call.
    uint32_t saved_values() const;
};
static_assert(sizeof(CallFrame) == 20, "a call frame record is 20 bytes");

extern CallFrame* g_frame_bottom;
extern CallFrame* g_frame_top;  // next free record
extern CallFrame* g_frame_end;
// Where a throw began (the frame top then), so that the thrower can still
// be named after unwinding; null when unset.
extern CallFrame* g_saved_frame;

// The records live in a fixed series of the root block (root.h), which never
// moves: room for CALL_FRAMES records.
constexpr int64_t frame_bytes() { return int64_t(CALL_FRAMES) * int64_t(sizeof(CallFrame)); }
void init_frames(Node frames);

// The symbols of `<body>` and `<anon>`, the names of frames that no walker
// reports (blocks and parens; calls with no word), the symbol of `self`
// (mark_frames marks the word context of a frame it names as a block), and
// the global context, which collect_calls makes words in for frames without
// a function context. Set by the run-time init once the words exist.
void set_frame_names(uint32_t body_symbol, uint32_t anon_symbol, uint32_t self_symbol);
void set_global_context(Node context);
bool is_unnamed(const CallFrame* frame);

// Whether a frame's word holds a function! (list_calls at depth 1) is the
// words layer's answer, a hook: frames::g_function_test in hooks.h.

inline bool frames_empty() { return g_frame_top == g_frame_bottom; }
inline int frame_count() { return int(g_frame_top - g_frame_bottom); }
inline CallFrame* top_frame() { return g_frame_top - 1; }
// Restores the frame top, after a call-back.
inline void set_frame_top(CallFrame* frame) { g_frame_top = frame; }
// The base of the call `frame` belongs to. Kept in the record: blocks and
// parens move stack::arguments() while they run without a record of their
// own, so neither the current base nor the base the record above saved
// need be the call's.
inline Cell* own_base(const CallFrame* frame) { return frame->base(); }

// The values word of a context: its values node, or, while a function's call
// runs, the stack::values_ref of its first argument cell. It is payload word
// 2 of the context cell (cell 0 of the context node).
inline uint32_t& context_values(Node context) { return memory::series_of(context)->cells()->data2; }

// ---- Pushing ------------------------------------------------------------------

// The common push: records the word and the caller's base, then the call's
// own base starts at the top. A full frame stack gives back
// OVERFLOW_HEADROOM argument cells and raises internal stack-overflow.
[[noreturn]] void frame_overflow();
// The push itself, its room checked by the caller: the call's own base is
// `base` (the top, or below arguments already in place). Always in line: a
// few stores, which gcc would otherwise call out of line in the compiled
// bodies' steps.
[[gnu::always_inline]] inline CallFrame* mark_at(const Cell* word, uint32_t header, Cell* base) {
    CallFrame* f = g_frame_top++;
    f->header = header;
    f->symbol = word->data2;
    f->saved_at = stack::offset_of(stack::g_arguments);
    f->base_at = stack::offset_of(base);
    f->word_context = word->data1;
    stack::g_arguments = base;
    return f;
}
inline CallFrame* mark(const Cell* word, uint32_t header) {
    if (g_frame_top >= g_frame_end) [[unlikely]]
        frame_overflow();
    return mark_at(word, header, stack::g_top);
}
// A function call; with a context, its values word is restored on pop.
CallFrame* mark_func(const Cell* word, Node function_context = 0);
inline CallFrame* mark_native(const Cell* word) { return mark(word, FRAME_NATIVE << FRAME_KIND_SHIFT); }
inline CallFrame* mark_try(const Cell* word) { return mark(word, FRAME_TRY << FRAME_KIND_SHIFT); }
inline CallFrame* mark_try_all(const Cell* word) { return mark(word, FRAME_TRY_ALL << FRAME_KIND_SHIFT); }
inline CallFrame* mark_catch(const Cell* word) { return mark(word, FRAME_CATCH << FRAME_KIND_SHIFT); }
inline CallFrame* mark_loop(const Cell* word) { return mark(word, FRAME_LOOP << FRAME_KIND_SHIFT); }
inline CallFrame* mark_eval(const Cell* word) { return mark(word, FRAME_EVAL << FRAME_KIND_SHIFT | FRAME_INTERP); }
// The headers of the evaluator's own native and function calls (mark_at
// takes them where the room is already checked).
constexpr uint32_t INTERP_NATIVE = FRAME_NATIVE << FRAME_KIND_SHIFT | FRAME_INTERP;
constexpr uint32_t INTERP_FUNCTION = FRAME_FUNCTION << FRAME_KIND_SHIFT | FRAME_INTERP;
inline CallFrame* mark_interp_native(const Cell* word) { return mark(word, INTERP_NATIVE); }
inline CallFrame* mark_interp_setter(const Cell* word) { return mark(word, INTERP_NATIVE | FRAME_SETTER); }
inline CallFrame* mark_interp_func(const Cell* word) { return mark(word, INTERP_FUNCTION); }

void set_body_flag(bool on);
void set_interp_flag();
// The frame below the top one becomes a function body, unless it already is
// or no function body lies below it before a barrier (then null).
CallFrame* claim_body_flag();
void clear_body_flag(CallFrame* frame);

// ---- Popping: each pops exactly the top frame ----------------------------------
//
//                      argument top      stack::arguments()  function context
//  pop_frame           the call's base   saved base (1)      restored (kind 1)
//  unwind              base + 1          saved base
//  unwind_func         base + 1          saved base          restored
//  unwind_func_reset   saved base        saved base          restored
//  unwind_reset        saved base        saved base
//  unwind_last         base + 1          saved base          (result copied to the caller's)
//  unwind_func_last    base + 1          saved base          restored (result copied)
//
// (1) when the frame stack becomes empty, both are the bottom.

void pop_frame();
inline void unwind() {
    const CallFrame* f = --g_frame_top;
    stack::g_top = stack::g_arguments + 1;
    stack::g_arguments = f->saved_base();
}
void unwind_func();
void unwind_func_reset();
void unwind_reset();
inline Cell* unwind_last() {
    Cell* result = stack::g_arguments;
    unwind();
    return copy_cell(result, stack::g_arguments);
}
Cell* unwind_func_last();

// Pops frames, restoring the function contexts of kind-1 frames, down to the
// nearest frame of `kind`, a barrier (kind 5) or the bottom frame, which
// stays. Then: when only that frame was there and `keep` is set, the call
// keeps only its result cell; without `keep` at the bottom frame both
// pointers are the bottom; otherwise the top is the entry base + 1 and
// stack::arguments() the found call's own base (keep) or its caller's base.
// Answers the found frame. Nothing happens on an empty frame stack (null).
CallFrame* unwind_to_kind(int kind, bool keep);
// unwind_to_kind without keep, then the entry result cell is copied to the
// found call's own base, which becomes both stack::arguments() and the top.
void unwind_to(int kind);

// ---- Queries --------------------------------------------------------------------

// The word naming the running function: from the saved frame position when
// set (which it clears), else from the top, the first frame not named
// <body> or <anon>; none below the bottom or at a console frame (the
// console's own calls are never the place of an error). The word is
// {context, symbol, -1}.
Cell get_call_word();
// True when a frame below `frame` (null: below the top frame) was pushed by
// the evaluator; with `single`, only the frame just below is looked at.
bool eval_q(const CallFrame* frame, bool single);
// Appends, from the top down to (not including) the bottom frame, each named
// frame's word, made in its function context (the global context when it has
// none), and its saved base as an integer! index from the bottom.
void collect_calls(const Cell* block);
// Appends, from the bottom up to the frame position `position` (no further
// than the current top), the word of each named frame whose value in its
// word's context is a function! or that is a function's call (a set-word's
// frame is neither), or of every named frame when depth > 1.
// Frames up to the outermost console frame are the console's own: the walk
// starts above it.
void list_calls(int depth, const Cell* block, int position);
// Whether a console frame lies below the top: the console is evaluating a
// command or a script.
bool console_running();

// The collector's roots in the frames: word contexts (marked as a block when
// the frame's symbol is `self`), function contexts, and their saved values
// nodes (unless the context keeps its values on the argument stack).
struct FrameMarker {
    void (*mark_block)(Node node);
    void (*mark_context)(Node node);
};
void mark_frames(const FrameMarker& marker);

}  // namespace zel::frames
