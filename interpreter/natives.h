// The natives table: the built-in functions written in the run-time, one
// entry routine per native, found by number. The numbers 1 to USED_SLOTS are a
// contract with the boot image (its native records carry them) and are given by
// boot/base/natives.zel; the slots above, to TABLE_SLOTS, exist and are never filled (a native!
// made with such a number raises internal not-done when called).
//
// Calling convention (every entry): the arguments are consecutive cells from
// stack::arguments(), the fixed ones first, then each refinement's arguments
// in spec order; the entry receives the check flag and one slot per
// refinement of the spec, in spec order: -1 when absent, else the position
// (from stack::arguments()) where that refinement's arguments begin (for a
// refinement without arguments, where they would begin). The result is left
// in the first argument cell. The interpreter checks argument types while
// fetching and passes the flag clear; a C++ caller whose argument types are
// open passes it set and the entry checks first (interpreter::check_args).
// Entries answer an Exit (exits.h): non-zero when break, continue, return or
// exit is on its way through them.
//
// A native whose body is not built yet holds `not_built`, which raises
// internal not-done. Each family of natives registers its entries from its
// own module (natives::set) through the list in natives.cpp.
//
// Relies on: the argument stack and exits, the comparison service, the call
// machinery (eval.h) for natives that run code.
#pragma once

#include <cstdint>

#include "foundation/cell.h"
#include "foundation/stack.h"
#include "interpreter/exits.h"
#include "interpreter/native.h"
#include "interpreter/native_glue.h"

namespace zel::natives {

using exits::Exit;

// An entry routine of a native (and of an action: the call machinery calls
// both alike; actions ignore the check flag).
using Entry = Exit (*)(bool check, const int32_t* refinements);

// ZEL_NATIVES(X): X(name in C++, the native's word, its number), and the
// slots of each native's arguments and refinements (slot::NAME::...), are
// written at build time from boot/base/natives.zel (tools/native_glue.cpp).

enum class Native : int {
#define ZEL_NATIVE_ENUM(name, word, number) name = number,
    ZEL_NATIVES(ZEL_NATIVE_ENUM)
#undef ZEL_NATIVE_ENUM
};

constexpr int COUNT = native::USED_SLOTS;

// The words of the natives by number (index 0 unused).
extern const char* const NAMES[COUNT + 1];

extern Entry g_table[native::TABLE_SLOTS + 1];

// Start-up, after the predefined words: every slot not_built, then the
// entries of the families that exist.
void init();
void set(Native number, Entry entry);
inline Entry entry(int number) { return g_table[number]; }

Exit not_built(bool check, const int32_t* refinements);

// ---- Helpers of entries --------------------------------------------------------------------

// Argument i of the entry's native (a slot::NAME:: constant, written from its
// spec), and the cell the entry leaves its result in (the first argument's).
inline Cell* arg(int i) { return stack::arguments() + i; }
inline Cell* result_cell() { return stack::arguments(); }
// The first argument cell of refinement k (0-based), or null when absent.
inline Cell* refinement_arg(const int32_t* refinements, int k) {
    return refinements[k] < 0 ? nullptr : stack::arguments() + refinements[k];
}
inline bool has(const int32_t* refinements, int k) { return refinements[k] >= 0; }

// ---- Families registered from their own modules ----------------------------------------------

void register_conditionals();  // natives_control.cpp: if unless either any all switch case
void register_loops();         // natives_loops.cpp: while until loop repeat forever foreach forall remove-each
void register_exceptions();    // natives_exceptions.cpp: try throw catch apply
void register_evaluation();    // natives_eval.cpp: do reduce compose get set bind in parse
void register_definition();    // natives_define.cpp: func function does has type?
void register_output();        // natives_output.cpp: print prin stats
void register_values();        // natives_values.cpp: transcode construct
void register_memory();        // natives_memory.cpp: recycle
void register_encoding();      // natives_encoding.cpp: dehex enhex debase enbase shift to-hex
void register_sets();          // natives_sets.cpp: unique union intersect exclude difference complement?
void register_maths();         // natives_math.cpp: trigonometry, logarithms, zero? NaN? the signs, max min

// ---- Evaluation natives' services ------------------------------------------------------------

// Reduces `value` into the block `target` (a cell that stays in place: on the
// argument stack or a global): a block! gives the value of each expression
// of it, a function value itself, any other value the value of the one
// expression it makes. Results are appended when the target is at its tail
// (it keeps its position; its owner is told once), else inserted at its
// position, which moves past each. Answers the exit of the evaluation.
Exit reduce_into(const Cell* value, Cell* target);

// The newline flag of the last print (true) or prin (false).
extern bool g_last_lf;
// The block print and prin reduce into, shared by nested prints: each
// appends past the tail it found and cuts back to it. A collector root
// (registered with the output natives).
extern Cell g_print_buffer;

// ---- Comparison natives (25-33) and the fast exits (77-80) ---------------------------------

// Identity: same type, then the payload words that make two values the same
// value (the same series at the same position, the same object ...).
bool same_value_q(const Cell* value1, const Cell* value2);

}  // namespace zel::natives
