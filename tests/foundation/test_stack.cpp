// Argument stack operations that calls use on their way out.
#include "foundation/stack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/stack_env.h"

using namespace zel;
using namespace zel::test;

namespace {
class ArgumentStack : public StackTest {};
}  // namespace

TEST_F(ArgumentStack, KeepErrorResultTakesOnlyAnErrorFromTheTop) {
    struct Case {
        int top_type;
        int result;
    };
    const Case cases[] = {{TYPE_ERROR, TYPE_ERROR}, {TYPE_NONE, TYPE_INTEGER}};
    for (const Case& c : cases) {
        empty_stacks();
        Cell first = integer_of(1), last;
        cell::set(&last, c.top_type);
        stack::push(&first);
        stack::push(&first);
        stack::push(&last);
        stack::keep_error_result();
        EXPECT_EQ(type_of(stack::arguments()), c.result);
        EXPECT_EQ(stack::top(), stack::arguments() + 1);
    }
}

TEST_F(ArgumentStack, DropUnderPutsTheTopCellInPlaceOfTheOneBelow) {
    Cell callable, result = integer_of(9);
    cell::set(&callable, TYPE_NATIVE, 4);
    stack::push(&callable);
    stack::push(&result);
    stack::drop_under();
    EXPECT_EQ(stack::depth(), 1);
    EXPECT_EQ(type_of(stack::bottom()), TYPE_INTEGER);
    EXPECT_EQ(cell::get_int(stack::bottom()), 9);
}

// A deep stack has the pages ahead of its top mapped by the time it gets
// there: past DEEP_CELLS, each STEP_CELLS pushed asks for the next ones.
TEST_F(ArgumentStack, PagesAheadOfADeepStackAreMappedBeforeItReachesThem) {
#ifdef MADV_POPULATE_WRITE
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    bool can_map_ahead = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    munmap(probe, page);
    if (!can_map_ahead) GTEST_SKIP() << "the system cannot map pages ahead";
    empty_stacks();
    Cell value = integer_of(1);
    for (int i = 0; i < stack::DEEP_CELLS + 3 * stack::STEP_CELLS; i++) stack::push(&value);
    // A page two steps past the top, which nothing has touched yet.
    auto ahead = reinterpret_cast<uintptr_t>(stack::top() + 2 * stack::STEP_CELLS) & ~uintptr_t(page - 1);
    unsigned char resident = 0;
    // The thread maps it soon; the wait is only a bound for a stalled one.
    for (int tries = 0; tries < 500 && !(resident & 1); tries++) {
        ASSERT_EQ(mincore(reinterpret_cast<void*>(ahead), page, &resident), 0);
        if (!(resident & 1)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(resident & 1);
    empty_stacks();
#else
    GTEST_SKIP() << "the system cannot map pages ahead";
#endif
}
