// Paths (path!, lit-path!, set-path!, get-path!): block-like series written
// with "/" between their items, a leading "'" (lit-path!), a trailing ":"
// (set-path!) or a leading ":" (get-path!). They share the block's storage
// and almost all its handlers; what differs is here: make, to, form, mold and
// copy, and the decorations of molding. Evaluating a path is the
// evaluator's (eval.h), through each item's eval-path handler.
//
// Cell layout: as block! {header (type 25-28), head index, node, 0}.
//
// Registration: path! (parent block!) with make, to, form, mold and copy of
// its own and the block's reflect, eval-path, compare and series actions
// inherited; lit-path!, set-path! and get-path! (parent path!) with their own
// mold, every other slot inherited.
//
// Relies on: block! (conversion, copy), the workers of any value (form and
// mold of items, any_value.h), the cycle-detection stack, strings; the
// evaluator's store-back (g_store_back, foundation/hooks.h) for the scalars' paths.
#pragma once

#include "foundation/cell.h"

namespace zel::path {

// The cell becomes an empty path! of that capacity.
Cell* make_at(Cell* cell, int capacity);
// The cell's type becomes the path or paren type, and a copy is pushed.
Cell* push_as(Cell* cell, int type);

Cell* make(Cell* proto, Cell* spec, int type);
Cell* to(Cell* proto, Cell* spec, int type);
int form(Cell* value, Cell* buffer, int part);
int mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, int part, int indent);
Cell* copy(Cell* value, Cell* result, Cell* part, bool deep, Cell* types);

// A scalar a path reaches is a copy; its eval-path handler puts a changed
// one back through path::g_store_back (foundation/hooks.h).

void init();
void init_lit_path();
void init_set_path();
void init_get_path();

}  // namespace zel::path
