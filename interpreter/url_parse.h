// decode-url natively: the grammar of the library's `url-parser` object
// (its rules over the generic URI syntax) matched in one pass, with the same
// side effects the PARSE rules have (the capture fields of url-parser, the
// global =IP-literal of a bracketed host) and the same component object.
//
// The grammar is url-parser's own data, which a script may change: at
// start-up `note` records the object's fields, the stamps of every rule
// block they reach and the members of every bitset, and checks that the
// character classes are the ones written here. A call whose grammar is no
// longer as noted declines (the Zel body runs), and so does a call whose
// answer would need an error raised (a percent escape of malformed UTF-8)
// or the split-path body's own literal (a path without a slash).
//
// Relies on: url! escapes (url::decode), objects and contexts, the action
// dispatcher (to word!, to file!, mold), the memory manager.
#pragma once

#include "foundation/cell.h"

namespace zel::url_parse {

// Start-up, when decode-url takes its fast path: the grammar as booted.
void note(const Cell* decode_url);
// decode-url's fast path (fast_path.h).
bool decode(Cell* arguments);

}  // namespace zel::url_parse
