// Action dispatch: the handler lookup and its errors, the 61 action entries
// (refinement slots decoded into the handlers' arguments, /part and /dup
// rules of the adding actions) and the workers C++ callers use.
#include "interpreter/dispatch.h"

#include <algorithm>
#include <climits>

#include "foundation/compare.h"
#include "foundation/frames.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "interpreter/eval.h"
#include "interpreter/native_glue.h"
#include "scalars/int_math.h"
#include "scalars/integer.h"
#include "series/series.h"
#include "series/string.h"
#include "words/context.h"
#include "words/words.h"

namespace zel::dispatch {

natives::Entry g_entries[ACTION_COUNT + 1];

namespace {

using exits::Exit;

// The first argument, whose type answers the action; its cell takes the
// result. The others are read by their slot names (slot::ACTION::NAME,
// written from actions.zel).
inline Cell* subject() { return stack::arguments(); }
inline Cell* a(int i) { return stack::arguments() + i; }
inline Cell* opt(const int32_t* r, int k) { return r[k] < 0 ? nullptr : stack::arguments() + r[k]; }
inline bool flag(const int32_t* r, int k) { return r[k] >= 0; }
inline Exit answer(const Cell* value) {
    copy_cell(value, subject());
    return Exit{};
}

[[noreturn]] void no_handler(int type) {
    Cell value;
    cell::set(&value, type);
    raise::expect_arg(&value, 0);
}

// A port's actor field; null when its object is too short to have one.
const Cell* port_actor(const Cell* port) {
    Node ctx = port->data1;
    if (ctx == 0 || context::word_count(ctx) <= PORT_ACTOR) return nullptr;
    Cell* values = context::values_of(context::cell_of(ctx));
    return values ? values + PORT_ACTOR : nullptr;
}

// ---- Entries whose handler reads its arguments from the stack ------------------------------

template <int A>
Exit stack_entry(bool, const int32_t*) {
    return answer(handler<A>(subject())());
}

// add, subtract and multiply: two integers that do not overflow are summed
// here, as their handler would; anything else goes to it.
static_assert(slot::add::value2 == slot::subtract::value2 &&
              slot::add::value2 == slot::multiply::value2);

template <int A>
Exit math_entry(bool, const int32_t*) {
    Cell* left = subject();
    const Cell* right = a(slot::add::value2);
    if (type_of(left) == TYPE_INTEGER && type_of(right) == TYPE_INTEGER) {
        int32_t x = cell::get_int(left), y = cell::get_int(right), n;
        int_math::Op op{};
        if (int_math::of_action(A, &op) && int_math::fits(op, x, y, &n)) {
            cell::set(left, TYPE_INTEGER, 0, uint32_t(n));
            return Exit{};
        }
    }
    return answer(handler<A>(left)());
}

// ---- Entries that decode the arguments and refinements into the handler's parameters ---------

Exit make_(bool, const int32_t*) { return answer(make(subject(), subject(), a(slot::make::spec))); }
Exit to_(bool, const int32_t*) { return answer(to(subject(), subject(), a(slot::to::spec))); }

Exit random_(bool, const int32_t* r) {
    namespace s = slot::random;
    return answer(handler<ACT_RANDOM>(subject())(subject(), flag(r, s::seed), flag(r, s::secure),
                                                 flag(r, s::only)));
}

Exit reflect_(bool, const int32_t*) {
    return answer(handler<ACT_REFLECT>(subject())(subject(), int(a(slot::reflect::field)->data2)));
}

// form and mold: the text goes into a new string after the value, which
// becomes the result; a limit below 1 gives an empty string at once.
template <bool MOLD>
[[gnu::noinline]] Exit text_entry(const int32_t* r, int part_slot) {
    Cell* limit = opt(r, part_slot);
    int part = limit ? cell::number_to_int(limit) : INT_MAX;
    if (part < 1) {
        string::make_at(subject(), 0);
        stack::keep();
        return Exit{};
    }
    stack::keep();
    Cell* buffer = stack::push_new();
    string::make_at(buffer, 16);
    namespace s = slot::mold;
    if (MOLD)
        mold(subject(), buffer, flag(r, s::only), flag(r, s::all), flag(r, s::flat), part, 0);
    else
        form(subject(), buffer, part);
    if (limit) string::truncate(memory::series_of(buffer->data2), part);
    copy_cell(buffer, subject());
    stack::keep();
    return Exit{};
}
Exit form_(bool, const int32_t* r) {
    // The commonest form, an integer's whole text, needs no buffer to append
    // to; the rest goes out of line, so that this one saves no registers.
    // It pushes nothing, so the stack needs no trimming: the call's unwinding
    // sets its top.
    if (r[slot::form::part] < 0 && type_of(subject()) == TYPE_INTEGER) {
        integer::form_new(subject());
        return Exit{};
    }
    return text_entry<false>(r, slot::form::part);
}
Exit mold_(bool, const int32_t* r) { return text_entry<true>(r, slot::mold::part); }

// eval-path and compare have no word, so no spec: the run-time pushes their
// arguments itself, in the order their handlers take them.
Exit eval_path_(bool, const int32_t*) {
    return answer(
        eval_path(subject(), a(1), nullptr, nullptr, nullptr, nullptr, 0, false, true, false));
}

Exit compare_(bool, const int32_t*) {
    bool truth = compare::compare(subject(), a(1), cell::get_int(a(2)));
    logic::set(subject(), truth);
    return Exit{};
}

Exit negate_(bool, const int32_t*) {
    handler<ACT_NEGATE>(subject())(subject());
    return Exit{};
}

Exit round_(bool, const int32_t* r) {
    namespace s = slot::round;
    return answer(handler<ACT_ROUND>(subject())(
        subject(), opt(r, s::to), flag(r, s::even), flag(r, s::down), flag(r, s::half_down),
        flag(r, s::floor), flag(r, s::ceiling), flag(r, s::half_ceiling)));
}

template <int A>
Exit predicate_entry(bool, const int32_t*) {
    logic::set(subject(), handler<A>(subject())(subject()));
    return Exit{};
}

Exit complement_(bool, const int32_t*) {
    return answer(handler<ACT_COMPLEMENT>(subject())(subject()));
}

// ---- Adding: /part and /dup ----------------------------------------------------------------

bool has_buffer(const Cell* value) {
    int t = type_of(value);
    return (series::series_type(t) || t == TYPE_MAP) && value->data2 != 0;
}

void clamp_head(Cell* series) {
    int total = series::abs_length_q(series);
    if (int32_t(series->data1) > total) series->data1 = uint32_t(total);
}

[[noreturn]] void invalid_part(const Cell* part) {
    Cell word = words::refinement(words::Ref::part);
    fire(ERR_script_invalid_refine_arg, &word, part);
}

// The count a /part argument gives against the series `of`: an integer, or
// the distance to a position of the same series.
int part_count(const Cell* of, const Cell* part) {
    if (type_of(part) == TYPE_INTEGER) return cell::get_int(part);
    if (type_of(part) == type_of(of) && part->data2 == of->data2 && type_of(of) != TYPE_PORT)
        return int(int32_t(part->data1)) - int(int32_t(of->data1));
    invalid_part(part);
}

// A negative count moves the head back (not below 0) and counts what it passed.
int count_back(Cell* series, int count) {
    if (count >= 0) return count;
    int head = int32_t(series->data1);
    int moved = std::max(head + count, 0);
    series->data1 = uint32_t(moved);
    return head - moved;
}

// append and insert take the same arguments and refinements.
static_assert(slot::append::part == slot::insert::part &&
              slot::append::only == slot::insert::only && slot::append::dup == slot::insert::dup &&
              slot::append::value == slot::insert::value);

template <int A>
[[gnu::noinline]] Exit adding(const int32_t* r) {
    namespace s = slot::append;
    Cell* series = subject();
    Cell* value = a(s::value);
    Cell* part = opt(r, s::part);
    Cell* dup = opt(r, s::dup);
    if (A == ACT_INSERT && type_of(series) != TYPE_PORT && series::series_type(type_of(series))) clamp_head(series);
    int count = -1;
    if (part) {
        if (!has_buffer(value)) fire(ERR_script_invalid_part, part);
        clamp_head(value);
        count = part_count(value, part);
        if (count == 0) return Exit{};
        count = count_back(value, count);
    }
    int times = dup ? cell::get_int(dup) : 1;
    if (times < 1) return Exit{};
    return answer(handler<A>(series)(series, value, count, flag(r, s::only), times));
}

// The commonest append, a whole text onto a string! with room for it, is
// made here; the rest out of line, so that this one saves no registers.
template <int A>
Exit adding_entry(bool, const int32_t* r) {
    namespace s = slot::append;
    if (A == ACT_APPEND && r[s::part] < 0 && r[s::dup] < 0 && type_of(subject()) == TYPE_STRING &&
        string::append_same_width(subject(), a(s::value)))
        return Exit{};
    return adding<A>(r);
}

Exit change_(bool, const int32_t* r) {
    Cell* target = subject();
    Cell* part = opt(r, slot::change::part);
    Cell* dup = opt(r, slot::change::dup);
    bool whole = type_of(target) == TYPE_PORT || type_of(target) == TYPE_IMAGE;
    int count = -1;
    if (part) {
        if (!whole && series::series_type(type_of(target))) clamp_head(target);
        if (type_of(part) == TYPE_INTEGER) count = cell::get_int(part);
        else if (!whole) count = part_count(target, part);
        else invalid_part(part);
        count = whole ? std::max(count, 0) : count_back(target, count);
    }
    int times = dup ? cell::get_int(dup) : 1;
    if (times < 1) return Exit{};
    return answer(handler<ACT_CHANGE>(target)(target, a(slot::change::value), count,
                                              flag(r, slot::change::only), times));
}

Exit clear_(bool, const int32_t*) {
    handler<ACT_CLEAR>(subject())(subject());
    return Exit{};
}

[[gnu::noinline]] Exit copying(const int32_t* r) {
    namespace s = slot::copy;
    Cell* types = opt(r, s::types);
    if (types && type_of(types) != TYPE_DATATYPE && type_of(types) != TYPE_TYPESET) {
        raise::expect_arg(types, s::in_spec::kind);
    }
    Cell* result = stack::push(&unset::g_unset);
    return answer(
        handler<ACT_COPY>(subject())(subject(), result, opt(r, s::part), flag(r, s::deep), types));
}

Exit copy_(bool, const int32_t* r) {
    namespace s = slot::copy;
    // The commonest copy, a string's text from its head, is made in the
    // argument's own cell: no result cell to push, no handler to look for.
    if (r[s::part] < 0 && r[s::types] < 0 && series::any_string(type_of(subject()))) {
        series::copy_whole(subject(), subject());
        return Exit{};
    }
    return copying(r);
}

Exit find_(bool, const int32_t* r) {
    namespace s = slot::find;
    return answer(handler<ACT_FIND>(subject())(
        subject(), a(slot::find::value), opt(r, s::part), flag(r, s::only), flag(r, s::case_),
        flag(r, s::same), flag(r, s::any), opt(r, s::with), opt(r, s::skip), flag(r, s::last),
        flag(r, s::reverse), flag(r, s::tail), flag(r, s::match)));
}

Exit select_(bool, const int32_t* r) {
    namespace s = slot::select;
    return answer(handler<ACT_SELECT>(subject())(
        subject(), a(slot::select::value), opt(r, s::part), flag(r, s::only), flag(r, s::case_),
        flag(r, s::same), flag(r, s::any), opt(r, s::with), opt(r, s::skip), flag(r, s::last),
        flag(r, s::reverse)));
}

Exit length_q_(bool, const int32_t*) {
    // The series' own count (texts, blocks) is read here, without its call;
    // a string! and a block!, which take series::length_q at start-up, need
    // no look-up of their handler for it.
    int t = type_of(subject());
    auto own = t == TYPE_STRING || t == TYPE_BLOCK ? series::length_q : handler<ACT_LENGTH_Q>(subject());
    int n = own == series::length_q ? series::get_length(subject(), false) : own(subject());
    if (n < 0)
        cell::set(subject(), TYPE_NONE);
    else
        cell::set(subject(), TYPE_INTEGER, 0, uint32_t(n));
    return Exit{};
}

Exit move_(bool, const int32_t* r) {
    namespace s = slot::move;
    return answer(handler<ACT_MOVE>(subject())(subject(), a(slot::move::target), opt(r, s::part)));
}

Exit pick_(bool, const int32_t*) {
    return answer(handler<ACT_PICK>(subject())(subject(), pick_index(a(slot::pick::index)),
                                               a(slot::pick::index)));
}

Exit poke_(bool, const int32_t*) {
    const Cell* index = a(slot::poke::index);
    if (type_of(index) == TYPE_INTEGER && series::poke_plain_block(subject(), cell::get_int(index), a(slot::poke::value)))
        return answer(a(slot::poke::value));
    handler<ACT_POKE>(subject())(subject(), pick_index(a(slot::poke::index)), a(slot::poke::value),
                                 a(slot::poke::index));
    return answer(a(slot::poke::value));
}

Exit put_(bool, const int32_t* r) {
    namespace s = slot::put;
    return answer(handler<ACT_PUT>(subject())(subject(), a(slot::put::key), a(slot::put::value),
                                              flag(r, s::case_)));
}

Exit remove_(bool, const int32_t* r) {
    namespace s = slot::remove;
    return answer(handler<ACT_REMOVE>(subject())(subject(), opt(r, s::part), opt(r, s::key)));
}

Exit reverse_(bool, const int32_t* r) {
    namespace s = slot::reverse;
    return answer(handler<ACT_REVERSE>(subject())(subject(), opt(r, s::part), opt(r, s::skip)));
}

Exit sort_(bool, const int32_t* r) {
    namespace s = slot::sort;
    return answer(handler<ACT_SORT>(subject())(subject(), flag(r, s::case_), opt(r, s::skip),
                                               opt(r, s::compare), opt(r, s::part), flag(r, s::all),
                                               flag(r, s::reverse), flag(r, s::stable)));
}

Exit swap_(bool, const int32_t*) {
    return answer(handler<ACT_SWAP>(subject())(subject(), a(slot::swap::series2)));
}

Exit take_(bool, const int32_t* r) {
    namespace s = slot::take;
    return answer(handler<ACT_TAKE>(subject())(subject(), opt(r, s::part), flag(r, s::deep),
                                               flag(r, s::last)));
}

Exit trim_(bool, const int32_t* r) {
    namespace s = slot::trim;
    return answer(handler<ACT_TRIM>(subject())(subject(), flag(r, s::head), flag(r, s::tail),
                                               flag(r, s::auto_), flag(r, s::lines),
                                               flag(r, s::all), opt(r, s::with)));
}

template <int A>
Exit port_entry(bool, const int32_t*) {
    return answer(handler<A>(subject())(subject()));
}

Exit modify_(bool, const int32_t* r) {
    handler<ACT_MODIFY>(subject())(subject(), a(slot::modify::field), a(slot::modify::value),
                                   flag(r, slot::modify::case_));
    return Exit{};
}

Exit open_(bool, const int32_t* r) {
    namespace s = slot::open;
    return answer(handler<ACT_OPEN>(subject())(subject(), flag(r, s::new_), flag(r, s::read),
                                               flag(r, s::write), flag(r, s::seek),
                                               opt(r, s::allow)));
}

Exit read_(bool, const int32_t* r) {
    namespace s = slot::read;
    return answer(handler<ACT_READ>(subject())(subject(), opt(r, s::part), opt(r, s::seek),
                                               flag(r, s::binary), flag(r, s::lines),
                                               flag(r, s::info), opt(r, s::as)));
}

Exit rename_(bool, const int32_t*) {
    return answer(handler<ACT_RENAME>(subject())(subject(), a(slot::rename::to)));
}

Exit write_(bool, const int32_t* r) {
    namespace s = slot::write;
    return answer(handler<ACT_WRITE>(subject())(
        subject(), a(slot::write::data), flag(r, s::binary), flag(r, s::lines), flag(r, s::info),
        flag(r, s::append), opt(r, s::part), opt(r, s::seek), opt(r, s::allow), opt(r, s::as)));
}

struct EntryRow {
    int id;
    natives::Entry entry;
};

const EntryRow g_rows[] = {
    {ACT_MAKE, make_},
    {ACT_RANDOM, random_},
    {ACT_REFLECT, reflect_},
    {ACT_TO, to_},
    {ACT_FORM, form_},
    {ACT_MOLD, mold_},
    {ACT_EVAL_PATH, eval_path_},
    {ACT_COMPARE, compare_},
    {ACT_ABSOLUTE, stack_entry<ACT_ABSOLUTE>},
    {ACT_ADD, math_entry<ACT_ADD>},
    {ACT_DIVIDE, stack_entry<ACT_DIVIDE>},
    {ACT_MULTIPLY, math_entry<ACT_MULTIPLY>},
    {ACT_NEGATE, negate_},
    {ACT_POWER, stack_entry<ACT_POWER>},
    {ACT_REMAINDER, stack_entry<ACT_REMAINDER>},
    {ACT_ROUND, round_},
    {ACT_SUBTRACT, math_entry<ACT_SUBTRACT>},
    {ACT_EVEN_Q, predicate_entry<ACT_EVEN_Q>},
    {ACT_ODD_Q, predicate_entry<ACT_ODD_Q>},
    {ACT_AND_T, stack_entry<ACT_AND_T>},
    {ACT_COMPLEMENT, complement_},
    {ACT_OR_T, stack_entry<ACT_OR_T>},
    {ACT_XOR_T, stack_entry<ACT_XOR_T>},
    {ACT_APPEND, adding_entry<ACT_APPEND>},
    {ACT_AT, stack_entry<ACT_AT>},
    {ACT_BACK, stack_entry<ACT_BACK>},
    {ACT_CHANGE, change_},
    {ACT_CLEAR, clear_},
    {ACT_COPY, copy_},
    {ACT_FIND, find_},
    {ACT_HEAD, stack_entry<ACT_HEAD>},
    {ACT_HEAD_Q, stack_entry<ACT_HEAD_Q>},
    {ACT_INDEX_Q, stack_entry<ACT_INDEX_Q>},
    {ACT_INSERT, adding_entry<ACT_INSERT>},
    {ACT_LENGTH_Q, length_q_},
    {ACT_MOVE, move_},
    {ACT_NEXT, stack_entry<ACT_NEXT>},
    {ACT_PICK, pick_},
    {ACT_POKE, poke_},
    {ACT_PUT, put_},
    {ACT_REMOVE, remove_},
    {ACT_REVERSE, reverse_},
    {ACT_SELECT, select_},
    {ACT_SORT, sort_},
    {ACT_SKIP, stack_entry<ACT_SKIP>},
    {ACT_SWAP, swap_},
    {ACT_TAIL, stack_entry<ACT_TAIL>},
    {ACT_TAIL_Q, stack_entry<ACT_TAIL_Q>},
    {ACT_TAKE, take_},
    {ACT_TRIM, trim_},
    {ACT_CREATE, port_entry<ACT_CREATE>},
    {ACT_CLOSE, port_entry<ACT_CLOSE>},
    {ACT_DELETE, port_entry<ACT_DELETE>},
    {ACT_MODIFY, modify_},
    {ACT_OPEN, open_},
    {ACT_OPEN_Q, port_entry<ACT_OPEN_Q>},
    {ACT_QUERY, port_entry<ACT_QUERY>},
    {ACT_READ, read_},
    {ACT_RENAME, rename_},
    {ACT_UPDATE, port_entry<ACT_UPDATE>},
    {ACT_WRITE, write_},
};
static_assert(sizeof g_rows / sizeof g_rows[0] == ACTION_COUNT - 1, "every action but set-path has an entry");

}  // namespace

void init() {
    for (natives::Entry& e : g_entries) e = nullptr;
    for (const EntryRow& row : g_rows) g_entries[row.id] = row.entry;
}

datatype::AnyHandler get_handler_in(int type, const Cell* value, int id) {
    if (type == TYPE_PORT && id > ACT_XOR_T && value) {
        const Cell* actor = port_actor(value);
        if (actor && type_of(actor) == TYPE_HANDLE) fire(ERR_access_invalid_port);
    }
    datatype::AnyHandler h = datatype::raw_handler(type, id);
    if (!h) no_handler(type);
    return h;
}

// ---- Workers -----------------------------------------------------------------------------------

namespace {
// make and to: the handler of the type a datatype! names, given that type.
Cell* made(int action, Cell* result, Cell* type, Cell* spec) {
    int t = make_type(type);
    auto h = reinterpret_cast<action::MakeFn>(get_handler_in(t, type, action));
    return copy_cell(h(type, spec, t), result);
}
}  // namespace

Cell* make(Cell* result, Cell* type, Cell* spec) { return made(ACT_MAKE, result, type, spec); }
Cell* to(Cell* result, Cell* type, Cell* spec) { return made(ACT_TO, result, type, spec); }

Cell* compare_args(int op) {
    Cell* left = subject();
    logic::set(left, compare::compare(left, a(slot::equal_q::value2), op));
    return left;
}

int pick_index(const Cell* index) {
    switch (type_of(index)) {
        case TYPE_LOGIC: return index->data1 ? 1 : 2;
        case TYPE_CHAR: case TYPE_INTEGER: return int32_t(index->data2);
        default: return 0;
    }
}

}  // namespace zel::dispatch
