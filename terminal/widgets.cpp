// Widgets: the handle table, the shared back-end state, making, updating
// and destroying widgets, focus, image cells, the generic draw and the walk
// that draws a window, and the module's start-up.
#include "terminal/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "foundation/collector.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "foundation/stamp.h"
#include "interpreter/object.h"
#include "os/image.h"
#include "os/image_os.h"
#include "scalars/handle.h"
#include "scalars/integer.h"
#include "scalars/pair.h"
#include "scalars/point.h"
#include "scalars/tuple.h"
#include "series/block.h"
#include "terminal/draw.h"
#include "terminal/event_loop.h"
#include "terminal/face_fields.h"
#include "terminal/face_users.h"
#include "terminal/tty.h"
#include "words/context.h"
#include "words/symbol.h"

namespace zel::gui {

using fields::Word;

// ---- Handles ---------------------------------------------------------------------------

std::vector<Widget*> g_slots;  // slot 0 is never used: handle 0 is null

namespace {

std::vector<uint32_t> g_generations;  // of each slot, from 1
std::deque<uint32_t> g_free;          // slots to use again, the longest free first
int32_t g_live = 0;
// The records alive, for what holds a record's address rather than its
// handle (an event's record while it is dispatched).
std::unordered_set<const Widget*> g_live_set;

// Widgets are freed when the process ends, before the tables above: a
// script that ends with faces still shown leaves its records only in them,
// and once the tables are gone nothing would hold the records.
struct FreedAtExit {
    ~FreedAtExit() {
        for (Widget*& w : g_slots)
            if (w) {
                delete w->window;
                delete w;
                w = nullptr;
            }
    }
} g_freed_at_exit;

uint32_t handle_of(uint32_t slot) { return g_generations[slot] << HANDLE_SLOT_BITS | slot; }

Widget* allocate() {
    if (g_slots.empty()) {
        g_slots.push_back(nullptr);
        g_generations.push_back(0);
    }
    uint32_t slot;
    if (!g_free.empty()) {
        slot = g_free.front();
        g_free.pop_front();
    } else {
        if (g_slots.size() > HANDLE_SLOT_MASK) fire(ERR_internal_limit_hit);
        slot = uint32_t(g_slots.size());
        g_slots.push_back(nullptr);
        g_generations.push_back(1);
    }
    Widget* w = new Widget;
    w->handle = handle_of(slot);
    g_slots[slot] = w;
    g_live++;
    g_live_set.insert(w);
    return w;
}

// The slot's next widget gets a new generation; a slot whose generations
// are spent is never used again, so that no old handle names a new widget.
void release(Widget* w) {
    // Out of its parent's list; its children, if any are left, keep a
    // parent handle that no longer names a widget, and lists of their own.
    if (Widget* previous = widget_of(w->previous_sibling)) previous->next_sibling = w->next_sibling;
    else if (Widget* parent = widget_of(w->parent); parent && parent->first_child == w->handle)
        parent->first_child = w->next_sibling;
    if (Widget* next = widget_of(w->next_sibling)) next->previous_sibling = w->previous_sibling;
    for (Widget* child = widget_of(w->first_child); child;) {
        Widget* next = widget_of(child->next_sibling);
        child->next_sibling = child->previous_sibling = 0;
        child = next;
    }
    uint32_t slot = w->handle & HANDLE_SLOT_MASK;
    g_slots[slot] = nullptr;
    g_live--;
    g_live_set.erase(w);
    if (++g_generations[slot] < HANDLE_GENERATIONS) g_free.push_back(slot);
    delete w;
}

void mark_widgets() {
    for (Widget* w : g_slots)
        if (w) {
            collector::mark_value(&w->face);
            collector::mark_value(&w->ui);
        }
}

Backend g_backend;
uint32_t g_visit = 0;

// A walk's mark, never the 0 a new widget holds.
uint32_t next_visit() {
    if (++g_visit == 0) ++g_visit;
    return g_visit;
}

const Cell NONE{TYPE_NONE, 0, 0, 0};

}  // namespace

Widget* widget_of(uint32_t handle) {
    uint32_t slot = handle & HANDLE_SLOT_MASK;
    if (slot == 0 || slot >= g_slots.size()) return nullptr;
    Widget* w = g_slots[slot];
    return w && w->handle == handle ? w : nullptr;
}

namespace {

// The widget being made: its face's state names it only once made, but
// the builders its update hook calls ask for it already.
uint32_t g_making = 0;

}  // namespace

Widget* widget_of_face(const Cell* face) {
    if (type_of(face) != TYPE_OBJECT) return nullptr;
    const Cell* state = fields::get(face, fields::STATE);
    if (state && type_of(state) == TYPE_BLOCK) {
        Cell b = *state;
        const Cell* first = block::length_q(&b) > 0 ? block::head(&b) : nullptr;
        if (first && type_of(first) == TYPE_HANDLE) {
            Widget* w = widget_of(uint32_t(handle::get(first)));
            // A copy of a shown face's state names a widget of another face.
            if (w && w->face.data1 == face->data1) return w;
        }
    }
    Widget* making = widget_of(g_making);
    return making && making->face.data1 == face->data1 ? making : nullptr;
}

int32_t live_widgets() { return g_live; }

bool live(const Widget* w) { return w && g_live_set.count(w) != 0; }

Backend& backend() { return g_backend; }

// ---- The event loop's hooks ------------------------------------------------------------

const LoopHooks NO_LOOP = {
    [](uint32_t, Widget*, uint32_t) { return false; },
    [](uint32_t, Widget*, int32_t) { return false; },
    [](Widget*) {},
    [](Widget*) {},
};
LoopHooks g_loop = NO_LOOP;

// ---- Face values -----------------------------------------------------------------------

namespace {

// A coordinate in cells: truncated, NaN and the infinities kept in range.
int64_t cells(float v) {
    if (!std::isfinite(v)) return 0;
    return int64_t(std::clamp(v, -1e9f, 1e9f));
}

// A face may hold any offset and size, NaN and the infinities included; a
// widget's box keeps within a million cells of its parent (NaN as 0), so
// that its sums stay finite and every conversion to whole cells is defined.
constexpr double BOX_LIMIT = 1 << 20;

float box_coordinate(double v) { return std::isnan(v) ? 0.0f : float(std::clamp(v, -BOX_LIMIT, BOX_LIMIT)); }

bool pair_or_point(const Cell* c, float& x, float& y) {
    if (type_of(c) == TYPE_PAIR) {
        x = box_coordinate(double(pair::x_of(c)));
        y = box_coordinate(double(pair::y_of(c)));
        return true;
    }
    if (type_of(c) == TYPE_POINT2D || type_of(c) == TYPE_POINT3D) {
        x = box_coordinate(point::get(c, 0));
        y = box_coordinate(point::get(c, 1));
        return true;
    }
    return false;
}

bool is_none(const Cell& c) { return type_of(&c) == TYPE_NONE; }
bool is_true(const Cell& c) { return type_of(&c) == TYPE_LOGIC && logic::get(&c); }
bool is_false(const Cell& c) { return type_of(&c) == TYPE_LOGIC && !logic::get(&c); }

// The mask bit of a facet: its place among the face's fields.
uint32_t facet_bit(const Cell* face, Word w) {
    if (type_of(face) != TYPE_OBJECT) return 0;
    int32_t i = context::find_word(object::context_of(face), fields::symbol(w), true);
    return i >= 0 && i < 32 ? 1u << i : 0;
}

Kind kind_of_type(const Cell* type) {
    struct Entry {
        Word word;
        Kind kind;
    };
    static const Entry KINDS[] = {
        {fields::WINDOW, Kind::window},       {fields::FIELD, Kind::field},
        {fields::BUTTON, Kind::button},       {fields::BASE, Kind::base},
        {fields::PROGRESS, Kind::progress},   {fields::GROUP_BOX, Kind::group_box},
        {fields::CHECK, Kind::check},         {fields::RADIO, Kind::radio},
        {fields::TEXT_LIST, Kind::text_list}, {fields::RICH_TEXT, Kind::rich_text},
    };
    for (const Entry& e : KINDS)
        if (fields::is(type, e.word)) return e.kind;
    return Kind::other;
}

}  // namespace

uint32_t face_flags(const Cell* facet) {
    struct Entry {
        Word word;
        uint32_t bit;
    };
    static constexpr Entry FLAGS[] = {
        {fields::ALL_OVER, FACE_ALL_OVER},     {fields::FOCUSABLE, FACE_FOCUSABLE},
        {fields::TRI_STATE, 0x20000},          {fields::SCROLLABLE, 0x40000},
        {fields::PASSWORD, FACE_PASSWORD},     {fields::NO_SYNC, 0x100000},
        {fields::FULLSCREEN, FACE_FULLSCREEN}, {fields::POPUP, 0x1000000},
        {fields::MODAL, 0x2000000},            {fields::RESIZE, 0x4000000},
        {fields::NO_BUTTONS, 0x8000000},       {fields::NO_MAX, 0x10000000},
        {fields::NO_MIN, 0x20000000},          {fields::NO_TITLE, 0x40000000},
        {fields::NO_BORDER, 0x80000000},
    };
    auto bit_of = [&](const Cell* word) {
        for (const Entry& e : FLAGS)
            if (fields::is(word, e.word)) return e.bit;
        Cell named = *facet;
        fire(ERR_script_invalid_arg, &named);
    };
    if (type_of(facet) == TYPE_WORD) return bit_of(facet);
    if (type_of(facet) != TYPE_BLOCK) return 0;
    uint32_t bits = 0;
    Cell b = *facet;
    for (int i = 0, n = block::length_q(&b); i < n; i++) {
        const Cell* c = block::head(&b) + i;
        if (type_of(c) == TYPE_WORD) bits |= bit_of(c);
    }
    return bits;
}

// ---- Windows and focus -----------------------------------------------------------------

screen::Window* window_of(Widget* w) {
    while (w) {
        if (w->kind == Kind::window) return w->window;
        w = widget_of(w->parent);
    }
    return nullptr;
}

void redraw(Widget* w) {
    if (w && window_of(w) && window_of(w) == screen::state().window) screen::request_redraw();
}

void focus(Widget* w) {
    Backend& b = g_backend;
    if (!w || b.focused == w) return;
    uint32_t handle = w->handle;
    if (Widget* old = b.focused) {
        old->flags &= ~W_FOCUSED;
        b.focused = nullptr;
        g_loop.send(event::EVT_UNFOCUS, old, 0);
        w = widget_of(handle);
        if (!w) return;
    }
    if (screen::Window* window = window_of(w); window && w->kind != Kind::window) window->focused = w;
    b.focused = w;
    w->flags |= W_FOCUSED;
    g_loop.send(event::EVT_FOCUS, w, 0);
}

void show_window(Widget* w) {
    if (!w || w->kind != Kind::window) return;
    screen::Window* window = w->window;
    const bool other = screen::state().window != window;
    screen::state().window = window;
    Backend& b = g_backend;
    b.focused = window->focused ? window->focused : window->root;
    if (window->caret_count == 0 && tty::active()) tty::hide_cursor();
    // The pointer's state belongs to the window it was in. Showing the
    // window already shown (as dragging a face does at every move) keeps
    // it: forgetting it lost the dragged face after its first move, and
    // with it every later move and the drop.
    if (other) {
        b.hovered = b.captured = nullptr;
        b.pressed.clear();
    }
    screen::request_redraw();
}

namespace {

// A window's extent: its own rectangle and those of its direct children.
void grow_extent(screen::Window* window, const Widget* child) {
    window->left = std::min(window->left, child->left);
    window->top = std::min(window->top, child->top);
    window->right = std::max(window->right, child->right);
    window->bottom = std::max(window->bottom, child->bottom);
}

void measure_extent(Widget* window_widget) {
    screen::Window* window = window_widget->window;
    window->left = window_widget->left;
    window->top = window_widget->top;
    window->right = window_widget->right;
    window->bottom = window_widget->bottom;
    const Cell* pane = fields::get(&window_widget->face, fields::PANE);
    if (!pane || type_of(pane) != TYPE_BLOCK) return;
    Cell b = *pane;
    for (int i = 0, n = block::length_q(&b); i < n; i++) {
        Widget* child = widget_of_face(block::head(&b) + i);
        if (child && widget_of(child->parent) == window_widget) grow_extent(window, child);
    }
}

}  // namespace

void place(Widget* w) {
    Cell face = w->face;
    float x = 0, y = 0, width = 0, height = 0;
    if (w->kind != Kind::window) {
        if (Cell* offset = fields::get(&face, fields::OFFSET)) {
            if (type_of(offset) == TYPE_PAIR) pair::to_point(offset);
            pair_or_point(offset, x, y);
        }
    }
    w->flags &= ~W_INTEGER_SIZE;
    if (const Cell* size = fields::get(&face, fields::SIZE)) {
        if (type_of(size) == TYPE_PAIR) w->flags |= W_INTEGER_SIZE;
        pair_or_point(size, width, height);
    }
    w->left = x;
    w->top = y;
    w->right = x + width;
    w->bottom = y + height;
}

// ---- Image cells -----------------------------------------------------------------------

void make_image_cells(Widget* w) {
    w->image_cells.clear();
    const Cell* image = fields::get(&w->face, fields::IMAGE);
    const int64_t width = cells(w->width()), height = cells(w->height());
    if (!image || type_of(image) != TYPE_IMAGE || width < 1 || height < 1) return;
    if (width > 0xFFFF || 2 * height > 0xFFFF) return;
    image_os::Record* source = image::record_of(image);
    if (!source) return;
    image_os::Record* scaled = image_os::resize(source, int32_t(width), int32_t(2 * height));
    if (!scaled) return;
    image_os::Lock lock = image_os::lock(scaled, false);
    int32_t stride = 0;
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image_os::get_data(lock, &stride));
    const bool rgb = g_backend.colour_mode == 4;
    auto colour = [&](uint32_t p) {
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return rgb ? screen::colour_rgb(r, g, b) : screen::rgb_to_256(r, g, b);
    };
    w->image_cells.resize(size_t(width * height));
    w->image_width = width;
    for (int64_t cy = 0; cy < height; cy++) {
        const uint32_t* upper = reinterpret_cast<const uint32_t*>(pixels + 2 * cy * stride);
        const uint32_t* lower = reinterpret_cast<const uint32_t*>(pixels + (2 * cy + 1) * stride);
        for (int64_t cx = 0; cx < width; cx++) {
            screen::ScreenCell& c = w->image_cells[size_t(cy * width + cx)];
            if ((upper[cx] >> 24) == 0) c = {' ', screen::COLOUR_DEFAULT, screen::COLOUR_DEFAULT, 0};
            else c = {0x2584, colour(upper[cx]), colour(lower[cx]), 0};
        }
    }
    image_os::unlock(scaled, lock);
    image_os::release(scaled);
}

