// JSON text to values and values to JSON text in the run-time's own code:
// the fast path of load-json and to-json. The Zel bodies of those functions
// (boot/library/json.zel) stay the reference and still run whenever this
// code declines an input: each function here answers false, having changed
// nothing a caller can see, where the reference has to raise an error or
// takes a way this code does not follow. Otherwise it gives what the
// reference gives: the same values, the same text, the same error values
// (the position of the fault as the grammar's marks leave it).
//
// Relies on: strings and their units, blocks, maps (made from their pairs),
// the word check of `to word!` (word.h), the float text scanner and
// converter, error! values (make from a message), the mold and form
// handlers (any value the encoder writes as text), objects' reflect and
// select, the cycle-detection stack.
#pragma once

#include "foundation/cell.h"

namespace zel::json {

// The deepest the decoder opens arrays and objects.
constexpr int NESTING_LIMIT = 1000;

// Decodes the string's text from its head into `result`: the value, or the
// error! value the decoder answers for text it refuses. False, `result`
// untouched, where the loader would raise (a number whose text is too long
// for it).
bool decode(const Cell* text, Cell* result);

// Appends the JSON text of the value to the empty string `output`, laid out
// with `indent` (none: compact) and with /ascii's escapes. False, `output`
// emptied and the cycle stack as it was, where the walk would raise: data
// that holds itself, nesting past the cycle stack, a float with no JSON
// number, an object field without a value.
bool encode(Cell* output, const Cell* value, const Cell* indent, bool ascii);

}  // namespace zel::json
