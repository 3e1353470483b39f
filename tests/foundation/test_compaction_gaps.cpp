// Compaction from a frame's first gap, with the frame changed between the
// sweep that found the gap and the compaction that closes it: a buffer grown
// in place at the frame's top, one replaced by a bigger one after or before
// the gap, and a sweep under a compaction hold whose dead end waits. Every
// live buffer keeps its bytes, its node and its place after the one before
// it, and no dead buffer is left beside them. (The checking builds poison
// dead buffers: a slide that read one would fault there.)
#include <cstring>

#include "foundation/collector.h"
#include "tests/support/eval_env.h"

using namespace zel;
using namespace zel::test;

namespace {

// A byte series of `n` times `fill`.
Node bytes_of(size_t n, char fill) {
    Node node = memory::alloc_series(int64_t(n), 1, 0);
    Series* s = memory::series_of(node);
    std::memset(s->data(), fill, n);
    s->tail = uint32_t(n);
    return node;
}

// Grows the series to `n` bytes of `fill`, where it lies or in a new buffer.
void grow_to(Node node, size_t n, char fill) {
    Series* s = memory::expand_series(memory::series_of(node), int64_t(n));
    std::memset(s->data(), fill, n);
    s->tail = uint32_t(n);
}

::testing::AssertionResult holds(Node node, size_t n, char fill) {
    Series* s = memory::series_of(node);
    if (s->node != node) return ::testing::AssertionFailure() << "the buffer does not name its node";
    if (s->used() != n) return ::testing::AssertionFailure() << s->used() << " bytes, not " << n;
    for (size_t i = 0; i < n; i++)
        if (s->head()[i] != fill) return ::testing::AssertionFailure() << "byte " << i << " changed";
    return ::testing::AssertionSuccess();
}

uint8_t* at(Node node) { return reinterpret_cast<uint8_t*>(memory::series_of(node)); }
uint8_t* end_of(Node node) { return at(node) + memory::buffer_bytes(memory::series_of(node)); }

// The dead buffers left in the frame that holds the node's buffer. (A frame
// whose content fits the free end of the one before moves there whole, in
// its order: the tests check where buffers lie against each other.)
int dead_beside(Node node) {
    memory::SeriesFrame* f = memory::g_record.s_head;
    while (f && !(at(node) >= f->area() && at(node) < f->heap)) f = f->next;
    if (!f) return -1;
    int dead = 0;
    for (uint8_t* p = f->area(); p < f->heap; p += memory::buffer_bytes(reinterpret_cast<Series*>(p)))
        if (!(reinterpret_cast<Series*>(p)->flags & SERIES_IN_USE)) dead++;
    return dead;
}

// A frame just taken into use, its first buffer `pad` (which the caller
// keeps) and room left for the test's buffers: they lie one after the other
// in it, and the gaps the test makes are its only ones. Null when none came.
memory::SeriesFrame* fresh_frame(Node& pad, size_t room) {
    memory::SeriesFrame* old = memory::g_record.s_active;
    for (int i = 0; i < 100000; i++) {
        pad = memory::alloc_cells(256);
        memory::SeriesFrame* f = memory::g_record.s_active;
        if (f == old) continue;
        old = f;
        if (reinterpret_cast<uint8_t*>(memory::series_of(pad)) == f->area() && size_t(f->tail - f->heap) >= room)
            return f;
    }
    return nullptr;
}

// Under the stress switch every other compaction moves everything to new
// frames: frame layouts, the subject here, are then another matter.
class CompactionGaps : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef ZEL_GC_STRESS
        if (collector::stress_one_in()) GTEST_SKIP() << "every other compaction moves everything";
#endif
        frame = fresh_frame(pad, BULK + 512 * 1024);
        ASSERT_TRUE(frame);
        bulk = bytes_of(BULK, 'b');
    }

    // The fresh frame holds `pad` and `bulk`, then `a` of `a_bytes`, then
    // 128 KB of garbage: a gap worth closing after a few KB of live buffers.
    // The bulk keeps the frame from being sparse (an eighth of the largest
    // frame, and more), which would empty it into another frame whole.
    static constexpr size_t BULK = 320 * 1024;
    void start(size_t a_bytes) {
        a = bytes_of(a_bytes, 'a');
        for (int i = 0; i < 1000; i++) memory::alloc_cells(8);
    }

    Node pad = 0, bulk = 0, a = 0, c = 0, d = 0;
    gc::root keep_pad{&pad}, keep_bulk{&bulk}, keep_a{&a}, keep_c{&c}, keep_d{&d};
    memory::SeriesFrame* frame = nullptr;
};

}  // namespace

