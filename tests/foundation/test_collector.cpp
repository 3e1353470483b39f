// The collector: marking at any depth, what reachable values keep and what
// dropping them frees, the roots C++ code registers, compaction, recycle and
// stats, and the external-resource registry. (What Zel code sees of it:
// tests/cases/collector.cases.)
#include <cstring>
#include <new>

#include "foundation/collector.h"
#include "foundation/ext_res.h"
#include "foundation/root.h"
#include "foundation/slot_store.h"
#include "interpreter/eval.h"
#include "interpreter/exits.h"
#include "interpreter/natives.h"
#include "series/hash_table.h"
#include "series/ownership.h"
#include "series/series.h"
#include "series/unicode.h"
#include "tests/support/eval_env.h"
#include "words/context.h"

using namespace zel;
using namespace zel::test;

namespace {

// The suite's stress pass (ZEL_GC_STRESS set) stresses a share of the
// allocations; the collector's own tests then stress every one of them, and
// their long loops are cut short. Vacated frames are held back, unreadable,
// for a while.
bool stressed() {
#ifdef ZEL_GC_STRESS
    return collector::stress_one_in() != 0;
#else
    return false;
#endif
}

#ifdef ZEL_GC_STRESS
::testing::Environment* const g_stress_every_time = ZEL_FILE_ENVIRONMENT([] {
    if (collector::stress_one_in()) collector::set_stress(1, 0);
});
#endif

// Under stress every round collects and compacts (every other compaction
// moves everything to new frames): a few hundred rounds hold far more than
// the bounds below allow if a collection leaks frames, and each round costs
// a whole collection of the test's world.
int loop_count() { return stressed() ? 300 : 1000000; }
double held_back() { return stressed() ? 4 * 2097152.0 : 0; }

// A freed node's slot holds a free-list link (or, in stress builds, an
// unmapped address), never a buffer.
bool freed(Node n) {
    memory::NodeFrame* f = memory::frame_of_node(n);
    return !f || !memory::holds_buffer(memory::g_node_table[n].link);
}

Cell* global_cell(const char* name) {
    Cell w = word::load(name);
    return const_cast<Cell*>(context::get(&w));
}

double number(const Cell& c) { return type_of(&c) == TYPE_FLOAT ? cell::get_float(&c) : cell::get_int(&c); }

// The nodes a value holds, by type: what must live while it lives.
std::vector<Node> nodes_of(const Cell& v) {
    std::vector<Node> nodes;
    auto add = [&](uint32_t n) {
        if (n) nodes.push_back(n);
    };
    switch (type_of(&v)) {
        case TYPE_OBJECT:
            add(v.data1);
            // its values, unless within its context's own series
            if (context::cell_of(v.data1)->data2 != v.data1) add(context::cell_of(v.data1)->data2);
            // its word table, unless shared: objects of its shape made
            // later take it again (context.h)
            if (!context::shared_keys_q(v.data1)) add(context::cell_of(v.data1)->data1);
            add(v.data3);
            break;
        case TYPE_FUNCTION:
            add(v.data1);
            add(v.data2);
            add(v.data3);
            break;
        default:  // series, map!, hash!, texts and their conversion buffers
            add(v.data2);
            add(v.data3);
            break;
    }
    return nodes;
}

}  // namespace

// ---- Marking ----------------------------------------------------------------------------------

TEST(CollectorMarking, BlockNestedAMillionDeepSurvives) {
    constexpr int DEPTH = 1000000;
    {
        collector::Pause pause;
        Cell outer;
        block::make_at(&outer, 1);
        Cell inner = outer;
        for (int i = 1; i < DEPTH; i++) {
            Cell next;
            block::make_at(&next, 1);
            block::append_cell(&inner, &next);
            inner = next;
        }
        set_global("deep", outer);
    }
    EXPECT_EQ(eval("type? recycle"), "integer!");
    Cell b = *global_cell("deep");
    int depth = 1;
    while (block::length_q(&b) == 1) {
        b = *memory::series_of(b.data2)->cells();
        depth++;
    }
    EXPECT_EQ(depth, DEPTH);
    EXPECT_EQ(eval("deep: none type? recycle"), "integer!");
    EXPECT_TRUE(freed(b.data2));
}

