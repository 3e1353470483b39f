// print's buffer and the last-newline flag, stats and the memory
// statistics. (What print and prin write: tests/cases/print.cases; type?:
// tests/cases/predicates.cases.)
#include <string>

#include "foundation/memory.h"
#include "foundation/platform.h"
#include "interpreter/natives.h"
#include "series/block.h"
#include "series/series.h"
#include "tests/support/eval_env.h"

namespace zel::test {
namespace {

// Output goes into `text` while a test runs.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each write is appended to the string passed with it, `text_`, so successive prints build
        // up one text.
        platform::set_output_sink([](void* out, const char* bytes, size_t n) {
            static_cast<std::string*>(out)->append(bytes, n);
        }, &text_);
    }
    // The sink is reset so later tests write to the normal output again.
    void TearDown() override { platform::reset_output_sink(); }

    // What the code printed.
    std::string printed(const std::string& code) {
        // Cleared first, so `printed` answers only what this code wrote.
        text_.clear();
        eval_value(code);
        return text_;
    }

    std::string text_;
};

TEST_F(OutputTest, ThePrintBufferIsCutBackHoweverPrintEnds) {
    // The buffer's length counted from its series start, not from its current index.
    auto cells = [] { return series::abs_length_q(&natives::g_print_buffer); };
    // Whether print ends in an error or in a `return` from inside its block, the buffer is cut
    // back to zero with its head at 0. The next print then starts from an empty buffer.
    EXPECT_EQ(eval_error("print [1 (1 / 0)]"), "math/zero-divide");
    EXPECT_EQ(cells(), 0);
    EXPECT_EQ(head_of(natives::g_print_buffer), 0);
    EXPECT_EQ(printed("f: func [] [print [1 (return 2)]] print f"), "2\n");
    EXPECT_EQ(cells(), 0);
    EXPECT_EQ(printed("print [5]"), "5\n");
}

TEST_F(OutputTest, LastLineFeedFlag) {
    // `last-lf?` answers whether the last output ended with a newline: false after `prin 1`, true
    // after `print 1`.
    eval_value("lf?: _boot-routine [\"Internal Use Only\"] [last-lf?]");
    EXPECT_EQ(eval("prin 1 lf?"), "false");
    EXPECT_EQ(eval("print 1 lf?"), "true");
    // Both writes stay in the sink: `1` from prin, then `1` and a newline.
    EXPECT_EQ(text_, "11\n");
}

TEST(Stats, BytesInUseAndTheReport) {
    Cell used = eval_value("stats");
    ASSERT_EQ(type_of(&used), TYPE_INTEGER);
    EXPECT_GT(cell::get_int(&used), 0);
    Cell report = eval_value("stats/info");
    ASSERT_EQ(type_of(&report), TYPE_BLOCK);
    // Five items: three blocks, then two integers.
    ASSERT_EQ(block::length_q(&report), 5);
    Cell* items = block::head(&report);
    for (int i = 0; i < 3; i++) ASSERT_EQ(type_of(items + i), TYPE_BLOCK) << i;
    // In the first two blocks, each row is a new-line block of three integers.
    for (int i = 0; i < 2; i++) {
        Cell rows = items[i];
        ASSERT_GT(block::length_q(&rows), 0);
        for (int k = 0; k < block::length_q(&rows); k++) {
            Cell row = block::head(&rows)[k];
            ASSERT_EQ(type_of(&row), TYPE_BLOCK);
            EXPECT_TRUE(cell::new_line(&row));
            ASSERT_EQ(block::length_q(&row), 3);
            for (int j = 0; j < 3; j++) EXPECT_EQ(type_of(block::head(&row) + j), TYPE_INTEGER);
            // free + used = capacity (or total)
            EXPECT_EQ(cell::get_int(block::head(&row)) + cell::get_int(block::head(&row) + 1),
                      cell::get_int(block::head(&row) + 2));
        }
    }
    ASSERT_EQ(type_of(items + 3), TYPE_INTEGER);
    ASSERT_EQ(type_of(items + 4), TYPE_INTEGER);
    // The fourth item exceeds the bytes that plain `stats` gave, and the fifth lies strictly
    // between 0 and the fourth.
    EXPECT_GT(cell::get_int(items + 3), cell::get_int(&used));
    EXPECT_GT(cell::get_int(items + 4), 0);
    EXPECT_LT(cell::get_int(items + 4), cell::get_int(items + 3));
    EXPECT_EQ(eval_error("stats/show"), "");
}

TEST(Stats, ByteCountsAboveThirtyOneBitsAreFloats) {
    Cell c;
    struct Case {
        double bytes;
        int type;
    };
    // The bounds are 2147483647, the largest count kept as an integer, and 2147483648, the first
    // one stored as a float.
    for (Case k : {Case{0, TYPE_INTEGER}, Case{2147483647.0, TYPE_INTEGER}, Case{2147483648.0, TYPE_FLOAT},
                   Case{5e9, TYPE_FLOAT}}) {
        memory::byte_count_at(&c, k.bytes);
        EXPECT_EQ(type_of(&c), k.type) << k.bytes;
    }
    // The value itself survives either way: 5e9 as a float and 2147483647 as an integer.
    memory::byte_count_at(&c, 5e9);
    EXPECT_EQ(cell::get_float(&c), 5e9);
    memory::byte_count_at(&c, 2147483647.0);
    EXPECT_EQ(cell::get_int(&c), 2147483647);
}

}  // namespace
}  // namespace zel::test