TEST_F(CompactionGaps, ABufferGrownInPlaceAfterTheSweepSlidesWithTheRest) {
    start(1000);
    c = bytes_of(1000, 'c');
    ASSERT_EQ(memory::g_record.s_active, frame);
    collector::do_cycle();
    ASSERT_EQ(frame->first_gap, end_of(a));
    uint8_t* old_c = at(c);
    grow_to(c, 6000, 'C');
    ASSERT_EQ(at(c), old_c) << "c, the frame's top, grew where it lay";
    collector::compact();
    EXPECT_TRUE(holds(a, 1000, 'a'));
    EXPECT_TRUE(holds(c, 6000, 'C'));
    EXPECT_EQ(at(c), end_of(a));
    EXPECT_EQ(dead_beside(c), 0);
}

TEST_F(CompactionGaps, ABufferReplacedAfterTheGapIsPassedOverAndItsReplacementSlides) {
    start(1000);
    c = bytes_of(1000, 'c');
    d = bytes_of(3000, 'd');  // c is no longer the frame's top
    ASSERT_EQ(memory::g_record.s_active, frame);
    collector::do_cycle();
    ASSERT_EQ(frame->first_gap, end_of(a));
    uint8_t* old_c = at(c);
    grow_to(c, 6000, 'C');
    ASSERT_NE(at(c), old_c) << "c was replaced";
    collector::compact();
    EXPECT_TRUE(holds(a, 1000, 'a'));
    EXPECT_TRUE(holds(c, 6000, 'C'));
    EXPECT_TRUE(holds(d, 3000, 'd'));
    EXPECT_EQ(at(d), end_of(a)) << "the old c was passed over";
    EXPECT_EQ(at(c), end_of(d));
    EXPECT_EQ(dead_beside(c), 0);
}

TEST_F(CompactionGaps, ABufferReplacedBeforeTheGapIsLeftToTheNextSweep) {
    start(4000);
    uint8_t* old_a = at(a);
    c = bytes_of(1000, 'c');
    ASSERT_EQ(memory::g_record.s_active, frame);
    collector::do_cycle();
    ASSERT_EQ(frame->first_gap, end_of(a));
    grow_to(a, 9000, 'A');  // the old buffer dies before the recorded gap
    ASSERT_NE(at(a), old_a);
    collector::compact();
    EXPECT_EQ(at(a), end_of(c));
    EXPECT_TRUE(holds(a, 9000, 'A'));
    EXPECT_TRUE(holds(c, 1000, 'c'));
    // Unless the frame moved whole into the one before, the old buffer is
    // still there: the next sweep finds it (whether it is worth closing
    // depends on what lies after it).
    bool stayed = at(c) > old_a && at(c) < frame->heap;
    collector::do_cycle();
    if (stayed) {
        EXPECT_EQ(frame->first_gap, old_a);
    }
    collector::compact();
    EXPECT_EQ(at(a), end_of(c));
    EXPECT_TRUE(holds(a, 9000, 'A'));
    EXPECT_TRUE(holds(c, 1000, 'c'));
}

TEST_F(CompactionGaps, TheDeadEndKeptUnderAHoldIsClosedWithWhatCameAfterIt) {
    start(1000);
    uint8_t* heap = frame->heap;
    {
        collector::HoldCompaction hold;
        collector::do_cycle();
    }
    EXPECT_EQ(frame->heap, heap) << "a held frame's dead end is not taken back at once";
    ASSERT_EQ(frame->first_gap, end_of(a));
    c = bytes_of(2000, 'c');
    ASSERT_EQ(memory::g_record.s_active, frame);
    ASSERT_GE(at(c), heap);
    collector::compact();
    EXPECT_EQ(at(c), end_of(a));
    EXPECT_EQ(dead_beside(c), 0);
    EXPECT_TRUE(holds(a, 1000, 'a'));
    EXPECT_TRUE(holds(c, 2000, 'c'));
}
