// binary! cells and buffers, the byte operations and the datatype's own
// handlers.
#include "series/binary.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "foundation/compare.h"
#include "foundation/datatype.h"
#include "foundation/raise.h"
#include "foundation/stack.h"
#include "scalars/char.h"
#include "scalars/tuple.h"
#include "series/any_value.h"
#include "series/binary_codec.h"
#include "series/bitset.h"
#include "series/block.h"
#include "series/cell_text.h"
#include "series/edit.h"
#include "series/ownership.h"
#include "series/series.h"
#include "series/string.h"
#include "series/unicode.h"
#include "words/symbol.h"

namespace zel::binary {

namespace {

// The buffer behind a binary cell: data2 holds the node of a unit-1 series, and data1 holds the
// head index in bytes.
Series* buffer_of(const Cell* bin) { return memory::series_of(bin->data2); }

// Bytes in use from the buffer's offset to its tail, whatever the head is.
int64_t total_of(const Cell* bin) { return int64_t(buffer_of(bin)->used()); }

// data1 is read as a signed 32-bit index, so a value with its top bit set clamps to 0, and a head
// past the tail clamps to the total; for example, head 10 in a 4-byte buffer gives 4.
int64_t clamped_head(const Cell* bin) { return std::clamp<int64_t>(int32_t(bin->data1), 0, total_of(bin)); }

// Marked noreturn, so callers carry on after the size check as if growth is possible.
[[noreturn]] void too_big() { fire(ERR_internal_no_memory); }

// Room for `bytes` bytes in use: doubling when that is enough, else to size.
Series* room_for(Cell* bin, int64_t bytes) {
    // The tail is left alone; only capacity grows. Callers must use the returned series, since
    // growing may replace the buffer. For example, with offset 0 and capacity 16, asking for 20
    // bytes grows to max(20, 32) = 32, while asking for 40 grows to exactly 40.
    Series* s = buffer_of(bin);
    int64_t need = int64_t(s->offset) + bytes;
    if (need > SERIES_MAX_BYTES) too_big();
    if (need > s->capacity) s = memory::expand_series(s, std::max(need, 2 * int64_t(s->capacity)));
    return s;
}

// The tail is an absolute position that includes the offset, so a count of bytes in use is stored
// as offset + total.
void set_total(Series* s, int64_t total) { s->tail = s->offset + uint32_t(total); }

// The code units of a text (or binary) value from its head, as raw bytes.
struct Raw {
    // Points into the series memory, so it is only good until that series is reallocated.
    const uint8_t* p;
    // A byte count, always a whole number of code units.
    int64_t n;
};
// The head counts code units, so the byte start is head * unit. For example, with unit 2, 10 bytes
// used and head 3, there are 5 units, p starts at byte 6 and n is 4 bytes.
Raw raw_of(const Cell* value) {
    Series* s = memory::series_of(value->data2);
    int unit = s->unit();
    int64_t total = int64_t(s->used()) / unit;
    int64_t head = std::clamp<int64_t>(int32_t(value->data1), 0, total);
    return {s->head() + head * unit, (total - head) * unit};
}

bool text_type(int type) { return series::any_string(type); }

// UTF-8 of a text from its head, at most `limit` bytes (limit < 0: all);
// a character that would pass the limit is cut there.
void text_utf8(std::vector<uint8_t>& out, const Cell* text, int64_t limit) {
    // Each code unit from the head is decoded with string::get_char and encoded as 1 to 4 bytes.
    // The limit counts only bytes added after `start`, so `out` may already hold other bytes. For
    // example, with limit 3 and text "ab€", a and b give 2 bytes, € brings the count to 5 and the
    // loop stops. The resize then cuts back to 3, leaving only the first byte of €.
    Series* s = memory::series_of(text->data2);
    int unit = s->unit();
    int64_t total = int64_t(s->used()) / unit;
    int64_t start = out.size();
    uint8_t enc[4];
    for (int64_t i = std::clamp<int64_t>(int32_t(text->data1), 0, total); i < total; i++) {
        int n = unicode::encode_utf8(string::get_char(s->head() + i * unit, unit), enc);
        out.insert(out.end(), enc, enc + n);
        if (limit >= 0 && int64_t(out.size()) - start >= limit) break;
    }
    if (limit >= 0 && int64_t(out.size()) - start > limit) out.resize(size_t(start + limit));
}

// Bytes that lie in the binary's own buffer are copied aside first: growing
// may replace the buffer and inserting moves them.
const uint8_t* aside_if_inside(const Cell* bin, const uint8_t* p, int64_t n, std::vector<uint8_t>& keep) {
    // Only the start pointer is tested against [data, end). When n is 0 or less, p comes back
    // unchanged. The copy lives in the caller's `keep`, so the returned pointer is valid only as
    // long as that vector is.
    Series* s = buffer_of(bin);
    if (n <= 0 || p < s->data() || p >= s->end()) return p;
    keep.assign(p, p + n);
    return keep.data();
}

// A part below 1 means no limit, and only bytes after `start` count against it. For example, with
// start 2, 7 bytes and part 3, the vector is cut to 5 bytes.
void cut_to(std::vector<uint8_t>& out, size_t start, int64_t part) {
    if (part >= 1 && out.size() - start > size_t(part)) out.resize(start + size_t(part));
}

}  // namespace

// ---- Reading ------------------------------------------------------------------------------

int64_t length_q(const Cell* bin) {
    // A head at or past the tail gives 0, never a negative length.
    int64_t n = total_of(bin) - int64_t(bin->data1);
    return n > 0 ? n : 0;
}

uint8_t* head(const Cell* bin) {
    Series* s = buffer_of(bin);
    // The head index is clamped to the bytes in use, so the pointer is at most the tail pointer.
    uint32_t at = bin->data1 < s->used() ? bin->data1 : s->used();
    return s->head() + at;
}

uint8_t* tail(const Cell* bin) { return buffer_of(bin)->tail_ptr(); }

// Also true when the head lies past the tail, because length_q counts that as 0.
bool tail_q(const Cell* bin) { return length_q(bin) == 0; }

// ---- Making --------------------------------------------------------------------------------

Cell* make_over(Cell* cell, Node node) {
    // cell::set rewrites the whole header, so the bits outside the type mask are saved first and
    // ORed back afterwards. The head is set to 0.
    uint32_t flags = cell->header & ~HEADER_TYPE_MASK;
    cell::set(cell, TYPE_BINARY, 0, node, 0);
    cell->header |= flags;
    return cell;
}

// Any n of 0 or less gets a 16-byte buffer.
Cell* make_at(Cell* cell, int64_t n) { return make_over(cell, memory::alloc_bytes(n > 0 ? n : 16)); }

Cell* make_in(Cell* block, int64_t n) {
    // The binary is built in a local cell and then copied into the block by block::append_cell.
    Cell fresh;
    make_at(&fresh, n);
    return block::append_cell(block, &fresh);
}

// Answers the appended or pushed cell, not `fresh`. The total is set after the copy, so a
// zero-length load gives an empty binary over a 16-byte buffer.
Cell* load_in(const uint8_t* p, int64_t n, Cell* block) {
    Cell fresh;
    make_at(&fresh, n);
    if (n > 0) std::memcpy(buffer_of(&fresh)->head(), p, size_t(n));
    set_total(buffer_of(&fresh), n);
    return block ? block::append_cell(block, &fresh) : stack::push(&fresh);
}

Cell* load(const uint8_t* p, int64_t n) { return load_in(p, n, nullptr); }

Cell* push(const Cell* bin) { return stack::push(bin); }

// ---- Changing ------------------------------------------------------------------------------

void cut_at_head(Cell* bin) { set_total(buffer_of(bin), clamped_head(bin)); }

uint8_t* append_bytes(Cell* bin, const uint8_t* p, int64_t n) {
    // Offset total - head places the write at the tail as seen from the head. For example, with
    // total 10 and head 4, the offset is 6 and the write lands at 4 + 6 = 10.
    return write_bytes(bin, total_of(bin) - clamped_head(bin), p, n);
}

uint8_t* insert_bytes(Cell* bin, int64_t offset, const uint8_t* p, int64_t n) {
    std::vector<uint8_t> keep;
    // Source bytes inside this buffer are copied aside first, because the expand below can free
    // the buffer and the memmove shifts the source bytes.
    p = aside_if_inside(bin, p, n, keep);
    int64_t total = total_of(bin);
    // An offset that reaches past the tail inserts at the tail.
    int64_t at = std::min(clamped_head(bin) + offset, total);
    Series* s = buffer_of(bin);
    // The size limit is checked before growing, so a failure leaves the buffer untouched. For
    // example, with capacity 16, offset 0, 16 bytes used and n 4, the need is 20, so the buffer
    // grows to 4 + 32 = 36.
    if (int64_t(s->offset) + total + n > SERIES_MAX_BYTES) too_big();
    if (int64_t(s->offset) + total + n > s->capacity)
        s = memory::expand_series(s, n + 2 * int64_t(s->capacity));
    // Taken from the series returned by expand_series, which may be a new buffer.
    uint8_t* where = s->head() + at;
    // The bytes from the insertion point to the tail move right by n. memmove is used because the
    // two ranges overlap.
    std::memmove(where + n, where, size_t(total - at));
    if (n > 0) std::memcpy(where, p, size_t(n));
    set_total(s, total + n);
    return where;
}

// Overwrites bytes in place and may reach past the tail. For example, with capacity 16 and a write
// ending at 20, the excess is 4 and the buffer grows to 32 + 4 = 36.
uint8_t* write_bytes(Cell* bin, int64_t offset, const uint8_t* p, int64_t n) {
    std::vector<uint8_t> keep;
    p = aside_if_inside(bin, p, n, keep);
    int64_t total = total_of(bin);
    int64_t at = clamped_head(bin) + offset;
    Series* s = buffer_of(bin);
    int64_t end = int64_t(s->offset) + at + n;
    if (end > SERIES_MAX_BYTES) too_big();
    if (end > s->capacity) s = memory::expand_series(s, 2 * int64_t(s->capacity) + (end - s->capacity));
    if (at > total) std::memset(s->head() + total, 0, size_t(at - total));  // no stale bytes in the gap
    uint8_t* where = s->head() + at;
    if (n > 0) std::memmove(where, p, size_t(n));
    // A write that ends inside the existing bytes leaves the total as it was, so the tail only
    // ever moves forward.
    if (at + n > total) set_total(s, at + n);
    return where;
}

void append_int32_be(int32_t value, Cell* bin) {
    // The cast to uint32_t gives two's complement bytes, so -1 becomes FF FF FF FF and 258 becomes
    // 00 00 01 02.
    uint32_t v = uint32_t(value);
    uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    append_bytes(bin, bytes, 4);
}

// ---- Values as bytes ----------------------------------------------------------------------------

void value_to_byte(uint8_t* out, const Cell* value) {
    // The byte is the low 8 bits of the cell's data2; no range is checked here.
    if (type_of(value) != TYPE_INTEGER && type_of(value) != TYPE_CHAR) fire(ERR_script_invalid_arg, value);
    *out = uint8_t(value->data2);
}

void collect_bytes(std::vector<uint8_t>& out, const Cell* value, int64_t part, bool items, int mode) {
    // `start` marks where this value's bytes begin in `out`, so the part limit and the final cut
    // apply only to them.
    size_t start = out.size();
    int type = type_of(value);
    switch (type) {
        case TYPE_CHAR: {
            uint8_t enc[4];
            int n = unicode::encode_utf8(char_::get(value), enc);
            out.insert(out.end(), enc, enc + n);
            break;
        }
        case TYPE_INTEGER: {
            int32_t n = cell::get_int(value);
            // Negative values wrap as one byte: -1 becomes FF and -128 becomes 80.
            if (n < -128 || n > 255) fire(ERR_script_invalid_arg, value);
            out.push_back(uint8_t(n));
            break;
        }
        case TYPE_BINARY: {
            Raw r = raw_of(value);
            out.insert(out.end(), r.p, r.p + r.n);
            break;
        }
        case TYPE_TUPLE: {
            const uint8_t* b = tuple::bytes_of(value);
            out.insert(out.end(), b, b + tuple::length_of(value));
            break;
        }
        case TYPE_BLOCK:
        case TYPE_PAREN:
        case TYPE_HASH: {
            // Items are collected with part -1. With `items` set, the part limits bytes and is
            // trimmed exactly at the end. Otherwise it limits the number of items taken. For
            // example, for [#{0102} #{0304}] with part 1, the item count gives 01 02, while the
            // byte count stops after 01 02 and then cuts to 01.
            Node block = value->data2;
            // A block inside itself has no bytes; one nested past the walk's
            // depth raises too-deep.
            cell::CycleScope scope;
            cell::cycle_enter(block);
            int64_t taken = 0;
            // A negative head starts the walk at item 0.
            for (int64_t i = std::max<int32_t>(int32_t(value->data1), 0);; i++) {
                // The series is looked up again and each item copied on every pass, because the
                // nested call can push and form values, which allocates.
                Series* b = memory::series_of(block);
                if (i >= int64_t(b->used() / sizeof(Cell))) break;
                if (part >= 1 && (items ? int64_t(out.size() - start) >= part : taken >= part)) break;
                Cell item = b->cells()[i];
                collect_bytes(out, &item, -1, items, mode);
                taken++;
            }
            // This cut happens inside the block case, which returns, so the final cut_to is not
            // reached twice.
            if (items) cut_to(out, start, part);
            return;
        }
        default:
            if (text_type(type)) {
                // The part goes to text_utf8 as a byte limit, which may end the bytes partway
                // through a character.
                text_utf8(out, value, part >= 1 ? part : -1);
                return;
            }
            // Only BYTES_FORMED turns other types into bytes; the strict and counting modes raise
            // bad-to-arg.
            if (mode != BYTES_FORMED) raise::bad_to_arg(TYPE_BINARY, value);
            {
                // The temporary string is pushed on the argument stack and dropped by restoring
                // g_top. The value is formed from a copy because form takes a non-const cell.
                Cell* top = stack::g_top;
                Cell* formed = string::make_at(stack::push_new(), 16);
                Cell copy = *value;
                any_value::form(&copy, formed, INT_MAX);
                text_utf8(out, formed, -1);
                stack::g_top = top;
            }
            break;
    }
    cut_to(out, start, part);
}

int64_t value_to_bytes(uint8_t* out, const Cell* value, int64_t part, bool items, int mode) {
    std::vector<uint8_t> bytes;
    // Counting collects in strict mode and copies nothing. A non-null `out` must have room for the
    // count answered.
    collect_bytes(bytes, value, part, items, mode == BYTES_COUNT ? BYTES_STRICT : mode);
    if (out && mode != BYTES_COUNT && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return int64_t(bytes.size());
}

int64_t from_hex_word(const Cell* word, Cell* result, bool count_only) {
    int32_t length = 0;
    const uint8_t* name = symbol::utf8(word->data2, length);
    // Answers the name's byte length without decoding anything or touching `result`.
    if (count_only) return length;
    std::vector<uint8_t> text(name, name + length);  // decoding allocates
    Node node = decode_base16(text.data(), length, 1);
    // A null node from the decoder means the name was not valid base-16, and the word is reported.
    if (!node) fire(ERR_script_invalid_data, word);
    make_over(result, node);
    return length;
}

// ---- Comparing and matching -------------------------------------------------------------------

int compare_bytes(const Cell* value1, const Cell* value2, int op, bool match) {
    using namespace compare;
    int t2 = type_of(value2);
    if (t2 != TYPE_BINARY && !text_type(t2)) return -2;
    // COMP_SAME answers 0 only when both cells share the buffer node and the head index, and -1
    // otherwise; it never answers 1.
    bool same_place = value1->data2 == value2->data2 && int32_t(value1->data1) == int32_t(value2->data1);
    if (op == COMP_SAME) return same_place ? 0 : -1;
    // For these operators, values of different lengths are unequal straight away, and the answer
    // is 1.
    bool equality = op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_FIND;
    Raw a = raw_of(value1), b = raw_of(value2);
    int64_t n;
    if (match) {
        // An empty pattern matches for every operator except COMP_FIND, which answers 1. A value
        // shorter than its pattern fails. Otherwise only the pattern's length is compared, so 01
        // 02 03 matches 01 02.
        if (b.n == 0) return op == COMP_FIND ? 1 : 0;
        if (a.n < b.n) return 1;
        n = b.n;
    } else {
        // In an ordering comparison, the common prefix decides first and then the longer value is
        // greater. For example, 01 02 against 01 02 03 gives -1, and 02 against 01 02 03 gives 1.
        // An empty value2 with a non-empty value1 gives 1.
        if (a.n != b.n && (equality || b.n == 0)) return 1;
        n = std::min(a.n, b.n);
    }
    int order = n > 0 ? std::memcmp(a.p, b.p, size_t(n)) : 0;
    if (order != 0) return order > 0 ? 1 : -1;
    if (match || a.n == b.n) return 0;
    return a.n > b.n ? 1 : -1;
}

bool match_bitset_q(const Cell* bin, const Cell* bitset) {
    // The tail is tested first so that no byte is read past it.
    if (tail_q(bin)) return false;
    return bitset::has(bitset, *head(bin));
}

bool match_q(const Cell* bin, const Cell* value) {
    int type = type_of(value);
    if (type == TYPE_BITSET) return match_bitset_q(bin, value);
    if (type == TYPE_CHAR || type == TYPE_INTEGER)
        return !tail_q(bin) && uint32_t(*head(bin)) == value->data2;
    // Any other type makes compare_bytes answer -2, which reads as no match.
    return compare_bytes(bin, value, compare::COMP_STRICT_EQUAL, true) == 0;
}

// ---- Handlers: text ------------------------------------------------------------------------------

namespace {

// Bytes past which a binary molds on lines of its own, and bytes a line.
constexpr int64_t ONE_LINE_BYTES = 30;
constexpr int64_t LINE_BYTES = 32;

// A newline followed by the indentation for `level`.
void new_line(Cell* buffer, int level) {
    string::append_c_string(buffer, "\n");
    cell_text::mold_indent(buffer, level, INT_MAX);
}

}  // namespace

int mold(Cell* value, Cell* buffer, bool only, bool, bool flat, int part, int indent) {
    // The budget counts the characters still allowed, and a negative part means no limit. Line
    // breaks and indentation are not charged. For example, with part 7, "#{" leaves 5, two bytes
    // leave 3 and then 1, and the third byte is written as the last. The call then answers -1 with
    // no closing brace.
    int64_t budget = part < 0 ? INT64_MAX : part;
    if (!only) {
        string::append_c_string(buffer, "#{");
        budget -= 2;
    }
    int64_t n = length_q(value), first = clamped_head(value);
    // More than 30 bytes start on a fresh line one level deeper, unless flat is set. A shorter
    // binary never reaches a 32-byte row break.
    bool lines = n > ONE_LINE_BYTES && !flat;
    if (lines) new_line(buffer, indent + 1);
    for (int64_t i = 0; i < n; i++) {
        bool last = budget < 3;
        // Read afresh: the buffer molded into may be this binary's own.
        uint8_t byte = buffer_of(value)->head()[first + i];
        string::append_c_string(buffer, string::byte_to_hex(byte));
        budget -= 2;
        if (last) return int(std::max<int64_t>(budget, INT_MIN));
        if (!flat && (i + 1) % LINE_BYTES == 0) new_line(buffer, indent + 1);
    }
    // When the byte count is a whole number of rows, the loop has already broken the line after
    // the last byte. For example, 40 bytes break after byte 32, and this step adds the final
    // newline at the outer indent.
    if (lines && n % LINE_BYTES != 0) new_line(buffer, indent);
    if (!only) string::append_c_string(buffer, "}");
    return int(std::clamp<int64_t>(budget, INT_MIN, INT_MAX));
}

int form(Cell* value, Cell* buffer, int part) { return mold(value, buffer, false, false, false, part, 0); }

int compare(Cell* value1, Cell* value2, int op) {
    // compare_bytes would accept text, but this handler answers -2 for anything that is not a
    // binary!.
    if (type_of(value2) != TYPE_BINARY) return -2;
    return compare_bytes(value1, value2, op, false);
}


// Every path ends by setting the result cell to `type`, the type asked for.
Cell* to(Cell* proto, Cell* spec, int type) {
    Cell src = *spec;
    if (type_of(&src) == TYPE_IMAGE) {
        g_image_bytes(&src, proto);
        cell::set_type(proto, type);
        return proto;
    }
    cell::set(proto, TYPE_NONE);  // no flag of what the cell held carries over
    std::vector<uint8_t> bytes;
    switch (type_of(&src)) {
        case TYPE_BLOCK:
        case TYPE_PAREN:
        case TYPE_HASH:
            // Each item is appended with part -1, only false and dup 1, so it goes through
            // collect_bytes in strict mode.
            append(make_at(proto, 16), &src, -1, false, 1);
            cell::set_type(proto, type);
            return proto;
        case TYPE_CHAR:
        case TYPE_TUPLE: collect_bytes(bytes, &src, -1, false, BYTES_STRICT); break;
        case TYPE_INTEGER: {
            make_at(proto, 4);
            append_int32_be(cell::get_int(&src), proto);
            cell::set_type(proto, type);
            return proto;
        }
        case TYPE_FLOAT:
        case TYPE_PERCENT: {
            // The IEEE-754 bits are written most significant byte first; for example, 1.0 becomes
            // 3F F0 00 00 00 00 00 00.
            uint64_t bits = std::bit_cast<uint64_t>(cell::get_float(&src));
            for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(uint8_t(bits >> shift));
            break;
        }
        case TYPE_ISSUE:
            from_hex_word(&src, proto, false);
            cell::set_type(proto, type);
            return proto;
        case TYPE_BITSET: {
            Series* bits = memory::series_of(src.data2);
            // The stored bytes are copied raw; the bitset's negated flag has no effect on them.
            bytes.assign(bits->head(), bits->head() + bits->used());
            break;
        }
        case TYPE_BINARY:
            series::copy(&src, proto, nullptr, false, nullptr);
            cell::set_type(proto, type);
            return proto;
        default:
            if (!text_type(type_of(&src))) raise::bad_to_arg(TYPE_BINARY, &src);
            text_utf8(bytes, &src, -1);
            break;
    }
    // load_in pushes the new binary on the argument stack. It is copied into proto and then
    // popped.
    Cell* made = load_in(bytes.data(), int64_t(bytes.size()), nullptr);
    *proto = *made;
    stack::pop(1);
    cell::set_type(proto, type);
    return proto;
}

// ---- Handlers: modification ------------------------------------------------------------------------

namespace {

// Replaces `replaced` bytes at `at` by `dup` copies of the bytes (taken
// aside already); answers the bytes written.
int64_t splice(Cell* target, int64_t at, int64_t replaced, const std::vector<uint8_t>& bytes, int dup) {
    // For example, with total 10, at 2, replaced 3, two bytes and dup 3, written is 6 and the new
    // total 13. Bytes 5 to 9 move to 8 to 12, and the pattern fills bytes 2 to 7.
    int64_t total = total_of(target), count = int64_t(bytes.size()), written = count * dup;
    int64_t new_total = total - replaced + written;
    if (new_total + int64_t(buffer_of(target)->offset) > SERIES_MAX_BYTES) too_big();
    // Room is made for the larger of the old and new totals, because the memmove reads up to the
    // old tail. p is taken only after growth, since the buffer may have moved.
    Series* s = room_for(target, std::max(new_total, total));
    uint8_t* p = s->head() + at;
    // The caller must keep at + replaced within the total, or the size below goes negative.
    std::memmove(p + written, p + replaced, size_t(total - at - replaced));
    if (count > 0) {
        std::memcpy(p, bytes.data(), size_t(count));
        if (dup > 1) memory::repeat_pattern(p, size_t(count), size_t(dup));
    }
    set_total(s, new_total);
    return written;
}

// append and insert: the write position is the tail when appending or when
// the head is at the tail.
Cell* add(Cell* series, Cell* value, int part, bool only, int dup, bool appending) {
    // A dup below 1 or a part of 0 leaves the binary unchanged.
    if (dup < 1 || part == 0) return series;
    Cell v = *value;
    int64_t at = appending ? total_of(series) : clamped_head(series);
    series::Edit edit(series, appending ? ownership::APPEND : ownership::INSERT, &v, at, part);
    // The position is read again after the Edit is constructed, so the splice uses the binary as
    // it stands at that point.
    at = appending ? total_of(series) : clamped_head(series);
    std::vector<uint8_t> bytes;
    // The bytes are collected before the splice, so a value sharing this buffer is read as it was
    // before the change. `only` is passed as `items`, so for a block the part limits bytes rather
    // than items.
    collect_bytes(bytes, &v, part, only, BYTES_STRICT);
    int64_t written = bytes.empty() ? 0 : splice(series, at, 0, bytes, dup);
    edit.done(at, appending ? (part < 0 ? 1 : part) : written, &v);
    // After an append the head is 0. After an insert the head sits just past the new bytes; for
    // example, 3 bytes inserted at head 3 leave the head at 6.
    series->data1 = appending ? 0 : uint32_t(std::min(at + written, total_of(series)));
    return series;
}

}  // namespace

Cell* append(Cell* series, Cell* value, int part, bool only, int dup) {
    return add(series, value, part, only, dup, true);
}

Cell* insert(Cell* series, Cell* value, int part, bool only, int dup) {
    return add(series, value, part, only, dup, false);
}

Cell* change(Cell* series, Cell* value, int part, bool only, int dup) {
    if (dup < 1) return series;
    Cell v = *value;
    int64_t head = clamped_head(series);
    bool at_tail = head == total_of(series);
    // At the tail there is nothing to replace, so the change is reported to the ownership check as
    // an append.
    series::Edit edit(series, at_tail ? ownership::APPEND : ownership::CHANGE, &v, head, part);
    head = clamped_head(series);
    std::vector<uint8_t> bytes;
    // Collected in formed mode with no part, so values with no bytes of their own are written as
    // their UTF-8 text. Here the part limits the replaced bytes, not the collected ones.
    collect_bytes(bytes, &v, -1, only, BYTES_FORMED);
    int64_t remaining = total_of(series) - head;
    // Without a part, as many bytes are replaced as are written. For example, at head 2 of 10
    // bytes with a 3-byte value and dup 2, 6 bytes are replaced, the total stays 10 and the head
    // becomes 8. With part 1, one byte is replaced and the total becomes 15.
    int64_t replaced = part < 0 ? std::min(int64_t(bytes.size()) * dup, remaining) : std::min<int64_t>(part, remaining);
    int64_t written = splice(series, head, replaced, bytes, dup);
    edit.done(head, written, &v);
    series->data1 = uint32_t(std::min(head + written, total_of(series)));
    return series;
}

Cell* trim(Cell* series, bool head_, bool tail_, bool auto_, bool lines, bool all, Cell* with) {
    std::vector<uint8_t> set;
    if (with) {
        switch (type_of(with)) {
            case TYPE_CHAR:
            // The low byte of data2.
            case TYPE_INTEGER: set.push_back(uint8_t(with->data2)); break;
            case TYPE_STRING:
            case TYPE_BINARY: {
                Raw r = raw_of(with);
                Series* s = memory::series_of(with->data2);
                // Code units above 255 are skipped, since no byte could equal them.
                for (int64_t i = 0; i < r.n; i += s->unit()) {
                    uint32_t unit = string::get_char(r.p + i, s->unit());
                    if (unit <= 0xFF) set.push_back(uint8_t(unit));
                }
                // An empty `with` value leaves the binary unchanged. This check comes after the
                // loop, which then has nothing to add.
                if (r.n == 0) return series;
                break;
            }
            default: fire(ERR_script_invalid_arg, with);
        }
    } else if (all) {
        // `all` with no `with` removes every zero byte.
        set.push_back(0);
    } else if (auto_ || lines) {
        fire(ERR_internal_not_done);
    }
    int64_t at = clamped_head(series);
    // The Edit covers the range from the head to the tail; bytes before the head are never
    // touched.
    series::Edit edit(series, ownership::TRIM, nullptr, at, total_of(series) - at);
    at = clamped_head(series);
    Series* s = buffer_of(series);
    uint8_t* p = s->head();
    int64_t total = total_of(series), w = at;
    if (all || with) {
        // Kept bytes are packed forward in place, with w as the write index. For example, 00 41 00
        // 42 trimmed with `all` becomes 41 42.
        for (int64_t i = at; i < total; i++)
            if (std::find(set.begin(), set.end(), p[i]) == set.end()) p[w++] = p[i];
    } else {
        int64_t start = at, end = total;
        // With neither flag set, or both, zeros go from both ends. A head flag alone skips the
        // trailing loop, and a tail flag alone skips the leading loop.
        if (!tail_ || head_)
            while (start < end && p[start] == 0) start++;
        if (!head_ || tail_)
            while (end > start && p[end - 1] == 0) end--;
        // The kept range moves down to the head position.
        std::memmove(p + at, p + start, size_t(end - start));
        w = at + end - start;
    }
    set_total(s, w);
    edit.done(at, w - at);
    return series;
}

// ---- Handlers: bits ------------------------------------------------------------------------------

Cell* complement(Cell* value) {
    uint8_t* p = head(value);
    // Every bit from the head to the tail flips in place. Bytes before the head stay as they are.
    for (int64_t i = 0, n = length_q(value); i < n; i++) p[i] = uint8_t(~p[i]);
    return value;
}

namespace {

enum BitOp { BIT_AND, BIT_OR, BIT_XOR };

Cell* bitwise(BitOp op) {
    Cell* args = stack::arguments();
    // args[0] is the binary! the action was dispatched on; the second argument must be a binary!
    // too.
    if (type_of(&args[1]) != TYPE_BINARY) fire(ERR_script_invalid_arg, &args[1]);
    Raw a = raw_of(&args[0]), b = raw_of(&args[1]);
    // The result is as long as the longer value. Past the shorter one, AND leaves zeros while OR
    // and XOR copy the longer value's bytes. For example, FF 0F with 0F gives 0F 00 for AND, FF 0F
    // for OR and F0 0F for XOR.
    const Raw& longer = a.n >= b.n ? a : b;
    int64_t common = std::min(a.n, b.n);
    std::vector<uint8_t> out(size_t(longer.n), 0);
    for (int64_t i = 0; i < common; i++)
        out[size_t(i)] = op == BIT_AND ? a.p[i] & b.p[i] : op == BIT_OR ? a.p[i] | b.p[i] : a.p[i] ^ b.p[i];
    if (op != BIT_AND) std::copy(longer.p + common, longer.p + longer.n, out.begin() + common);
    // The new binary is pushed, copied over args[0] and popped. The Raw pointers are not used
    // after load allocates.
    Cell* made = load(out.data(), int64_t(out.size()));
    args[0] = *made;
    stack::pop(1);
    return args;
}

Cell* and_t() { return bitwise(BIT_AND); }
Cell* or_t() { return bitwise(BIT_OR); }
Cell* xor_t() { return bitwise(BIT_XOR); }

}  // namespace

void init() {
    // string! is named as the parent, and the actions in the loop take string!'s handlers.
    datatype::TypeRecord r(TYPE_BINARY, TYPE_STRING, "binary!");
    r.set<ACT_TO>(to).set<ACT_FORM>(form).set<ACT_MOLD>(mold).set<ACT_COMPARE>(compare);
    r.set<ACT_AND_T>(and_t).set<ACT_OR_T>(or_t).set<ACT_XOR_T>(xor_t).set<ACT_COMPLEMENT>(complement);
    r.set<ACT_APPEND>(append).set<ACT_INSERT>(insert).set<ACT_CHANGE>(change).set<ACT_TRIM>(trim);
    for (int action : {ACT_MAKE, ACT_RANDOM, ACT_REFLECT, ACT_EVAL_PATH, ACT_AT, ACT_BACK, ACT_CLEAR, ACT_COPY,
                       ACT_FIND, ACT_HEAD, ACT_HEAD_Q, ACT_INDEX_Q, ACT_LENGTH_Q, ACT_MOVE, ACT_NEXT, ACT_PICK,
                       ACT_POKE, ACT_REMOVE, ACT_REVERSE, ACT_SELECT, ACT_SORT, ACT_SKIP, ACT_SWAP, ACT_TAIL,
                       ACT_TAIL_Q, ACT_TAKE, ACT_MODIFY})
        r.inherit(action);
    datatype::register_type(r);
}

}  // namespace zel::binary
