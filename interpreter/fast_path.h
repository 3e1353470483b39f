// Native fast paths of library functions.
//
// A function of the Zel-written library that moves data in bulk (replace,
// split, decode-url) may have C++ code that stands in for its body on the
// inputs it can answer exactly as the body does: the same values, the same
// text, the same errors. The function stays an ordinary function! over its
// own spec and body, so source, help and body-of show the Zel code, which
// remains the reference: the fast path declines (and the body runs) on
// every input it does not answer, and a differential fuzz target per fast
// path runs both on the same inputs and compares them.
//
// A function with a fast path carries FLAG in its cell's header and the
// fast path's index in its more block's code cell (function.h: the cell
// the original filled with compiled code). The boot sources give them with
// the boot-only intrinsic `_boot-fast-path 'name`, right after the
// function is defined; the name is the key of the fast path in the table
// here. The evaluator sends a flagged call through run_body, which asks the
// fast path first, after the prolog event and with the function's frame as
// the body would have it.
//
// Relies on: the argument stack (the call's cells), function! (the more
// block), routine! (the intrinsic), and the modules whose code the fast
// paths run.
#pragma once

#include <cstdint>

#include "foundation/cell.h"

namespace zel::fast_path {

// In a function! cell's header: the function has a fast path.
constexpr uint32_t FLAG = 0x800;

// A fast path: the call's cells from the first (the function's context
// order: arguments, refinements and their arguments, locals). True when it
// answered, its result in the first cell; false, having changed nothing a
// script can see, when the body must run. The stack's top is put back as
// it found it either way.
using Entry = bool (*)(Cell* arguments);

// Off, every flagged function runs its body: the differential tests turn
// it off and on around the same call.
extern bool g_enabled;

// Start-up, with the other boot intrinsics: defines `_boot-fast-path`.
void define_intrinsic();

// Asks the fast path of a flagged function, whose call's cells are in place.
bool run(const Cell* function);

}  // namespace zel::fast_path
