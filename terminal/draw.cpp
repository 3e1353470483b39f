// DRAW: the command walker, its argument readers, the pen specs, the shape
// sub-dialect, the style-run walker of rich text and the error reporter
// they share (what each command takes and does: draw.h and the table in
// `command` below).
//
// The walkers read blocks by index, never by a pointer kept across a step:
// a set-word that sets an object's field runs its on-change* (Zel code that
// may change the block or have its buffer moved), and the widgets' hook
// for a rich-text face may run Zel code too.
#include "terminal/draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/collector.h"
#include "foundation/memory.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/dispatch.h"
#include "interpreter/exits.h"
#include "interpreter/object.h"
#include "interpreter/system_object.h"
#include "scalars/pair.h"
#include "scalars/point.h"
#include "scalars/tuple.h"
#include "series/block.h"
#include "series/string.h"
#include "words/context.h"
#include "words/symbol.h"

namespace zel::draw {

Hooks g_hooks = {nullptr};

namespace {

using screen::DrawContext;
using screen::Point;

// ---- Keywords --------------------------------------------------------------------------

// The commands first, then the words their arguments and the style runs
// compare.
#define ZEL_DRAW_KEYWORDS(X)                                                                        \
    X(PEN, "pen") X(FILL_PEN, "fill-pen") X(LINE_WIDTH, "line-width") X(LINE_JOIN, "line-join")     \
    X(LINE_CAP, "line-cap") X(LINE_PATTERN, "line-pattern") X(BOX, "box") X(LINE, "line")           \
    X(TRIANGLE, "triangle") X(POLYGON, "polygon") X(CIRCLE, "circle") X(ELLIPSE, "ellipse")         \
    X(ANTI_ALIAS, "anti-alias") X(FONT, "font") X(TEXT, "text") X(ARC, "arc") X(CURVE, "curve")     \
    X(SPLINE, "spline") X(IMAGE, "image") X(SHADOW, "shadow") X(CLIP, "clip") X(SHAPE, "shape")     \
    X(ROTATE, "rotate") X(SCALE, "scale") X(TRANSLATE, "translate") X(SKEW, "skew")                 \
    X(TRANSFORM, "transform") X(PUSH, "push") X(MATRIX, "matrix") X(RESET_MATRIX, "reset-matrix")   \
    X(INVERT_MATRIX, "invert-matrix") X(OFF, "off") X(CLOSED, "closed") X(BORDER, "border")         \
    X(CROP, "crop") X(INSET, "inset") X(REPLACE, "replace") X(INTERSECT, "intersect")               \
    X(UNION, "union") X(XOR, "xor") X(EXCLUDE, "exclude") X(PATTERN, "pattern")                     \
    X(BITMAP, "bitmap") X(LINEAR, "linear") X(RADIAL, "radial") X(DIAMOND, "diamond")               \
    X(TILE, "tile") X(FLIP_X, "flip-x") X(FLIP_Y, "flip-y") X(FLIP_XY, "flip-xy")                   \
    X(CLAMP, "clamp") X(PAD, "pad") X(REPEAT, "repeat") X(REFLECT, "reflect") X(MOVE, "move")       \
    X(HLINE, "hline") X(VLINE, "vline") X(CURV, "curv") X(QCURVE, "qcurve") X(QCURV, "qcurv")       \
    X(CLOSE, "close") X(SWEEP, "sweep") X(LARGE, "large") X(BACKDROP, "backdrop") X(BOLD, "bold")   \
    X(ITALIC, "italic") X(UNDERLINE, "underline") X(STRIKE, "strike")

#define ZEL_KEYWORD_ENUM(name, text) KW_##name,
enum Keyword : uint8_t { KW_NONE, ZEL_DRAW_KEYWORDS(ZEL_KEYWORD_ENUM) KW_COUNT };
#undef ZEL_KEYWORD_ENUM

#define ZEL_KEYWORD_NAME(name, text) text,
constexpr const char* KEYWORD_NAMES[KW_COUNT] = {nullptr, ZEL_DRAW_KEYWORDS(ZEL_KEYWORD_NAME)};
#undef ZEL_KEYWORD_NAME

// The keyword of each canonical symbol id, up to the largest a keyword has.
std::vector<uint8_t> g_keywords;
uint32_t g_silent_symbol = 0;  // silent?, a field of system/view
uint32_t g_color_symbol = 0;   // color, a field of a font

// The keyword a word of any type names, in any letter case.
Keyword keyword_of(const Cell* word) {
    const uint32_t canonical = symbol::resolve(word->data2);
    return canonical < g_keywords.size() ? Keyword(g_keywords[canonical]) : KW_NONE;
}

bool is(const Cell* v, int type) { return v && type_of(v) == type; }
bool is_point(const Cell* v) { return is(v, TYPE_PAIR) || is(v, TYPE_POINT2D); }
bool is_number(const Cell* v) { return is(v, TYPE_INTEGER) || is(v, TYPE_FLOAT); }
bool is_factor(const Cell* v) { return is_number(v) || is(v, TYPE_PERCENT); }
bool is_integer(const Cell* v) { return is(v, TYPE_INTEGER); }
bool is_word(const Cell* v) { return is(v, TYPE_WORD); }
bool is_block(const Cell* v) { return is(v, TYPE_BLOCK); }

int64_t truncated(double d) {
    if (std::isnan(d)) return 0;
    return int64_t(std::clamp(std::trunc(d), double(INT32_MIN), double(INT32_MAX)));
}

Point point_of(const Cell* v) {
    if (type_of(v) == TYPE_PAIR) return {pair::x_of(v), pair::y_of(v)};
    return {truncated(point::get(v, 0)), truncated(point::get(v, 1))};
}

double number_of(const Cell* v) { return type_of(v) == TYPE_INTEGER ? cell::get_int(v) : cell::get_float(v); }

// A tuple as the screen takes a colour: R, G and B in the low bytes, the
// fourth component (the transparency) in the top one, 0 for three.
uint32_t rgba_of(const Cell* tuple) {
    const uint8_t* b = tuple::bytes_of(tuple);
    uint32_t rgba = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    if (tuple::length_of(tuple) >= 4) rgba |= uint32_t(b[3]) << 24;
    return rgba;
}

bool function_context(Node ctx) {
    return context::on_stack(ctx) || context::kind_of(ctx) == context::KIND_FUNCTION;
}

// The value a word holds, when it may be read here: not for a word with no
// value, nor in print mode for a word of a function's context (a face is
// drawn long after the call that made its block returned).
const Cell* value_of(const Cell* word, bool print_mode) {
    const Node ctx = word->data1;
    const int32_t index = int32_t(word->data3);
    if (ctx == 0 || index < 0 || (print_mode && function_context(ctx))) return nullptr;
    const Cell* values = context::values_in(ctx);
    if (!values) return nullptr;
    const Cell* v = values + index;
    return type_of(v) == TYPE_UNSET ? nullptr : v;
}

// A value of the type, given as it is or by a word that holds one (a
// keyword holds none here: it is the next command or option).
const Cell* held_value(const Cell* v, int type, bool print_mode) {
    if (is(v, TYPE_WORD) && keyword_of(v) == KW_NONE) v = value_of(v, print_mode);
    return is(v, type) ? v : nullptr;
}

// ---- Errors ----------------------------------------------------------------------------

// Ends a drawing quietly; the entries catch it.
struct SilentStop {};

// Blocks being walked, the shape sub-dialect's included.
int g_walking = 0;

bool silent() {
    const Cell* view = system_object::field({system_object::VIEW});
    if (!view || type_of(view) != TYPE_OBJECT) return false;
    Cell word;
    cell::set(&word, TYPE_WORD, 0, g_silent_symbol, uint32_t(-1));
    const Cell* flag = object::select_word(view, &word);
    return type_of(flag) != TYPE_UNSET && !logic::is_false(flag);
}

// A drawing in print mode, and any walk of a DRAW block, ends quietly when
// the view is silent; the rest raises (the print-mode entry prints what
// reaches it).
[[noreturn]] void report(ErrorId id, const Cell& at, bool print_mode) {
    if ((print_mode || g_walking > 0) && silent()) throw SilentStop{};
    fire(id, &at);
}

// The error as `print` shows it.
void print_error(const Cell& error) {
    exits::attempt([&] {
        Cell value = error;
        gc::root keep(&value);
        Cell* text = stack::push_new();
        string::make_at(text, 64);
        dispatch::form(&value, text, INT_MAX);
        platform::print_string(text, true);
    });
}

// Runs a walk as an entry does: in print mode under a try of its own, its
// errors printed and the drawing over; otherwise raising them to the caller.
// A silent stop ends either quietly.
template <class Walk>
void run_entry(bool print_mode, Walk walk) {
    const cell::CycleScope cycles;
    if (!print_mode) {
        try {
            walk();
        } catch (const SilentStop&) {
        }
        return;
    }
    exits::attempt([&] {
        try {
            walk();
        } catch (const SilentStop&) {
        } catch (const ErrorThrow& e) {
            print_error(e.value);
            throw;
        }
    });
}

// ---- Reading a block -------------------------------------------------------------------

// A position in a block, read by index from the block's buffer at every step.
class Cursor {
public:
    explicit Cursor(const Cell& block) : block_(block), i_(int32_t(block.data1)) {}