TEST(CollectorMarking, ReachableValuesLiveAndDroppedOnesAreFreed) {
    struct Case {
        const char* make;   // sets v
        const char* check;  // after a collection, with v alive (null: its cells as a block)
        const char* expected;
    };
    const Case cases[] = {
        {"v: make object! [a: \"text\" b: [1 2]]", "reduce [v/a v/b]", "[\"text\" [1 2]]"},
        {"v: func [x] [x + 1]", "v 2", "3"},
        {"v: #[a 1 b \"two\"]", nullptr, "[a: 1 b: \"two\"]"},  // its pairs, as a block
        {"v: make hash! [a 1 b 2]", "select v 'b", "2"},
        {"v: copy \"abc\"", "v", "\"abc\""},
        {"v: [[nested [deeper]] (paren) a/path]", "v", "[[nested [deeper]] (paren) a/path]"},
    };
    for (const Case& c : cases) {
        eval(c.make);
        Cell* v = global_cell("v");
        if (type_of(v) == TYPE_STRING) {
            int limit = -1;
            unicode::to_utf8(v, limit);  // the text gets its conversion buffer
            ASSERT_NE(v->data3, 0u) << c.make;
        }
        std::vector<Node> nodes = nodes_of(*v);
        eval("recycle");
        for (Node n : nodes) EXPECT_FALSE(freed(n)) << c.make;
        Cell cells{TYPE_BLOCK, 0, global_cell("v")->data2, 0};
        EXPECT_EQ(c.check ? eval(c.check) : mold_of(cells), c.expected) << c.make;
        eval("v: none recycle");
        for (Node n : nodes) EXPECT_TRUE(freed(n)) << c.make << " node " << n;
    }
}

// The nodes in use, in every node frame.
uint64_t nodes_in_use() {
    uint64_t used = 0;
    for (memory::NodeFrame* f = memory::g_record.n_head; f; f = f->next) used += f->used;
    return used;
}

// The sweep hands every dead buffer's node back to its frame, counted: the
// nodes in use fall back to what they were, and series made again take the
// nodes handed back, no new node frame. The dead nodes lie in several node
// frames, so the sweep goes from one frame's free list to another's.
TEST(CollectorMarking, DeadBuffersHandTheirNodesBackToTheirFrames) {
#ifdef ZEL_GC_STRESS
    GTEST_SKIP() << "this build keeps freed nodes in quarantine";
#endif
    const int count = 30000;  // three node frames and more
    auto node_frames = [] {
        size_t n = 0;
        for (memory::NodeFrame* f = memory::g_record.n_head; f; f = f->next) n++;
        return n;
    };
    eval("recycle");
    uint64_t before = nodes_in_use();
    for (int round = 0; round < 2; round++) {
        collector::set_active(false);  // every node made stays taken until the recycle
        for (int i = 0; i < count; i++) memory::alloc_cells(2);
        collector::set_active(true);
        EXPECT_GE(nodes_in_use(), before + count);
        size_t frames = node_frames();
        eval("recycle");
        EXPECT_LE(nodes_in_use(), before + 100) << "round " << round;
        for (int i = 0; i < count; i++) memory::alloc_cells(2);
        EXPECT_LE(node_frames(), frames) << "round " << round;
        eval("recycle");
    }
}

TEST(CollectorMarking, OwnedSeriesKeepTheirEntriesWhileTheOwnerLives) {
    Node table = ownership::table();
    eval("recycle");
    int32_t before = hash_table::record(table)->live;
    eval("o: make object! [b: copy [1 2] n: 0 on-deep-change*: func [owner word target action new index part] ["
         "n: n + 1]]");
    EXPECT_GT(hash_table::record(table)->live, before);
    eval("recycle");
    EXPECT_EQ(eval("append o/b 3 o/n > 0"), "true");
    eval("o: none recycle");
    EXPECT_EQ(hash_table::record(table)->live, before);
}

// ---- Roots held by C++ -------------------------------------------------------------------------

TEST(CollectorRoots, AGuardKeepsALocalAlive) {
    Node kept = 0;
    {
        Cell local;
        block::make_at(&local, 4);
        gc::root keep(&local);
        kept = local.data2;
        collector::do_cycle();
        EXPECT_FALSE(freed(kept));
    }
    collector::do_cycle();
    EXPECT_TRUE(freed(kept));
}

// A local is often rooted before the call that fills it, which may
// collect: what the stack held there before (here a block since freed)
// must not be taken for a value.
TEST(CollectorRoots, ACellRootedBeforeItIsSetHoldsNothing) {
    alignas(Cell) unsigned char stale[sizeof(Cell)];
    {
        Cell dead;
        block::make_at(&dead, 4);
        std::memcpy(stale, &dead, sizeof dead);
    }
    collector::do_cycle();
    Cell* local = new (stale) Cell;
    gc::root keep(local);
    EXPECT_EQ(type_of(local), 0);
    collector::do_cycle();
}

// A call with no arguments guards an empty list, which may be a null
// pointer: a cycle meeting it marks nothing.
TEST(CollectorRoots, AGuardOfNoCellsHoldsNothing) {
    gc::root none(static_cast<const Cell*>(nullptr), 0);
    collector::do_cycle();
    SUCCEED();
}

namespace {
Node g_callback_node = 0;
int g_callback_calls = 0;
void mark_test_node() {
    g_callback_calls++;
    collector::mark_node(g_callback_node);
}
void count_call() { g_callback_calls++; }
}  // namespace

