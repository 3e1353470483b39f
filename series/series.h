// series!: the abstract parent of every series type (blocks, strings,
// binaries, vectors, images). No value carries its id; its action row holds
// the handlers the series types inherit, and this module holds the position
// arithmetic they share.
//
// A series value is a cell {header, head index in units, buffer node, extra
// word}; the extra word is a vector!'s element type, a hash!'s table node,
// a string's conversion node, and 0 otherwise. One code path serves every
// unit size (16-byte cells, 1/2/4-byte characters, bytes, vector elements,
// pixels): the unit comes from the buffer's flags. A head index may lie past
// the tail after another value shortened the buffer; each operation clamps
// it as it says.
//
// Every handler that changes a series does it inside a series::Edit (edit.h:
// the owner told before, the stamp, the owner told after) and keeps a hash!'s table in step: an entry is
// removed before its cell is rewritten or moved and put again afterwards,
// renumbering goes through hash_table::shift and a table is rebuilt when
// that asks for it. Positions are kept as indexes and buffer addresses are
// taken again after anything that may allocate or run Zel code.
//
// Relies on: memory, the argument stack, the ownership check, hash tables,
// the random generator, the string module (characters of text series, moves
// between text of different widths), the vector module (its elements as
// values) and the registry (find, for remove/key).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/cell.h"
#include "foundation/memory.h"
#include "foundation/stamp.h"

