// replace of a plain pattern in one pass (see replace.h): the matches are
// found first, each search starting where the previous match's replaced
// units end, as the loop of find and change/part searches; then the series
// is rewritten once. A value no longer than what it replaces is written
// forwards in place; a longer one grows the buffer to the final size first
// and the text is moved backwards from the tail, so that every unit is
// written once whatever the lengths.
#include "series/replace.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/datatype.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "scalars/char.h"
#include "series/any_value.h"
#include "series/binary.h"
#include "series/block.h"
#include "series/block_cells.h"
#include "series/ownership.h"
#include "series/series.h"
#include "series/string.h"
#include "series/string_search.h"

namespace zel::replace {

namespace {

// Restores the argument stack's top on every way out.
struct StackMark {
    Cell* top = stack::g_top;
    ~StackMark() { stack::g_top = top; }
};

// Values whose formed text, or bytes, cannot change while the series does:
// they hold no series, object or code.
bool plain_scalar(int type) {
    switch (type) {
        case TYPE_NONE: case TYPE_LOGIC: case TYPE_INTEGER: case TYPE_FLOAT: case TYPE_WORD:
        case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD: case TYPE_REFINEMENT: case TYPE_ISSUE:
        case TYPE_PAIR: case TYPE_PERCENT: case TYPE_TUPLE: case TYPE_TIME: case TYPE_DATE: case TYPE_MONEY:
        case TYPE_POINT2D: case TYPE_POINT3D: case TYPE_TRIPLE: case TYPE_DATATYPE: case TYPE_TYPESET:
            return true;
        default:
            return false;
    }
}

bool shares(const Cell* value, const Cell* series) {
    return (series::any_string(type_of(value)) || type_of(value) == TYPE_BINARY || series::any_block(type_of(value))) &&
           value->data2 == series->data2;
}

// The series rewritten: at each position, `size` units replaced by the
// value's units (already in the series' unit). False, with nothing changed,
// when the result would pass the largest buffer.
bool rewrite(Cell* series, const std::vector<int64_t>& at, int64_t size, const uint8_t* value, int64_t length) {
    Series* s = memory::series_of(series->data2);
    const int64_t unit = s->unit();
    const int64_t total = int64_t(s->used()) / unit, k = int64_t(at.size());
    const int64_t new_total = total + k * (length - size);
    if (new_total * unit + int64_t(s->offset) > SERIES_MAX_BYTES) return false;
    const size_t value_bytes = size_t(length * unit);
    if (length == size) {
        // Nothing moves: the value is written over each match.
        uint8_t* base = s->head();
        if (value_bytes > 0)
            for (int64_t p : at) std::memcpy(base + p * unit, value, value_bytes);
    } else if (length < size) {
        uint8_t* base = s->head();
        int64_t write = at[0];
        for (int64_t i = 0; i < k; i++) {
            if (value_bytes > 0) std::memcpy(base + write * unit, value, value_bytes);
            write += length;
            int64_t from = at[size_t(i)] + size, to = i + 1 < k ? at[size_t(i + 1)] : total;
            std::memmove(base + write * unit, base + from * unit, size_t((to - from) * unit));
            write += to - from;
        }
    } else {
        if (int64_t(s->offset) + new_total * unit > s->capacity) s = memory::expand_series(s, new_total * unit);
        uint8_t* base = s->head();
        int64_t read_end = total, write_end = new_total;
        for (int64_t i = k - 1; i >= 0; i--) {
            int64_t from = at[size_t(i)] + size, count = read_end - from;
            write_end -= count;
            std::memmove(base + write_end * unit, base + from * unit, size_t(count * unit));
            write_end -= length;
            if (value_bytes > 0) std::memcpy(base + write_end * unit, value, value_bytes);
            read_end = at[size_t(i)];
        }
    }
    s->tail = s->offset + uint32_t(new_total * unit);
    memory::touch(s);
    return true;
}

// ---- Text and binary: the matches found a batch at a time -------------------------------------------

constexpr int64_t BATCH = 4096;

// The first batch of matches from the series' head (one without /all),
// into `at`; answers the units a match covers.
int64_t first_batch(Cell* series, Cell* sought, bool fold, bool all, std::vector<uint32_t>& at) {
    Series* s = memory::series_of(series->data2);
    const int64_t total = int64_t(s->used()) / s->unit();
    const int64_t head = std::clamp<int64_t>(int32_t(series->data1), 0, total);
    at.reserve(size_t(all ? BATCH : 1));
    return string::find_all(series, sought, fold, head, all ? BATCH : 1, at);
}

// A text or binary rewritten in place: every match (or the first) of the
// sought value replaced by the value's units (in the series' unit). No
// match's position is kept beyond its batch: a value as long as what it
// replaces is written over each match; a shorter one is written forwards,
// the text after each match brought down behind it; a longer one first
// counts the matches, grows the buffer to its final size, moves the text
// to the end of it and is then written forwards from the front, where the
// writing never overtakes the reading. False, nothing changed, when the
// result would pass the largest buffer. `at` holds the first batch of
// matches (first_batch), which are `size` units long.
bool rewrite_text(Cell* series, Cell* sought, bool fold, bool all, const std::vector<uint8_t>& value_units,
                  std::vector<uint32_t>& at, const int64_t size) {
    const int64_t unit = memory::series_of(series->data2)->unit();
    const int64_t length = int64_t(value_units.size()) / unit;
    const int64_t most = all ? BATCH : 1;
    const uint8_t* value = value_units.data();
    const size_t value_bytes = value_units.size();
    const int64_t total = int64_t(memory::series_of(series->data2)->used()) / unit;
    const int64_t head = std::clamp<int64_t>(int32_t(series->data1), 0, total);
    if (at.empty()) return true;
    // The next batch from a position; false when there is none.
    auto next_batch = [&](int64_t from) {
        bool full = int64_t(at.size()) == most && all;
        at.clear();
        if (full) string::find_all(series, sought, fold, from, most, at);
        return !at.empty();
    };
    auto base = [&] { return memory::series_of(series->data2)->head(); };
    auto put_value = [&](int64_t i) {
        if (value_bytes > 0) std::memcpy(base() + i * unit, value, value_bytes);
    };
    auto bring = [&](int64_t to, int64_t from, int64_t count) {
        if (count > 0 && to != from) std::memmove(base() + to * unit, base() + from * unit, size_t(count * unit));
    };
    if (length == size) {
        do {
            for (uint32_t p : at) put_value(p);
        } while (next_batch(int64_t(at.back()) + size));
    } else if (length < size) {
        int64_t w = at[0], r = at[0];
        do {
            for (uint32_t p : at) {
                bring(w, r, p - r);
                w += p - r;
                put_value(w);
                w += length;
                r = int64_t(p) + size;
            }
        } while (next_batch(r));
        bring(w, r, total - r);
        Series* s = memory::series_of(series->data2);
        s->tail = s->offset + uint32_t((w + total - r) * unit);
    } else {
        int64_t count = int64_t(at.size());
        for (int64_t from = int64_t(at.back()) + size; next_batch(from); from = int64_t(at.back()) + size)
            count += int64_t(at.size());
        const int64_t grown = total + count * (length - size), shift = grown - total;
        Series* s = memory::series_of(series->data2);
        if (grown * unit + int64_t(s->offset) > SERIES_MAX_BYTES) return false;
        if (int64_t(s->offset) + grown * unit > s->capacity) s = memory::expand_series(s, grown * unit);
        std::memmove(s->head() + shift * unit, s->head(), size_t(total * unit));
        s->tail = s->offset + uint32_t(grown * unit);
        int64_t w = 0, r = shift;
        at.clear();
        string::find_all(series, sought, fold, head + shift, most, at);
        for (int64_t done = 0; !at.empty() && done < count;) {
            for (uint32_t p : at) {
                if (done++ == count) break;
                bring(w, r, p - r);
                w += p - r;
                put_value(w);
                w += length;
                r = int64_t(p) + size;
            }
            if (done < count) next_batch(r);
        }
    }
    memory::touch(series);
    return true;
}

// ---- Text ------------------------------------------------------------------------------------------

int unit_for(uint32_t cp) { return cp <= 0xFF ? 1 : cp <= 0xFFFF ? 2 : 4; }

// The characters change writes for the value: a char!, a text's
// characters from its head (a tag! between "<" and ">"), or the formed text
// of a value that cannot depend on the series (a block's items formed one
// after another). False when the value is none of these.
bool value_text(const Cell* series, const Cell* value, std::vector<uint32_t>& out) {
    int type = type_of(value);
    auto read = [&out](const Cell* text) {
        Series* s = memory::series_of(text->data2);
        int unit = s->unit();
        int64_t total = int64_t(s->used()) / unit;
        int64_t head = std::clamp<int64_t>(int32_t(text->data1), 0, total);
        for (int64_t i = head; i < total; i++) out.push_back(string::get_char(s->head() + i * unit, unit));
    };
    if (type == TYPE_CHAR) {
        out.push_back(char_::get(value));
        return true;
    }
    if (series::any_string(type)) {
        if (shares(value, series)) return false;
        if (type == TYPE_TAG) out.push_back('<');
        read(value);
        if (type == TYPE_TAG) out.push_back('>');
        return true;
    }
    bool items = type == TYPE_BLOCK || type == TYPE_PAREN || type == TYPE_HASH;
    if (items) {
        Series* b = memory::series_of(value->data2);
        int64_t n = int64_t(b->used() / sizeof(Cell));
        for (int64_t i = std::max<int32_t>(int32_t(value->data1), 0); i < n; i++) {
            const Cell* item = b->cells() + i;
            int t = type_of(item);
            if (!plain_scalar(t) && t != TYPE_CHAR && !(series::any_string(t) && !shares(item, series)))
                return false;
        }
    } else if (!plain_scalar(type)) {
        return false;
    }
    StackMark mark;
    Cell* formed = string::make_at(stack::push_new(), 16);
    if (items) {
        for (int64_t i = std::max<int32_t>(int32_t(value->data1), 0);; i++) {
            Series* b = memory::series_of(value->data2);
            if (i >= int64_t(b->used() / sizeof(Cell))) break;
            Cell item = b->cells()[i];
            any_value::form(&item, formed, INT_MAX);
        }
    } else {
        Cell copy = *value;
        any_value::form(&copy, formed, INT_MAX);
    }
    read(formed);
    return true;
}

}  // namespace

bool text(Cell* series, const Cell* pattern, const Cell* value, bool all, bool case_) {
    if (ownership::owned(series)) return false;
    std::vector<uint32_t> chars;
    if (!value_text(series, value, chars)) return false;
    StackMark mark;
    // A pattern that is not text is formed once, as replace forms it.
    Cell* sought = stack::push(pattern);
    int ptype = type_of(pattern);
    if (!series::any_string(ptype) || ptype == TYPE_TAG) {
        if (!datatype::handler<ACT_FORM>(ptype)) return false;
        Cell* formed = string::make_at(stack::push_new(), 16);
        any_value::form(sought, formed, INT_MAX);
        *sought = *formed;
    } else if (shares(pattern, series)) {
        return false;
    }
    // The text widens to what the value needs once a match is known (the
    // matches' unit indexes stay what they are).
    std::vector<uint32_t> at;
    const int64_t size = first_batch(series, sought, !case_, all, at);
    if (at.empty()) return true;
    int unit = memory::series_of(series->data2)->unit();
    for (uint32_t cp : chars) unit = std::max(unit, unit_for(cp));
    Series* s = memory::series_of(series->data2);
    if (unit > s->unit()) string::widen_to(s, unit);
    std::vector<uint8_t> units(chars.size() * size_t(unit));
    for (size_t i = 0; i < chars.size(); i++) string::put_char(units.data() + i * size_t(unit), unit, chars[i]);
    return rewrite_text(series, sought, !case_, all, units, at, size);
}

bool binary(Cell* series, const Cell* pattern, const Cell* value, bool all) {
    if (ownership::owned(series)) return false;
    int ptype = type_of(pattern), vtype = type_of(value);
    bool run = ptype == TYPE_BINARY || (series::any_string(ptype) && ptype != TYPE_TAG);
    if (!run && ptype != TYPE_CHAR && ptype != TYPE_INTEGER && ptype != TYPE_FLOAT) return false;
    if (run && shares(pattern, series)) return false;
    bool text = vtype == TYPE_BINARY || series::any_string(vtype);
    if (text ? shares(value, series) : vtype != TYPE_CHAR && !plain_scalar(vtype)) return false;
    if (vtype == TYPE_INTEGER && (cell::get_int(value) < -128 || cell::get_int(value) > 255)) return false;
    std::vector<uint8_t> bytes;
    binary::collect_bytes(bytes, value, -1, false, binary::BYTES_FORMED);
    Cell sought = *pattern;
    std::vector<uint32_t> at;
    const int64_t size = first_batch(series, &sought, false, all, at);
    return rewrite_text(series, &sought, false, all, bytes, at, size);
}

bool block(Cell* series, const Cell* pattern, const Cell* value, bool all, bool case_) {
    int stype = type_of(series);
    if ((stype != TYPE_BLOCK && stype != TYPE_PAREN) || ownership::owned(series)) return false;
    if (shares(pattern, series) || shares(value, series)) return false;
    int ptype = type_of(pattern);
    int64_t size = 1;
    if (ptype == TYPE_BLOCK || ptype == TYPE_PAREN || ptype == TYPE_HASH) {
        size = block::total_of(pattern) - block::head_index(pattern);
        if (size == 0) return true;  // find answers none for an empty run
    }
    std::vector<int64_t> at;
    for (int64_t from = block::head_index(series); from < block::total_of(series);) {
        Cell seek = *series, sought = *pattern;
        seek.data1 = uint32_t(from);
        block::find(&seek, &sought, nullptr, false, case_, false, false, nullptr, nullptr, false, false, false, false);
        if (type_of(&seek) == TYPE_NONE) break;
        at.push_back(int32_t(seek.data1));
        if (!all) break;
        from = int32_t(seek.data1) + size;
    }
    if (at.empty()) return true;
    // A block value is spliced, its cells from its head; anything else is one cell.
    std::vector<Cell> cells;
    if (series::any_block(type_of(value))) {
        const Cell* first = block::first_cell(value);
        cells.assign(first + block::head_index(value), first + block::total_of(value));
    } else {
        cells.push_back(*value);
    }
    return rewrite(series, at, size, reinterpret_cast<const uint8_t*>(cells.data()), int64_t(cells.size()));
}

}  // namespace zel::replace