// ---- Making ----------------------------------------------------------------------------

namespace {
void discard(Widget* w);
}  // namespace

void run_update(Widget* w) {
    if (!w->hooks->update) return;
    Cell* sync = fields::view_field(fields::AUTO_SYNC);
    Cell saved = sync ? *sync : NONE;
    if (sync) logic::set(sync, false);
    struct Restore {
        Cell saved;
        ~Restore() {
            if (type_of(&saved) == TYPE_NONE) return;
            if (Cell* sync = fields::view_field(fields::AUTO_SYNC)) *sync = saved;
        }
    } restore{saved};
    w->hooks->update(w);
}

Widget* make_view(const Cell* face_in, Widget* parent) {
    Cell face = *face_in;
    gc::root keep(&face);
    const Cell flag_facet = fields::read(&face, fields::FLAGS);
    const uint32_t face_bits = face_flags(&flag_facet);
    Cell type = fields::read(&face, fields::TYPE);
    Widget* w = allocate();
    struct Making {
        uint32_t saved = g_making;
        ~Making() { g_making = saved; }
    } making;
    g_making = w->handle;
    w->face = face;
    w->ui = NONE;
    w->kind = kind_of_type(&type);
    if (face_bits & FACE_FOCUSABLE) w->flags |= W_FOCUSABLE;
    if (face_bits & FACE_ALL_OVER) w->flags |= W_ALL_OVER;
    if (face_bits & FACE_PASSWORD) w->flags |= W_PASSWORD;
    if (face_bits & FACE_FULLSCREEN) w->flags |= W_FULLSCREEN;
    const uint32_t handle = w->handle;
    try {
        place(w);
        if (!is_true(fields::read(&face, fields::VISIBLE))) w->flags |= W_HIDDEN;
        if (is_false(fields::read(&face, fields::ENABLED))) w->flags |= W_DISABLED;
        w->hooks = hooks_of(w->kind);
        // The face's font is realised here, so that its changes reach the
        // back-end (font!/on-change* tells only a realised font).
        if (Cell* font = fields::get(&face, fields::FONT); font && type_of(font) == TYPE_OBJECT) {
            Cell f = *font;
            if (Cell* state = fields::get(&f, fields::STATE); state && type_of(state) == TYPE_NONE) {
                Cell made;
                block::make_at(&made, 1);
                fields::put(&f, fields::STATE, &made);
            }
        }
        setup(w);
        if (parent) {
            w->parent = parent->handle;
            if (Widget* first = widget_of(parent->first_child)) first->previous_sibling = w->handle;
            w->next_sibling = parent->first_child;
            parent->first_child = w->handle;
            if (screen::Window* window = window_of(parent)) {
                if (parent->kind == Kind::window) grow_extent(window, w);
                if (w->flags & W_CARET) window->caret_count++;
                if (!window->focused && (w->flags & W_FOCUSABLE)) {
                    focus(w);
                    if (!(w = widget_of(handle))) return nullptr;
                }
            }
            make_image_cells(w);
        }
        if (!is_none(fields::read(&face, fields::RATE))) g_loop.set_timer(w);
        run_update(w);
    } catch (...) {
        if (Widget* left = widget_of(handle)) discard(left);
        throw;
    }
    return widget_of(handle);
}

