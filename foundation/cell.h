// Value cells: the 16-byte record every Zel value lives in.
//
// A cell is a 32-bit header (type id in the low byte, flags above) and
// three 32-bit payload words whose meaning depends on the type. A double
// sits in payload words 2-3, at offset 8, so it is naturally aligned.
// Cells never hold machine addresses: series are reached through 32-bit
// node ids (see memory.h), so cells can be copied by value anywhere.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace zel {

// Datatype ids. Parents come from the registry (datatype.h); the numbers
// are stored in cells, in saved binary data and in the boot image, so they
// never change.
enum TypeId : int {
    TYPE_NONE_ID = 0,  // no type: the empty slot of the registry
    TYPE_DATATYPE = 1,
    TYPE_UNSET = 2,
    TYPE_NONE = 3,
    TYPE_LOGIC = 4,
    TYPE_BLOCK = 5,
    TYPE_PAREN = 6,
    TYPE_STRING = 7,
    TYPE_FILE = 8,
    TYPE_URL = 9,
    TYPE_CHAR = 10,
    TYPE_INTEGER = 11,
    TYPE_FLOAT = 12,
    TYPE_SYMBOL = 13,
    TYPE_CONTEXT = 14,
    TYPE_WORD = 15,
    TYPE_SET_WORD = 16,
    TYPE_LIT_WORD = 17,
    TYPE_GET_WORD = 18,
    TYPE_REFINEMENT = 19,
    TYPE_ISSUE = 20,
    TYPE_NATIVE = 21,
    TYPE_ACTION = 22,
    TYPE_OP = 23,
    TYPE_FUNCTION = 24,
    TYPE_PATH = 25,
    TYPE_LIT_PATH = 26,
    TYPE_SET_PATH = 27,
    TYPE_GET_PATH = 28,
    TYPE_ROUTINE = 29,
    TYPE_BITSET = 30,
    TYPE_TRIPLE = 31,
    TYPE_OBJECT = 32,
    TYPE_TYPESET = 33,
    TYPE_ERROR = 34,
    TYPE_VECTOR = 35,
    TYPE_HASH = 36,
    TYPE_PAIR = 37,
    TYPE_PERCENT = 38,
    TYPE_TUPLE = 39,
    TYPE_MAP = 40,
    TYPE_BINARY = 41,
    TYPE_SERIES = 42,
    TYPE_TIME = 43,
    TYPE_TAG = 44,
    TYPE_EMAIL = 45,
    TYPE_HANDLE = 46,
    TYPE_DATE = 47,
    TYPE_PORT = 48,
    TYPE_MONEY = 49,
    TYPE_REF = 50,
    TYPE_POINT2D = 51,
    TYPE_POINT3D = 52,
    TYPE_IMAGE = 53,
    TYPE_EVENT = 54,
};

// Rows of the registry: ids 0..56 (55 and 56 are spare rows).
constexpr int TYPE_ROWS = 57;
constexpr int TYPE_LAST = TYPE_EVENT;

