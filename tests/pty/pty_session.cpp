// The pty harness: openpty and fork, a poll loop feeding libvterm, and the screen
// read back cell by cell.
#include "tests/pty/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "foundation/utf8.h"

namespace zel::pty {

namespace {

using Clock = std::chrono::steady_clock;

void append_utf8(std::string& out, uint32_t cp) {
    uint8_t bytes[4];
    int n = utf8::encode_shortest(cp, bytes);
    out.append(reinterpret_cast<const char*>(bytes), size_t(n));
}

Colour colour_of(const VTermColor& c, bool is_default) {
    if (is_default) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::indexed(c.indexed.idx);
    return Colour::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Session::Session(const std::vector<std::string>& argv, int columns, int rows,
                 const std::function<void(const std::string&)>& prepare,
                 std::chrono::milliseconds hard_timeout,
                 const std::vector<std::string>& environment)
    : columns_(columns), rows_(rows) {
    // The hard deadline is set before `prepare` runs, so time spent in `prepare` counts against
    // it.
    hard_deadline_ = Clock::now() + hard_timeout;
    // mkdtemp rewrites the X's in place. `folder` then holds the path used for `home_`, the
    // child's HOME and its working folder. On failure the constructor returns with `pid_` at -1,
    // so started() is false and `master_` stays -1, which makes pump and type do nothing.
    char folder[] = "/tmp/zel-pty-XXXXXX";
    if (!mkdtemp(folder)) return;
    home_ = folder;
    if (prepare) prepare(home_);

    // The terminal's mode as a user's shell leaves it: canonical input with
    // echo and signal keys, CR read as LF, output processing on.
    termios mode{};
    // cfmakeraw is only a starting point: the four flag words are then assigned whole, so the mode
    // holds exactly the bits listed. 3 is Ctrl-C (the interrupt key the tests type), 4 is Ctrl-D
    // and 127 is DEL.
    cfmakeraw(&mode);
    mode.c_iflag = ICRNL | IXON | IUTF8;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD;
    mode.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VEOF] = 4;
    mode.c_cc[VERASE] = 127;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    // The size goes to openpty, so the child sees columns x rows from its first size query.
    winsize size{};
    size.ws_col = uint16_t(columns);
    size.ws_row = uint16_t(rows);

    // The pointers borrow the caller's strings, which outlive execv in the child. The trailing
    // null ends the list that execv requires.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The mode as set, taken before the child runs: a child quick to take
    // raw mode would otherwise be seen as the terminal's first mode.
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, &mode, &size) != 0) return;
    tcgetattr(master_, &initial_);
    // If fork fails, only the slave is closed here; `master_` is closed by the destructor.
    pid_t pid = fork();
    if (pid < 0) {
        close(slave);
        return;
    }
    if (pid == 0) {
        close(master_);
        // login_tty makes the slave the child's controlling terminal and its stdin, stdout and
        // stderr. Setup failures exit with 126 and a failed execv with 127, and wait_exit reports
        // these codes as they are.
        if (login_tty(slave) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("HOME", folder, 1);
        unsetenv("COLUMNS");
        unsetenv("LINES");
        unsetenv("COLORTERM");
        // The test's NAME=value entries come after the fixed settings, so they can override TERM
        // and HOME or set the unset variables again.
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        if (chdir(folder) != 0) _exit(126);
        // execv does not search PATH, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(127);
    }
    // Kept (never inherited by a later child) to see what the child has not
    // read yet.
    slave_ = slave;
    // With close-on-exec, the child of a later Session that inherits this descriptor drops it at
    // its exec, so only this process holds the slave open.
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    pid_ = pid;
    // Non-blocking, so reads and writes on the master return EAGAIN instead of stalling the test.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    // Only the property slot is filled. The table is static and shared by all sessions, and `this`
    // reaches set_property as the user pointer.
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr,
        [](VTermProp p, VTermValue* v, void* user) {
            return set_property(int(p), v, user);
        },
        nullptr, nullptr, nullptr, nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

// Records the three watched properties and logs each as "name value": a program turning on mouse
// mode 3 adds "mouse 3". It returns 1 for every property, including the ignored ones.
int Session::set_property(int property, void* value, void* session) {
    auto* self = static_cast<Session*>(session);
    const VTermValue* v = static_cast<const VTermValue*>(value);
    switch (property) {
        case VTERM_PROP_CURSORVISIBLE:
            self->cursor_visible_ = v->boolean;
            self->changes_.push_back("cursor " + std::to_string(v->boolean));
            break;
        case VTERM_PROP_ALTSCREEN:
            self->alternate_ = v->boolean;
            self->changes_.push_back("alternate " + std::to_string(v->boolean));
            break;
        case VTERM_PROP_MOUSE:
            self->mouse_ = v->number;
            self->changes_.push_back("mouse " + std::to_string(v->number));
            break;
        default:
            break;
    }
    return 1;
}

Session::~Session() {
    // The child is killed and reaped first, then the emulator is freed, both ends are closed and
    // the home folder is removed with errors ignored.
    kill_child();
    if (vt_) vterm_free(vt_);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

void Session::kill_child() {
    // Does nothing for a child that never started or was already reaped. The blocking waitpid
    // after SIGKILL reaps it, and the status becomes 137 (128 + 9).
    if (pid_ <= 0 || ended_) return;
    kill(pid_, SIGKILL);
    int status;
    if (waitpid(pid_, &status, 0) == pid_) status_ = decode_status(status);
    ended_ = true;
}

// Ended, without reaping it: wait_exit takes its status.
bool Session::child_ended() {
    // WNOWAIT leaves the child waitable, so wait_exit's waitpid still collects its status. With
    // WNOHANG, a running child gives 0 with si_pid left 0, hence the pid check.
    if (pid_ <= 0 || ended_) return true;
    siginfo_t info{};
    return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

long Session::sleeps() const {
    if (pid_ <= 0) return -1;
    // Every thread's: the program may run on a thread of its own while the
    // first one waits for it.
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    long total = 0;
    bool any = false;
    // The error_code overload turns a missing directory into an empty loop instead of an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        FILE* f = std::fopen((task.path() / "status").c_str(), "r");
        if (!f) continue;
        char line[256];
        long count = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1) {
                total += count;
                any = true;
                break;
            }
        std::fclose(f);
    }
    return any ? total : -1;
}

bool Session::wait_read(std::chrono::milliseconds deadline) {
    if (slave_ < 0) return false;
    auto until = Clock::now() + deadline;
    for (;;) {
        pump(std::chrono::milliseconds(0));
        // A poll of the terminal's side moves what was written to the
        // master into its input queue first, so that nothing in transit is
        // taken for read.
        pollfd p = {slave_, POLLIN, 0};
        // No POLLIN on the slave means the child's input queue is empty, so everything typed has
        // been read.
        if (poll(&p, 1, 0) == 0 || child_ended()) return true;
        if (Clock::now() >= until) return false;
        pump(std::chrono::milliseconds(2));
    }
}

// The baseline is taken once, before the loop. With times 2 and a start of 40, it returns true
// once the total reaches 42. An ended child is checked before the -1 case, so it counts as done
// even when its count can no longer be read.
bool Session::wait_sleeps(int times, std::chrono::milliseconds deadline) {
    const long from = sleeps();
    auto until = Clock::now() + deadline;
    for (;;) {
        pump(std::chrono::milliseconds(0));
        const long now = sleeps();
        if (child_ended()) return true;
        if (from < 0 || now < 0) return false;
        if (now - from >= times) return true;
        if (Clock::now() >= until) return false;
        pump(std::chrono::milliseconds(2));
    }
}

void Session::pump(std::chrono::milliseconds wait) {
    if (master_ < 0) return;
    // kill_child does nothing after its first call, so passing the deadline kills the child only
    // once.
    if (Clock::now() > hard_deadline_) kill_child();
    // Never negative: poll would wait for ever.
    int timeout = int(std::max<int64_t>(0, wait.count()));
    for (;;) {
        pollfd p = {master_, POLLIN, 0};
        int r = poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR) continue;
        // This also returns once the poll times out; because `timeout` becomes 0 after the first
        // read, the loop drains what is waiting and then stops.
        if (r <= 0) return;
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return;  // EIO once the child's side is closed
        // The bytes are kept before the emulator sees them, so written() also holds sequences the
        // screen ignores.
        written_.append(buffer, size_t(n));
        vterm_input_write(vt_, buffer, size_t(n));
        // What the screen answers (cursor reports) goes back to the child.
        char reply[256];
        size_t k;
        while ((k = vterm_output_read(vt_, reply, sizeof reply)) > 0) {
            // With answering off, `done` starts at `k`: the replies are still read out of
            // libvterm, so they do not pile up, but they are dropped.
            size_t done = answering_ ? 0 : k;
            while (done < k) {
                ssize_t w = write(master_, reply + done, k - done);
                if (w < 0 && errno == EINTR) continue;
                // A full buffer is retried every 1 ms until the hard deadline; after it, the rest
                // of that reply is dropped.
                if (w < 0 && errno == EAGAIN && Clock::now() < hard_deadline_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                if (w <= 0) break;
                done += size_t(w);
            }
        }
        timeout = 0;
    }
}

void Session::type(const std::string& keys, std::chrono::milliseconds pause) {
    size_t done = 0;
    while (done < keys.size() && master_ >= 0) {
        ssize_t w = write(master_, keys.data() + done, keys.size() - done);
        // Pumping while the master is full takes in the child's output in the meantime.
        if (w < 0 && (errno == EINTR || errno == EAGAIN) && Clock::now() < hard_deadline_) {
            pump(std::chrono::milliseconds(5));
            continue;
        }
        if (w <= 0) break;
        done += size_t(w);
    }
    // Otherwise, each pump is given the time left. With a pause of 60 ms and 45 ms gone, the next
    // wait is at most 15 ms.
    if (pause.count() <= 0) return;
    wait_read();
    auto until = Clock::now() + pause;
    while (Clock::now() < until)
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
}

// Builds an SGR report with 1-based coordinates: a left press at column 0, row 4 gives ESC
// [<0;1;5M.
void Session::mouse_report(int cb, int column, int row, char final) {
    type("\x1b[<" + std::to_string(cb) + ";" + std::to_string(column + 1) + ";" +
         std::to_string(row + 1) + final);
}

void Session::mouse_press(int column, int row, int button, int modifiers) {
    mouse_report(button | modifiers, column, row, 'M');
}

void Session::mouse_release(int column, int row, int button, int modifiers) {
    mouse_report(button | modifiers, column, row, 'm');
}

void Session::mouse_move(int column, int row, int held_button, int modifiers) {
    // Motion adds 32; with no button held, 3 is used, so a plain move with SHIFT sends 32+3+4 =
    // 39.
    mouse_report(32 + (held_button >= 0 ? held_button : 3) + modifiers, column, row, 'M');
}

void Session::mouse_wheel(int column, int row, int steps, int modifiers) {
    // Only the sign of `steps` is used: one report per call, and 0 counts as towards the user
    // (65).
    mouse_report((steps > 0 ? 64 : 65) | modifiers, column, row, 'M');
}

bool Session::wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    auto until = Clock::now() + deadline;
    for (;;) {
        pump(std::chrono::milliseconds(0));
        if (done()) return true;
        if (Clock::now() >= until) return false;
        pump(std::chrono::milliseconds(20));
    }
}

bool Session::wait_for(const std::string& text, std::chrono::milliseconds deadline) {
    // The rows are joined with "\n" after their trailing blanks are dropped, so text only matches
    // within a single row unless it contains that line feed.
    return wait_until([&] { return screen().find(text) != std::string::npos; }, deadline);
}

// If pump's hard-deadline kill reaps the child, `ended_` ends the loop and `status_` from
// kill_child is returned. The final pump takes in output written just before the child exited.
int Session::wait_exit(std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return -1;
    auto until = Clock::now() + deadline;
    while (!ended_) {
        int status;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = decode_status(status);
            ended_ = true;
            break;
        }
        if (Clock::now() >= until) {
            kill_child();
            return -1;
        }
        pump(std::chrono::milliseconds(20));
    }
    pump(std::chrono::milliseconds(0));
    return status_;
}

