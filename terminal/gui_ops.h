// The operations of the terminal back-end that are more than a widget's
// own, for the back-end object's routines: its init, text measurements,
// fonts and paras, the requesters and a face's capture. The routine table
// holds every `gui/...` operation under a key "gui-NAME" (gui_ops.cpp).
//
// Relies on: the widgets, the screen's measurements, the terminal's size,
// TUI-helpers (its builders and requesters, Zel functions).
#pragma once

#include <cstdint>

#include "foundation/cell.h"
#include "interpreter/routine.h"
#include "terminal/face_fields.h"

namespace zel::gui {

// TUI-helpers/<name> called with the arguments (through the run-time's call
// helper: it may do anything, destroy widgets included); none when there
// is no such function.
Cell call_helpers(fields::Word name, const Cell* arguments, int count);

// The platform's version, build and product (of the object given, else of
// system/view/platform); the colour mode of image cells from
// TUI-helpers/check-color-support (256 colours without it).
void init_backend(const Cell* platform = nullptr);

// On the face's text, its lines wrapping at the face's width: 0 the cell
// (column, line) where the character at the 1-based index starts, 6 the
// cell after it one line lower; 1 and 5 the 1-based index of the character
// at a cell; 2 the line height 1.0; 3 the text's size; any other kind the
// number of lines. None for a face without text.
Cell* text_box_metrics(const Cell* face, const Cell* value, int32_t kind, Cell* out);
// The widest line and the number of lines of a string, as a point2D!.
Cell* text_size(const Cell* text, Cell* out);

// Marks the face's para as changed in its state.
void update_para(const Cell* face);
// The font's realised form is dropped for a change of its name, size,
// style, angle or anti-aliasing; the faces using it are redrawn.
void update_font(const Cell* font, int32_t kind);

// Routine code under the `gui/...` keys and the back-end object's alike.
//
// The requesters: TUI-helpers/request-file and request-dir with what the
// back-end hands on, from the argument cells (title, the file or folder to
// start at, filter, and the two flags: save? or keep?, multi?). The title,
// name and filter go on when of a type the helpers take (else none); a
// flag is true unless false or none, so a spec that does not declare it
// logic! still reads it as the helpers expect. The answer is the chosen
// file or folder, or none.
routine::MachineValue request_file_r(const routine::MachineValue* arguments);
routine::MachineValue request_dir_r(const routine::MachineValue* arguments);
// The terminal's size as a pair! (columns x rows).
routine::MachineValue screen_size_r(const routine::MachineValue* arguments);
// Destroying a face's widget tree (face, empty?: whether its window's loop
// ends), showing a window (its handle, or its face), and handing a para's or
// a font's change on (face or font, flags). Arguments of another type than
// the back-end object declares are ignored: the `gui/...` keys are called
// without its checks. Each answers none.
routine::MachineValue destroy_view_r(const routine::MachineValue* arguments);
routine::MachineValue show_window_r(const routine::MachineValue* arguments);
routine::MachineValue update_para_r(const routine::MachineValue* arguments);
routine::MachineValue update_font_r(const routine::MachineValue* arguments);

// The back-end's capture of a face: none (0).
int32_t to_image(const Cell* face);

}  // namespace zel::gui