// ---- Updating --------------------------------------------------------------------------

void update_view(const Cell* face_in) {
    Widget* w = widget_of_face(face_in);
    if (!w) return;
    Cell face = *face_in;
    gc::root keep(&face);
    const uint32_t handle = w->handle;
    const Cell* state = fields::get(&face, fields::STATE);
    if (!state || type_of(state) != TYPE_BLOCK) return;  // being made
    Cell s = *state;
    const Cell* mask_cell = block::length_q(&s) > 1 ? block::head(&s) + 1 : nullptr;
    const uint32_t mask = mask_cell && type_of(mask_cell) == TYPE_INTEGER ? uint32_t(cell::get_int(mask_cell)) : 0;
    auto changed = [&](Word facet) { return (mask & facet_bit(&face, facet)) != 0; };

    if (changed(fields::RATE)) {
        g_loop.remove_timer(w);
        if (!is_none(fields::read(&face, fields::RATE))) g_loop.set_timer(w);
        if (!(w = widget_of(handle))) return;
    }
    if (changed(fields::OFFSET) || changed(fields::SIZE)) {
        const float width = w->width(), height = w->height();
        place(w);
        if (!changed(fields::SIZE)) {
            w->right = w->left + width;
            w->bottom = w->top + height;
        } else if (!w->image_cells.empty()) {
            make_image_cells(w);  // cells laid out for the old size would wrap wrongly
        }
        if (w->kind == Kind::window) measure_extent(w);
        else if (Widget* parent = widget_of(w->parent); parent && parent->kind == Kind::window)
            measure_extent(parent);
    }
    if (changed(fields::SELECTED) && w->kind == Kind::window) {
        Cell selected = fields::read(&face, fields::SELECTED);
        if (Widget* target = widget_of_face(&selected)) {
            focus(target);
            if (!(w = widget_of(handle))) return;
        }
    }
    if (changed(fields::ENABLED) || changed(fields::VISIBLE)) {
        w->flags &= ~(W_DISABLED | W_HIDDEN);
        if (!is_true(fields::read(&face, fields::VISIBLE))) w->flags |= W_HIDDEN;
        if (is_false(fields::read(&face, fields::ENABLED))) w->flags |= W_DISABLED;
    }
    if (changed(fields::FLAGS)) {
        const Cell flag_facet = fields::read(&face, fields::FLAGS);
        const uint32_t bits = face_flags(&flag_facet);
        w->flags &= ~(W_ALL_OVER | W_PASSWORD);
        if (bits & FACE_ALL_OVER) w->flags |= W_ALL_OVER;
        if (bits & FACE_PASSWORD) w->flags |= W_PASSWORD;
    }
    if (changed(fields::IMAGE)) make_image_cells(w);
    run_update(w);
    if (!(w = widget_of(handle))) return;
    redraw(w);
    const Cell* now = fields::get(&face, fields::STATE);
    if (now && type_of(now) == TYPE_BLOCK) {
        Cell b = *now;
        if (block::length_q(&b) > 1) integer::make_at(block::head(&b) + 1, 0);
    }
}

