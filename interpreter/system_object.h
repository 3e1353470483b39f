// The `system` object's reader: the word `system` and the check that it
// still holds the object start-up made; the field positions and the reading
// every layer uses are the foundation's (foundation/system_object.h).
//
// Relies on: contexts and words, objects.
#pragma once

#include "foundation/system_object.h"

namespace zel::system_object {

// The run-time's init: installs the reader, which finds nothing until
// `install`.
void init();
// Start-up, once the word `system` holds the object.
void install();
// Forgets it (the run-time's release).
void reset();

// The system object, or null.
const Cell* get();

}  // namespace zel::system_object
