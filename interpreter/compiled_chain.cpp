/*
 * Folds an integer chain left to right, declining at the first non-integer term, rebound operator
 * or overflow.
 */
#include "interpreter/compiled_chain.h"

#include <cstring>

namespace zel::interpreter::chain {

namespace {

inline bool integer(const Term& t, const Cell* values, int32_t* n) {
    // A negative local index means the term is the integer stored in the term itself.
    const Cell* v = t.local >= 0 ? values + t.local : &t.value;
    *n = cell::get_int(v);
    return type_of(v) == TYPE_INTEGER;
}

}  // namespace

bool value(const Chain& chain, const Cell* values, Cell* out) {
    int32_t left, right;
    if (!integer(chain.first, values, &left)) return false;
    // (A chain has one operator at least.)
    const Op* o = chain.op;
    const Op* const end = o + chain.ops;
    do {
        // The op! the operator's word holds now is compared byte for byte with the one recorded,
        // so a rebound operator makes the chain decline.
        if (std::memcmp(o->held, &o->op, sizeof(Cell)) != 0 || !integer(o->right, values, &right) ||
            !int_math::fits(o->math, left, right, &left))
            return false;
    } while (++o < end);
    // For `a - b - c` with 10, 3 and 2, left goes 10, 7, 5.
    cell::set(out, TYPE_INTEGER, 0, uint32_t(left));
    return true;
}

}  // namespace zel::interpreter::chain
