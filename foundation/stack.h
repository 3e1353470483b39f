// The argument stack: value cells on which arguments are pushed and results
// are left. stack::arguments() is the first cell of the current call: its
// first argument and the cell that receives its result.
//
// The stack lives in a fixed buffer of ARGUMENT_CELLS cells (a sub-block
// of the root block, root.h) that never moves, so pointers to its cells stay valid for as long as the cells are on
// the stack. Call frames (frames.h) and non-local exits (exits.h) move
// stack::arguments() and the top as calls begin and end.
#pragma once

#include <exception>

#include "foundation/cell.h"
#include "foundation/memory.h"

namespace zel::stack {

// Reserved, the pages taken up only as calls reach them; room for four
// cells per call frame (frames.h), more than plain recursion takes (a call
// holds its arguments and locals, a pending operator its operand), so that
// deep recursion is mostly limited by the frames. Sanitizer builds reserve
// less: their leak check reads the whole reservation at every exit.
#if defined(ZEL_SANITIZE)
constexpr int ARGUMENT_CELLS = 1 << 17;
#else
constexpr int ARGUMENT_CELLS = 1 << 21;
#endif
// Cells given back below a full stack so that the error can be built.
constexpr int OVERFLOW_HEADROOM = 5;

extern Cell* g_bottom;
extern Cell* g_top;        // next free cell
extern Cell* g_arguments;  // first cell of the current call
extern Cell* g_end;        // just past the last usable cell
// Where the next push goes the slow way: the next step of the pages kept
// ahead of the deep stacks (below), or g_end. Never past g_end.
extern Cell* g_mark;
extern Node g_arguments_node;

// Sets up the argument stack and the call-frame stack, both empty, in two
// fixed series of the root block: `arguments` of RESERVED_CELLS cells,
// `frames` of reserved_frame_bytes() bytes (ARGUMENT_CELLS cells and
// frame_bytes() used from huge_page_bottom() of each).
void init(Node arguments, Node frames);

inline Cell* arguments() { return g_arguments; }
inline Cell* top() { return g_top; }
inline Cell* bottom() { return g_bottom; }
inline int depth() { return int(g_top - g_bottom); }

// Gives back OVERFLOW_HEADROOM cells and raises internal stack-overflow.
[[noreturn]] void overflow();
// A push went past g_mark: past g_end it is overflow(); else the stacks
// have reached a new depth, and their pages ahead are asked for.
void passed_mark();

// ---- Pages ahead of the deep stacks ----------------------------------------------
// The stacks are reserved whole and their pages come as they are first
// touched. A first deep descent would take a page fault every few levels on
// each stack, the kernel zeroing each page in the middle of the descent.
// Once the argument stack is past DEEP_CELLS, each new step of STEP_CELLS
// asks a thread of our own to map the pages just ahead of every stack's top
// (four steps' growth), so that the kernel's work runs beside the descent
// instead of inside it. Mapping a page changes no byte of it, so the thread
// never races with the stack's writes; pages once mapped stay, so a second
// descent finds them all. Where the system cannot map ahead, the stacks
// fault as before.
constexpr int DEEP_CELLS = 1 << 13;
constexpr int STEP_CELLS = 1 << 12;
// A stack the thread keeps pages ahead of: its reservation, and where its
// top is now (read on the interpreter's thread only). At most four.
void keep_pages_ahead(const void* base, size_t bytes, const void* (*top)());

// ---- Huge pages past the first SMALL_PAGE_BYTES of each stack -------------------------
// A small page costs a fault of several microseconds (far more in a virtual
// machine), and a 100,000-level descent takes some 7,000 of them; a huge
// page of 2 MB costs about what one small page does, less its zeroing. So
// each stack keeps its first SMALL_PAGE_BYTES, all an ordinary script
// touches, on small pages (a huge one would add 2 MB to every process), and
// the system is advised to back the rest with huge pages, where it has them
// (else the advice is ignored and the stack faults small pages as before).
// For that the rest must start on a 2 MB boundary: each reservation takes
// HUGE_PAGE_BYTES more than it uses, and its stack starts at
// huge_page_bottom() of it, which the reserved pages below it never touch.
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
constexpr size_t SMALL_PAGE_BYTES = size_t(256) << 10;
// The argument stack's and the frames' series: their use and the slack.
constexpr int RESERVED_CELLS = ARGUMENT_CELLS + int(HUGE_PAGE_BYTES / sizeof(Cell));
int64_t reserved_frame_bytes();
// The first byte at or above `reserved` (of a reservation of at least
// HUGE_PAGE_BYTES more than the stack uses) that lies SMALL_PAGE_BYTES
// below a 2 MB boundary.
void* huge_page_bottom(void* reserved);

// Reserves the cell at the top, an unset! until it is filled. Every one of the ARGUMENT_CELLS cells can be
// pushed; one more gives back OVERFLOW_HEADROOM cells and raises internal
// stack-overflow. Inline: the evaluator pushes at every step.
inline Cell* push_new() {
    Cell* c = g_top++;
    if (g_top > g_mark) [[unlikely]]
        passed_mark();
    // The collector marks every cell below the top: the new one must not
    // show what a cell popped earlier held until its pusher fills it.
    c->header = TYPE_UNSET;
    return c;
}
// The cell filled at once: no unset! first, which the value's copy would
// overwrite (the compiler keeps that store, not knowing that `value` is no
// cell at or above the top). Should the push pass the mark and raise, the
// top goes back below the cell.
inline Cell* push(const Cell* value) {
    Cell* c = g_top++;
    if (g_top > g_mark) [[unlikely]]
        passed_mark();
    *c = *value;
    return c;
}
// Drops n cells, never below the bottom.
void pop(int n);
// The last pushed cell, or the bottom cell when the stack is empty.
Cell* get_top();
int top_type();
inline Cell* set_last(const Cell* value) { return copy_cell(value, g_arguments); }
inline Cell* set_last_only(const Cell* value) {
    g_top = g_arguments + 1;
    return copy_cell(value, g_arguments);
}
inline Cell* reset() {
    g_top = g_arguments;
    return g_arguments;
}
void keep();
// An error! on top becomes the result; the call keeps only its result cell.
void keep_error_result();
// Drops the top cell by copying it over the one below.
inline void drop_under() {
    g_top--;
    copy_cell(g_top, g_top - 1);
}

// Puts the top back where it was when the scope ends normally: for C++
// code that pushes what it works on and runs Zel code. A non-local exit
// leaving the scope has placed the stacks itself, so it is left alone then.
class TopScope {
public:
    TopScope() : top_(g_top), exceptions_(std::uncaught_exceptions()) {}
    ~TopScope() {
        if (std::uncaught_exceptions() == exceptions_) g_top = top_;
    }
    TopScope(const TopScope&) = delete;
    TopScope& operator=(const TopScope&) = delete;

private:
    Cell* top_;
    int exceptions_;
};

// A cell of the stack as bytes from its bottom (ARGUMENT_CELLS cells fit 32
// bits), and back: what the call frames keep of their bases.
inline uint32_t offset_of(const Cell* cell) {
    return uint32_t(reinterpret_cast<const char*>(cell) - reinterpret_cast<const char*>(g_bottom));
}
inline Cell* at_offset(uint32_t offset) { return reinterpret_cast<Cell*>(reinterpret_cast<char*>(g_bottom) + offset); }

// A running function's context keeps where its values start on this stack
// as a reference: the cell's index from the bottom plus one, so that 0 still
// means "no call running" even for a call based at the bottom cell.
inline uint32_t values_ref(const Cell* base) { return uint32_t(base - g_bottom) + 1; }
inline Cell* values_cells(uint32_t ref) { return ref ? g_bottom + (ref - 1) : nullptr; }

}  // namespace zel::stack
