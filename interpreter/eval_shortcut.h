// The evaluator's shortcut: expressions and operators computed without a
// call while nothing traces, where the call would give the same value and
// leave the same stacks, and nothing could have seen it run (no code runs,
// nothing is raised or allocated). Shared by the block loop (eval.cpp) and
// the argument fetch (call.cpp).
//
// Relies on: contexts (word values), the stacks' limits, the op! cell
// layout and the natives' numbers.
#pragma once

#include <cstdint>

#include "foundation/cell.h"
#include "foundation/frames.h"
#include "interpreter/native.h"
#include "interpreter/natives.h"
#include "scalars/int_math.h"
#include "foundation/simple_types.h"
#include "words/context.h"

namespace zel::interpreter::shortcut {

// The callables a word's value calls, ops aside (an op met in code is taken
// apart from them).
constexpr bool callable_type(int type) { return types::callable(type) && type != TYPE_OP; }

// The context of the innermost function body running in the block loop and
// its values, the cells of that call (0 and null when none runs). The loop
// sets them when a body starts and puts them back when it ends, in step with
// the context's own values word, so a word of that body is read by its slot
// at once: no walk from its context's node to its values.
extern Node g_local_context;
extern Cell* g_local_values;

// The first value cell of a context, or null when it has none now.
[[gnu::always_inline]] inline Cell* values_of_context(Node ctx) {
    if (ctx == memory::g_kept_values) return context::g_global_values.cells;
    if (ctx == context::g_global) return context::refresh_global_values();
    if (ctx == g_local_context) return g_local_values;
    return context::values_of(context::cell_of(ctx));
}

// A word's value without raising: null when the word has no value cell now
// (unbound, `self`, or a function context whose call is not running).
[[gnu::always_inline]] inline const Cell* value_if_any(const Cell* word) {
    Node ctx = word->data1;
    int32_t index = int32_t(word->data3);
    // A global word while no buffer has moved, the most common, first: its
    // values are there. (The global context always has values: told to
    // the compiler, its callers' null tests go on this way.)
    if (ctx == memory::g_kept_values && index >= 0) [[likely]] {
        Cell* values = context::g_global_values.cells;
        if (!values) __builtin_unreachable();
        return values + index;
    }
    if (ctx == 0 || index < 0) return nullptr;
    Cell* values = values_of_context(ctx);
    return values ? values + index : nullptr;
}

// The value cell of a word of the running function's own context, read by
// its slot; null for any other word. Tried before value_if_any where such
// words are the likely ones (a body's decoded arguments, the operands of a
// method's store), since value_if_any tries the global words first.
[[gnu::always_inline]] inline const Cell* running_value(const Cell* word) {
    Node ctx = word->data1;
    int32_t index = int32_t(word->data3);
    return ctx == g_local_context && ctx != 0 && index >= 0 ? g_local_values + index : nullptr;
}

// The remainder of two integers (`i % 1000`), but by zero or of the one
// quotient that overflows, which raise.
inline bool integer_remainder(int32_t left, int32_t right, Cell* result) {
    if (right == 0 || (right == -1 && left == INT32_MIN)) return false;
    cell::set(result, TYPE_INTEGER, 0, uint32_t(left % right));
    return true;
}

// The operators over two integers that nothing can make fail or look
// different: add, subtract and multiply without overflow, the remainder
// and the comparisons. Computed in place of the call, which would give the same
// value after pushing a frame, fetching and dispatching. `Computed` names
// the operation of a callable (none: the call must run), found once where
// the callable is known to stay (a decoded argument's operator).
enum class Computed : uint8_t {
    none, add, subtract, multiply, remainder, equal, not_equal, lesser, greater, lesser_or_equal, greater_or_equal
};

// The operation of the callable of type `type` (action! or native!) whose
// action id or native number is `number`.
constexpr Computed integer_computed(int type, uint32_t number) {
    if (type == TYPE_ACTION) {
        if (number == ACT_REMAINDER) return Computed::remainder;
        int_math::Op op{};
        if (!int_math::of_action(number, &op)) return Computed::none;
        switch (op) {
            case int_math::Op::add: return Computed::add;
            case int_math::Op::subtract: return Computed::subtract;
            case int_math::Op::multiply: break;
        }
        return Computed::multiply;
    }
    if (type != TYPE_NATIVE) return Computed::none;
    switch (natives::Native(number)) {
        case natives::Native::equal_q: case natives::Native::strict_equal_q: return Computed::equal;
        case natives::Native::not_equal_q: return Computed::not_equal;
        case natives::Native::lesser_q: return Computed::lesser;
        case natives::Native::greater_q: return Computed::greater;
        case natives::Native::lesser_or_equal_q: return Computed::lesser_or_equal;
        case natives::Native::greater_or_equal_q: return Computed::greater_or_equal;
        default: return Computed::none;
    }
}

// The operation on two integers into `result`: false when it is none or
// overflows (number_call below may take an overflow). In line wherever it
// is used: gcc otherwise calls it from the machine's paths once it has
// more than a few users.
[[gnu::always_inline]] inline bool integer_compute(Computed c, int32_t left, int32_t right, Cell* result) {
    int32_t n;
    bool truth;
    switch (c) {
        case Computed::add: if (__builtin_add_overflow(left, right, &n)) return false; goto integer;
        case Computed::subtract: if (__builtin_sub_overflow(left, right, &n)) return false; goto integer;
        case Computed::multiply: if (__builtin_mul_overflow(left, right, &n)) return false; goto integer;
        case Computed::remainder: return integer_remainder(left, right, result);
        case Computed::equal: truth = left == right; break;
        case Computed::not_equal: truth = left != right; break;
        case Computed::lesser: truth = left < right; break;
        case Computed::greater: truth = left > right; break;
        case Computed::lesser_or_equal: truth = left <= right; break;
        case Computed::greater_or_equal: truth = left >= right; break;
        default: return false;
    }
    logic::set(result, truth);
    return true;
integer:
    cell::set(result, TYPE_INTEGER, 0, uint32_t(n));
    return true;
}

// The same, the callable of type `type` (action! or native!) with its
// action id or native number, for a callable met at each use: its own
// switch, which gcc compiles into the operate paths better than the two
// above.
inline bool integer_call(int type, uint32_t number, int32_t left, int32_t right, Cell* result) {
    if (type == TYPE_ACTION) {
        int_math::Op op;
        int32_t n;
        if (!int_math::of_action(number, &op))
            return number == ACT_REMAINDER && integer_remainder(left, right, result);
        if (!int_math::fits(op, left, right, &n)) return false;
        cell::set(result, TYPE_INTEGER, 0, uint32_t(n));
        return true;
    }
    if (type != TYPE_NATIVE) return false;
    bool truth;
    switch (natives::Native(number)) {
        case natives::Native::equal_q: case natives::Native::strict_equal_q: truth = left == right; break;
        case natives::Native::not_equal_q: truth = left != right; break;
        case natives::Native::lesser_q: truth = left < right; break;
        case natives::Native::greater_q: truth = left > right; break;
        case natives::Native::lesser_or_equal_q: truth = left <= right; break;
        case natives::Native::greater_or_equal_q: truth = left >= right; break;
        default: return false;
    }
    logic::set(result, truth);
    return true;
}

// The same for an op!, which wraps the callable.
inline bool integer_operator(const Cell* op, int32_t left, int32_t right, Cell* result) {
    return integer_call(op::wrapped_type(op), op->data1, left, right, result);
}

inline bool number_type(int type) { return type == TYPE_INTEGER || type == TYPE_FLOAT; }

// Where integer_call gives up, add, subtract and multiply over two numbers
// (integer! or float!) with a float! result: of two integers that overflow,
// or with a float! operand; the float! of the operation done on doubles, as
// the actions give it. Out of line: rarer in code. `result` may be either
// operand's cell.
[[gnu::noinline]] inline bool number_call(int type, uint32_t number, const Cell* left, const Cell* right,
                                          Cell* result) {
    if (type != TYPE_ACTION || !number_type(type_of(left)) || !number_type(type_of(right))) return false;
    double x = type_of(left) == TYPE_INTEGER ? double(cell::get_int(left)) : cell::get_float(left);
    double y = type_of(right) == TYPE_INTEGER ? double(cell::get_int(right)) : cell::get_float(right);
    int_math::Op op;
    if (!int_math::of_action(number, &op)) return false;
    cell::set(result, TYPE_FLOAT);
    cell::put_float(result, int_math::on_doubles(op, x, y));
    return true;
}

// number_call for an op!, the left operand's cell and the right operand's
// value, in place of the left operand.
[[gnu::noinline]] inline bool number_operator(const Cell* op, Cell* left, const Cell* right) {
    // Most often a call follows (`n + length? s`): no number, no doubles.
    if (!number_type(type_of(right))) return false;
    return number_call(op::wrapped_type(op), op->data1, left, right, left);
}

// An op! between the left operand's cell and the right operand's term (a
// literal or a word) computed in place of the left operand: the integer
// operators first, then the others over numbers. A word on the right is
// looked up once for both.
// CALLS: the general path's operator, whose right operand is often a
// word's call (`n + length? s`): no number, so number_operator is not
// called for it.
template <bool CALLS = false>
[[gnu::always_inline]] inline bool operate_on(const Cell* op, Cell* left, const Cell* right) {
    if (type_of(left) == TYPE_INTEGER && type_of(right) == TYPE_INTEGER &&
        integer_operator(op, cell::get_int(left), cell::get_int(right), left))
        return true;
    if (CALLS && !number_type(type_of(right))) return false;
    return number_operator(op, left, right);
}
template <bool CALLS = false>
[[gnu::always_inline]] inline bool operate(const Cell* op, Cell* left, const Cell* right_term) {
    const Cell* right = right_term;
    if (type_of(right) == TYPE_WORD && !(right = value_if_any(right))) return false;
    return operate_on<CALLS>(op, left, right);
}

// The value of an operator's right operand in a store to an object's field
// (`n: n + x` in a method): a word of the running function (its argument
// `x`), then a field of the same object (`object`, its values `values`)
// from those values, before the global words value_if_any tries first.
// Null as value_if_any.
[[gnu::always_inline]] inline const Cell* field_operand(const Cell* term, Node object, const Cell* values) {
    if (type_of(term) != TYPE_WORD) return term;
    const int32_t index = int32_t(term->data3);
    if (index >= 0) {
        if (const Cell* v = running_value(term)) return v;
        if (term->data1 == object) return values + index;
    }
    return value_if_any(term);
}

// The op! held by the word at `i` (before `end`), or null when none follows
// there (most often no word does, or one starting the next expression).
[[gnu::always_inline]] inline const Cell* op_at(const Cell* cells, int32_t i, int32_t end) {
    if (i >= end || type_of(cells + i) != TYPE_WORD) return nullptr;
    const Cell* value = value_if_any(cells + i);
    return value && type_of(value) == TYPE_OP ? value : nullptr;
}

// Both, for the two argument cells of a call.
inline bool number_arguments(int type, uint32_t number, Cell* args) {
    if (type_of(args) == TYPE_INTEGER && type_of(args + 1) == TYPE_INTEGER &&
        integer_call(type, number, cell::get_int(args), cell::get_int(args + 1), args))
        return true;
    return number_call(type, number, args, args + 1, args);
}

// A call of `arity` arguments whose two are numbers computed at once into
// the first, with no entry run: the number test in line, so that a series
// argument never calls number_arguments.
[[gnu::always_inline]] inline bool numbers_computed(int type, uint32_t number, int32_t arity, Cell* args) {
    return arity == 2 && number_type(type_of(args)) && number_arguments(type, number, args);
}

// ---- The shortcut of simple expressions ------------------------------------------------
//
// While nothing traces, an expression that is a term (a value that stands for
// itself, a word holding a value that is not called, or a block's value
// picked by a path of a word and an integer) followed by nothing
// but integer operators the shortcut above computes is evaluated here, without
// a call: it can neither run code, nor raise, nor allocate. A set-word before
// such an expression stores its value when the word's context takes a plain
// store. Anything else answers -1 having changed nothing but the cell it was
// to write, and the general path runs the expression from its start; or,
// stopped at an operator it cannot compute, -2 less the operator's position,
// the cell holding its left operand (stopped_at).

// The kinds of values that are rarer in code than words, set-words and
// literals, out of the evaluator's hot path: the words, blocks and callables
// that do not evaluate to themselves, less the plain words and set-words
// (kinds of their own), and issue!, whose code is rare enough to go the
// general way.
constexpr bool other_type(int type) {
    constexpr auto code = types::Family(types::BLOCK | types::WORD | types::CALLABLE);
    return (types::in(type, code) && !types::evaluates_to_itself(type) && type != TYPE_WORD && type != TYPE_SET_WORD)
        || type == TYPE_ISSUE;
}

// What the evaluator does with a value met in code, and which values a word
// gives as they stand.
enum CodeKind : uint8_t { CODE_LITERAL, CODE_WORD, CODE_SET_WORD, CODE_PATH, CODE_OTHER };
struct CodeKinds {
    uint8_t kind[256];
    bool plain[256];
    constexpr CodeKinds() : kind(), plain() {
        for (int t = 0; t < 256; t++) {
            kind[t] = t == TYPE_WORD ? CODE_WORD : t == TYPE_SET_WORD ? CODE_SET_WORD : t == TYPE_PATH ? CODE_PATH
                    : other_type(t) ? CODE_OTHER : CODE_LITERAL;
            plain[t] = !(callable_type(t) || t == TYPE_UNSET || t == TYPE_OP || t == TYPE_LIT_WORD);
        }
    }
};
inline constexpr CodeKinds g_kinds;

// A path of two elements, a word holding a block! and an integer!: the
// block's value at that position as the block's path handler picks it (none
// outside the block), unless that value is one the path would call.
inline const Cell* simple_pick(const Cell* path) {
    Series* s = memory::series_of(path->data2);
    int32_t head = int32_t(path->data1) < 0 ? 0 : int32_t(path->data1);
    if (int32_t(s->used() / sizeof(Cell)) - head != 2) return nullptr;
    const Cell* elements = s->cells() + head;
    if (type_of(elements) != TYPE_WORD || type_of(elements + 1) != TYPE_INTEGER) return nullptr;
    const Cell* block = value_if_any(elements);
    if (!block || type_of(block) != TYPE_BLOCK) return nullptr;
    int32_t index = cell::get_int(elements + 1);
    int64_t p = index == 0 ? -1 : int64_t(int32_t(block->data1)) + (index > 0 ? int64_t(index) - 1 : index);
    Series* b = memory::series_of(block->data2);
    if (p < 0 || p >= int64_t(b->used() / sizeof(Cell))) return &none::g_none;
    const Cell* v = b->cells() + p;
    return callable_type(type_of(v)) ? nullptr : v;
}

// The value a simple term gives, or null.
[[gnu::always_inline]] inline const Cell* simple_term(const Cell* term) {
    uint8_t kind = g_kinds.kind[type_of(term)];
    if (kind == CODE_LITERAL) return term;
    if (kind == CODE_PATH) return simple_pick(term);
    if (kind != CODE_WORD) return nullptr;
    const Cell* v = value_if_any(term);
    return v && g_kinds.plain[type_of(v)] ? v : nullptr;
}

// The integer operators from `i` on applied to *out: past them, or -1. An
// operator with a right operand that it cannot compute (`n + length? s`)
// answers -2 - its position, *out its left operand: the general path may
// go on from there.
// With `FIELD`, the operators of a store to the field of `object`, whose
// values are `values` (field_operand).
template <bool FIELD = false>
[[gnu::always_inline]] inline int32_t simple_operators(const Cell* cells, int32_t i, int32_t end, Cell* out,
                                                       Node object = 0, const Cell* values = nullptr) {
    while (const Cell* op = op_at(cells, i, end)) {
        if (i + 1 >= end) return -1;
        if (FIELD) {
            const Cell* right = field_operand(cells + i + 1, object, values);
            if (!right || !operate_on(op, out, right)) return -2 - i;
        } else if (!operate(op, out, cells + i + 1)) {
            return -2 - i;
        }
        i += 2;
    }
    return i;
}

// The operator's position in an answer of simple_operators' that stopped
// at one, else -1.
constexpr int32_t stopped_at(int32_t next) { return next < -1 ? -2 - next : -1; }

// A paren holding one simple term and the integer operators after it, and
// nothing else (`(i % 1000)`), computed into *out: its run would give the
// same value, and nothing in it can raise, allocate or run code. Another
// paren inside it, or a set-word, goes the general way. Out of line: most
// parens in code hold calls.
[[gnu::noinline]] inline bool simple_paren(const Cell* paren, Cell* out) {
    Series* s = memory::series_of(paren->data2);
    int32_t head = int32_t(paren->data1) < 0 ? 0 : int32_t(paren->data1);
    int32_t end = int32_t(s->used() / sizeof(Cell));
    if (head >= end) return false;
    const Cell* cells = s->cells();
    const Cell* v = simple_term(cells + head);
    if (!v) return false;
    *out = *v;
    // One operator (`i % 1000`), the commonest, without the loop's set-up.
    if (end - head == 3) {
        const Cell* op = op_at(cells, head + 1, end);
        return op && operate(op, out, cells + head + 2);
    }
    return simple_operators(cells, head + 1, end, out) == end;
}

// The term at `i` and the integer operators after it, into *out. The
// argument fetch (`ARGUMENT`) meets a term followed by no word more often:
// it tests for one before the loop (the block loop runs faster without).
template <bool ARGUMENT = false>
[[gnu::always_inline]] inline int32_t simple_operand(const Cell* cells, int32_t i, int32_t end, Cell* out) {
    if (const Cell* v = simple_term(cells + i)) [[likely]]
        *out = *v;
    else if (type_of(cells + i) != TYPE_PAREN || !simple_paren(cells + i, out))
        return -1;
    i++;
    if (ARGUMENT && (i >= end || type_of(cells + i) != TYPE_WORD)) return i;
    return simple_operators(cells, i, end, out);
}

// The set-word at `i` of an object's field and its simple expression: the
// field is flagged as changed when stored, here only when its flag lives in
// the context's cell and no handler is told of the change (as
// context::assign stores it then); else -1, for the general path. Out of
// line: the loops' own words are seldom fields.
[[gnu::noinline]] inline int32_t simple_set_field(const Cell* cells, int32_t i, int32_t end, Cell* out, Cell* c) {
    const Cell* word = cells + i;
    int32_t index = int32_t(word->data3);
    // The context cell `c` is kept across the operand: a simple operand
    // allocates nothing, so no buffer moves before the store.
    if (index >= context::SHARED_WORDS || context::watched_at(c)) return -1;
    Cell* values = context::values_of(c);
    if (!values) return -1;
    // A field of the same object first (`n: n + x`): read from the values
    // in hand, without the word's own walk to them.
    const Cell* term = cells + i + 1;
    int32_t next;
    if (type_of(term) == TYPE_WORD && term->data1 == word->data1 && int32_t(term->data3) >= 0) {
        const Cell* v = values + int32_t(term->data3);
        if (!g_kinds.plain[type_of(v)]) return -1;
        *out = *v;
        // Its first operator (`n: n + x`, most often the only one) before
        // the loop: gcc sets the loop up for many, at a cost near the
        // operator's own.
        next = i + 2;
        if (const Cell* op = op_at(cells, next, end)) {
            const Cell* right = next + 1 < end ? field_operand(cells + next + 1, word->data1, values) : nullptr;
            if (!right || !operate_on(op, out, right)) return -1;
            next = simple_operators<true>(cells, next + 2, end, out, word->data1, values);
            if (next < 0) return -1;
        }
        // (A plain value is never unset, nor is a number computed.)
    } else {
        next = simple_operand(cells, i + 1, end, out);
        if (next < 0 || type_of(out) == TYPE_UNSET) return -1;
    }
    context::mark_changed_at(c, word->data1, index);
    values[index] = *out;
    return next;
}

// The set-word at `i` and its simple expression. The general path would push
// a frame and two cells: without room for them it runs, and raises.
[[gnu::always_inline]] inline int32_t simple_set_word(const Cell* cells, int32_t i, int32_t end, Cell* out) {
    const Cell* word = cells + i;
    Node ctx = word->data1;
    int32_t index = int32_t(word->data3);
    if (i + 1 >= end || ctx == 0 || index < 0 || frames::g_frame_top >= frames::g_frame_end ||
        stack::g_top + 2 > stack::g_end)
        return -1;
    if (ctx != context::g_global) {
        Cell* c = context::cell_of(ctx);
        if (context::fields_report(c)) return simple_set_field(cells, i, end, out, c);
    }
    int32_t next = simple_operand(cells, i + 1, end, out);
    if (next < 0 || type_of(out) == TYPE_UNSET) return next < -1 && type_of(out) != TYPE_UNSET ? next : -1;
    Cell* values = values_of_context(ctx);
    if (!values) return -1;
    values[index] = *out;
    return next;
}

[[gnu::always_inline]] inline int32_t simple_expression(const Cell* cells, int32_t i, int32_t end, Cell* out) {
    if (type_of(cells + i) == TYPE_SET_WORD) return simple_set_word(cells, i, end, out);
    return simple_operand(cells, i, end, out);
}

// An argument: pushed when it is simple (only its term with `no_infix`, as
// the right operand of an operator takes it). The general path would push
// it: without room it runs, and raises.
[[gnu::always_inline]] inline int32_t simple_argument(const Cell* cells, int32_t i, int32_t end, bool no_infix) {
    if (stack::g_top >= stack::g_end) return -1;
    int32_t next;
    if (no_infix) {
        const Cell* v = simple_term(cells + i);
        if (!v) return -1;
        *stack::g_top = *v;
        next = i + 1;
    } else {
        next = simple_operand<true>(cells, i, end, stack::g_top);
        if (next < 0) return -1;
    }
    stack::g_top++;
    return next;
}

}  // namespace zel::interpreter::shortcut
