// The family table of the type ids (foundation/cell.h) against the typesets
// the boot sources make (boot/base/typesets.zel): the run-time's "is it a
// string type" and the language's any-string! must never part.
#include <gtest/gtest.h>

#include "foundation/cell.h"
#include "foundation/datatype.h"
#include "scalars/typeset.h"
#include "series/block.h"
#include "tests/support/eval_env.h"

namespace zel::test {
namespace {

TEST(TypeFacts, EachFamilyIsItsTypeset) {
    struct Family {
        const char* typeset;
        bool (*in)(int type);
    };
    const Family families[] = {
        {"any-block!", [](int t) { return types::any_block(t); }},
        {"any-string!", [](int t) { return types::any_string(t); }},
        {"all-word!", [](int t) { return types::any_word(t); }},
        {"any-function!", [](int t) { return types::callable(t); }},
        {"series!", [](int t) { return types::holds_series(t); }},
    };
    for (const Family& f : families) {
        Cell ts = eval_value(f.typeset);
        ASSERT_EQ(type_of(&ts), TYPE_TYPESET) << f.typeset;
        for (int t = 1; t <= TYPE_LAST; t++)
            EXPECT_EQ(f.in(t), typeset::has(&ts, t)) << f.typeset << " " << datatype::type_name(t);
    }
}

// What the evaluator gives for a value met in code: itself, or something
// else (a word's value, a call's result, a paren's last value).
TEST(TypeFacts, ValuesThatEvaluateToThemselves) {
    const char* const themselves[] = {"1", "1.5", "\"a\"", "%f", "[a]", "#i", "/r", "1x2", "$1", "1.2.3", "<t>"};
    for (const char* code : themselves) {
        Cell block = load(code);
        EXPECT_TRUE(types::evaluates_to_itself(type_of(block::head(&block)))) << code;
    }
    const char* const others[] = {"w", "w:", "'w", ":w", "(1)", "a/b", "a/b:", "'a/b", ":a/b"};
    for (const char* code : others) {
        Cell block = load(code);
        EXPECT_FALSE(types::evaluates_to_itself(type_of(block::head(&block)))) << code;
    }
}

}  // namespace
}  // namespace zel::test
