// The `gui/...` operations of the terminal back-end as routines of the
// routine table (keys "gui-..."), which the back-end object's routines and
// the tests make with `_boot-routine`; and the operations that are more
// than a call of the widgets' own: the back-end's init, text measurements
// for the View engine, fonts and paras, the requesters, and a face's
// capture for `to image!`.
#include <algorithm>
#include <climits>

#include "foundation/collector.h"
#include "foundation/memory.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/eval.h"
#include "interpreter/exits.h"
#include "interpreter/object.h"
#include "interpreter/routine.h"
#include "os/image.h"
#include "scalars/float.h"
#include "scalars/handle.h"
#include "scalars/integer.h"
#include "scalars/pair.h"
#include "scalars/point.h"
#include "scalars/tuple.h"
#include "series/block.h"
#include "terminal/draw.h"
#include "terminal/face_fields.h"
#include "terminal/gui_ops.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "words/context.h"

namespace zel::gui {

namespace {

// The none value that operations answer with, or write to their result cell, when they have
// nothing to give.
const Cell NONE{TYPE_NONE, 0, 0, 0};

}  // namespace

// Looks the helper up by name in the global TUI-helpers object; when that global is missing or not
// an object, the read gives none and so does the call. A word cell for the name goes with the
// call, and the function and its arguments stay rooted while the call runs any Zel code. An exit
// from the helper is raised again here; otherwise the answer is the stack's top cell, copied
// before the scope restores the stack.
Cell call_helpers(fields::Word name, const Cell* arguments, int count) {
    Cell helpers = fields::global(fields::TUI_HELPERS);
    Cell function = fields::read(&helpers, name);
    if (type_of(&function) != TYPE_FUNCTION && type_of(&function) != TYPE_ROUTINE) return NONE;
    Cell word;
    cell::set(&word, TYPE_WORD, 0, fields::symbol(name), uint32_t(-1));
    gc::root keep(&function), keep_arguments(arguments, count);
    stack::TopScope scope;
    if (exits::Exit e = interpreter::call_with(&function, arguments, count, &word)) exits::raise_exit(e);
    return *(stack::top() - 1);
}

namespace {

// ---- Text layout -----------------------------------------------------------------------

// The characters of a text as they wrap at a width: where each starts.
struct Placed {
    // A newline gets width 0; every other character gets its screen cell width.
    int32_t column, line, width;
};

// Lines wrap as the screen's wrapping measure has them; the walk ends at a
// character too wide for a line of its own.
std::vector<Placed> lay_out(const screen::Text& text, int64_t limit, int32_t& lines) {
    std::vector<Placed> placed;
    placed.reserve(text.count);
    int32_t column = 0, line = 0;
    // Each processed character pushes exactly one entry, so entry i is character i of the text
    // until the walk breaks off.
    for (size_t i = 0; i < text.count; i++) {
        const uint32_t c = text.at(i);
        if (c == '\n') {
            placed.push_back({column, line, 0});
            line++;
            column = 0;
            continue;
        }
        const int w = screen::cell_width(c);
        if (column + w > limit) {
            // A character wider than the whole limit ends the walk, so fewer entries than
            // characters come back; with limit 0 the first visible character already ends it.
            if (w > limit) break;
            line++;
            column = 0;
        }
        placed.push_back({column, line, w});
        column += w;
    }
    // The count is the last line's index plus one, so an empty text still has 1 line.
    lines = line + 1;
    return placed;
}

// The width is the size's x, from a pair or a point, clamped at 0; a face without such a size has
// no width limit.
int64_t face_width(const Cell* face) {
    const Cell size = fields::read(face, fields::SIZE);
    if (type_of(&size) == TYPE_PAIR) return std::max(pair::x_of(&size), 0);
    if (type_of(&size) == TYPE_POINT2D) return std::max<int64_t>(int64_t(point::get(&size, 0)), 0);
    return INT32_MAX;
}

}  // namespace

// ---- Operations ------------------------------------------------------------------------

Cell* text_box_metrics(const Cell* face, const Cell* value, int32_t kind, Cell* out) {
    Cell text = fields::read(face, fields::TEXT);
    // Only a string text is measured; anything else answers none for every kind.
    if (type_of(&text) != TYPE_STRING) {
        *out = NONE;
        return out;
    }
    const screen::Text t = screen::text_of(&text);
    const int64_t limit = face_width(face);
    int32_t lines = 0;
    const std::vector<Placed> placed = lay_out(t, limit, lines);
    // May be less than the text's length when lay_out broke off.
    const int32_t n = int32_t(placed.size());
    // Where the caret after the last character is.
    auto end_of_text = [&]() -> Placed {
        if (n == 0) return {0, 0, 0};
        const Placed& last = placed[size_t(n - 1)];
        // After a trailing newline the caret is at the start of the next line; otherwise it is
        // right after the last placed character.
        if (last.width == 0 && t.at(size_t(n - 1)) == '\n') return {0, last.line + 1, 0};
        return {last.column + last.width, last.line, 0};
    };
    // Kinds 0 and 6 go from an index to a place, 1 and 5 from a place to an index, 2 and 3 answer
    // fixed measures, and any other kind the line count.
    switch (kind) {
        case 0: case 6: {
            if (type_of(value) != TYPE_INTEGER) break;
            const int32_t index = std::clamp<int32_t>(cell::get_int(value), 1, n + 1) - 1;
            const Placed p = index < n ? placed[size_t(index)] : end_of_text();
            // Kind 0 answers the character's top-left cell, kind 6 the corner past its
            // bottom-right: column plus width, line plus one.
            if (kind == 0) return point2d::make_at(out, float(p.column), float(p.line));
            return point2d::make_at(out, float(p.column + p.width), float(p.line + 1));
        }
        case 1: case 5: {
            float x = 0, y = 0;
            if (type_of(value) == TYPE_PAIR) {
                x = float(pair::x_of(value));
                y = float(pair::y_of(value));
            } else if (type_of(value) == TYPE_POINT2D) {
                x = point::get(value, 0);
                y = point::get(value, 1);
            } else {
                break;
            }
            // The character whose cells hold the point; past the end of its
            // line, the place after the line's last character.
            int32_t index = n;
            // A point above the text gives the first character; a value neither pair nor point
            // answers none.
            if (y < 0) {
                index = 0;
            } else {
                // The row is capped so that a huge y still converts to an int32.
                const int32_t row = int32_t(std::min(y, 2e9f));
                for (int32_t i = 0; i < n; i++) {
                    const Placed& p = placed[size_t(i)];
                    // The first character on a later line, or on this row with its right edge past
                    // x, or a newline on this row; for "ab\ncd" and point (5, 0), a and b end
                    // before x, so the newline matches and the answer is 3.
                    if (p.line > row || (p.line == row && (x < float(p.column + p.width) || p.width == 0))) {
                        index = i;
                        break;
                    }
                }
            }
            // When no character matches, n stays and the answer n + 1 is the place after the text.
            return integer::make_at(out, index + 1);
        }
        case 2: return float_::make_at(out, 1.0);
        case 3: {
            // The size comes from the screen's wrapping measure, with the face's width limit
            // capped to an int32.
            const screen::TextSize size = screen::text_size_wrapping(t, int32_t(std::min<int64_t>(limit, INT32_MAX)));
            return point2d::make_at(out, float(size.width), float(size.lines));
        }
        // The line count is the one lay_out gave, at the face's width.
        default: return integer::make_at(out, lines);
    }
    *out = NONE;
    return out;
}

// Only a string is measured, with no width limit; anything else answers none.
Cell* text_size(const Cell* text, Cell* out) {
    if (type_of(text) != TYPE_STRING) {
        *out = NONE;
        return out;
    }
    Cell t = *text;
    const screen::TextSize size = screen::text_size_fitting(screen::text_of(&t), INT32_MAX);
    return point2d::make_at(out, float(size.width), float(size.lines));
}

void init_backend(const Cell* given) {
    // A platform object given by the caller wins over system/view/platform; its fields are set
    // through fields::put, so no change handler runs.
    const Cell* platform = given ? given : fields::view_field(fields::PLATFORM);
    if (platform && type_of(platform) == TYPE_OBJECT) {
        Cell p = *platform, value;
        // Fixed version, build and product values for the platform object.
        const uint8_t version[3] = {10, 10, 10};
        tuple::make_at(&value, version, 3);
        fields::put(&p, fields::VERSION, &value);
        integer::make_at(&value, 1000);
        fields::put(&p, fields::BUILD, &value);
        integer::make_at(&value, 0);
        fields::put(&p, fields::PRODUCT, &value);
    }
    const Cell mode = call_helpers(fields::CHECK_COLOR_SUPPORT, nullptr, 0);
    // Colour mode is 4 only when the helper answers the integer 4; a missing helper or any other
    // answer gives 2.
    backend().colour_mode = type_of(&mode) == TYPE_INTEGER && cell::get_int(&mode) == 4 ? 4 : 2;
    // Capacities reserved up front; no element is added here.
    backend().windows.reserve(4);
    backend().pressed.reserve(16);
    screen::state().out.reserve(2000);
}

void update_para(const Cell* face) {
    // The face's state block carries an integer mask in its second cell, and the para field's
    // index in the face's context selects a bit of it.
    const Cell* state = fields::get(face, fields::STATE);
    if (!state || type_of(state) != TYPE_BLOCK) return;
    Cell b = *state;
    if (block::length_q(&b) < 2) return;
    Cell* mask = block::head(&b) + 1;
    if (type_of(mask) != TYPE_INTEGER) return;
    const int32_t i = context::find_word(object::context_of(face), fields::symbol(fields::PARA), true);
    // A para at index 5 sets bit 32; an index of 32 or more, a missing field, a short state or a
    // non-integer mask leaves the mask as it was.
    if (i >= 0 && i < 32) integer::make_at(mask, int32_t(uint32_t(cell::get_int(mask)) | 1u << i));
}

void update_font(const Cell* font_in, int32_t kind) {
    Cell font = *font_in;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 6) {
        // The font's realised form is gone; the block stays, so that the font
        // stays realised and its next change comes here too.
        if (Cell* state = fields::get(&font, fields::STATE); state && type_of(state) == TYPE_BLOCK) {
            // Emptying the series and touching it gives it a fresh change stamp, so a face_users
            // index kept for it is rebuilt on its next question.
            Series* s = memory::series_of(state->data2);
            s->tail = s->offset;
            memory::touch(s);
            // The state cell's position goes back to 0 to match the emptied series.
            state->data1 = 0;
        }
    }
    // The faces of the font are those of its parent block, from its head.
    Cell parent = fields::read(&font, fields::PARENT);
    if (type_of(&parent) != TYPE_BLOCK) return;
    Series* s = memory::series_of(parent.data2);
    // The count is taken once; the series is fetched again for each cell rather than held across
    // redraw.
    const int32_t n = int32_t(s->used() / sizeof(Cell));
    for (int32_t i = 0; i < n; i++)
        if (Widget* w = widget_of_face(memory::series_of(parent.data2)->cells() + i)) redraw(w);
}

