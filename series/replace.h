// replace of a plain pattern in one pass: every match found first (the
// searches of find), then the series rewritten once, in place, at its final
// size. This is the native side of the library's `replace` for the cases
// it can answer exactly as the Zel loop of find and change/part does; the
// caller hands it only those (no /deep walk of a block, no PARSE rule, no
// function value, no vector!).
//
// Each function first checks the rest of what it needs and answers false,
// having changed nothing, when the case is not one it answers: a series
// with an owner (whose handler runs Zel code at every change), a hash!, a
// value or pattern that shares the series' buffer (the loop would see it
// change between matches), an empty pattern, a value whose text or bytes
// the loop would make with an error or make differently at each change.
// Otherwise it changes the series and answers true; the series cell itself
// is left as it was (replace answers it at its own position).
//
// Relies on: the text searches (string_search.h), block find, string
// widening, the value texts of change (form), binary's value bytes, the
// memory manager.
#pragma once

#include "foundation/cell.h"

namespace zel::replace {

// string!, file!, url!, tag!, email!, ref!: the pattern is searched as find
// (case-insensitively unless case_), after forming it as replace forms a
// pattern that is not text.
bool text(Cell* series, const Cell* pattern, const Cell* value, bool all, bool case_);
// binary!: the pattern a binary!, text, char!, integer! or float! found as
// find finds it.
bool binary(Cell* series, const Cell* pattern, const Cell* value, bool all);
// block! and paren!: a block or paren pattern is a run of values, anything
// else one value (a datatype! or typeset! any value of it); a block value is
// spliced.
bool block(Cell* series, const Cell* pattern, const Cell* value, bool all, bool case_);

}  // namespace zel::replace
