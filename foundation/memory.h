// Memory manager: the tracked heap, OS pages and the series store.
//
// Three layers:
//  - the tracked heap: malloc'd blocks linked into one list that quitting
//    releases at once (tables, scratch buffers, the manager's own arrays);
//  - OS pages (mmap) for the node table, series frames and big series;
//  - the series store: node frames of 10,000 slots and series frames from
//    which buffers are bump-allocated.
//
// A cell never holds a buffer address: it holds a node, a 32-bit id whose
// slot holds the buffer address. The collector may move a buffer at a safe
// point by rewriting that one slot. Node ids never change while in use.
//
// Rule for every caller: any series allocation may run a collection, and
// expanding a series replaces its buffer, whose old one is released at once
// (only under a compaction hold is it left to the collector). Never keep a
// raw pointer into a buffer across either; keep the node and an index, and
// re-derive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/cell.h"

namespace zel {

using Node = uint32_t;  // 0 = no node

// Series buffer flags.
constexpr uint32_t SERIES_UNIT_MASK = 0x0000001F;
constexpr uint32_t SERIES_OWNED = 0x00020000;
constexpr uint32_t SERIES_LIBRARY = 0x00040000;  // a block of the boot image: the library's own code
constexpr uint32_t SERIES_NEGATED = 0x00080000;  // bitset! only
constexpr uint32_t SERIES_FIXED = 0x00100000;
constexpr uint32_t SERIES_NO_SLACK = 0x00200000;  // made at its final size: no slack after the data
// Owned by an object that has a change-handler record: a change to the series
// asks the ownership table for the owner only then (series/ownership.h).
constexpr uint32_t SERIES_WATCHED = 0x00400000;
// What a buffer's ownership is made of: a copy of the buffer has neither.
constexpr uint32_t SERIES_OWNERSHIP = SERIES_OWNED | SERIES_WATCHED;
constexpr uint32_t SERIES_BIG = 0x01000000;
constexpr uint32_t SERIES_ALLOCATED = 0x20000000;
constexpr uint32_t SERIES_IN_USE = 0x80000000;

// The header of a series buffer: 32 bytes, then capacity bytes of data.
// offset and tail are byte offsets from the data start: the units in use
// are [offset, tail).
struct Series {
    uint32_t flags;
    Node node;          // the node that points here; 0 once replaced
    int32_t capacity;   // bytes of data, a multiple of 16
    uint32_t offset;    // first unit in use
    uint32_t tail;      // just after the last unit in use
    uint32_t stamp;     // change stamp (foundation/stamp.h): new whenever the contents may have changed
    uint32_t pad[2];    // never written: the header's size only

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    uint8_t* head() { return data() + offset; }
    uint8_t* tail_ptr() { return data() + tail; }
    uint8_t* end() { return data() + capacity; }
    int unit() const { return int(flags & SERIES_UNIT_MASK); }
    uint32_t used() const { return tail - offset; }
    Cell* cells() { return reinterpret_cast<Cell*>(head()); }
    Cell* cell_tail() { return reinterpret_cast<Cell*>(tail_ptr()); }
};
static_assert(sizeof(Series) == 32, "series header is 32 bytes");

// Largest buffer the store hands out, in bytes.
constexpr int64_t SERIES_MAX_BYTES = 2147483647;

namespace memory {

// The first and last sizeof(T) bytes of n (at least sizeof(T), at most
// twice that) copied by two loads, then two stores: any n in that range.
template <class T>
inline void copy_ends(uint8_t* o, const uint8_t* i, size_t n) {
    T a, b;
    std::memcpy(&a, i, sizeof(T));
    std::memcpy(&b, i + n - sizeof(T), sizeof(T));
    std::memcpy(o, &a, sizeof(T));
    std::memcpy(o + n - sizeof(T), &b, sizeof(T));
}

// Copies n bytes between buffers that may overlap. Up to 16 bytes, the
// length of most words, keys and numbers' text, are copied in place, with
// no call; longer runs go to memmove.
inline void copy_bytes(void* out, const void* in, size_t n) {
    auto* o = static_cast<uint8_t*>(out);
    auto* i = static_cast<const uint8_t*>(in);
    if (n > 16) {
        std::memmove(o, i, n);
    } else if (n >= 8) {
        copy_ends<uint64_t>(o, i, n);
    } else if (n >= 4) {
        copy_ends<uint32_t>(o, i, n);
    } else if (n > 0) {
        // 1 to 3 bytes: the first, the middle and the last (some the same).
        uint8_t a = i[0], b = i[n / 2], c = i[n - 1];
        o[0] = a;
        o[n / 2] = b;
        o[n - 1] = c;
    }
}

// The unit stored at p in a buffer whose units are `unit` bytes wide (1, 2,
// any other width read as 4): in a text buffer, the code point there.
inline uint32_t unit_value(const uint8_t* p, int unit) {
    switch (unit) {
        case 1: return *p;
        case 2: {
            uint16_t u;
            std::memcpy(&u, p, 2);
            return u;
        }
        default: {
            uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
    }
}

// ---- Node table -----------------------------------------------------------

constexpr uint32_t NODE_FRAME_SLOTS = 10000;
constexpr int NODE_SLOT_BITS = 14;  // slot index inside a node id
constexpr uint32_t NODE_SLOT_MASK = (1u << NODE_SLOT_BITS) - 1;
constexpr uint32_t NODE_MAX_FRAMES = (1u << (32 - NODE_SLOT_BITS)) - 1;

union NodeSlot {
    Series* series;   // slot in use
    uintptr_t link;   // free slot: next free slot index + 1, 0 at the end
};

// The slots of every node frame, in one reservation of address space: node
// n's slot is g_node_table[n], frame number f's slots start at
// f << NODE_SLOT_BITS. Finding a buffer from its node is then one load that
// depends on the id, where a table of frames took two in a row. Only the
// pages of the frames made are readable; the rest (the ids past a frame's
// capacity, the frames given back) fault. The table moves when it grows (a
// new frame number past its end): keep no slot's address across making a
// node frame.
extern NodeSlot* g_node_table;
extern uint32_t g_node_table_frames;  // the frame numbers it has room for

struct NodeFrame {
    NodeFrame* next;
    NodeFrame* prev;
    uint32_t capacity;
    // The node id of the first freed slot, 0 when none is freed: a freed
    // slot holds the next one's id as a free link (FREE_LINK), so that taking
    // a node from the list is one load and no arithmetic.
    uint32_t free_head;
    uint32_t used;
    uint32_t created_at;  // collector cycle count when made
    uint32_t previous_used;
    uint32_t history;     // one bit per collection: 1 when used did not change
    uint32_t number;      // frame number inside node ids (ids are (number << 14) | slot)
    // The node id of the first slot never taken, and the id just past the
    // frame's last slot: the slots from `fresh` on were never taken, and
    // their pages are not touched until they are, so a frame costs the
    // memory of the nodes it gave out.
    uint32_t fresh;
    uint32_t fresh_end;
    // The frame's capacity slots, in the node table.
    NodeSlot* slots() const { return g_node_table + (size_t(number) << NODE_SLOT_BITS); }
    bool has_room() const { return free_head != 0 || fresh < fresh_end; }
};

// A freed slot's link: the next freed slot's node id (0 at the end) in the
// low half, all ones in the high half, where no buffer's address has them.
constexpr uintptr_t FREE_LINK = ~uintptr_t(0) << 32;
// Whether a slot's value is a buffer's address: not a free link, nor below
// 64 KB, where no buffer lies (the checking builds mark freed nodes' slots
// with such an address).
inline bool holds_buffer(uintptr_t slot) { return slot >= 0x10000 && slot < FREE_LINK; }

inline Series* series_of(Node n) { return g_node_table[n].series; }
inline void set_node(Node n, Series* s) { g_node_table[n].series = s; }
// Every live node frame, by frame number.
extern NodeFrame* g_frames_by_number[NODE_MAX_FRAMES + 1];
inline NodeFrame* frame_of_node(Node n) { return g_frames_by_number[n >> NODE_SLOT_BITS]; }

// ---- Series frames and the memory record ------------------------------------

struct SeriesFrame {
    SeriesFrame* next;  // sorted by address
    SeriesFrame* prev;
    size_t size;        // area size + header
    uint8_t* heap;      // first free byte (bump pointer)
    uint8_t* tail;      // end of the area
    // What the last sweep found between live buffers, for compaction: the
    // first dead buffer with a live one after it (null when none), the
    // dead bytes from there to the last live buffer, and the first live
    // buffer after that gap (null when none), where compaction's walk
    // starts: the dead run before it is not read again.
    uint8_t* first_gap;
    size_t gap_bytes;
    uint8_t* next_live;
    uint8_t* area() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(SeriesFrame) % 16 == 0, "series frame area stays 16-aligned");

struct BigSeries {  // header of an OS block holding one big buffer
    BigSeries* next;
    BigSeries* prev;
    size_t bytes;   // the buffer's
    size_t mapped;  // the OS block's, its headers included (a pooled block may be larger than its buffer)
    Series* buffer() { return reinterpret_cast<Series*>(this + 1); }
};

struct Record {
    size_t total;  // OS bytes held (the frame pool's included)
    NodeFrame* n_head;
    NodeFrame* n_tail;
    NodeFrame* n_active;
    SeriesFrame* s_head;
    SeriesFrame* s_active;
    SeriesFrame* s_tail;
    uint32_t s_start;  // first series frame size (1 MB)
    uint32_t s_size;   // next series frame size
    uint32_t s_max;    // largest series frame; also the big-series threshold (2 MB)
    BigSeries* b_head;
    BigSeries* b_tail;
    BigSeries* b_pool;  // big blocks no series uses, kept for the next big allocations
};
extern Record g_record;

constexpr uint32_t SERIES_FRAME_FIRST = 1048576;
constexpr uint32_t SERIES_FRAME_MAX = 2097152;
constexpr size_t SERIES_HEADER = sizeof(Series);
constexpr size_t SERIES_SLACK = 16;  // after the data of a buffer that may grow: room for a terminator

// The bytes a buffer takes in its frame, header, data and slack: what a walk
// of the frame steps by. The data is a multiple of 16 bytes, so the next
// header stays 16-aligned with or without the slack.
inline size_t buffer_bytes(const Series* s) {
    return SERIES_HEADER + size_t(s->capacity) + (s->flags & SERIES_NO_SLACK ? 0 : SERIES_SLACK);
}
// The data and slack of a buffer: what poisoning covers once it is dead.
inline size_t data_bytes(const Series* s) { return buffer_bytes(s) - SERIES_HEADER; }
constexpr size_t FRAME_MIN_FREE = 52428;  // prefer a new frame to one with less room

// ---- Tracked heap -----------------------------------------------------------

void* heap_alloc(int64_t size);
void* heap_alloc_zeroed(int64_t size);
void heap_free(void* p);
void* heap_realloc(void* p, int64_t size);
void heap_free_all();
int64_t heap_asked_size(const void* p);
size_t heap_block_count();

// Bytes the tracked heap holds: what was asked for plus each block's header.
int64_t heap_total_bytes();

// ---- OS pages ---------------------------------------------------------------

void* alloc_virtual(size_t size);
void free_virtual(void* p);
// Grows a block of alloc_virtual to hold size bytes, its pages remapped, not
// copied; answers its address, which may have changed, or null when the OS
// refused (the block is then as it was).
void* grow_virtual(void* p, size_t size);

// ---- Series store -----------------------------------------------------------

void init();
void free_all_frames();  // at quit

NodeFrame* new_node_frame(uint32_t capacity);
Node alloc_node();
// Inline: a collection hands back tens of thousands of nodes, one by one.
inline void free_node(NodeFrame* frame, Node node) {
    g_node_table[node].link = FREE_LINK | frame->free_head;
    frame->free_head = node;
    frame->used--;
}
void free_node_frame(NodeFrame* frame);
void release_node_frames();

SeriesFrame* new_series_frame();
void free_series_frame(SeriesFrame* frame);
// The first frame with more than `bytes` free that holds buffers, else the
// first empty one with that room (null when none): an empty frame is taken
// last, so that what a cycle emptied can go back to the system and is not
// kept by a buffer or two made after it.
SeriesFrame* find_series_frame(size_t bytes);

// ---- The frame pool -----------------------------------------------------------
//
// Frames that the collector empties stay mapped, in their lists, for the
// allocations that follow, and so do the blocks of dead big series: a
// program that churns through the same few megabytes reuses pages it has
// already faulted in, where mapping fresh ones after every cycle cost more
// than the allocations themselves. What the pool holds goes back to the
// system only above a high-water mark, the most the heap used at the start
// of any of the last POOL_CYCLES collections (series frames in use, with
// one spare frame; node slots in use; bytes of big series): a heap that shrank
// gives its frames back once it has stayed below the mark for that many
// collections, never at every collection.
constexpr int POOL_CYCLES = 4;
struct Pool {
    uint64_t series_peaks[POOL_CYCLES];  // bytes of the series frames in use at a cycle's start
    uint64_t node_peaks[POOL_CYCLES];    // node slots in use
    uint64_t big_peaks[POOL_CYCLES];     // bytes of the blocks of big series
    int cursor;
    uint64_t returned;  // bytes the pool gave back to the system since start-up
};
extern Pool g_pool;

// At the start of a cycle: what the heap uses now is this cycle's peak.
void pool_note_cycle();
// After a cycle and after compaction: empty series frames above the mark
// go back, from the highest address down.
void pool_trim_series();
// At the end of a cycle: empty node frames above the mark go back, and big
// blocks above it.
void pool_trim_nodes_and_big();
// The high-water marks in force (bytes; node slots).
uint64_t pool_series_mark();
uint64_t pool_node_mark();
uint64_t pool_big_mark();

// Sizes are computed in 64 bits; a buffer above 2,147,483,647 bytes raises
// internal no-memory. A negative count asks for the minimum.
Series* alloc_series_buffer(int64_t count, int unit, uint32_t offset);
Node alloc_series(int64_t count, int unit, uint32_t offset);
// A series made at its final size (a copied part, a split piece): no slack
// after its data, 16 bytes less a series. Growing it gives it a buffer that
// has the slack again.
Node alloc_final_series(int64_t count, int unit);
// The same for a unit of one byte and for cells.
Node alloc_final_bytes(int64_t count);
Node alloc_final_cells(int64_t count);
Node alloc_fixed_series(int64_t count, int unit, uint32_t offset);
Node alloc_cells(int64_t count);
Node alloc_unset_cells(int64_t count);
// The same made at its final size (alloc_final_series): no slack.
Node alloc_final_unset_cells(int64_t count);
Node alloc_bytes(int64_t count);
Node alloc_chars(int64_t count, int unit);
void set_series_flags(Node node, uint32_t bits);

// Counts the times a live node was given another buffer (here, and by
// compaction when it moves buffers, and a string widened in place): a C++
// cache of a buffer address or unit is valid while the count it was taken
// at still holds.
extern uint32_t g_buffer_moves;
// The global context's node while the first value cell of it that
// words/context.h keeps is good, else NO_KEPT: every move clears it, so
// that one compare with a word's context finds a global word's value cell
// at hand (no node is NO_KEPT, not even an unbound word's 0).
constexpr Node NO_KEPT = ~Node(0);
extern Node g_kept_values;
// A buffer moved: every address kept of one before is stale.
inline void count_move() {
    g_buffer_moves++;
    g_kept_values = NO_KEPT;
}

// capacity 0 doubles the current capacity (a zero-capacity buffer becomes
// 16 bytes). The node keeps pointing at the live buffer. Replacing counts as
// a move and leaves the old buffer, out of use, to the caller.
Series* replace_series_buffer(Series* s, int64_t capacity);
// Expanding keeps the content from the old head on, which starts the new
// buffer. The buffer grows where it lies when it can (the last one taken
// from the current frame; a big one, remapped); else a new one replaces it
// and the old one is released at once: a big one unmapped, a fixed one
// freed, one in a frame poisoned and its space given back to the frame when
// it was the frame's last. Either way it counts as a move.
Series* expand_series(Series* s, int64_t capacity);
Series* expand_series_filled(Series* s, int64_t capacity, uint8_t byte);
Node copy_series(Series* s);
Node copy_series_part(Node node, int64_t start, int64_t count);

// A big series takes a pooled block when one fits (not more than twice its
// size), else a new one.
Series* alloc_big_series(size_t bytes);
// Gives the block back to the system at once.
void free_big_series(Series* s);
// Dead big series go to the pool (live ones lose their mark).
void sweep_big_series();

// Advances the tail by n bytes, expanding the buffer when needed; answers
// the byte offset (from the data start) where the n bytes begin.
uint32_t alloc_tail_bytes(Node node, int64_t n);

// ---- Usage statistics (memory_stats.cpp) -------------------------------------

// USAGE_BYTES answers the bytes in use: the node slots in use, the used part
// of every series frame, every big series. USAGE_REPORT appends to the block
// a report and answers 0: a block of rows [free used capacity] per node
// frame, a block of rows [free used total] bytes per series frame (each row
// starting a new line when molded), a block of big series sizes, the total
// bytes held (node and series frames with their headers, big series, the
// tracked heap) and the tracked heap's bytes. No collection runs meanwhile.
enum UsageMode : int { USAGE_BYTES = 1, USAGE_REPORT = 2 };
double usage_stats(Cell* block, int mode);
// The cell becomes an integer! of the byte count, or a float! above
// 2,147,483,647.
Cell* byte_count_at(Cell* cell, double bytes);

// Buffer space the collector freed or vacated: unreadable under
// AddressSanitizer (ZEL_SANITIZE), filled with a pattern in other stress
// builds, left alone otherwise. The allocator makes the space it hands out
// usable again.
#if defined(ZEL_SANITIZE) || defined(ZEL_GC_STRESS)
void poison(void* start, size_t bytes);
void unpoison(void* start, size_t bytes);
#else
inline void poison(void*, size_t) {}
inline void unpoison(void*, size_t) {}
#endif

// Small helpers.
inline int64_t round_up(int64_t value, int64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}
void fill_range(uint8_t* start, uint8_t* end, uint8_t byte);
uint8_t* repeat_pattern(uint8_t* buffer, size_t pattern_size, size_t count);

}  // namespace memory
}  // namespace zel