    const Cell* peek() const {
        Series* s = memory::series_of(block_.data2);
        return i_ < int32_t(s->used() / sizeof(Cell)) ? s->cells() + i_ : nullptr;
    }
    const Cell* take() {
        const Cell* v = peek();
        if (v) i_++;
        return v;
    }
    void skip() { i_++; }
    int32_t index() const { return i_; }
    // The block positioned at index i.
    Cell at(int32_t i) const {
        Cell b = block_;
        b.data1 = uint32_t(i);
        return b;
    }

private:
    Cell block_;
    int32_t i_;
};

// Inside a block's walk: on the cycle-detection stack, counted as walked.
class Inside {
public:
    explicit Inside(Node node) {
        cell::cycle_push(node);
        g_walking++;
    }
    ~Inside() { g_walking--; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    // Constructed first: also a push that fails (the stack at its depth
    // limit) leaves the stack as deep as it found it.
    const cell::CycleScope cycles_;
};

// ---- The walker ------------------------------------------------------------------------

class Walker {
public:
    Walker(DrawContext& context, bool print_mode) : cx_(context), print_(print_mode) {}

    // A block of commands: words are commands, set-words take the block
    // after them, blocks nest (with no state saved around them).
    void walk(const Cell& block) {
        each(block, false, [this](Cursor& c) { command(c); }, [this](const Cell& b) { walk(b); });
    }

