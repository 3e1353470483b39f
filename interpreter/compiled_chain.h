// A compiled body's branch that is a chain of integer operators over the
// running call's locals and integers (`a - b - c`), and its value.
//
// Computed in a unit of its own (compiled_chain.cpp), called from the
// compiled body's entry (eval_compiled.h): inside the evaluator's unit the
// same few lines changed gcc's estimates for the loop turns' code, which
// then ran a few instructions more a statement.
#pragma once

#include <cstdint>

#include "foundation/cell.h"
#include "scalars/int_math.h"

namespace zel::interpreter::chain {

constexpr int OPS = 4;

struct Term {
    int32_t local;  // the local's index, or -1: the integer `value`
    Cell value;
};

struct Op {
    int_math::Op math;  // of the action the op! wraps: add, subtract or multiply
    Cell word;          // the operator's word, the op! it held and its value cell
    Cell op;
    const Cell* held;
    Term right;
};

struct Chain {
    int32_t ops;
    Term first;
    Op op[OPS];
};

// The chain's value, its locals at `values`, into *out, as the shortcut's
// operators compute it: when each operator's word still holds its op!,
// every term is an integer and nothing overflows. Else false, only *out
// written (a float, an overflow or a rebound operator is the machine's).
bool value(const Chain& chain, const Cell* values, Cell* out);

}  // namespace zel::interpreter::chain