namespace {

// The requesters' arguments: a title, a name and a filter of the types
// the helpers take, none for anything else. The folder or file asked for
// is where the requester starts (dropping it opened every requester at
// the current folder, whatever the script asked).
void requester_arguments(Cell* arguments, const Cell* title, const Cell* name, const Cell* filter) {
    // Each argument that is not of an accepted type goes to the helper as none.
    arguments[0] = type_of(title) == TYPE_STRING ? *title : NONE;
    arguments[1] = type_of(name) == TYPE_STRING || type_of(name) == TYPE_FILE ? *name : NONE;
    arguments[2] = type_of(filter) == TYPE_BLOCK ? *filter : NONE;
}

// The helper's answer goes to the routine's result cell.
routine::MachineValue request(fields::Word helper, const routine::MachineValue* a) {
    // Title, name and filter, then two logic arguments built from the fourth and fifth inputs.
    Cell arguments[5];
    requester_arguments(arguments, a[0].cell, a[1].cell, a[2].cell);
    logic::set(&arguments[3], logic_arg(a[3].cell));
    logic::set(&arguments[4], logic_arg(a[4].cell));
    *stack::arguments() = call_helpers(helper, arguments, 5);
    return routine::MachineValue{.cell = nullptr};
}

}  // namespace

routine::MachineValue request_file_r(const routine::MachineValue* a) { return request(fields::REQUEST_FILE, a); }
routine::MachineValue request_dir_r(const routine::MachineValue* a) { return request(fields::REQUEST_DIR, a); }