    [[noreturn]] void invalid(const Cursor& c, int32_t at) const {
        report(ERR_script_draw_invalid, c.at(at), print_);
    }

    const Cell* held(const Cell* v, int type) const { return held_value(v, type, print_); }

private:
    DrawContext& cx_;
    const bool print_;

    // The values of a block, one a command word (or lit-word, for shapes)
    // or a set-word or a nested block; none any other value. A block met
    // again inside itself would be walked for ever.
    template <class Command, class Nested>
    void each(const Cell& block, bool lit_words, Command command, Nested nested) {
        Cell kept = block;
        gc::root keep(&kept);
        if (cell::cycle_find(kept.data2)) report(ERR_script_draw_infinite, kept, print_);
        const Inside inside(kept.data2);
        Cursor c(kept);
        while (const Cell* v = c.peek()) {
            const int type = type_of(v);
            if (type == TYPE_WORD || (lit_words && type == TYPE_LIT_WORD)) {
                command(c);
            } else if (type == TYPE_SET_WORD) {
                set_word(c);
            } else if (type == TYPE_BLOCK) {
                const Cell inner = *v;
                c.skip();
                nested(inner);
            } else {
                invalid(c, c.index());
            }
        }
    }

    // word: the block from the value after it.
    void set_word(Cursor& c) {
        const int32_t at = c.index();
        Cell word = *c.take();
        if (word.data1 == 0 || (print_ && function_context(word.data1))) invalid(c, at);
        const Cell position = c.at(c.index());
        context::set(&word, &position);
    }

    // ---- Arguments ----

