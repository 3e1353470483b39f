// The searches of string_search.cpp that the library's bulk text functions
// (replace, split) run over a whole text at once. The search handlers
// themselves (find, select, compare, PARSE's matchers) are declared in
// string.h with the other handlers of string!.
//
// Relies on: the string storage operations and case folding.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/cell.h"

namespace zel::string {

// Where `pattern` matches the text or binary `series` from the absolute
// unit index `from` to its tail, left to right without overlap, as
// repeated finds that each start just after the previous match see it: the
// absolute unit indexes of at most `most` matches are appended to
// `positions`. The pattern is what find takes (a text, binary, char!,
// bitset!, number or any value formed), searched case-insensitively when
// `fold` (text only). Answers the units a match covers: 0 for an empty
// pattern, which matches nowhere. Allocates no series and runs no Zel code,
// except for forming a pattern of another type, which find does as well.
int64_t find_all(Cell* series, Cell* pattern, bool fold, int64_t from, int64_t most,
                 std::vector<uint32_t>& positions);

// The one byte that find_all would look for, when the text or binary
// `series` keeps a byte a unit and `pattern` matches exactly one byte value
// in it (a char! or a one-unit text without a second folded form): the
// caller may then scan the bytes itself. -1 otherwise.
int one_byte_sought(Cell* series, Cell* pattern, bool fold);

}  // namespace zel::string
