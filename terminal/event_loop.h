// The terminal GUI's event loop: one loop polls the terminal, waits at most
// a frame for input, ticks the face timers, renders the screen once and
// turns the parsed input into events addressed to widgets, which reach
// scripts through system/view/awake.
//
// Turns and time. A frame is FRAME_MS. A turn that began less than a frame
// after the previous tick waits for input up to the frame's end; timers and
// the double-click clock then advance by a frame when the wait ran its
// course, and by the time that passed when input cut it short (the mouse's
// motion reports come every few milliseconds) or the work took longer than
// a frame. Without a terminal on standard input the loop runs headless: no
// GUI mode, no frame, no input, each wait a sleep of the frame's time left,
// so timers fire and actors run at their rate.
//
// Re-entrancy. Every event may run any Zel code: an actor may close its own
// window or every window, destroy its parents, remove its timer, or run a
// nested loop (a second window, `wait`). Native code here holds widgets by
// their handles across every call into Zel and looks them up again after
// it, stopping when its target, or the target's window, is gone; a timer
// removed during a tick is marked and dropped after the tick.
//
// Reaches the terminal and the clock only through the terminal layer
// (tty.h), whose device tests replace by a fake terminal and clock.
//
// Relies on: the terminal layer and its input parser, the screen, the
// widgets and their shared state, event! (the records it dispatches), the
// run-time's call helper and catch sites, the `wait` native's hook.
#pragma once

#include <cstdint>

#include "terminal/event.h"

namespace zel::gui {

struct Widget;

namespace loop {

constexpr int64_t FRAME_MS = 33;
// The double-click window, and how far the click clock runs at most.
constexpr int64_t DOUBLE_CLICK_MS = 500;
constexpr int64_t CLICK_CLOCK_LIMIT_MS = 800;

// ---- Senders: true when system/view/awake answered `done` ---------------------------------

// Not to a disabled widget: its event hook, then awake.
bool send(uint32_t type, Widget* w, uint32_t flags);
bool send_at(uint32_t type, Widget* w, float x, float y, uint32_t flags);
// Not to a disabled widget: awake only, the value as the record's code.
bool send_value(uint32_t type, Widget* w, int32_t value);
// To the widget, or the focused one when null: `key-down`, then `key`, then
// the widget's own hook, each only while the one before was not handled.
// Back-tab arrives as tab with shift; a special key carries bit 0.
void send_key(Widget* w, int32_t code, bool special);
// `wheel` with the delta as `picked`, to awake only.
bool send_wheel(float delta, Widget* w, float x, float y, uint32_t flags);
// `resize` with the columns and rows to every open window.
void send_resize(int32_t columns, int32_t rows);

// ---- Timers -------------------------------------------------------------------------------

// A timer from the face's `rate`: an integer n > 0 fires every 1000 / n ms, a
// time t > 0 every t; none removes the widget's timer; anything else raises
// invalid-facet-type with the rate.
void set_timer(Widget* w);
void remove_timer(Widget* w);
// Every timer advances by ms; one whose period is reached fires (`time`) at
// most once, and starts again.
void tick(int64_t ms);
int32_t timer_count();

// ---- The loop -----------------------------------------------------------------------------

// Runs the loop until its level drops (no_wait: one turn, when input came);
// answers whether the last poll read anything.
bool do_events(bool no_wait);
// One turn without waiting while the terminal GUI is active; else false.
bool process_events();
// The innermost running loop ends after its current turn.
void post_quit();

// The screen face's size from the terminal's: the back-end object's part of
// a size change, which it sets. The loop then sends `resize`.
extern void (*g_screen_size)(int32_t columns, int32_t rows);
// The terminal layer's size hook: the screen face's size, then `resize` to
// every window while GUI mode is on (not for the size read on entering it).
void size_applied(int32_t columns, int32_t rows, bool active);

// Start-up: the widgets' senders and timers, the terminal's size hook, the
// `wait` native's hook, the routines (`gui-do-events`, `gui-process-events`,
// `gui-post-quit-msg`, `gui-get-flags`).
void init();
// Forgets the timers and the pointer and click state.
void reset();

}  // namespace loop
}  // namespace zel::gui
