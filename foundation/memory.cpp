// Memory manager: tracked heap, OS pages, node frames, series frames and
// buffer allocation.
#include "foundation/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_ASAN 1
#endif
#endif
#ifdef ZEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "foundation/collector.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/stamp.h"

namespace zel::memory {

NodeSlot* g_node_table = nullptr;
uint32_t g_node_table_frames = 0;
NodeFrame* g_frames_by_number[NODE_MAX_FRAMES + 1];
Record g_record;
Pool g_pool;

// The current node frame while there is none: it has no room, so the first
// node taken makes a frame, and taking one need not ask whether there is a
// current frame.
static NodeFrame g_no_node_frame;

namespace {

// ---- Tracked heap -------------------------------------------------------------

// 32 bytes so that the caller's bytes stay 16-aligned.
struct HeapBlock {
    HeapBlock* prev;
    HeapBlock* next;
    int64_t asked;
    int64_t spare;
};
static_assert(sizeof(HeapBlock) == 32);

HeapBlock* g_heap_first = nullptr;
HeapBlock* g_heap_last = nullptr;
size_t g_heap_count = 0;

[[noreturn]] void heap_exhausted() {
    platform::runtime_error(94, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

// Finds the block of p in the list, from the newest: blocks freed soon after
// they are made are the common case.
HeapBlock* find_block(void* p) {
    for (HeapBlock* b = g_heap_last; b; b = b->prev)
        if (b + 1 == p) return b;
    return nullptr;
}

void unlink_block(HeapBlock* b) {
    if (b->prev) b->prev->next = b->next;
    else g_heap_first = b->next;
    if (b->next) b->next->prev = b->prev;
    else g_heap_last = b->prev;
    g_heap_count--;
}

constexpr size_t PAGE = 4096;

// ---- Node frame numbers -------------------------------------------------------

std::vector<uint32_t> g_free_numbers;
uint32_t g_next_number = 1;

// ---- The node table -----------------------------------------------------------

constexpr size_t NODE_FRAME_SPAN = sizeof(NodeSlot) << NODE_SLOT_BITS;  // one frame number's share of the table
constexpr uint32_t NODE_TABLE_FIRST_FRAMES = 64;
constexpr int MAP_RESERVED = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

size_t node_frame_bytes(uint32_t capacity);

// Room for twice the frame numbers: a new reservation (address space only),
// the made frames' pages moved into it, remapped and not copied, and the old
// one given back. The table grows as the frames do, so that a process's
// address space holds what its nodes need, not the most ids could ever
// need (32 GB).
void grow_node_table() {
    size_t frames = g_node_table_frames ? size_t(g_node_table_frames) * 2 : NODE_TABLE_FIRST_FRAMES;
    frames = std::min(frames, size_t(NODE_MAX_FRAMES) + 1);
    if (frames <= g_node_table_frames) fire(ERR_internal_no_memory);
    void* p = ::mmap(nullptr, frames * NODE_FRAME_SPAN, PROT_NONE, MAP_RESERVED, -1, 0);
    if (p == MAP_FAILED) fire(ERR_internal_no_memory);
    auto* table = static_cast<NodeSlot*>(p);
    for (NodeFrame* f = g_record.n_head; f; f = f->next) {
        size_t bytes = node_frame_bytes(f->capacity);
        if (::mremap(f->slots(), bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, table + (f->slots() - g_node_table)) ==
            MAP_FAILED)
            fire(ERR_internal_wrong_mem);
    }
    if (g_node_table && ::munmap(g_node_table, g_node_table_frames * NODE_FRAME_SPAN) != 0)
        fire(ERR_internal_wrong_mem);
    g_node_table = table;
    g_node_table_frames = uint32_t(frames);
}

uint32_t take_frame_number() {
    if (!g_free_numbers.empty()) {
        uint32_t n = g_free_numbers.back();
        g_free_numbers.pop_back();
        return n;
    }
    if (g_next_number >= g_node_table_frames) grow_node_table();
    return g_next_number++;
}

// The bytes of the table that a frame of `capacity` slots makes usable.
size_t node_frame_bytes(uint32_t capacity) {
    return (sizeof(NodeSlot) * capacity + PAGE - 1) & ~(PAGE - 1);
}

// ---- OS blocks ----------------------------------------------------------------

constexpr size_t OS_HEADER = 16;  // the block's size, kept 16-aligned

size_t buffer_bytes_for(int64_t capacity) { return SERIES_HEADER + size_t(capacity) + SERIES_SLACK; }

}  // namespace

// ---- Tracked heap -------------------------------------------------------------

void* heap_alloc(int64_t size) {
    if (size < 0) size = 0;
    if (uint64_t(size) > (uint64_t(1) << 40)) heap_exhausted();
    auto* b = static_cast<HeapBlock*>(std::malloc(sizeof(HeapBlock) + size_t(size)));
    if (!b) heap_exhausted();
    b->prev = g_heap_last;
    b->next = nullptr;
    b->asked = size;
    b->spare = 0;
    if (g_heap_last) g_heap_last->next = b;
    else g_heap_first = b;
    g_heap_last = b;
    g_heap_count++;
    return b + 1;
}

void* heap_alloc_zeroed(int64_t size) {
    void* p = heap_alloc(size);
    std::memset(p, 0, size_t(size < 0 ? 0 : size));
    return p;
}

void heap_free(void* p) {
    if (!p) return;
    HeapBlock* b = find_block(p);
    if (!b) return;  // not ours: ignored
    unlink_block(b);
    std::free(b);
}

void* heap_realloc(void* p, int64_t size) {
    if (!p) return heap_alloc(size);
    if (size == 0) {
        heap_free(p);
        return nullptr;
    }
    if (size < 0) size = 0;
    HeapBlock* b = find_block(p);
    if (!b) return heap_alloc(size);
    if (uint64_t(size) > (uint64_t(1) << 40)) heap_exhausted();
    HeapBlock* prev = b->prev;
    HeapBlock* next = b->next;
    auto* nb = static_cast<HeapBlock*>(std::realloc(b, sizeof(HeapBlock) + size_t(size)));
    if (!nb) heap_exhausted();
    nb->asked = size;
    if (prev) prev->next = nb;
    else g_heap_first = nb;
    if (next) next->prev = nb;
    else g_heap_last = nb;
    return nb + 1;
}

void heap_free_all() {
    HeapBlock* b = g_heap_first;
    while (b) {
        HeapBlock* next = b->next;
        std::free(b);
        b = next;
    }
    g_heap_first = g_heap_last = nullptr;
    g_heap_count = 0;
}

int64_t heap_asked_size(const void* p) {
    HeapBlock* b = find_block(const_cast<void*>(p));
    return b ? b->asked : -1;
}

size_t heap_block_count() { return g_heap_count; }

int64_t heap_total_bytes() {
    int64_t sum = 0;
    for (HeapBlock* b = g_heap_first; b; b = b->next) sum += b->asked + int64_t(sizeof(HeapBlock));
    return sum;
}

// ---- OS pages -----------------------------------------------------------------

// An OS block's size for `size` bytes after its header: whole pages.
static size_t os_block_size(size_t size) {
    size_t rounded = (size + OS_HEADER + PAGE - 1) & ~(PAGE - 1);
    if (rounded < size) fire(ERR_internal_no_memory);
    return rounded;
}

void* alloc_virtual(size_t size) {
    size_t rounded = os_block_size(size);
    void* p = platform::alloc_pages(rounded);
    if (!p) fire(ERR_internal_no_memory);
    *static_cast<size_t*>(p) = rounded;
    g_record.total += rounded;
    return static_cast<uint8_t*>(p) + OS_HEADER;
}

void* grow_virtual(void* p, size_t size) {
    uint8_t* base = static_cast<uint8_t*>(p) - OS_HEADER;
    size_t old = *reinterpret_cast<size_t*>(base);
    size_t rounded = os_block_size(size);
    if (rounded <= old) return p;
    unpoison(base, old);  // the old addresses may be mapped again for anything
    auto* moved = static_cast<uint8_t*>(platform::grow_pages(base, old, rounded));
    if (!moved) return nullptr;
    unpoison(moved, rounded);
    *reinterpret_cast<size_t*>(moved) = rounded;
    g_record.total += rounded - old;
    return moved + OS_HEADER;
}

// The bytes the OS block at p holds, its header's included.
static size_t virtual_size(const void* p) {
    return *reinterpret_cast<const size_t*>(static_cast<const uint8_t*>(p) - OS_HEADER);
}

void free_virtual(void* p) {
    uint8_t* base = static_cast<uint8_t*>(p) - OS_HEADER;
    size_t size = *reinterpret_cast<size_t*>(base);
    unpoison(base, size);  // the pages may be mapped again for anything
    if (!platform::free_pages(base, size)) fire(ERR_internal_wrong_mem);
    g_record.total -= size;
}

// ---- Series store: node frames --------------------------------------------------

void init() {
    std::memset(&g_record, 0, sizeof g_record);
    // A run-time started again has new buffers everywhere: what was kept
    // while no buffer moved (the global values, a Code's cells) is stale.
    count_move();
    g_record.s_start = SERIES_FRAME_FIRST;
    g_record.s_size = SERIES_FRAME_FIRST;
    g_record.s_max = SERIES_FRAME_MAX;
    g_record.n_active = &g_no_node_frame;
    std::memset(&g_pool, 0, sizeof g_pool);
    // No mark until POOL_CYCLES collections have been seen: nothing is
    // given back before then.
    for (int i = 0; i < POOL_CYCLES; i++)
        g_pool.series_peaks[i] = g_pool.node_peaks[i] = UINT64_MAX;
}

NodeFrame* new_node_frame(uint32_t capacity) {
    if (capacity < 1) capacity = 1;
    if (capacity > NODE_SLOT_MASK + 1) capacity = NODE_SLOT_MASK + 1;
    auto* f = static_cast<NodeFrame*>(std::malloc(sizeof(NodeFrame)));
    if (!f) fire(ERR_internal_no_memory);
    uint32_t number = take_frame_number();
    size_t bytes = node_frame_bytes(capacity);
    if (::mprotect(g_node_table + (size_t(number) << NODE_SLOT_BITS), bytes, PROT_READ | PROT_WRITE) != 0) {
        g_free_numbers.push_back(number);
        std::free(f);
        fire(ERR_internal_no_memory);
    }
    g_record.total += bytes;
    f->next = nullptr;
    f->prev = g_record.n_tail;
    f->capacity = capacity;
    f->free_head = 0;
    f->used = 0;
    f->created_at = collector::cycle_count();
    f->previous_used = 0;
    f->history = 0;
    f->number = number;
    f->fresh = number << NODE_SLOT_BITS;
    f->fresh_end = f->fresh + capacity;
    if (g_record.n_tail) g_record.n_tail->next = f;
    else g_record.n_head = f;
    g_record.n_tail = f;
    if (g_record.n_active == &g_no_node_frame) g_record.n_active = f;
    g_frames_by_number[number] = f;
    return f;
}

// Another node frame for alloc_node: the first with a free slot, else a new one.
[[gnu::noinline]] static NodeFrame* switch_node_frame() {
    NodeFrame* f = nullptr;
    for (NodeFrame* g = g_record.n_head; g; g = g->next) {
        if (g->has_room()) {
            f = g;
            break;
        }
    }
    if (!f) f = new_node_frame(NODE_FRAME_SLOTS);
    g_record.n_active = f;
    return f;
}

// A node from frame `f`, which has room: the first freed one, else the
// first never taken; its slot given `s`.
[[gnu::always_inline]] static inline Node take_slot(NodeFrame* f, Series* s) {
    Node node = f->free_head;
    if (node) f->free_head = uint32_t(g_node_table[node].link);
    else node = f->fresh++;
    g_node_table[node].series = s;
    f->used++;
    return node;
}

// A node from the current node frame, its slot given `s` at once: a new
// buffer's node is taken with no second look-up of its slot to set it.
static inline Node take_node(Series* s) {
    NodeFrame* f = g_record.n_active;
    if (!f->has_room()) [[unlikely]]
        f = switch_node_frame();
    return take_slot(f, s);
}

Node alloc_node() { return take_node(nullptr); }

// The frame's pages of the table go back to the system and fault again
// (mapped anew, unreadable, over the old ones); its number is taken again
// before a new one.
void free_node_frame(NodeFrame* f) {
    if (f->prev) f->prev->next = f->next;
    else g_record.n_head = f->next;
    if (f->next) f->next->prev = f->prev;
    else g_record.n_tail = f->prev;
    if (g_record.n_active == f) g_record.n_active = g_record.n_tail ? g_record.n_tail : &g_no_node_frame;
    g_frames_by_number[f->number] = nullptr;
    size_t bytes = node_frame_bytes(f->capacity);
    if (::mmap(f->slots(), bytes, PROT_NONE, MAP_RESERVED | MAP_FIXED, -1, 0) == MAP_FAILED)
        fire(ERR_internal_wrong_mem);
    g_record.total -= bytes;
    g_free_numbers.push_back(f->number);
    std::free(f);
}

// A node frame given back to the system by the pool.
static void return_node_frame(NodeFrame* f) {
    g_pool.returned += node_frame_bytes(f->capacity);
    free_node_frame(f);
}

// Empty frames stay in the pool while the frames held are within the mark
// (the last, emptiest ones go first); the current frame is the first with a
// free slot.
void release_node_frames() {
    uint64_t held = 0;
    for (NodeFrame* f = g_record.n_head; f; f = f->next) {
        f->history = (f->history << 1) | (f->used == f->previous_used ? 1u : 0u);
        f->previous_used = f->used;
        held += f->capacity;
    }
    uint64_t mark = pool_node_mark();
    if (mark != UINT64_MAX) {
        // Nodes freed by a cycle are free at once: the mark needs no spare.
        uint64_t keep = mark;
        for (NodeFrame* f = g_record.n_tail; f && held > keep;) {
            NodeFrame* prev = f->prev;
            if (f->used == 0 && f != g_record.n_head && held - f->capacity >= keep) {
                held -= f->capacity;
                return_node_frame(f);
            }
            f = prev;
        }
    }
    for (NodeFrame* f = g_record.n_head; f; f = f->next) {
        if (f->used < f->capacity) {
            g_record.n_active = f;
            break;
        }
    }
}

// ---- The frame pool ------------------------------------------------------------------

namespace {

uint64_t max_of(const uint64_t (&peaks)[POOL_CYCLES]) {
    uint64_t most = 0;
    for (uint64_t p : peaks) most = std::max(most, p);
    return most;
}

void release_pooled_big(BigSeries* b) {
    g_pool.returned += b->mapped;
    free_virtual(b);
}

}  // namespace

void pool_note_cycle() {
    uint64_t series = 0, nodes = 0, big = 0;
    // Whole frames: what the heap needed, its gaps at the frames' ends included.
    for (SeriesFrame* f = g_record.s_head; f; f = f->next)
        if (f->heap != f->area()) series += uint64_t(f->tail - f->area());
    for (NodeFrame* f = g_record.n_head; f; f = f->next) nodes += f->used;
    for (BigSeries* b = g_record.b_head; b; b = b->next) big += b->mapped;
    int at = g_pool.cursor;
    g_pool.series_peaks[at] = series;
    g_pool.node_peaks[at] = nodes;
    g_pool.big_peaks[at] = big;
    g_pool.cursor = (at + 1) % POOL_CYCLES;
}

uint64_t pool_series_mark() { return max_of(g_pool.series_peaks); }
uint64_t pool_node_mark() { return max_of(g_pool.node_peaks); }
uint64_t pool_big_mark() { return max_of(g_pool.big_peaks); }

void pool_trim_series() {
    uint64_t mark = pool_series_mark();
    if (mark == UINT64_MAX) return;
    uint64_t held = 0;
    for (SeriesFrame* f = g_record.s_head; f; f = f->next) held += uint64_t(f->tail - f->area());
    // One frame more than the mark: the allocation that started a cycle
    // needs room before any compaction has made some.
    uint64_t keep = mark + g_record.s_max;
    for (SeriesFrame* f = g_record.s_tail; f && held > keep;) {
        SeriesFrame* prev = f->prev;
        uint64_t area = uint64_t(f->tail - f->area());
        if (f->heap == f->area() && f != g_record.s_head && held - area >= keep) {
            held -= area;
            g_pool.returned += virtual_size(f);
            free_series_frame(f);
        }
        f = prev;
    }
}

void pool_trim_nodes_and_big() {
    release_node_frames();
    uint64_t mark = pool_big_mark();
    uint64_t held = 0;
    for (BigSeries* b = g_record.b_head; b; b = b->next) held += b->mapped;
    for (BigSeries* b = g_record.b_pool; b; b = b->next) held += b->mapped;
    // The largest pooled blocks go first: they hold the most pages.
    while (held > mark && g_record.b_pool) {
        BigSeries** largest = &g_record.b_pool;
        for (BigSeries** at = &g_record.b_pool; *at; at = &(*at)->next)
            if ((*at)->mapped > (*largest)->mapped) largest = at;
        BigSeries* b = *largest;
        *largest = b->next;
        held -= b->mapped;
        release_pooled_big(b);
    }
}

// ---- Series store: series frames -------------------------------------------------

namespace {

constexpr size_t HUGE_PAGE = 2097152;

// The system is advised to back the whole pages of [start, start + bytes)
// with huge pages, where it has them (else the advice is ignored). Only the
// series frames take it: the argument and frame stacks and the evaluator's
// records stay on small pages, for under load a deep first descent stalled
// while the system compacted memory for huge ones, and their first huge
// page, touched by every script, added 2 MB to each process.
void advise_huge_pages(void* start, size_t bytes) {
    auto from = (reinterpret_cast<uintptr_t>(start) + PAGE - 1) & ~uintptr_t(PAGE - 1);
    auto to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~uintptr_t(PAGE - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// A frame of the largest size in an OS block laid out so that all but its
// first page is one aligned huge page, which the system is advised to use:
// the frame's memory then comes in one fault instead of 512, and a program
// whose heap grows by a few frames takes a few faults where it took
// thousands. Where the system has no huge pages, the advice is ignored.
void* alloc_huge_frame(size_t size) {
    size_t rounded = os_block_size(size);
    if (rounded != HUGE_PAGE + PAGE) return nullptr;
    void* p = ::mmap(nullptr, rounded + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto mapped = reinterpret_cast<uintptr_t>(p);
    uintptr_t huge = (mapped + PAGE + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
    uintptr_t start = huge - PAGE, end = start + rounded;
    if (start > mapped) ::munmap(p, start - mapped);
    if (mapped + rounded + HUGE_PAGE > end) ::munmap(reinterpret_cast<void*>(end), mapped + rounded + HUGE_PAGE - end);
    advise_huge_pages(reinterpret_cast<void*>(huge), HUGE_PAGE);
    *reinterpret_cast<size_t*>(start) = rounded;
    g_record.total += rounded;
    return reinterpret_cast<uint8_t*>(start) + OS_HEADER;
}

}  // namespace

SeriesFrame* new_series_frame() {
    size_t area = g_record.s_size;
    void* block = area == SERIES_FRAME_MAX ? alloc_huge_frame(area + sizeof(SeriesFrame)) : nullptr;
    auto* f = static_cast<SeriesFrame*>(block ? block : alloc_virtual(area + sizeof(SeriesFrame)));
    f->size = area + sizeof(SeriesFrame);
    f->heap = f->area();
    f->tail = f->area() + area;
    f->first_gap = nullptr;
    f->gap_bytes = 0;
    f->next_live = nullptr;
    if (g_record.s_size != g_record.s_max) {
        g_record.s_size *= 2;
        if (g_record.s_size > g_record.s_max) g_record.s_size = g_record.s_max;
    }
    // Insert by address.
    SeriesFrame* before = nullptr;
    SeriesFrame* after = g_record.s_head;
    while (after && after < f) {
        before = after;
        after = after->next;
    }
    f->prev = before;
    f->next = after;
    if (before) before->next = f;
    else g_record.s_head = f;
    if (after) after->prev = f;
    else g_record.s_tail = f;
    if (!g_record.s_active) g_record.s_active = f;
    return f;
}

void free_series_frame(SeriesFrame* f) {
    if (f->prev) f->prev->next = f->next;
    else g_record.s_head = f->next;
    if (f->next) f->next->prev = f->prev;
    else g_record.s_tail = f->prev;
    if (g_record.s_active == f) g_record.s_active = g_record.s_tail;
    free_virtual(f);
}

SeriesFrame* find_series_frame(size_t bytes) {
    SeriesFrame* empty = nullptr;
    for (SeriesFrame* f = g_record.s_head; f; f = f->next) {
        if (size_t(f->tail - f->heap) <= bytes) continue;
        if (f->heap != f->area()) return f;
        if (!empty) empty = f;
    }
    return empty;
}

// ---- Buffers ------------------------------------------------------------------------

// Checked size arithmetic: count x unit in 64 bits, rounded to 16; anything
// past the largest buffer is internal no-memory, never a wrap.
[[gnu::noinline]] static int64_t capacity_checked(int64_t count, int unit) {
    if (count < 0) count = 0;
    if (unit < 1) unit = 1;
    // Both below 2^32, so the product cannot wrap (no division on the way
    // of every allocation).
    if (uint64_t(count) > uint64_t(SERIES_MAX_BYTES) || unsigned(unit) > 0xFFFF) fire(ERR_internal_no_memory);
    int64_t capacity = round_up(count * unit, 16);
    if (capacity > SERIES_MAX_BYTES) fire(ERR_internal_no_memory);
    return capacity;
}

// The common case, fewer than 2^16 units of 1 to 16 bytes, stays far below
// the largest buffer: two tests in line, the checked sum out of it.
inline bool small_units(int64_t count, int unit) { return uint64_t(count) < 65536 && unsigned(unit - 1) < 16; }

[[gnu::always_inline]] static inline int64_t capacity_for(int64_t count, int unit) {
    if (small_units(count, unit)) [[likely]]
        return round_up(count * unit, 16);
    return capacity_checked(count, unit);
}

// Everything of the header but its node, which the caller gives (node_for,
// or 0 for a buffer made to replace another's).
[[gnu::always_inline]] static inline void lay_out_buffer(Series* s, int64_t capacity, int unit, uint32_t offset,
                                                         uint32_t extra, uint32_t stamp) {
    s->flags = uint32_t(unit) | SERIES_IN_USE | SERIES_ALLOCATED | extra;
    s->capacity = int32_t(capacity);
    if (offset > uint32_t(capacity)) offset = uint32_t(capacity);
    s->offset = offset;
    s->tail = offset;
    s->stamp = stamp;
}

static void init_buffer(Series* s, int64_t capacity, int unit, uint32_t offset, uint32_t extra) {
    lay_out_buffer(s, capacity, unit, offset, extra, next_stamp());
}

// `need` bytes from the free end of frame `f`, which has room for them (less
// the slack after the data when `slack` is false), counted as allocated.
[[gnu::always_inline]] static inline Series* carve(SeriesFrame* f, size_t need, bool slack) {
    if (!slack) need -= SERIES_SLACK;
    collector::g_allocated += need;
    auto* s = reinterpret_cast<Series*>(f->heap);
    f->heap += need;
    unpoison(s, need);
    return s;
}

// The smallest pooled block that holds `bytes` and is not more than twice
// as large, taken out of the pool; null when none.
static BigSeries* take_pooled_big(size_t bytes) {
    size_t need = bytes + sizeof(BigSeries) + OS_HEADER;
    BigSeries** best = nullptr;
    for (BigSeries** at = &g_record.b_pool; *at; at = &(*at)->next) {
        size_t size = (*at)->mapped;
        if (size >= need && size / 2 <= need && (!best || size < (*best)->mapped)) best = at;
    }
    if (!best) return nullptr;
    BigSeries* b = *best;
    *best = b->next;
    unpoison(b->buffer(), bytes);
    return b;
}

Series* alloc_big_series(size_t bytes) {
    BigSeries* b = take_pooled_big(bytes);
    if (!b) b = static_cast<BigSeries*>(alloc_virtual(bytes + sizeof(BigSeries)));
    b->next = nullptr;
    b->prev = g_record.b_tail;
    b->bytes = bytes;
    b->mapped = virtual_size(b);
    if (g_record.b_tail) g_record.b_tail->next = b;
    else g_record.b_head = b;
    g_record.b_tail = b;
    return b->buffer();
}

static BigSeries* unlink_big(Series* s) {
    BigSeries* b = reinterpret_cast<BigSeries*>(s) - 1;
    if (b->prev) b->prev->next = b->next;
    else g_record.b_head = b->next;
    if (b->next) b->next->prev = b->prev;
    else g_record.b_tail = b->prev;
    return b;
}

void free_big_series(Series* s) { free_virtual(unlink_big(s)); }

// A dead big series' block waits in the pool, its data unreadable in the
// checking builds; `mapped` says what it can hold for the next one.
static void pool_big_series(Series* s) {
    BigSeries* b = unlink_big(s);
    poison(b->buffer(), b->bytes);
    b->prev = nullptr;
    b->next = g_record.b_pool;
    g_record.b_pool = b;
}

// The block's pages are remapped to the new size; its neighbours in the list
// follow it when it moved.
static Series* grow_big_series(Series* s, size_t bytes) {
    auto* b = static_cast<BigSeries*>(grow_virtual(reinterpret_cast<BigSeries*>(s) - 1, bytes + sizeof(BigSeries)));
    if (!b) return nullptr;
    // A block taken from the pool may hold the growth already, its tail
    // still poisoned from the series that died in it.
    unpoison(b->buffer(), bytes);
    b->bytes = bytes;
    b->mapped = virtual_size(b);
    if (b->prev) b->prev->next = b;
    else g_record.b_head = b;
    if (b->next) b->next->prev = b;
    else g_record.b_tail = b;
    return b->buffer();
}

void sweep_big_series() {
    for (BigSeries* b = g_record.b_head; b;) {
        BigSeries* next = b->next;
        Series* s = b->buffer();
        if (!collector::marked(s->node)) {
            collector::add_pending_node(s->node);
            pool_big_series(s);
        }
        b = next;
    }
}

// What alloc_buffer does when the buffer is big or the current frame has no
// room for it: a cycle first when its debt is due, then a big block, or
// another frame. Out of line, so that the common case stays a few
// instructions with nothing to save.
[[gnu::noinline]] static Series* alloc_buffer_slow(int64_t capacity, int unit, uint32_t offset, bool slack) {
    size_t need = buffer_bytes_for(capacity);
    const bool big = need >= g_record.s_max;
    // A small buffer without slack takes, and owes the collector, that much less.
    collector::g_allocated += big || slack ? need : need - SERIES_SLACK;
    if (big) {
        collector::collect_if_due();
        Series* s = alloc_big_series(need);
        // A big block is whole pages: the slack costs nothing there.
        init_buffer(s, capacity, unit, offset, SERIES_BIG);
        return s;
    }
    SeriesFrame* f = g_record.s_active;
    if (!f || f->heap + need >= f->tail) {
        // A cycle comes first when its debt is due, whatever room the pool
        // still has. Only a frame with room enough to be worth switching
        // to is taken: one with a little room left would be found again
        // and again, and every allocation after it would make a new frame.
        collector::collect_if_due();
        size_t wanted = need > FRAME_MIN_FREE ? need : FRAME_MIN_FREE;
        f = find_series_frame(wanted);
        if (!f) {
            if (need >= g_record.s_size) g_record.s_size = g_record.s_max;
            f = new_series_frame();
        }
        g_record.s_active = f;
    }
    if (!slack) need -= SERIES_SLACK;
    auto* s = reinterpret_cast<Series*>(f->heap);
    f->heap += need;
    unpoison(s, need);
    init_buffer(s, capacity, unit, offset, slack ? 0 : SERIES_NO_SLACK);
    return s;
}

// Under the stress switch, where every allocation may run a collection: at
// the start of each one, before anything is taken.
static inline void stress_point() {
#ifdef ZEL_GC_STRESS
    if (collector::active() && collector::stress_now()) collector::collect_if_active();
#endif
}

// A buffer in a frame (a big one in its own block); `slack` false leaves out
// the slack after the data of a small one. Inline, the common case: a small
// buffer taken from the current frame's free end.
static inline Series* alloc_buffer(int64_t count, int unit, uint32_t offset, bool slack) {
    int64_t capacity = capacity_for(count, unit);
    size_t need = buffer_bytes_for(capacity);
    SeriesFrame* f = g_record.s_active;
    // No frame's area is larger than s_max: a buffer it has room for is
    // never a big one.
    if (f && f->heap + need < f->tail) [[likely]] {
        Series* s = carve(f, need, slack);
        init_buffer(s, capacity, unit, offset, slack ? 0 : SERIES_NO_SLACK);
        return s;
    }
    return alloc_buffer_slow(capacity, unit, offset, slack);
}

Series* alloc_series_buffer(int64_t count, int unit, uint32_t offset) {
    stress_point();
    Series* s = alloc_buffer(count, unit, offset, true);
    s->node = 0;
    return s;
}

// The node of a new buffer, naming it and named by it.
static inline Node node_for(Series* s) {
    Node n = take_node(s);
    s->node = n;
    return n;
}

namespace {

struct Taken {
    Series* s;
    Node node;
    bool done;  // false: nothing taken
};

// The common allocation in one piece: a small buffer from the current
// series frame's free end and a node from the current node frame, each
// found to have room, and the stamp counter not about to wrap, before
// anything is taken. Nothing on the way calls out, so a caller that goes
// the general way only when this takes nothing needs no stack frame on its
// way. The buffer is laid out as alloc_buffer lays it out, and the room
// asked of the frame is the same.
[[gnu::always_inline]] inline Taken take_small(int64_t count, int unit, uint32_t offset, bool slack) {
    if (!small_units(count, unit)) return {nullptr, 0, false};
    int64_t capacity = round_up(count * unit, 16);
    size_t need = buffer_bytes_for(capacity);
    SeriesFrame* f = g_record.s_active;
    NodeFrame* nodes = g_record.n_active;
    uint32_t stamp = g_stamp + 1;
    if (!f || f->heap + need >= f->tail || !nodes->has_room() || stamp == 0) [[unlikely]]
        return {nullptr, 0, false};
    Series* s = carve(f, need, slack);
    g_stamp = stamp;
    Node node = take_slot(nodes, s);
    lay_out_buffer(s, capacity, unit, offset, slack ? 0 : SERIES_NO_SLACK, stamp);
    s->node = node;
    return {s, node, true};
}

// The general way, out of line: any size, a new frame, a collection.
[[gnu::noinline]] Node series_in_general(int64_t count, int unit, uint32_t offset, bool slack) {
    return node_for(alloc_buffer(count, unit, offset, slack));
}

// Inline in each entry, so that a unit the entry fixes is a constant.
[[gnu::always_inline]] inline Node new_series(int64_t count, int unit, uint32_t offset) {
    stress_point();
    if (Taken t = take_small(count, unit, offset, true); t.done) [[likely]]
        return t.node;
    return series_in_general(count, unit, offset, true);
}

}  // namespace

Node alloc_series(int64_t count, int unit, uint32_t offset) { return new_series(count, unit, offset); }

// Inline in each entry, so that a unit the entry fixes is a constant: no
// test of the unit and no multiplication by it on the way.
[[gnu::always_inline]] static inline Node final_series(int64_t count, int unit) {
    stress_point();
    if (Taken t = take_small(count, unit, 0, false); t.done) [[likely]]
        return t.node;
    return series_in_general(count, unit, 0, false);
}

Node alloc_final_series(int64_t count, int unit) { return final_series(count, unit); }
Node alloc_final_bytes(int64_t count) { return final_series(count, 1); }
Node alloc_final_cells(int64_t count) { return final_series(count, int(sizeof(Cell))); }

Node alloc_fixed_series(int64_t count, int unit, uint32_t offset) {
    int64_t capacity = capacity_for(count, unit);
    stress_point();
    auto* s = static_cast<Series*>(heap_alloc(int64_t(buffer_bytes_for(capacity))));
    init_buffer(s, capacity, unit, offset, SERIES_FIXED);
    return node_for(s);
}

Node alloc_cells(int64_t count) { return new_series(count, 16, 0); }

// A new buffer's cells, all unset: the buffer is filled as it comes from the
// allocator, not found again from its node.
static inline void fill_unset(Series* s, uint32_t cells) {
    auto* c = reinterpret_cast<Cell*>(s->data());
    for (uint32_t i = 0; i < cells; i++) cell::set(c + i, TYPE_UNSET);
}

[[gnu::noinline]] static Node unset_cells_in_general(int64_t count, bool slack) {
    Series* s = alloc_buffer(count, 16, 0, slack);
    fill_unset(s, uint32_t(s->capacity) / 16);
    return node_for(s);
}

// A small count takes as many cells (take_small's capacity).
[[gnu::always_inline]] static inline Node unset_cells(int64_t count, bool slack) {
    stress_point();
    Taken t = take_small(count, 16, 0, slack);
    if (!t.done) [[unlikely]]
        return unset_cells_in_general(count, slack);
    fill_unset(t.s, uint32_t(count));
    return t.node;
}

Node alloc_unset_cells(int64_t count) { return unset_cells(count, true); }

Node alloc_final_unset_cells(int64_t count) { return unset_cells(count, false); }

Node alloc_bytes(int64_t count) { return new_series(count == 0 ? 16 : count, 1, 0); }

Node alloc_chars(int64_t count, int unit) {
    if (count == 0) count = 16 / unit;
    return new_series(count, unit, 0);
}

void set_series_flags(Node node, uint32_t bits) { series_of(node)->flags |= bits; }

uint32_t g_buffer_moves = 0;
Node g_kept_values = NO_KEPT;

// Capacity 0 asks for twice the current one, 16 bytes for an empty buffer.
static int64_t asked_capacity(const Series* s, int64_t capacity) {
    return capacity != 0 ? capacity : s->capacity == 0 ? 16 : int64_t(s->capacity) * 2;
}

Series* replace_series_buffer(Series* s, int64_t capacity) {
    capacity = asked_capacity(s, capacity);
    if (capacity < 1) fire(ERR_internal_no_memory);
    int unit = s->unit();
    Node node = s->node;
    Series* fresh = alloc_series_buffer(capacity / unit, unit, 0);
    // The collector does not move buffers inside an allocation, so `s` is
    // still where it was.
    fresh->flags = (s->flags & ~(SERIES_BIG | SERIES_FIXED | SERIES_NO_SLACK)) | (fresh->flags & SERIES_BIG);
    fresh->node = node;
    uint32_t used = s->used();
    if (used > uint32_t(fresh->capacity)) used = uint32_t(fresh->capacity);
    fresh->tail = fresh->offset + used;
    if (node) set_node(node, fresh);
    count_move();
    s->node = 0;
    s->flags &= ~SERIES_IN_USE;
    return fresh;
}

namespace {

// Under a compaction hold C++ code reads buffers where they lie, a replaced
// one too: buffers then neither move in place nor go at once, the collector
// frees what was replaced.
bool buffers_held() { return collector::g_compaction_holds != 0; }

// Whether the buffer is the last one taken from the current frame, whose
// free room starts just after it.
SeriesFrame* top_of_frame(Series* s) {
    SeriesFrame* f = g_record.s_active;
    auto* at = reinterpret_cast<uint8_t*>(s);
    return f && at >= f->area() && f->heap == at + buffer_bytes(s) ? f : nullptr;
}

// Grows the buffer where it lies when it can: one at the top of the current
// frame takes the room after it, a big one has its pages remapped (moved by
// the kernel, not copied). The content is laid out as expand_series lays it
// out. Null when it cannot; under the stress switch buffers always move, so
// that a stale pointer into the old one shows.
Series* grow_in_place(Series* s, int64_t capacity) {
    if (buffers_held() || (s->flags & SERIES_FIXED)) return nullptr;
#ifdef ZEL_GC_STRESS
    if (collector::stress_one_in()) return nullptr;
#endif
    int unit = s->unit();
    int64_t grown = capacity_for(capacity / unit, unit);
    if (grown <= s->capacity) return nullptr;
    // Grown, the buffer has its slack again.
    size_t bytes = buffer_bytes_for(grown), old_bytes = buffer_bytes(s);
    if (s->flags & SERIES_BIG) {
        collector::g_allocated += bytes - old_bytes;
        collector::collect_if_due();
        s = grow_big_series(s, bytes);
        if (!s) return nullptr;
    } else {
        SeriesFrame* f = top_of_frame(s);
        if (!f || bytes >= g_record.s_max || f->heap + (bytes - old_bytes) >= f->tail) return nullptr;
        unpoison(f->heap, bytes - old_bytes);
        f->heap += bytes - old_bytes;
        collector::g_allocated += bytes - old_bytes;
    }
    uint32_t used = s->used();
    if (s->offset) std::memmove(s->data(), s->head(), size_t(s->capacity) - s->offset);
    s->capacity = int32_t(grown);
    s->flags &= ~SERIES_NO_SLACK;
    s->offset = 0;
    s->tail = used;
    if (s->node) set_node(s->node, s);
    count_move();
    return s;
}

// A buffer that a bigger one replaced goes at once: a big one back to the
// OS, a fixed one to the tracked heap, one in a frame is poisoned, and its
// space taken back when it is the frame's last (else compaction takes it).
void release_replaced(Series* s) {
    if (buffers_held()) return;
    if (s->flags & SERIES_BIG) {
        size_t bytes = buffer_bytes(s);
        collector::g_allocated -= std::min<uint64_t>(collector::g_allocated, bytes);
        free_big_series(s);
    } else if (s->flags & SERIES_FIXED) {
        heap_free(s);
    } else if (SeriesFrame* f = top_of_frame(s)) {
        poison(s, buffer_bytes(s));
        f->heap = reinterpret_cast<uint8_t*>(s);
    } else {
        poison(s->data(), data_bytes(s));
    }
}

}  // namespace

Series* expand_series(Series* s, int64_t capacity) {
    capacity = asked_capacity(s, capacity);
    if (Series* grown = grow_in_place(s, capacity)) return grown;
    Series* fresh = replace_series_buffer(s, capacity);
    // Everything from the old head to the end of the old area comes along,
    // as far as the new buffer holds it.
    size_t bytes = size_t(s->capacity) - s->offset;
    if (bytes > size_t(fresh->capacity)) bytes = size_t(fresh->capacity);
    std::memcpy(fresh->data(), s->head(), bytes);
    release_replaced(s);
    return fresh;
}

Series* expand_series_filled(Series* s, int64_t capacity, uint8_t byte) {
    int32_t old_capacity = s->capacity;
    Series* fresh = expand_series(s, capacity);
    if (fresh->capacity > old_capacity)
        std::memset(fresh->data() + old_capacity, byte, size_t(fresh->capacity - old_capacity));
    return fresh;
}

Node copy_series(Series* s) {
    Node source = s->node;
    Node n = alloc_bytes(s->capacity);
    if (source) s = series_of(source);  // a collection may have run
    Series* fresh = series_of(n);
    // Ownership belongs to the buffer and its entry in the ownership table,
    // which the copy has not: a copy flagged owned could never be owned.
    fresh->flags = (s->flags & ~(SERIES_OWNERSHIP | SERIES_BIG | SERIES_FIXED | SERIES_NO_SLACK)) |
                   (fresh->flags & SERIES_BIG);
    fresh->tail = s->used();
    if (s->capacity != 0) std::memcpy(fresh->data(), s->head(), size_t(s->capacity) - s->offset);
    return n;
}

Node copy_series_part(Node node, int64_t start, int64_t count) {
    Series* s = series_of(node);
    int unit = s->unit();
    int64_t total = s->used() / unit;
    if (start < 0) start = 0;
    if (start > total) start = total;
    if (count < 0) count = 0;
    if (count > total - start) count = total - start;
    // The part is made at its final size: no slack.
    Node n = alloc_final_series(count, unit);
    s = series_of(node);
    Series* fresh = series_of(n);
    fresh->flags = (s->flags & ~(SERIES_OWNERSHIP | SERIES_BIG | SERIES_FIXED | SERIES_NO_SLACK)) |
                   (fresh->flags & (SERIES_BIG | SERIES_NO_SLACK));
    std::memcpy(fresh->data(), s->head() + start * unit, size_t(count * unit));
    fresh->tail = uint32_t(count * unit);
    return n;
}

uint32_t alloc_tail_bytes(Node node, int64_t n) {
    Series* s = series_of(node);
    if (n < 0) n = 0;
    if (int64_t(s->tail) + n > s->capacity) {
        int64_t capacity = s->capacity < n ? 2 * n : 2 * int64_t(s->capacity);
        if (capacity < int64_t(s->used()) + n) capacity = int64_t(s->used()) + n;
        s = expand_series(s, capacity);
    }
    uint32_t at = s->tail;
    s->tail += uint32_t(n);
    return at;
}

void free_all_frames() {
    while (g_record.n_head) free_node_frame(g_record.n_head);
    while (g_record.s_head) free_series_frame(g_record.s_head);
    while (g_record.b_head) free_big_series(g_record.b_head->buffer());
    while (BigSeries* b = g_record.b_pool) {
        g_record.b_pool = b->next;
        free_virtual(b);
    }
    g_free_numbers.clear();
    g_next_number = 1;
}

// ---- Poisoning ----------------------------------------------------------------------

#if defined(ZEL_SANITIZE) || defined(ZEL_GC_STRESS)
void poison(void* start, size_t bytes) {
#ifdef ZEL_ASAN
    ASAN_POISON_MEMORY_REGION(start, bytes);
#else
    std::memset(start, 0xDB, bytes);
#endif
}

void unpoison([[maybe_unused]] void* start, [[maybe_unused]] size_t bytes) {
#ifdef ZEL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#endif
}
#endif

// ---- Small helpers ------------------------------------------------------------------

void fill_range(uint8_t* start, uint8_t* end, uint8_t byte) {
    if (end > start) std::memset(start, byte, size_t(end - start));
}

// Fills count x size bytes with copies of the first `size` bytes, doubling
// the copied span each step.
uint8_t* repeat_pattern(uint8_t* buffer, size_t size, size_t count) {
    size_t total = size * count;
    if (total == 0) return buffer;
    size_t done = size;
    while (done < total) {
        size_t k = done < total - done ? done : total - done;
        std::memcpy(buffer + done, buffer, k);
        done += k;
    }
    return buffer + total;
}

}  // namespace zel::memory