    // The next value when `accepts` takes it (then passed), else null.
    template <class Test>
    const Cell* optional(Cursor& c, Test accepts) const {
        const Cell* v = c.peek();
        if (!accepts(v)) return nullptr;
        c.skip();
        return v;
    }
    // The next value, which `accepts` must take.
    template <class Test>
    const Cell* required(Cursor& c, Test accepts) const {
        const Cell* v = optional(c, accepts);
        if (!v) invalid(c, c.index());
        return v;
    }
    Point point(Cursor& c) const { return point_of(required(c, is_point)); }
    bool optional_point(Cursor& c) const { return optional(c, is_point); }
    double number(Cursor& c) const { return number_of(required(c, is_number)); }
    bool optional_number(Cursor& c) const { return optional(c, is_number); }
    Cell block(Cursor& c) const { return *required(c, is_block); }
    // One of the keywords, when the next value is one of them.
    bool optional_keyword(Cursor& c, std::initializer_list<Keyword> any) const {
        return optional(c, [&](const Cell* v) {
            return is(v, TYPE_WORD) && std::find(any.begin(), any.end(), keyword_of(v)) != any.end();
        });
    }
    bool optional_colour(Cursor& c) const {
        return optional(c, [&](const Cell* v) { return held(v, TYPE_TUPLE) != nullptr; });
    }
    // A run of points, at least `least` of them (else an error where the
    // run starts); answers the index of the first.
    int32_t points(Cursor& c, int32_t least) const {
        const int32_t first = c.index();
        while (is_point(c.peek())) c.skip();
        if (c.index() - first < least) invalid(c, first);
        return first;
    }
    // 'pen or 'fill-pen before a transformation's arguments; any other
    // lit-word there is an error.
    void target(Cursor& c) const {
        const Cell* v = c.peek();
        if (!is(v, TYPE_LIT_WORD)) return;
        const Keyword k = keyword_of(v);
        if (k != KW_PEN && k != KW_FILL_PEN) invalid(c, c.index());
        c.skip();
    }
    // A command block after a command, walked between a save and a restore
    // of the pens: what it changes holds only inside it.
    void optional_commands(Cursor& c) {
        if (is(c.peek(), TYPE_BLOCK)) commands(block(c));
    }
    void commands(const Cell& block) {
        const DrawContext saved = cx_;
        walk(block);
        cx_.pen_on = saved.pen_on;
        cx_.pen = saved.pen;
        cx_.fill_on = saved.fill_on;
        cx_.fill = saved.fill;
        cx_.text_colour = saved.text_colour;
        cx_.font_colour_set = saved.font_colour_set;
    }

    // ---- Commands ----

    void command(Cursor& c) {
        const int32_t at = c.index();
        switch (keyword_of(c.take())) {
            case KW_PEN: pen_spec(c, false); break;
            case KW_FILL_PEN: pen_spec(c, true); break;
            case KW_LINE_WIDTH: number(c); break;
            case KW_LINE_JOIN:
            case KW_LINE_CAP:
            case KW_ANTI_ALIAS: required(c, is_word); break;
            case KW_LINE_PATTERN:
                while (optional(c, is_integer)) {
                }
                break;
            case KW_BOX: box(c); break;
            case KW_LINE: line(c); break;
            case KW_TRIANGLE: {
                const Point a = point(c), b = point(c), d = point(c);
                screen::draw_triangle(cx_, a, b, d);
                break;
            }
            case KW_POLYGON: points(c, 3); break;
            case KW_CIRCLE: circle(c); break;
            case KW_ELLIPSE: {
                const Point corner = point(c), size = point(c);
                screen::draw_ellipse_in(cx_, corner, size);
                break;
            }
            case KW_FONT: font(c); break;
            case KW_TEXT: text(c); break;
            case KW_ARC:
                point(c);
                point(c);
                number(c);
                number(c);
                optional_keyword(c, {KW_CLOSED});
                break;
            case KW_CURVE:
                point(c);
                point(c);
                point(c);
                optional_point(c);
                break;
            case KW_SPLINE:
                points(c, 2);
                optional_keyword(c, {KW_CLOSED});
                break;
            case KW_IMAGE: image(c); break;
            case KW_SHADOW: shadow(c); break;
            case KW_CLIP: clip(c); break;
            case KW_SHAPE: shape(block(c)); break;
            case KW_ROTATE:
                target(c);
                number(c);
                optional_point(c);
                optional_commands(c);
                break;
            case KW_SCALE:
                target(c);
                required(c, is_factor);
                required(c, is_factor);
                optional_point(c);
                optional_commands(c);
                break;
            case KW_TRANSLATE:
                target(c);
                point(c);
                optional_commands(c);
                break;
            case KW_SKEW:
                target(c);
                number(c);
                optional_number(c);
                optional_point(c);
                optional_commands(c);
                break;
            case KW_TRANSFORM:
                target(c);
                optional_point(c);
                number(c);
                required(c, is_factor);
                required(c, is_factor);
                point(c);
                optional_commands(c);
                break;
            case KW_PUSH: commands(block(c)); break;
            case KW_MATRIX: matrix(c); break;
            case KW_RESET_MATRIX:
            case KW_INVERT_MATRIX: target(c); break;
            default: invalid(c, at);
        }
    }