// ---- Families of types ----------------------------------------------------------------------
//
// What each type id is, in one table: the tests below and every list of "the
// string types" or "the block types" in the run-time read it.
namespace types {

enum Family : uint8_t {
    BLOCK = 1,      // block!, paren!, the paths, hash!: a series of cells
    STRING = 2,     // string!, file!, url!, tag!, email!, ref!: a series of characters
    WORD = 4,       // word!, set-word!, lit-word!, get-word!, refinement!, issue!
    CALLABLE = 8,   // native!, action!, op!, function!, routine!
    SERIES = 16,    // holds a series buffer: the blocks, the strings, binary!, vector!, image!
    SELF = 32,      // evaluates to itself when met in code
};

struct Row {
    TypeId id;
    uint8_t families;
};

constexpr Row TABLE[TYPE_ROWS] = {
    {TYPE_NONE_ID, 0},
    {TYPE_DATATYPE, SELF},
    {TYPE_UNSET, SELF},
    {TYPE_NONE, SELF},
    {TYPE_LOGIC, SELF},
    {TYPE_BLOCK, BLOCK | SERIES | SELF},
    {TYPE_PAREN, BLOCK | SERIES},
    {TYPE_STRING, STRING | SERIES | SELF},
    {TYPE_FILE, STRING | SERIES | SELF},
    {TYPE_URL, STRING | SERIES | SELF},
    {TYPE_CHAR, SELF},
    {TYPE_INTEGER, SELF},
    {TYPE_FLOAT, SELF},
    {TYPE_SYMBOL, SELF},
    {TYPE_CONTEXT, SELF},
    {TYPE_WORD, WORD},
    {TYPE_SET_WORD, WORD},
    {TYPE_LIT_WORD, WORD},
    {TYPE_GET_WORD, WORD},
    {TYPE_REFINEMENT, WORD | SELF},
    {TYPE_ISSUE, WORD | SELF},
    {TYPE_NATIVE, CALLABLE},
    {TYPE_ACTION, CALLABLE},
    {TYPE_OP, CALLABLE},
    {TYPE_FUNCTION, CALLABLE},
    {TYPE_PATH, BLOCK | SERIES},
    {TYPE_LIT_PATH, BLOCK | SERIES},
    {TYPE_SET_PATH, BLOCK | SERIES},
    {TYPE_GET_PATH, BLOCK | SERIES},
    {TYPE_ROUTINE, CALLABLE},
    {TYPE_BITSET, SELF},
    {TYPE_TRIPLE, SELF},
    {TYPE_OBJECT, SELF},
    {TYPE_TYPESET, SELF},
    {TYPE_ERROR, SELF},
    {TYPE_VECTOR, SERIES | SELF},
    {TYPE_HASH, BLOCK | SERIES | SELF},
    {TYPE_PAIR, SELF},
    {TYPE_PERCENT, SELF},
    {TYPE_TUPLE, SELF},
    {TYPE_MAP, SELF},
    {TYPE_BINARY, SERIES | SELF},
    {TYPE_SERIES, 0},
    {TYPE_TIME, SELF},
    {TYPE_TAG, STRING | SERIES | SELF},
    {TYPE_EMAIL, STRING | SERIES | SELF},
    {TYPE_HANDLE, SELF},
    {TYPE_DATE, SELF},
    {TYPE_PORT, SELF},
    {TYPE_MONEY, SELF},
    {TYPE_REF, STRING | SERIES | SELF},
    {TYPE_POINT2D, SELF},
    {TYPE_POINT3D, SELF},
    {TYPE_IMAGE, SERIES | SELF},
    {TYPE_EVENT, SELF},
    {TYPE_NONE_ID, 0},
    {TYPE_NONE_ID, 0},
};

constexpr bool rows_in_order() {
    for (int t = 1; t <= TYPE_LAST; t++)
        if (TABLE[t].id != t) return false;
    return true;
}
static_assert(rows_in_order(), "the family table has one row per type id, in order");

constexpr bool in(int type, Family family) {
    return unsigned(type) < unsigned(TYPE_ROWS) && (TABLE[type].families & family) != 0;
}
constexpr bool any_block(int type) { return in(type, BLOCK); }
constexpr bool any_string(int type) { return in(type, STRING); }
constexpr bool any_word(int type) { return in(type, WORD); }
constexpr bool callable(int type) { return in(type, CALLABLE); }
constexpr bool holds_series(int type) { return in(type, SERIES); }
constexpr bool evaluates_to_itself(int type) { return in(type, SELF); }

}  // namespace types

// A cell declared and not yet set has no type, so a collection that meets
// it through a root (a local rooted before the call that fills it
// allocates) marks nothing, instead of whatever the stack held there.
struct alignas(16) Cell {
    uint32_t header = 0;
    uint32_t data1;
    uint32_t data2;
    uint32_t data3;
};
static_assert(sizeof(Cell) == 16, "a cell is four 32-bit words");

constexpr uint32_t HEADER_TYPE_MASK = 0xFF;

inline int type_of(const Cell* c) { return int(c->header & HEADER_TYPE_MASK); }

