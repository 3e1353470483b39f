// The evaluator where only C++ can look: the stacks a block leaves, stack
// overflow on the interpreter's thread. Its cases of Zel code (the
// arguments of the errors it raises among them) are in tests/cases/eval.cases.
#include "foundation/compare.h"
#include "foundation/platform.h"
#include "interpreter/eval.h"
#include "interpreter/natives.h"
#include "tests/support/eval_tables.h"

namespace zel::test {
namespace {

void define_eval_test_functions() {
    define_function("f1", "[a]", "[a]");
    define_function("add3", "[a b c /twice /scale k [integer!] /local t]",
                    "[t: a + b + c if twice [t: t * 2] either scale [t * k] [t]]");
    define_function("typed", "[a [integer!]]", "[a]");
    define_function("quoted", "['w [any-type!]]", "[:w]");
    define_function("got", "[:w]", "[:w]");
    define_function("flags", "[/only /part n]", "[reduce [only part n]]");
    define_function("early", "[x]", "[if x = 0 [return 0] return x * 2 99]");
    define_function("quit-early", "[]", "[1 + (exit) 3]");
    define_function("fact", "[n]", "[either n = 0 [1] [n * fact n - 1]]");
    define_function("deep-return", "[]", "[reduce [1 (if true [return 7]) 3]]");
}

class EvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { define_eval_test_functions(); }
};

TEST_F(EvalTest, GetWordGivesAFunctionWithoutCallingIt) {
    Cell v = eval_value(":f1");
    EXPECT_EQ(type_of(&v), TYPE_FUNCTION);
    Cell a = eval_value(":append");
    EXPECT_EQ(type_of(&a), TYPE_ACTION);
}

TEST_F(EvalTest, ArgumentStackDepthIsTheSameAfterABlock) {
    Cell code = load("1 2 3 x: 4 f1 x + 1 [a b] (1 (2 3))");
    empty_both_stacks();
    stack::push(&code);
    frames::mark_try_all(&words::word(words::Word::body));
    int before = stack::depth();
    int frames = frames::frame_count();
    ASSERT_FALSE(interpreter::eval_block(stack::arguments() - 1, true));
    EXPECT_EQ(stack::depth(), before + 1);  // the result cell
    EXPECT_EQ(frames::frame_count(), frames);
    EXPECT_EQ(mold_of(*stack::arguments()), "3");
    empty_both_stacks();
}

// On the interpreter's thread (a big stack with its depth guard armed), as
// scripts run: the frames or the native stack run out first, either way
// with the error.
TEST_F(EvalTest, EndlessRecursionRaisesStackOverflow) {
    define_function("endless", "[n]", "[endless n + 1]");
    define_function("endless-paren", "[n]", "[(endless-paren (n + 1))]");
    int failures = platform::run_on_big_stack(
        [](void*) {
            int bad = 0;
            bad += eval_error("endless 1") != "internal/stack-overflow";
            bad += eval_error("endless-paren 1") != "internal/stack-overflow";
            bad += eval("1 + 1") != "2";  // the stacks are usable afterwards
            return bad;
        },
        nullptr);
    EXPECT_EQ(failures, 0);
}

// A statement's set-word whose value catches the error of a full argument
// stack is stored, wherever the stack ran out: the error is built in cells
// given back below the top, which may be those of the word itself.
TEST_F(EvalTest, ASetWordTakesTheCatchOfAFullArgumentStack) {
    Cell code = load("sw: try [reduce [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16]] error? :sw");
    for (int room = 4; room <= 16; room++) {
        empty_both_stacks();
        stack::push(&code);
        frames::mark_try_all(&words::word(words::Word::body));
        const Cell* block = stack::arguments() - 1;
        while (stack::top() < stack::g_end - room) none::push();
        ASSERT_FALSE(interpreter::eval_block(block, true)) << room;
        EXPECT_EQ(mold_of(*stack::arguments()), "true") << room;
    }
    empty_both_stacks();
}

// Blocks run from C++ inside one another, by whichever native or by the
// tracer, stop at their own bound with the same error, long before the
// frames do. The count comes back down as the error unwinds: the whole
// nesting is there again afterwards.
TEST_F(EvalTest, NestingThroughNativesStopsAtItsOwnBound) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's frames and native stack run out before the bound, after minutes under the "
                    "collector stress";
#endif
    std::string report;
    platform::run_on_big_stack(
        [](void* out) {
            std::string& report = *static_cast<std::string*>(out);
            const char* kinds[] = {
                "g: func [] [d: d + 1 reduce [g]]  e: try [g]",
                "g: func [] [d: d + 1 sort/compare [2 1] func [a b] [g a < b]]  e: try [g]",
                "g: func [] [d: d + 1 compose [(g)]]  e: try [g]",
                "g: func [] [d: d + 1 g]  e: try [trace [g]]",
            };
            // The bound, not the native stack's guard.
            const int least = interpreter::NESTED_BLOCKS - 16;
            for (const char* kind : kinds) {
                std::string id = eval(std::string("d: 0 ") + kind + " e/id");
                int depth = std::stoi(eval("d"));
                if (id != "stack-overflow" || depth > interpreter::NESTED_BLOCKS || depth < least)
                    report += std::string(kind) + ": " + id + " at " + std::to_string(depth) + "\n";
            }
            // A loop's body runs in the block loop, not from C++: recursion
            // through it goes past that bound, as deep as the frames allow.
            std::string id = eval("d: 0 g: func [] [d: d + 1 foreach x [1] [g]]  e: try [g] e/id");
            if (id != "stack-overflow" || std::stoi(eval("d")) <= interpreter::NESTED_BLOCKS)
                report += "foreach: " + id + " at " + eval("d") + "\n";
            std::string deep = std::to_string(least);
            std::string got = eval("n: func [k] [either k = 0 [0] [1 + first reduce [n k - 1]]] n " + deep);
            if (got != deep) report += "nesting " + deep + " afterwards: " + got + "\n";
            return 0;
        },
        &report);
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace zel::test
