// The screen: colours, the grid, the frame writer, the print hooks, the cell
// primitives and the text measurements.
#include "terminal/screen.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "foundation/memory.h"
#include "foundation/platform.h"
#include "foundation/utf8.h"
#include "series/unicode_width.h"
#include "terminal/tty.h"

namespace zel::screen {

// ---- Colours ---------------------------------------------------------------------------

namespace {

constexpr std::array<Rgb, 256> make_palette() {
    constexpr Rgb BASIC[16] = {
        {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    constexpr uint8_t LEVELS[6] = {0, 95, 135, 175, 215, 255};
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 16; i++) p[size_t(i)] = BASIC[i];
    for (int i = 0; i < 216; i++) p[size_t(16 + i)] = {LEVELS[i / 36], LEVELS[i / 6 % 6], LEVELS[i % 6]};
    for (int i = 0; i < 24; i++) {
        const uint8_t level = uint8_t(8 + 10 * i);
        p[size_t(232 + i)] = {level, level, level};
    }
    return p;
}

int cube_level(int c) { return c < 48 ? 0 : c <= 114 ? 1 : (c - 35) / 40; }

int distance(const Rgb& p, int r, int g, int b) {
    return (p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b);
}

}  // namespace

const std::array<Rgb, 256> PALETTE = make_palette();

uint32_t rgb_to_256(uint32_t r8, uint32_t g8, uint32_t b8) {
    const int r = int(r8 & 0xFF), g = int(g8 & 0xFF), b = int(b8 & 0xFF);
    const int cube = 16 + 36 * cube_level(r) + 6 * cube_level(g) + cube_level(b);
    const int average = (r + g + b) / 3;
    const int grey = 232 + (average > 238 ? 23 : (average - 3) / 10);
    const bool nearer_cube = distance(PALETTE[size_t(cube)], r, g, b) < distance(PALETTE[size_t(grey)], r, g, b);
    return colour256(uint32_t(nearer_cube ? cube : grey));
}

uint32_t rgb_to_terminal(uint32_t rgba) {
    if ((rgba >> 24) == 255) return COLOUR_DEFAULT;
    return rgb_to_256(rgba, rgba >> 8, rgba >> 16);
}

// ---- Text ------------------------------------------------------------------------------

Text text_of(const Cell* string) {
    Series* s = memory::series_of(string->data2);
    const int unit = s->unit();
    const uint64_t start = uint64_t(s->offset) + uint64_t(string->data1) * uint64_t(unit);
    const size_t bytes = start < s->tail ? size_t(s->tail - start) : 0;
    return {s->data() + start, bytes / size_t(unit), unit};
}

namespace {

constexpr uint32_t ESC = 0x1B;

// The attribute bits a cell takes from a style (its continuation bit is the
// grid's own business).
constexpr uint32_t CELL_ATTRS = 0xFFF & ~ATTR_CONTINUATION;

// SGR 1 to 9 set, 21 to 29 clear, these bits (6 has none).
constexpr uint32_t SGR_BITS[10] = {0,          ATTR_BOLD,    ATTR_DIM, ATTR_ITALIC,  ATTR_UNDERLINE,
                                   ATTR_BLINK, 0,            ATTR_REVERSE, ATTR_HIDDEN, ATTR_STRIKE};
constexpr uint32_t SGR_SETTABLE = ATTR_BOLD | ATTR_DIM | ATTR_ITALIC | ATTR_UNDERLINE | ATTR_BLINK |
                                  ATTR_REVERSE | ATTR_HIDDEN | ATTR_STRIKE;

// The characters of a string with the style they are drawn in; with
// embedded sequences, ESC [ ... m changes that style and is not drawn.
struct StringReader {
    const Text& text;
    bool embedded;
    uint32_t fg, bg, attrs;
    size_t i = 0;

    bool next(ScreenCell& out) {
        while (i < text.count) {
            const uint32_t c = text.at(i++);
            if (c == ESC && embedded) {
                sequence();
                continue;
            }
            out = {c, bg, fg, attrs};
            return true;
        }
        return false;
    }

