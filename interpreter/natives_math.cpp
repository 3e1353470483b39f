// The maths natives: trigonometry in degrees or radians, logarithms, exp and
// square-root, NaN?, zero?, the sign tests, and max and min with their
// element-wise rules for pairs, points and tuples.
//
// Floating point is IEEE double with every exception masked: a domain error
// gives NaN or an infinity, never an error.
//
// Relies on: the number, money, pair, point and tuple cells, the comparison
// service (max and min of other values), the degree reduction of the
// platform layer.
#include <cmath>

#include "foundation/compare.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "interpreter/natives.h"
#include "scalars/float.h"
#include "scalars/integer.h"
#include "scalars/money.h"
#include "scalars/pair.h"
#include "scalars/percent.h"
#include "scalars/point.h"
#include "scalars/time.h"
#include "scalars/tuple.h"

namespace zel::natives {

namespace {

// Written out as doubles: PI turns radians to degrees in the arc natives, LN_2 divides natural
// logarithms for log_2, and E is the base that exp raises.
constexpr double PI = 3.141592653589793;
constexpr double LN_2 = 0.6931471805599453;
constexpr double E = 2.718281828459045;
// Below this a sine or cosine is taken as exactly 0 (the double epsilon), so
// that sine 180 and cosine 90 are 0.0.
constexpr double TRIG_ZERO = 2.220446049250313e-16;

// Kinds of the degree reduction.
constexpr int TANGENT = 0, COSINE = 1, SINE = 2;

// The argument cell becomes a float!: an integer! by its value, a percent!
// keeping its stored fraction.
double arg_to_float(Cell* value) {
    // The argument cell is rewritten in place as a float! holding the same number, so its slot no
    // longer holds the integer! or percent! the caller passed.
    double d = float_::number_of(value);
    float_::make_at(value, d);
    return d;
}

// Every maths result goes through here: the double becomes a float! in the result cell, and the
// empty Exit tells the evaluator the native finished normally.
Exit answer(double d) {
    float_::make_at(result_cell(), d);
    return Exit{};
}

// ---- Trigonometry ---------------------------------------------------------------------------------

// /radians is refinement slot 0 of every trigonometric native.
// One entry serves natives of the same refinements.
static_assert(slot::sine::radians == slot::cosine::radians &&
              slot::sine::angle == slot::cosine::angle);
static_assert(slot::arcsine::radians == slot::arccosine::radians && slot::arcsine::radians == slot::arctangent::radians &&
              slot::arcsine::radians == slot::arctangent2::radians);
static_assert(slot::arcsine::sine == slot::arccosine::cosine &&
              slot::arcsine::sine == slot::arctangent::tangent);

// KIND picks sin or cos below and is also handed to the degree reduction, so the reduction knows
// which function it is reducing for.
template <int KIND>
Exit sine_or_cosine(bool, const int32_t* r) {
    double angle = arg_to_float(arg(slot::sine::angle));
    // Without /radians the angle is taken as degrees and reduced by the platform layer; with it
    // the float goes to sin or cos unchanged.
    if (!has(r, slot::sine::radians)) angle = platform::degrees_to_radians(angle, KIND);
    double d = KIND == SINE ? std::sin(angle) : std::cos(angle);
    // The cut-off works on either sign: a result of 1e-17 or -1e-17 becomes 0.0, while 3e-16 is
    // kept.
    return answer(std::fabs(d) < TRIG_ZERO ? 0.0 : d);
}

Exit tangent(bool, const int32_t* r) {
    double angle = arg_to_float(arg(slot::tangent::angle));
    if (!has(r, slot::tangent::radians)) angle = platform::degrees_to_radians(angle, TANGENT);
    // Only an angle exactly equal to the double PI / 2 after reduction gets a true infinity;
    // std::tan of that double would otherwise give a large finite number.
    if (angle == PI / 2.0) return answer(INFINITY);
    if (angle == -PI / 2.0) return answer(-INFINITY);
    return answer(std::tan(angle));
}

// F is std::asin, std::acos or std::atan; the static_asserts above let all three read the same
// argument slot and the same /radians slot.
template <double (*F)(double)>
Exit arc(bool, const int32_t* r) {
    double d = F(arg_to_float(arg(slot::arcsine::sine)));
    // The library gives radians; without /radians they become degrees, so arcsine 1 gives PI / 2
    // times 180 / PI, that is 90.
    return answer(has(r, slot::arcsine::radians) ? d : d * 180.0 / PI);
}

Exit arctangent2(bool, const int32_t* r) {
    // Both arguments are read as numbers without rewriting their cells, and atan2 takes the
    // quadrant from their signs: y 1 and x -1 give 135 degrees.
    double d = std::atan2(float_::number_of(arg(slot::arctangent2::y)),
                          float_::number_of(arg(slot::arctangent2::x)));
    // The arcsine slot serves here because the static_assert above makes it equal to arctangent2's
    // /radians slot.
    return answer(has(r, slot::arcsine::radians) ? d : d * 180.0 / PI);
}

// ---- Logarithms and powers -----------------------------------------------------------------------

double log_2(double v) { return std::log(v) / LN_2; }
// exp is computed as E raised to v, so exp 1 gives E itself.
double exp_e(double v) { return std::pow(E, v); }

static_assert(slot::log_2::value == slot::log_10::value &&
              slot::log_2::value == slot::log_e::value && slot::log_2::value == slot::exp_::value &&
              slot::log_2::value == slot::square_root::value);

// Domain errors follow IEEE: log-e of -1 and square-root of -1 give NaN, and log-e of 0 gives
// minus infinity.
template <double (*F)(double)>
Exit float_function(bool, const int32_t*) {
    return answer(F(arg_to_float(arg(slot::log_2::value))));
}

// ---- Tests -----------------------------------------------------------------------------------------

Exit nan_q(bool, const int32_t*) {
    Cell* v = arg(slot::nan_q::value);
    // An integer! can never be NaN, so only the other types have their float payload tested.
    bool nan = type_of(v) != TYPE_INTEGER && std::isnan(cell::get_float(v));
    logic::set(v, nan);
    return Exit{};
}

// Types not listed answer false rather than raising an error.
bool zero_value_q(const Cell* v) {
    switch (type_of(v)) {
        case TYPE_CHAR: case TYPE_INTEGER: return integer::get(v) == 0;
        // These compare their float payload with 0.0, so a negative zero counts as zero too.
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: return cell::get_float(v) == 0.0;
        case TYPE_PAIR: return pair::x_of(v) == 0 && pair::y_of(v) == 0;
        case TYPE_TUPLE: {
            const uint8_t* bytes = tuple::bytes_of(v);
            // A tuple is zero only when every one of its bytes is zero; a single nonzero byte ends
            // the scan.
            for (int i = 0; i < tuple::length_of(v); i++)
                if (bytes[i]) return false;
            return true;
        }
        case TYPE_MONEY: return money::digits_zero_q(v);
        case TYPE_POINT2D: case TYPE_POINT3D:
            // A point has 2 or 3 single-precision coordinates, and all of them must be 0.0.
            for (int i = 0; i < point::dimensions(type_of(v)); i++)
                if (point::get(v, i) != 0.0f) return false;
            return true;
        default: return false;
    }
}

Exit zero_q(bool, const int32_t*) {
    logic::set(result_cell(), zero_value_q(arg(slot::zero_q::value)));
    return Exit{};
}

// -1, 0 or 1 (NaN gives 0); another type raises script expect-arg.
int sign_of(const Cell* v) {
    switch (type_of(v)) {
        case TYPE_INTEGER: return integer::sign(integer::get(v));
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: {
            double d = cell::get_float(v);
            return d > 0.0 ? 1 : d < 0.0 ? -1 : 0;
        }
        case TYPE_MONEY: return money::sign(v);
        // Any other type raises expect-arg, naming argument 0.
        default: raise::expect_arg(v, 0);
    }
}

static_assert(slot::negative_q::number == slot::positive_q::number);

// SIGN is -1 for negative? and 1 for positive?; a zero or NaN gives 0, which matches neither, so
// both answer false.
template <int SIGN>
Exit sign_test(bool, const int32_t*) {
    logic::set(result_cell(), sign_of(arg(slot::negative_q::number)) == SIGN);
    return Exit{};
}

Exit sign_q(bool, const int32_t*) {
    integer::make_at(result_cell(), sign_of(arg(slot::sign_q::number)));
    return Exit{};
}

// ---- max and min ----------------------------------------------------------------------------------

bool plain_number_q(int type) { return type == TYPE_INTEGER || type == TYPE_FLOAT || type == TYPE_PERCENT; }
bool nan_number_q(const Cell* v) {
    return (type_of(v) == TYPE_FLOAT || type_of(v) == TYPE_PERCENT) && std::isnan(cell::get_float(v));
}

// On a tie both branches return a, the first value; pick_of(3, 7, true) gives 7 and pick_of(3, 7,
// false) gives 3.
template <typename T>
T pick_of(T a, T b, bool max) {
    return max ? (a < b ? b : a) : (b < a ? b : a);
}

// Coordinate by coordinate as singles: a coordinate is replaced when the
// other is greater (max) or smaller (min), or NaN.
void max_min_points(Cell* a, const Cell* b, bool max) {
    // The coordinate count comes from a alone; b may be a number, a pair or a point of that type.
    int n = point::dimensions(type_of(a));
    for (int i = 0; i < n; i++) {
        float x = point::get(a, i);
        // A number is compared against every coordinate, a pair gives x to coordinate 0 and y to
        // coordinate 1, and any other type is read as a point.
        float y = type_of(b) == TYPE_INTEGER || type_of(b) == TYPE_FLOAT ? float(float_::number_of(b))
                  : type_of(b) == TYPE_PAIR ? float(i == 0 ? pair::x_of(b) : pair::y_of(b))
                                            : point::get(b, i);
        // A NaN in b always replaces, while a NaN already in a stays, because every comparison
        // with NaN is false; max of point 1x2 and 3 sets both coordinates to 3.
        if (std::isnan(y) || (max ? x < y : x > y)) point::put(a, i, y);
    }
}

// The answer is built in the first argument cell a: each branch either rewrites a or leaves it
// untouched, then returns.
Exit max_min(bool max) {
    static_assert(slot::max_::value1 == slot::min_::value1 &&
                  slot::max_::value2 == slot::min_::value2);
    Cell* a = arg(slot::max_::value1);
    Cell* b = arg(slot::max_::value2);
    // A NaN float! or percent! against a plain number wins: as a it is kept, and as b it is copied
    // into a.
    if (nan_number_q(a) && plain_number_q(type_of(b))) return Exit{};
    if (nan_number_q(b) && plain_number_q(type_of(a))) {
        *a = *b;
        return Exit{};
    }
    int tb = type_of(b);
    bool composite_b = tb == TYPE_PAIR || tb == TYPE_POINT2D || tb == TYPE_POINT3D || tb == TYPE_TUPLE;
    // Swapping puts the composite value in a, so the branches below only need to handle a
    // composite on the left.
    if (composite_b && (type_of(a) == TYPE_INTEGER || type_of(a) == TYPE_FLOAT)) std::swap(*a, *b);
    int ta = type_of(a);
    tb = type_of(b);
    bool number_b = tb == TYPE_INTEGER || tb == TYPE_FLOAT;
    if (ta == TYPE_PAIR && number_b) {
        double n = float_::number_of(b);
        // A float beyond the integer range cannot fit a pair, so the pair becomes a point and the
        // float fills both coordinates; 1x2 against 1e10 then compares as points.
        if (tb == TYPE_FLOAT && integer::float_out_of_range_q(n)) {
            pair::to_point(a);
            point2d::make_at(b, float(n), float(n));
            max_min_points(a, b, max);
            return Exit{};
        }
        // The int32_t cast truncates toward zero: max of 1x5 and 2.7 uses 2 and gives 2x5.
        int32_t k = tb == TYPE_FLOAT ? int32_t(n) : integer::get(b);
        pair::make_at(a, pick_of(pair::x_of(a), k, max), pick_of(pair::y_of(a), k, max));
        return Exit{};
    }
    if (ta == TYPE_PAIR && tb == TYPE_PAIR) {
        pair::make_at(a, pick_of(pair::x_of(a), pair::x_of(b), max), pick_of(pair::y_of(a), pair::y_of(b), max));
        return Exit{};
    }
    if (ta == TYPE_PAIR && tb == TYPE_POINT2D) {
        pair::to_point(a);
        max_min_points(a, b, max);
        return Exit{};
    }
    // A point takes a number, a point of its own dimension, or, for a 2D point, a pair.
    if ((ta == TYPE_POINT2D || ta == TYPE_POINT3D) && (number_b || tb == ta || (ta == TYPE_POINT2D && tb == TYPE_PAIR))) {
        max_min_points(a, b, max);
        return Exit{};
    }
    if (ta == TYPE_TUPLE && number_b) {
        // A float that cannot become an integer raises type-limit, naming integer! as the type.
        Cell limit_type = raise::datatype_arg(TYPE_INTEGER);
        int32_t k = tb == TYPE_FLOAT ? integer::from_float(float_::number_of(b), ERR_script_type_limit, &limit_type)
                                     : integer::get(b);
        // The number is clamped to the byte range before comparing: -5 becomes 0 and 300 becomes
        // 255.
        uint8_t byte = uint8_t(k < 0 ? 0 : k > 255 ? 255 : k);
        uint8_t* bytes = tuple::bytes_of(a);
        for (int i = 0; i < tuple::length_of(a); i++) bytes[i] = pick_of(bytes[i], byte, max);
        return Exit{};
    }
    // Tuples of different lengths skip this branch and go to the general comparison below.
    if (ta == TYPE_TUPLE && tb == TYPE_TUPLE && tuple::length_of(a) == tuple::length_of(b)) {
        uint8_t* bytes = tuple::bytes_of(a);
        const uint8_t* other = tuple::bytes_of(b);
        for (int i = 0; i < tuple::length_of(a); i++) bytes[i] = pick_of(bytes[i], other[i], max);
        return Exit{};
    }
    // Equal values: max keeps the first, min takes the second.
    bool less = compare::compare(a, b, compare::COMP_LESSER);
    if (max ? less : !less) *a = *b;
    return Exit{};
}

Exit max_(bool, const int32_t*) { return max_min(true); }
Exit min_(bool, const int32_t*) { return max_min(false); }

}  // namespace

// Each template instantiation registered here is a separate native function with its kind,
// function or sign fixed at compile time.
void register_maths() {
    set(Native::sine, sine_or_cosine<SINE>);
    set(Native::cosine, sine_or_cosine<COSINE>);
    set(Native::tangent, tangent);
    set(Native::arcsine, arc<std::asin>);
    set(Native::arccosine, arc<std::acos>);
    set(Native::arctangent, arc<std::atan>);
    set(Native::arctangent2, arctangent2);
    set(Native::nan_q, nan_q);
    set(Native::log_2, float_function<log_2>);
    set(Native::log_10, float_function<std::log10>);
    set(Native::log_e, float_function<std::log>);
    set(Native::exp_, float_function<exp_e>);
    set(Native::square_root, float_function<std::sqrt>);
    set(Native::zero_q, zero_q);
    set(Native::negative_q, sign_test<-1>);
    set(Native::positive_q, sign_test<1>);
    set(Native::sign_q, sign_q);
    set(Native::max_, max_);
    set(Native::min_, min_);
}

}  // namespace zel::natives
