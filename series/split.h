// split of a text at a delimiter, in one pass: the native side of the
// library's `split`, which answers exactly what its PARSE rule collects.
//
// The delimiter (a string!, char! or bitset!) is sought as PARSE's `to`
// seeks it in text: a char! or string! without regard to case, a bitset!
// by its members. The pieces are the text before each match, then what
// follows the last one; a text that ends with a match (or is empty from its
// head) ends with an empty string!. Each piece is a copy of the text's type
// (and carries its new-line flag, as copy makes it); an empty delimiter
// string gives one empty piece.
//
// Relies on: the text searches (string_search.h), blocks, the memory
// manager (copies of parts of a buffer).
#pragma once

#include "foundation/cell.h"

namespace zel::split {

// The block of pieces, pushed on the argument stack; answers its cell.
Cell* text(const Cell* series, const Cell* delimiter);

}  // namespace zel::split