routine::MachineValue screen_size_r(const routine::MachineValue*) {
    // Both start at 0 before the terminal layer reads the size.
    int32_t columns = 0, rows = 0;
    tty::read_size(columns, rows);
    pair::make_at(stack::arguments(), columns, rows);
    return routine::MachineValue{.cell = nullptr};
}

// No capture in this back-end: a face gives none.
int32_t to_image(const Cell*) { return 0; }

namespace {

// Used as the image code's face capture hook: the value counts as a face only when the global
// face? is a function or routine and answers neither none nor false.
bool capture_face(const Cell* value, Cell* result) {
    Cell test = fields::global(fields::FACE_Q);
    if (type_of(&test) != TYPE_FUNCTION && type_of(&test) != TYPE_ROUTINE) return false;
    Cell face = *value, word;
    cell::set(&word, TYPE_WORD, 0, fields::symbol(fields::FACE_Q), uint32_t(-1));
    // Rooted while face? may run any Zel code.
    gc::root keep(&face), keep_test(&test);
    {
        stack::TopScope scope;
        if (exits::Exit e = interpreter::call_with(&test, &face, 1, &word)) exits::raise_exit(e);
        const Cell* answer = stack::top() - 1;
        // The answer is read inside the scope, before the stack is restored.
        if (type_of(answer) == TYPE_NONE || (type_of(answer) == TYPE_LOGIC && !logic::get(answer))) return false;
    }
    // As to_image always answers 0, a face always yields none.
    if (to_image(&face) == 0) *result = NONE;
    return true;
}

// ---- Routines --------------------------------------------------------------------------

using routine::MachineValue;

constexpr MachineValue KEEP{.cell = nullptr};  // the result cell as the code left it

// The routine's first argument slot serves as its result cell.
Cell* result() { return stack::arguments(); }

MachineValue none_result() {
    *result() = NONE;
    return KEEP;
}

// A handle goes through the widget table, a face object through its widget; anything else, or an
// unknown widget, gives null.
Widget* widget_arg(const Cell* c) {
    if (type_of(c) == TYPE_HANDLE) return widget_of(uint32_t(handle::get(c)));
    if (type_of(c) == TYPE_OBJECT) return widget_of_face(c);
    return nullptr;
}

// Any non-integer argument reads as 0.
int32_t integer_arg(const Cell* c) { return type_of(c) == TYPE_INTEGER ? cell::get_int(c) : 0; }

MachineValue make_view_r(const MachineValue* a) {
    Cell face = *a[0].cell;
    Widget* parent = widget_arg(a[1].cell);
    Widget* w = type_of(&face) == TYPE_OBJECT ? make_view(&face, parent) : nullptr;
    // A made widget answers a window-class handle carrying its handle; a failed make, or a
    // non-object face, a handle 0 of class none.
    if (w) handle::make_at(result(), int32_t(w->handle), handle::CLASS_WINDOW);
    else handle::make_at(result(), 0, handle::CLASS_NONE);
    return KEEP;
}

MachineValue update_view_r(const MachineValue* a) {
    Cell face = *a[0].cell;
    if (type_of(&face) == TYPE_OBJECT) update_view(&face);
    return none_result();
}

MachineValue update_facet_r(const MachineValue* a) {
    Cell face = *a[0].cell, word = *a[1].cell, value = *a[2].cell, action = *a[3].cell;
    // Face and value stay rooted while the update runs; the sixth and seventh arguments pass as
    // integers, 0 when not integers.
    gc::root keep(&face), keep_value(&value);
    if (type_of(&face) == TYPE_OBJECT)
        update_facet(&face, &word, &value, &action, integer_arg(a[5].cell), integer_arg(a[6].cell));
    return none_result();
}

MachineValue redraw_r(const MachineValue* a) {
    redraw(widget_arg(a[0].cell));
    return none_result();
}

MachineValue init_r(const MachineValue*) {
    init_backend();
    return none_result();
}

MachineValue text_size_r(const MachineValue* a) {
    // The text is the second argument.
    Cell text = *a[1].cell;
    text_size(&text, result());
    return KEEP;
}

MachineValue metrics_r(const MachineValue* a) {
    Cell face = *a[0].cell, value = *a[1].cell;
    const int32_t kind = integer_arg(a[2].cell);
    gc::root keep(&face), keep_value(&value);
    // A face that is not an object answers none whatever the kind.
    if (type_of(&face) == TYPE_OBJECT) text_box_metrics(&face, &value, kind, result());
    else *result() = NONE;
    return KEEP;
}

MachineValue face_handle_q_r(const MachineValue* a) {
    // A face without a widget, or a value that is no object, answers none.
    Widget* w = type_of(a[0].cell) == TYPE_OBJECT ? widget_of_face(a[0].cell) : nullptr;
    if (w) handle::make_at(result(), int32_t(w->handle), handle::CLASS_WINDOW);
    else *result() = NONE;
    return KEEP;
}

MachineValue get_face_handle_r(const MachineValue* a) {
    // fields::get answers null for a non-object, so that case also ends with none.
    const Cell* state = fields::get(a[0].cell, fields::STATE);
    Cell first = NONE;
    if (state && type_of(state) == TYPE_BLOCK) {
        Cell b = *state;
        // The first cell from the state block's position; an empty block answers none.
        if (block::length_q(&b) > 0) first = *block::head(&b);
    }
    *result() = first;
    return KEEP;
}

MachineValue has_focus_r(const MachineValue* a) {
    const Widget* w = widget_arg(a[0].cell);
    // True only for a widget found that has W_FOCUSED set.
    return MachineValue{.integer = w && (w->flags & W_FOCUSED) ? 1 : 0};
}

// Passed a null widget when the argument names none.
MachineValue widget_data_r(const MachineValue* a) { return MachineValue{.integer = widget_data(widget_arg(a[0].cell))}; }

MachineValue set_widget_ui_r(const MachineValue* a) {
    set_widget_ui(widget_arg(a[0].cell), a[1].cell);
    return none_result();
}

// Answers false: dark mode is reported as unsupported.
MachineValue false_r(const MachineValue*) { return MachineValue{.integer = 0}; }

// For operations with no effect here: the result cell is set to none.
MachineValue nothing_r(const MachineValue*) { return none_result(); }

// Answers its first argument as the result.
MachineValue request_font_r(const MachineValue* a) { return MachineValue{.cell = a[0].cell}; }

MachineValue to_image_r(const MachineValue* a) { return MachineValue{.integer = to_image(a[0].cell)}; }

MachineValue do_draw_r(const MachineValue* a) {
    // Image and commands stay rooted while drawing; a non-image leaves nothing drawn.
    Cell image = *a[0].cell, commands = *a[1].cell;
    gc::root keep(&image), keep_commands(&commands);
    if (type_of(&image) == TYPE_IMAGE) draw::draw_image(&image, &commands);
    return none_result();
}

}  // namespace

