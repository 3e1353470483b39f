// The set natives: unique, union, intersect, exclude and difference over
// blocks, hashes, strings, bitsets and typesets (and difference of two
// dates), and complement?. Each is a thin entry: the type rules are decided
// here, the work is the datatype's own.
//
// Relies on: the set workers of blocks, strings, bitsets and typesets, and
// the difference of two dates.
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "interpreter/natives.h"
#include "scalars/date.h"
#include "scalars/typeset.h"
#include "series/bitset.h"
#include "series/block.h"
#include "series/string.h"

namespace zel::natives {

namespace {

bool any_block_set_q(int type) { return type == TYPE_BLOCK || type == TYPE_HASH; }

// The operation codes are shared with the workers (string::SetOp).
// One entry serves the five set natives, whose refinements stand alike.
static_assert(slot::union_::case_ == slot::intersect::case_ && slot::union_::case_ == slot::unique::case_ &&
              slot::union_::case_ == slot::exclude::case_ && slot::union_::case_ == slot::difference::case_);
static_assert(slot::union_::skip == slot::intersect::skip && slot::union_::skip == slot::unique::skip &&
              slot::union_::skip == slot::exclude::skip && slot::union_::skip == slot::difference::skip);

// unique takes one set, the others two; each reads the first at set1's slot.
static_assert(slot::unique::set == slot::union_::set1);
static_assert(slot::union_::set1 == slot::intersect::set1 &&
              slot::union_::set1 == slot::exclude::set1 &&
              slot::union_::set1 == slot::difference::set1);
static_assert(slot::union_::set2 == slot::intersect::set2 &&
              slot::union_::set2 == slot::exclude::set2 &&
              slot::union_::set2 == slot::difference::set2);

template <int OP>
Exit set_op(bool, const int32_t* r) {
    bool case_ = has(r, slot::union_::case_);
    const Cell* skip = refinement_arg(r, slot::union_::skip);
    int type1 = type_of(arg(slot::union_::set1));
    if (OP != string::SET_UNIQUE) {
        int type2 = type_of(arg(slot::union_::set2));
        bool related = any_block_set_q(type1) ? any_block_set_q(type2) : type1 == type2;
        if (!related) {
            Cell expected = raise::datatype_arg(type1), got = raise::datatype_arg(type2);
            fire(ERR_script_expect_val, &expected, &got);
        }
    }
    switch (type1) {
        case TYPE_BLOCK: case TYPE_HASH: block::do_set_op(case_, skip, OP); break;
        case TYPE_STRING: string::do_set_op(case_, skip, OP); break;
        case TYPE_BITSET: bitset::do_bitwise(OP); break;
        case TYPE_TYPESET: typeset::do_bitwise(OP); break;
        case TYPE_DATE:
            if (OP != string::SET_DIFFERENCE)
                raise::expect_arg(arg(slot::union_::set1), slot::union_::in_spec::set1);
            date::difference(arg(slot::union_::set1), arg(slot::union_::set2));
            break;
        default:
            raise::expect_arg(arg(slot::union_::set1), slot::union_::in_spec::set1);
    }
    return Exit{};
}

Exit complement_q(bool, const int32_t*) {
    if (type_of(arg(slot::complement_q::bits)) != TYPE_BITSET)
        raise::expect_arg(arg(slot::complement_q::bits), slot::complement_q::in_spec::bits);
    logic::set(result_cell(),
               bitset::negated_q(memory::series_of(arg(slot::complement_q::bits)->data2)));
    return Exit{};
}

}  // namespace

void register_sets() {
    set(Native::unique, set_op<string::SET_UNIQUE>);
    set(Native::union_, set_op<string::SET_UNION>);
    set(Native::intersect, set_op<string::SET_INTERSECT>);
    set(Native::exclude, set_op<string::SET_EXCLUDE>);
    set(Native::difference, set_op<string::SET_DIFFERENCE>);
    set(Native::complement_q, complement_q);
}

}  // namespace zel::natives
