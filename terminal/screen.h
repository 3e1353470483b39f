// The GUI's screen: a grid of character cells the widgets and DRAW paint
// into, written to the terminal whole in one write per frame, either from
// the top of the alternate screen (full-screen) or inline, in the rows under
// the console's prompt, so that lines printed while the GUI runs scroll
// above it.
//
// A frame writes only the attribute and colour changes between neighbouring
// cells. Inline, the cursor is left on the caret (or on the last row) and
// `lines_above` remembers how far below the frame's top row it sits: the
// next frame, and the erase before a print, go back up by that much first.
//
// Printing: the run-time calls `before_print` and `after_print` around
// every printed line (foundation/platform.h's GUI print hooks, installed by
// `init`). While GUI mode is on and standard output is the GUI's terminal,
// the first erases the frame, the second asks where the cursor ended up and
// has the next frame drawn there, under the printed line.
//
// Drawing: the primitives work in screen cells and never write outside the
// grid. A wide character takes its cell and continuation cells to its right;
// whatever overwrites part of one blanks the rest of it, so that every frame
// written keeps the terminal's columns where the grid has them. The shapes
// (line, box, triangle, ellipse) take their points relative to the draw
// context's origin and stay inside its clip rectangle.
//
// Relies on the terminal layer (tty.h) for the output, the size, GUI mode
// and the origin of an inline GUI, on the run-time's character widths, and
// on the widgets module for drawing a window's widgets (Hooks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/cell.h"

namespace zel::gui {
struct Widget;  // the widget record, the widgets module's own
}

