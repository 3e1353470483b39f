// block! modification: append and insert (result positions, /part, /only,
// /dup), change (/part 0, a value longer than the rest), take and take/deep,
// swap and trim, each case run on a block and on a hash! of the same cells
// (whose table must stay exact); blocks added to or changed by themselves,
// also when the buffer must grow first; growth sizes and the sizes that
// raise no-memory.
#include <climits>
#include <string>

#include "foundation/collector.h"
#include "foundation/stack.h"
#include "series/block.h"
#include "series/hash.h"
#include "series/series.h"
#include "tests/support/runtime_env.h"
#include "tests/support/values.h"
#include "tests/support/twins.h"

namespace test_block_modify {

using namespace zel;
using namespace zel::test;

namespace {

// Fixture shared by every test in this file; the stack reset runs after each test.
class BlockModify : public ::testing::Test {
protected:
    // Puts the stack top back at the arguments base after each test. Values the modifiers push in
    // one test then cannot carry into the next.
    void TearDown() override { stack::g_top = stack::g_arguments; }
    StandInCompare compare_;
};


// The cells and the result's head index, as "[a b c] 2".
std::string outcome(const Cell& series, const Cell* result) {
    // The cells are read from series, which the modifier changed in place, while the index is read
    // from the returned cell. A row therefore checks both the edit and the position handed back.
    return all_cells(series) + " " + std::to_string(head_of(*result));
}

// One row drives both append and insert over the same start. A dup of 1 adds the value once, and
// head may lie past the tail.
struct AddCase {
    const char* what;
    const char* cells;
    int head;
    const char* value;
    int part;  // -1: none
    bool only;
    int dup;
    const char* appended;  // append's outcome
    const char* inserted;  // insert's outcome
};

// Append returns the series at head 0, but insert returns the position just past what it added.
// For "dup of a run" at head 1, three copies of [x y] add 6 cells, giving 1 + 6 = 7. Part 5 of a
// two-cell run is cut to 2 cells, so dup 2 inserts 4 cells and returns 4. A head of 5 on two cells
// inserts at the tail and returns 3. When nothing is added, both leave the result at the original
// head.
TEST_F(BlockModify, AppendAndInsert) {
    const AddCase cases[] = {
        {"a value", "a b", 1, "x", -1, false, 1, "[a b x] 0", "[a x b] 2"},
        {"a run of cells", "a b", 0, "[x y]", -1, false, 1, "[a b x y] 0", "[x y a b] 2"},
        {"a paren is a run", "a b", 0, "(x y)", -1, false, 1, "[a b x y] 0", "[x y a b] 2"},
        {"a block as one cell", "a b", 0, "[x y]", -1, true, 1, "[a b [x y]] 0", "[[x y] a b] 1"},
        {"dup of a run", "a b", 1, "[x y]", -1, false, 3, "[a b x y x y x y] 0", "[a x y x y x y b] 7"},
        {"dup of a value", "a b", 2, "x", -1, false, 2, "[a b x x] 0", "[a b x x] 4"},
        {"part of a run", "a b", 0, "[x y z]", 2, false, 1, "[a b x y] 0", "[x y a b] 2"},
        {"part past the run", "a", 0, "[x y]", 5, false, 2, "[a x y x y] 0", "[x y x y a] 4"},
        {"a head past the tail", "a b", 5, "x", -1, false, 1, "[a b x] 0", "[a b x] 3"},
        {"an empty run adds nothing", "a b", 1, "[]", -1, false, 3, "[a b] 1", "[a b] 1"},
        {"part 0 adds nothing", "a b", 1, "[x]", 0, false, 1, "[a b] 1", "[a b] 1"},
        {"into an empty block", "", 0, "[x y]", -1, false, 1, "[x y] 0", "[x y] 2"},
    };
    // The value is parsed once per row, but the block is loaded anew for each of append and
    // insert. Both elements of the list at the inner loop are built before its body runs, so the
    // hash! twin is made from b before b is changed.
    for (const AddCase& c : cases) {
        Cell value = sought(c.value);
        for (bool append : {true, false}) {
            Cell b = at_head(loaded(c.cells), c.head);
            for (Cell series : {b, hash_twin(b)}) {
                // Both modifiers take the same arguments, so one function pointer serves either.
                auto add = append ? block::append : block::insert;
                Cell* result = add(&series, &value, c.part, c.only, c.dup);
                std::string what = std::string(c.what) + (append ? " (append" : " (insert") +
                                   (type_of(&series) == TYPE_HASH ? ", hash!)" : ")");
                EXPECT_EQ(outcome(series, result), append ? c.appended : c.inserted) << what;
                // Only a hash! has a table, and it must list exactly the cells left after the
                // edit.
                if (type_of(&series) == TYPE_HASH) expect_exact_table(series, what);
            }
        }
    }
}

// Without /part, change replaces as many cells as it writes. A part of -1 means no /part.
struct ChangeCase {
    const char* what;
    const char* cells;
    int head;
    const char* value;
    int part;
    bool only;
    int dup;
    const char* expected;
};

// For "dup", three x cells replace a b c and return 3. For "dup of a run with part", head 1 and
// part 1 remove b, then write x y x y, giving [a x y x y c] with result 1 + 4 = 5. Part 9 at head
// 2 is cut to the one cell left. A head of 9 writes at the tail and returns 4.
TEST_F(BlockModify, Change) {
    const ChangeCase cases[] = {
        {"a value", "a b c", 0, "x", -1, false, 1, "[x b c] 1"},
        {"a run replaces as many", "a b c", 0, "[x y]", -1, false, 1, "[x y c] 2"},
        {"part 0 inserts", "a b c", 1, "[x y]", 0, false, 1, "[a x y b c] 3"},
        {"part replaces that many", "a b c", 0, "[x y]", 3, false, 1, "[x y] 2"},
        {"part beyond the rest", "a b c", 2, "x", 9, false, 1, "[a b x] 3"},
        {"a value longer than the rest", "a b c", 2, "[x y z]", -1, false, 1, "[a b x y z] 5"},
        {"only", "a b c", 0, "[x y]", -1, true, 1, "[[x y] b c] 1"},
        {"dup", "a b c d", 0, "x", -1, false, 3, "[x x x d] 3"},
        {"dup of a run with part", "a b c", 1, "[x y]", 1, false, 2, "[a x y x y c] 5"},
        {"an empty run with part removes", "a b c", 0, "[]", 2, false, 1, "[c] 0"},
        {"a head past the tail", "a b c", 9, "x", -1, false, 1, "[a b c x] 4"},
        {"at the tail", "a b", 2, "[x y]", -1, false, 1, "[a b x y] 4"},
    };
    // Each row loads one block, and the list builds its hash! twin before change runs on b.
    for (const ChangeCase& c : cases) {
        Cell value = sought(c.value);
        Cell b = at_head(loaded(c.cells), c.head);
        for (Cell series : {b, hash_twin(b)}) {
            Cell* result = block::change(&series, &value, c.part, c.only, c.dup);
            // The flag both labels the failure and decides whether the table is checked.
            bool hashed = type_of(&series) == TYPE_HASH;
            EXPECT_EQ(outcome(series, result), c.expected) << c.what << (hashed ? " (hash!)" : "");
            if (hashed) expect_exact_table(series, c.what);
        }
    }
}

// A block added to itself, or changed by itself, gives what a copy of the
// value gives, also when the buffer is full and must be replaced first.
struct SelfCase {
    // Text that labels the row in a failure message.
    const char* what;
    // Head of the view that is modified.
    int target_head;
    // Head of the view of the same block that serves as the value.
    int value_head;
    // The /part count, or -1 for none.
    int part;
    // How many copies of the value are added.
    int dup;
    // Which of the three modifiers the row calls.
    enum { APPEND, INSERT, CHANGE } action;
};

// Each row runs a modifier where target and value are views of one block. The result is compared
// with the same call on an independent block given a separate copy of the value. For "insert next
// b b", the copy gives [a a b c d b c d] with result 1 + 4 = 5, and the self case must give the
// same.
TEST_F(BlockModify, BlocksAddedToThemselves) {
    const SelfCase cases[] = {
        {"append b b", 0, 0, -1, 1, SelfCase::APPEND},
        {"append/dup b b", 0, 0, -1, 3, SelfCase::APPEND},
        {"append b next b", 0, 1, -1, 1, SelfCase::APPEND},
        {"insert b next b", 0, 1, -1, 1, SelfCase::INSERT},
        {"insert next b b", 1, 0, -1, 1, SelfCase::INSERT},
        {"insert/dup next b b", 1, 0, -1, 6, SelfCase::INSERT},
        {"insert/part at 3 b b", 2, 0, 3, 1, SelfCase::INSERT},
        {"change b next b", 0, 1, -1, 1, SelfCase::CHANGE},
        {"change next b b", 1, 0, -1, 1, SelfCase::CHANGE},
        {"change/part next b b 0", 1, 0, 0, 1, SelfCase::CHANGE},
        {"change/dup at 3 b b", 2, 0, -1, 2, SelfCase::CHANGE},
    };
    for (const SelfCase& c : cases) {
        for (bool hashed : {false, true}) {
            // A full buffer: the first change replaces it.
            Cell self = loaded("a b c d");
            // This block receives the same edit as self but reads its value from a block of its
            // own.
            Cell other = loaded("a b c d");
            // A capacity of 4 on four cells means the buffer is full. Any addition must then
            // replace it before the value's cells are copied.
            ASSERT_EQ(capacity_cells(self), 4);
            // Both blocks become hash! twins, so target and value below are views of one hash!.
            if (hashed) {
                self = hash_twin(self);
                other = hash_twin(other);
            }
            // Target and value share self's buffer, so the edit can move or overwrite the cells
            // being read.
            Cell target = at_head(self, c.target_head), value = at_head(self, c.value_head);
            Cell expected_target = at_head(other, c.target_head);
            // A freshly loaded block, so the edit of expected_target cannot touch the cells it
            // copies.
            Cell copied = at_head(loaded("a b c d"), c.value_head);
            Cell* result = nullptr;
            Cell* expected = nullptr;
            switch (c.action) {
                case SelfCase::APPEND:
                    result = block::append(&target, &value, c.part, false, c.dup);
                    expected = block::append(&expected_target, &copied, c.part, false, c.dup);
                    break;
                case SelfCase::INSERT:
                    result = block::insert(&target, &value, c.part, false, c.dup);
                    expected = block::insert(&expected_target, &copied, c.part, false, c.dup);
                    break;
                case SelfCase::CHANGE:
                    result = block::change(&target, &value, c.part, false, c.dup);
                    expected = block::change(&expected_target, &copied, c.part, false, c.dup);
                    break;
            }
            std::string what = std::string(c.what) + (hashed ? " (hash!)" : "");
            // The whole cell list and the returned head must match what the independent block
            // gives.
            EXPECT_EQ(outcome(target, result), outcome(expected_target, expected)) << what;
            if (hashed) expect_exact_table(target, what);
        }
    }
}

// Each block starts with four cells in a full four-cell buffer.
TEST_F(BlockModify, GrowthAndSizeLimits) {
    Cell x = sought("x"), run = sought("[x y]");
    Cell b = loaded("a b c d");
    // One x needs 4 + 1 = 5 cells.
    block::insert(&b, &x, -1, false, 1);
    EXPECT_EQ(capacity_cells(b), 10) << "insert doubles what it needs";
    Cell d = loaded("a b c d");
    // Five copies of x need 4 + 5 = 9 cells, and the buffer grows to exactly 9.
    block::insert(&d, &x, -1, false, 5);
    EXPECT_EQ(capacity_cells(d), 9) << "with dup 5 it takes what it needs";
    Cell a = loaded("a b c d");
    // Two copies of a two-cell run need 4 + 4 = 8 cells, and the buffer grows to 16.
    block::append(&a, &run, -1, false, 2);
    EXPECT_EQ(capacity_cells(a), 16);
    Cell c = at_head(loaded("a b c d"), 3);
    // At head 3, six written cells replace the one left, so 3 + 6 = 9 cells are needed.
    block::change(&c, &run, -1, false, 3);
    EXPECT_EQ(capacity_cells(c), 9) << "change takes exactly what it needs";

    // Sizes are counted in 64 bits: past 32 bits, or past the largest
    // buffer, no-memory, and the block is as it was.
    Cell e = loaded("a b");
    // The refused allocation collects first: what the test holds is rooted.
    gc::root keep_e(&e), keep_run(&run), keep_x(&x);
    // All three modifiers share one signature, so each meets both sizes.
    for (auto add : {block::insert, block::append, block::change}) {
        // 2 cells times 2000000000 copies is 4000000000 cells, past INT_MAX. The next line's
        // 200000000 cells stays under INT_MAX, so its refusal comes from the largest-buffer limit.
        EXPECT_EQ(error_of([&] { add(&e, &run, -1, false, 2000000000); }), "internal/no-memory");
        EXPECT_EQ(error_of([&] { add(&e, &x, -1, false, 200000000); }), "internal/no-memory");
    }
    // After six refused calls the block still holds its first two cells.
    EXPECT_EQ(all_cells(e), "[a b]");
}

// INT_MIN in part means no /part, and last takes from the tail end. For "part before the head",
// head 3 and part -2 take b c at indices 1 and 2, leaving [a d]. At the tail, take gives none and
// leaves the block as it was.
TEST_F(BlockModify, Take) {
    struct TakeCase {
        const char* what;
        int head;
        int part;  // INT_MIN: none
        bool last;
        const char* taken;
        const char* left;
    };
    const TakeCase cases[] = {
        {"one cell", 0, INT_MIN, false, "a", "[b c d]"},
        {"the last cell", 0, INT_MIN, true, "d", "[a b c]"},
        {"part", 1, 2, false, "[b c]", "[a d]"},
        {"part, last", 0, 2, true, "[c d]", "[a b]"},
        {"a part of one cell stays a block", 0, 1, false, "[a]", "[b c d]"},
        {"part before the head", 3, -2, false, "[b c]", "[a d]"},
        {"at the tail", 4, INT_MIN, false, "none", "[a b c d]"},
        {"part at the tail", 4, 2, false, "none", "[a b c d]"},
    };
    for (const TakeCase& c : cases) {
        // Each list element loads its own four cells, so the block and its twin are edited
        // separately.
        for (Cell series : {at_head(loaded("a b c d"), c.head), hash_twin(at_head(loaded("a b c d"), c.head))}) {
            Cell part = integer(c.part);
            // The returned cell is copied at once into taken.
            Cell taken = *block::take(&series, c.part == INT_MIN ? nullptr : &part, false, c.last);
            bool hashed = type_of(&series) == TYPE_HASH;
            std::string what = std::string(c.what) + (hashed ? " (hash!)" : "");
            // A part taken from a hash! comes back as a hash!, and its own table must be exact. A
            // single cell or a block is compared by its shown text.
            if (type_of(&taken) == TYPE_HASH) {
                EXPECT_EQ(all_cells(taken), c.taken) << what;
                expect_exact_table(taken, what + ": the taken cells");
            } else {
                EXPECT_EQ(shown_or_none(taken), c.taken) << what;
            }
            if (type_of(&series) != TYPE_NONE) {
                EXPECT_EQ(all_cells(series), c.left) << what;
            }
            if (hashed && type_of(&series) == TYPE_HASH) expect_exact_table(series, what);
        }
    }
}

// The first cell is the block [x [y]], so take/deep must copy it and the block nested inside it.
TEST_F(BlockModify, TakeDeepCopiesTheSeriesTaken) {
    Cell b = loaded("[x [y]] \"s\" z");
    // Kept so the taken cell can be compared with the original series.
    Cell inner = cells_of(b)[0];
    Cell one = *block::take(&b, nullptr, true, false);
    EXPECT_EQ(shown(one), "[x [y]]");
    EXPECT_NE(node_of(one), node_of(inner)) << "a copy";
    // The nested [y] must be a separate copy as well.
    EXPECT_NE(node_of(cells_of(one)[1]), node_of(cells_of(inner)[1])) << "a deep copy";

    Cell two = integer(2);
    // Cells of h: a string, the block [t], and u.
    Cell h = hash_twin(loaded("\"s\" [t] u"));
    Cell nested = cells_of(h)[1];
    // Part 2 takes the string and [t] from a hash!, giving a hash! whose series are copies.
    Cell taken = *block::take(&h, &two, true, false);
    EXPECT_EQ(all_cells(taken), "[\"s\" [t]]");
    EXPECT_NE(node_of(cells_of(taken)[1]), node_of(nested));
    expect_exact_table(taken, "deep copies in a taken hash!");
    // A view at the tail of a one-cell block: with /deep, take still gives none.
    Cell none_left = at_head(loaded("a"), 1);
    EXPECT_EQ(type_of(block::take(&none_left, nullptr, true, false)), TYPE_NONE);
}

// Swap exchanges the cells at the two heads and returns the first argument.
TEST_F(BlockModify, Swap) {
    Cell a = loaded("a b"), b = loaded("c d");
    EXPECT_EQ(block::swap(&a, &b), &a);
    EXPECT_EQ(all_cells(a), "[c b]");
    EXPECT_EQ(all_cells(b), "[a d]");

    // g is at p, the same value as h's head cell, so swapping changes neither.
    Cell h = hash_twin(loaded("p q r")), g = at_head(hash_twin(loaded("s p")), 1);
    block::swap(&h, &g);
    EXPECT_EQ(all_cells(h), "[p q r]");
    EXPECT_EQ(all_cells(g), "[s p]");
    // n is h at index 1, so this swaps q and p inside one hash!.
    Cell n = at_head(h, 1);
    block::swap(&n, &h);
    EXPECT_EQ(all_cells(h), "[q p r]") << "within one hash!";
    expect_exact_table(h, "swapped within");
    // The k cell replaces h's head cell, and h's table must follow.
    Cell k = at_head(loaded("k"), 0);
    block::swap(&h, &k);
    EXPECT_EQ(all_cells(h), "[k p r]");
    expect_exact_table(h, "swapped with a block");

    // tail has no cell at its head, so c keeps its cell.
    Cell tail = at_head(loaded("a"), 1), c = loaded("c");
    block::swap(&tail, &c);
    EXPECT_EQ(all_cells(c), "[c]") << "nothing at a tail";
    Cell text = sought("\"text\"");
    EXPECT_EQ(error_of([&] { block::swap(&a, &text); }), "script/invalid-arg");
    // The error's first argument is the string that is not a block.
    ErrorThrow e = caught_error([&] { block::swap(&a, &text); });
    EXPECT_EQ(shown(e.args[0]), "\"text\"");
}

// Trim removes nones only from the head onward. At head 2 the none at index 0 stays, giving [none
// a b c]. At head 7, the tail, no cell is removed.
TEST_F(BlockModify, TrimRemovesEveryNone) {
    struct TrimCase {
        int head;
        const char* left;
    };
    const TrimCase cases[] = {{0, "[a b c]"}, {2, "[none a b c]"}, {7, "[none a none none b c none]"}};
    // Written over the cells at 0, 2, 3 and 6 below.
    Cell none = none_cell();
    for (const TrimCase& c : cases) {
        Cell b = loaded("x a x x b c x");
        // The block becomes [none a none none b c none].
        for (int i : {0, 2, 3, 6}) cells_of(b)[i] = none;
        // b is reloaded for each row, and both list elements are built before trim runs.
        for (Cell series : {at_head(b, c.head), hash_twin(at_head(b, c.head))}) {
            // All flags are off and there is no argument, so trim takes its default path.
            Cell* result = block::trim(&series, false, false, false, false, false, nullptr);
            EXPECT_EQ(result, &series);
            EXPECT_EQ(all_cells(series), c.left) << c.head;
            if (type_of(&series) == TYPE_HASH) expect_exact_table(series, "trimmed");
        }
    }
}

}  // namespace

}  // namespace test_block_modify