void update_facet(const Cell* face_in, const Cell* word, const Cell* value, const Cell* action, int32_t index,
                  int32_t part) {
    Cell face = *face_in;
    gc::root keep(&face);
    const Cell type = fields::read(&face, fields::TYPE);
    if ((fields::is(&type, fields::DROP_LIST) || fields::is(&type, fields::DROP_DOWN)) && part == 0) return;
    Widget* w = widget_of_face(&face);
    const bool removal = fields::is(action, fields::REMOVE) || fields::is(action, fields::TAKE) ||
                         fields::is(action, fields::CLEAR) || fields::is(action, fields::MOVE);
    if (w && w->kind == Kind::text_list && fields::is(word, fields::DATA) && type_of(value) == TYPE_BLOCK &&
        removal) {
        // Told before the change: the length is the whole list's as it
        // still is (the index counts from its first item).
        const int32_t length = int32_t(memory::series_of(value->data2)->used() / sizeof(Cell));
        if (w->scroll_top > index) w->scroll_top = std::max(index, 0);
        if (index == 0 && part >= length) w->scroll_top = 0;
        const Cell selected = fields::read(&face, fields::SELECTED);
        const int32_t limit = std::max(length - part, 0);
        if (type_of(&selected) == TYPE_INTEGER && cell::get_int(&selected) > limit) {
            Cell lowered;
            integer::make_at(&lowered, limit);
            fields::put(&face, fields::SELECTED, &lowered);
        }
    }
    update_view(&face);
}