TEST(CollectorRoots, MarkCallbacksRunInEveryCycleAndTheirTableGrows) {
    g_callback_node = memory::alloc_bytes(8);
    collector::add_mark_callback(mark_test_node);
    collector::do_cycle();
    EXPECT_FALSE(freed(g_callback_node));
    collector::remove_mark_callback(mark_test_node);
    collector::do_cycle();
    EXPECT_TRUE(freed(g_callback_node));

    // More than the hundred entries the table starts with.
    for (int i = 0; i < 150; i++) collector::add_mark_callback(count_call);
    g_callback_calls = 0;
    collector::do_cycle();
    EXPECT_EQ(g_callback_calls, 150);
    for (int i = 0; i < 150; i++) collector::remove_mark_callback(count_call);
    g_callback_calls = 0;
    collector::do_cycle();
    EXPECT_EQ(g_callback_calls, 0);
}

// ---- Roots the modules register ----------------------------------------------------------------

// Every module above the foundation registers its roots from its init, and
// shutdown forgets every registration: a run-time started again has them all
// back, or the first cycle frees what only they hold.
TEST(CollectorRoots, EveryStartRegistersEachModulesRootsAgain) {
    const char* owned = "o: make object! [b: copy [1 2] n: 0 on-deep-change*: func [owner word target action new "
                        "index part] [n: n + 1]] recycle append o/b 3 o/n > 0";
    for (int start = 0; start < 2; start++) {
        runtime::shutdown();
        boot_environment();
        Cell text = eval_value("copy \"ab\"");
        gc::root keep(&text);
        series::take(&text, nullptr, false, false);
        stack::pop(1);
        eval("try [1 / 0] none");
        Cell position;
        block::make_at(&position, 1);
        interpreter::g_code_position = position;
        const struct {
            const char* what;
            Node node;
        } roots[] = {
            {"the root block", root::g_block.data2},
            {"the symbol table", hash_table::g_symbol_table},
            {"the ownership table", ownership::table()},
            {"take's buffer", series::take_buffer()},
            {"the slot store", slot_store::block()},
            {"the print buffer", natives::g_print_buffer.data2},
            {"the pending error", exits::pending_error().value.data1},
            {"the code position", position.data2},
        };
        collector::do_cycle();
        for (const auto& r : roots) {
            ASSERT_NE(r.node, 0u) << r.what;
            EXPECT_FALSE(freed(r.node)) << r.what << ", start " << start;
        }
        cell::set(&interpreter::g_code_position, TYPE_UNSET);
        // The ownership table's entries are kept and swept again.
        EXPECT_EQ(eval(owned), "true") << "start " << start;
    }
}

#ifdef ZEL_GC_STRESS
namespace {
Node g_stale_node = 0;
}  // namespace

// A long program is stressed as densely as asked at first, then half as
// often after each STRESS_DENSE stressed points; a new switch starts dense
// again, and "every time" never thins.
TEST(CollectorStress, TheShareHalvesAfterEachRunOfStressedPoints) {
    uint32_t saved = collector::stress_one_in();
    collector::set_stress(3, 77);
    uint64_t stressed = 0;
    for (uint64_t draws = 0; stressed < 2 * collector::STRESS_DENSE; draws++) {
        ASSERT_LT(draws, 100 * collector::STRESS_DENSE) << "the draws stop being stressed";
        if (!collector::stress_now()) continue;
        stressed++;
        if (stressed == collector::STRESS_DENSE - 1) {
            EXPECT_EQ(collector::stress_one_in(), 3u);
        } else if (stressed == collector::STRESS_DENSE) {
            EXPECT_EQ(collector::stress_one_in(), 6u);
        }
    }
    EXPECT_EQ(collector::stress_one_in(), 12u);
    collector::set_stress(3, 77);
    EXPECT_EQ(collector::stress_one_in(), 3u);
    collector::set_stress(1, 0);
    for (uint64_t i = 0; i < 3 * collector::STRESS_DENSE; i++) ASSERT_TRUE(collector::stress_now());
    EXPECT_EQ(collector::stress_one_in(), 1u);
    collector::set_stress(saved, 12345);
}

// A stress build names the registration through which marking reached a
// freed node: the module that kept a stale value.
TEST(CollectorRootsDeathTest, AFreedNodeReachedIsReportedWithTheRegistrationThatHeldIt) {
    g_stale_node = memory::alloc_bytes(8);
    collector::do_cycle();
    ASSERT_TRUE(freed(g_stale_node));
    EXPECT_EXIT(
        {
            collector::add_mark_callback([] { collector::mark_node(g_stale_node); }, "the test's stale node");
            collector::do_cycle();
        },
        ::testing::ExitedWithCode(98), "node [0-9]+, reached from the test's stale node, was freed");
}
#endif

// ---- Compaction and memory -----------------------------------------------------------------------

