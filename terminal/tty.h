// The GUI's terminal layer: GUI mode on the terminal of standard input and
// back, the control sequences the screen needs, polling and waiting for
// input, and the one restore that puts the terminal back on every way out.
//
// GUI mode is the line editor's raw mode (console/terminal.h: one saved
// termios for both; output processing stays on, so printing and the GUI
// share one output mode and switching between them writes nothing). Keys
// come from fd 0; control sequences go to the terminal of standard input,
// whatever standard output is. When standard input is no terminal there
// is no GUI mode: nothing is written, nothing read, a poll finds nothing
// and a wait is a plain sleep.
//
// The restore (`restore`) writes mouse off, alternate screen off (cleared
// first) and cursor on, each only when it is set, and puts the saved
// termios back; it is the platform's terminal restore from the first entry
// on, so a fatal error, `quit`, an interrupt and the ending signals all run
// it, and it is safe in a signal handler.
//
// Relies on the console's raw mode and output descriptor, the platform's
// terminal restore, the input parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/input.h"

namespace zel::tty {

// What the layer does to the terminal, replaceable by tests. Every member
// is called from the thread running the GUI except `write` and `raw_off`,
// which the restore also calls from signal handlers.
struct Device {
    bool (*is_terminal)();
    bool (*raw_on)();
    void (*raw_off)();
    // The window's columns and visible rows; false when unknown.
    bool (*size)(int32_t& columns, int32_t& rows);
    void (*write)(const char* bytes, size_t n);
    // What can be read at once (never blocks): the count, 0 when nothing.
    size_t (*read)(uint8_t* bytes, size_t room);
    // Waits at most ms for input or a wake-up.
    void (*wait)(int ms);
    // A monotonic clock in milliseconds.
    int64_t (*clock_ms)();
    // Whether standard output is the terminal the GUI is shown on (printed
    // lines then cross the GUI's rows).
    bool (*shares_output)();
};
extern const Device REAL_DEVICE;
// Null puts the real terminal back.
void set_device(const Device* device);

// What the layers above do when the size changes: the screen face's size
// and the windows' resize. Until they are set, the size is only recorded.
struct Hooks {
    void (*size_applied)(int32_t columns, int32_t rows, bool active);
};
extern Hooks g_hooks;

// ---- State -----------------------------------------------------------------------------

bool active();
int32_t columns();
int32_t rows();
bool cursor_hidden();
bool mouse_reporting();
bool alternate_screen();
// Standard output is the GUI's terminal (taken at entry): what the program
// prints lands among the GUI's rows.
bool output_shared();
// The input buffer and its parser; its origin is the inline GUI's top-left.
input::Parser& input();

// ---- Operations ------------------------------------------------------------------------

// Raw mode, the size read and applied, the window-size signal watched;
// then, unless full-screen, the cursor position asked. Nothing when
// active already or standard input is no terminal; answers active().
bool enter_gui_mode(bool fullscreen);
// The restore, and the window-size signal no longer watched.
void leave_gui_mode();

// Columns and rows of the window; 80 x 24 when unknown or 0.
void read_size(int32_t& columns, int32_t& rows);
void apply_size();

// Reads what is there: appended to the input when `process`, dropped
// otherwise. A size change signalled since the last poll is applied; a
// cursor-position query unanswered for a second, with nothing read left
// to parse, is given up (a terminal that never answers would otherwise
// leave it open for the key that looks like an answer), and no query is
// asked after it. Answers the bytes read.
size_t poll_input(bool process);
void wait_input(int ms);
// The device's monotonic clock, in milliseconds.
int64_t clock_ms();
inline void parse_input(input::Sink& sink) { input().parse(sink); }
inline void reset_input() { input().reset(); }
// What the terminal sent and no one will read, dropped; the answers to
// cursor-position queries among it still count as answers. As the GUI ends
// (`await_reports`), the answers still on their way are awaited first, up
// to the queries' deadline: left unread, they would reach whatever reads
// the terminal next, and a shell shows them as typed text.
void drop_input(bool await_reports);

void set_private_mode(int n);
void reset_private_mode(int n);
void mouse_on();
void mouse_off();
void alternate_screen_on();
void alternate_screen_off();
void hide_cursor();
void show_cursor();
// Writes the query; its answer is awaited for a second. Once a query went
// unanswered for that second, the terminal is taken for one that never
// answers and nothing is asked any more (until another device is set).
void ask_cursor_position();
constexpr int CURSOR_REPORT_WAIT_MS = 1000;
void cursor_down(int n);
void write(const char* bytes, size_t n);

void restore();

}  // namespace zel::tty