// ---- Destroying ------------------------------------------------------------------------

namespace {

// Takes the face out of the `parent` block of its font or para (kept at its
// tail: every reader walks it from its head). The widgets keep where their
// faces stand in it, and the last face takes the place of the one removed,
// so that removing a face costs the same however many share the font; a
// place a script's change made stale costs one walk of the block, which
// notes every face's place again.
void unlink(Widget* w, Word sub, int which) {
    const Cell face = w->face;
    Cell object = fields::read(&face, sub);
    Cell* parent = fields::get(&object, fields::PARENT);
    if (!parent || type_of(parent) != TYPE_BLOCK) return;
    Series* s = memory::series_of(parent->data2);
    Cell* cells = s->cells();
    const int32_t n = int32_t(s->used() / sizeof(Cell));
    auto holds_face = [&](int32_t i) { return type_of(cells + i) == TYPE_OBJECT && cells[i].data1 == face.data1; };
    int32_t at = w->user_place[which];
    if (at < 0 || at >= n || !holds_face(at)) {
        at = -1;
        for (int32_t i = 0; i < n; i++) {
            if (holds_face(i)) at = i;
            else if (Widget* other = widget_of_face(cells + i)) other->user_place[which] = i;
        }
        if (at < 0) return;
    }
    const uint32_t before = s->stamp;
    const int32_t last = n - 1;
    if (at != last) {
        cells[at] = cells[last];
        if (Widget* moved = widget_of_face(cells + at)) moved->user_place[which] = at;
    }
    s->tail -= uint32_t(sizeof(Cell));
    if (int32_t(parent->data1) > last) parent->data1 = uint32_t(last);
    w->user_place[which] = -1;
    memory::touch(s);
    users::removed(parent->data2, before, &face);
}

// The active window becomes the one opened last, when the active one went.
void activate_last() {
    Backend& b = g_backend;
    screen::Window* window = b.windows.empty() ? nullptr : b.windows.back();
    screen::state().window = window;
    b.current_window = window ? window->root : nullptr;
    b.focused = window ? (window->focused ? window->focused : window->root) : nullptr;
}

void discard(Widget* w) {
    Backend& b = g_backend;
    g_loop.remove_timer(w);
    if (b.hovered == w) b.hovered = nullptr;
    if (b.captured == w) b.captured = nullptr;
    b.pressed.erase(std::remove(b.pressed.begin(), b.pressed.end(), w), b.pressed.end());
    if (Widget* host = widget_of(w->caret_host)) host->caret_of = 0;
    if (Widget* target = widget_of(w->caret_of)) target->caret_host = 0;
    if (w->kind != Kind::window) {
        screen::Window* window = window_of(w);
        if (window) {
            if (window->focused == w) window->focused = nullptr;
            if ((w->flags & W_CARET) && window->caret_count > 0) window->caret_count--;
        }
        if (b.focused == w) {
            // The focus falls back to the window.
            b.focused = window ? window->root : nullptr;
            if (b.focused) b.focused->flags |= W_FOCUSED;
        }
    } else {
        screen::Window* window = w->window;
        b.windows.erase(std::remove(b.windows.begin(), b.windows.end(), window), b.windows.end());
        const bool active = screen::state().window == window;
        if (b.current_window == w) b.current_window = b.windows.empty() ? nullptr : b.windows.back()->root;
        if (active) {
            activate_last();
        } else if (b.focused == w) {
            screen::Window* shown = screen::state().window;
            b.focused = shown ? (shown->focused ? shown->focused : shown->root) : nullptr;
        }
        delete window;
        w->window = nullptr;
    }
    release(w);
}

void destroy_record(Widget* w) {
    Cell face = w->face;
    unlink(w, fields::FONT, 0);
    unlink(w, fields::PARA, 1);
    fields::put(&face, fields::STATE, &NONE);
    discard(w);
}

// Each child face of the pane that has a widget: visits `f` with it.
template <class F>
void for_each_child(const Widget* w, F f) {
    const Cell* pane = fields::get(&w->face, fields::PANE);
    if (!pane || type_of(pane) != TYPE_BLOCK) return;
    Cell b = *pane;
    for (int i = 0; i < block::length_q(&b); i++)
        if (Widget* child = widget_of_face(block::head(&b) + i)) f(child);
}

// The tree, children first: the faces of each pane, then the widgets made
// under each widget that its pane no longer names (a face taken out of a
// pane keeps its widget until a show applies the change, auto-sync off).
// A widget met twice counts once. Each pane and each list of children is
// read once, so removing many faces one by one costs what they hold, not a
// walk of every widget for each.
void destroy_tree(Widget* root) {
    const uint32_t stamp = next_visit();
    struct Item {
        uint32_t handle;
        int next;             // the next place of the pane to look at
        uint32_t next_child;  // the next of the widget's own children, once the pane is done
        bool pane_done;
    };
    std::vector<Item> stack{{root->handle, 0, 0, false}};
    std::vector<uint32_t> order;
    root->visit = stamp;
    while (!stack.empty()) {
        Item& top = stack.back();
        Widget* w = widget_of(top.handle);
        Widget* child = nullptr;
        if (w && !top.pane_done) {
            const Cell* pane = fields::get(&w->face, fields::PANE);
            if (pane && type_of(pane) == TYPE_BLOCK) {
                Cell b = *pane;
                for (int n = block::length_q(&b); top.next < n && !child; top.next++) {
                    Widget* c = widget_of_face(block::head(&b) + top.next);
                    if (c && c->visit != stamp) child = c;
                }
            }
            if (!child) {
                top.pane_done = true;
                top.next_child = w->first_child;
            }
        }
        if (w && top.pane_done) {
            while (!child && top.next_child) {
                Widget* c = widget_of(top.next_child);
                top.next_child = c ? c->next_sibling : 0;
                if (c && c->visit != stamp) child = c;
            }
        }
        if (child) {
            child->visit = stamp;
            stack.push_back({child->handle, 0, 0, false});
        } else {
            if (w) order.push_back(top.handle);
            stack.pop_back();
        }
    }
    for (uint32_t handle : order)
        if (Widget* w = widget_of(handle)) destroy_record(w);
}

}  // namespace