namespace {

// Garbage until the current frame has the room: the frame a test's buffers
// then go to, however much of it earlier work took.
void take_frame_with_room(size_t bytes) {
    auto room = [] { return size_t(memory::g_record.s_active->tail - memory::g_record.s_active->heap); };
    while (room() < bytes) memory::alloc_cells(256);
}

// The same after a cycle and a compaction: no gap is left that the test did
// not make, but for those too small to close.
void compact_then_take_frame_with_room(size_t bytes) {
    collector::do_cycle();
    collector::compact();
    take_frame_with_room(bytes);
}

}  // namespace

TEST(CollectorCompaction, LiveBuffersMoveAndKeepTheirContent) {
    Cell live;
    cell::set(&live, TYPE_NONE);
    gc::root keep(&live);
    for (int i = 0; i < 2000; i++) memory::alloc_cells(8);  // garbage below the live block
    live = load_block("[1 \"two\" [three]]");
    collector::do_cycle();
    uint32_t moves = memory::g_buffer_moves;
    Series* before = memory::series_of(live.data2);
    context::refresh_global_values();
    EXPECT_EQ(memory::g_kept_values, context::g_global);
    collector::compact();
    EXPECT_NE(memory::g_buffer_moves, moves);
    EXPECT_EQ(memory::g_kept_values, memory::NO_KEPT);
    EXPECT_NE(memory::series_of(live.data2), before);
    EXPECT_EQ(mold_of(live), "[1 \"two\" [three]]");
}

// A cycle started by an allocation moves nothing, but the dead end of a
// frame, after its last live buffer, is free again at once: the next
// allocation lands there, while a live buffer below stays where it was.
TEST(CollectorCompaction, TheDeadEndOfAFrameIsFreeWithoutMoving) {
    if (stressed()) GTEST_SKIP() << "every allocation collects";
    take_frame_with_room(512 * 1024);
    Cell live;
    cell::set(&live, TYPE_NONE);
    gc::root keep(&live);
    live = load_block("[1 \"two\" [three]]");
    Series* kept = memory::series_of(live.data2);
    memory::SeriesFrame* frame = memory::g_record.s_active;
    uint8_t* heap = frame->heap;
    for (int i = 0; i < 2000; i++) memory::alloc_cells(8);  // garbage after the live block
    ASSERT_EQ(memory::g_record.s_active, frame) << "the garbage fits the frame";
    ASSERT_GT(frame->heap, heap);
    collector::do_cycle();
    EXPECT_LE(frame->heap, heap);
    EXPECT_EQ(memory::series_of(live.data2), kept);
    Node next = memory::alloc_cells(8);
    EXPECT_LT(reinterpret_cast<uint8_t*>(memory::series_of(next)), heap + 4096);
    EXPECT_EQ(mold_of(live), "[1 \"two\" [three]]");
}

// The sweep makes each run of dead buffers between live ones one dead
// buffer: a walk of the frame steps from the live buffer before the run to
// the one after it in one step, and the run's nodes are all handed back.
TEST(CollectorCompaction, ARunOfDeadBuffersBecomesOneDeadBuffer) {
    if (stressed()) GTEST_SKIP() << "every allocation collects";
    take_frame_with_room(512 * 1024);
    Cell before, after;
    cell::set(&before, TYPE_NONE);
    cell::set(&after, TYPE_NONE);
    gc::root keep(&before), keep_after(&after);
    memory::SeriesFrame* frame = memory::g_record.s_active;
    before = load_block("[1 2]");
    std::vector<Node> dead;
    for (int i = 0; i < 200; i++) dead.push_back(i % 2 ? memory::alloc_cells(8) : memory::alloc_bytes(40));
    after = load_block("[3 4]");
    ASSERT_EQ(memory::g_record.s_active, frame) << "everything fits the frame";
    collector::do_cycle();
    Series* first = memory::series_of(before.data2);
    Series* last = memory::series_of(after.data2);
    auto* gap = reinterpret_cast<Series*>(reinterpret_cast<uint8_t*>(first) + memory::buffer_bytes(first));
    EXPECT_FALSE(gap->flags & SERIES_IN_USE);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(gap) + memory::buffer_bytes(gap), reinterpret_cast<uint8_t*>(last));
    for (Node n : dead) EXPECT_TRUE(freed(n)) << n;
    // A second cycle steps over the merged run and finds the same.
    collector::do_cycle();
    EXPECT_EQ(reinterpret_cast<uint8_t*>(gap) + memory::buffer_bytes(gap), reinterpret_cast<uint8_t*>(last));
    collector::compact();
    EXPECT_EQ(mold_of(before), "[1 2]");
    EXPECT_EQ(mold_of(after), "[3 4]");
}

