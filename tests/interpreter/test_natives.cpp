// The natives table and calling convention, the boot source of the natives
// and the switch lookup. (Slots of the table made native! values,
// function.cases; the comparison natives: comparison.cases; the types
// checked before a native runs: natives_encoding.cases, in tests/cases.)
#include <map>
#include <optional>

#include "interpreter/eval.h"
#include "interpreter/native.h"
#include "interpreter/natives.h"
#include "tests/support/eval_env.h"
#include "tests/support/fields.h"
#include "tests/support/scoped_native.h"

namespace zel::test {
namespace {

using natives::Native;

// Each number from 1 to COUNT must be bound by the boot source to a native! carrying that number,
// and must have an entry.
TEST(NativesTable, BootSourceDefinesEveryNativeByItsNumber) {
    for (int n = 1; n <= natives::COUNT; n++) {
        Cell value = eval_value(std::string(":") + natives::NAMES[n]);
        ASSERT_EQ(type_of(&value), TYPE_NATIVE) << natives::NAMES[n];
        EXPECT_EQ(int(value.data1), n) << natives::NAMES[n];
        EXPECT_NE(natives::entry(n), nullptr);
    }
    // `NAMES` is indexed from 1, so these pin two positions in the table's order.
    EXPECT_STREQ(natives::NAMES[42], "intersect");
    EXPECT_STREQ(natives::NAMES[43], "unique");
    // Every slot past COUNT, up to the table's size, must have no entry.
    for (int n = natives::COUNT + 1; n <= native::TABLE_SLOTS; n++) EXPECT_EQ(natives::entry(n), nullptr);
}

TEST(NativesTable, SpecsGiveTheArgumentsAndRefinementsInOrder) {
    // Expected argument and refinement words in spec order, with set-words such as `return:` left
    // out. An empty list skips the name.
    const std::map<std::string, std::string> specs = {
        {"do", "value /expand /args arg /next position /trace callback"},
        {"switch", "value cases /default case"},
        {"now", "/year /month /day /time /zone /date /weekday /yearday /precise /utc"},
        {"transcode", "src /next /one /prescan /scan /part length /into dst /trace callback"},
        {"apply", "func args /all /safer"},
        {"break", "/return value"},
        {"find", ""},
    };
    for (const auto& [name, words] : specs) {
        if (words.empty()) continue;
        Cell value = eval_value(":" + name);
        std::string listed;
        // `arg_word` is asked for one index after another until it answers none, past the last
        // word.
        for (int i = 0;; i++) {
            Cell w = interpreter::arg_word(&value, i);
            if (type_of(&w) == TYPE_NONE) break;
            if (type_of(&w) == TYPE_SET_WORD) continue;
            listed += (listed.empty() ? "" : " ") + mold_of(w);
        }
        EXPECT_EQ(listed, words) << name;
    }
}

// The slots an entry received, recorded by an entry standing in a native's slot.
std::vector<int32_t> g_slots;
int g_slot_count = 0;
// Copies as many slots as `install` asked for, then sets none as the last value so that the
// evaluation has a result.
exits::Exit record_slots(bool, const int32_t* slots) {
    g_slots.assign(slots, slots + g_slot_count);
    stack::set_last(&none::g_none);
    return {};
}

class SlotTest : public ::testing::Test {
protected:
    void install(Native n, int count) {
        g_slot_count = count;
        // The recorder is held for the rest of the test. `std::optional` lets `install` choose the
        // native after the fixture is built.
        recorder_.emplace(n, record_slots);
    }
    std::optional<ScopedNative> recorder_;
};

TEST_F(SlotTest, RefinementPositionsOfNow) {
    install(Native::now_, 10);
    eval_value("now/precise/utc");
    // Ten refinement slots: -1 marks one not used, and `/precise` and `/utc`, the ninth and tenth,
    // are marked used.
    EXPECT_EQ(g_slots, (std::vector<int32_t>{-1, -1, -1, -1, -1, -1, -1, -1, 0, 0}));
    eval_value("now");
    EXPECT_EQ(g_slots, std::vector<int32_t>(10, -1));
    // Get-word refinements take their word's value: `:year` true counts as used, `:day` false as
    // not. With `/time` this marks slots 0 and 3.
    eval_value("year: true day: false now/:year/:day/time");
    EXPECT_EQ(g_slots, (std::vector<int32_t>{0, -1, -1, 0, -1, -1, -1, -1, -1, -1}));
}

TEST_F(SlotTest, RefinementPositionsOfTranscode) {
    install(Native::transcode, 7);
    eval_value("transcode/next \"x\"");
    EXPECT_EQ(g_slots, (std::vector<int32_t>{1, -1, -1, -1, -1, -1, -1}));
    // The arguments are numbered in the order the path gives the refinements: `/part` takes 2 as
    // argument 1 and `/into` takes `[]` as argument 2. Reversing the path swaps the numbers.
    eval_value("transcode/part/into \"abc\" 2 []");
    EXPECT_EQ(g_slots, (std::vector<int32_t>{-1, -1, -1, -1, 1, 2, -1}));
    eval_value("transcode/into/part \"abc\" [] 2");
    EXPECT_EQ(g_slots, (std::vector<int32_t>{-1, -1, -1, -1, 2, 1, -1}));
    // Given in the order `/into` expects, 2 stands where the destination goes and is refused.
    EXPECT_EQ(eval_error("transcode/into \"abc\" 2"), "script/expect-arg");
}

TEST_F(SlotTest, CheckFlagChecksEveryPresentArgument) {
    Cell to_hex = eval_value(":to-hex");
    Cell a = eval_value("1"), s = eval_value("\"s\"");
    empty_both_stacks();
    frames::mark_try_all(&words::word(words::Word::body));
    frames::mark_interp_native(&words::word(words::Word::body));
    stack::push(&a);
    stack::push(&s);
    // The same two pushed cells are checked twice: a slot of -1 skips the refinement's argument,
    // and a slot of 1 checks the string against its type.
    int32_t absent[1] = {-1}, present[1] = {1};
    EXPECT_EQ(error_of([&] { interpreter::check_args(&to_hex, absent); }), "");
    EXPECT_EQ(error_of([&] { interpreter::check_args(&to_hex, present); }), "script/expect-arg");
    empty_both_stacks();
}

TEST(SelectKey, SwitchLookup) {
    struct Case {
        const char* key;
        const char* block;
        bool push;
        bool to_block;
        const char* result;
    };
    const Case cases[] = {
        {"1", "[1.0 [a] 1 [b]]", true, true, "[b]"},  // the type must match exactly
        {"1", "[1 2 [c]]", true, true, "[c]"},        // values after the match are skipped
        {"3", "[1 [a] 2 [b]]", true, true, "none"},
        {"[1]", "[[1] [a]]", true, true, "none"},   // a block key never matches
        {"1", "[1 2 3]", true, true, "none"},       // no block after the match: no match
        {"1", "[1]", true, false, "1"},             // the last value answers itself
        {"1", "[0 1 1 2]", false, false, "2"},      // steps of 2 only look at keys
        {"2", "[2 1 1 2]", false, false, "1"},
        {"1", "[0 1 1 2]", false, true, "none"},
    };
    for (const Case& c : cases) {
        // The first value of each loaded block is used as the key.
        Cell key = *memory::series_of(node_of(load(c.key)))->cells();
        gc::root keep(&key);
        Cell block = *memory::series_of(node_of(load(c.block)))->cells();
        empty_both_stacks();
        frames::mark_try_all(&words::word(words::Word::body));
        stack::push(&key);
        stack::push(&block);
        int depth = stack::depth();
        // With `push` the answer is pushed, growing the stack by one. Without it the answer is
        // written over the first argument cell, which the check below compares by address.
        Cell* answer = interpreter::select_key(c.push, c.to_block);
        EXPECT_EQ(mold_of(*answer), c.result) << c.key << " " << c.block;
        EXPECT_EQ(stack::depth(), depth + (c.push ? 1 : 0));
        if (!c.push) {
            EXPECT_EQ(answer, stack::arguments());
        }
        empty_both_stacks();
    }
}

}  // namespace
}  // namespace zel::test