void destroy_view(const Cell* face, bool empty) {
    Widget* w = widget_of_face(face);
    if (!w) return;
    const bool window = w->kind == Kind::window;
    destroy_tree(w);
    // Only the loop that runs for this very window ends: removing a child
    // face, or closing a window opened without waiting, leaves it running.
    if (window && empty) g_backend.loop_level--;
    if (!g_backend.windows.empty()) screen::request_redraw();
}

// ---- Drawing ---------------------------------------------------------------------------

namespace {

screen::Rect intersect(const screen::Rect& a, const screen::Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

screen::Rect grid_rect() {
    const screen::State& s = screen::state();
    return {0, 0, s.width, s.height};
}

// A tuple's colour on the terminal (its fourth byte a transparency); the
// default colour for anything else.
uint32_t colour_of(const Cell* c) {
    if (!c || type_of(c) != TYPE_TUPLE) return screen::COLOUR_DEFAULT;
    const uint8_t* b = tuple::bytes_of(c);
    uint32_t rgba = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    if (tuple::length_of(c) > 3) rgba |= uint32_t(b[3]) << 24;
    return screen::rgb_to_terminal(rgba);
}

uint32_t para_flags(const Cell* face) {
    Cell para = fields::read(face, fields::PARA);
    if (type_of(&para) != TYPE_OBJECT) return 0;
    uint32_t flags = 0;
    const Cell align = fields::read(&para, fields::ALIGN), v_align = fields::read(&para, fields::V_ALIGN);
    if (fields::is(&align, fields::RIGHT)) flags |= screen::PARA_RIGHT;
    else if (fields::is(&align, fields::CENTER)) flags |= screen::PARA_CENTER;
    if (fields::is(&v_align, fields::MIDDLE)) flags |= screen::PARA_MIDDLE;
    else if (fields::is(&v_align, fields::BOTTOM)) flags |= screen::PARA_BOTTOM;
    if (is_true(fields::read(&para, fields::WRAP))) flags |= screen::PARA_WRAP;
    return flags;
}

bool non_empty_string(const Cell* c) {
    if (type_of(c) != TYPE_STRING) return false;
    Cell s = *c;
    return screen::text_of(&s).count > 0;
}

}  // namespace

screen::TextStyle style_of(const Widget* w, uint32_t flags) {
    screen::TextStyle style;
    style.flags = flags & ~DRAW_NO_FACE_TEXT;
    style.bg = colour_of(fields::get(&w->face, fields::COLOR));
    Cell font = fields::read(&w->face, fields::FONT);
    style.fg = colour_of(fields::get(&font, fields::COLOR));
    style.para = para_flags(&w->face);
    return style;
}

screen::Rect clip_of(const Widget* w, int64_t x, int64_t y, const screen::Rect& outer, int64_t rows) {
    const screen::Rect box{x, y, x + cells(w->width()), y + (rows >= 0 ? rows : cells(w->height()))};
    return intersect(intersect(box, outer), grid_rect());
}

void generic_draw(Widget* w, int64_t x, int64_t y, const screen::Rect& outer, uint32_t flags, int64_t rows) {
    // The box is the widget's rectangle (a field's one row); the clip what
    // of it is visible.
    const screen::Rect box{x, y, x + cells(w->width()), y + (rows >= 0 ? rows : cells(w->height()))};
    const screen::Rect clip = clip_of(w, x, y, outer, rows);
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    screen::TextStyle style = style_of(w, flags);
    screen::fill_rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, style.bg);
    if (!w->image_cells.empty() && w->image_width > 0) {
        for (size_t i = 0; i < w->image_cells.size(); i++) {
            const int64_t cx = x + int64_t(i) % w->image_width, cy = y + int64_t(i) / w->image_width;
            if (cx >= clip.left && cx < clip.right && cy >= clip.top && cy < clip.bottom)
                *screen::cell_at(cx, cy) = w->image_cells[i];
        }
    }
    if (type_of(&w->ui) == TYPE_STRING) screen::draw_text(screen::text_of(&w->ui), box, clip, style);
    if (!(flags & DRAW_NO_FACE_TEXT)) {
        const Cell text = fields::read(&w->face, fields::TEXT);
        if (w->kind == Kind::rich_text) {
            screen::draw_runs(w->runs, box, clip, style);
        } else if (non_empty_string(&text)) {
            screen::draw_text(screen::text_of(&text), box, clip, style);
        } else {
            Cell options = fields::read(&w->face, fields::OPTIONS);
            const Cell* hint = fields::select(&options, fields::HINT);
            if (hint && type_of(hint) == TYPE_STRING) {
                screen::TextStyle dim = style;
                dim.flags |= DRAW_DIM;
                Cell h = *hint;
                screen::draw_text(screen::text_of(&h), box, clip, dim);
            }
        }
    }
    const Cell commands = fields::read(&w->face, fields::DRAW);
    if (type_of(&commands) == TYPE_BLOCK) {
        screen::DrawContext context;
        context.widget = w;
        context.origin_x = x;
        context.origin_y = y;
        context.clip = clip;
        context.text_attrs = flags & ~DRAW_NO_FACE_TEXT;
        // Errors are printed: a frame has no caller to raise them to.
        draw::draw(context, &commands, true);
    }
}