    // Two corners and a radius, which a cell grid has no use for.
    void box(Cursor& c) {
        const Point a = point(c), b = point(c);
        optional_number(c);
        screen::draw_box(cx_, a, b);
    }

    // Each segment of the run, drawn whatever the pen.
    void line(Cursor& c) {
        const int32_t first = points(c, 2);
        Cursor run(c.at(first));
        Point from = point_of(run.take());
        for (int32_t i = first + 1; i < c.index(); i++) {
            const Point to = point_of(run.take());
            screen::draw_line(cx_, from, to);
            from = to;
        }
    }

    // Twice the last radius across, once down (cells are about twice as
    // tall as wide); nothing below one cell.
    void circle(Cursor& c) {
        const Point centre = point(c);
        double radius = number(c);
        if (is_number(c.peek())) radius = number(c);
        if (!(radius >= 1) || radius > double(screen::MAX_RADIUS)) return;
        screen::draw_circle(cx_, centre, int64_t(radius));
    }

    void font(Cursor& c) {
        const Cell* v = held(c.peek(), TYPE_OBJECT);
        if (!v) invalid(c, c.index());
        c.skip();
        Cell word;
        cell::set(&word, TYPE_WORD, 0, g_color_symbol, uint32_t(-1));
        const Cell* colour = object::select_word(v, &word);
        cx_.font_colour_set = type_of(colour) == TYPE_TUPLE;
        if (cx_.font_colour_set) cx_.text_colour = screen::rgb_to_terminal(rgba_of(colour));
    }

    // The pen's colour until a font gives one; the cells keep their
    // background, as the shapes' do.
    void text(Cursor& c) {
        const Point at = point(c);
        const Cell* v = c.peek();
        if (!is(v, TYPE_STRING) && !is(v, TYPE_OBJECT)) invalid(c, c.index());
        c.skip();
        const Point cell{cx_.origin_x + at.x, cx_.origin_y + at.y};
        if (type_of(v) == TYPE_OBJECT) {
            const Cell face = *v;
            gc::root keep(&face);
            if (g_hooks.draw_face) g_hooks.draw_face(cx_, cell, &face);
            return;
        }
        screen::TextStyle style;
        style.flags = cx_.text_attrs | screen::TEXT_KEEP_BACKGROUND;
        style.fg = cx_.pen_on && !cx_.font_colour_set ? cx_.pen : cx_.text_colour;
        const screen::Rect box{cell.x, cell.y, cx_.clip.right, cx_.clip.bottom};
        screen::draw_text(screen::text_of(v), box, cx_.clip, style);
    }

    // An image, its corners, a colour key, then a border or a crop.
    void image(Cursor& c) {
        if (!held(c.peek(), TYPE_IMAGE)) invalid(c, c.index());
        c.skip();
        points(c, 0);
        optional_colour(c);
        if (optional_keyword(c, {KW_CROP})) {
            point(c);
            point(c);
        } else {
            optional_keyword(c, {KW_BORDER});
        }
    }

    void shadow(Cursor& c) {
        if (optional_keyword(c, {KW_OFF})) return;
        point(c);
        if (optional(c, is_integer)) optional(c, is_integer);
        optional_colour(c);
        optional_keyword(c, {KW_INSET});
    }

    // Nothing is clipped here; a command block is walked all the same.
    void clip(Cursor& c) {
        if (is(c.peek(), TYPE_BLOCK)) {
            shape(block(c));
        } else {
            point(c);
            point(c);
        }
        optional_keyword(c, {KW_REPLACE, KW_INTERSECT, KW_UNION, KW_XOR, KW_EXCLUDE});
        optional_commands(c);
    }

    // Exactly six numbers; a block that is not is blamed on what came before it.
    void matrix(Cursor& c) {
        target(c);
        const int32_t before = c.index() - 1;
        const Cell numbers = block(c);
        Cursor each(numbers);
        int count = 0;
        for (const Cell* v; (v = each.take()); count++)
            if (!is_number(v)) invalid(c, before);
        if (count != 6) invalid(c, before);
    }

