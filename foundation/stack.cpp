// The argument stack.
#include "foundation/stack.h"

#include <sys/mman.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "foundation/frames.h"
#include "foundation/raise.h"

namespace zel::stack {

Cell* g_bottom = nullptr;
Cell* g_top = nullptr;
Cell* g_arguments = nullptr;
Cell* g_end = nullptr;
Cell* g_mark = nullptr;
Node g_arguments_node = 0;

int64_t reserved_frame_bytes() { return frames::frame_bytes() + int64_t(HUGE_PAGE_BYTES); }

void* huge_page_bottom(void* reserved) {
    auto r = reinterpret_cast<uintptr_t>(reserved);
    uintptr_t boundary = (r + SMALL_PAGE_BYTES + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    return reinterpret_cast<void*>(boundary - SMALL_PAGE_BYTES);
}

void init(Node arguments, Node frames) {
    g_arguments_node = arguments;
    Series* s = memory::series_of(arguments);
    g_bottom = g_top = g_arguments = static_cast<Cell*>(huge_page_bottom(s->cells()));
    g_end = g_bottom + ARGUMENT_CELLS;
    g_mark = g_bottom + std::min(DEEP_CELLS, ARGUMENT_CELLS);
    frames::init_frames(frames);
    keep_pages_ahead(g_bottom, size_t(ARGUMENT_CELLS) * sizeof(Cell), [] { return static_cast<const void*>(g_top); });
    keep_pages_ahead(frames::g_frame_bottom, size_t(frames::frame_bytes()),
                     [] { return static_cast<const void*>(frames::g_frame_top); });
}

// ---- Pages ahead -------------------------------------------------------------------

namespace {

constexpr uintptr_t PAGE_BYTES = 4096;
// One call of the kernel maps at most this much, so that a stack the
// interpreter has meanwhile climbed past is left sooner.
constexpr uintptr_t MAP_STEP = uintptr_t(256) << 10;
constexpr int AHEAD_STACKS = 4;

struct Ahead {
    uintptr_t base = 0, end = 0;
    const void* (*top)() = nullptr;
    // The interpreter's thread only: the top at the last step, and how far
    // the thread was last asked to map.
    uintptr_t last_top = 0, asked = 0;
    // Where the pages advised huge begin (end: none advised).
    uintptr_t huge = 0;
    // Asked of the thread: map [from, to); below `from` the stack has
    // touched its pages itself.
    std::atomic<uintptr_t> from{0}, to{0};
};
Ahead g_ahead[AHEAD_STACKS];
std::atomic<int> g_ahead_count{0};
std::atomic<uint32_t> g_asks{0};
std::atomic<bool> g_ahead_failed{false};
bool g_thread_started = false;

uintptr_t page_down(uintptr_t a) { return a & ~(PAGE_BYTES - 1); }
uintptr_t page_up(uintptr_t a) { return (a + PAGE_BYTES - 1) & ~(PAGE_BYTES - 1); }

[[maybe_unused]] void map_ahead() {
#ifdef MADV_POPULATE_WRITE
    for (;;) {
        uint32_t asks = g_asks.load(std::memory_order_acquire);
        int count = g_ahead_count.load(std::memory_order_acquire);
        for (int i = 0; i < count; i++) {
            Ahead& a = g_ahead[i];
            // Each wake starts where the stack is now: pages mapped before
            // cost only a look, and a stack set up again lower is served
            // from its new top.
            uintptr_t done = a.from.load(std::memory_order_relaxed);
            for (uintptr_t to = a.to.load(std::memory_order_relaxed); done < to;) {
                uintptr_t n = std::min(MAP_STEP, to - done);
                if (::madvise(reinterpret_cast<void*>(done), n, MADV_POPULATE_WRITE) != 0) {
                    // Not to be had (an older system, or no memory left):
                    // the stacks fault their pages in as they reach them.
                    g_ahead_failed.store(true, std::memory_order_relaxed);
                    return;
                }
                done += n;
                // A stack the interpreter has climbed past meanwhile is
                // mapped from where it is now.
                done = std::max(done, a.from.load(std::memory_order_relaxed));
            }
        }
        g_asks.wait(asks, std::memory_order_acquire);
    }
#endif
}

bool start_thread() {
#ifdef MADV_POPULATE_WRITE
    // The thread takes no signal: they are the interpreter's.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    bool started = true;
    try {
        std::thread(map_ahead).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return started;
#else
    return false;
#endif
}

// Each stack's pages for LEAD_STEPS more steps of the growth it had over
// the last one. Two let a thread woken late on a busy machine fall behind
// in half the runs; eight took 1.5 MB more than four and kept ahead no
// better. What is mapped past the deepest level stays unused: at four
// steps, about 16 bytes a level of a 100,000-level descent.
constexpr uintptr_t LEAD_STEPS = 4;

// Whether the system backs the pages advised huge with huge pages: asked
// once, by the first deep stack. A process they are turned off for (by
// prctl, inherited from whatever started it) is told so by the advice
// alone, which it takes and ignores.
bool huge_pages_on() {
    static const bool on = [] {
        if (::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) return false;
        FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        if (!f) return false;
        char modes[64] = {};
        bool read = std::fgets(modes, sizeof modes, f) != nullptr;
        std::fclose(f);
        return read && (std::strstr(modes, "[always]") || std::strstr(modes, "[madvise]"));
    }();
    return on;
}

void ask_pages_ahead() {
    if (g_ahead_failed.load(std::memory_order_relaxed)) return;
    bool asked = false;
    int count = g_ahead_count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; i++) {
        Ahead& a = g_ahead[i];
        auto top = reinterpret_cast<uintptr_t>(a.top());
        // A stack set up again elsewhere (a new run-time in the same
        // process) is no longer this reservation's.
        if (top < a.base || top > a.end) continue;
        uintptr_t grown = top > a.last_top ? top - a.last_top : 0;
        a.last_top = std::max(a.last_top, top);
        // Whole pages within the reservation only. Huge pages are left to
        // the stack's own faults: one a 2 MB, which the thread would save
        // little of, and on a machine with one core free it cost more
        // than it saved (a first descent of 100,000 levels 21 ms without
        // it, 29 ms with it; p90 of first/second 2.2 against 5.8).
        uintptr_t end = huge_pages_on() ? a.huge : a.end;
        uintptr_t to = std::min(page_down(end), page_up(top + LEAD_STEPS * grown));
        if (to <= a.asked) continue;
        a.asked = to;
        a.from.store(std::max(page_down(top), page_up(a.base)), std::memory_order_relaxed);
        a.to.store(to, std::memory_order_relaxed);
        asked = true;
    }
    if (!asked) return;
    if (!g_thread_started) {
        g_thread_started = true;
        if (!start_thread()) {
            g_ahead_failed.store(true, std::memory_order_relaxed);
            return;
        }
    }
    g_asks.fetch_add(1, std::memory_order_release);
    g_asks.notify_one();
}

}  // namespace

void keep_pages_ahead(const void* base, size_t bytes, const void* (*top)()) {
    auto b = reinterpret_cast<uintptr_t>(base);
    // A stack set up again (a new run-time in the same process) is known by
    // its top's reader: its entry starts over at the new reservation.
    int count = g_ahead_count.load(std::memory_order_relaxed);
    int i = 0;
    while (i < count && g_ahead[i].top != top) i++;
    if (i == AHEAD_STACKS) return;
    Ahead& a = g_ahead[i];
    a.to.store(0, std::memory_order_relaxed);
    a.from.store(0, std::memory_order_relaxed);
    a.base = a.last_top = a.asked = b;
    a.end = b + bytes;
    a.top = top;
    if (i == count) g_ahead_count.store(count + 1, std::memory_order_release);
    // Past the first small pages, huge ones (see stack.h).
    uintptr_t from = b + SMALL_PAGE_BYTES, to = (b + bytes) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    bool huge = from % HUGE_PAGE_BYTES == 0 && to > from &&
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
    a.huge = huge ? from : a.end;
}

void passed_mark() {
    if (g_top > g_end) overflow();
    g_mark = std::min(g_end, g_top + STEP_CELLS);
    ask_pages_ahead();
}

void overflow() {
    g_top -= OVERFLOW_HEADROOM;
    cell::cycle_reset();
    fire(ERR_internal_stack_overflow);
}

void pop(int n) { g_top = n >= g_top - g_bottom ? g_bottom : g_top - n; }

Cell* get_top() { return g_top > g_bottom ? g_top - 1 : g_bottom; }

int top_type() { return type_of(get_top()); }


void keep() { g_top = g_arguments + 1; }

void keep_error_result() {
    Cell* last = get_top();
    if (type_of(last) == TYPE_ERROR) copy_cell(last, g_arguments);
    g_top = g_arguments + 1;
}


}  // namespace zel::stack