namespace zel::series {

// ---- Kinds of series ---------------------------------------------------------------------

// The families of the type table (foundation/cell.h), under the names the
// series code has always used.
using types::any_block;   // block!, paren!, the path types, hash!
using types::any_string;  // string!, file!, url!, tag!, email!, ref!
// Every type whose values have a series buffer: the two above, binary!,
// vector! and image!.
constexpr bool series_type(int type) { return types::holds_series(type); }

// ---- Shared operations -------------------------------------------------------------------

// log2 of the buffer's unit: units and bytes convert with it. Inline: a
// division by the unit is dearer than the rest of a short append or length.
inline int shift_of(const Series* s) { return std::bit_width(uint32_t(s->unit() | 1)) - 1; }
// Units in use, ignoring the head.
int abs_length_q(const Cell* series);
// Head address at or past the tail.
bool at_tail_q(const Cell* series);
// Moves the head by n when it stays within 0 .. the total; true when the
// (possibly unchanged) head is then at or past the tail.
bool advance(Cell* series, int n);
// The head that `at` (at = true) or `skip` computes for the offset, clamped
// to 0 .. the total; an offset that is not an integer! raises script
// invalid-arg.
int get_position(const Cell* series, const Cell* offset, bool at);
// Units from the head to the tail (from 0 with `absolute`); a negative head
// counts as 0; a head past the tail is pulled back to the total in the cell
// and 0 results. Inline: length? of a text or a block is this alone.
inline int get_length(Cell* series, bool absolute) {
    const Series* s = memory::series_of(series->data2);
    int64_t total = int64_t(s->used()) >> shift_of(s);
    int64_t head = int32_t(series->data1);
    if (absolute || head < 0) head = 0;
    if (head > total) {
        series->data1 = uint32_t(total);
        return 0;
    }
    return int(total - head);
}

// ---- Refinement arguments ------------------------------------------------------------------

// Script invalid-refine-arg naming the refinement (a word) and the value.
[[noreturn]] void bad_refinement(const char* refinement, const Cell* value);
// The head of a /part position, which must lie in the same series (same
// type and buffer), else invalid-refine-arg.
int64_t part_position(const Cell* series, const Cell* part);
// The count a /part argument gives: an integer!, or the distance from the
// head to a position in the same series.
int64_t part_count(const Cell* series, const Cell* part);

// Bytes for the duration of one call: up to 16 inside the object, more from
// the tracked heap, freed on every way out, errors included.
class Scratch {
public:
    explicit Scratch(int64_t bytes);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    uint8_t* get() { return p_; }

private:
    alignas(16) uint8_t local_[16];
    uint8_t* p_;
};

// ---- hash! upkeep -------------------------------------------------------------------------

// The table of a hash!, 0 for every other type.
Node hash_table_of(const Cell* series);
// After cells [first, first + count) moved by `change` (with `remove` and a
// negative change, the cells just before `first` were taken out): renumbers
// the table, or rebuilds it from the block when renumbering would be too
// long. Call once the cells are in their new places. True when rebuilt,
// which enters every cell.
bool hash_renumber(Node table, int64_t change, int64_t first, int64_t count, bool remove);
// Enters cells [first, first + count) of the block in the table.
void hash_put_cells(Node table, Node block, int64_t first, int64_t count);

// The fixed one-unit buffer of take without /part, 0 until first used; a
// collector root (registered by init).
Node take_buffer();

// ---- Handlers ---------------------------------------------------------------------------------

// Navigation (stack handlers): they read stack::arguments() (the series,
// then the offset for at and skip) and leave their result there.
Cell* at();
Cell* back();
Cell* head();
Cell* head_q();
Cell* index_q();
Cell* next();
Cell* skip();
Cell* tail();
Cell* tail_q();
int length_q(Cell* series);

// The element at a 1-based index (negative: counted back from the head,
// -1 being the unit before it) becomes the value of the series cell; none
// outside the series.
Cell* pick(Cell* series, int index, Cell* boxed);
// Stores the value at the index; outside the series raises out-of-range.
// Answers the value.
Cell* poke(Cell* series, int index, Cell* value, Cell* boxed);
// poke into a block! that no owner watches (a block is no object and has no
// hash table), at an index inside it: the cell is written and the buffer
// stamped, all an Edit would do, with nothing to take again since nothing
// runs in between. False, having changed nothing, for anything else, which
// poke does (and raises for) the general way. Inline: poke's native takes
// it before it looks for the handler.
inline bool poke_plain_block(Cell* series, int index, const Cell* value) {
    if (type_of(series) != TYPE_BLOCK || index == 0) return false;
    Series* s = memory::series_of(series->data2);
    int64_t p = int64_t(int32_t(series->data1)) + (index > 0 ? int64_t(index) - 1 : index);
    if (p < 0 || p >= int64_t(s->used() / sizeof(Cell)) || (s->flags & SERIES_WATCHED)) return false;
    reinterpret_cast<Cell*>(s->head())[p] = *value;
    memory::touch(s);
    return true;
}
Cell* clear(Cell* series);
Cell* remove(Cell* series, Cell* part, Cell* key);
Cell* reverse(Cell* series, Cell* part, Cell* skip);
Cell* random_(Cell* series, bool seed, bool secure, bool only);
Cell* move(Cell* origin, Cell* target, Cell* part);
// A shallow copy from the head into `result` (head 0, the source's unit
// and new-line marker). Deep copies and hash! tables are the callers'.
Cell* copy(Cell* series, Cell* result, Cell* part, bool deep, Cell* types);
// The copy's last step, for callers that know the units wanted: `count`
// units from `start` (clamped to the series) into `result`, head 0, of the
// series' type, a vector's kind of item and new-line marker.
Cell* copy_part(const Cell* series, Cell* result, int64_t start, int64_t count);
// For callers that make many parts of one text or binary (split, PARSE's
// keep): the flags of its buffer that a copy of a part carries, read once,
// and a part made at its size from them, as copy/part makes it: `count`
// units of `unit` bytes from `start`, both within the series.
inline uint32_t carried_flags(const Series* source) {
    return source->flags & ~(SERIES_OWNERSHIP | SERIES_BIG | SERIES_FIXED | SERIES_NO_SLACK |
                             SERIES_IN_USE | SERIES_ALLOCATED | SERIES_UNIT_MASK);
}
inline Node copy_units(Node source, int64_t start, int64_t count, int unit, uint32_t carried) {
    Node node = memory::alloc_final_series(count, unit);
    Series* fresh = memory::series_of(node);
    fresh->flags |= carried;
    // Read after the allocation, which may have moved the source.
    memory::copy_bytes(fresh->data(), memory::series_of(source)->head() + start * unit, size_t(count * unit));
    fresh->tail = uint32_t(count * unit);
    return node;
}
// The copy `node` of the series `source` becomes `result`: head 0, the
// source's type, a vector's kind of item and the new-line marker.
inline Cell* copied(const Cell* source, Cell* result, Node node) {
    uint32_t extra = type_of(source) == TYPE_VECTOR ? source->data3 : 0;
    cell::set(result, type_of(source), 0, node, extra);
    result->header |= source->header & FLAG_NEW_LINE;
    return result;
}
// copy without /part: all from the head (clamped to the series) into
// `result`, which may be the series' own cell. copy's entry takes it for a
// text, without looking for the handler.
inline Cell* copy_whole(const Cell* series, Cell* result) {
    const Cell source = *series;
    Series* s = memory::series_of(source.data2);
    int shift = shift_of(s);
    int64_t total = int64_t(s->used()) >> shift;
    int64_t head = int32_t(source.data1);
    int64_t start = head < 0 ? 0 : head > total ? total : head;
    return copied(&source, result, copy_units(source.data2, start, total - start, s->unit(), carried_flags(s)));
}
// Removes units and answers a new argument-stack cell holding them, of the
// series' type. Without /part the unit goes to a shared one-unit buffer that
// the datatype's own take handler turns into a value at once (a hash!'s
// result then has no table). A /part of 0, or a position at or before the
// head, takes nothing and answers an empty series.
Cell* take(Cell* series, Cell* part, bool deep, bool last);
// `owned` is the only field: the owner object, or none.
Cell* reflect(Cell* series, int field);
Cell* modify(Cell* series, Cell* field, Cell* value, bool case_);

void init();

}  // namespace zel::series
