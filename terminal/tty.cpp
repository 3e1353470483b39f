// The terminal layer: its state, the real device (raw mode and output
// through the console's terminal module, poll and a self-pipe woken by the
// window-size signal), the control sequences and the restore.
#include "terminal/tty.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/terminal.h"
#include "foundation/platform.h"

namespace zel::tty {

namespace {

// ---- The real terminal -----------------------------------------------------------------

// The read end of the pipe the window-size signal writes to, while GUI
// mode watches it.
int g_wake = -1;

bool real_is_terminal() { return ::isatty(0) == 1; }

bool real_size(int32_t& columns, int32_t& rows) {
    winsize w;
    if (::ioctl(0, TIOCGWINSZ, &w) != 0) return false;
    columns = w.ws_col;
    rows = w.ws_row;
    return true;
}

void real_write(const char* bytes, size_t n) {
    int fd = terminal::output_fd();
    if (fd < 0) return;
    size_t done = 0;
    while (done < n) {
        ssize_t k = ::write(fd, bytes + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        done += size_t(k);
    }
}

// The same terminal on both descriptors, not merely two terminals.
bool real_shares_output() {
    struct stat in, out;
    return ::isatty(1) == 1 && ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 && in.st_rdev == out.st_rdev;
}

size_t real_read(uint8_t* bytes, size_t room) {
    pollfd p = {0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return 0;
    ssize_t n = ::read(0, bytes, room);
    return n > 0 ? size_t(n) : 0;
}

int64_t now_ms() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void real_wait(int ms) {
    const int64_t deadline = now_ms() + std::max(ms, 0);
    for (;;) {
        int64_t left = std::max<int64_t>(deadline - now_ms(), 0);
        pollfd p[2] = {{0, POLLIN, 0}, {g_wake, POLLIN, 0}};
        int r = ::poll(p, g_wake >= 0 ? 2 : 1, int(left));
        if (r < 0 && errno == EINTR && left > 0) continue;
        if (r > 0 && (p[1].revents & POLLIN)) {
            char drain[64];
            while (::read(g_wake, drain, sizeof drain) > 0) {
            }
        }
        return;
    }
}

const Device* g_device = &REAL_DEVICE;

// ---- State -----------------------------------------------------------------------------

// Read by the restore, which a signal may run.
volatile sig_atomic_t g_active = 0, g_mouse = 0, g_alternate = 0, g_cursor_hidden = 0;
bool g_restore_installed = false;
bool g_output_shared = false;
int32_t g_columns = 80, g_rows = 24;
input::Parser g_input;
int64_t g_query_deadline = 0;
// A query went unanswered for its whole second: the terminal does not
// answer them, and is asked no more (each would only hold the GUI's end
// for a second in case its answer was on the way).
bool g_unanswered = false;

void put(const char* text) { g_device->write(text, std::strlen(text)); }

void put_mode(int n, char set) {
    char text[24];
    int k = std::snprintf(text, sizeof text, "\x1b[?%d%c", n, set);
    g_device->write(text, size_t(k));
}

constexpr int MOUSE_MODES[] = {1000, 1003, 1015, 1006};

}  // namespace

const Device REAL_DEVICE = {real_is_terminal, terminal::enter_raw_mode, terminal::leave_raw_mode,
                            real_size,        real_write,               real_read,
                            real_wait,        now_ms,                   real_shares_output};

void set_device(const Device* device) {
    g_device = device ? device : &REAL_DEVICE;
    g_unanswered = false;
}

Hooks g_hooks = {nullptr};

bool active() { return g_active; }
int32_t columns() { return g_columns; }
int32_t rows() { return g_rows; }
bool cursor_hidden() { return g_cursor_hidden; }
bool mouse_reporting() { return g_mouse; }
bool alternate_screen() { return g_alternate; }
bool output_shared() { return g_active && g_output_shared; }
input::Parser& input() { return g_input; }

bool enter_gui_mode(bool fullscreen) {
    if (g_active || !g_device->is_terminal()) return g_active;
    if (!g_restore_installed) {
        // A superset of the line editor's restore: it puts the same saved
        // termios back.
        platform::set_terminal_restore(restore);
        g_restore_installed = true;
    }
    if (!g_device->raw_on()) return false;
    g_active = 1;
    g_output_shared = g_device->shares_output();
    g_wake = terminal::watch_window_size(true);
    terminal::take_window_size_change();
    apply_size();
    if (!fullscreen) ask_cursor_position();
    return true;
}

void leave_gui_mode() {
    if (!g_active) return;
    restore();
    terminal::watch_window_size(false);
    g_wake = -1;
}

void read_size(int32_t& columns, int32_t& rows) {
    int32_t c = 0, r = 0;
    if (!g_device->size(c, r) || c <= 0 || r <= 0) c = 80, r = 24;
    columns = c;
    rows = r;
}

void apply_size() {
    read_size(g_columns, g_rows);
    if (g_hooks.size_applied) g_hooks.size_applied(g_columns, g_rows, g_active);
}

size_t poll_input(bool process) {
    if (!g_active) return 0;
    if (terminal::take_window_size_change()) apply_size();
    // Not while bytes read are still to be parsed: an answer among them
    // came in time.
    if (g_input.cursor_report_wanted() && g_input.pending() == 0 && g_device->clock_ms() > g_query_deadline) {
        g_input.expect_cursor_report(false);
        g_unanswered = true;
    }
    uint8_t bytes[4096];
    size_t n = g_device->read(bytes, sizeof bytes);
    if (n > 0 && process) g_input.append(bytes, n);
    return n;
}

void drop_input(bool await_reports) {
    struct Dropped : input::Sink {
        void key(int32_t, bool) override {}
        void button(uint32_t, float, float, uint32_t) override {}
        void move(float, float, uint32_t) override {}
        void wheel(float, float, float, uint32_t) override {}
        void cursor_report(int32_t, int32_t) override {}
    } dropped;
    // Bounded in turns too: a stand-in device's clock may stand still.
    for (int turn = 0; turn < 64; turn++) {
        poll_input(true);
        g_input.parse(dropped);
        const int64_t left = g_query_deadline - g_device->clock_ms();
        if (!await_reports || !g_input.cursor_report_wanted() || left <= 0) break;
        g_device->wait(int(left));
    }
    if (await_reports) g_input.expect_cursor_report(false);
    g_input.reset();
}

void wait_input(int ms) {
    if (g_active) g_device->wait(ms);
    else platform::wait(std::max(ms, 1) / 1000.0);
}

int64_t clock_ms() { return g_device->clock_ms(); }

void set_private_mode(int n) { put_mode(n, 'h'); }
void reset_private_mode(int n) { put_mode(n, 'l'); }

void mouse_on() {
    for (int m : MOUSE_MODES) set_private_mode(m);
    g_mouse = 1;
}

void mouse_off() {
    for (int m : MOUSE_MODES) reset_private_mode(m);
    g_mouse = 0;
}

void alternate_screen_on() {
    set_private_mode(1049);
    put("\x1b[2J");
    g_alternate = 1;
}

// The alternate screen is cleared before it is left: tmux, leaving it
// after a resize, keeps the alternate screen's rows that its saved screen
// has no room for, and the user's screen came back under the GUI's last
// frame.
void alternate_screen_off() {
    put("\x1b[2J");
    reset_private_mode(1049);
    g_alternate = 0;
}

void hide_cursor() {
    if (g_cursor_hidden) return;
    reset_private_mode(25);
    g_cursor_hidden = 1;
}

void show_cursor() {
    if (!g_cursor_hidden) return;
    set_private_mode(25);
    g_cursor_hidden = 0;
}

void ask_cursor_position() {
    if (g_unanswered) return;
    put("\x1b[6n");
    g_input.expect_cursor_report();
    g_query_deadline = g_device->clock_ms() + CURSOR_REPORT_WAIT_MS;
}

void cursor_down(int n) {
    if (n >= 1) {
        char text[24];
        int k = std::snprintf(text, sizeof text, "\x1b[%dB", n);
        g_device->write(text, size_t(k));
    }
}

void write(const char* bytes, size_t n) { g_device->write(bytes, n); }

// Only constant texts and the device's write and raw_off from here: a
// signal handler may be running it.
void restore() {
    if (g_mouse) {
        static const char OFF[] = "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l";
        g_device->write(OFF, sizeof OFF - 1);
        g_mouse = 0;
    }
    if (g_alternate) {
        static const char OFF[] = "\x1b[2J\x1b[?1049l";  // cleared first, as above
        g_device->write(OFF, sizeof OFF - 1);
        g_alternate = 0;
    }
    if (g_cursor_hidden) {
        static const char ON[] = "\x1b[?25h";
        g_device->write(ON, sizeof ON - 1);
        g_cursor_hidden = 0;
    }
    g_device->raw_off();
    g_active = 0;
}

}  // namespace zel::tty
