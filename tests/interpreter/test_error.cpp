// error! where C++ looks at it: the catalogue's codes and the run-time's
// list of ids, the error C++ catches, values no mold can show in a report,
// and the stack of calls an error records. (Errors made from a code, a
// block and a string, their printed form, mold, paths and comparison:
// tests/cases/error.cases.)
#include <climits>

#include "foundation/frames.h"
#include "interpreter/dispatch.h"
#include "interpreter/error.h"
#include "interpreter/object.h"
#include "series/block.h"
#include "tests/support/eval_env.h"

namespace zel::test {
namespace {

std::string form_of(Cell value) {
    Cell buffer{TYPE_NONE, 0, 0, 0};
    gc::root keep_value(&value), keep_buffer(&buffer);
    string::make_at(&buffer, 16);
    dispatch::form(&value, &buffer, INT_MAX);
    return utf8_of(buffer);
}

// The error the code raises, formed.
std::string raised(const std::string& code) {
    try {
        eval_value(code);
    } catch (const ErrorThrow& e) {
        return form_of(e.value);
    }
    return "no error";
}

void define_error_functions() {
    define_function("divide-by", "[n]", "[10 / n]");
    define_function("outer", "[n]", "[divide-by n]");
}

class ErrorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { define_error_functions(); }
};

// ---- The catalogue --------------------------------------------------------------------------

TEST_F(ErrorTest, TheFirstIdOfEveryCategoryHasTheCategorysCode) {
    EXPECT_EQ(error_code(ERR_math_zero_divide), 400);
    EXPECT_EQ(error_code(ERR_throw_break), 0);
}

// The run-time names errors by position: its list and the catalogue agree.
TEST_F(ErrorTest, TheRunTimesErrorIdsAreTheCataloguesPositions) {
    const ErrorId ids[] = {
#define ZEL_ID_ROW(cat, cname, word, pos) ERR_##cat##_##cname,
        ZEL_ERROR_LIST(ZEL_ID_ROW)
#undef ZEL_ID_ROW
    };
    for (ErrorId id : ids) {
        Cell made = *error::create(id, nullptr, nullptr, nullptr);
        stack::pop(1);
        gc::root keep(&made);
        EXPECT_EQ(error::id_of(&made), id) << error_id_name(id);
        EXPECT_EQ(mold_of(*error::field(&made, error::FIELD_TYPE)), error_category_name(error_category(id)));
        EXPECT_EQ(mold_of(*error::field(&made, error::FIELD_ID)), error_id_name(id));
        EXPECT_EQ(cell::get_int(error::field(&made, error::FIELD_CODE)), error_code(id));
    }
    const Cell* catalog = error::catalog();
    ASSERT_EQ(type_of(catalog), TYPE_OBJECT);
    EXPECT_EQ(object::count_words(catalog), 10);
    EXPECT_EQ(class_of(*catalog), 184) << "the catalogue's fixed class";
}

// ---- The printed form ------------------------------------------------------------------------

// The error a failing operation raises, as C++ catches it. (Its printed
// form, with Where, Near and Stack: tests/cases/error.cases.)
TEST_F(ErrorTest, AFailingOperationRaisesAnErrorNamingWhereItFailed) {
    ErrorThrow e = caught_error([] { eval_value("divide-by 0"); });
    EXPECT_EQ(e.id, ERR_math_zero_divide);
    EXPECT_EQ(type_of(&e.value), TYPE_ERROR);
    EXPECT_EQ(mold_of(*error::field(&e.value, error::FIELD_WHERE)), "/");
    EXPECT_EQ(mold_of(e.where), "/");
}

// Some values cannot be molded (one of a type without handlers, here a
// context! made by hand). In a report each stands as its
// type, and the report of the original error comes out whole; a block that
// cannot be molded whole is opened. The evaluation around it goes on with
// its stacks as they were.
TEST_F(ErrorTest, ValuesThatCannotBeShownYetStandInTheReport) {
    Cell unshowable{};
    cell::set(&unshowable, TYPE_CONTEXT);
    set_global("unshowable", unshowable);
    struct Case {
        const char* code;
        std::string formed;
    };
    const Case cases[] = {
        {"do compose [mold (unshowable)]", "*** Script Error: mold does not allow context! for its value argument\n"
                                           "*** Where: mold\n*** Near : mold #(context!)"},
        {"do compose/deep [1 / 0 [a (unshowable) [b (unshowable)]] 2]",
         "*** Math Error: attempt to divide by zero\n*** Where: /\n"
         "*** Near : 1 / 0 [a #(context!) [b #(context!)]] 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.code), c.formed) << c.code;
    EXPECT_EQ(form_of(eval_value("make error! [type: 'script id: 'invalid-arg arg1: unshowable]")),
              "*** Script Error: invalid argument: #(context!)\n*** Where: ???\n*** Near : none");
    EXPECT_EQ(eval_checking_stacks("x: form try compose [1 / 0 (unshowable)] reduce [x 1 + 1]"),
              "[{*** Math Error: attempt to divide by zero^/*** Where: /^/*** Near : 1 / 0 #(context!)} 2]");
}

// ---- The stack of calls ------------------------------------------------------------------------

// An error's stack field holds the frame position it was raised at; by the
// time it is read the frames above the current top are gone, so the walk
// stops at the top. The form shows no calls for a position: those there
// now need not be the error's.
TEST_F(ErrorTest, TheStackPositionIsReadNoFurtherThanTheCurrentTop) {
    empty_both_stacks();
    Cell name = word::load("divide-by");
    frames::mark_try_all(&words::word(words::Word::body));
    for (int i = 0; i < 6; i++) frames::mark_interp_func(&name);
    frames::CallFrame* kept = frames::g_frame_bottom + 3;
    frames::set_frame_top(kept);  // three calls left of six
    Cell made = *error::create(ERR_math_overflow, nullptr, nullptr, nullptr);
    stack::pop(1);
    gc::root keep(&made);
    cell::set(error::field(&made, error::FIELD_STACK), TYPE_INTEGER, 0, 7);
    EXPECT_EQ(form_of(made).find("Stack: "), std::string::npos) << form_of(made);
    error::capture_stack(&made);
    EXPECT_EQ(mold_of(*error::field(&made, error::FIELD_STACK)), "[divide-by divide-by]");
    EXPECT_EQ(form_of(made).substr(form_of(made).find("Stack: ")), "Stack: divide-by divide-by");
    empty_both_stacks();
}

// system/state/stack-trace 2 and above lists every named call, the
// evaluation's own around the case included, which only C++ knows. (0 and
// 1: tests/cases/error.cases.)
TEST_F(ErrorTest, TheStackLineFollowsTheDepthSetting) {
    const char* const report = "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 10 / n";
    EXPECT_EQ(form_of(eval_value("system/state/stack-trace: 2 e: try/keep [outer 0] system/state/stack-trace: 1 e")),
              std::string(report) + "\n*** Stack: e try try outer divide-by /");
}

}  // namespace
}  // namespace zel::test