// A part copied at its final size (split's pieces, copy/part) takes its
// header and data, no slack: the next buffer begins right after it. The
// sweep and compaction step over such buffers by that size, and one that
// grows has its slack again.
TEST(CollectorCompaction, PartsCopiedAtTheirFinalSizeTakeNoSlack) {
    if (!stressed()) {
        Cell text = eval_value("\"abcdefghijklmnopqrstuvwxyz\"");
        gc::root keep(&text);
        Node first = memory::copy_series_part(text.data2, 0, 5);
        Node second = memory::copy_series_part(text.data2, 5, 16);
        Series* a = memory::series_of(first);
        Series* b = memory::series_of(second);
        EXPECT_TRUE(a->flags & SERIES_NO_SLACK);
        EXPECT_EQ(memory::buffer_bytes(a), memory::SERIES_HEADER + 16);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(a) + memory::SERIES_HEADER + 16);
        EXPECT_EQ(std::memcmp(b->head(), "fghijklmnopqrstu", 16), 0);
    }
    // Pieces among garbage, collected and compacted, grown, collected again.
    int count = stressed() ? 60 : 2000;
    Cell result = eval_value(
        "n: " + std::to_string(count) +
        " text: copy \"\" repeat i n [append text i append text \",\"]"
        " pieces: split text \",\" loop 3 [junk: split text \",\" recycle]"
        " ok: true repeat i n [if pieces/:i <> form i [ok: false]]"
        " foreach p pieces [append p \"x\"] recycle"
        " repeat i n [if pieces/:i <> rejoin [form i \"x\"] [ok: false]] ok");
    EXPECT_EQ(mold_of(result), "true");
}

// Compaction reads only the frames whose sweep found a gap between live
// buffers: a live buffer of any other frame stays where it was, however
// much room a frame before it has, and what lay after the gap keeps its
// content where it went.
TEST(CollectorCompaction, FramesWithNoGapStayWhereTheyAre) {
    if (stressed()) GTEST_SKIP() << "every other compaction moves everything";
    collector::do_cycle();
    collector::compact();
    // A frame of nothing but live buffers, from its first to its last: the
    // start-up heap may keep gaps too small to close in every frame it has.
    Node holder = memory::alloc_unset_cells(2048);
    gc::root keep_holder(&holder);
    int32_t held = 0;
    auto keep_new = [&] {
        if (held == 2048) FAIL() << "two frames take more than 2,048 buffers of 256 cells";
        Node n = memory::alloc_cells(256);
        Series* h = memory::series_of(holder);
        cell::set(h->cells() + held++, TYPE_BLOCK, 0, n);
        h->tail = h->offset + uint32_t(held) * sizeof(Cell);
    };
    memory::SeriesFrame* before = memory::g_record.s_active;
    while (memory::g_record.s_active == before && !HasFatalFailure()) keep_new();
    memory::SeriesFrame* full = memory::g_record.s_active;
    while (memory::g_record.s_active == full && !HasFatalFailure()) keep_new();
    ASSERT_FALSE(HasFatalFailure());
    take_frame_with_room(512 * 1024);
    Node garbage = memory::alloc_cells(8);
    Cell live = load_block("[1 \"two\" [three]]");
    gc::root keep(&live);
    memory::SeriesFrame* frame = memory::g_record.s_active;
    for (int i = 0; i < 2000; i++) memory::alloc_cells(8);
    ASSERT_EQ(memory::g_record.s_active, frame) << "the garbage fits the frame";
    ASSERT_NE(garbage, 0u);
    collector::do_cycle();
    ASSERT_TRUE(frame->first_gap) << "the frame the garbage went to has a gap";
    std::vector<std::pair<Node, Series*>> elsewhere;
    for (memory::SeriesFrame* f = memory::g_record.s_head; f; f = f->next) {
        if (f->first_gap) continue;
        for (uint8_t* at = f->area(); at < f->heap; at += memory::buffer_bytes(reinterpret_cast<Series*>(at))) {
            auto* s = reinterpret_cast<Series*>(at);
            if (s->flags & SERIES_IN_USE) elsewhere.push_back({s->node, s});
        }
    }
    ASSERT_FALSE(elsewhere.empty());
    ASSERT_FALSE(full->first_gap);
    collector::compact();
    size_t stayed = 0;
    for (auto [node, s] : elsewhere) stayed += memory::series_of(node) == s;
    EXPECT_EQ(stayed, elsewhere.size());
    EXPECT_EQ(mold_of(live), "[1 \"two\" [three]]");
}

