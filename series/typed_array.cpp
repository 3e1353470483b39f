// Typed arrays of 32-bit words over series.
#include "series/typed_array.h"

#include <cstring>

namespace zel::typed_array {

namespace {

Series* buffer(Node array) { return memory::series_of(array); }

// Address of the 4-byte item at a 1-based index.
uint8_t* item_at(Node array, int32_t index) {
    // Index 1 is the first item, at byte 0 from the head; index 3 covers bytes 8 to 11, the
    // product taken in 64 bits.
    return buffer(array)->head() + int64_t(index - 1) * 4;
}

}  // namespace

Node make(int32_t count) { return memory::alloc_series(count, 4, 0); }

int32_t length_q(Node array) {
    Series* s = buffer(array);
    // Used bytes over the unit: an array from make has 4-byte units, so 12 used bytes give 3
    // items.
    return int32_t(s->used() / uint32_t(s->unit()));
}

void clear(Node array) {
    Series* s = buffer(array);
    // Keeps the capacity: only the tail returns to the first item.
    s->tail = s->offset;
}

Node copy(Node array) { return memory::copy_series(buffer(array)); }

void append_ptr(Node array, uint32_t value) {
    uint32_t at = memory::alloc_tail_bytes(array, 4);
    // The buffer is looked up after the reservation, and the answered offset counts from its data,
    // not its head.
    std::memcpy(buffer(array)->data() + at, &value, 4);
}

uint32_t pick_ptr(Node array, int32_t index) {
    uint32_t item;
    std::memcpy(&item, item_at(array, index), 4);
    return item;
}

void poke_ptr(Node array, int32_t index, uint32_t value) {
    std::memcpy(item_at(array, index), &value, 4);
}

int32_t remove_ptr(Node array, uint32_t value) {
    Series* s = buffer(array);
    uint32_t n = s->used() / 4;
    uint8_t* head = s->head();
    for (uint32_t i = 0; i < n; i++) {
        uint32_t item;
        std::memcpy(&item, head + i * 4, 4);
        if (item != value) continue;
        // Closes the gap: with 5 items and a match at i = 1, the last 3 items (12 bytes) move down
        // one place.
        std::memmove(head + i * 4, head + i * 4 + 4, size_t(n - i - 1) * 4);
        s->tail -= 4;
        return int32_t(i * 4);
    }
    return -1;
}

}  // namespace zel::typed_array
