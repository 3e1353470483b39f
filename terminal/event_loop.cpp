// The event loop: the senders and the dispatch to system/view/awake, the
// face timers, the parsed input made into pointer, button, wheel and key
// events, the size change, the loop itself and its routines.
#include "terminal/event_loop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "foundation/collector.h"
#include "foundation/frames.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "foundation/stack.h"
#include "interpreter/dispatch.h"
#include "interpreter/eval.h"
#include "interpreter/exits.h"
#include "interpreter/object.h"
#include "interpreter/routine.h"
#include "interpreter/system_object.h"
#include "os/workers.h"
#include "scalars/integer.h"
#include "series/string.h"
#include "terminal/face_fields.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "words/context.h"
#include "words/symbol.h"
#include "words/word.h"
#include "words/words.h"

namespace zel::gui::loop {

using event::GuiEvent;

void (*g_screen_size)(int32_t columns, int32_t rows) = nullptr;

namespace {

// ---- State --------------------------------------------------------------------------------

struct Timer {
    uint32_t widget = 0;  // its handle
    int64_t elapsed = 0;  // since it last fired
    int64_t period = 0;
    bool removed = false;  // during a tick: dropped when the tick ends
    bool firing = false;   // its `time` is being delivered
};

struct State {
    std::vector<Timer> timers;
    int ticking = 0;  // ticks running (a `wait` in an actor ticks again)
    bool swept = true;
    // The pointer: where it was last, relative to the hovered widget.
    float last_x = 0, last_y = 0;
    // 0 idle, 2 a click was released and may become a double click, 10 a
    // double click was just sent.
    int32_t click_state = 0;
    int64_t click_clock = 0;
    // When the last tick began.
    int64_t last_tick = 0;
    int32_t running = 0;  // do_events frames running
    bool entering = false;  // the size read on entering GUI mode is no change
};
State g;

uint32_t g_awake_symbol, g_done_symbol, g_mouse_event_symbol;

int64_t now() { return tty::clock_ms(); }

// The widget of a handle while it and its window live.
Widget* target(uint32_t handle) {
    Widget* w = widget_of(handle);
    return w && window_of(w) ? w : nullptr;
}

bool is_ancestor(const Widget* a, const Widget* w) {
    for (int depth = 0; w && depth < 10000; depth++) {
        w = widget_of(w->parent);
        if (w == a) return w != nullptr;
    }
    return false;
}

// Where the widget's top-left is, relative to its window's root.
void origin_of(const Widget* w, float& x, float& y) {
    x = y = 0;
    for (int depth = 0; w && w->kind != Kind::window && depth < 10000; depth++) {
        x += w->left;
        y += w->top;
        w = widget_of(w->parent);
    }
}

Cell field_of(const Cell* object, uint32_t symbol) {
    if (!object || type_of(object) != TYPE_OBJECT) return Cell{TYPE_NONE, 0, 0, 0};
    int32_t i = context::find_word(object::context_of(object), symbol, true);
    return i < 0 ? Cell{TYPE_NONE, 0, 0, 0} : object::get_values(object)[i];
}

// ---- Dispatch -----------------------------------------------------------------------------

// Runs `body` (answering an Exit) under a barrier that catches every throw;
// the stacks are back where they were and nothing is being thrown after
// it. Answers the code caught, 0 when none was.
template <class Body>
uint32_t guarded(Body&& body) {
    Cell* const top = stack::g_top;
    Cell* const arguments = stack::g_arguments;
    frames::CallFrame* const frame_top = frames::g_frame_top;
    frames::CallFrame* const saved_frame = frames::g_saved_frame;
    // Pushed before the catching site, as try's own frame is: a frame stack
    // too full for it raises to the caller's try.
    frames::mark_try_all(&words::word(words::Word::body));
    const uint32_t code = exits::catching(CATCH_ALL, body);
    frames::set_frame_top(frame_top);
    stack::g_arguments = arguments;
    stack::g_top = top;
    frames::g_saved_frame = saved_frame;
    return code;
}

// The event to system/view/awake, under a catch of every throw; handled
// when it answered `done`.
bool to_awake(uint32_t type, Widget* w, const GuiEvent& record, uint32_t flags) {
    Cell* view = system_object::field({system_object::VIEW});
    Cell awake = field_of(view, g_awake_symbol);
    if (type_of(&awake) != TYPE_FUNCTION && type_of(&awake) != TYPE_ROUTINE) return false;
    gc::root keep(&awake);
    GuiEvent r = record;
    r.widget = w;
    bool done = false;
    const uint32_t code = guarded([&]() -> exits::Exit {
        event::Dispatch dispatch(type, flags, r);
        Cell event;
        dispatch.make_at(&event);
        Cell name;
        word::make_at(g_awake_symbol, &name);
        if (exits::Exit e = interpreter::call_with(&awake, &event, 1, &name)) return e;
        const Cell* answer = stack::top() - 1;
        done = word::any_word_type_q(type_of(answer)) &&
               symbol::resolve(answer->data2) == symbol::resolve(g_done_symbol);
        return exits::Exit{};
    });
    if (code) exits::end_throw();
    return code == 0 && done;
}

bool deliver(uint32_t type, Widget* w, const GuiEvent& record, uint32_t flags, bool hook) {
    if (!w || (w->flags & W_DISABLED)) return false;
    const uint32_t handle = w->handle;
    if (hook && w->hooks) {
        w->hooks->event(w, type, GuiEvent{w, record.x, record.y, record.code, record.delta}, flags);
        if (!(w = target(handle))) return false;
    }
    return to_awake(type, w, record, flags);
}

}  // namespace

bool send(uint32_t type, Widget* w, uint32_t flags) { return deliver(type, w, GuiEvent{w, 0, 0, 0, 0}, flags, true); }

bool send_at(uint32_t type, Widget* w, float x, float y, uint32_t flags) {
    return deliver(type, w, GuiEvent{w, x, y, 0, 0}, flags, true);
}

bool send_value(uint32_t type, Widget* w, int32_t value) {
    return deliver(type, w, GuiEvent{w, 0, 0, value, 0}, 0, false);
}

bool send_wheel(float delta, Widget* w, float x, float y, uint32_t flags) {
    return deliver(event::EVT_WHEEL, w, GuiEvent{w, x, y, 0, delta}, flags, false);
}

void send_key(Widget* w, int32_t code, bool special) {
    if (!w) w = backend().focused;
    if (!w || (w->flags & W_DISABLED) || (code == 0 && !special)) return;
    uint32_t flags = 0;
    if (special && code == input::BACK_TAB) {
        code = 9;
        flags = event::FLAG_SHIFT;
    } else if (special) {
        flags = event::FLAG_SPECIAL_KEY;
    }
    const uint32_t handle = w->handle;
    const GuiEvent record{w, 0, 0, code, 0};
    if (deliver(event::EVT_KEY_DOWN, w, record, flags, false)) return;
    // Its actor may have closed the window (Escape's `unview/all`).
    if (!(w = target(handle)) || deliver(event::EVT_KEY, w, record, flags, false)) return;
    if (!(w = target(handle)) || (w->flags & W_DISABLED)) return;
    w->hooks->event(w, event::EVT_KEY, GuiEvent{w, 0, 0, code, 0}, flags);
}

void send_resize(int32_t columns, int32_t rows) {
    std::vector<uint32_t> roots;
    for (const screen::Window* window : backend().windows)
        if (window->root) roots.push_back(window->root->handle);
    for (uint32_t handle : roots)
        if (Widget* w = widget_of(handle)) send_at(event::EVT_RESIZE, w, float(columns), float(rows), 0);
    if (tty::alternate_screen()) {
        screen::request_redraw();
        screen::render();
    }
}

void size_applied(int32_t columns, int32_t rows, bool active) {
    if (g_screen_size) g_screen_size(columns, rows);
    if (active && !g.entering) send_resize(columns, rows);
}

// ---- Timers -------------------------------------------------------------------------------

void set_timer(Widget* w) {
    if (!w) return;
    const Cell rate = fields::read(&w->face, fields::RATE);
    int64_t period = -1;
    if (type_of(&rate) == TYPE_NONE) return remove_timer(w);
    if (type_of(&rate) == TYPE_INTEGER) {
        const int32_t n = cell::get_int(&rate);
        if (n > 0) period = 1000 / n;
    } else if (type_of(&rate) == TYPE_TIME) {
        const double t = cell::get_float(&rate);
        if (t > 0) period = t * 1000 >= double(INT64_MAX / 2) ? INT64_MAX / 2 : int64_t(t * 1000);
    }
    if (period < 0) {
        Cell named = rate;
        fire(ERR_script_invalid_facet_type, &named);
    }
    g.timers.push_back(Timer{w->handle, 0, period, false, false});
}

void remove_timer(Widget* w) {
    if (!w) return;
    for (size_t i = g.timers.size(); i-- > 0;) {
        Timer& t = g.timers[i];
        if (t.widget != w->handle || t.removed) continue;
        if (g.ticking > 0) {
            t.removed = true;
            g.swept = false;
        } else {
            g.timers.erase(g.timers.begin() + std::ptrdiff_t(i));
        }
        return;
    }
}

void tick(int64_t ms) {
    g.ticking++;
    struct Sweep {
        ~Sweep() {
            if (--g.ticking == 0 && !g.swept) {
                std::erase_if(g.timers, [](const Timer& t) { return t.removed; });
                g.swept = true;
            }
        }
    } sweep;
    // By index: an actor may add timers, which moves the list; those it
    // adds start at the next tick.
    for (size_t i = 0, n = g.timers.size(); i < n && i < g.timers.size(); i++) {
        Timer& t = g.timers[i];
        if (t.removed) continue;
        t.elapsed = t.elapsed > INT64_MAX / 2 - ms ? INT64_MAX / 2 : t.elapsed + ms;
        // A timer whose actor still runs (it waits) does not fire into itself.
        if (t.elapsed < t.period || t.firing) continue;
        const uint32_t handle = t.widget;
        t.firing = true;
        struct Fired {
            size_t i;
            ~Fired() {
                if (i >= g.timers.size()) return;
                Timer& t = g.timers[i];
                t.firing = false;
                t.elapsed = 0;
            }
        } fired{i};
        send(event::EVT_TIME, widget_of(handle), 0);
    }
}

int32_t timer_count() {
    return int32_t(std::count_if(g.timers.begin(), g.timers.end(), [](const Timer& t) { return !t.removed; }));
}

// ---- Input --------------------------------------------------------------------------------

namespace {

// A widget on the pointer's path, and the pointer relative to it.
struct Step {
    uint32_t handle;
    float x, y;
};

// From the active window's root down to the deepest widget under the point.
std::vector<Step> path_at(float x, float y) {
    std::vector<Step> path;
    const screen::Window* window = screen::state().window;
    Widget* w = window ? window->root : nullptr;
    if (!w) return path;
    path.push_back({w->handle, x, y});
    while (Widget* child = hit_child(w, x, y)) {
        // A pane holding an ancestor would never end.
        if (std::any_of(path.begin(), path.end(), [&](const Step& s) { return s.handle == child->handle; })) break;
        x -= child->left;
        y -= child->top;
        path.push_back({child->handle, x, y});
        w = child;
    }
    return path;
}

bool in_pressed(const Widget* w) {
    const std::vector<Widget*>& pressed = backend().pressed;
    return std::find(pressed.begin(), pressed.end(), w) != pressed.end();
}

class Sink final : public input::Sink {
  public:
    void key(int32_t code, bool special) override { send_key(nullptr, code, special); }

