// PARSE keywords and matching: what the engine does with a rule word, a
// terminal value and a typed rule at the input position; the direct scans
// of to/thru and of repeated literals; and the resolution of each keyword
// record (copy, set, not, ahead, into, case, collect, keep, remove, change,
// to and thru with a rule).
//
// Relies on: the string, binary, bitset and block matchers, case folding,
// the comparison service, the series actions (copy, insert, remove, change,
// append), the lexer's one-value scan, contexts (words set and looked up).
#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/collector.h"
#include "foundation/compare.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/dispatch.h"
#include "interpreter/parse_engine.h"
#include "lexer/lexer.h"
#include "scalars/typeset.h"
#include "series/binary.h"
#include "series/bitset.h"
#include "series/block.h"
#include "series/case_folding.h"
#include "series/ownership.h"
#include "series/series.h"
#include "series/string.h"
#include "words/context.h"
#include "words/symbol.h"

namespace zel::parser {

namespace {

int32_t units_of(const Cell* series) { return series::abs_length_q(series); }
// Units from a value's head to its tail.
int32_t length_of(const Cell* series) {
    // The index is clamped into 0..units before subtracting, so an index past the tail gives 0 and
    // a negative one (a huge unsigned data1) gives the full length; e.g. 10 units at index 12
    // gives 10 - 10 = 0.
    return std::max(units_of(series) - std::clamp(int32_t(series->data1), 0, units_of(series)), 0);
}
bool text_like(int type) { return series::any_string(type); }

// The count travels in data2 as raw bits; callers here use it as a /part count and pass values
// already kept at zero or above.
Cell integer_cell(int32_t n) {
    Cell c;
    cell::set(&c, TYPE_INTEGER, 0, uint32_t(n));
    return c;
}

// Action A by the series' datatype.
template <int A, typename... Args>
Cell* act(Cell* series, Args... args) {
    // Looks up the handler for action A from the series' datatype and calls it with the same
    // series and the extra arguments, answering what the handler answers.
    return dispatch::handler<A>(series)(series, args...);
}

}  // namespace

// ---- Items ---------------------------------------------------------------------------------------

Cell Engine::item_at(int32_t i) {
    // The index is absolute in the input series, not relative to its data1: string input yields a
    // char, binary input yields its byte as an integer, and block input yields a copy of the cell.
    Cell c;
    Series* s = memory::series_of(input().data2);
    if (input_class == IN_STRING) cell::set(&c, TYPE_CHAR, 0, string::abs_at(&input(), i));
    else if (input_class == IN_BINARY) cell::set(&c, TYPE_INTEGER, 0, s->head()[i]);
    else c = s->cells()[i];
    return c;
}

void Engine::copy_range(int32_t start, int32_t end, Cell* out) {
    // Text and binary input take a direct unit copy; block input goes through the copy action with
    // a /part count.
    if (input_class != IN_BLOCK) {
        // As copy/part makes it, without the dispatch, from the input's
        // unit and flags read once here.
        const Series* s = memory::series_of(input().data2);
        const int unit = s->unit();
        const int64_t total = int64_t(s->used()) / unit;
        const int64_t from = std::clamp<int64_t>(start, 0, total);
        // Both ends are clamped to the series: with 5 units, start 3 and end 9, from is 3 and
        // count is min(6, 2) = 2; a reversed range copies nothing.
        const int64_t count = std::min<int64_t>(std::max(end - start, 0), total - from);
        const Cell source = input();
        cell::set(out, type_of(&source), 0, series::copy_units(source.data2, from, count, unit, series::carried_flags(s)));
        out->header |= source.header & FLAG_NEW_LINE;
        return;
    }
    Cell from = input();
    // from is rooted because the copy action may allocate while it still reads the source.
    gc::root keep(&from);
    from.data1 = uint32_t(start);
    Cell part = integer_cell(std::max(end - start, 0));
    act<ACT_COPY>(&from, out, &part, false, static_cast<Cell*>(nullptr));
}

// True only for a word or get-word whose value is the same series as the input (same type and
// data2); out then holds that value, whose index is the position it marks.
bool Engine::marks_input(const Cell* cell, Cell* out) {
    int t = type_of(cell);
    if (t != TYPE_WORD && t != TYPE_GET_WORD) return false;
    Cell word = *cell;
    if (!lookup(&word, out)) return false;
    return type_of(out) == type_of(&input()) && out->data2 == input().data2;
}

// ---- Words and keywords ----------------------------------------------------------------------

State Engine::word() {
    // The argument flag is cleared before anything can raise, so it applies only to this one word.
    bool argument_word = word_arg;
    word_arg = false;
    Cell w = value();
    Keyword k = keyword_of(&w);
    // only, pick and after are keywords only right after another keyword; here they are looked up
    // like any word.
    if (k != KW_NONE_FOUND && k != KW_ONLY && k != KW_PICK && k != KW_AFTER) return keyword(k);
    Cell v;
    if (!lookup(&w, &v)) fail_rule(&w);
    value() = v;
    from_word = true;
    // In argument position a word value is taken as a literal to match; any other value goes back
    // as an argument.
    if (argument_word) return type_of(&v) == TYPE_WORD ? S_MATCH : S_ARGUMENT;
    return S_DISPATCH;
}

State Engine::keyword(Keyword k) {
    switch (k) {
        // Reaching a bar means the alternative before it matched, so the block is treated as
        // finished.
        case KW_BAR:
            // The alternative before it matched: the block is done.
            pos = tail;
            return S_FETCH;
        case KW_ANY: case KW_SOME: case KW_OPT: {
            if (pos + 1 >= tail) fail_end(k);
            // some means 1 to unlimited, any means 0 to unlimited, and opt means 0 to 1; a max of
            // -1 means no upper bound.
            int32_t min = k == KW_SOME ? 1 : 0, max = k == KW_OPT ? 1 : -1;
            State next;
            // A literal rule is repeated directly, with no record pushed; any other rule gets a
            // repetition record.
            if (repeat_literal(min, max, &next)) return next;
            return enter_keyword(min, max, K_REPEAT);
        }
        case KW_WHILE: return enter_keyword(0, -1, K_WHILE);
        case KW_SKIP:
            match = !at_end();
            if (match) set_ipos(ipos() + 1);
            return event(EV_MATCH) ? S_DECIDE : S_EXIT;
        case KW_END: match = at_end(); return event(EV_MATCH) ? S_DECIDE : S_EXIT;
        case KW_NONE: match = true; return event(EV_MATCH) ? S_DECIDE : S_EXIT;
        case KW_FAIL: match = false; return event(EV_MATCH) ? S_DECIDE : S_EXIT;
        case KW_BREAK: case KW_REJECT:
            match = k == KW_BREAK;
            break_flag = pop_pending = true;
            // break steps past itself so the block can resume after it; reject leaves pos where it
            // is and fails.
            if (k == KW_BREAK) pos = std::min(pos + 1, tail);
            return event(EV_MATCH) ? S_RESOLVE : S_EXIT;
        case KW_TO: case KW_THRU: return to_thru(k);
        case KW_COPY: case KW_SET: {
            Cell target = rule_cell(pos + 1);
            // The word is needed, and a rule must follow it, so pos + 2 must still be inside the
            // block.
            if (pos + 2 >= tail || type_of(&target) != TYPE_WORD) fail_end(k);
            pos++;
            int32_t kind = k == KW_COPY ? K_COPY : K_SET, start = ipos();
            gc::root keep(&target);
            // If the rule after the word is a literal, or a repetition of one, it has already been
            // matched here, and the word is set at once without a record.
            if (simple_argument(pos + 1)) {
                if (match) copy_or_set(target, start, kind);
                pass_kind(kind);
                return S_DECIDE;
            }
            // The target word rides in the record, where resolve_keyword later reads it through
            // rs_at.
            return enter_keyword(target, kind, 0);
        }
        case KW_NOT: return enter_keyword(-1, 0, K_NOT);
        case KW_AHEAD: return enter_keyword(-1, 0, K_AHEAD);
        case KW_INTO: return into();
        case KW_IF: {
            Cell code = rule_cell(pos + 1);
            if (pos + 1 >= tail || type_of(&code) != TYPE_PAREN) fail_end(KW_IF);
            pos++;
            Cell answer;
            gc::root keep(&code);
            if (!run_paren(&code, &answer)) return S_EXIT;
            // Any value except a false one counts as a match; if the paren cannot run, the parse
            // exits.
            match = !logic::is_false(&answer);
            return event(EV_MATCH) ? S_DECIDE : S_EXIT;
        }
        case KW_QUOTE:
            if (pos + 1 >= tail) fail_end(KW_QUOTE);
            pos++;
            value() = rule_cell(pos);
            return S_MATCH;
        case KW_CASE: {
            Cell w = rule_cell(pos + 1);
            if (pos + 1 >= tail || type_of(&w) != TYPE_WORD) fail_end(KW_CASE);
            Cell v;
            if (!lookup(&w, &v)) fail_rule(&w);
            int previous = mode;
            // Mode 2 makes later comparisons case-sensitive, and 0 makes them fold case. The mode
            // in force before is kept in the record's max so that K_CASE can restore it.
            mode = logic::is_false(&v) ? 0 : 2;
            pos++;
            return enter_keyword(-1, previous, K_CASE);
        }
        case KW_COLLECT: return collect();
        case KW_KEEP: return keep();
        case KW_INSERT: return insert_();
        case KW_REMOVE: return remove_();
        case KW_CHANGE: return change_();
        default: return S_EXIT;  // only, pick and after never reach here
    }
}

// ---- Terminal values -------------------------------------------------------------------------

bool Engine::compare_values(const Cell* item, const Cell* rule_value) {
    int t = type_of(rule_value);
    // Mode 2 selects strict equality. Lit-words and lit-paths compare as words, with or without
    // case.
    int op = mode == 2 ? compare::COMP_STRICT_EQUAL : compare::COMP_EQUAL;
    if (t == TYPE_LIT_WORD || t == TYPE_LIT_PATH)
        op = mode == 2 ? compare::COMP_EQUAL_WORD : compare::COMP_EQUAL_WORD_CI;
    Cell a = *item, b = *rule_value;
    return compare::compare(&a, &b, op);
}

int32_t Engine::advance_of(const Cell* v) {
    int t = type_of(v);
    // A tag takes two units more than its length, e.g. a tag of length 3 advances 5; text and
    // binary take their length, and any other value takes 1.
    if (t == TYPE_TAG) return length_of(v) + 2;
    if (text_like(t) || t == TYPE_BINARY) return length_of(v);
    return 1;
}

State Engine::match_value() {
    Cell v = value();
    int t = type_of(&v);
    if (at_end()) {
        // At the input's tail, only an empty string, file or url matches, and only against string
        // input.
        match = input_class == IN_STRING && (t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL) &&
                length_of(&v) == 0;
    } else if (input_class == IN_BLOCK) {
        Cell item = item_at(ipos());
        match = compare_values(&item, &v);
        if (match) set_ipos(ipos() + 1);
    } else {
        if (input_class == IN_BINARY)
            match = t == TYPE_BITSET ? binary::match_bitset_q(&input(), &v) : binary::match_q(&input(), &v);
        else
            match = t == TYPE_BITSET ? string::match_bitset_q(&input(), &v) : string::match_q(&input(), &v, mode);
        // The advance is capped at the input's units, so a match near the tail can never move the
        // position past the end.
        if (match) set_ipos(std::min(ipos() + advance_of(&v), units()));
    }
    return event(EV_MATCH) ? S_DECIDE : S_EXIT;
}

State Engine::typed_match() {
    // Typed matching is refused on string input and allowed only on block or binary input.
    if (input_class == IN_STRING) fire(ERR_script_parse_unsupported);
    Cell v = value();
    if (at_end()) {
        match = false;
    } else if (input_class == IN_BLOCK) {
        Cell item = item_at(ipos());
        int it = type_of(&item);
        // A datatype matches its exact type code, which is kept in data1; a typeset matches any
        // member type.
        match = type_of(&v) == TYPE_DATATYPE ? it == int(v.data1) : typeset::has(&v, it);
    } else {
        match = match_type_binary(&v);
    }
    if (!event(EV_MATCH)) return S_EXIT;
    // On a match, the advance state takes the last unit, so the position is not moved here.
    return match ? S_ADVANCE : S_DECIDE;
}

bool Engine::match_type_binary(const Cell* v) {
    int64_t consumed = 0;
    // The lexer scans one value from the remaining units, only measuring it; the answered type and
    // the units consumed decide the match.
    int type = lexer::scan_binary(nullptr, &input(), units() - ipos(), lexer::ONE_VALUE | lexer::SCAN_ONLY,
                                  &consumed);
    if (type <= 0 || type == TYPE_ERROR || consumed <= 0) return false;
    bool ok = type_of(v) == TYPE_DATATYPE ? type == int(v->data1) : typeset::has(v, type);
    // The last unit is the advance state's.
    if (ok) set_ipos(std::min(ipos() + int32_t(consumed) - 1, units()));
    return ok;
}

// ---- Literals met without a record ---------------------------------------------------------------

bool Engine::literal_of(const Cell* item, Cell* literal) {
    Cell v = *item;
    // A keyword, or a word with no value, is no literal; any other word is replaced by its value,
    // which is then tested.
    if (type_of(&v) == TYPE_WORD && (keyword_of(&v) != KW_NONE_FOUND || !lookup(&v, &v))) return false;
    int t = type_of(&v);
    // A refutable literal is one the input can match or fail without entering a rule: a char,
    // bitset or string on string input, or a bitset or binary on binary input.
    bool refutable = input_class == IN_STRING ? t == TYPE_CHAR || t == TYPE_BITSET || t == TYPE_STRING
                                              : t == TYPE_BITSET || t == TYPE_BINARY;
    if (refutable) *literal = v;
    return refutable;
}

// As match_value decides, without moving.
bool Engine::literal_matches(const Cell* v) {
    int t = type_of(v);
    // At the tail, only an empty string matches, as in match_value.
    if (at_end()) return input_class == IN_STRING && t == TYPE_STRING && length_of(v) == 0;
    if (t == TYPE_CHAR && input_class == IN_STRING) {
        uint32_t c = unit_at(ipos()), cp = v->data2;
        if (c == cp) return true;
        // Unless mode 2 is in force, both code points are compared in their uppercase form.
        return mode != 2 && case_folding::upper_char(c) == case_folding::upper_char(cp);
    }
    if (t == TYPE_BITSET) return bitset::has(v, unit_at(ipos()));
    if (input_class == IN_BINARY) return binary::match_q(&input(), v);
    return string::match_q(&input(), v, mode);
}

// A repetition keyword (or count) whose rule is one literal: repeated at
// once, as its record would have it repeated, and the record below told
// the kind its drop would pass on.
bool Engine::repeat_literal(int32_t min, int32_t max, State* next) {
    // With a callback, block input, or no rule after the keyword, the general record path is used
    // instead.
    if (has_callback || input_class == IN_BLOCK || pos + 1 >= tail) return false;
    Cell literal;
    Cell item = rule_cell(pos + 1);
    if (!literal_of(&item, &literal)) return false;
    check_limits();
    pos++;
    gc::root keep(&literal);
    // A failed repetition still succeeds when zero is allowed (any, opt); repeat_value has already
    // put the position back.
    match = repeat_value(&literal, min, max) || min == 0;
    pass_kind(K_REPEAT);
    *next = S_DECIDE;
    return true;
}

// The block's alternatives against the input position, nothing changed:
// while an alternative begins with a literal the input refutes, it is
// passed over, as entering it would fail it; when every one is, the block
// is refused unentered. An alternative of one literal that matches is the
// block's match at once (the units it takes in *advance). Otherwise the
// block is entered at the alternative in *start (its first cell).
Engine::Choice Engine::choose_alternative(const Cell& block, int32_t* start, int32_t* advance) {
    // Nothing here allocates or runs Zel code: the block's cells stay put.
    Series* b = memory::series_of(block.data2);
    // The cells pointer is read once and used for the whole scan; this holds only because nothing
    // below allocates.
    const Cell* cells = b->cells();
    const int32_t n = int32_t(b->used() / sizeof(Cell));
    // Start at the block's index, clamped into its cells. Example: for [#"a" | #"b"] at input "b",
    // #"a" is refuted, the scan skips to the bar, i becomes 2, #"b" matches, and it is the last
    // cell, so the answer is MATCHED with an advance of 1.
    for (int32_t i = std::clamp(int32_t(block.data1), 0, n);;) {
        Cell literal;
        // A keyword first (as most rule blocks begin) is no literal: entered.
        if (i >= n || (type_of(cells + i) == TYPE_WORD && keyword_of(cells + i) != KW_NONE_FOUND) ||
            !literal_of(cells + i, &literal)) {
            *start = i;
            return ENTER;
        }
        if (literal_matches(&literal)) {
            // A literal that matches but is followed by more rule cells is only the start of its
            // alternative, so the rest must be run by entering.
            if (i + 1 < n && keyword_of(cells + i + 1) != KW_BAR) {
                *start = i;
                return ENTER;
            }
            *advance = advance_of(&literal);
            return MATCHED;
        }
        int32_t j = i + 1;
        while (j < n && keyword_of(cells + j) != KW_BAR) j++;
        // No further bar: every alternative was refuted.
        if (j >= n) return REFUSED;
        i = j + 1;
    }
}

bool Engine::pass_alternatives(int32_t* start, State* next) {
    int32_t advance = 0;
    switch (choose_alternative(value(), start, &advance)) {
        case ENTER: return false;
        case MATCHED:
            // A one-literal match is taken at once: the position is advanced, and completed tells
            // a surrounding into that the block ran to its end.
            set_ipos(std::min(ipos() + advance, units()));
            match = completed = true;
            break;
        case REFUSED: match = completed = false; break;
    }
    *next = S_DECIDE;
    return true;
}

bool Engine::simple_argument(int32_t at) {
    // Answers true when the rule at `at` was matched here without a record, with pos left on its
    // last cell; false leaves pos and the input unchanged.
    if (has_callback || input_class == IN_BLOCK || at >= tail) return false;
    Cell arg = rule_cell(at), literal;
    Keyword k = keyword_of(&arg);
    if (k == KW_ANY || k == KW_SOME || k == KW_OPT) {
        if (at + 1 >= tail) return false;
        Cell item = rule_cell(at + 1);
        if (!literal_of(&item, &literal)) return false;
        // Two records (this keyword's and the repetition's) would be pushed.
        check_limits(3);
        pos = at + 1;
        gc::root keep(&literal);
        int32_t min = k == KW_SOME ? 1 : 0, max = k == KW_OPT ? 1 : -1;
        match = repeat_value(&literal, min, max) || min == 0;
        return true;
    }
    // A plain literal is matched once and needs a single record's room.
    if (!literal_of(&arg, &literal)) return false;
    check_limits();
    pos = at;
    match = literal_matches(&literal);
    if (match) set_ipos(std::min(ipos() + advance_of(&literal), units()));
    return true;
}

// ---- Units against a char! or bitset! ---------------------------------------------------------

int32_t Engine::scan_units(const Cell* v, int32_t from, int32_t end, bool hit) {
    Series* s = memory::series_of(input().data2);
    const int unit = s->unit();
    const uint8_t* base = s->head();
    const bool is_char = type_of(v) == TYPE_CHAR;
    // Binary input and /case compare exactly; text otherwise folds both sides.
    const bool exact = input_class == IN_BINARY || mode == 2;
    // For a char, want is fixed once, folded unless the compare is exact; for a bitset it stays
    // unused.
    const uint32_t want = !is_char ? 0 : exact ? v->data2 : case_folding::upper_char(v->data2);
    int32_t i = from;
    if (is_char) {
        for (; i < end; i++) {
            uint32_t c = memory::unit_value(base + int64_t(i) * unit, unit);
            if (((exact ? c : case_folding::upper_char(c)) == want) == hit) break;
        }
        return i;
    }
    // A bitset's stored bytes, read once: characters beyond them take its
    // tail value.
    Series* b = memory::series_of(v->data2);
    const uint8_t* bits = b->head();
    // stored is the number of bits the bitset holds, e.g. 4 bytes cover code points 0 to 31; any
    // higher code point takes the bitset's negated flag. Bitset tests never fold case.
    const uint32_t stored = b->used() * 8;
    const bool beyond = bitset::negated_q(b);
    auto member = [&](uint32_t c) { return c < stored ? (bits[c >> 3] & bitset::bit_mask(c)) != 0 : beyond; };
    // Byte-wide input reads its units directly, without unit_value.
    if (unit == 1) {
        while (i < end && member(base[i]) != hit) i++;
        return i;
    }
    while (i < end && member(memory::unit_value(base + int64_t(i) * unit, unit)) != hit) i++;
    return i;
}

// ---- to and thru ---------------------------------------------------------------------------------

State Engine::to_thru(Keyword k) {
    Cell next = rule_cell(pos + 1);
    // to end and thru end need no search: they go straight to the limit, when a positive limit
    // below the units is set, or else to the tail.
    if (pos + 1 < tail && keyword_of(&next) == KW_END) {
        match = true;
        pos++;
        int32_t u = units();
        set_ipos(limit > 0 && limit < u ? limit : u);
        return event(EV_MATCH) ? S_DECIDE : S_EXIT;
    }
    // With any other rule, the record retries the rule one unit further each time it fails (see
    // K_TO in resolve_keyword).
    return enter_keyword(-1, 0, k == KW_TO ? K_TO : K_THRU);
}

bool Engine::find_value(int32_t base, const Cell* v) {
    int32_t u = units();
    // A positive limit below the units bounds the search; otherwise it runs to the tail.
    int32_t end = limit > 0 && limit < u ? limit : u;
    int32_t from = ipos();
    int t = type_of(v);
    int32_t found = -1, span = 1;
    if (input_class == IN_BLOCK) {
        for (int32_t i = from; i < end && found < 0; i++) {
            Cell item = item_at(i);
            if (compare_values(&item, v)) found = i;
        }
    } else if (t == TYPE_CHAR || t == TYPE_BITSET) {
        int32_t at = scan_units(v, from, end, true);
        if (at < end) found = at;
    } else if (text_like(t) || t == TYPE_BINARY) {
        span = advance_of(v);
        Cell at = input();
        // A candidate must fit before end, so a value longer than what remains is never tried; an
        // empty value is found at from.
        for (int32_t i = from; i + span <= end; i++) {
            at.data1 = uint32_t(i);
            bool hit = input_class == IN_BINARY ? binary::match_q(&at, v) : string::match_q(&at, v, mode);
            if (hit) {
                found = i;
                break;
            }
        }
    } else {
        // Only block items, chars, bitsets, text and binary can be searched for; any other value
        // fails the rule.
        fail_rule(v);
    }
    if (found < 0) return false;
    // The record's input index is set to where the value starts, so that K_TO can later move back
    // there.
    set_rec_input(base, found, u - found);
    set_ipos(found + span);
    return true;
}

// ---- Repeated literals -------------------------------------------------------------------------

bool Engine::repeat_value(const Cell* v, int32_t min, int32_t max) {
    int32_t u = units();
    int32_t end = limit > 0 && limit < u ? limit : u;
    int32_t start = ipos(), p = start;
    // With nothing left, or fewer units than min, the repetition fails, even when min is 0;
    // callers treat min 0 as success.
    if (end - p <= 0 || end - p < min) return false;
    int t = type_of(v);
    int32_t count = 0;
    auto more = [&] { return p < end && (max < 0 || count < max); };
    if (input_class == IN_BLOCK) {
        while (more()) {
            Cell item = item_at(p);
            if (!compare_values(&item, v)) break;
            p++;
            count++;
        }
    } else if (t == TYPE_CHAR || t == TYPE_BITSET) {
        // The scan is bounded by max, e.g. "aaab" with #"a" and max 2 stops at 2 and counts 2; the
        // int64 sum cannot overflow.
        int32_t stop = max < 0 ? end : int32_t(std::min<int64_t>(end, int64_t(p) + max));
        p = scan_units(v, p, stop, false);
        count = p - start;
    } else if (text_like(t) || t == TYPE_BINARY) {
        int32_t span = advance_of(v);
        // An empty value would never advance, so it succeeds at once without looping.
        if (span == 0) return true;  // an empty value matches at once
        Cell at = input();
        while (more() && p + span <= end) {
            at.data1 = uint32_t(p);
            bool hit = input_class == IN_BINARY ? binary::match_q(&at, v) : string::match_q(&at, v, mode);
            if (!hit) break;
            p += span;
            count++;
        }
    } else {
        return false;
    }
    // A failed count puts the position back where the repetition began.
    bool ok = max < 0 ? count >= min : min <= count && count <= max;
    set_ipos(ok ? p : start);
    return ok;
}

// ---- into ----------------------------------------------------------------------------------------

State Engine::into() {
    // into needs block input; any other input fires an error naming it.
    if (input_class != IN_BLOCK) {
        Cell in = input();
        fire(ERR_script_parse_block, &in);
    }
    if (pos + 1 >= tail) fail_end(KW_INTO);
    Cell rule = rule_cell(pos + 1);
    if (type_of(&rule) == TYPE_WORD) {
        Cell v;
        if (!lookup(&rule, &v)) fail_end(KW_INTO);
        rule = v;
    }
    if (type_of(&rule) != TYPE_BLOCK) fail_end(KW_INTO);
    // At the tail there is no item to enter, so this fails at once.
    if (at_end()) {
        match = false;
        pos++;
        return S_DECIDE;
    }
    Cell item = item_at(ipos());
    int t = type_of(&item);
    // Only series items other than vectors and images can be entered.
    if (!series::series_type(t) || t == TYPE_VECTOR || t == TYPE_IMAGE) {
        match = false;
        pos++;
        return event(EV_MATCH) ? S_DECIDE : S_EXIT;
    }
    Cell outer = input();
    // The outer input is saved, the item becomes the input, and K_INTO's resolution restores the
    // outer input.
    push_input(outer, item);
    set_input(&item);
    return enter_keyword(-1, 0, K_INTO);
}

// ---- collect and keep ------------------------------------------------------------------------------

bool Engine::target_fits(const Cell* target) {
    int tt = type_of(target);
    // Vectors and images never take kept values; of the other series, a target of a different type
    // is refused when it is binary, or when it is text and the input is a block.
    if (!series::series_type(tt) || tt == TYPE_VECTOR || tt == TYPE_IMAGE) return false;
    if (tt != type_of(&input())) {
        if (tt == TYPE_BINARY) return false;
        if (input_class == IN_BLOCK && text_like(tt)) return false;
    }
    return true;
}

State Engine::collect() {
    // The collect level counts open collects; keep raises when it is zero.
    collect_level++;
    Cell form = rule_cell(pos + 1);
    Keyword k = pos + 1 < tail ? keyword_of(&form) : KW_NONE_FOUND;
    if (k != KW_SET && k != KW_INTO && k != KW_AFTER) {
        // A plain collect pushes a fresh block to gather into; the K_COLLECT record pops it.
        block::push_only(8);
        return enter_keyword(-1, 0, K_COLLECT);
    }
    Cell target = rule_cell(pos + 2);
    if (pos + 2 >= tail || type_of(&target) != TYPE_WORD) fail_end(KW_COLLECT);
    int32_t head = 0;
    if (k == KW_SET) {
        // With collect set, the word sits below the new block, so resolve_collect sets it to the
        // finished block.
        stack::push(&target);
        block::push_only(8);
    } else {
        Cell v;
        if (!lookup(&target, &v) || !target_fits(&v)) fire(ERR_script_parse_into_type);
        // Collecting into the input series itself is refused.
        if (v.data2 == input().data2) fire(ERR_script_parse_into_bad);
        head = int32_t(v.data1);
        Cell marker = target;
        // The target word is pushed retyped, as a get-word for into or a refinement for after, so
        // keep and resolve_collect can tell the mode; head keeps the target's index for restoring
        // later.
        cell::set_type(&marker, k == KW_INTO ? TYPE_GET_WORD : TYPE_REFINEMENT);
        stack::push(&marker);
    }
    pos += 2;
    return enter_keyword(-1, head, K_COLLECT);
}

State Engine::keep() {
    if (collect_level == 0) fire(ERR_script_parse_keep, &keyword_word(KW_KEEP));
    int32_t extra = 0;
    Cell next = rule_cell(pos + 1);
    // pick makes a keep add matched items one by one instead of as a single copied range.
    if (pos + 1 < tail && keyword_of(&next) == KW_PICK) {
        extra = 1;
        pos++;
        next = rule_cell(pos + 1);
    }
    bool code = pos + 1 < tail && type_of(&next) == TYPE_PAREN;
    int32_t start = ipos();
    // A keep of a literal rule is decided at once; a keep of a paren always goes through a record.
    if (!code && simple_argument(pos + 1)) {
        keep_match(start, extra == 1, false, K_KEEP);
        pass_kind(K_KEEP);
        return S_DECIDE;
    }
    return enter_keyword(-1, 0, code ? K_KEEP_PAREN : K_KEEP, extra);
}

// Puts a value into the series a collect into/after names: at its current
// position, which moves past it, or at its tail in after-mode.
void Engine::insert_into_target(const Cell* target_word, Cell* v, bool only, bool after) {
    Cell word = *target_word;
    cell::set_type(&word, TYPE_WORD);
    Cell target = none::g_none;
    gc::root keep(&target);
    if (!lookup(&word, &target) || !target_fits(&target)) fire(ERR_script_parse_into_type);
    // In after mode the insert goes at the target's tail, and the word is left unchanged.
    if (after) target.data1 = uint32_t(units_of(&target));
    Cell* moved = act<ACT_INSERT>(&target, v, -1, only, 1);
    if (after) return;
    Cell position = *moved;
    // In into mode, the word is reset to the position the insert answers, just past what was put
    // in.
    context::set(&word, &position);
}

bool Engine::keep_units(int32_t start, int32_t end, Cell* target, bool after) {
    int tt = type_of(target);
    // Raw units are copied only from text or binary input into a text or binary target that is a
    // different series with the same unit width; anything else takes the general path.
    if ((!text_like(tt) && tt != TYPE_BINARY) || input_class == IN_BLOCK) return false;
    if (target->data2 == input().data2) return false;
    int unit = memory::series_of(target->data2)->unit();
    if (unit != memory::series_of(input().data2)->unit()) return false;
    int32_t n = end - start;
    int32_t total = units_of(target);
    int32_t at = std::clamp(int32_t(target->data1), 0, total);
    // Example: for target "xy" at index 1 and kept "ab", the buffer grows by 2, "y" moves to index
    // 3, "ab" goes in at 1 giving "xaby", and the index becomes 3.
    if (after || total == 0) at = total;
    memory::alloc_tail_bytes(target->data2, int64_t(n) * unit);
    uint8_t* to = memory::series_of(target->data2)->head();
    // The old tail is shifted first, with memmove because the ranges overlap; then the kept units
    // are copied in.
    std::memmove(to + int64_t(at + n) * unit, to + int64_t(at) * unit, size_t(total - at) * unit);
    std::memcpy(to + int64_t(at) * unit, memory::series_of(input().data2)->head() + int64_t(start) * unit,
                size_t(n) * unit);
    memory::touch(target);
    target->data1 = uint32_t(int32_t(target->data1) + n);
    return true;
}

void Engine::keep_value(Cell* collect_cell, Cell* v, bool spliced) {
    int ct = type_of(collect_cell);
    if (ct == TYPE_GET_WORD || ct == TYPE_REFINEMENT) {
        // An into or after target inserts a single value unless it is spliced.
        insert_into_target(collect_cell, v, !spliced, ct == TYPE_REFINEMENT);
    } else if (spliced) {
        Cell target = *collect_cell;
        // A spliced value is appended through the block's append action, which splices its
        // contents in.
        act<ACT_APPEND>(&target, v, -1, false, 1);
    } else {
        block::append_cell(collect_cell, v);
    }
}

void Engine::resolve_keep(int32_t base, int32_t kind) {
    // For a copy record, the length field holds K_COPY instead of a length; that, with no pick,
    // makes the keep take the copy word's value.
    keep_match(rec_input_index(base), rec_extra(base) == 1, rec_input_length(base) == K_COPY, kind);
}

void Engine::keep_match(int32_t start, bool pick, bool after_copy, int32_t kind) {
    // A failed match keeps nothing.
    if (!match) return;
    // The collect block, or the into/after marker word, lies just below the top; the slot pushed
    // below is a scratch cell and is popped at the end.
    Cell* collect_cell = stack::top() - 1;
    int ct = type_of(collect_cell);
    bool into_mode = ct == TYPE_GET_WORD || ct == TYPE_REFINEMENT;
    // Zel code runs only for a target's owner (or a word set in into mode):
    // a plain collect block of no owner takes its values quietly.
    bool quiet = !into_mode && !(pick && ownership::owned(collect_cell));
    if (!quiet) user_code_begins();
    // What a quiet keep makes stays live: a cycle it started would free
    // nothing of it and mark it all again.
    std::optional<collector::Pause> no_cycles;
    // While quiet, collection cycles are paused for the length of this call.
    if (quiet) no_cycles.emplace();
    Cell target = none::g_none;
    gc::root keep(&target);
    if (into_mode) {
        Cell word = *collect_cell;
        cell::set_type(&word, TYPE_WORD);
        if (!lookup(&word, &target) || !target_fits(&target)) fire(ERR_script_parse_into_type);
    }
    Cell* slot = stack::push_new();
    // A paren keep takes the value the paren left in R_KEPT.
    if (kind == K_KEEP_PAREN) {
        *slot = reg[R_KEPT];
        keep_value(collect_cell, slot, pick);
    } else if (!pick && after_copy) {
        lookup(&reg[R_COPY_WORD], slot);
        keep_value(collect_cell, slot, false);
    } else {
        int32_t s = start, p = std::min(ipos(), units());
        // A range of two or more units or items is kept as one copy, or item by item with pick; a
        // single one is kept as the item itself; an empty range keeps nothing.
        if (s + 1 < p) {
            if (into_mode && keep_units(s, p, &target, ct == TYPE_REFINEMENT)) {
                Cell word = *collect_cell;
                cell::set_type(&word, TYPE_WORD);
                // After keep_units grows the target directly, the word is set to the target's new
                // position.
                context::set(&word, &target);
            } else if (pick) {
                for (int32_t i = s; i < p && i < units(); i++) {
                    *slot = item_at(i);
                    keep_value(collect_cell, slot, false);
                }
            } else {
                copy_range(s, p, slot);
                keep_value(collect_cell, slot, false);
            }
        } else if (s + 1 == p) {
            *slot = item_at(s);
            keep_value(collect_cell, slot, false);
        }
    }
    stack::g_top = slot;
    if (!quiet) refresh();
}

void Engine::resolve_collect(int32_t base) {
    collect_level--;
    user_code_begins();  // a target's owner may run Zel code
    Cell* t = stack::top() - 1;
    // A collect block directly above the reserved cells is the parse's own result; return_block
    // says whether that result is a block.
    bool only = t == reserved + 1;
    int tt = type_of(t);
    if (tt == TYPE_GET_WORD || tt == TYPE_REFINEMENT) {
        // The target's position goes back to where the collect found it.
        Cell word = *t, v;
        cell::set_type(&word, TYPE_WORD);
        if (lookup(&word, &v) && series::series_type(type_of(&v))) {
            // The saved head is clamped to the target's current length, in case the target shrank.
            v.data1 = uint32_t(std::clamp(rec_max(base), 0, units_of(&v)));
            context::set(&word, &v);
        }
    }
    if (only) {
        return_block = tt == TYPE_BLOCK;
    } else if (tt == TYPE_BLOCK) {
        Cell* below = t - 1;
        int bt = type_of(below);
        // Here the finished block is nested in another collect: a set word below takes it, an
        // into/after marker inserts it into its target, and an outer plain collect appends it.
        if (bt == TYPE_WORD) {
            Cell word = *below;
            context::set(&word, t);
            stack::g_top = below;
            return_block = false;
        } else if (bt == TYPE_GET_WORD || bt == TYPE_REFINEMENT) {
            insert_into_target(below, t, true, bt == TYPE_REFINEMENT);
            stack::g_top = t;
            return_block = false;
        } else {
            block::append_cell(below, t);
            stack::g_top = t;
            return_block = true;
        }
    } else {
        stack::g_top = t;
    }
    refresh();
}

void Engine::copy_or_set(const Cell& word_in, int32_t start, int32_t kind) {
    Cell word = word_in;
    gc::root keep(&word);
    Cell* result = stack::push_new();
    // The range ends at the current position, capped at the units.
    int32_t p = std::min(ipos(), units());
    if (kind == K_COPY) {
        copy_range(start, p, result);
        // The copy word is remembered so that a keep after a copy keeps its value instead of
        // copying again.
        reg[R_COPY_WORD] = word;
    } else if (p <= start || start >= units()) {
        *result = none::g_none;
    } else {
        *result = item_at(start);
    }
    {
        UserCodeScope user(*this);
        // Setting the word runs as user code, and refresh follows.
        context::set(&word, result);
    }
    stack::g_top = result;
    refresh();
}

// ---- insert, remove and change ---------------------------------------------------------------------

bool Engine::take_value(const Cell* cell) {
    int t = type_of(cell);
    // A path here fails the rule.
    if (t == TYPE_PATH) fail_rule(cell);
    if (t == TYPE_PAREN) {
        Cell code = *cell;
        gc::root keep(&code);
        // A paren's result becomes the value; failing to run, or an event refusing it, ends the
        // parse.
        return run_paren(&code, &value()) && event(EV_PAREN);
    }
    if (t == TYPE_WORD) {
        Cell v;
        if (!lookup(cell, &v)) {
            Cell w = *cell;
            // A word with no value raises no-value, naming the word.
            fire(ERR_script_no_value, &w);
        }
        value() = v;
        return true;
    }
    value() = *cell;
    return true;
}

bool Engine::step_over_only() {
    Cell next = rule_cell(pos + 1);
    // only must be the very next cell; if it is present, it is consumed.
    if (pos + 1 >= tail || keyword_of(&next) != KW_ONLY) return false;
    pos++;
    return true;
}

// Runs a series action on the input at `at` (the action's owner handlers
// are Zel code); answers the position the action answers.
template <typename Action>
int32_t Engine::modify_input(int32_t at, Action action) {
    Cell series = input();
    gc::root keep(&series);
    series.data1 = uint32_t(at);
    int32_t after;
    {
        UserCodeScope user(*this);
        // The answer is taken while the user-code scope is open; refresh then runs after it
        // closes.
        after = int32_t(action(&series)->data1);
    }
    refresh();
    return after;
}

State Engine::insert_() {
    bool only = step_over_only();
    pos++;
    if (pos >= tail) fail_end(KW_INSERT);
    int32_t saved = ipos(), at = saved;
    Cell c = rule_cell(pos), mark;
    // An optional mark word before the value picks where the insert goes, clamped into the input;
    // the parse position itself stays unchanged.
    if (marks_input(&c, &mark)) {
        at = std::clamp(int32_t(mark.data1), 0, units());
        pos++;
        if (pos >= tail) fail_rule(&keyword_word(KW_INSERT));
        c = rule_cell(pos);
    }
    if (!take_value(&c)) return S_EXIT;
    int32_t before = units();
    modify_input(at, [&](Cell* series) { return act<ACT_INSERT>(series, &value(), -1, only, 1); });
    int32_t added = units() - before;
    // An insert at or before the current position shifts it by the units added: at 5, inserting 3
    // units at 2 gives 8, while at 7 it stays 5.
    set_ipos(std::min(saved + (at <= saved ? added : 0), units()));
    return S_FETCH;
}

State Engine::remove_() {
    Cell next = rule_cell(pos + 1);
    // A path after remove is refused.
    if (pos + 1 < tail && type_of(&next) == TYPE_PATH) fail_rule(&keyword_word(KW_REMOVE));
    Cell mark;
    if (pos + 1 < tail && marks_input(&next, &mark)) {
        // Between a mark and the current position, in either order, the units are removed, and the
        // position goes to the lower end.
        int32_t m = std::clamp(int32_t(mark.data1), 0, units()), here = ipos();
        int32_t low = std::min(m, here), high = std::max(m, here);
        Cell part = integer_cell(high - low);
        modify_input(low, [&](Cell* series) { return act<ACT_REMOVE>(series, &part, static_cast<Cell*>(nullptr)); });
        set_ipos(std::min(low, units()));
        pos++;
        return S_DECIDE;
    }
    return enter_keyword(-1, 0, K_REMOVE);
}

State Engine::change_() {
    bool only = step_over_only();
    Cell next = rule_cell(pos + 1);
    if (pos + 1 >= tail) fail_end(KW_CHANGE);
    Cell mark;
    // Without a mark, the rule after change runs in a record, and the value after that rule is
    // read at resolution.
    if (!marks_input(&next, &mark)) return enter_keyword(-1, 0, only ? K_CHANGE_ONLY : K_CHANGE);
    // This skips the mark word, so pos lands on the replacement value.
    pos += 2;
    if (pos >= tail) fail_rule(&keyword_word(KW_CHANGE));
    Cell c = rule_cell(pos);
    if (!take_value(&c)) return S_EXIT;
    int32_t m = std::clamp(int32_t(mark.data1), 0, units()), here = ipos();
    int32_t low = std::min(m, here), high = std::max(m, here);
    // The range between the mark and here, in either order, is replaced by the value.
    modify_input(low, [&](Cell* series) { return act<ACT_CHANGE>(series, &value(), high - low, only, 1); });
    set_ipos(std::min(low, units()));
    return S_DECIDE;
}

// ---- Resolving keyword records -----------------------------------------------------------------------

bool Engine::resolve_keyword(int32_t base, int32_t kind, State* next) {
    // start is where the input stood when the record was pushed.
    int32_t start = rec_input_index(base);
    switch (kind) {
        case K_TO: case K_THRU: {
            if (match) {
                // to goes back to where the rule began matching; thru stays after the match.
                if (kind == K_TO) set_ipos(std::min(start, units()));
                return true;
            }
            // The rule failed here: try again one unit further.
            int32_t u = units();
            int32_t further = start + 1;
            // The retries end, failing, once the start has reached the tail or moving further
            // would pass a positive limit.
            if (start >= u || (limit > 0 && further > limit)) return true;
            set_rec_input(base, further, u - further);
            set_ipos(further);
            if (!event(EV_POP) || !event(EV_ITERATE)) {
                *next = S_EXIT;
                return false;
            }
            // The rule is entered again from the record's first rule cell, with match reset so the
            // fresh attempt starts clean.
            go_to_rule(rec_rule_index(base));
            pop_pending = false;
            match = true;
            *next = S_FETCH;
            return false;
        }
        case K_COPY: case K_SET: {
            if (!match) return true;
            Cell word = *rs_at(base);
            gc::root keep(&word);
            copy_or_set(word, start, kind);
            return true;
        }
        // not only flips the result; the position the rule left is kept.
        case K_NOT: match = !match; return true;
        // ahead always goes back to the start, whether or not the rule matched.
        case K_AHEAD: set_ipos(std::min(start, units())); return true;
        case K_CASE: mode = rec_max(base) == 2 ? 2 : 0; return true;
        case K_INTO: {
            // into matches only if the inner rule matched, completed, and consumed the whole
            // nested series; the outer input comes back, and the item is then passed over.
            bool ok = match && at_end() && completed;
            Cell outer = pop_input();
            set_input(&outer);
            if (ok) set_ipos(std::min(ipos() + 1, units()));
            match = ok;
            return true;
        }
        case K_COLLECT: resolve_collect(base); return true;
        case K_KEEP: case K_KEEP_PAREN: resolve_keep(base, kind); return true;
        case K_REMOVE: {
            // remove deletes what the rule matched, from start to the current position, and goes
            // back to start.
            if (!match) return true;
            int32_t p = std::min(ipos(), units());
            Cell part = integer_cell(std::max(p - start, 0));
            modify_input(std::min(start, p),
                         [&](Cell* series) { return act<ACT_REMOVE>(series, &part, static_cast<Cell*>(nullptr)); });
            set_ipos(std::min(start, units()));
            return true;
        }
        case K_CHANGE: case K_CHANGE_ONLY: {
            if (pos + 1 >= tail) fail_end(KW_CHANGE);
            // pos moves onto the replacement value even when the rule failed, so the value is
            // passed over and never matched as a rule.
            pos++;
            if (!match) return true;
            Cell c = rule_cell(pos);
            if (!take_value(&c)) {
                *next = S_EXIT;
                return false;
            }
            int32_t p = std::min(ipos(), units());
            int32_t after = modify_input(std::min(start, p), [&](Cell* series) {
                return act<ACT_CHANGE>(series, &value(), std::max(p - start, 0), kind == K_CHANGE_ONLY, 1);
            });
            // The position becomes the one the change action answers, just past the new content,
            // clamped into the input.
            set_ipos(std::clamp(after, 0, units()));
            return true;
        }
        default:
            // No script can put another kind code on the stack the engine reads.
            platform::runtime_error(101, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    }
}

}  // namespace zel::parser
