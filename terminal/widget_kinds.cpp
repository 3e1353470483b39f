// The widget kinds: each kind's setup and its update, draw and event hooks.
// Windows draw nothing; fields edit their text; buttons, check boxes and
// radio buttons react to Space and clicks; text lists move their selection
// and scroll; group boxes draw a border; a base may show another widget's
// caret; progress bars, check boxes, radio buttons and text lists have
// their display text built by the Zel builders of TUI-helpers.
#include <algorithm>

#include "foundation/simple_types.h"
#include "foundation/stamp.h"
#include "scalars/integer.h"
#include "scalars/tuple.h"
#include "series/block.h"
#include "series/map.h"
#include "series/string.h"
#include "terminal/draw.h"
#include "terminal/face_fields.h"
#include "terminal/gui_ops.h"
#include "terminal/widgets.h"

namespace zel::gui {

using fields::Word;
using screen::Rect;

namespace {

const Cell NONE{TYPE_NONE, 0, 0, 0};

bool focused(const Widget* w) { return w->flags & W_FOCUSED; }

// ---- Builders --------------------------------------------------------------------------

Cell call_helper(const Widget* w, Word name) {
    // Runs the named helper with the widget's face as its one argument and answers whatever the
    // helper returns.
    const Cell face = w->face;
    return call_helpers(name, &face, 1);
}

// The builder's answer is dropped here; unlike update_by_ui, nothing is stored in the widget's ui.
void update_by_text(Widget* w, Word builder) { call_helper(w, builder); }

// The string the builder answers is the widget's ui.
void update_by_ui(Widget* w, Word builder) {
    // The builder can run script code that destroys the widget, so the record is looked up again
    // by handle afterwards; set_widget_ui does nothing when that lookup answers null.
    const uint32_t handle = w->handle;
    Cell ui = call_helper(w, builder);
    set_widget_ui(widget_of(handle), &ui);
}

void no_update(Widget*) {}
void no_draw(Widget*, int64_t, int64_t, const Rect&) {}
void no_event(Widget*, uint32_t, const event::GuiEvent&, uint32_t) {}

// True only for a key event not flagged special whose code is the space character.
bool space_key(uint32_t type, const event::GuiEvent& r, uint32_t flags) {
    return type == event::EVT_KEY && !(flags & event::FLAG_SPECIAL_KEY) && r.code == ' ';
}

// ---- Plain kinds -----------------------------------------------------------------------

void draw_plain(Widget* w, int64_t x, int64_t y, const Rect& outer) { generic_draw(w, x, y, outer, DRAW_EMBEDDED); }

// Unlike draw_plain, a progress bar is drawn without DRAW_EMBEDDED.
void draw_progress(Widget* w, int64_t x, int64_t y, const Rect& outer) { generic_draw(w, x, y, outer, 0); }

void draw_button(Widget* w, int64_t x, int64_t y, const Rect& outer) {
    // A focused button is drawn with its colours reversed.
    generic_draw(w, x, y, outer, DRAW_EMBEDDED | (focused(w) ? DRAW_REVERSE : 0));
}

void button_event(Widget* w, uint32_t type, const event::GuiEvent& r, uint32_t flags) {
    if (!space_key(type, r, flags)) return;
    // The click handler may destroy the button; redraw is given the handle's lookup, and redraw
    // ignores null.
    const uint32_t handle = w->handle;
    g_loop.send(event::EVT_CLICK, w, 0);
    redraw(widget_of(handle));
}

// ---- Base and its caret option ---------------------------------------------------------

// `caret` word and a face with a widget, among the option pairs: the base
// shows that widget's caret at its own place.
void setup_base(Widget* w) {
    // Options are read as a flat block of word and value pairs, so a block of odd length is
    // ignored whole. Each `caret` pair links host and target both ways, and a later pair
    // overwrites caret_of, so the last one wins. The target is counted in its window's caret_count
    // only when it first gains W_CARET. A target not yet under a window is not counted.
    Cell options = fields::read(&w->face, fields::OPTIONS);
    if (type_of(&options) != TYPE_BLOCK) return;
    const int n = block::length_q(&options);
    if (n % 2) return;
    for (int i = 0; i < n; i += 2) {
        const Cell* key = block::head(&options) + i;
        if (!fields::is(key, fields::CARET)) continue;
        Cell target_face = *(key + 1);
        Widget* target = widget_of_face(&target_face);
        if (!target) continue;
        w->flags |= W_CARET_HOST;
        w->caret_of = target->handle;
        target->caret_host = w->handle;
        if (!(target->flags & W_CARET)) {
            target->flags |= W_CARET;
            if (screen::Window* window = window_of(target)) window->caret_count++;
        }
    }
}

void draw_base(Widget* w, int64_t x, int64_t y, const Rect& outer) {
    // A base that hosts no caret draws like any plain widget. A host draws nothing itself; it only
    // places the terminal caret at its own top-left cell (row first), and only while its target
    // has focus.
    if (!(w->flags & W_CARET_HOST)) return draw_plain(w, x, y, outer);
    const Widget* target = widget_of(w->caret_of);
    if (target && focused(target)) screen::set_caret(int32_t(y), int32_t(x));
}

// ---- Group box -------------------------------------------------------------------------

// A border cell: a wide character it cuts into is blanked whole.
void border_cell(int64_t x, int64_t y, uint32_t ch, const uint32_t* colour) {
    // cell_at answers null outside the grid, and then nothing is written.
    screen::ScreenCell* c = screen::cell_at(x, y);
    if (!c) return;
    // The cell is the tail of a wide character: cells to its left are blanked up to and including
    // the one that starts it.
    if (c->attrs & screen::ATTR_CONTINUATION)
        for (int64_t k = x - 1; k >= 0; k--) {
            screen::ScreenCell* left = screen::cell_at(k, y);
            const bool start = !(left->attrs & screen::ATTR_CONTINUATION);
            left->ch = ' ';
            left->attrs &= ~screen::ATTR_CONTINUATION;
            if (start) break;
        }
    // Cells to the right that continue a wide character starting at this cell are blanked too, so
    // no half character is left on screen.
    for (int64_t k = x + 1; screen::ScreenCell* right = screen::cell_at(k, y); k++) {
        if (!(right->attrs & screen::ATTR_CONTINUATION)) break;
        right->ch = ' ';
        right->attrs &= ~screen::ATTR_CONTINUATION;
    }
    c->ch = ch;
    c->attrs &= ~screen::ATTR_CONTINUATION;
    // Without a border colour the cell keeps the foreground it had.
    if (colour) c->fg = *colour;
}

void draw_group_box(Widget* w, int64_t x, int64_t y, const Rect& outer) {
    // Background, image, ui and DRAW commands are drawn as usual, but the face text is left out;
    // it is drawn below as the title in the top border.
    generic_draw(w, x, y, outer, DRAW_EMBEDDED | DRAW_NO_FACE_TEXT);
    const Rect clip = clip_of(w, x, y, outer);
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    Cell options = fields::read(&w->face, fields::OPTIONS);
    const Cell* corners = fields::select(&options, fields::BORDER_CORNERS);
    const bool round = corners && fields::is(corners, fields::ROUND);
    const Cell* border = fields::select(&options, fields::BORDER_COLOR);
    uint32_t colour = 0;
    const bool coloured = border && type_of(border) == TYPE_TUPLE;
    if (coloured) {
        Cell tuple = *border;
        // The first three bytes of the tuple give red, green and blue, mapped to the 256-colour
        // palette.
        colour = screen::rgb_to_256(tuple::bytes_of(&tuple)[0], tuple::bytes_of(&tuple)[1], tuple::bytes_of(&tuple)[2]);
    }
    // x1 and y1 are the last column and row of the box, the size taken as at least 1. For example,
    // x = 5 and width 10 give x1 = 14, so the top edge fills columns 6 to 13 and the corners sit
    // at 5 and 14.
    const int64_t x1 = x + std::max<int64_t>(int64_t(w->width()), 1) - 1;
    const int64_t y1 = y + std::max<int64_t>(int64_t(w->height()), 1) - 1;
    // Only cells inside the clip are written.
    auto put = [&](int64_t cx, int64_t cy, uint32_t ch) {
        if (cx >= clip.left && cx < clip.right && cy >= clip.top && cy < clip.bottom)
            border_cell(cx, cy, ch, coloured ? &colour : nullptr);
    };
    for (int64_t cx = x + 1; cx < x1; cx++) {
        put(cx, y, 0x2500);
        put(cx, y1, 0x2500);
    }
    for (int64_t cy = y + 1; cy < y1; cy++) {
        put(x, cy, 0x2502);
        put(x1, cy, 0x2502);
    }
    // The edge loops stop short of the corners. For a box one cell wide, all four corners fall on
    // the same cell, and the last one written, the bottom-right, is what shows.
    put(x, y, round ? 0x256D : 0x250C);
    put(x1, y, round ? 0x256E : 0x2510);
    put(x, y1, round ? 0x2570 : 0x2514);
    put(x1, y1, round ? 0x256F : 0x2518);
    Cell text = fields::read(&w->face, fields::TEXT);
    if (type_of(&text) != TYPE_STRING) return;
    // para is cleared so the face's alignment and wrapping do not move the title off the top row's
    // left.
    screen::TextStyle style = style_of(w, DRAW_EMBEDDED);
    style.para = 0;
    // The title occupies the top row between the two corners and is cut to the clip.
    const Rect title{x + 1, y, x1, y + 1};
    const Rect title_clip{std::max(title.left, clip.left), std::max(title.top, clip.top),
                          std::min(title.right, clip.right), std::min(title.bottom, clip.bottom)};
    screen::draw_text(screen::text_of(&text), title, title_clip, style);
}

// ---- Field -----------------------------------------------------------------------------

// The face's text, made a string when it is not one.
Cell field_text(Widget* w) {
    // A face whose text is not a string is given a new string, so that the key handlers always
    // have one to edit.
    Cell text = fields::read(&w->face, fields::TEXT);
    if (type_of(&text) == TYPE_STRING) return text;
    string::make_at(&text, 10);
    fields::put(&w->face, fields::TEXT, &text);
    return text;
}

// The cell is copied because text_of takes a non-const cell.
uint32_t char_at(const Cell* text, int32_t i) {
    Cell t = *text;
    return screen::text_of(&t).at(size_t(i));
}

void field_key(Widget* w, int32_t code, bool special) {
    // The caret keeps three values: index in characters, column in cells before the caret, and
    // width as the whole text's cells.
    Caret& c = w->caret;
    if (!special && (code == 0 || code == 9 || code == 13)) return;  // the View engine's
    Cell text = field_text(w);
    // A script may have shortened the text, so the index is clamped into the current length before
    // any key uses it.
    const int32_t length = std::max(string::length_q(&text), 0);
    c.index = std::clamp(c.index, 0, length);
    // Each caret move accepts either a special key code or a plain control code. The column
    // changes by the cell width of the character passed over.
    if ((special && code == -23) || (!special && code == 2)) {
        if (c.index > 0) c.column -= screen::cell_width(char_at(&text, --c.index));
    } else if ((special && code == -22) || (!special && code == 6)) {
        if (c.index < length) c.column += screen::cell_width(char_at(&text, c.index++));
    } else if (special) {
        return;
    } else if (code == 8 || code == 127) {
        if (c.index > 0) {
            const int cw = screen::cell_width(char_at(&text, c.index - 1));
            // The position is counted from the string cell's data1, not from the start of its
            // buffer.
            string::remove_char(&text, int(text.data1) + --c.index);
            c.column -= cw;
            c.width -= cw;
        }
    } else if (code < 32) {
        return;
    } else {
        const int cw = screen::cell_width(uint32_t(code));
        // An insert is refused if it would make the text wider than the widget. With width 10 and
        // a text 9 cells wide, a 2-cell character is refused because 8 < 9, while a 1-cell
        // character goes in.
        if (int64_t(w->width()) - cw < c.width) return;
        Series* s = string::insert_char(string::buffer_of(&text), int(text.data1) + c.index, uint32_t(code));
        memory::touch(s);
        c.index++;
        c.column += cw;
        c.width += cw;
    }
    redraw(w);
}

// Characters are walked from the start, and the caret stops before the first one whose right edge
// would pass x. With widths 1, 2 and 1 and x = 2.5, the caret ends at index 1, column 1.
void field_click(Widget* w, float x) {
    Cell text = field_text(w);
    Caret& c = w->caret;
    const int32_t length = std::max(string::length_q(&text), 0);
    c.index = 0;
    c.column = 0;
    while (c.index < length) {
        const int cw = screen::cell_width(char_at(&text, c.index));
        if (float(c.column + cw) > x) break;
        c.column += cw;
        c.index++;
    }
    redraw(w);
}

void field_event(Widget* w, uint32_t type, const event::GuiEvent& r, uint32_t flags) {
    if (type == event::EVT_KEY) field_key(w, r.code, flags & event::FLAG_SPECIAL_KEY);
    else if (type == event::EVT_CLICK) field_click(w, r.x);
}

void setup_field(Widget* w) {
    // W_CARET is set here, before make_view links the widget under its parent, so the window's
    // caret_count includes it. The caret starts after the longest prefix of the text that fits.
    w->flags |= W_CARET;
    set_caret(w, true);
}

// A script that changed the text leaves the caret within it.
void update_field(Widget* w) { set_caret(w, false); }

void draw_field(Widget* w, int64_t x, int64_t y, const Rect& outer) {
    // A field draws a single row, whatever its height.
    generic_draw(w, x, y, outer, DRAW_EMBEDDED | ((w->flags & W_PASSWORD) ? DRAW_PASSWORD : 0), 1);
    // There is no caret if the field is unfocused or has no caret, or if a live base hosts its
    // caret; in that case the base places it.
    if (!focused(w) || !(w->flags & W_CARET) || widget_of(w->caret_host)) return;
    const Rect clip = clip_of(w, x, y, outer, 1);
    const int64_t column = x + w->caret.column;
    // The column may equal clip.right, so the caret can sit just past the last visible cell.
    if (y >= clip.top && y < clip.bottom && column >= clip.left && column <= clip.right)
        screen::set_caret(int32_t(y), int32_t(column));
}

// ---- Check and radio -------------------------------------------------------------------

void draw_check(Widget* w, int64_t x, int64_t y, const Rect& outer) {
    // The face text is not drawn; check boxes and radio buttons show only the ui string their
    // builder made.
    generic_draw(w, x, y, outer, DRAW_EMBEDDED | DRAW_NO_FACE_TEXT | (focused(w) ? DRAW_REVERSE : 0));
}

void check_event(Widget* w, uint32_t type, const event::GuiEvent& r, uint32_t flags) {
    // A focus change only redraws the widget.
    if (type == event::EVT_FOCUS) return redraw(w);
    const bool key = space_key(type, r, flags);
    if (type != event::EVT_CLICK && !key) return;
    Cell data = fields::read(&w->face, fields::DATA);
    Cell next;
    // A radio button is always set to true. A check box toggles: none becomes true, a logic value
    // is negated, and anything else becomes false.
    if (w->kind == Kind::radio) logic::set(&next, true);
    else if (type_of(&data) == TYPE_NONE) logic::set(&next, true);
    else if (type_of(&data) == TYPE_LOGIC) logic::set(&next, !logic::get(&data));
    else logic::set(&next, false);
    fields::put(&w->face, fields::DATA, &next);
    // run_update can run script code that destroys the widget, so the handle and kind are kept for
    // use afterwards.
    const uint32_t handle = w->handle;
    const Kind kind = w->kind;
    run_update(w);
    if (!(w = widget_of(handle))) return;
    redraw(w);
    // A click on a radio becomes `change` in the View engine's `radio`
    // event function: sent here too, its on-change would run twice.
    if (kind == Kind::check || key) g_loop.send_value(event::EVT_CHANGE, w, 0);
}

// ---- Text list -------------------------------------------------------------------------

int32_t item_count(const Cell* data) {
    // The count of items a text list shows: the length of a block or hash, the entry count of a
    // map, and 0 for any other value.
    Cell d = *data;
    switch (type_of(&d)) {
        case TYPE_BLOCK: case TYPE_HASH: return std::max(block::length_q(&d), 0);
        case TYPE_MAP: return map::entry_count(&d);
        default: return 0;
    }
}

// Values count as equal only when both are none, or both are integers with the same value; every
// other pair counts as different.
bool same_value(const Cell* a, const Cell* b) {
    if (type_of(a) != type_of(b)) return false;
    if (type_of(a) == TYPE_INTEGER) return cell::get_int(a) == cell::get_int(b);
    return type_of(a) == TYPE_NONE;
}

void list_event(Widget* w, uint32_t type, const event::GuiEvent& r, uint32_t flags) {
    if (type == event::EVT_FOCUS) {
        const uint32_t handle = w->handle;
        run_update(w);
        return redraw(widget_of(handle));
    }
    const Cell old = fields::read(&w->face, fields::SELECTED);
    const Cell data = fields::read(&w->face, fields::DATA);
    const int32_t count = item_count(&data);
    // Items are numbered from 1. A selection that is not an integer is treated as 0, meaning
    // nothing is selected.
    const int32_t current = type_of(&old) == TYPE_INTEGER ? cell::get_int(&old) : 0;
    // The scrolling follows the selection taken (update_list), not the key:
    // a select actor that refuses the move leaves the list where it was.
    int32_t index = current;
    // One special code moves the selection up but not above item 1. The other moves it down but
    // not past count, so from no selection it reaches item 1.
    if (type == event::EVT_KEY && (flags & event::FLAG_SPECIAL_KEY) && r.code == -20) {
        if (index <= 1) return;
        index--;
    } else if (type == event::EVT_KEY && (flags & event::FLAG_SPECIAL_KEY) && r.code == -21) {
        if (index >= count) return;
        index++;
    } else if (type == event::EVT_CLICK) {
        if (r.y < 0) return;
        // The clicked row is converted to an item number from 1. With scroll_top at 3, a click on
        // row 0 picks item 4.
        const int64_t picked = int64_t(w->scroll_top) + int64_t(r.y) + 1;
        // Below the last item there is nothing to select.
        if (picked > count) return;
        index = int32_t(picked);
    } else {
        return;
    }
    // Choosing the item already selected does nothing.
    if (index == current && type_of(&old) == TYPE_INTEGER) return;
    const uint32_t handle = w->handle;
    // The select event goes out first. Its answer is kept so that a handled select suppresses the
    // later change event.
    const bool done = g_loop.send_value(event::EVT_SELECT, w, index);
    if (!(w = widget_of(handle))) return;
    const Cell now = fields::read(&w->face, fields::SELECTED);
    // If the select handler changed the selection itself, that choice stands and this handler does
    // nothing more.
    if (!same_value(&now, &old)) return;
    Cell selected;
    integer::make_at(&selected, index);
    fields::put(&w->face, fields::SELECTED, &selected);
    run_update(w);
    if (!(w = widget_of(handle))) return;
    redraw(w);
    if (!done) g_loop.send_value(event::EVT_CHANGE, w, index);
}

// The selection is kept in sight: a list made with an item far down
// selected, or one a script selects, shows that item (nothing else scrolls
// a text list but moving its selection).
void update_list(Widget* w) {
    // The selection is clamped to the item count and then scrolled into view. With 5 rows,
    // scroll_top 0 and item 8 selected, 7 >= 5 sets scroll_top to 3, so items 4 to 8 are shown.
    const Cell selected = fields::read(&w->face, fields::SELECTED);
    const int64_t rows = std::max<int64_t>(int64_t(w->height()), 1);
    if (type_of(&selected) == TYPE_INTEGER) {
        const Cell data = fields::read(&w->face, fields::DATA);
        const int64_t index = std::min<int64_t>(cell::get_int(&selected), item_count(&data));
        if (index >= 1 && index - 1 < w->scroll_top) w->scroll_top = int32_t(index - 1);
        if (index >= 1 && index - 1 >= w->scroll_top + rows) w->scroll_top = int32_t(index - rows);
    }
    update_by_text(w, fields::MAKE_TEXT_LIST_UI);
}

// ---- Rich text -------------------------------------------------------------------------

// A cell a character of the text, styled by the face's data.
void update_rich_text(Widget* w) {
    // The runs are rebuilt on each update: one unstyled run per character, then styled by the
    // face's data block when it is a block.
    w->runs.clear();
    Cell text = fields::read(&w->face, fields::TEXT);
    if (type_of(&text) != TYPE_STRING) return;
    const screen::Text t = screen::text_of(&text);
    w->runs.reserve(t.count);
    for (size_t i = 0; i < t.count; i++) w->runs.push_back({t.at(i), 0, 0, 0});
    const Cell styles = fields::read(&w->face, fields::DATA);
    if (type_of(&styles) == TYPE_BLOCK) draw::style_runs(w->runs, &styles, &text, false);
}

void draw_rich_text(Widget* w, int64_t x, int64_t y, const Rect& outer) { generic_draw(w, x, y, outer, 0); }

// ---- The table -------------------------------------------------------------------------

const KindHooks WINDOW{no_update, no_draw, no_event};
// Each entry lists a kind's update, draw and event hooks in that order. The progress, check and
// radio entries wrap their builder words in lambdas.
const KindHooks FIELD{update_field, draw_field, field_event};
const KindHooks BUTTON{no_update, draw_button, button_event};
const KindHooks BASE{no_update, draw_base, no_event};
const KindHooks PROGRESS{[](Widget* w) { update_by_text(w, fields::MAKE_PROGRESS_UI); }, draw_progress, no_event};
const KindHooks GROUP_BOX{no_update, draw_group_box, no_event};
const KindHooks CHECK{[](Widget* w) { update_by_ui(w, fields::MAKE_CHECKBOX_UI); }, draw_check, check_event};
const KindHooks RADIO{[](Widget* w) { update_by_ui(w, fields::MAKE_RADIO_UI); }, draw_check, check_event};
const KindHooks TEXT_LIST{update_list, draw_plain, list_event};
const KindHooks RICH_TEXT{update_rich_text, draw_rich_text, no_event};
const KindHooks OTHER{no_update, draw_plain, no_event};

}  // namespace

// Any kind not listed gets the OTHER hooks, which draw plainly and ignore events.
const KindHooks* hooks_of(Kind kind) {
    switch (kind) {
        case Kind::window: return &WINDOW;
        case Kind::field: return &FIELD;
        case Kind::button: return &BUTTON;
        case Kind::base: return &BASE;
        case Kind::progress: return &PROGRESS;
        case Kind::group_box: return &GROUP_BOX;
        case Kind::check: return &CHECK;
        case Kind::radio: return &RADIO;
        case Kind::text_list: return &TEXT_LIST;
        case Kind::rich_text: return &RICH_TEXT;
        default: return &OTHER;
    }
}

// width is always the whole text's width in cells. With at_end, the caret goes after the longest
// prefix that fits the widget's width. Otherwise the index is clamped and its column is summed
// again, so a text changed by a script keeps the caret inside it. Text that is not a string resets
// the caret.
void set_caret(Widget* w, bool at_end) {
    Caret& c = w->caret;
    Cell text = fields::read(&w->face, fields::TEXT);
    if (type_of(&text) != TYPE_STRING) {
        c = Caret{};
        return;
    }
    const screen::Text t = screen::text_of(&text);
    int32_t whole = 0;
    for (size_t i = 0; i < t.count; i++) whole += screen::cell_width(t.at(i));
    if (at_end) {
        const screen::TextSize fit = screen::text_size_fitting(t, int32_t(std::max<int64_t>(int64_t(w->width()), 0)));
        c.index = fit.count;
        c.column = fit.width;
    } else {
        c.index = std::clamp<int32_t>(c.index, 0, int32_t(t.count));
        c.column = 0;
        for (int32_t i = 0; i < c.index; i++) c.column += screen::cell_width(t.at(size_t(i)));
    }
    c.width = whole;
}

void setup(Widget* w) {
    Backend& b = backend();
    switch (w->kind) {
        case Kind::window: {
            // The window widget owns the new screen::Window and becomes the current window. It
            // takes the focus only when nothing else has it.
            w->window = new screen::Window{w->left, w->top, w->right, w->bottom, w, nullptr, 0};
            if (w->flags & W_FULLSCREEN) screen::state().fullscreen = true;
            b.current_window = w;
            if (!b.focused) {
                b.focused = w;
                w->flags |= W_FOCUSED;
            }
            // The window is appended to the back-end's list; when the active window goes, the last
            // window in this list becomes the active one.
            b.windows.push_back(w->window);
            break;
        }
        case Kind::field: setup_field(w); break;
        case Kind::base: setup_base(w); break;
        // A text list starts scrolled to its first item.
        case Kind::text_list: w->scroll_top = 0; break;
        default: break;
    }
}

}  // namespace zel::gui