// A gap is closed when it is worth the copying: a small dead buffer before
// much live data stays, the live data unmoved; once a large one opens in
// the same frame, everything after the first gap slides down over both.
TEST(CollectorCompaction, SmallGapsStayLargeOnesClose) {
    if (stressed()) GTEST_SKIP() << "every other compaction moves everything";
    compact_then_take_frame_with_room(1536 * 1024);
    memory::SeriesFrame* frame = memory::g_record.s_active;
    memory::alloc_cells(8);                      // a small gap,
    Node filler = memory::alloc_cells(40000);    // then 640 KB live after it
    gc::root keep_filler(&filler);
    ASSERT_EQ(memory::g_record.s_active, frame);
    ASSERT_FALSE(frame->prev && frame->prev->heap + size_t(frame->heap - frame->area()) < frame->prev->tail)
        << "the frame before cannot take this one's content";
    Series* at = memory::series_of(filler);
    collector::do_cycle();
    collector::compact();
    EXPECT_EQ(memory::series_of(filler), at) << "a small gap is not worth moving 640 KB";
    for (int i = 0; i < 4000; i++) memory::alloc_cells(8);  // 700 KB of garbage
    Cell live = load_block("[1 \"two\" [three]]");
    gc::root keep(&live);
    ASSERT_EQ(memory::g_record.s_active, frame);
    collector::do_cycle();
    collector::compact();
    EXPECT_LT(memory::series_of(filler), at) << "the small gap closed with the large one";
    EXPECT_EQ(mold_of(live), "[1 \"two\" [three]]");
}

// A frame whose few live buffers lie at its start, nothing dead before them,
// has no gap to close; it is emptied into another frame with room all the
// same, so that a few kilobytes do not keep the frame from the pool.
TEST(CollectorCompaction, AFrameHeldByAFewBuffersAtItsStartIsEmptied) {
    if (stressed()) GTEST_SKIP() << "every other compaction moves everything";
    collector::do_cycle();
    collector::compact();
    // A frame that is not sparse, where the buffers can go: 320 KB live, more
    // than an eighth of any frame, and room after it once the garbage below
    // is swept.
    Node bulk = memory::alloc_bytes(320 * 1024);
    gc::root keep_bulk(&bulk);
    // Garbage until a buffer starts a frame: the test's live buffers lie
    // from that frame's start on.
    Node first = 0;
    gc::root keep_first(&first);
    memory::SeriesFrame* frame = nullptr;
    for (int i = 0; i < 100000 && !frame; i++) {
        first = memory::alloc_cells(256);
        memory::SeriesFrame* f = memory::g_record.s_active;
        if (reinterpret_cast<uint8_t*>(memory::series_of(first)) == f->area()) frame = f;
    }
    ASSERT_TRUE(frame);
    Cell live = load_block("[1 \"two\" [three]]");
    gc::root keep(&live);
    for (int i = 0; i < 100; i++) memory::alloc_cells(256);  // 400 KB of garbage after them
    ASSERT_EQ(memory::g_record.s_active, frame);
    uint8_t* area = frame->area();
    uint8_t* tail = frame->tail;
    auto in_frame = [&](Node n) {
        auto* at = reinterpret_cast<uint8_t*>(memory::series_of(n));
        return at >= area && at < tail;
    };
    collector::do_cycle();
    ASSERT_FALSE(frame->first_gap) << "the dead end is free at once: no gap";
    ASSERT_TRUE(in_frame(first) && in_frame(live.data2)) << "nothing moves before compaction";
    collector::compact();
    EXPECT_FALSE(in_frame(first));
    EXPECT_FALSE(in_frame(live.data2));
    // The frame is empty, if the pool kept it.
    for (memory::SeriesFrame* f = memory::g_record.s_head; f; f = f->next) {
        if (f == frame) {
            EXPECT_EQ(f->heap, f->area());
        }
    }
    EXPECT_EQ(memory::series_of(first)->node, first);
    EXPECT_EQ(mold_of(live), "[1 \"two\" [three]]");
}

TEST(CollectorCompaction, EmptiedFramesAreReleased) {
    eval("recycle");
    size_t held = memory::g_record.total;
    // Blocks of eight cells, some 180 bytes each.
    int count = stressed() ? 400 : 20000;
    eval("big: copy [] loop " + std::to_string(count) + " [append big copy [1 2 3 4 5 6 7 8]]");
    // (Under stress, held-back frames come and go with every compaction.)
    if (!stressed()) {
        EXPECT_GT(memory::g_record.total, held + size_t(count) * 100);
    }
    // The frames stay for the allocations to come while the heap has not
    // stayed below its mark for long; then they go back.
    eval("big: none");
    for (int i = 0; i <= memory::POOL_CYCLES; i++) eval("recycle");
    EXPECT_LE(double(memory::g_record.total), double(held) + 4.2e6 + held_back());
}

TEST(CollectorMemory, BuildingAndDroppingBlocksStaysBounded) {
    double live = number(eval_value("recycle"));
    std::string n = std::to_string(loop_count());
    // The peak seen between expressions, and what the process holds after a
    // loop whose body is one expression.
    double peak = number(eval_value("m: 0 loop " + n + " [b: copy [1 2 3 4] if m < stats [m: stats]] m"));
    EXPECT_LT(peak, 2 * live + 8e6) << "live " << live;
    size_t held = memory::g_record.total;
    eval("loop " + n + " [copy [1 2 3 4 5 6 7 8]]");
    EXPECT_LT(double(memory::g_record.total), double(held) + 8e6 + held_back());
    eval("loop " + n + " [copy \"a short string that is dropped\"]");
    EXPECT_LT(double(memory::g_record.total), double(held) + 8e6 + held_back());
}

