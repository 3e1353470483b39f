// A child process for tests that need a whole process: faults, interrupts,
// uncaught errors, start-up's outermost catch and damaged boot images, and
// the bytes that reach a redirected standard output.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boot/boot_image.h"
#include "boot/runtime.h"
#include "boot/start.h"
#include "foundation/frames.h"
#include "foundation/memory.h"
#include "foundation/platform.h"
#include "foundation/raise.h"
#include "foundation/simple_types.h"
#include "terminal/screen.h"
#include "terminal/tty.h"
#include "tests/support/boot_env.h"

using namespace zel;

namespace {

// An integer division by zero the compiler cannot see or fold.
__attribute__((noinline)) int divide_by_zero() {
    int dividend = 7, divisor = 0, result;
    asm volatile("cltd\n\tidivl %2" : "=a"(result) : "a"(dividend), "r"(divisor) : "edx");
    return result;
}

// A string cell over a new buffer of the given unit holding `units`.
Cell string_of(const void* units, size_t count, int unit) {
    Node n = memory::alloc_chars(int64_t(count), unit);
    Series* s = memory::series_of(n);
    std::memcpy(s->data(), units, count * size_t(unit));
    s->tail = uint32_t(count * size_t(unit));
    Cell c;
    cell::set(&c, TYPE_STRING, 0, n, 0);
    return c;
}

// Recursion that only the depth guard stops.
volatile bool g_keep_going = true;

__attribute__((noinline)) int descend(int depth) {
    volatile char frame[256];
    frame[0] = char(depth);
    platform::check_native_stack();
    return g_keep_going ? descend(depth + 1) + frame[0] : 0;
}

void print_texts() {
    const char latin1[] = {'c', 'a', 'f', char(0xE9), 0};
    Cell a = string_of(latin1, 4, 1);
    platform::print_string(&a, true);
    const uint16_t wide[] = {0x20AC, ' ', 0x4E2D, 0x1B, '[', '1', 'm', 'x'};
    Cell b = string_of(wide, 8, 2);
    platform::print_string(&b, true);
    platform::print_c_string("raw");
    const uint32_t ucs[] = {0x1F600, '!'};
    Cell c = string_of(ucs, 2, 4);
    platform::print_string(&c, false);
    platform::print_line({" ", int32_t(-12), ' ', true});
}

// GUI mode with the mouse on, the alternate screen and the cursor hidden;
// "q" typed (or ten seconds) ends it by the way the mode names: gui-leave,
// gui-exit, gui-fatal, gui-term, gui-hup. gui-null does the same with
// standard input from /dev/null.
// Each event is shown on a line of its own: "key 97", "special -20",
// "button 1 9,1 flags 0", "move 3,3 flags 2000000", "wheel 1 0,0 flags 0".
struct QKey : input::Sink {
    bool seen = false;
    static void show(const char* format, ...) __attribute__((format(printf, 1, 2))) {
        char text[80];
        va_list list;
        va_start(list, format);
        int n = std::vsnprintf(text, sizeof text, format, list);
        va_end(list);
        tty::write("\r\n", 2);
        tty::write(text, size_t(std::min(n, int(sizeof text) - 1)));
    }
    void key(int32_t code, bool special) override {
        seen = seen || (!special && code == 'q');
        show("%s %d", special ? "special" : "key", code);
    }
    void button(uint32_t type, float x, float y, uint32_t flags) override {
        show("button %u %g,%g flags %x", type, double(x), double(y), flags);
    }
    void move(float x, float y, uint32_t flags) override {
        show("move %g,%g flags %x", double(x), double(y), flags);
    }
    void wheel(float x, float y, float steps, uint32_t flags) override {
        show("wheel %g %g,%g flags %x", double(steps), double(x), double(y), flags);
    }
    void cursor_report(int32_t row, int32_t column) override { show("origin %d,%d", row, column); }
};

void show_size(const char* label) {
    char text[40];
    int n = std::snprintf(text, sizeof text, "\r\n%s %dx%d", label, tty::columns(), tty::rows());
    tty::write(text, size_t(n));
}

// Turns until "q" (or ten seconds); the size shown whenever it changes.
void gui_turns() {
    QKey q;
    int32_t columns = 0, rows = 0;
    for (int turn = 0; turn < 300 && !q.seen && tty::active(); turn++) {
        tty::poll_input(true);
        if (tty::columns() != columns || tty::rows() != rows) {
            columns = tty::columns(), rows = tty::rows();
            show_size("SIZE");
        }
        tty::parse_input(q);
        tty::wait_input(33);
    }
}

// gui-reenter: after the first "q", GUI mode is left until a line is
// typed, then entered again; the size held is shown before the entry.
int gui_mode(const char* way) {
    tty::enter_gui_mode(false);
    tty::alternate_screen_on();
    tty::mouse_on();
    tty::hide_cursor();
    tty::write("GUI ON", 6);
    gui_turns();
    if (!std::strcmp(way, "exit")) platform::quit(3);
    if (!std::strcmp(way, "fatal")) return divide_by_zero();
    if (!std::strcmp(way, "term")) ::raise(SIGTERM);
    if (!std::strcmp(way, "hup")) ::raise(SIGHUP);
    tty::leave_gui_mode();
    if (!std::strcmp(way, "reenter")) {
        tty::write("\r\nLEFT", 6);
        char line[16];
        if (::read(0, line, sizeof line) <= 0) return 4;
        tty::poll_input(true);
        show_size("BEFORE");
        tty::enter_gui_mode(true);
        gui_turns();
        tty::leave_gui_mode();
    }
    return 0;
}

// Frames of the screen module with printed lines between them, as the
// event loop will draw them: screen-inline under three printed lines,
// screen-full on the alternate screen, screen-colours with a row of colours
// and attributes, screen-line a one-row GUI. "p" prints a line, "q" (or ten
// seconds) leaves.

// A line through the run-time's printer, as a script's print goes.
void print_line_of(const std::string& text) {
    Cell line = string_of(text.data(), text.size(), 1);
    platform::print_string(&line, true);
}

struct ScreenKeys : input::Sink {
    bool quit = false;
    void key(int32_t code, bool special) override {
        if (special) return;
        if (code == 'q') quit = true;
        if (code == 'p') print_line_of("printed");
    }
    void button(uint32_t, float, float, uint32_t) override {}
    void move(float, float, uint32_t) override {}
    void wheel(float, float, float, uint32_t) override {}
    // The frame shows where it believes it is.
    void cursor_report(int32_t, int32_t) override { screen::request_redraw(); }
};

void draw_rows(screen::Window&) {
    char top[48];
    std::snprintf(top, sizeof top, "GUI top, origin %d", tty::input().origin_row);
    const char32_t* rows[] = {U"", U"GUI middle ==========", U"GUI bottom ----------"};
    screen::TextStyle style;
    style.bg = screen::colour256(17);
    for (int y = 0; y < 3; y++) {
        std::u32string text = y == 0 ? std::u32string(top, top + std::strlen(top)) : rows[y];
        screen::draw_text(screen::Text::of(text), {0, y, 30, y + 1}, {0, y, 30, y + 1}, style);
    }
}

// Colours and attributes, one cell each: bold, dim, italic, underline,
// strike, reverse; 256-colour red on blue; 24-bit; 16-colour red, bright
// green on yellow.
void draw_colours(screen::Window&) {
    using namespace screen;
    const ScreenCell cells[] = {
        {'B', 0, 0, ATTR_BOLD},      {'D', 0, 0, ATTR_DIM},     {'I', 0, 0, ATTR_ITALIC},
        {'U', 0, 0, ATTR_UNDERLINE}, {'S', 0, 0, ATTR_STRIKE},  {'R', 0, 0, ATTR_REVERSE},
        {'c', colour256(21), colour256(196)},                   {'t', colour_rgb(40, 50, 60), colour_rgb(10, 20, 30)},
        {'r', 0, colour16(1)},       {'g', colour16(3), colour16(12)}, {'n'},
    };
    for (int x = 0; x < int(sizeof cells / sizeof cells[0]); x++) *cell_at(x, 0) = cells[x];
}

int screen_mode(const char* which) {
    const bool full = !std::strcmp(which, "full");
    for (const char* line : {"one", "two", "three"}) print_line_of(full ? std::string("primary ") + line : line);
    screen::Window window{0, 0, 30, !std::strcmp(which, "line") ? 1.0f : 3.0f};
    screen::g_hooks.draw_window = !std::strcmp(which, "colours") ? draw_colours : draw_rows;
    screen::state().fullscreen = full;
    tty::enter_gui_mode(full);
    screen::alternate_screen_on();
    screen::state().window = &window;
    screen::request_redraw();
    ScreenKeys keys;
    for (int turn = 0; turn < 300 && !keys.quit; turn++) {
        tty::poll_input(true);
        screen::render();
        tty::parse_input(keys);
        tty::wait_input(33);
    }
    screen::leave();
    tty::leave_gui_mode();
    screen::release();
    print_line_of("after");
    return 0;
}

// Start-up with a launcher standing in for the console's.
int launch_status() { return 7; }
int launch_quit_throw() { throw Throw{THROW_QUIT}; }
int launch_other_throw() { throw Throw{THROW_THROW}; }
int launch_error() { fire(ERR_math_zero_divide); }

// Start-up from a damaged copy of the boot image.
[[noreturn]] void boot_damaged(const char* how) {
    std::vector<uint8_t> image(boot_image::g_image, boot_image::g_image + boot_image::g_image_size);
    if (!std::strcmp(how, "header")) image[0] = 'X';
    else image.resize(image.size() / 2);
    boot::main({image.data(), int64_t(image.size())}, launch_status);
}

// Modes that run start-up itself, from the start.
int boot_mode(const char* mode) {
    boot::Image image{boot_image::g_image, boot_image::g_image_size};
    if (!std::strcmp(mode, "boot-status")) boot::main(image, launch_status);
    if (!std::strcmp(mode, "boot-quit-throw")) boot::main(image, launch_quit_throw);
    if (!std::strcmp(mode, "boot-other-throw")) boot::main(image, launch_other_throw);
    if (!std::strcmp(mode, "boot-error")) boot::main(image, launch_error);
    if (!std::strcmp(mode, "boot-bad-header")) boot_damaged("header");
    if (!std::strcmp(mode, "boot-truncated")) boot_damaged("truncated");
    return -1;
}

int run(void* arg) {
    const char* mode = static_cast<const char*>(arg);
    if (!std::strncmp(mode, "boot-", 5)) return boot_mode(mode);
    if (!std::strcmp(mode, "gui-null")) {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
    }
    runtime::init();
    if (!std::strncmp(mode, "gui-", 4)) return gui_mode(mode + 4);
    if (!std::strncmp(mode, "screen-", 7)) return screen_mode(mode + 7);
    if (!std::strcmp(mode, "divide-by-zero")) return divide_by_zero();
    if (!std::strcmp(mode, "segv")) {
        ::raise(SIGSEGV);
        return 3;
    }
    if (!std::strcmp(mode, "interrupt")) {
        platform::write_raw("before\n", 7);
        ::raise(SIGINT);
        return 3;
    }
    if (!std::strncmp(mode, "ending-", 7)) {
        // A signal that ends the program: the terminal restore runs first.
        platform::set_terminal_restore([] {
            ssize_t ignored = ::write(1, "restored\n", 9);
            (void)ignored;
        });
        rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const char* name = mode + 7;
        ::raise(!std::strcmp(name, "term") ? SIGTERM : !std::strcmp(name, "quit") ? SIGQUIT : SIGHUP);
        platform::write_raw("alive\n", 6);
        return 0;
    }
    if (!std::strcmp(mode, "print")) {
        print_texts();
        return 0;
    }
    if (!std::strcmp(mode, "deep-recursion")) {
        try {
            descend(0);
        } catch (const ErrorThrow& e) {
            platform::print_line({e.id_name()});
            return platform::stack_has_room() ? 0 : 4;
        }
        return 3;
    }
    if (!std::strcmp(mode, "runtime-error")) platform::runtime_error(95, 0x12345678);
    if (!std::strcmp(mode, "uncaught-error")) {
        // An evaluation with no try around it.
        test::boot_environment();
        Cell code = test::load_text("1 / 0");
        stack::push(&code);
        (void)interpreter::eval_block(stack::arguments(), true);
        return 3;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // As under nohup: a hang-up ignored by whoever started the program.
    if (!std::strcmp(argv[1], "ending-hup-ignored")) signal(SIGHUP, SIG_IGN);
    platform::startup(argc, argv);
    return platform::run_on_big_stack(run, argv[1]);
}
