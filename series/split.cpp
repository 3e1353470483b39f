// split of a text at a delimiter (see split.h): the block made at its final
// size, then each piece copied into it. A delimiter of one byte value is
// counted first and each piece made as the second scan meets its end, so no
// list of the matches is kept (at 10 MB of short fields that list alone
// was megabytes of fresh pages); any other delimiter's matches are listed
// in one pass first.
#include "series/split.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/collector.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "series/block.h"
#include "series/series.h"
#include "series/string.h"
#include "series/string_search.h"

namespace zel::split {

namespace {

// The bytes equal to `b` among n, eight at a time: a byte of x = word ^ b*8
// is zero exactly where the word holds b, and the flags of zero bytes are
// summed a byte each for at most 255 words, before a byte could overflow.
int64_t count_bytes(const uint8_t* p, int64_t n, uint8_t b) {
    constexpr uint64_t ONES = 0x0101010101010101ull, LOW7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t pattern = ONES * b;
    int64_t count = 0, i = 0;
    while (n - i >= 8) {
        uint64_t sums = 0;
        for (int k = 0; k < 255 && n - i >= 8; k++, i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            uint64_t x = w ^ pattern;
            sums += (~(((x & LOW7) + LOW7) | x | LOW7)) >> 7;
        }
        // Byte pairs into 16-bit lanes, then the four lanes added in the top one.
        constexpr uint64_t EVEN = 0x00FF00FF00FF00FFull, LANES = 0x0001000100010001ull;
        count += int64_t((((sums & EVEN) + ((sums >> 8) & EVEN)) * LANES) >> 48);
    }
    for (; i < n; i++) count += p[i] == b;
    return count;
}

}  // namespace

Cell* text(const Cell* series, const Cell* delimiter) {
    Cell input = *series, sought = *delimiter;
    Series* s = memory::series_of(input.data2);
    const int64_t total = int64_t(s->used()) / s->unit();
    const int64_t head = std::clamp<int64_t>(int32_t(input.data1), 0, total);
    const int byte = head < total ? string::one_byte_sought(&input, &sought, true) : -1;
    std::vector<uint32_t> at;
    int64_t length = 1;
    if (byte < 0 && head < total) length = string::find_all(&input, &sought, true, head, INT64_MAX, at);
    // Forming the delimiter may have moved the input's buffer: its address is read after.
    int64_t pieces = head >= total ? 1
                     : byte >= 0   ? count_bytes(memory::series_of(input.data2)->head() + head, total - head,
                                                 uint8_t(byte)) + 1
                                   : int64_t(at.size()) + 1;
    Cell* result = block::push_only(int(pieces));
    // Every piece made here stays live: a cycle run while they are made
    // would free nothing and mark them all again. With none, no buffer
    // moves either: the text's bytes and the block's cells stay where
    // they are read below.
    collector::Pause no_cycles;
    Series* cells = memory::series_of(result->data2);
    Series* source = memory::series_of(input.data2);
    const uint8_t* base = source->head();
    const int unit = source->unit();
    const int type = type_of(&input);
    const uint32_t new_line = input.header & FLAG_NEW_LINE;
    const uint32_t carried = series::carried_flags(source);
    Cell* next = cells->cell_tail();
    auto add = [&](const Cell& piece) {
        *next++ = piece;
        cells->tail += uint32_t(sizeof(Cell));
    };
    // A piece made at its size as copy/part makes it, with what the text
    // gives every piece read once above instead of again for each.
    auto add_part = [&](int64_t from, int64_t to) {
        Cell piece;
        cell::set(&piece, type, 0, series::copy_units(input.data2, from, to - from, unit, carried));
        piece.header |= new_line;
        add(piece);
    };
    auto add_empty_string = [&] {
        Cell piece;
        string::make_at(&piece, 0);
        add(piece);
    };
    if (head >= total) {
        add_empty_string();
    } else if (length == 0) {
        add_part(head, head);
    } else if (byte >= 0) {
        int64_t from = head;
        while (const void* hit = std::memchr(base + from, byte, size_t(total - from))) {
            int64_t p = static_cast<const uint8_t*>(hit) - base;
            add_part(from, p);
            from = p + 1;
        }
        if (from >= total) add_empty_string();
        else add_part(from, total);
    } else {
        int64_t from = head;
        for (int64_t p : at) {
            add_part(from, p);
            from = p + length;
        }
        if (from >= total) add_empty_string();
        else add_part(from, total);
    }
    memory::touch(result);
    return result;
}

}  // namespace zel::split