// The frame pool through a program's life: the heap grows, shrinks well
// below its mark and grows again. The frames stay while the heap has not
// stayed below the mark for long, then go back to the system, and the
// memory `stats` reports held drops by what the pool says it returned; no
// series is lost on the way, the pooled frames are used again.
TEST(CollectorPool, GrowsShrinksAndGrowsAgainLosingNothing) {
    int n = stressed() ? 100 : 40000;
    int survivors = n / 40;  // entries kept through the shrink
    std::string count = std::to_string(n);
    auto held = [] { return number(eval_value("r: stats/info r/4")); };
    // Every entry i of keep, from `first` to `last`, as it was made.
    auto intact = [](int first, int last) {
        return mold_of(eval_value("ok: true repeat i " + std::to_string(last - first + 1) +
                                  " [e: pick keep i if any [e/1 <> (i + " + std::to_string(first - 1) +
                                  ") e/2 <> form e/1 e/3 <> \"a string of some length\"] [ok: false]] ok"));
    };
    auto grow = [&](int from) {
        eval("repeat i " + count + " [append/only keep reduce [i + " + std::to_string(from) +
             " form i + " + std::to_string(from) + " copy \"a string of some length\"]]");
    };
    // What earlier work left in the pool goes first.
    eval("keep: copy []");
    for (int i = 0; i <= memory::POOL_CYCLES; i++) eval("recycle");
    double start = held();
    grow(0);
    eval("recycle");
    double grown = held();
    if (!stressed()) {
        EXPECT_GT(grown, start + 4e6);
    }
    // Shrink: all but the first entries become garbage.
    eval("keep: copy/part keep " + std::to_string(survivors) + " recycle");
    EXPECT_EQ(intact(1, survivors), "true");
    double kept = held();
    uint64_t returned = memory::g_pool.returned;
    if (!stressed()) {
        EXPECT_GT(kept, grown - 1e6) << "kept for the allocations to come";
    }
    for (int i = 0; i < memory::POOL_CYCLES; i++) eval("recycle");
    double shrunk = held();
    uint64_t given = memory::g_pool.returned - returned;
    if (!stressed()) {
        EXPECT_LT(shrunk, grown - 4e6);
        EXPECT_GT(double(given), 4e6);
        // What stats shows held went down by what the pool gave back (the
        // tracked heap moves a little meanwhile).
        EXPECT_NEAR(kept - shrunk, double(given), 256e3);
    }
    EXPECT_EQ(intact(1, survivors), "true");
    // Grow again past the old size: the frames come back, nothing is lost.
    grow(survivors);
    eval("recycle");
    EXPECT_EQ(intact(1, survivors + n), "true");
    if (!stressed()) {
        EXPECT_GT(held(), shrunk + 4e6);
    }
    eval("keep: none");
}

// A big series starts a cycle only when the allocations since the last one
// come to what that cycle left live: copying a large block again and again
// does not mark the heap again at every copy.
// A dead big series' block is pooled and may be taken by a smaller one,
// which can then grow inside the block without remapping: every byte up to
// the new capacity is the series' own (under AddressSanitizer a write into
// it reported the pool's poison).
TEST(CollectorPool, ABigSeriesGrowsInsideAPooledBlock) {
    eval("b: make binary! 6000000 b: none");
    for (int i = 0; i <= memory::POOL_CYCLES; i++) eval("recycle");
    eval("b: make binary! 6000000 b: none recycle");
    Cell binary;
    cell::set(&binary, TYPE_BINARY, 0, memory::alloc_bytes(3500000));
    gc::root keep(&binary);
    Series* s = memory::expand_series(memory::series_of(binary.data2), 5800000);
    ASSERT_NE(s, nullptr);
    std::memset(s->data(), 7, size_t(s->capacity));
    EXPECT_EQ(s->data()[s->capacity - 1], 7);
}

TEST(CollectorMemory, BigAllocationsPayTheirDebtWithoutACycleEach) {
    if (stressed()) GTEST_SKIP() << "every allocation collects";
    eval("b: make block! 1000000 repeat i 1000000 [append b i] c: copy b recycle");
    uint32_t cycles = collector::cycle_count();
    eval("loop 20 [c: copy b]");  // 16 MB each, with 32 MB live
    EXPECT_LE(collector::cycle_count() - cycles, 11u);
    EXPECT_GE(collector::cycle_count() - cycles, 5u);
    eval("b: c: none");
}

