// The `system` object's reader: the word `system` and the check that it
// still holds the object start-up made; the field positions and the reading
// every layer uses are the foundation's (foundation/system_object.h).
//
// Relies on: contexts and words, objects.
#pragma once

#include "foundation/system_object.h"

namespace zel::system_object {

// Start-up, once the word `system` holds the object: installs the reader.
void install();
// Forgets it (the run-time's release).
void reset();

// The system object, or null.
const Cell* get();

}  // namespace zel::system_object