// ---- Header fields ------------------------------------------------------------------------
//
// The 24 bits above the type id hold flags and small numbers whose meaning
// depends on the type. Each is named once here and read and written through
// its accessor; the checks below keep the fields of one type apart, so a new
// one that would land on another's bits does not compile.
namespace header {

struct Field {
    uint32_t shift;
    uint32_t width;

    constexpr uint32_t mask() const { return (width >= 32 ? ~0u : (1u << width) - 1) << shift; }
    uint32_t get(const Cell* c) const { return (c->header & mask()) >> shift; }
    void put(Cell* c, uint32_t value) const { c->header = (c->header & ~mask()) | ((value << shift) & mask()); }
    bool on(const Cell* c) const { return (c->header & mask()) != 0; }
    void set(Cell* c, bool on) const { c->header = on ? c->header | mask() : c->header & ~mask(); }
    // Copies the field from another cell, leaving the rest of the header.
    void copy(Cell* to, const Cell* from) const { to->header = (to->header & ~mask()) | (from->header & mask()); }
};

// Every type.
constexpr Field TYPE = {0, 8};
constexpr Field NEW_LINE = {30, 1};  // a line break precedes the value in a block
// tuple!: the number of its bytes, 0 to 12.
constexpr Field TUPLE_LENGTH = {19, 4};
// money!: set when negative.
constexpr Field MONEY_NEGATIVE = {14, 1};
// op!: the type of the callable it wraps.
constexpr Field OP_WRAPPED = {16, 8};
// Callables: the trace and no-trace attributes of their spec, which switch
// tracing on or off for one body.
constexpr Field TRACE = {10, 1};
constexpr Field NO_TRACE = {9, 1};
// routine!: whether its entry takes the argument cells, and its arity.
constexpr Field ROUTINE_CELLS = {15, 1};
constexpr Field ROUTINE_ARITY = {25, 5};
// The first cell of a context (words/context.h): its kind (global, function,
// object), whether an object owns series for change notification, the keys
// shared with another context, the values held after the two leading cells,
// the values on the argument stack (a running function), and a self word.
constexpr Field CONTEXT_KIND = {11, 2};
constexpr Field CONTEXT_OWNER = {16, 1};
constexpr Field CONTEXT_SHARED_KEYS = {17, 1};
constexpr Field CONTEXT_VALUES_WITHIN = {19, 1};
constexpr Field CONTEXT_ON_STACK = {22, 1};
constexpr Field CONTEXT_SELF = {24, 1};
// A word of a context's word list: the field was set since last cleared.
constexpr Field FIELD_CHANGED = {13, 1};
// A typeset of a callable's argument cache: how the argument is fetched
// (evaluated, get-word, literal, or the return: type).
constexpr Field ARG_KIND = {20, 2};
// event!: payload 2 holds a block node.
constexpr Field EVENT_BLOCK = {12, 1};

// Whether the fields are apart and within the header.
constexpr bool apart(std::initializer_list<Field> fields) {
    uint32_t taken = 0;
    for (Field f : fields) {
        if (f.width == 0 || f.shift + f.width > 32 || (taken & f.mask())) return false;
        taken |= f.mask();
    }
    return true;
}
static_assert(apart({TYPE, NEW_LINE, TUPLE_LENGTH}), "tuple! header fields overlap");
static_assert(apart({TYPE, NEW_LINE, MONEY_NEGATIVE}), "money! header fields overlap");
static_assert(apart({TYPE, NEW_LINE, OP_WRAPPED, TRACE, NO_TRACE}), "op! header fields overlap");
static_assert(apart({TYPE, NEW_LINE, TRACE, NO_TRACE, ROUTINE_CELLS, ROUTINE_ARITY}),
              "routine! header fields overlap");
static_assert(apart({TYPE, NEW_LINE, CONTEXT_KIND, CONTEXT_OWNER, CONTEXT_SHARED_KEYS, CONTEXT_VALUES_WITHIN,
                     CONTEXT_ON_STACK, CONTEXT_SELF}),
              "context header fields overlap");
static_assert(apart({TYPE, NEW_LINE, FIELD_CHANGED}), "word header fields overlap");
static_assert(apart({TYPE, NEW_LINE, ARG_KIND}), "typeset! header fields overlap");
static_assert(apart({TYPE, NEW_LINE, EVENT_BLOCK}), "event! header fields overlap");

}  // namespace header

