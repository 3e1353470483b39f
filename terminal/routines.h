// The routines of the back-end object, system/view/platform: each checks
// the View engine's arguments, runs one operation of the native back-end
// (widgets, screen, event loop, requesters) and gives its answer as a value.
// They sit in the routine table under the keys "platform-NAME", which
// terminal/backend.zel makes into the object's fields.
//
// Relies on: the widgets and their gui operations, DRAW (drawing on an
// image), series ownership (detaching an image, telling its owner), the
// terminal's size, the event loop (running it, ending it, and the screen
// face's part of a size change).
#pragma once

#include <cstdint>

namespace zel::backend {

// Start-up: the routines into the table, and the screen face's size kept
// in step with the terminal's (the event loop's size hook).
void register_routines();

// The first screen face of system/view/screens gets the size, columns x
// rows; nothing when there is no screen face.
void set_screen_size(int32_t columns, int32_t rows);

}  // namespace zel::backend
