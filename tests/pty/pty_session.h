// A program run on a pseudo-terminal whose screen is emulated: the tests'
// way to see what a user sees. The child is started on a new pty at a
// chosen size with TERM=xterm-256color and HOME set to a fresh temporary
// folder (also its working folder); everything it writes is fed into a
// libvterm screen, and the screen's own answers (cursor-position reports)
// go back to the child as a terminal's would.
//
// The alternate screen is emulated; the terminal properties the program
// sets (cursor visible, alternate screen, mouse reporting) are watched, and
// every byte it wrote is kept for checks at the byte level.
//
// The child's environment is the test's own but for COLORTERM, which is
// unset, and the NAME=value entries the test gives.
//
// Tests type keys (each typing waits until the program has read every byte
// of it, so that two typings are never one read, then pauses briefly),
// wait for the program to go idle a number of times, wait for text on the
// screen with a deadline,
// read rows with their attributes, and after the child has ended check that
// the terminal's mode is as it was before it started. A child still running
// at the hard timeout, or when the session ends, is killed. The deadlines
// are far beyond what a passing step takes (a wait ends when its condition
// holds): they only bound a failing one, and a loaded machine running the
// sanitizer build under collector stress must not reach them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace zel::pty {

// A cell's colour as the terminal holds it.
struct Colour {
    enum Kind { DEFAULT, INDEXED, RGB } kind = DEFAULT;
    int index = 0;            // INDEXED: 0-255
    int r = 0, g = 0, b = 0;  // RGB
    bool operator==(const Colour&) const = default;
    static Colour indexed(int n) { return {INDEXED, n}; }
    static Colour rgb(int r, int g, int b) { return {RGB, 0, r, g, b}; }
};

// One cell of the screen. (libvterm keeps no dim attribute: check the
// bytes written for it.)
struct Cell {
    std::string text;  // UTF-8 of the character ("" for an empty cell)
    int width = 1;
    bool bold = false, reverse = false, underline = false, italic = false, strike = false;
    bool coloured = false;  // a foreground colour other than the default
    Colour fg, bg;
};

class Session {
  public:
    // Starts `argv` (argv[0] the program) in `columns` x `rows` cells;
    // `prepare`, when given, is called with the home folder first. The hard
    // timeout counts from here.
    Session(const std::vector<std::string>& argv, int columns, int rows,
            const std::function<void(const std::string&)>& prepare = nullptr,
            std::chrono::milliseconds hard_timeout = std::chrono::seconds(120),
            const std::vector<std::string>& environment = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool started() const { return pid_ > 0; }
    // The child's process id, for signals sent to it.
    pid_t pid() const { return pid_; }
    const std::string& home() const { return home_; }

    // Writes bytes as typed keys, waits until the program has read them
    // all (`wait_read`), then lets it act on them (the pause, during which
    // output is still taken in). A pause of 0 only writes: nothing is
    // awaited and no output taken in (nor answered) before the test's next
    // step.
    void type(const std::string& keys,
              std::chrono::milliseconds pause = std::chrono::milliseconds(60));
    // Waits until nothing typed is left for the program to read, or it
    // ended; false at the deadline. In canonical mode a line not yet ended
    // cannot be read and does not count as left.
    bool wait_read(std::chrono::milliseconds deadline = std::chrono::seconds(40));
    // Waits until the program's threads have gone to sleep `times` times
    // from now, or it ended; false at the deadline. A loop that sleeps in
    // its wait once a turn (its other threads idle) has then begun at least
    // `times` - 1 whole turns after the one running now: what it read has
    // been parsed, and a turn that read nothing has run when `times` is 2.
    bool wait_sleeps(int times, std::chrono::milliseconds deadline = std::chrono::seconds(40));
    // SGR mouse reports typed at a cell (column and row from 0), as a
    // terminal with mouse reporting on sends them. Buttons: 0 left,
    // 1 middle, 2 right; modifiers the report's bits below. A move with a
    // button held is a drag.
    static constexpr int SHIFT = 4, ALT = 8, CONTROL = 16;
    void mouse_press(int column, int row, int button = 0, int modifiers = 0);
    void mouse_release(int column, int row, int button = 0, int modifiers = 0);
    void mouse_move(int column, int row, int held_button = -1, int modifiers = 0);
    // steps +1 away from the user, -1 towards.
    void mouse_wheel(int column, int row, int steps, int modifiers = 0);

    // Waits until the predicate holds for the screen, or the deadline; the
    // answer is whether it held.
    bool wait_until(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::seconds(40));
    // Waits for the text to show anywhere on the screen.
    bool wait_for(const std::string& text,
                  std::chrono::milliseconds deadline = std::chrono::seconds(40));
    // Waits for the child to end: its exit status (128 + n for a signal), or
    // -1 when it did not end by the deadline (it is then killed).
    int wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(40));

    // The screen: one row's text (trailing blanks dropped), every row, the
    // cells of a row, the cursor (row, column from 0).
    std::string row(int r) const;
    std::vector<std::string> rows() const;
    std::string screen() const;  // the rows joined with line feeds, for failure messages
    std::vector<Cell> cells(int r) const;
    int cursor_row() const;
    int cursor_column() const;
    int columns() const { return columns_; }
    int rows_count() const { return rows_; }

    // A new window size: the terminal's and the emulated screen's.
    void resize(int columns, int rows);

    // The terminal properties as the program last set them, and each
    // change in order ("mouse 3", "alternate 1", "cursor 0" ...).
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen() const { return alternate_; }
    int mouse_mode() const { return mouse_; }  // 0 off; 1 clicks, 2 drags, 3 moves too
    const std::vector<std::string>& property_changes() const { return changes_; }
    // Every byte the program wrote so far, as written (escape sequences
    // that change no cell, such as a window title, show only here).
    const std::string& written() const { return written_; }

    // After the child ended: whether the terminal's mode is the one it had
    // before the child started.
    bool mode_restored() const;
    // Whether the program has the terminal in a mode that reads key by key
    // (canonical input off). Keys typed before that are echoed by the
    // terminal itself, so a test that waits for a program to read should
    // wait for this as well as for what the screen shows.
    bool reading_keys() const;

    // Whether the screen's answers (cursor-position reports) go back to
    // the program; off, the terminal is one that never answers.
    void answer_queries(bool on) { answering_ = on; }

    // Takes in whatever output is waiting (at most `wait` for the first).
    void pump(std::chrono::milliseconds wait);

  private:
    void kill_child();
    bool child_ended();
    // The voluntary context switches of the program's threads, -1 when
    // unknown.
    long sleeps() const;
    pid_t pid_ = -1;
    int master_ = -1;
    // The terminal's other side, kept open to see what is left unread.
    int slave_ = -1;
    int status_ = -1;
    bool ended_ = false;
    bool answering_ = true;
    int columns_, rows_;
    std::string home_;
    termios initial_{};
    std::chrono::steady_clock::time_point hard_deadline_;
    bool cursor_visible_ = true, alternate_ = false;
    int mouse_ = 0;
    std::vector<std::string> changes_;
    std::string written_;
    static int set_property(int property, void* value, void* session);
    void mouse_report(int cb, int column, int row, char final);
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

}  // namespace zel::pty
