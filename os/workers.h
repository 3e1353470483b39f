// The workers the system natives reach: one interface each, filled by the
// module that does the work (child processes, the environment listing). An
// empty slot makes its native raise internal not-done once its own argument
// checks have passed.
//
// Relies on: cells.
#pragma once

#include "foundation/cell.h"

namespace zel::workers {

// call: the command (string! or file! in its local form), the flags and the
// in/out/err cells (null when absent); answers the exit code, -1 or a
// process id into `result`.
using Caller = void (*)(Cell* cmd, bool wait, bool show, bool console, bool shell, Cell* in, Cell* out, Cell* err,
                        Cell* result);
extern Caller g_call;

// list-env: a new map! of the process environment into `result`.
using EnvLister = void (*)(Cell* result);
extern EnvLister g_list_env;

// wait: after its sleep, one turn of the terminal GUI's event loop while
// the GUI is active (its answer unused); none until the GUI installs it.
using GuiTurn = bool (*)();
extern GuiTurn g_gui_turn;

// Start-up: the system natives into the natives table.
void register_system_natives();

}  // namespace zel::workers
