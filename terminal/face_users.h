// The faces that use a font or a para: the `parent` block of each, which the
// View engine keeps (each face once, the block positioned at its tail) and
// the back-end edits when it destroys a widget. Making N faces that share a
// font asks N times whether the face is there already; a walk of the block
// each time made that quadratic, so large blocks get a side index: the faces
// the block holds, counted, valid while the block's change stamp is the one
// the index was made or last kept at. A block changed by anything else (a
// script's own edit) gets a fresh stamp, and its next question rebuilds the
// index in one walk. Indexes are weak: a sweep drops those of dead blocks.
//
// Relies on: change stamps, the collector's sweep callbacks, block insert.
#pragma once

#include <cstdint>

#include "foundation/cell.h"
#include "foundation/memory.h"

namespace zel::gui::users {

// Start-up: the sweep that drops the indexes of dead blocks.
void init();
// Puts the face at the tail of the block unless the block holds it already
// (anywhere from its first cell); true when it was put there.
bool add(const Cell* block, const Cell* face);
// The back-end took one occurrence of the face out of the block, whose stamp
// was `before` the edit: the index follows, when it was current.
void removed(Node block, uint32_t before, const Cell* face);
// The indexes kept (for tests).
size_t index_count();

}  // namespace zel::gui::users
