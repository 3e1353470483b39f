// The collector's cycle: marking through an explicit work stack, the roots,
// the sweep of the series frames, and compaction at the safe point; and the
// stress build's checks.
#include "foundation/collector.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "foundation/ext_res.h"
#include "foundation/frames.h"
#include "foundation/hooks.h"
#include "foundation/platform.h"
#include "foundation/stack.h"

namespace zel::collector {

bool g_active = false;
uint32_t g_cycles = 0;
bool g_compact_wanted = false;
int g_compaction_holds = 0;
uint64_t g_allocated = 0;
uint64_t g_pace = MIN_PACE;

namespace {

bool g_collecting = false;
const char* g_marking_from = "";
std::vector<Node> g_pending;

// A registration: the call-back and the name a stress build gives the roots
// it marks.
struct Registered {
    MarkCallback callback;
    const char* name;
};
std::vector<Registered> g_callbacks;
std::vector<Registered> g_settle_callbacks;
std::vector<SweepCallback> g_sweep_callbacks;
// The marks: one bit per node id, beside the buffers rather than in their
// headers. Testing a mark then reads a small dense table, where the header
// was a load through the node table and one more into a buffer, most of
// them out of the caches by the time the next cycle comes; a string or a
// binary is marked without its buffer being read at all, and no live
// buffer's header is written, by the marking or by the sweep. Cleared at the
// start of each cycle; read by the sweep and the sweep callbacks.
std::vector<uint64_t> g_marks;

// Room for every node id the node table has a slot for, every bit clear.
void clear_marks() {
    size_t words = (size_t(memory::g_node_table_frames) << memory::NODE_SLOT_BITS) / 64;
    g_marks.assign(std::max(words, g_marks.size()), 0);
}
inline bool mark_bit(const uint64_t* marks, Node node) { return (marks[node >> 6] >> (node & 63)) & 1; }
inline bool mark_bit(Node node) { return mark_bit(g_marks.data(), node); }
uint64_t g_newly_marked = 0;
Stats g_stats{};

// ---- The work stack ---------------------------------------------------------------------

enum WorkKind : uint32_t { WORK_CELLS, WORK_TABLE };
struct Work {
    Node node;
    WorkKind kind;
};
std::vector<Work> g_work;

void set_collecting(bool on) {
    g_collecting = on;
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

using memory::buffer_bytes;

#ifdef ZEL_GC_STRESS
// A node reached by marking must name a buffer in use that names it back: a
// freed node reached means a value outlived the roots that should have kept
// its series.
[[noreturn]] void dead_node(Node n) {
    std::fprintf(stderr, "collector: node %u, reached from %s, was freed: a missed root\n", n, g_marking_from);
    platform::runtime_error(98, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

Series* live_series(Node n) {
    memory::NodeFrame* frame = memory::frame_of_node(n);
    if (!frame || (n & memory::NODE_SLOT_MASK) >= frame->capacity) dead_node(n);
    uintptr_t slot = frame->slots()[n & memory::NODE_SLOT_MASK].link;
    if (!memory::holds_buffer(slot)) dead_node(n);
    Series* s = reinterpret_cast<Series*>(slot);
    if (s->node != n || !(s->flags & SERIES_IN_USE)) dead_node(n);
    return s;
}

// Freed nodes wait here, their slots pointing at an unmapped address, before
// they can be taken again: a stale node then faults instead of naming
// another series.
constexpr size_t NODE_QUARANTINE = 50000;
constexpr uintptr_t DEAD_SLOT = 0x8;
std::deque<Node> g_node_quarantine;

void free_node(Node n) {
    memory::set_node(n, reinterpret_cast<Series*>(DEAD_SLOT));
    g_node_quarantine.push_back(n);
    while (g_node_quarantine.size() > NODE_QUARANTINE) {
        Node old = g_node_quarantine.front();
        g_node_quarantine.pop_front();
        memory::free_node(memory::frame_of_node(old), old);
    }
}
// The sweep's nodes, handed back as it finds them: the stress build's
// go to quarantine one by one.
struct NodeFreer {
    void free(Node n) { free_node(n); }
    void flush() {}
};
#else
inline Series* live_series(Node n) { return memory::series_of(n); }
inline void free_node(Node n) { memory::free_node(memory::frame_of_node(n), n); }

// The sweep hands back hundreds of thousands of nodes a cycle, and the dead
// buffers lying next to each other mostly have nodes of one frame: that
// frame's free list head and count are kept here, in registers, until a
// node of another frame comes. Written through the frame at each node, they
// made every node wait for the store of the one before.
// The frame is told by its number, the id's high bits, so that a node of
// the same frame as the one before costs no look-up of its frame.
class NodeFreer {
    // Read once: a store to a slot could otherwise be the table's address
    // changing, and the walk would load it again at every node.
    memory::NodeSlot* const table_ = memory::g_node_table;
    memory::NodeFrame* frame_ = nullptr;
    uint32_t number_ = ~0u;  // frame_'s number; no frame has this one
    uint32_t head_ = 0;
    uint32_t freed_ = 0;

public:
    [[gnu::always_inline]] void free(Node n) {
        uint32_t number = n >> memory::NODE_SLOT_BITS;
        if (number != number_) [[unlikely]] {
            flush();
            number_ = number;
            frame_ = memory::g_frames_by_number[number];
            head_ = frame_->free_head;
        }
        table_[n].link = memory::FREE_LINK | head_;
        head_ = n;
        freed_++;
    }
    void flush() {
        if (!frame_) return;
        frame_->free_head = head_;
        frame_->used -= freed_;
        freed_ = 0;
    }
};
#endif

#ifdef ZEL_GC_STRESS
uint32_t g_stress_one_in = 0;
uint64_t g_stress_state = 0;
uint64_t g_stressed_points = 0;

// The switch as the environment gives it ("1", "SEED/N", unset or "0").
void read_stress_switch() {
    const char* text = std::getenv("ZEL_GC_STRESS");
    if (!text || !*text) return set_stress(0, 0);
    char* end = nullptr;
    unsigned long long first = std::strtoull(text, &end, 10);
    if (*end == '/') return set_stress(uint32_t(std::strtoul(end + 1, nullptr, 10)), first);
    set_stress(first ? 1 : 0, 0);
}
#endif

// ---- Marking by type ----------------------------------------------------------------------

// The marking steps every cell takes, inline in the loops that mark cells
// (a cycle takes them for each of the tens of thousands of start-up values).
[[gnu::always_inline]] inline bool set_mark(Node node) {
    if (!node) return false;
#ifdef ZEL_GC_STRESS
    live_series(node);
#endif
    uint64_t& word = g_marks[node >> 6];
    uint64_t bit = uint64_t(1) << (node & 63);
    if (word & bit) return false;
    word |= bit;
    g_newly_marked++;
    return true;
}

// Out of line, these two: pushing is rarer than testing a mark, and inlined
// at every call site they would give the checking builds a large frame to
// clear at each call of mark_cell. The node's slot is fetched on the way:
// drain reads it a few blocks later.
[[gnu::noinline]] void push_cells(Node node) {
    __builtin_prefetch(&memory::g_node_table[node]);
    g_work.push_back({node, WORK_CELLS});
}

[[gnu::always_inline]] inline void mark_cells_of(Node node) {
    if (set_mark(node)) push_cells(node);
}

void mark_cell(const Cell* c) {
    switch (type_of(c)) {
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH:
        case TYPE_GET_PATH:
            mark_cells_of(c->data2);
            break;
        case TYPE_SYMBOL:
            set_mark(c->data3);
            set_mark(c->data2);
            break;
        case TYPE_CONTEXT:
            mark_table(c->data1);
            if (!(c->header & FLAG_CTX_ON_STACK)) mark_cells_of(c->data2);
            break;
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD: case TYPE_REFINEMENT:
        case TYPE_ISSUE:
            // A context is the node of its two cells: marking it as a block
            // reaches the word table, the values and the owner.
            mark_cells_of(c->data1);
            break;
        case TYPE_OP: {
            int wrapped = int(header::OP_WRAPPED.get(c));
            if (wrapped == TYPE_FUNCTION || wrapped == TYPE_ROUTINE) mark_cells_of(c->data1);
            mark_cells_of(c->data2);
            mark_cells_of(c->data3);
            break;
        }
        case TYPE_NATIVE: case TYPE_ACTION:
            mark_cells_of(c->data2);
            mark_cells_of(c->data3);
            break;
        case TYPE_FUNCTION: case TYPE_ROUTINE:
            mark_cells_of(c->data1);
            mark_cells_of(c->data2);
            mark_cells_of(c->data3);
            break;
        case TYPE_BITSET: case TYPE_VECTOR: case TYPE_BINARY:
            set_mark(c->data2);
            break;
        case TYPE_OBJECT: case TYPE_ERROR: case TYPE_PORT:
            mark_cells_of(c->data1);
            mark_cells_of(c->data3);  // the change-handler record
            break;
        case TYPE_HASH: case TYPE_MAP:
            mark_cells_of(c->data2);
            mark_table(c->data3);
            break;
        case TYPE_HANDLE:
            if (int32_t(c->data3) >= 0) ext_res::mark(int32_t(c->data3), nullptr);
            break;
        case TYPE_IMAGE:
            if (c->data2) {
                set_mark(c->data2);
                g_image_mark(c->data2);
            }
            break;
        case TYPE_EVENT:
            if ((c->header & FLAG_EVENT_BLOCK) && c->data2) mark_cells_of(c->data2);
            break;
        default:
            // Every string type: the fourth word is the conversion buffer of
            // the text.
            if (types::any_string(type_of(c))) {
                set_mark(c->data2);
                set_mark(c->data3);
            }
            break;
    }
}

// The types whose cells reach something to mark (those mark_cell acts on):
// cells of the others (integers, floats, chars, none ...) are passed over
// without a call, which is most of the cost of marking a block of numbers.
constexpr uint64_t type_bit(int type) { return uint64_t(1) << type; }
constexpr uint64_t string_type_bits() {
    uint64_t bits = 0;
    for (int t = 1; t <= TYPE_LAST; t++)
        if (types::any_string(t)) bits |= type_bit(t);
    return bits;
}
constexpr uint64_t REFERRING_TYPES =
    string_type_bits() | type_bit(TYPE_BLOCK) | type_bit(TYPE_PAREN) | type_bit(TYPE_PATH) |
    type_bit(TYPE_LIT_PATH) | type_bit(TYPE_SET_PATH) | type_bit(TYPE_GET_PATH) | type_bit(TYPE_SYMBOL) |
    type_bit(TYPE_CONTEXT) | type_bit(TYPE_WORD) | type_bit(TYPE_SET_WORD) | type_bit(TYPE_LIT_WORD) |
    type_bit(TYPE_GET_WORD) | type_bit(TYPE_REFINEMENT) | type_bit(TYPE_ISSUE) | type_bit(TYPE_OP) |
    type_bit(TYPE_NATIVE) | type_bit(TYPE_ACTION) | type_bit(TYPE_FUNCTION) | type_bit(TYPE_ROUTINE) |
    type_bit(TYPE_BITSET) | type_bit(TYPE_VECTOR) | type_bit(TYPE_BINARY) | type_bit(TYPE_OBJECT) |
    type_bit(TYPE_ERROR) | type_bit(TYPE_PORT) | type_bit(TYPE_HASH) | type_bit(TYPE_MAP) | type_bit(TYPE_HANDLE) |
    type_bit(TYPE_IMAGE) | type_bit(TYPE_EVENT);
static_assert(TYPE_LAST < 64, "a type's bit fits the mask");

inline bool refers(const Cell* c) {
    unsigned type = unsigned(type_of(c));
    return type < 64 && ((REFERRING_TYPES >> type) & 1);
}

// The word types, whose cells reach their context only (mark_cell).
static_assert(TYPE_ISSUE - TYPE_WORD == 5 && types::any_word(TYPE_WORD) && types::any_word(TYPE_ISSUE),
              "the word types are contiguous");
inline bool is_word(const Cell* c) { return unsigned(type_of(c) - TYPE_WORD) <= unsigned(TYPE_ISSUE - TYPE_WORD); }

// The block and string types, which mark_cell marks as drain does here.
constexpr uint64_t BLOCK_TYPES = type_bit(TYPE_BLOCK) | type_bit(TYPE_PAREN) | type_bit(TYPE_PATH) |
                                 type_bit(TYPE_LIT_PATH) | type_bit(TYPE_SET_PATH) | type_bit(TYPE_GET_PATH);
constexpr uint64_t STRING_TYPES = string_type_bits();
// Only for a cell that refers(): its type is below 64.
inline bool has_type_in(const Cell* c, uint64_t types) { return (types >> unsigned(type_of(c))) & 1; }

// The blocks to scan pass through two short queues on their way from the
// work stack: in the first their node slots are on their way to the cache
// (push_cells asked for them), in the second their headers and first cells.
// Each load a block's scan waits for was asked for AHEAD blocks earlier:
// the start-up heap is tens of thousands of small blocks (contexts, the
// functions' blocks) spread over megabytes that the allocations since the
// last cycle have pushed out of the caches, and waiting for them one after
// another was most of the cost of marking.
constexpr unsigned AHEAD = 8;
struct Queue {
    uintptr_t items[AHEAD];
    unsigned first = 0, count = 0;
    bool full() const { return count == AHEAD; }
    bool empty() const { return count == 0; }
    void put(uintptr_t item) { items[(first + count++) % AHEAD] = item; }
    uintptr_t take() {
        uintptr_t item = items[first];
        first = (first + 1) % AHEAD;
        count--;
        return item;
    }
};

inline void scan_cells(Series* s);

void drain() {
    Queue nodes, buffers;
    for (;;) {
        while (!nodes.full() && !g_work.empty()) {
            Work w = g_work.back();
            g_work.pop_back();
            if (w.kind == WORK_TABLE) {
                g_table_mark(w.node);
                continue;
            }
            nodes.put(w.node);
        }
        while (!buffers.full() && !nodes.empty()) {
            Series* s = memory::series_of(Node(nodes.take()));
            __builtin_prefetch(s);
            __builtin_prefetch(reinterpret_cast<uint8_t*>(s) + 64);
            buffers.put(reinterpret_cast<uintptr_t>(s));
        }
        if (buffers.empty()) return;
        scan_cells(reinterpret_cast<Series*>(buffers.take()));
    }
}

// Marks what the block's cells reach (a buffer of another unit reaches nothing).
inline void scan_cells(Series* s) {
    if (s->unit() != int(sizeof(Cell))) return;
    // Most cells of code are words, and the words of a block are mostly
    // bound to the same one or two contexts: a word bound where the one
    // before it was has nothing left to mark.
    Node context = 0;
    for (const Cell *c = s->cells(), *end = s->cell_tail(); c < end; c++) {
        if (!refers(c)) continue;
        if (is_word(c)) {
            // A word reaches its context only: marked here, without
            // mark_cell's call and switch.
            if (c->data1 == context) continue;
            context = c->data1;
            mark_cells_of(context);
            continue;
        }
        // Blocks and strings are most of the rest: marked here too.
        if (has_type_in(c, BLOCK_TYPES)) {
            mark_cells_of(c->data2);
            continue;
        }
        if (has_type_in(c, STRING_TYPES)) {
            set_mark(c->data2);
            set_mark(c->data3);
            continue;
        }
        mark_cell(c);
    }
}

// ---- The roots ------------------------------------------------------------------------------

void mark_argument_stack() {
    mark_node(stack::g_arguments_node);
    if (stack::bottom()) mark_values(stack::bottom(), stack::top());
}

void mark_guards() {
    for (const gc::root* r = gc::root::top(); r; r = r->previous()) {
        // A guard of no cells (a call's argument list that is empty) holds
        // nothing; only a node guard names a node.
        if (r->node()) mark_any(*r->node());
        else if (r->cells()) mark_values(r->cells(), r->cells() + r->count());
    }
}

void mark_call_frames() { frames::mark_frames({mark_block, mark_context}); }

// The foundation's roots, then what the modules above registered, each
// followed by its marking: a stress build names the group, or the
// registration, through which a freed node was reached.
const struct {
    const char* name;
    void (*mark)();
} ROOTS[] = {
    {"the argument stack", mark_argument_stack},
    {"the call frames", mark_call_frames},
    {"a gc::root guard", mark_guards},
};

void mark_registered(const std::vector<Registered>& callbacks) {
    for (size_t i = 0; i < callbacks.size(); i++) {
        if (!callbacks[i].callback) continue;
        g_marking_from = callbacks[i].name;
        callbacks[i].callback();
        drain();
    }
}

void mark_roots() {
    for (const auto& root : ROOTS) {
        g_marking_from = root.name;
        root.mark();
        drain();
    }
    mark_registered(g_callbacks);
}

// What keeps its entries only while what they name is reached otherwise
// (the ownership table) is marked once the roots are, again until a round
// marks nothing new: keeping one entry may show that another is reached.
void settle() {
    if (g_settle_callbacks.empty()) return;
    uint64_t before;
    do {
        before = g_newly_marked;
        mark_registered(g_settle_callbacks);
    } while (g_newly_marked != before);
}

// ---- Sweeping -----------------------------------------------------------------------------

// Dead buffers of the frames hand their nodes on, and each run of them
// between live ones becomes one dead buffer (merge_dead). The dead end of a
// frame, after its last live buffer, is free again at once: nothing moves
// for that, so it needs no safe point, and a frame that short-lived series
// filled is used again before any new one is mapped (not under a
// compaction hold, whose C++ callers may still read a buffer they
// replaced). Each frame keeps where its first gap between live buffers lies
// and how many dead bytes follow it, so that compaction starts there and
// passes over frames with none. Answers whether any frame has such a gap.
constexpr size_t SWEEP_AHEAD = 2048;

// A frame holding buffers whose live bytes take under an eighth of it:
// worth emptying into another frame with room, so that it can go back to
// the pool.
constexpr size_t SPARSE_SHARE = 8;
bool sparse(memory::SeriesFrame* f, size_t live) {
    return f->heap != f->area() && live * SPARSE_SHARE < size_t(f->tail - f->area());
}

// A run of dead buffers, from `run` to `end`, becomes one dead buffer: only
// its first header is written, the others are left as they lie (a dead
// buffer's header need not say it is dead when no walk reads it again), so
// the sweep dirties a line per run instead of one per dead buffer, and the
// next walks step over the run at once. Its data is poisoned, the headers
// inside the run with it.
void merge_dead(uint8_t* run, uint8_t* end) {
    auto* s = reinterpret_cast<Series*>(run);
    s->flags = SERIES_NO_SLACK;
    s->node = 0;
    s->capacity = int32_t(size_t(end - run) - memory::SERIES_HEADER);
    memory::poison(s->data(), size_t(s->capacity));
}

// Walks a run of dead buffers from `at`, the first of them, and answers the
// first live buffer after it, or `end`. Each dead one's node goes back at
// once: nothing after the sweep reads it. Most buffers the sweep meets are
// in such runs (the short-lived ones made since the last cycle), so this
// loop does no more than their step needs.
[[gnu::always_inline]] inline uint8_t* free_dead_run(uint8_t* at, uint8_t* end, const uint64_t* marks,
                                                     NodeFreer& nodes) {
    do {
        // Each step's address comes from the header before, a chain the
        // hardware does not run ahead of: most headers since the last
        // cycle are out of the caches, and waiting for them was most of
        // the sweep's time. The buffers lie one after another, so the
        // lines some way ahead are the ones the walk reads next.
        __builtin_prefetch(at + SWEEP_AHEAD);
        __builtin_prefetch(at + SWEEP_AHEAD + 64);
        auto* s = reinterpret_cast<Series*>(at);
        // Its size is read before its node is freed, whose store the
        // compiler cannot tell from a store to the header.
        size_t bytes = buffer_bytes(s);
        if (s->flags & SERIES_IN_USE) {
            Node n = s->node;
            if (mark_bit(marks, n)) break;
            if (n) nodes.free(n);
        }
        at += bytes;
    } while (at < end);
    return at;
}

bool sweep_frames(uint64_t& live) {
    bool dead = false;
    NodeFreer nodes;
    // Read once, for the same reason as the freer's table.
    const uint64_t* marks = g_marks.data();
    for (memory::SeriesFrame* f = memory::g_record.s_head; f; f = f->next) {
        uint8_t* live_end = f->area();
        uint8_t* first_dead = nullptr;
        uint8_t* next_live = nullptr;  // the first live buffer after it
        uint8_t* run = nullptr;  // the start of the dead run the walk is in
        size_t live_after = 0;  // live bytes after the first dead buffer
        uint8_t* const end = f->heap;
        for (uint8_t* at = f->area(); at < end;) {
            __builtin_prefetch(at + SWEEP_AHEAD);
            __builtin_prefetch(at + SWEEP_AHEAD + 64);
            auto* s = reinterpret_cast<Series*>(at);
            if ((s->flags & SERIES_IN_USE) && mark_bit(marks, s->node)) {
                size_t bytes = buffer_bytes(s);
                at += bytes;
                live += bytes;
                if (first_dead) {
                    if (!live_after) next_live = reinterpret_cast<uint8_t*>(s);
                    live_after += bytes;
                }
                live_end = at;
                continue;
            }
            // A run of dead buffers, up to the next live one or the frame's
            // end, becomes one dead buffer when a live one ends it (the
            // walk has read its first header already: it is read again).
            run = at;
            if (!first_dead) first_dead = at;
            at = free_dead_run(at, end, marks, nodes);
            if (at < end) merge_dead(run, at);
        }
        uint8_t* span_end = live_end;
        if (live_end != f->heap) {
            if (g_compaction_holds) {
                span_end = f->heap;  // the dead end waits for compaction too
                merge_dead(run, f->heap);
            } else {
                memory::poison(live_end, size_t(f->heap - live_end));
                f->heap = live_end;
            }
        }
        if (first_dead && first_dead < span_end) {
            f->first_gap = first_dead;
            f->gap_bytes = size_t(span_end - first_dead) - live_after;
            f->next_live = next_live;
            dead = true;
        } else {
            f->first_gap = nullptr;
            f->gap_bytes = 0;
            f->next_live = nullptr;
            // No gap, but a few live buffers at its start hold the frame:
            // compaction moves them elsewhere when it can.
            if (sparse(f, size_t(f->heap - f->area()))) dead = true;
        }
    }
    nodes.flush();
    return dead;
}

// ---- Compaction ------------------------------------------------------------------------------

void move_buffer(uint8_t* to, uint8_t* from, size_t bytes) {
    memory::unpoison(to, bytes);
    std::memmove(to, from, bytes);
    auto* s = reinterpret_cast<Series*>(to);
    memory::set_node(s->node, s);
}

// The current frame after compaction: the one the allocator would switch
// to, with room enough, else the last.
void choose_current_frame() {
    memory::SeriesFrame* f = memory::find_series_frame(memory::FRAME_MIN_FREE - 1);
    memory::g_record.s_active = f ? f : memory::g_record.s_tail;
}

// Slides the live buffers of a frame down over its gaps, from the first
// one the sweep found; the vacated end is poisoned. The walk starts at the
// first buffer live after that gap: those between were dead at the sweep
// and stay dead (nothing is made inside a frame's used part), and a frame
// left with a live buffer or two at the end of a long dead run (short-lived
// objects) is not read through again. Buffers that died since the sweep
// are passed over when they lie after that gap, else left for the next one.
bool slide_down(memory::SeriesFrame* f) {
    bool moved = false;
    uint8_t* write = f->first_gap;
    uint8_t* end = f->heap;
    for (uint8_t* at = f->next_live ? f->next_live : write; at < end;) {
        auto* s = reinterpret_cast<Series*>(at);
        size_t bytes = buffer_bytes(s);
        if (s->flags & SERIES_IN_USE) {
            move_buffer(write, at, bytes);
            write += bytes;
            moved = true;
        }
        at += bytes;
    }
    memory::poison(write, size_t(end - write));
    f->heap = write;
    return moved;
}

// Every live buffer of the frame goes to the free end of another, which has
// room for them all: the frame is left empty, for the pool to keep or give
// back. The dead run the sweep found after the frame's first gap is not
// read (as in slide_down).
bool empty_into(memory::SeriesFrame* f, memory::SeriesFrame* to) {
    bool moved = false;
    uint8_t* gap = f->first_gap ? f->first_gap : f->heap;
    uint8_t* after_gap = f->next_live ? f->next_live : gap;
    for (uint8_t* at = f->area(); at < f->heap;) {
        if (at == gap && (at = after_gap) >= f->heap) break;
        auto* s = reinterpret_cast<Series*>(at);
        size_t bytes = buffer_bytes(s);
        if (s->flags & SERIES_IN_USE) {
            move_buffer(to->heap, at, bytes);
            to->heap += bytes;
            moved = true;
        }
        at += bytes;
    }
    memory::poison(f->area(), size_t(f->heap - f->area()));
    f->heap = f->area();
    return moved;
}

// Whether the frame holds buffers and has room for `bytes` more: a frame
// emptied is not filled again, it goes to the pool.
bool holds_room(memory::SeriesFrame* f, size_t bytes) {
    return f && f->heap != f->area() && f->heap + bytes < f->tail;
}

// The frame's live bytes, or more: the dead bytes the sweep counted after
// its first gap stay dead, and what lies above them (made or grown since)
// is counted live.
size_t live_bytes(memory::SeriesFrame* f) {
    size_t used = size_t(f->heap - f->area());
    if (!f->first_gap) return used;
    return used - std::min(f->gap_bytes, size_t(f->heap - f->first_gap));
}

// Another frame that holds buffers, not sparse itself, and has room for
// `bytes` more (null when none): where a sparse frame's content goes. A
// sparse frame would pass it on again at the next cycle, and the frame the
// allocator fills with garbage, sparse after the sweep, again and again.
memory::SeriesFrame* frame_with_room(const memory::SeriesFrame* f, size_t bytes) {
    for (memory::SeriesFrame* g = memory::g_record.s_head; g; g = g->next)
        if (g != f && holds_room(g, bytes) && !sparse(g, live_bytes(g))) return g;
    return nullptr;
}

// Compaction walks only the frames the sweep found gaps in, and the sparse
// ones. A frame whose whole content fits the free end of the frame before
// it, which holds buffers, goes there; a sparse frame, whose live bytes
// take under an eighth of it, goes to frame_with_room's (a few live buffers
// at a frame's start, with no gap before them, would otherwise keep the
// whole frame from the pool until they die); otherwise its buffers slide
// down from its first gap, unless its gaps are small against the live bytes
// that would move (under an eighth of them: the space is not worth the
// copying, and the next sweep weighs them again). Other frames, the
// start-up heap's among them, are not read at all.
constexpr size_t SLIDE_WORTH = 8;
bool gaps_worth_closing(memory::SeriesFrame* f, size_t gaps) {
    return gaps * SLIDE_WORTH >= size_t(f->heap - f->first_gap) - gaps;
}

bool slide_frames() {
    bool moved = false;
    for (memory::SeriesFrame* f = memory::g_record.s_head; f; f = f->next) {
        size_t used = size_t(f->heap - f->area());
        if (!used) continue;
        size_t live = live_bytes(f);
        bool thin = sparse(f, live);
        if (!f->first_gap && !thin) continue;
        memory::SeriesFrame* previous = f->prev;
        memory::SeriesFrame* other = nullptr;
        if (holds_room(previous, used)) moved |= empty_into(f, previous);
        else if (thin && (other = frame_with_room(f, live))) moved |= empty_into(f, other);
        else if (f->first_gap && gaps_worth_closing(f, used - live)) moved |= slide_down(f);
        f->first_gap = nullptr;
        f->gap_bytes = 0;
        f->next_live = nullptr;
    }
    return moved;
}

#ifdef ZEL_GC_STRESS
// Frames vacated by an evacuation stay mapped but unreadable for a while, so
// that a stale buffer pointer faults at once.
constexpr size_t FRAME_QUARANTINE = 4;
std::deque<memory::SeriesFrame*> g_frame_quarantine;

uint8_t* os_block_of(memory::SeriesFrame* f) { return reinterpret_cast<uint8_t*>(f) - 16; }

void release_quarantined(memory::SeriesFrame* f) {
    uint8_t* base = os_block_of(f);
    // The size word is the first of the block: readable again first.
    mprotect(base, 4096, PROT_READ | PROT_WRITE);
    mprotect(base, *reinterpret_cast<size_t*>(base), PROT_READ | PROT_WRITE);
    memory::free_virtual(f);
}

void quarantine_frame(memory::SeriesFrame* f) {
    uint8_t* base = os_block_of(f);
    size_t size = *reinterpret_cast<size_t*>(base);
    memory::unpoison(base, size);
    mprotect(base, size, PROT_NONE);
    g_frame_quarantine.push_back(f);
    while (g_frame_quarantine.size() > FRAME_QUARANTINE) {
        release_quarantined(g_frame_quarantine.front());
        g_frame_quarantine.pop_front();
    }
}

uint8_t* take_room(size_t bytes) {
    memory::SeriesFrame* f = memory::g_record.s_active;
    if (!f || f->heap + bytes >= f->tail) {
        if (bytes >= memory::g_record.s_size) memory::g_record.s_size = memory::g_record.s_max;
        f = memory::new_series_frame();
        memory::g_record.s_active = f;
    }
    uint8_t* at = f->heap;
    f->heap += bytes;
    return at;
}

// Every live buffer moves to fresh frames; the old frames go to quarantine.
bool evacuate_frames() {
    memory::SeriesFrame* old = memory::g_record.s_head;
    memory::g_record.s_head = memory::g_record.s_tail = memory::g_record.s_active = nullptr;
    while (old) {
        memory::SeriesFrame* next = old->next;
        for (uint8_t* at = old->area(); at < old->heap;) {
            auto* s = reinterpret_cast<Series*>(at);
            size_t bytes = buffer_bytes(s);
            if (s->flags & SERIES_IN_USE) move_buffer(take_room(bytes), at, bytes);
            at += bytes;
        }
        quarantine_frame(old);
        old = next;
    }
    if (!memory::g_record.s_head) memory::new_series_frame();
    return true;
}
#endif

}  // namespace

// ---- Marking entry points ----------------------------------------------------------------------

bool mark_node(Node node) {
    // Room for the node outside a cycle too (a test marking by hand); a
    // cycle makes room for every node at its start.
    if (size_t(node >> 6) >= g_marks.size()) [[unlikely]]
        g_marks.resize((size_t(memory::g_node_table_frames) << memory::NODE_SLOT_BITS) / 64, 0);
    return set_mark(node);
}

void mark_block(Node node) { mark_cells_of(node); }

void mark_context(Node context) { mark_block(context); }

void mark_table(Node table) {
    if (mark_node(table)) g_work.push_back({table, WORK_TABLE});
}

void mark_values(const Cell* first, const Cell* end) {
    for (const Cell* c = first; c < end; c++)
        if (refers(c)) mark_cell(c);
}

void mark_any(Node node) {
    // drain passes over the buffers of other units.
    if (mark_node(node)) push_cells(node);
}

bool marked(Node node) { return node && size_t(node >> 6) < g_marks.size() && mark_bit(node); }

void add_mark_callback(MarkCallback callback, const char* name) {
    for (Registered& r : g_callbacks) {
        if (!r.callback) {
            r = {callback, name};
            return;
        }
    }
    g_callbacks.push_back({callback, name});
}

void remove_mark_callback(MarkCallback callback) {
    auto it = std::find_if(g_callbacks.begin(), g_callbacks.end(),
                           [callback](const Registered& r) { return r.callback == callback; });
    if (it != g_callbacks.end()) it->callback = nullptr;
}

void add_settle_callback(MarkCallback callback, const char* name) { g_settle_callbacks.push_back({callback, name}); }

void add_sweep_callback(SweepCallback callback) { g_sweep_callbacks.push_back(callback); }

// ---- The cycle -------------------------------------------------------------------------------------

#ifdef ZEL_GC_STRESS
void set_stress(uint32_t one_in, uint64_t seed) {
    g_stress_one_in = one_in;
    // Never zero: xorshift would stay there.
    g_stress_state = seed * 0x9E3779B97F4A7C15ull + 1;
    g_stressed_points = 0;
}

uint32_t stress_one_in() { return g_stress_one_in; }

PauseStress::PauseStress() : saved_(g_stress_one_in) { g_stress_one_in = 0; }
PauseStress::~PauseStress() { g_stress_one_in = saved_; }

bool stress_now() {
    if (g_stress_one_in <= 1) return g_stress_one_in == 1;
    g_stress_state ^= g_stress_state << 13;
    g_stress_state ^= g_stress_state >> 7;
    g_stress_state ^= g_stress_state << 17;
    if (g_stress_state % g_stress_one_in != 0) return false;
    // Every stressed point re-marks and moves the whole heap, so a long
    // program would pay for it tens of thousands of times. After each
    // STRESS_DENSE stressed points the share halves: the start of every
    // program is stressed as densely as asked, its whole run still draws
    // points throughout, and the cost grows with the log of its length.
    if (++g_stressed_points % STRESS_DENSE == 0 && g_stress_one_in < (1u << 30)) g_stress_one_in *= 2;
    return true;
}
#endif

void init() {
#ifdef ZEL_GC_STRESS
    read_stress_switch();
#endif
    g_cycles = 0;
    g_allocated = 0;
    g_pace = MIN_PACE;
    g_stats = Stats{};
}

void shutdown() {
    // Off until the next start-up's boot environment turns it on: the init
    // of a run-time started again allocates before its roots exist.
    g_active = false;
    g_pending.clear();
    g_callbacks.clear();
    g_settle_callbacks.clear();
    g_sweep_callbacks.clear();
    g_marks.clear();
    g_marks.shrink_to_fit();
    g_work.clear();
    g_compact_wanted = false;
#ifdef ZEL_GC_STRESS
    g_node_quarantine.clear();
    while (!g_frame_quarantine.empty()) {
        release_quarantined(g_frame_quarantine.front());
        g_frame_quarantine.pop_front();
    }
#endif
}

uint64_t pace_for(uint64_t live) {
    uint64_t pace = live <= PACE_BLEND ? live : PACE_BLEND / 2 + live / 2;
    return std::max(MIN_PACE, pace + std::min(live, PACE_HEADROOM));
}

void collect_if_active() {
    if (g_active && !g_collecting) do_cycle();
}

void do_cycle() {
    if (g_collecting) return;
    auto start = std::chrono::steady_clock::now();
    set_collecting(true);
    memory::pool_note_cycle();
    clear_marks();
    mark_roots();
    settle();
    ext_res::sweep();
    for (SweepCallback sweep : g_sweep_callbacks) sweep();
    uint64_t live = 0;
    if (sweep_frames(live)) g_compact_wanted = true;
    memory::sweep_big_series();
    for (memory::BigSeries* b = memory::g_record.b_head; b; b = b->next) live += b->bytes;
    g_allocated = 0;
    g_pace = pace_for(live);
    flush_pending_nodes();
    memory::pool_trim_nodes_and_big();
    // Frames the sweep emptied need no compaction to go back.
    memory::pool_trim_series();
    g_cycles++;
    g_stats.cycles = g_cycles;
    double spent = elapsed_ms(start);
    g_stats.longest_cycle_ms = std::max(g_stats.longest_cycle_ms, spent);
    g_stats.total_cycle_ms += spent;
    set_collecting(false);
}

bool collecting() { return g_collecting; }

void compact() {
    if (g_collecting || g_compaction_holds) return;
    auto start = std::chrono::steady_clock::now();
#ifdef ZEL_GC_STRESS
    // Under stress both ways of moving are exercised: every other time
    // everything moves.
    bool moved = g_stress_one_in && g_stats.compactions % 2 == 0 ? evacuate_frames() : slide_frames();
#else
    bool moved = slide_frames();
#endif
    memory::pool_trim_series();
    choose_current_frame();
    if (moved) memory::count_move();
    g_compact_wanted = false;
    g_stats.compactions++;
    double spent = elapsed_ms(start);
    g_stats.longest_compaction_ms = std::max(g_stats.longest_compaction_ms, spent);
    g_stats.total_compaction_ms += spent;
}

void add_pending_node(Node node) {
    if (node != 0) g_pending.push_back(node);
}

// A node's frame is found from its id at once: the nodes go back in the
// order they were found, unsorted.
void flush_pending_nodes() {
    for (Node n : g_pending) free_node(n);
    g_pending.clear();
}

Stats stats() { return g_stats; }

}  // namespace zel::collector