Widget* hit_child(const Widget* w, float x, float y) {
    const Cell* pane = fields::get(&w->face, fields::PANE);
    if (!pane || type_of(pane) != TYPE_BLOCK) return nullptr;
    Cell b = *pane;
    for (int i = block::length_q(&b) - 1; i >= 0; i--) {
        Widget* child = widget_of_face(block::head(&b) + i);
        if (child && child != w && !(child->flags & W_HIDDEN) && child->left <= x && x < child->right &&
            child->top <= y && y < child->bottom)
            return child;
    }
    return nullptr;
}

void draw_tree(Widget* root, int64_t x, int64_t y, const screen::Rect& outer) {
    const uint32_t stamp = next_visit();
    struct Item {
        uint32_t handle;
        int64_t x, y;
        screen::Rect outer;
    };
    std::vector<Item> stack{{root->handle, x, y, outer}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        Widget* w = widget_of(item.handle);
        if (!w || (w->flags & W_HIDDEN) || w->visit == stamp) continue;
        w->visit = stamp;
        w->hooks->draw(w, item.x, item.y, item.outer);
        if (!(w = widget_of(item.handle))) continue;
        // The window's own faces are cut to the grid only.
        const screen::Rect inner = w->kind == Kind::window ? item.outer : clip_of(w, item.x, item.y, item.outer, -1);
        const size_t first = stack.size();
        for_each_child(w, [&](Widget* child) {
            stack.push_back({child->handle, item.x + cells(child->left), item.y + cells(child->top), inner});
        });
        std::reverse(stack.begin() + std::ptrdiff_t(first), stack.end());
    }
}

