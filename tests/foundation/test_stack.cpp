// Argument stack operations that calls use on their way out.
#include "foundation/stack.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/frames.h"
#include "foundation/root.h"

#include "tests/support/child_process.h"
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
// there: past DEEP_CELLS, each STEP_CELLS pushed asks for the next ones, as
// far as its small pages go (huge ones it faults itself).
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
    for (int i = 0; i <= stack::DEEP_CELLS; i++) stack::push(&value);
    // A page a step past the top, which nothing has touched yet, among the
    // small pages.
    static_assert((stack::DEEP_CELLS + 2 * stack::STEP_CELLS) * sizeof(Cell) <= stack::SMALL_PAGE_BYTES);
    auto ahead = reinterpret_cast<uintptr_t>(stack::top() + stack::STEP_CELLS) & ~uintptr_t(page - 1);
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

// A stack starts SMALL_PAGE_BYTES below a 2 MB boundary, within the slack
// its reservation has for that, wherever the reservation lies.
TEST(HugePageBottom, LiesSmallPageBytesBelowABoundaryWithinTheSlack) {
    const uintptr_t huge = stack::HUGE_PAGE_BYTES, small = stack::SMALL_PAGE_BYTES, boundary = 64 * huge;
    const uintptr_t reserved[] = {boundary,         boundary + 16,        boundary + 4096, boundary - small,
                                  boundary - small + 16, boundary - small - 16, boundary + huge - 16};
    for (uintptr_t r : reserved) {
        auto bottom = reinterpret_cast<uintptr_t>(stack::huge_page_bottom(reinterpret_cast<void*>(r)));
        EXPECT_GE(bottom, r) << r;
        EXPECT_LT(bottom - r, huge) << r;
        EXPECT_EQ((bottom + small) % huge, 0u) << r;
    }
}

namespace {
// The flags of the mapping that holds `address`, from /proc/self/smaps
// ("" when it is not found).
std::string mapping_flags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    auto a = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find(':') == std::string::npos || line.find(' ') < line.find(':')) {
            if (head >> std::hex >> from >> dash >> to && dash == '-') inside = a >= from && a < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}
}  // namespace

// The argument stack and the frames keep all their records within their
// series, from a bottom that lets the system back them with huge pages past
// their first small ones.
TEST_F(ArgumentStack, StacksStartWhereHugePagesLineUpWithinTheirSeries) {
    Series* arguments = memory::series_of(root::node_at(root::SLOT_ARGUMENTS));
    Series* frames = memory::series_of(root::node_at(root::SLOT_FRAMES));
    EXPECT_EQ(stack::bottom(), stack::huge_page_bottom(arguments->cells()));
    EXPECT_LE(reinterpret_cast<uint8_t*>(stack::g_end), arguments->end());
    EXPECT_EQ(static_cast<void*>(frames::g_frame_bottom), stack::huge_page_bottom(frames->data()));
    EXPECT_LE(reinterpret_cast<uint8_t*>(frames::g_frame_end), frames->end());

    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(thp, modes);
    if (modes.empty() || modes.find("[never]") != std::string::npos) GTEST_SKIP() << "no huge pages here";
    // A stack too small to hold a whole huge page past its small ones (as
    // in sanitizer builds) has none.
    const struct {
        const uint8_t* bottom;
        size_t bytes;
    } stacks[] = {{reinterpret_cast<const uint8_t*>(stack::bottom()), size_t(stack::ARGUMENT_CELLS) * sizeof(Cell)},
                  {reinterpret_cast<const uint8_t*>(frames::g_frame_bottom), size_t(frames::frame_bytes())}};
    for (const auto& s : stacks) {
        EXPECT_EQ(mapping_flags(s.bottom).find(" hg"), std::string::npos);
        bool huge = s.bytes >= stack::SMALL_PAGE_BYTES + stack::HUGE_PAGE_BYTES;
        EXPECT_EQ(mapping_flags(s.bottom + stack::SMALL_PAGE_BYTES).find(" hg") != std::string::npos, huge);
    }
}

// Where huge pages are turned off for the process (prctl, inherited by
// what it starts), the stacks take the advice for nothing and fault small
// pages, the thread mapping them ahead: a deep descent still gives its
// value (or, in builds whose stacks are smaller, the overflow), and
// endless recursion its overflow.
TEST(HugePagesOff, DeepRecursionStillAnswers) {
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) GTEST_SKIP() << "huge pages cannot be turned off here";
    std::string script = test::script_file("huge-pages-off.zel", R"(Zel []
f: func [k] [either k = 0 [0] [1 + f k - 1]]
r: try [f 100000]
print either error? :r [r/id] [r]
endless: func [n] [endless n + 1]
print select try [endless 0] 'id
)");
    test::ChildResult r = test::run_zel({script});
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    unlink(script.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    const bool deep_fits = frames::CALL_FRAMES > 3 * 100000;
    EXPECT_EQ(r.out, deep_fits ? "100000\nstack-overflow\n" : "stack-overflow\nstack-overflow\n");
}