namespace zel::screen {

// ---- Cells, colours, attributes --------------------------------------------------------

// One character position. A run of rich text is the same record.
struct ScreenCell {
    uint32_t ch = 0;  // code point; 0 is written as a blank
    uint32_t bg = 0;  // colours as encoded below
    uint32_t fg = 0;
    uint32_t attrs = 0;
    bool operator==(const ScreenCell&) const = default;
};

// A colour: the mode in the top byte, the colour in the low 24 bits.
constexpr uint32_t COLOUR_DEFAULT = 0;
constexpr uint32_t MODE_16 = 1u << 24, MODE_256 = 2u << 24, MODE_RGB = 4u << 24;
// Index 0-7 the colours of SGR 30-37, 9 the default, 10-17 those of 90-97.
constexpr uint32_t colour16(uint32_t n) { return MODE_16 | (n & 0x1F); }
constexpr uint32_t colour256(uint32_t n) { return MODE_256 | (n & 0xFF); }
constexpr uint32_t colour_rgb(uint32_t r, uint32_t g, uint32_t b) {
    return MODE_RGB | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// Attribute bits of a cell.
constexpr uint32_t ATTR_BLINK = 0x001;  // kept, never written
constexpr uint32_t ATTR_BOLD = 0x002;
constexpr uint32_t ATTR_DIM = 0x004;
constexpr uint32_t ATTR_REVERSE = 0x008;
constexpr uint32_t ATTR_UNDERLINE = 0x010;
constexpr uint32_t ATTR_STRIKE = 0x040;
constexpr uint32_t ATTR_ITALIC = 0x100;
constexpr uint32_t ATTR_HIDDEN = 0x200;        // kept, never written
constexpr uint32_t ATTR_CONTINUATION = 0x400;  // covered by the wide character to its left
constexpr uint32_t ATTR_PASSWORD = 0x800;      // written as "*"

// Flags of a text style beside its attribute bits.
constexpr uint32_t TEXT_EMBEDDED_SGR = 0x1000;  // ESC [ ... m in a string changes the style
constexpr uint32_t TEXT_NO_FACE_TEXT = 0x2000;  // for the widgets' generic draw
// A character on the default background keeps the background its cell has
// (DRAW's text over a filled shape).
constexpr uint32_t TEXT_KEEP_BACKGROUND = 0x4000;

// Paragraph flags: horizontal and vertical alignment, wrapping.
constexpr uint32_t PARA_RIGHT = 1, PARA_CENTER = 2, PARA_MIDDLE = 4, PARA_BOTTOM = 8;
constexpr uint32_t PARA_WRAP = 32;

struct Rgb {
    uint8_t r, g, b;
};
// The 256 colours: 0-15 in the order of SGR 30-37 and 90-97, the 6x6x6 cube,
// the grey ramp.
extern const std::array<Rgb, 256> PALETTE;

// The nearest of the cube and the grey ramp (a tie goes to the grey), as a
// 256-colour value.
uint32_t rgb_to_256(uint32_t r, uint32_t g, uint32_t b);
// A colour with R in the low byte, then G, B and the transparency: fully
// transparent (255) is the terminal's default colour.
uint32_t rgb_to_terminal(uint32_t rgba);

// ---- Text ------------------------------------------------------------------------------

// Code points in units of 1, 2 or 4 bytes, as a string holds them.
struct Text {
    const void* data = nullptr;
    size_t count = 0;
    int unit = 4;
    uint32_t at(size_t i) const {
        switch (unit) {
            case 1: return static_cast<const uint8_t*>(data)[i];
            case 2: return static_cast<const uint16_t*>(data)[i];
            default: return static_cast<const uint32_t*>(data)[i];
        }
    }
    static Text of(std::u32string_view s) { return {s.data(), s.size(), 4}; }
};
// A string value from its position. Valid until the string changes or
// memory is compacted: draw with it at once.
Text text_of(const Cell* string);

struct TextStyle {
    uint32_t flags = 0;  // attribute bits and TEXT_* flags
    uint32_t para = 0;   // PARA_* flags
    uint32_t fg = 0, bg = 0;
};

// Columns a character takes on the grid: 0, 1 or 2.
int cell_width(uint32_t c);

struct TextSize {
    int32_t width = 0;  // the widest line
    int32_t lines = 0;
    int32_t count = 0;  // characters walked (the fitting form)
};
// A line feed starts a line; so does a character that would take a line
// past `limit`; a character wider than `limit` on an empty line ends the
// walk.
TextSize text_size_wrapping(const Text& text, int32_t limit);
// Walks until the text ends or a line has reached `limit`; the character
// that took the widest line past it is taken back (the characters of a
// field that fit its width).
TextSize text_size_fitting(const Text& text, int32_t limit);

// ---- The grid and the frame ------------------------------------------------------------

// Cells from left and top, up to right and bottom (not included).
struct Rect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// An open window: the union of its widgets' rectangles, its root and
// focused widgets, how many of its widgets show a caret.
struct Window {
    float left = 0, top = 0, right = 0, bottom = 0;
    gui::Widget* root = nullptr;
    gui::Widget* focused = nullptr;
    int32_t caret_count = 0;
};

// What the widgets module supplies: drawing a window's widgets into the
// grid (calling set_caret for a focused widget that shows one).
struct Hooks {
    void (*draw_window)(Window& window);
};
extern Hooks g_hooks;

struct State {
    int32_t width = 0, height = 0;
    std::vector<ScreenCell> cells;  // width x height, row by row
    Window* window = nullptr;       // the active window
    bool fullscreen = false;        // a full-screen window was made
    int32_t lines_above = 0;        // rows between the frame's top and the cursor
    int32_t caret_row = 0, caret_column = 0;
    bool caret_shown = false;       // the frame being drawn shows the caret
    bool cursor_on_caret = false;   // the last frame left the cursor on it
    bool redraw_requested = false;
    bool drawn = false;  // a frame is on the terminal
    std::string out;     // the frame being built
};
State& state();

// Installs the print hooks; once, at start-up.
void init();

// The grid: `columns` x `rows` cells, every one cleared.
void size_grid(int32_t columns, int32_t rows);
// A cell of the grid; null outside it.
ScreenCell* cell_at(int64_t x, int64_t y);

void request_redraw();
// When a redraw was requested: the grid sized to the active window and
// cleared, its widgets drawn, the frame written. Nothing is drawn or
// written without GUI mode.
void render();
// The grid as one write.
void flush();
// The focused widget's caret is at this cell of the grid.
void set_caret(int32_t row, int32_t column);

void before_print();
void after_print();
// The end of the outer event loop: the cursor below an inline GUI.
void leave();
// The alternate screen, entered only for a full-screen window.
void alternate_screen_on();
void alternate_screen_off();
void clear_screen();
// Forgets the grid, the window and where the frame was.
void release();

// ---- Cell primitives -------------------------------------------------------------------

// Blanks on `colour`.
void fill_rect(int64_t left, int64_t top, int64_t columns, int64_t rows, uint32_t colour);

// Text aligned in `box` by the style's paragraph flags and drawn within
// `clip`: line feeds start rows, characters take their display width,
// at the clip's right edge the line wraps (PARA_WRAP) or is cut to its
// next line feed; rows above the clip are skipped, and drawing stops at
// its bottom.
void draw_text(const Text& text, const Rect& box, const Rect& clip, const TextStyle& style);
// Rich text: each run its character with its own colours (0 takes the
// style's) and attributes (added to the style's).
void draw_runs(std::span<const ScreenCell> runs, const Rect& box, const Rect& clip,
               const TextStyle& style);

// The state of one drawing, filled by DRAW.
struct DrawContext {
    gui::Widget* widget = nullptr;
    int64_t origin_x = 0, origin_y = 0;  // the screen cell of the face's top-left
    Rect clip;                           // the face's visible area, in screen cells
    bool pen_on = true;
    uint32_t pen = 0;
    uint32_t fill = 0;
    bool fill_on = false;
    uint32_t text_colour = 0;
    bool font_colour_set = false;
    uint32_t text_attrs = 0;
};

struct Point {
    int64_t x = 0, y = 0;
};

// Full blocks in the pen colour along the line.
void draw_line(const DrawContext& context, Point from, Point to);
// From corner to corner, both included: blanks on the fill colour when
// filling, box-drawing characters in the pen colour round its edge.
void draw_box(const DrawContext& context, Point a, Point b);
void draw_triangle(const DrawContext& context, Point a, Point b, Point c);
// Radii in cells; nothing beyond MAX_RADIUS.
void draw_ellipse(const DrawContext& context, Point centre, int64_t rx, int64_t ry);
constexpr int64_t MAX_RADIUS = 65535;
// Cells are about twice as tall as wide: rx = 2r, ry = r.
void draw_circle(const DrawContext& context, Point centre, int64_t r);
// The ellipse in the box of `size` cells whose top-left is `corner`.
void draw_ellipse_in(const DrawContext& context, Point corner, Point size);

// ---- Rich-text runs --------------------------------------------------------------------

// From `start` (0-based) for `length` runs, cut at the end of the list.
void set_run_foreground(std::vector<ScreenCell>& runs, int64_t start, int64_t length, uint32_t rgba);
void set_run_background(std::vector<ScreenCell>& runs, int64_t start, int64_t length, uint32_t rgba);
// ATTR_BOLD, ATTR_ITALIC, ATTR_UNDERLINE, ATTR_STRIKE.
void add_run_attributes(std::vector<ScreenCell>& runs, int64_t start, int64_t length, uint32_t bits);

}  // namespace zel::screen