routine::MachineValue destroy_view_r(const MachineValue* a) {
    Cell face = *a[0].cell;
    // The second argument passes as a logic value.
    if (type_of(&face) == TYPE_OBJECT) destroy_view(&face, logic_arg(a[1].cell));
    return none_result();
}

routine::MachineValue show_window_r(const MachineValue* a) {
    show_window(widget_arg(a[0].cell));
    return none_result();
}

routine::MachineValue update_para_r(const MachineValue* a) {
    Cell face = *a[0].cell;
    if (type_of(&face) == TYPE_OBJECT) update_para(&face);
    return none_result();
}

routine::MachineValue update_font_r(const MachineValue* a) {
    Cell font = *a[0].cell;
    // The change kind passes as an integer, 0 when not an integer.
    if (type_of(&font) == TYPE_OBJECT) update_font(&font, integer_arg(a[1].cell));
    return none_result();
}

void register_routines() {
    struct Entry {
        const char* key;
        routine::Code code;
        int result;
    };
    // Keys map to code and result kind; gui-OS-refresh-window shares redraw_r, and several keys
    // share false_r or nothing_r.
    static const Entry ENTRIES[] = {
        {"gui-OS-make-view", make_view_r, routine::RESULT_OWN},
        {"gui-OS-update-view", update_view_r, routine::RESULT_OWN},
        {"gui-OS-update-facet", update_facet_r, routine::RESULT_OWN},
        {"gui-OS-destroy-view", destroy_view_r, routine::RESULT_OWN},
        {"gui-OS-show-window", show_window_r, routine::RESULT_OWN},
        {"gui-OS-redraw", redraw_r, routine::RESULT_OWN},
        {"gui-OS-refresh-window", redraw_r, routine::RESULT_OWN},
        {"gui-init", init_r, routine::RESULT_OWN},
        {"gui-get-screen-size", screen_size_r, routine::RESULT_OWN},
        {"gui-get-text-size", text_size_r, routine::RESULT_OWN},
        {"gui-OS-text-box-metrics", metrics_r, routine::RESULT_OWN},
        {"gui-update-para", update_para_r, routine::RESULT_OWN},
        {"gui-update-font", update_font_r, routine::RESULT_OWN},
        {"gui-face-handle?", face_handle_q_r, routine::RESULT_OWN},
        {"gui-get-face-handle", get_face_handle_r, routine::RESULT_OWN},
        {"gui-has-focus?", has_focus_r, routine::RESULT_LOGIC},
        {"gui-widget-data", widget_data_r, routine::RESULT_INTEGER},
        {"gui-set-widget-ui", set_widget_ui_r, routine::RESULT_OWN},
        {"gui-support-dark-mode?", false_r, routine::RESULT_LOGIC},
        {"gui-set-dark-mode", nothing_r, routine::RESULT_OWN},
        {"gui-update-scroller", nothing_r, routine::RESULT_OWN},
        {"gui-get-text-alt", nothing_r, routine::RESULT_OWN},
        {"gui-OS-draw-face", nothing_r, routine::RESULT_OWN},
        {"gui-OS-request-font", request_font_r, routine::RESULT_OWN},
        {"gui-OS-request-file", request_file_r, routine::RESULT_OWN},
        {"gui-OS-request-dir", request_dir_r, routine::RESULT_OWN},
        {"gui-OS-to-image", to_image_r, routine::RESULT_INTEGER},
        {"gui-OS-do-draw", do_draw_r, routine::RESULT_OWN},
    };
    for (const Entry& e : ENTRIES) routine::register_code(e.key, e.code, e.result, true);
    // Installs capture_face as the image code's face capture hook, alongside the routines.
    image::g_face_capture = capture_face;
}

}  // namespace zel::gui