// There is one entry per character, not per column: a wide cell skips the next column, so a row of
// 80 columns holding one wide character yields 79 cells. A cell libvterm cannot give stays a
// default Cell.
std::vector<Cell> Session::cells(int r) const {
    std::vector<Cell> out;
    for (int c = 0; c < columns_; c++) {
        VTermScreenCell cell;
        VTermPos pos = {r, c};
        Cell one;
        if (vterm_screen_get_cell(screen_, pos, &cell)) {
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++)
                append_utf8(one.text, cell.chars[i]);
            one.width = cell.width;
            one.bold = cell.attrs.bold;
            one.reverse = cell.attrs.reverse;
            // libvterm's underline holds a style number; any nonzero style counts as underlined.
            one.underline = cell.attrs.underline != 0;
            one.italic = cell.attrs.italic;
            one.strike = cell.attrs.strike;
            one.coloured = !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
            one.fg = colour_of(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
            one.bg = colour_of(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
        }
        out.push_back(one);
        if (one.width == 2) c++;
    }
    return out;
}

std::string Session::row(int r) const {
    std::string text;
    // Empty cells become spaces so columns line up; trailing spaces are then dropped, including
    // spaces the program wrote.
    for (const Cell& c : cells(r)) text += c.text.empty() ? std::string(" ") : c.text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::vector<std::string> Session::rows() const {
    std::vector<std::string> all;
    for (int r = 0; r < rows_; r++) all.push_back(row(r));
    return all;
}

std::string Session::screen() const {
    std::string all;
    for (int r = 0; r < rows_; r++) all += row(r) + "\n";
    return all;
}

int Session::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int Session::cursor_column() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

// Both sizes change together. TIOCSWINSZ on the master also has the kernel send SIGWINCH to the
// terminal's foreground process group.
void Session::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(vt_, rows, columns);
    winsize size{};
    size.ws_col = uint16_t(columns);
    size.ws_row = uint16_t(rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

// Compares with `initial_`, which was read right after openpty. Control flags and speeds are not
// compared.
bool Session::mode_restored() const {
    termios now{};
    if (tcgetattr(master_, &now) != 0) return false;
    return now.c_iflag == initial_.c_iflag && now.c_oflag == initial_.c_oflag &&
           now.c_lflag == initial_.c_lflag &&
           std::memcmp(now.c_cc, initial_.c_cc, sizeof now.c_cc) == 0;
}

bool Session::reading_keys() const {
    termios now{};
    // A failed tcgetattr counts as not reading keys.
    return tcgetattr(master_, &now) == 0 && !(now.c_lflag & ICANON);
}

}  // namespace zel::pty