// The one-bit fields as masks, for code that sets or tests them with others.
constexpr uint32_t FLAG_NEW_LINE = header::NEW_LINE.mask();
constexpr uint32_t FLAG_CTX_ON_STACK = header::CONTEXT_ON_STACK.mask();
constexpr uint32_t FLAG_FIELD_CHANGED = header::FIELD_CHANGED.mask();
constexpr uint32_t FLAG_EVENT_BLOCK = header::EVENT_BLOCK.mask();
static_assert(HEADER_TYPE_MASK == header::TYPE.mask());


namespace cell {

// Replaces the type id, keeping the flags.
inline void set_type(Cell* c, int type) {
    c->header = (c->header & ~HEADER_TYPE_MASK) | uint32_t(type);
}
inline void clear_new_line(Cell* c) { header::NEW_LINE.set(c, false); }
inline bool new_line(const Cell* c) { return header::NEW_LINE.on(c); }
inline void set_new_line(Cell* c, bool on) { header::NEW_LINE.set(c, on); }

inline void set(Cell* c, int type, uint32_t d1 = 0, uint32_t d2 = 0, uint32_t d3 = 0) {
    c->header = uint32_t(type);
    c->data1 = d1;
    c->data2 = d2;
    c->data3 = d3;
}

inline double get_float(const Cell* c) {
    double d;
    std::memcpy(&d, &c->data2, sizeof d);
    return d;
}
inline void put_float(Cell* c, double d) { std::memcpy(&c->data2, &d, sizeof d); }

inline int32_t get_int(const Cell* c) { return int32_t(c->data2); }

// Whether the double, truncated toward zero, fits the 32-bit payload of an
// integer!: false for NaN and the infinities too.
inline bool fits_int32(double d) { return d >= -2147483648.0 && d <= 2147483647.0; }

}  // namespace cell

// Copies the four words unless source and destination are the same cell.
inline Cell* copy_cell(const Cell* src, Cell* dst) {
    if (src != dst) *dst = *src;
    return dst;
}

// Cells of blocks and shared helpers (cell.cpp).
namespace cell {

// Appends a cell to a block (payload 1 head index, payload 2 node): the
// buffer doubles when full; the new cell is unset!, its payload words left
// as they were. Answers the new cell, valid until the next allocation.
Cell* alloc_tail(const Cell* block);
Cell* alloc_tail_in_buffer(uint32_t node);

// The 32-bit value of an integer!, or a float! truncated toward zero; a float
// out of the 32-bit range, or NaN, raises script out-of-range.
int32_t number_to_int(const Cell* c);
// The size a make spec asks for, as number_to_int reads it; a negative size
// raises script out-of-range with the spec, for every type alike.
int32_t number_to_size(const Cell* c);

// Cycle detection for deep walks (mold, form, compare, copy): the nodes of
// the series and object contexts the walk is inside.
constexpr int CYCLE_DEPTH = 1000;
void cycle_push(uint32_t node);
// cycle_push for a walk that may not enter a node it is already inside:
// there it raises internal no-cycle (the stack emptied first).
void cycle_enter(uint32_t node);
void cycle_pop();
void cycle_pop_n(int n);
void cycle_reset();
bool cycle_find(uint32_t node);
int cycle_depth();
// The node a value is walked by: the context of an object, the series node
// otherwise.
uint32_t cycle_node(const Cell* value);

// Keeps the cycle-detection stack as deep as it was, also when an error
// passes through a walk.
class CycleScope {
public:
    CycleScope() : depth_(cycle_depth()) {}
    ~CycleScope() {
        int now = cycle_depth();
        if (now > depth_) cycle_pop_n(now - depth_);
    }
    CycleScope(const CycleScope&) = delete;
    CycleScope& operator=(const CycleScope&) = delete;

private:
    int depth_;
};

}  // namespace cell

}  // namespace zel
