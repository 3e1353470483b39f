// split of a text at a delimiter (see split.h): the matches found in one
// pass, then the block made at its final size and each piece copied into
// it.
#include "series/split.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/collector.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "series/block.h"
#include "series/string.h"
#include "series/string_search.h"

namespace zel::split {

Cell* text(const Cell* series, const Cell* delimiter) {
    Cell input = *series, sought = *delimiter;
    Series* s = memory::series_of(input.data2);
    const int64_t total = int64_t(s->used()) / s->unit();
    const int64_t head = std::clamp<int64_t>(int32_t(input.data1), 0, total);
    std::vector<uint32_t> at;
    const int64_t length = string::find_all(&input, &sought, true, head, INT64_MAX, at);
    int64_t pieces = head >= total ? 1 : int64_t(at.size()) + 1;
    Cell* result = block::push_only(int(pieces));
    // Every piece made here stays live: a cycle run while they are made
    // would free nothing and mark them all again.
    collector::Pause no_cycles;
    const uint32_t new_line = input.header & FLAG_NEW_LINE;
    auto add = [&](const Cell& piece) {
        Series* b = memory::series_of(result->data2);
        b->cells()[b->used() / sizeof(Cell)] = piece;
        b->tail += uint32_t(sizeof(Cell));
    };
    auto add_part = [&](int64_t from, int64_t to) {
        Cell piece;
        cell::set(&piece, type_of(&input), 0, memory::copy_series_part(input.data2, from, to - from));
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