    // After ESC: "[", parameters, a final byte. Only "m" does anything;
    // the cursor and erase sequences are read and ignored. A lone ESC is
    // dropped, and a character that can be no part of a sequence ends it
    // and is drawn.
    void sequence() {
        if (i >= text.count || text.at(i) != '[') return;
        i++;
        constexpr int MAX = 16;
        int32_t params[MAX];
        int n = 0;
        int32_t current = 0;
        while (i < text.count) {
            const uint32_t c = text.at(i);
            if (c >= '0' && c <= '9') {
                current = std::min(current * 10 + int32_t(c - '0'), 0xFFFF);
            } else if (c == ';') {
                if (n < MAX) params[n++] = current;
                current = 0;
            } else if (c >= 0x40 && c <= 0x7E) {
                i++;
                if (n < MAX) params[n++] = current;
                if (c == 'm') select(params, n);
                return;
            } else if (c < 0x20 || c > 0x3F) {
                return;
            }
            i++;
        }
    }

    void select(const int32_t* p, int n) {
        for (int k = 0; k < n; k++) {
            const int32_t v = p[k];
            if (v == 0) {
                attrs &= ~SGR_SETTABLE;
                fg = bg = COLOUR_DEFAULT;
            } else if (v <= 9) {
                attrs |= SGR_BITS[v];
            } else if (v >= 21 && v <= 29) {
                attrs &= ~SGR_BITS[v - 20];
                // Normal intensity, as terminals and the frame writer read
                // it: not dim, and not bold either.
                if (v == 22) attrs &= ~ATTR_BOLD;
            } else if ((v >= 30 && v <= 37) || v == 39) {
                fg = colour16(uint32_t(v - 30));
            } else if ((v >= 40 && v <= 47) || v == 49) {
                bg = colour16(uint32_t(v - 40));
            } else if (v >= 90 && v <= 97) {
                fg = colour16(uint32_t(10 + v - 90));
            } else if (v >= 100 && v <= 107) {
                bg = colour16(uint32_t(10 + v - 100));
            } else if (v == 38 || v == 48) {
                // 256 colours take one more parameter; 24-bit colours,
                // which have no effect here, take three.
                if (k + 2 < n && p[k + 1] == 5) {
                    (v == 38 ? fg : bg) = colour256(uint32_t(p[k + 2]));
                    k += 2;
                } else if (k + 1 < n && p[k + 1] == 2) {
                    k += 4;
                }
            }
        }
    }
};

// Rich-text runs: a run's colour 0 takes the style's.
struct RunReader {
    std::span<const ScreenCell> runs;
    uint32_t fg, bg, attrs;
    size_t i = 0;