void draw_window(screen::Window& window) {
    if (window.root) draw_tree(window.root, 0, 0, grid_rect());
}

namespace {

// DRAW's `text` with a face: the face's widget draws at the cell, within
// the drawing's clip; a face without one gets one for the drawing.
void draw_face(const screen::DrawContext& context, screen::Point at, const Cell* face_in) {
    Cell face = *face_in;
    gc::root keep(&face);
    const Cell type = fields::read(&face, fields::TYPE);
    if (fields::is(&type, fields::WINDOW)) return;
    Widget* w = widget_of_face(&face);
    uint32_t made = 0;
    if (!w) {
        w = make_view(&face, nullptr);
        if (!w) return;
        made = w->handle;
    }
    struct Drop {
        uint32_t made;
        ~Drop() {
            if (Widget* w = widget_of(made)) discard(w);
        }
    } drop{made};
    draw_tree(w, at.x, at.y, context.clip);
}

}  // namespace

// ---- The hooks of event! ---------------------------------------------------------------

namespace {

void face_of(const Widget* w, Cell* out) {
    if (live(w)) *out = w->face;
    else *out = NONE;
}

bool has_focus(const Cell* face) {
    const Widget* w = widget_of_face(face);
    return w && (w->flags & W_FOCUSED);
}

int32_t data_of(const Cell* face) {
    const Widget* w = widget_of_face(face);
    return widget_data(w);
}

void set_ui(const Cell* face, const Cell* ui) { set_widget_ui(widget_of_face(face), ui); }

}  // namespace

bool logic_arg(const Cell* c) { return type_of(c) == TYPE_LOGIC ? logic::get(c) : type_of(c) != TYPE_NONE; }

int32_t widget_data(const Widget* w) { return w && w->kind == Kind::text_list ? w->scroll_top : 0; }

void set_widget_ui(Widget* w, const Cell* ui) {
    if (w) w->ui = type_of(ui) == TYPE_STRING ? *ui : NONE;
}

// ---- Start-up --------------------------------------------------------------------------

void init() {
    fields::init();
    collector::remove_mark_callback(mark_widgets);
    collector::add_mark_callback(mark_widgets, "the widgets' faces");
    screen::g_hooks.draw_window = [](screen::Window& window) { draw_window(window); };
    draw::g_hooks.draw_face = draw_face;
    event::g_widgets = {face_of, has_focus, data_of, set_ui};
    register_routines();
    users::init();
    loop::init();
}

void reset() {
    for (Widget*& w : g_slots)
        if (w) {
            delete w->window;
            delete w;
            w = nullptr;
        }
    g_slots.clear();
    g_generations.clear();
    g_free.clear();
    g_live_set.clear();
    g_live = 0;
    g_backend = Backend{};
    g_loop = NO_LOOP;
    loop::reset();
    screen::state().window = nullptr;
}

}  // namespace zel::gui
