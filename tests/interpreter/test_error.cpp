// error!: the catalogue's codes, errors made from a code, a block and a
// string, errors raised by failing operations, their printed form (the
// "*** " lines with Where, Near and Stack), mold, paths and comparison, and
// the stack of calls an error records.
#include <climits>

#include "foundation/frames.h"
#include "interpreter/dispatch.h"
#include "interpreter/error.h"
#include "interpreter/object.h"
#include "series/block.h"
#include "tests/support/eval_tables.h"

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
    const EvalCase cases[] = {
        {"throw break", "0"},     {"note no-load", "100"},   {"syntax invalid", "200"},
        {"script no-value", "300"}, {"math zero-divide", "400"}, {"access cannot-open", "500"},
        {"user message", "800"},  {"internal bad-path", "900"}, {"script not-defined", "302"},
        {"math positive", "402"}, {"internal deprecated", "913"},
    };
    for (const EvalCase& c : cases)
        EXPECT_EQ(eval(std::string("e: make error! [") + c.code + "] e/code"), c.expected) << c.code;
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
    EXPECT_EQ(eval("e: make error! 300 e/type"), "script");
}

TEST_F(ErrorTest, MakeFromACode) {
    const EvalCase cases[] = {
        {"make error! 300", "script no-value"},
        {"make error! 302", "script not-defined"},
        {"make error! 400", "math zero-divide"},
        {"make error! 402", "math positive"},
        {"make error! 2", "throw throw"},
        {"make error! 800", "user message"},
        {"make error! 1000", "error script/out-of-range"},
        {"make error! -1", "error script/out-of-range"},
        {"make error! 403", "error script/out-of-range"},  // math has three ids
        {"make error! 600", "error script/out-of-range"},  // reserved1 has none
    };
    for (const EvalCase& c : cases) {
        std::string got = eval(std::string("e: ") + c.code + " reduce [e/type e/id]");
        if (got.rfind("[", 0) == 0) got = got.substr(1, got.size() - 2);
        EXPECT_EQ(got, c.expected) << c.code;
    }
}

TEST_F(ErrorTest, MakeFromABlock) {
    EXPECT_EQ(mold_of(caught_error([] { eval_value("make error! [nope x]"); }).args[0]), "type");
    EXPECT_EQ(mold_of(caught_error([] { eval_value("make error! [math x]"); }).args[0]), "id");
}

TEST_F(ErrorTest, MakeFromAStringIsAUserMessage) {
    EXPECT_EQ(eval("e: make error! \"boom\" reduce [e/code e/type e/id e/arg1]"), "[800 user message \"boom\"]");
    EXPECT_EQ(form_of(eval_value("make error! \"boom\"")), "*** User Error: boom\n*** Where: ???\n*** Near : none");
}

// ---- The printed form ------------------------------------------------------------------------

TEST_F(ErrorTest, AFailingOperationRaisesAnErrorThatFormsWithWhereNearAndStack) {
    // No call to list: no Stack line.
    EXPECT_EQ(raised("x: 1 y: x / 0"), "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : y: x / 0");
    // Caught by a try that keeps no calls and formed once they are over: a
    // frame position lists none of them.
    EXPECT_EQ(raised("outer 0"), "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 10 / n");
    EXPECT_EQ(raised("unknown-word"), "*** Script Error: unknown-word has no value\n*** Where: ???\n*** Near : unknown-word");
    // Kept: the calls the error was raised in, innermost last.
    EXPECT_EQ(form_of(eval_value("try/keep [outer 0]")),
              "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 10 / n\n*** Stack: outer divide-by");
    ErrorThrow e = caught_error([] { eval_value("divide-by 0"); });
    EXPECT_EQ(e.id, ERR_math_zero_divide);
    EXPECT_EQ(type_of(&e.value), TYPE_ERROR);
    EXPECT_EQ(mold_of(*error::field(&e.value, error::FIELD_WHERE)), "/");
    EXPECT_EQ(mold_of(e.where), "/");
}

