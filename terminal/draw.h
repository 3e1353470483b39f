// DRAW: the dialect of drawing commands a face's `draw` facet and `draw`
// hold, such as [pen 255.0.0 fill-pen 0.0.255 box 2x1 20x8 text 3x2 "hi"],
// walked onto the screen's grid; and the walker of a rich-text face's style
// runs, which reports its errors the same way.
//
// The walker reads every command and checks its arguments whether or not
// a character-cell screen has anything to draw for it: `box`, `line`,
// `triangle`, `circle`, `ellipse` and `text` put cells on the grid through
// the screen's primitives; pens, fills and fonts change the draw context;
// the rest (widths, joins, gradients, images, shadows, curves, shapes,
// clipping and transformations) is read and validated only, so a drawing
// written for a raster screen runs here and fails the same way.
//
// Errors: "DRAW - invalid input at:" (script draw-invalid) with the
// command block at the offending value (at its tail when it ends too
// early), and "DRAW - infinite recursion at:" (draw-infinite) with a block
// that holds itself. While system/view/silent? is true they end a drawing
// quietly. Otherwise a drawing in print mode (a face being rendered: there
// is no caller to raise to) prints the error and ends; without print mode
// it is raised to the caller.
//
// Keywords are compared by canonical symbol, so commands match in any
// letter case; `init` interns them once at start-up.
//
// Relies on: the screen (primitives, draw context, run setters), symbols,
// contexts and objects (words' values, a font's colour, system/view), the
// cycle-detection stack, the error values and the output hooks (print).
#pragma once

#include <vector>

#include "foundation/cell.h"
#include "terminal/screen.h"

namespace zel::draw {

// Start-up, with the terminal back-end: the keywords.
void init();

// A drawing onto the grid: the context's widget, origin, clip and text
// attributes are the caller's; the pen (on, colour 0), the filling (off)
// and the font colour (unset) start afresh. Nothing happens unless
// `commands` is a block with values from its position.
void draw(screen::DrawContext& context, const Cell* commands, bool print_mode);

// A drawing onto an image: the commands are validated and their errors
// raised; the image's pixels stay as they are (the back-end has no raster
// target for images).
void draw_image(const Cell* image, const Cell* commands);

// A rich-text face's style runs over the cells of its laid-out text, one
// cell a character: a pair (start, length) selects characters start to
// start + length - 1 of `text` (cut at its end), and the styles after it
// change their cells.
void style_runs(std::vector<screen::ScreenCell>& cells, const Cell* styles, const Cell* text,
                bool print_mode);

// What the widgets module supplies: `text` with a face object draws a
// rich-text face through its widget at that screen cell.
struct Hooks {
    void (*draw_face)(const screen::DrawContext& context, screen::Point at, const Cell* face);
};
extern Hooks g_hooks;

}  // namespace zel::draw