    void move(float x, float y, uint32_t flags) override {
        const std::vector<Step> path = path_at(x, y);
        if (path.empty()) return;
        Backend& b = backend();
        const Step deepest = path.back();
        if (!b.hovered) {
            for (const Step& s : path) send_at(event::EVT_OVER, target(s.handle), s.x, s.y, flags);
        } else if (b.hovered->handle != deepest.handle) {
            Widget* h = b.hovered;
            Widget* w = widget_of(deepest.handle);
            // The pointer left h unless it went into one of h's children, and
            // entered w unless it came out of one of w's.
            const bool leaving = !is_ancestor(h, w), entering = !is_ancestor(w, h);
            if (leaving) {
                if (b.captured == h) h->flags |= W_AWAY;
                send_at(event::EVT_OVER, h, g.last_x, g.last_y, flags | event::FLAG_AWAY);
            }
            if (entering && (w = target(deepest.handle))) {
                w->flags &= ~W_AWAY;
                send_at(event::EVT_OVER, w, deepest.x, deepest.y, flags);
            }
        }
        b.hovered = target(deepest.handle);
        g.last_x = deepest.x;
        g.last_y = deepest.y;
        // Every all-over widget on the way up, until one answers done.
        for (size_t i = path.size(); i-- > 0;) {
            Widget* w = target(path[i].handle);
            if (w && (w->flags & W_ALL_OVER) && send_at(event::EVT_OVER, w, path[i].x, path[i].y, flags)) break;
        }
        if (Widget* c = b.captured; c && (c->flags & W_AWAY) && (c->flags & W_ALL_OVER)) {
            float ox, oy;
            origin_of(c, ox, oy);
            send_at(event::EVT_OVER, c, x - ox, y - oy, flags);
        }
    }