// try/keep lists the calls the error was raised in, innermost last, though
// they are over when try answers. (The other cases of try's error are in
// tests/cases/error.cases.)
const EvalTable calls_left_when_caught{"ErrorTest.CallsLeftWhenCaught", define_error_functions, {
    {"e: try/keep [outer 0] e/stack", "[outer divide-by]"},
}};

TEST_F(ErrorTest, TryGivesTheRaisedError) {
    expect_table(calls_left_when_caught);
    EXPECT_EQ(form_of(eval_value("try [divide-by 0]")),
              "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 10 / n");
}

TEST_F(ErrorTest, MessagesFillTheirTemplates) {
    const EvalCase cases[] = {
        // block templates: the arguments molded, one space between items
        {"make error! [type: 'script id: 'invalid-arg arg1: \"txt\"]", "*** Script Error: invalid argument: \"txt\""},
        {"make error! [type: 'script id: 'expect-arg arg1: 'f arg2: integer! arg3: 'x]",
         "*** Script Error: f does not allow integer! for its x argument"},
        // syntax errors form their arguments
        {"make error! [type: 'syntax id: 'no-header arg1: \"txt\"]",
         "*** Syntax Error: script is missing a Zel header: txt"},
        // string templates as they are
        {"make error! [math overflow]", "*** Math Error: math or number overflow"},
        // an unknown category or id prints as invalid-error about the word
        {"e: make error! [math overflow] e/type: 'nope e",
         "*** Internal Error: invalid error object field value: nope"},
        {"e: make error! [math overflow] e/id: 'nope e",
         "*** Internal Error: invalid error object field value: nope"},
        // where: a word by its name, a string as it is
        {"e: make error! [math overflow] e/where: \"here\" e", "*** Math Error: math or number overflow\n*** Where: here"},
    };
    for (const EvalCase& c : cases) {
        std::string formed = form_of(eval_value(c.code));
        EXPECT_EQ(formed.substr(0, std::string(c.expected).size()), c.expected) << c.code;
    }
}

TEST_F(ErrorTest, NearIsCutAtFortyCharacters) {
    std::string formed = raised("1 / 0 \"0123456789012345678901234567890123456789\"");
    std::string near = formed.substr(formed.find("Near : ") + 7);
    near = near.substr(0, near.find('\n'));
    EXPECT_EQ(near, "1 / 0 \"012345678901234567890123456789012");
    EXPECT_EQ(near.size(), 40u);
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
    EXPECT_EQ(eval("reduce [form type? <t> mold type? #{00}]"), "[\"tag\" \"binary!\"]");
    EXPECT_EQ(eval_checking_stacks("x: form try compose [1 / 0 (unshowable)] reduce [x 1 + 1]"),
              "[{*** Math Error: attempt to divide by zero^/*** Where: /^/*** Near : 1 / 0 #(context!)} 2]");
}

TEST_F(ErrorTest, MoldWritesAMakeErrorWithItsFields) {
    EXPECT_EQ(eval("make error! [math zero-divide]"),
              "make error! [\n    code: 400\n    type: 'math\n    id: 'zero-divide\n    arg1: none\n"
              "    arg2: none\n    arg3: none\n    near: none\n    where: none\n    stack: none\n    files: none\n]");
    EXPECT_EQ(eval("mold/only/flat make error! 400"),
              "{code: 400 type: 'math id: 'zero-divide arg1: none arg2: none arg3: none near: none where: none "
              "stack: none files: none}");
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

// system/state/stack-trace: 0 shows no Stack line, 1 the calls of
// function! values, 2 and above every named call.
TEST_F(ErrorTest, TheStackLineFollowsTheDepthSetting) {
    const char* const report = "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 10 / n";
    EXPECT_EQ(form_of(eval_value("system/state/stack-trace: 0 try/keep [outer 0]")), report);
    EXPECT_EQ(form_of(eval_value("system/state/stack-trace: 1 try/keep [outer 0]")),
              std::string(report) + "\n*** Stack: outer divide-by");
    EXPECT_EQ(form_of(eval_value("system/state/stack-trace: 2 e: try/keep [outer 0] system/state/stack-trace: 1 e")),
              std::string(report) + "\n*** Stack: e try try outer divide-by /");
}

}  // namespace
}  // namespace zel::test