// Allocation starts a cycle once it has made as much as the last cycle
// left live, and some headroom: much live data is not marked again after
// every frame of garbage, and little live data is still collected after a
// few megabytes.
TEST(CollectorMemory, CyclesComeLessOftenAsLiveDataGrows) {
    if (stressed()) GTEST_SKIP() << "every allocation collects";
    eval("keep: make block! 100000 loop 100000 [append/only keep copy [1 2 3 4 5 6 7 8]] recycle");
    uint32_t cycles = collector::cycle_count();
    eval("loop 60000 [copy [1 2 3 4 5 6 7 8]]");  // about 10 MB, half of what is live
    EXPECT_EQ(collector::cycle_count(), cycles);
    eval("keep: none recycle");
    cycles = collector::cycle_count();
    eval("loop 60000 [copy [1 2 3 4 5 6 7 8]]");
    EXPECT_GT(collector::cycle_count(), cycles);
}

// ---- recycle and stats -------------------------------------------------------------------------------

// What stats counts once it has its argument cache equals what recycle
// answers (the other answers: tests/cases/collector.cases).
TEST(CollectorNatives, StatsEqualsWhatRecycleAnswers) {
    expect_results({
        {"stats equal? recycle stats", "true"},
    });
}

TEST(CollectorNatives, RecycleOffHoldsCollectionsBackUntilOn) {
    // Some 20 MB of garbage outside stress builds: past the pace.
    std::string garbage = "loop " + std::to_string(loop_count() / 10) + " [copy [1 2 3 4 5 6 7 8]]";
    eval("recycle/off");
    EXPECT_FALSE(collector::active());
    uint32_t cycles = collector::cycle_count();
    eval(garbage);
    EXPECT_EQ(collector::cycle_count(), cycles);
    eval("recycle");  // runs whatever the flag says
    EXPECT_EQ(collector::cycle_count(), cycles + 1);
    eval("recycle/on");
    EXPECT_TRUE(collector::active());
    eval(garbage);
    EXPECT_GT(collector::cycle_count(), cycles + 1);
}

// ---- The external-resource registry ------------------------------------------------------------------

namespace {
int g_released = 0;
void count_release(void* resource) {
    g_released++;
    std::memset(resource, 0, 1);
}
int test_class() {
    static int number = ext_res::register_class("test", count_release);
    return number;
}
}  // namespace

TEST(ExtRes, StoringTheLastFreeSlotDoublesTheTable) {
    int32_t capacity = ext_res::capacity();
    int32_t used = ext_res::used_count();
    static char resource;
    std::vector<int32_t> slots;
    for (int32_t i = used; i < capacity; i++) slots.push_back(ext_res::store(&resource, uint32_t(test_class())));
    EXPECT_EQ(ext_res::capacity(), 2 * capacity);
    for (int32_t s : slots) EXPECT_EQ(ext_res::slot(s)->resource, &resource);
    for (int32_t s : slots) ext_res::remove(s, false);
    EXPECT_EQ(ext_res::used_count(), used);
}

TEST(ExtRes, TheSweepReleasesWhatNoHandleReaches) {
    static char a, b, c;
    // The words exist before the slots do: a collection may come with any
    // allocation, and the kept slot must be reachable from the first one on.
    eval("h: h2: none");
    static int silent = ext_res::register_class("silent", nullptr);
    int kept = ext_res::store(&a, uint32_t(test_class()));
    cell::set(global_cell("h"), TYPE_HANDLE, 1, 7, uint32_t(kept));
    int dropped = ext_res::store(&b, uint32_t(test_class()));
    int no_routine = ext_res::store(&c, uint32_t(silent));
    cell::set(global_cell("h2"), TYPE_HANDLE, 1, 8, uint32_t(-1));  // marks no slot
    g_released = 0;
    eval("recycle");
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(ext_res::slot(dropped)->class_word, ext_res::SLOT_FREE);
    EXPECT_EQ(ext_res::slot(no_routine)->class_word, ext_res::SLOT_FREE);
    EXPECT_EQ(ext_res::slot(kept)->resource, &a);
    eval("h: none recycle");
    EXPECT_EQ(g_released, 2);
    EXPECT_EQ(ext_res::slot(kept)->class_word, ext_res::SLOT_FREE);
    EXPECT_FALSE(ext_res::mark(kept, nullptr));  // a stale index marks nothing
}

TEST(ExtResDeathTest, BadIndexesAndTooManyClassesAreRuntimeError98) {
    EXPECT_EXIT(ext_res::remove(ext_res::capacity() + 5, true), ::testing::ExitedWithCode(98), "");
    EXPECT_EXIT(ext_res::replace(-1, nullptr), ::testing::ExitedWithCode(98), "");
    EXPECT_EXIT(
        {
            for (int i = 0; i <= ext_res::MAX_CLASSES; i++) ext_res::register_class("many", nullptr);
        },
        ::testing::ExitedWithCode(98), "");
}