    void button(uint32_t type, float x, float y, uint32_t flags) override {
        Backend& b = backend();
        const bool press = type % 2 == 1;  // down, mid-down, alt-down
        const bool left = type == event::EVT_DOWN || type == event::EVT_UP;
        // A press with no move reported before it (a terminal that reports
        // only buttons, or faces moved under a still pointer) first moves
        // the pointer there: the widget under it is the one a drag follows.
        if (press) {
            const std::vector<Step> at = path_at(x, y);
            if (!at.empty() && (!b.hovered || b.hovered->handle != at.back().handle))
                move(x, y, flags & ~event::FLAG_DOWN);
        }
        if (press) b.captured = b.hovered;
        const std::vector<Step> path = path_at(x, y);
        bool handled = false, click_handled = false, double_sent = false;
        // The deepest widget first, then its parents.
        for (size_t i = path.size(); i-- > 0;) {
            const Step& s = path[i];
            Widget* w = target(s.handle);
            if (!w) continue;
            if (!handled) {
                const bool disabled = w->flags & W_DISABLED;
                handled = send_at(type, w, s.x, s.y, flags);
                if (!(w = target(s.handle))) continue;
                if (press && left && !disabled) b.pressed.push_back(w);
            }
            if (press || !left || click_handled || !in_pressed(w)) continue;
            const bool is_double =
                double_sent || (g.click_state == 2 && g.click_clock < DOUBLE_CLICK_MS);
            click_handled = send_at(event::EVT_CLICK, w, s.x, s.y, flags);
            if (is_double) {
                g.click_state = 10;
                double_sent = true;
                if (Widget* again = target(s.handle)) send_at(event::EVT_DBL_CLICK, again, s.x, s.y, flags);
            }
            // A click on a focusable widget, not on one of its children.
            if (i + 1 == path.size())
                if (Widget* again = target(s.handle);
                    again && (again->flags & W_FOCUSABLE) && !(again->flags & W_FOCUSED))
                    focus(again);
        }
        if (press) return;
        // The pressed widget the pointer left gets the release too.
        if (Widget* c = b.captured; c && (c->flags & W_AWAY)) {
            c->flags &= ~W_AWAY;
            float ox, oy;
            origin_of(c, ox, oy);
            send_at(type, c, x - ox, y - oy, flags);
        }
        if (b.captured) b.captured->flags &= ~W_AWAY;
        b.captured = nullptr;
        if (left) {
            b.pressed.clear();
            g.click_state = g.click_state == 10 ? 0 : 2;
            g.click_clock = 0;
        }
    }