    // ---- Pen specs ----

    void pen_spec(Cursor& c, bool fill) {
        const Cell* v = c.peek();
        const Keyword k = is(v, TYPE_WORD) ? keyword_of(v) : KW_NONE;
        if (k == KW_OFF || k == KW_PATTERN || k == KW_BITMAP || k == KW_LINEAR || k == KW_RADIAL ||
            k == KW_DIAMOND)
            c.skip();
        switch (k) {
            case KW_OFF: (fill ? cx_.fill_on : cx_.pen_on) = false; return;
            case KW_PATTERN: pattern(c); return;
            case KW_BITMAP: bitmap(c); return;
            case KW_LINEAR:
            case KW_RADIAL:
            case KW_DIAMOND: gradient(c, k); return;
            default: break;
        }
        const Cell* colour = held(v, TYPE_TUPLE);
        if (!colour) invalid(c, c.index());
        c.skip();
        const uint32_t terminal = screen::rgb_to_terminal(rgba_of(colour));
        if (fill) {
            cx_.fill = terminal;
            cx_.fill_on = true;
            return;
        }
        cx_.pen = terminal;
        cx_.pen_on = true;
        if (!cx_.font_colour_set) cx_.text_colour = terminal;
    }

    void tile_mode(Cursor& c) const {
        optional_keyword(c, {KW_TILE, KW_FLIP_X, KW_FLIP_Y, KW_FLIP_XY, KW_CLAMP});
    }

    // A tile's size, its start and end, a tile mode, then its commands,
    // which are not walked: there is nothing to fill with them here.
    void pattern(Cursor& c) {
        point(c);
        if (optional_point(c)) optional_point(c);
        tile_mode(c);
        block(c);
    }

    // Only a word holding the image: a literal image is refused.
    void bitmap(Cursor& c) {
        const Cell* v = c.peek();
        if (!is(v, TYPE_WORD) || !is(value_of(v, print_), TYPE_IMAGE)) invalid(c, c.index());
        c.skip();
        if (optional_point(c)) optional_point(c);
        tile_mode(c);
    }

    // Colours, each with an optional offset; answers how many.
    int colour_stops(Cursor& c) const {
        int count = 0;
        for (; optional_colour(c); count++)
            if (is(c.peek(), TYPE_FLOAT)) c.skip();
        return count;
    }

    void gradient(Cursor& c, Keyword kind) {
        if (is_point(c.peek())) {
            // The older form: start, two integers, up to three numbers, then
            // at least two colours.
            point(c);
            required(c, is_integer);
            required(c, is_integer);
            for (int k = 0; k < 3; k++)
                if (!optional_number(c)) break;
            const int32_t first = c.index();
            if (colour_stops(c) < 2) invalid(c, first);
            return;
        }
        colour_stops(c);
        if (optional_point(c)) {
            if (kind == KW_LINEAR) {
                point(c);
            } else if (kind == KW_RADIAL) {
                number(c);
                optional_point(c);
            } else {
                point(c);
                optional_point(c);
            }
        }
        optional_keyword(c, {KW_PAD, KW_REPEAT, KW_REFLECT});
    }

    // ---- Shapes ----

    // Words and lit-words (relative coordinates) are the shape's commands;
    // blocks nest; set-words as in a command block.
    void shape(const Cell& block) {
        each(block, true, [this](Cursor& c) { shape_command(c); }, [this](const Cell& b) { shape(b); });
    }

    void shape_command(Cursor& c) {
        const int32_t at = c.index();
        switch (keyword_of(c.take())) {
            case KW_MOVE: point(c); break;
            case KW_LINE: points(c, 1); break;
            case KW_HLINE:
            case KW_VLINE: number(c); break;
            case KW_ARC:
                point(c);
                number(c);
                number(c);
                number(c);
                if (optional_keyword(c, {KW_SWEEP, KW_LARGE})) optional_keyword(c, {KW_SWEEP, KW_LARGE});
                break;
            case KW_CURVE: points(c, 3); break;
            case KW_CURV:
            case KW_QCURVE: points(c, 2); break;
            case KW_QCURV: points(c, 1); break;
            case KW_CLOSE: break;
            default: invalid(c, at);
        }
    }
};

// ---- Style runs ------------------------------------------------------------------------

class StyleWalker {
public:
    StyleWalker(std::vector<screen::ScreenCell>& cells, int64_t characters, bool print_mode)
        : cells_(cells), characters_(characters), print_(print_mode) {}