    bool next(ScreenCell& out) {
        if (i >= runs.size()) return false;
        const ScreenCell& r = runs[i++];
        out = {r.ch, r.bg ? r.bg : bg, r.fg ? r.fg : fg, r.attrs | attrs};
        return true;
    }
};

struct PlainReader {
    const Text& text;
    size_t i = 0;
    bool next(ScreenCell& out) {
        if (i >= text.count) return false;
        out.ch = text.at(i++);
        return true;
    }
};

int width_of(uint32_t c) { return c >= 0x20 && c < 0x7F ? 1 : unicode::char_width(c); }

template <class Reader>
TextSize measure_wrapping(Reader reader, int64_t limit) {
    TextSize size;
    size.lines = 1;
    int64_t line = 0;
    ScreenCell c;
    while (reader.next(c)) {
        if (c.ch == '\n') {
            size.lines++;
            line = 0;
        } else {
            const int w = width_of(c.ch);
            if (line + w > limit) {
                // Too wide for a line of its own: the walk ends here.
                if (w > limit) break;
                size.lines++;
                line = 0;
            }
            line += w;
            size.width = int32_t(std::max<int64_t>(size.width, line));
        }
        size.count++;
    }
    return size;
}

}  // namespace

int cell_width(uint32_t c) { return width_of(c); }

TextSize text_size_wrapping(const Text& text, int32_t limit) {
    return measure_wrapping(PlainReader{text}, limit);
}

TextSize text_size_fitting(const Text& text, int32_t limit) {
    TextSize size;
    size.lines = 1;
    int64_t line = 0, widest_before = 0;
    int last = 0;
    for (size_t i = 0; i < text.count && line < limit; i++) {
        const uint32_t c = text.at(i);
        if (c == '\n') {
            size.lines++;
            widest_before = std::max(widest_before, line);
            line = 0;
            last = 0;
        } else {
            last = width_of(c);
            line += last;
        }
        size.count++;
    }
    int64_t widest = std::max(widest_before, line);
    if (widest > limit) {
        // Only the line walked last can have gone past the limit.
        line -= last;
        size.count--;
        widest = std::max(widest_before, line);
    }
    size.width = int32_t(widest);
    return size;
}

// ---- The grid --------------------------------------------------------------------------

namespace {

State g;

ScreenCell& at(int64_t x, int64_t y) { return g.cells[size_t(y * g.width + x)]; }

// The part of `r` on the grid.
Rect on_grid(const Rect& r) {
    return {std::max<int64_t>(r.left, 0), std::max<int64_t>(r.top, 0),
            std::min<int64_t>(r.right, g.width), std::min<int64_t>(r.bottom, g.height)};
}

bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

bool inside(const Rect& r, int64_t x, int64_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Makes the cell free for a new character: a wide character it was part of
// is blanked whole, so that no half of one is left for the frame to write.
void free_cell(int64_t x, int64_t y) {
    ScreenCell* row = &g.cells[size_t(y * g.width)];
    if (row[x].attrs & ATTR_CONTINUATION) {
        for (int64_t k = x - 1; k >= 0; k--) {
            const bool start = !(row[k].attrs & ATTR_CONTINUATION);
            row[k].ch = ' ';
            row[k].attrs &= ~ATTR_CONTINUATION;
            if (start) break;
        }
    }
    for (int64_t k = x + 1; k < g.width && (row[k].attrs & ATTR_CONTINUATION); k++) {
        row[k].ch = ' ';
        row[k].attrs &= ~ATTR_CONTINUATION;
    }
}

void blank(int64_t x, int64_t y, uint32_t colour) {
    free_cell(x, y);
    at(x, y) = {' ', colour, COLOUR_DEFAULT, 0};
}

// A shape's cell: its character in the pen colour over the background the
// cell has.
void mark(int64_t x, int64_t y, uint32_t ch, uint32_t colour) {
    free_cell(x, y);
    ScreenCell& c = at(x, y);
    c.ch = ch;
    c.fg = colour;
    c.attrs = 0;
}

}  // namespace

Hooks g_hooks = {nullptr};

State& state() { return g; }

void size_grid(int32_t columns, int32_t rows) {
    g.width = std::max(columns, 0);
    g.height = std::max(rows, 0);
    // assign keeps the buffer when it is large enough.
    g.cells.assign(size_t(g.width) * size_t(g.height), ScreenCell{});
}

ScreenCell* cell_at(int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return nullptr;
    return &at(x, y);
}

void fill_rect(int64_t left, int64_t top, int64_t columns, int64_t rows, uint32_t colour) {
    const Rect r = on_grid({left, top, left + std::max<int64_t>(columns, 0), top + std::max<int64_t>(rows, 0)});
    for (int64_t y = r.top; y < r.bottom; y++)
        for (int64_t x = r.left; x < r.right; x++) blank(x, y, colour);
}

// ---- Text drawing ----------------------------------------------------------------------

namespace {

void store(int64_t x, int64_t y, const ScreenCell& c, int width) {
    const uint32_t attrs = c.attrs & CELL_ATTRS;
    for (int k = 0; k < width; k++) free_cell(x + k, y);
    if (attrs & ATTR_PASSWORD) {
        // A star a column: the frame writes one for each.
        for (int k = 0; k < width; k++) at(x + k, y) = {c.ch, c.bg, c.fg, attrs};
        return;
    }
    at(x, y) = {c.ch, c.bg, c.fg, attrs};
    for (int k = 1; k < width; k++) at(x + k, y) = {0, c.bg, c.fg, attrs | ATTR_CONTINUATION};
}

template <class Reader>
void draw_glyphs(const Reader& start, const Rect& box, const Rect& clip_asked, const TextStyle& style) {
    const Rect clip = on_grid(clip_asked);
    if (empty(clip)) return;
    const bool wrap = style.para & PARA_WRAP;
    const bool keep_background = style.flags & TEXT_KEEP_BACKGROUND;
    const int64_t box_width = box.right - box.left, box_height = box.bottom - box.top;
    int64_t dx = 0, dy = 0;
    if (style.para & (PARA_RIGHT | PARA_CENTER | PARA_MIDDLE | PARA_BOTTOM)) {
        const TextSize size =
            measure_wrapping(start, wrap ? std::clamp<int64_t>(box_width, 0, INT32_MAX) : INT32_MAX);
        if (size.width < box_width) {
            if (style.para & PARA_CENTER) dx = (box_width - size.width) / 2;
            else if (style.para & PARA_RIGHT) dx = box_width - size.width;
        }
        if (size.lines < box_height) {
            if (style.para & PARA_MIDDLE) dy = (box_height - size.lines) / 2;
            else if (style.para & PARA_BOTTOM) dy = box_height - size.lines;
        }
    }
    Reader reader = start;
    const int64_t line_x = box.left + dx;
    int64_t x = line_x, y = box.top + dy;
    bool cut = false;  // the rest of the line is past the clip
    ScreenCell c;
    while (y < clip.bottom && reader.next(c)) {
        if (c.ch == '\n') {
            // A line whose reverse video or background is still on at its
            // end shows it to the box's right edge: a list's selected line
            // is a whole row, not just its text.
            if ((c.bg != style.bg || ((c.attrs ^ style.flags) & ATTR_REVERSE)) && y >= clip.top) {
                const int64_t end = std::min(box.right, clip.right);
                for (int64_t fx = std::max(x, clip.left); fx < end; fx++) {
                    ScreenCell blank_cell = {' ', c.bg, c.fg, c.attrs & CELL_ATTRS & ATTR_REVERSE};
                    if (keep_background && blank_cell.bg == COLOUR_DEFAULT) blank_cell.bg = at(fx, y).bg;
                    store(fx, y, blank_cell, 1);
                }
            }
            y++;
            x = line_x;
            cut = false;
            continue;
        }
        if (cut) continue;
        const int w = width_of(c.ch);
        if (w == 0) continue;  // a combining mark has no cell of its own
        if (x + w > clip.right) {
            if (!wrap) {
                cut = true;
                continue;
            }
            // Wider than a whole line: it would move down for ever.
            if (line_x + w > clip.right) continue;
            y++;
            x = line_x;
            if (y >= clip.bottom) break;
        }
        if (y >= clip.top && x >= clip.left) {
            if (keep_background && c.bg == COLOUR_DEFAULT) c.bg = at(x, y).bg;
            store(x, y, c, w);
        }
        x += w;
    }
}

}  // namespace

void draw_text(const Text& text, const Rect& box, const Rect& clip, const TextStyle& style) {
    draw_glyphs(StringReader{text, (style.flags & TEXT_EMBEDDED_SGR) != 0, style.fg, style.bg,
                             style.flags & CELL_ATTRS},
                box, clip, style);
}

void draw_runs(std::span<const ScreenCell> runs, const Rect& box, const Rect& clip,
               const TextStyle& style) {
    draw_glyphs(RunReader{runs, style.fg, style.bg, style.flags & CELL_ATTRS}, box, clip, style);
}

// ---- Shapes ----------------------------------------------------------------------------

namespace {

constexpr uint32_t FULL_BLOCK = 0x2588;

Rect clip_of(const DrawContext& context) { return on_grid(context.clip); }

// Bresenham's cells from (x0, y0) to (x1, y1), in screen cells, only those
// inside `clip`. Along the longer axis step i lands the other coordinate on
// i * short / long rounded half up, which is the cell the error-term walk
// picks; so only the steps inside the clip need to be taken.
void line_cells(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Rect& clip, uint32_t colour) {
    if (empty(clip)) return;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    // Along the major axis: a from a0 by sa, n steps; b the minor axis.
    const int64_t a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0;
    const int64_t da = x_major ? dx : dy, db = x_major ? dy : dx;
    const int64_t n = da < 0 ? -da : da, m = db < 0 ? -db : db;
    const int64_t sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
    const int64_t lo = x_major ? clip.left : clip.top, hi = (x_major ? clip.right : clip.bottom) - 1;
    // The steps whose major coordinate is inside the clip.
    int64_t first = sa > 0 ? lo - a0 : a0 - hi, last = sa > 0 ? hi - a0 : a0 - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, n);
    for (int64_t i = first; i <= last; i++) {
        const int64_t shift = n == 0 ? 0 : int64_t((__int128(2) * i * m + n) / (__int128(2) * n));
        const int64_t a = a0 + sa * i, b = b0 + sb * shift;
        const int64_t x = x_major ? a : b, y = x_major ? b : a;
        if (inside(clip, x, y)) mark(x, y, FULL_BLOCK, colour);
    }
}

void span_blank(int64_t y, int64_t from, int64_t to, const Rect& clip, uint32_t colour) {
    if (y < clip.top || y >= clip.bottom) return;
    if (from > to) std::swap(from, to);
    for (int64_t x = std::max(from, clip.left); x <= std::min(to, clip.right - 1); x++) blank(x, y, colour);
}

}  // namespace

void draw_line(const DrawContext& context, Point from, Point to) {
    line_cells(context.origin_x + from.x, context.origin_y + from.y, context.origin_x + to.x,
               context.origin_y + to.y, clip_of(context), context.pen);
}

void draw_box(const DrawContext& context, Point a, Point b) {
    const Rect clip = clip_of(context);
    if (empty(clip)) return;
    const int64_t left = context.origin_x + std::min(a.x, b.x), right = context.origin_x + std::max(a.x, b.x);
    const int64_t top = context.origin_y + std::min(a.y, b.y), bottom = context.origin_y + std::max(a.y, b.y);
    if (context.fill_on)
        for (int64_t y = std::max(top, clip.top); y <= std::min(bottom, clip.bottom - 1); y++)
            span_blank(y, left, right, clip, context.fill);
    if (!context.pen_on) return;
    auto put = [&](int64_t x, int64_t y, uint32_t ch) {
        if (inside(clip, x, y)) mark(x, y, ch, context.pen);
    };
    for (int64_t x = std::max(left + 1, clip.left); x <= std::min(right - 1, clip.right - 1); x++) {
        put(x, top, 0x2500);
        put(x, bottom, 0x2500);
    }
    for (int64_t y = std::max(top + 1, clip.top); y <= std::min(bottom - 1, clip.bottom - 1); y++) {
        put(left, y, 0x2502);
        put(right, y, 0x2502);
    }
    put(left, top, 0x250C);
    put(right, top, 0x2510);
    put(left, bottom, 0x2514);
    put(right, bottom, 0x2518);
}

void draw_triangle(const DrawContext& context, Point a, Point b, Point c) {
    const Rect clip = clip_of(context);
    if (empty(clip)) return;
    Point p[3] = {a, b, c};
    for (Point& q : p) q = {context.origin_x + q.x, context.origin_y + q.y};
    std::stable_sort(p, p + 3, [](const Point& l, const Point& r) { return l.y < r.y; });
    const Point &top = p[0], &middle = p[1], &bottom = p[2];
    if (context.fill_on) {
        // Rows from the top point's down to the bottom point's, not included:
        // between the long edge and the short one, truncated.
        auto edge = [](const Point& from, const Point& to, int64_t y) {
            return int64_t(double(from.x) + double(to.x - from.x) * double(y - from.y) / double(to.y - from.y));
        };
        for (int64_t y = std::max(top.y, clip.top); y < std::min(bottom.y, clip.bottom); y++) {
            const int64_t long_x = edge(top, bottom, y);
            const int64_t short_x = y < middle.y ? edge(top, middle, y) : edge(middle, bottom, y);
            span_blank(y, long_x, short_x, clip, context.fill);
        }
    }
    if (!context.pen_on) return;
    line_cells(top.x, top.y, middle.x, middle.y, clip, context.pen);
    line_cells(middle.x, middle.y, bottom.x, bottom.y, clip, context.pen);
    line_cells(bottom.x, bottom.y, top.x, top.y, clip, context.pen);
}

void draw_ellipse(const DrawContext& context, Point centre, int64_t a, int64_t b) {
    const Rect clip = clip_of(context);
    if (empty(clip) || a < 0 || b < 0 || a > MAX_RADIUS || b > MAX_RADIUS) return;
    const int64_t cx = context.origin_x + centre.x, cy = context.origin_y + centre.y;
    auto step = [&](int64_t x, int64_t y) {  // x <= 0 <= y
        if (context.fill_on) {
            span_blank(cy + y, cx + x, cx - x, clip, context.fill);
            span_blank(cy - y, cx + x, cx - x, clip, context.fill);
        }
        if (!context.pen_on) return;
        const Point points[4] = {{cx - x, cy + y}, {cx + x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y}};
        for (const Point& q : points)
            if (inside(clip, q.x, q.y)) mark(q.x, q.y, FULL_BLOCK, context.pen);
    };
    // The error-term walk over one quadrant, from (-a, 0) until x passes 0:
    // err is the error of the next diagonal step.
    const int64_t aa = a * a, bb = b * b;
    int64_t x = -a, y = 0;
    int64_t err = x * (2 * bb + x) + bb;
    do {
        step(x, y);
        const int64_t e2 = 2 * err;
        if (e2 >= (x * 2 + 1) * bb) err += (++x * 2 + 1) * bb;
        if (e2 <= (y * 2 + 1) * aa) err += (++y * 2 + 1) * aa;
    } while (x <= 0);
    // A flat ellipse leaves the walk before the tips of its vertical axis.
    while (y++ < b) step(0, y);
}

void draw_circle(const DrawContext& context, Point centre, int64_t r) {
    draw_ellipse(context, centre, 2 * r, r);
}

void draw_ellipse_in(const DrawContext& context, Point corner, Point size) {
    if (size.x < 1 || size.y < 1) return;
    const int64_t rx = int64_t((double(size.x) + 0.5) / 2), ry = int64_t((double(size.y) + 0.5) / 2);
    draw_ellipse(context, {corner.x + rx, corner.y + ry}, rx, ry);
}

// ---- Rich-text runs --------------------------------------------------------------------

namespace {

template <class F>
void each_run(std::vector<ScreenCell>& runs, int64_t start, int64_t length, F change) {
    const int64_t n = int64_t(runs.size());
    int64_t end = start + std::max<int64_t>(length, 0);
    start = std::max<int64_t>(start, 0);
    end = std::min(end, n);
    for (int64_t i = start; i < end; i++) change(runs[size_t(i)]);
}

}  // namespace

void set_run_foreground(std::vector<ScreenCell>& runs, int64_t start, int64_t length, uint32_t rgba) {
    const uint32_t colour = rgb_to_terminal(rgba);
    each_run(runs, start, length, [&](ScreenCell& r) { r.fg = colour; });
}

void set_run_background(std::vector<ScreenCell>& runs, int64_t start, int64_t length, uint32_t rgba) {
    const uint32_t colour = rgb_to_terminal(rgba);
    each_run(runs, start, length, [&](ScreenCell& r) { r.bg = colour; });
}

void add_run_attributes(std::vector<ScreenCell>& runs, int64_t start, int64_t length, uint32_t bits) {
    each_run(runs, start, length, [&](ScreenCell& r) { r.attrs |= bits & CELL_ATTRS; });
}

// ---- The frame -------------------------------------------------------------------------

namespace {

void append_number(std::string& out, int64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void csi(std::string& out, int64_t n, char final) {
    out += "\x1b[";
    append_number(out, n);
    out += final;
}

// The 256-colour sequences whole, foreground then background: most cells
// of a colourful frame write two of them.
struct Sequence {
    char text[12];
    uint8_t size;
};
// Made by the compiler: formatting them at every start cost half a million
// instructions.
constexpr std::array<Sequence, 512> SEQUENCES_256 = [] {
    std::array<Sequence, 512> table{};
    for (int i = 0; i < 512; i++) {
        Sequence& s = table[size_t(i)];
        int n = 0;
        for (char c : {'\x1b', '[', i < 256 ? '3' : '4', '8', ';', '5', ';'}) s.text[n++] = c;
        const int index = i % 256;
        if (index >= 100) s.text[n++] = char('0' + index / 100);
        if (index >= 10) s.text[n++] = char('0' + index / 10 % 10);
        s.text[n++] = char('0' + index % 10);
        s.text[n++] = 'm';
        s.size = uint8_t(n);
    }
    return table;
}();

void append_colour(std::string& out, uint32_t colour, bool background) {
    if ((colour >> 24) == 2) {
        const Sequence& s = SEQUENCES_256[(colour & 0xFF) + (background ? 256 : 0)];
        out.append(s.text, s.size);
        return;
    }
    out += "\x1b[";
    switch (colour >> 24) {
        case 0:
            out += background ? "49" : "39";
            break;
        case 1: {
            const uint32_t n = colour & 0x1F;
            if (n < 8) append_number(out, (background ? 40 : 30) + n);
            else if (n == 9) out += background ? "49" : "39";
            else if (n >= 10 && n <= 17) append_number(out, (background ? 100 : 90) + n - 10);
            else out += '0';
            break;
        }
        case 4:
            out += background ? "48;2;" : "38;2;";
            append_number(out, (colour >> 16) & 0xFF);
            out += ';';
            append_number(out, (colour >> 8) & 0xFF);
            out += ';';
            append_number(out, colour & 0xFF);
            break;
        default:
            out += '0';
            break;
    }
    out += 'm';
}

struct AttrCode {
    uint32_t bit;
    const char *on, *off;
};
// In the order their changes are written.
constexpr AttrCode ATTR_CODES[] = {
    {ATTR_DIM, "\x1b[2m", "\x1b[22m"},    {ATTR_REVERSE, "\x1b[7m", "\x1b[27m"},
    {ATTR_BOLD, "\x1b[1m", "\x1b[22m"},   {ATTR_ITALIC, "\x1b[3m", "\x1b[23m"},
    {ATTR_STRIKE, "\x1b[9m", "\x1b[29m"}, {ATTR_UNDERLINE, "\x1b[4m", "\x1b[24m"},
};
constexpr uint32_t WRITTEN_ATTRS =
    ATTR_DIM | ATTR_REVERSE | ATTR_BOLD | ATTR_ITALIC | ATTR_STRIKE | ATTR_UNDERLINE;

void transition(std::string& out, ScreenCell& from, const ScreenCell& to) {
    if (const uint32_t changed = (from.attrs ^ to.attrs) & WRITTEN_ATTRS) {
        // ESC [22m ends bold and dim together: one still wanted is set
        // again after it.
        uint32_t intensity = from.attrs & (ATTR_BOLD | ATTR_DIM);
        for (const AttrCode& a : ATTR_CODES) {
            if (!(changed & a.bit)) continue;
            if (to.attrs & a.bit) {
                out += a.on;
                intensity |= a.bit & (ATTR_BOLD | ATTR_DIM);
            } else {
                out += a.off;
                if (a.bit & (ATTR_BOLD | ATTR_DIM)) intensity = 0;
            }
        }
        if ((to.attrs & ATTR_DIM) && !(intensity & ATTR_DIM)) out += "\x1b[2m";
        if ((to.attrs & ATTR_BOLD) && !(intensity & ATTR_BOLD)) out += "\x1b[1m";
    }
    if (from.fg != to.fg) append_colour(out, to.fg, false);
    if (from.bg != to.bg) append_colour(out, to.bg, true);
    from = to;
}

void append_char(std::string& out, const ScreenCell& c) {
    const uint32_t ch = c.ch;
    if (c.attrs & ATTR_PASSWORD) {
        out += '*';
    } else if (ch >= 0x20 && ch < 0x7F) {
        out += char(ch);
    } else if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
        // Char 0, and control characters that would move the terminal's
        // cursor or begin a sequence of their own.
        out += ' ';
    } else {
        uint8_t bytes[4];
        out.append(reinterpret_cast<const char*>(bytes), utf8::encode(ch, bytes));
    }
}

bool printing_on_gui() { return tty::active() && tty::output_shared(); }

// Whole cells of an extent, at most `limit` (none for a negative or
// undefined one).
int32_t cells_of(float extent, int32_t limit) {
    if (!(extent > 0)) return 0;
    return extent < float(limit) ? int32_t(extent) : limit;
}

}  // namespace

void flush() {
    if (g.width < 1 || g.height < 1) return;
    std::string& out = g.out;
    if (g.fullscreen) {
        out += "\x1b[H";
    } else {
        out += '\r';
        if (g.lines_above > 0) csi(out, g.lines_above, 'A');
        out += "\x1b[0J";
    }
    ScreenCell previous{};
    for (int32_t y = 0; y < g.height; y++) {
        const ScreenCell* row = &g.cells[size_t(y) * size_t(g.width)];
        for (int32_t x = 0; x < g.width; x++) {
            const ScreenCell& c = row[x];
            if (c.attrs & ATTR_CONTINUATION) continue;
            transition(out, previous, c);
            append_char(out, c);
        }
        if (y < g.height - 1) {
            // The line feed must not paint the new row in the last colour.
            previous.bg = COLOUR_DEFAULT;
            out += "\x1b[49m\r\n";
        }
    }
    transition(out, previous, ScreenCell{});
    g.cursor_on_caret = g.caret_shown && !(g.caret_row < 0 && g.caret_column < 0);
    if (g.cursor_on_caret) {
        out += '\r';
        if (g.height - g.caret_row - 1 > 0) csi(out, g.height - g.caret_row - 1, 'A');
        if (g.caret_column > 0) csi(out, g.caret_column, 'C');
        g.lines_above = g.caret_row;
    } else {
        g.lines_above = g.height - 1;
    }
    tty::write(out.data(), out.size());
    out.clear();
    g.drawn = true;
    g.redraw_requested = false;
}

void set_caret(int32_t row, int32_t column) {
    g.caret_row = row;
    g.caret_column = column;
    g.caret_shown = true;
}

void request_redraw() { g.redraw_requested = true; }

void render() {
    // Headless: the loop runs, nothing is drawn.
    if (!tty::active()) return;
    const bool drawing = g.redraw_requested && g.window;
    if (drawing) {
        const Window& w = *g.window;
        size_grid(cells_of(w.right - w.left, tty::columns()), cells_of(w.bottom - w.top, tty::rows()));
    }
    // Placement, for the mouse reports: inline, the GUI is pushed up so
    // that it fits.
    input::Parser& input = tty::input();
    if (g.fullscreen) {
        input.origin_row = input.origin_column = 0;
    } else if (input.origin_row + g.height > tty::rows()) {
        input.origin_row = std::max(tty::rows() - g.height, 0);
    }
    if (!drawing) return;
    g.caret_shown = false;
    if (g_hooks.draw_window) g_hooks.draw_window(*g.window);
    if (!g.caret_shown) tty::hide_cursor();
    flush();
    if (g.caret_shown) tty::show_cursor();
}

void before_print() {
    if (!printing_on_gui()) return;
    if (g.drawn) {
        // Up to the frame's top row and everything from there down erased,
        // also when the cursor is on that row already.
        std::string& out = g.out;
        out += '\r';
        if (g.lines_above > 0) csi(out, g.lines_above, 'A');
        out += "\x1b[0J";
        tty::write(out.data(), out.size());
        out.clear();
        g.lines_above = 0;
    }
    g.drawn = false;
}

void after_print() {
    if (!printing_on_gui()) return;
    g.redraw_requested = true;
    tty::ask_cursor_position();
}

void leave() {
    if (!tty::active()) return;
    // Below a frame whose cursor stayed on its caret; the terminal stops
    // the move at its last row.
    if (g.drawn && g.cursor_on_caret) tty::cursor_down(g.height - g.lines_above);
    tty::write("\r\n", 2);
}

void alternate_screen_on() {
    if (g.fullscreen && !tty::alternate_screen()) tty::alternate_screen_on();
}

void alternate_screen_off() {
    if (tty::alternate_screen()) tty::alternate_screen_off();
}

void clear_screen() {
    if (tty::alternate_screen()) tty::write("\x1b[2J", 4);
}

void release() {
    std::string out = std::move(g.out);
    out.clear();
    g = State{};
    g.out = std::move(out);
}

void init() {
    g.out.reserve(2000);
    platform::set_gui_print_hooks(before_print, after_print);
}

}  // namespace zel::screen
