// none!: the absent value. Series actions on none answer none, so code can
// probe a missing series without checking first.
#include "foundation/datatype.h"
#include "foundation/stack.h"
#include "foundation/simple_types.h"
#include "scalars/simple_datatypes.h"
#include "series/cell_text.h"

namespace zel::none {

// Overwrites the cell with a copy of the shared none value and answers that cell, so each series
// action below answers none in the cell it was given.
static Cell* to_none(Cell* value) { return copy_cell(&g_none, value); }
// Serves both make and to: the spec and the third argument are ignored, so any spec yields none.
static Cell* make(Cell* proto, Cell*, int) { return to_none(proto); }

static int form(Cell*, Cell* buffer, int part) { return cell_text::mold_literal(buffer, "none", false, part); }

// Unlike form, this passes the all flag through to the literal writer.
static int mold(Cell*, Cell* buffer, bool, bool all, bool, int part, int) {
    return cell_text::mold_literal(buffer, "none", all, part);
}

// A value2 that is not none answers -2; two nones answer 0 for the listed op codes and -2 for any
// other op.
static int compare(Cell*, Cell* value2, int op) {
    if (type_of(value2) != TYPE_NONE) return -2;
    switch (op) {
        case 0: case 1: case 2: case 7: case 8: case 9: case 12: return 0;
        default: return -2;
    }
}

// Every search argument and refinement is ignored.
static Cell* find(Cell* series, Cell*, Cell*, bool, bool, bool, bool, Cell*, Cell*, bool, bool,
                  bool, bool) {
    return to_none(series);
}
static Cell* select(Cell* series, Cell*, Cell*, bool, bool, bool, bool, Cell*, Cell*, bool, bool) {
    return to_none(series);
}
static Cell* remove(Cell* series, Cell*, Cell*) { return to_none(series); }
static Cell* take(Cell* series, Cell*, bool, bool) { return to_none(series); }
// Answers -1 whatever the value.
static int length(Cell*) { return -1; }

void init() {
    datatype::TypeRecord r(TYPE_NONE, 0, "none!");
    r.set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_FORM>(form).set<ACT_MOLD>(mold);
    r.set<ACT_COMPARE>(compare);
    // Clear is bound straight to to_none, which takes the cell and answers none in it.
    r.set<ACT_CLEAR>(to_none).set<ACT_FIND>(find).set<ACT_REMOVE>(remove);
    r.set<ACT_SELECT>(select).set<ACT_TAKE>(take).set<ACT_LENGTH_Q>(length);
    datatype::register_type(r);
}

}  // namespace zel::none