    void walk(const Cell& styles) {
        Cursor c(styles);
        while (const Cell* v = c.peek()) {
            const int32_t at = c.index();
            c.skip();
            switch (type_of(v)) {
                case TYPE_PAIR: select(pair::x_of(v), pair::y_of(v)); break;
                case TYPE_TUPLE: screen::set_run_foreground(cells_, start_, count_, rgba_of(v)); break;
                case TYPE_STRING:  // a font's name
                case TYPE_INTEGER:  // and its size
                case TYPE_FLOAT: break;
                case TYPE_WORD: style(c, keyword_of(v), at); break;
                default: invalid(c, at);
            }
        }
    }

private:
    std::vector<screen::ScreenCell>& cells_;
    const int64_t characters_;
    const bool print_;
    int64_t start_ = 0, count_ = 0;  // the range, 0-based

    [[noreturn]] void invalid(const Cursor& c, int32_t at) const {
        report(ERR_script_draw_invalid, c.at(at), print_);
    }

    // Characters start to start + length - 1, 1-based, cut at the text's end.
    void select(int64_t start, int64_t length) {
        start_ = start - 1;
        count_ = std::min(start_ + std::max<int64_t>(length, 0), characters_) - start_;
    }

    void style(Cursor& c, Keyword k, int32_t at) {
        switch (k) {
            case KW_BACKDROP: {
                const Cell* v = c.peek();
                v = held_value(v, TYPE_TUPLE, print_);
                if (!v) invalid(c, c.index());
                c.skip();
                screen::set_run_background(cells_, start_, count_, rgba_of(v));
                return;
            }
            case KW_BOLD: screen::add_run_attributes(cells_, start_, count_, screen::ATTR_BOLD); return;
            case KW_ITALIC: screen::add_run_attributes(cells_, start_, count_, screen::ATTR_ITALIC); return;
            case KW_UNDERLINE: screen::add_run_attributes(cells_, start_, count_, screen::ATTR_UNDERLINE); break;
            case KW_STRIKE: screen::add_run_attributes(cells_, start_, count_, screen::ATTR_STRIKE); break;
            case KW_BORDER: break;
            default: invalid(c, at);
        }
        // A line's colour and style, which a cell cannot show.
        if (is(c.peek(), TYPE_TUPLE)) c.skip();
        if (is(c.peek(), TYPE_LIT_WORD)) c.skip();
    }
};

}  // namespace

// ---- Entries ---------------------------------------------------------------------------

void init() {
    uint32_t canonical[KW_COUNT] = {};
    uint32_t largest = 0;
    for (int k = 1; k < KW_COUNT; k++) {
        canonical[k] = symbol::resolve(symbol::make(KEYWORD_NAMES[k]));
        largest = std::max(largest, canonical[k]);
    }
    g_keywords.assign(largest + 1, KW_NONE);
    for (int k = 1; k < KW_COUNT; k++) g_keywords[canonical[k]] = uint8_t(k);
    g_silent_symbol = symbol::make("silent?");
    g_color_symbol = symbol::make("color");
}

void draw(DrawContext& context, const Cell* commands, bool print_mode) {
    if (type_of(commands) != TYPE_BLOCK || block::length_q(commands) <= 0) return;
    context.pen_on = true;
    context.pen = 0;
    context.fill_on = false;
    context.font_colour_set = false;
    const Cell block = *commands;
    gc::root keep(&block);
    run_entry(print_mode, [&] { Walker(context, print_mode).walk(block); });
}

void draw_image(const Cell*, const Cell* commands) {
    // An empty clip: the commands touch no cell of the grid.
    DrawContext context;
    draw(context, commands, false);
}

void style_runs(std::vector<screen::ScreenCell>& cells, const Cell* styles, const Cell* text, bool print_mode) {
    if (type_of(styles) != TYPE_BLOCK) return;
    const int64_t characters =
        type_of(text) == TYPE_STRING ? int64_t(screen::text_of(text).count) : int64_t(cells.size());
    const Cell block = *styles;
    gc::root keep(&block);
    run_entry(print_mode, [&] { StyleWalker(cells, characters, print_mode).walk(block); });
}

}  // namespace zel::draw
