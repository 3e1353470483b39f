// The GUI's redraw cost: frames of a 200x50 grid rendered and written to a
// terminal, beside python3's curses drawing the same (bench/gui_redraw.py).
//
//   bench_gui_redraw pty <columns> <rows> <bytes file> -- <command> [args]
//       runs the command on a pseudo-terminal of that size whose other end
//       is drained, and writes the number of bytes it wrote to the file
//   bench_gui_redraw render <frames> full|cell <result file>
//       on the terminal of standard input, full-screen: the frames of the
//       pattern (every cell changing along its row and from frame to frame;
//       in the cell round one cell changes a frame), each drawn into the
//       grid by a draw hook as the widgets would and flushed; writes
//       "<cpu ms of the frames> <cpu ms of the draw hook's part>"
//
// The pattern, shared with the python program: cell (x, y) of frame f shows
// the letter 'A' + (x + y + f) % 26 in colour pair k = (x + f) % 200, whose
// 256-colour foreground is 16 + 5k % 216 and background 16 + (11k + 100) %
// 216; bold where (x + y) % 7 is 0, underlined where (3x + y) % 11 is 0.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boot/runtime.h"
#include "foundation/platform.h"
#include "terminal/screen.h"
#include "terminal/tty.h"

using namespace zel;

namespace {

constexpr int PAIRS = 200;

double cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

int drain(int columns, int rows, const char* bytes_file, char** command) {
    winsize size{};
    size.ws_col = uint16_t(columns);
    size.ws_row = uint16_t(rows);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return 1;
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        execvp(command[0], command);
        _exit(127);
    }
    long long total = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ssize_t n = read(master, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child has closed its side
        total += n;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    FILE* f = std::fopen(bytes_file, "w");
    if (!f) return 1;
    std::fprintf(f, "%lld\n", total);
    std::fclose(f);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int g_frame = 0;
bool g_one_cell = false;
double g_draw_ms = 0;

screen::ScreenCell pattern(int x, int y, int f) {
    const int k = (x + f) % PAIRS;
    uint32_t attrs = 0;
    if ((x + y) % 7 == 0) attrs |= screen::ATTR_BOLD;
    if ((3 * x + y) % 11 == 0) attrs |= screen::ATTR_UNDERLINE;
    return {uint32_t('A' + (x + y + f) % 26), screen::colour256(uint32_t(16 + (11 * k + 100) % 216)),
            screen::colour256(uint32_t(16 + 5 * k % 216)), attrs};
}

void draw(screen::Window&) {
    const double start = cpu_ms();
    const screen::State& s = screen::state();
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) *screen::cell_at(x, y) = pattern(x, y, g_one_cell ? 0 : g_frame);
    if (g_one_cell) {
        // The one cell this frame changes, walking the grid.
        const int x = g_frame % s.width, y = g_frame / s.width % s.height;
        screen::cell_at(x, y)->ch = uint32_t('a' + g_frame % 26);
    }
    g_draw_ms += cpu_ms() - start;
}

int render(int frames, bool one_cell, const char* result_file) {
    runtime::init();
    g_one_cell = one_cell;
    screen::Window window{0, 0, 200, 50};
    screen::state().fullscreen = true;
    screen::g_hooks.draw_window = draw;
    if (!tty::enter_gui_mode(true)) return 1;
    screen::alternate_screen_on();
    screen::state().window = &window;
    double frames_ms = 0;
    for (g_frame = 0; g_frame < frames; g_frame++) {
        const double start = cpu_ms();
        screen::request_redraw();
        screen::render();
        frames_ms += cpu_ms() - start;
    }
    screen::leave();
    tty::leave_gui_mode();
    FILE* f = std::fopen(result_file, "w");
    if (!f) return 1;
    std::fprintf(f, "%.3f %.3f\n", frames_ms, g_draw_ms);
    std::fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 7 && !std::strcmp(argv[1], "pty") && !std::strcmp(argv[5], "--"))
        return drain(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv + 6);
    if (argc == 5 && !std::strcmp(argv[1], "render")) {
        platform::startup(argc, argv);
        return render(std::atoi(argv[2]), !std::strcmp(argv[3], "cell"), argv[4]);
    }
    std::fprintf(stderr, "usage: %s pty <columns> <rows> <bytes file> -- <command...>\n"
                         "       %s render <frames> full|cell <result file>\n", argv[0], argv[0]);
    return 2;
}
