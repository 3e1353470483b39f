// Typed arrays: growable arrays of 32-bit words kept in a garbage-collected
// series, reached through its node.
//
// Items lie from the series offset to its tail. Items are addressed with 1-based indexes. The index
// operations do no bound checks: callers pass indexes between 1 and the
// length.
//
// The hash tables keep their bucket arrays and chains in these.
//
// Relies on: memory (series buffers and tail reservation).
#pragma once

#include <cstdint>

#include "foundation/memory.h"

namespace zel::typed_array {

// A new array with room for `count` items.
Node make(int32_t count);
int32_t length_q(Node array);
void clear(Node array);
Node copy(Node array);

void append_ptr(Node array, uint32_t value);
uint32_t pick_ptr(Node array, int32_t index);
void poke_ptr(Node array, int32_t index, uint32_t value);

// Removes the first item equal to the value; answers its byte offset from
// the first item, or -1 (and changes nothing) when absent.
int32_t remove_ptr(Node array, uint32_t value);

// The first item, as 32-bit words; valid until the next allocation.
inline uint32_t* words(Node array) {
    return reinterpret_cast<uint32_t*>(memory::series_of(array)->head());
}

}  // namespace zel::typed_array