    void wheel(float x, float y, float steps, uint32_t flags) override {
        const std::vector<Step> path = path_at(x, y);
        for (size_t i = path.size(); i-- > 0;)
            if (send_wheel(steps, target(path[i].handle), path[i].x, path[i].y, flags)) break;
    }

    void cursor_report(int32_t, int32_t) override {}
};

// ---- The loop -----------------------------------------------------------------------------

// The error that ended a turn, printed as a print shows it (between the
// GUI's erase and restore).
void print_caught() {
    const ErrorThrow& e = exits::pending_error();
    if (type_of(&e.value) != TYPE_ERROR) return;
    Cell value = e.value;
    exits::attempt([&] {
        gc::root keep(&value);
        Cell* text = stack::push_new();
        string::make_at(text, 64);
        dispatch::form(&value, text, INT_MAX);
        platform::print_string(text, true);
    });
}

bool mouse_wanted() {
    Cell* view = system_object::field({system_object::VIEW});
    const Cell platform_object = fields::read(view, fields::PLATFORM);
    const Cell wanted = field_of(&platform_object, g_mouse_event_symbol);
    return type_of(&wanted) == TYPE_LOGIC && logic::get(&wanted);
}

void enter() {
    g.entering = true;
    struct Done {
        ~Done() { g.entering = false; }
    } done;
    tty::enter_gui_mode(screen::state().fullscreen);
    screen::alternate_screen_on();
    if (tty::active() && mouse_wanted() != tty::mouse_reporting()) {
        if (mouse_wanted()) tty::mouse_on();
        else tty::mouse_off();
    }
    g.last_tick = now();
}

// What the outer loop leaves: the terminal as it was, every window still
// open destroyed, the screen and the pointer's state forgotten.
void leave() {
    screen::leave();
    tty::drop_input(true);
    tty::input().forget_buttons();
    tty::leave_gui_mode();
    Backend& b = backend();
    std::vector<uint32_t> roots;
    for (const screen::Window* window : b.windows)
        if (window->root) roots.push_back(window->root->handle);
    for (uint32_t handle : roots)
        if (Widget* w = widget_of(handle)) {
            Cell face = w->face;
            gc::root keep(&face);
            destroy_view(&face, false);
        }
    screen::release();
    b.focused = b.hovered = b.captured = nullptr;
    b.current_window = nullptr;
    b.pressed.clear();
    g.click_state = 0;
    g.click_clock = 0;
    g.last_x = g.last_y = 0;
}

// One turn: false when nothing was read and the turn stopped there.
bool turn(bool no_wait, Sink& sink, bool& read) {
    read = tty::poll_input(true) > 0;
    if (no_wait && !read) return false;
    int64_t since = now() - g.last_tick, frame = since;
    if (!no_wait && since < FRAME_MS) {
        tty::wait_input(int(FRAME_MS - since));
        // Input that ended the wait early is this turn's, not the next's.
        if (tty::poll_input(true) > 0) read = true;
        since = now() - g.last_tick;
        // A wait that ran its course is a frame; input cut it short.
        frame = std::min(since, FRAME_MS);
    }
    frame = std::max<int64_t>(frame, 0);
    g.last_tick = now();
    tick(frame);
    // The input before the frame: what a key changed is drawn in the turn
    // it came in, not a frame's wait later, and still once a turn.
    tty::parse_input(sink);
    screen::render();
    // The double-click window counts loop turns, a frame at most each: a turn
    // that worked long (the first click's own actor) is not time the user
    // took, and a second click that came meanwhile is still a double one.
    if (g.click_state == 2 && g.click_clock < CLICK_CLOCK_LIMIT_MS) g.click_clock += std::min(frame, FRAME_MS);
    return true;
}

}  // namespace

bool do_events(bool no_wait) {
    Backend& b = backend();
    // Nested: inside a running loop (an actor's second window or `wait`).
    // Windows opened before the first loop make no loop nested.
    const bool nested = no_wait || g.running > 0;
    const int32_t entry_level = b.loop_level;
    if (!no_wait) b.loop_level++;
    g.running++;
    struct Exit {
        bool nested;
        int32_t entry_level;
        bool normal = false;
        bool drain = true;
        ~Exit() {
            g.running--;
            // A halt leaving through here: this loop's level is given back.
            if (!normal) backend().loop_level = entry_level;
            try {
                if (nested && drain) {
                    tty::drop_input(false);
                } else if (!nested) {
                    leave();
                }
            } catch (...) {
            }
        }
    } exit{nested, entry_level};
    if (!nested) enter();
    else if (!no_wait) tty::reset_input();
    Sink sink;
    bool read = false;
    for (;;) {
        // Ctrl-C while headless: the halt reaches the script.
        platform::check_native_stack();
        bool ran = true;
        const uint32_t code = guarded([&]() -> exits::Exit {
            ran = turn(no_wait, sink, read);
            return exits::Exit{};
        });
        if (code) {
            if (code == THROW_ERROR) print_caught();
            exits::end_throw();
            b.loop_level--;
        }
        if (!ran || no_wait || b.loop_level <= entry_level) {
            // A poll that found nothing leaves nothing to drain.
            exit.drain = ran;
            break;
        }
    }
    exit.normal = true;
    return read;
}

bool process_events() { return tty::active() && do_events(true); }

void post_quit() { backend().loop_level--; }

// ---- Routines -----------------------------------------------------------------------------

namespace {

using routine::MachineValue;

MachineValue do_events_r(const MachineValue* a) { return MachineValue{.integer = do_events(logic_arg(a[0].cell))}; }

MachineValue process_events_r(const MachineValue*) { return MachineValue{.integer = process_events()}; }

MachineValue post_quit_r(const MachineValue*) {
    post_quit();
    cell::set(stack::arguments(), TYPE_NONE);
    return MachineValue{.cell = nullptr};
}

MachineValue get_flags_r(const MachineValue* a) {
    Cell facet = *a[0].cell;
    return MachineValue{.integer = int32_t(face_flags(&facet))};
}

const LoopHooks LOOP = {send, send_value, set_timer, remove_timer};

}  // namespace

void init() {
    g_awake_symbol = symbol::make("awake");
    g_done_symbol = symbol::make("done");
    g_mouse_event_symbol = symbol::make("mouse-event?");
    g_loop = LOOP;
    tty::g_hooks.size_applied = size_applied;
    workers::g_gui_turn = process_events;
    routine::register_code("gui-do-events", do_events_r, routine::RESULT_LOGIC, true);
    routine::register_code("gui-process-events", process_events_r, routine::RESULT_LOGIC, true);
    routine::register_code("gui-post-quit-msg", post_quit_r, routine::RESULT_OWN, true);
    routine::register_code("gui-get-flags", get_flags_r, routine::RESULT_INTEGER, true);
}

void reset() {
    const int32_t running = g.running;
    g = State{};
    g.running = running;
}

}  // namespace zel::gui::loop
