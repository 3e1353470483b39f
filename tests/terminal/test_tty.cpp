// The terminal layer over a fake device: the bytes each operation writes,
// what GUI mode takes and gives back, the restore, polling and the size.
// (The real terminal, its modes and the ways out: tests/pty.)
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>

#include "foundation/platform.h"
#include "terminal/tty.h"

using namespace zel;

namespace {

struct Fake {
    bool terminal = true;
    bool raw_refused = false;
    int raw_ons = 0, raw_offs = 0;
    bool raw = false;
    int32_t columns = 100, rows = 30;
    bool size_known = true;
    std::string written, typed;
    int waits = 0;
    int size_calls = 0;
    int32_t applied_columns = 0, applied_rows = 0;
    int64_t clock = 5000;
};
Fake g;

const tty::Device FAKE = {
    [] { return g.terminal; },
    [] {
        g.raw_ons++;
        g.raw = !g.raw_refused;
        return g.raw;
    },
    [] {
        if (g.raw) g.raw_offs++;
        g.raw = false;
    },
    [](int32_t& c, int32_t& r) {
        c = g.columns;
        r = g.rows;
        return g.size_known;
    },
    [](const char* bytes, size_t n) { g.written.append(bytes, n); },
    [](uint8_t* bytes, size_t room) {
        size_t n = std::min(room, g.typed.size());
        g.typed.copy(reinterpret_cast<char*>(bytes), n);
        g.typed.erase(0, n);
        return n;
    },
    [](int) { g.waits++; },
    [] { return g.clock; },
    [] { return true; },
};

class Tty : public ::testing::Test {
protected:
    void SetUp() override {
        g = Fake{};
        tty::set_device(&FAKE);
        // No query left open by another test.
        tty::input().expect_cursor_report(false);
        tty::g_hooks.size_applied = [](int32_t c, int32_t r, bool) {
            g.size_calls++;
            g.applied_columns = c;
            g.applied_rows = r;
        };
    }
    void TearDown() override {
        tty::leave_gui_mode();
        tty::restore();
        tty::reset_input();
        tty::set_device(nullptr);
        tty::g_hooks.size_applied = nullptr;
    }
    // What the operation wrote.
    template <class F>
    std::string bytes_of(F operation) {
        g.written.clear();
        operation();
        return g.written;
    }
};

struct Keys : input::Sink {
    std::string text;
    void key(int32_t code, bool) override { text += std::to_string(code) + " "; }
    void button(uint32_t, float, float, uint32_t) override {}
    void move(float, float, uint32_t) override {}
    void wheel(float, float, float, uint32_t) override {}
    void cursor_report(int32_t row, int32_t column) override {
        text += "report " + std::to_string(row) + "," + std::to_string(column) + " ";
    }
};

}  // namespace

TEST_F(Tty, EachOperationWritesItsSequence) {
    struct Case {
        const char* name;
        void (*operation)();
        const char* bytes;
    };
    const Case cases[] = {
        {"mouse on, the four modes in order", tty::mouse_on,
         "\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h"},
        {"mouse off, likewise", tty::mouse_off, "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l"},
        {"alternate screen on", tty::alternate_screen_on, "\x1b[?1049h\x1b[2J"},
        {"alternate screen off, cleared first", tty::alternate_screen_off, "\x1b[2J\x1b[?1049l"},
        {"hide cursor", tty::hide_cursor, "\x1b[?25l"},
        {"hide cursor again: no change", tty::hide_cursor, ""},
        {"show cursor", tty::show_cursor, "\x1b[?25h"},
        {"show cursor again: no change", tty::show_cursor, ""},
        {"ask cursor position", tty::ask_cursor_position, "\x1b[6n"},
        {"cursor down 3", [] { tty::cursor_down(3); }, "\x1b[3B"},
        {"cursor down 0 and -1 write nothing", [] { tty::cursor_down(0), tty::cursor_down(-1); }, ""},
        {"private mode 2004", [] { tty::set_private_mode(2004), tty::reset_private_mode(2004); },
         "\x1b[?2004h\x1b[?2004l"},
    };
    for (const Case& c : cases) EXPECT_EQ(bytes_of(c.operation), c.bytes) << c.name;
}

TEST_F(Tty, EnteringTakesRawModeTheSizeAndAsksWhereTheCursorIs) {
    EXPECT_EQ(bytes_of([] { EXPECT_TRUE(tty::enter_gui_mode(false)); }), "\x1b[6n");
    EXPECT_TRUE(tty::active());
    EXPECT_TRUE(g.raw);
    EXPECT_EQ(tty::columns(), 100);
    EXPECT_EQ(tty::rows(), 30);
    EXPECT_EQ(g.size_calls, 1);
    EXPECT_EQ(g.applied_columns, 100);
    EXPECT_TRUE(tty::input().cursor_report_wanted());
    // Entering again changes nothing.
    EXPECT_EQ(bytes_of([] { EXPECT_TRUE(tty::enter_gui_mode(false)); }), "");
    EXPECT_EQ(g.raw_ons, 1);

    // The answer sets the origin; keys typed before it come as keys.
    g.typed = "a\x1b[5;1R";
    EXPECT_EQ(tty::poll_input(true), 7u);
    Keys keys;
    tty::parse_input(keys);
    EXPECT_EQ(keys.text, "97 report 4,0 ");
    EXPECT_EQ(tty::input().origin_row, 4);
}

TEST_F(Tty, FullScreenAsksNothing) {
    EXPECT_EQ(bytes_of([] { tty::enter_gui_mode(true); }), "");
    EXPECT_TRUE(tty::active());
    EXPECT_FALSE(tty::input().cursor_report_wanted());
}

TEST_F(Tty, WithoutATerminalNothingIsTouched) {
    g.terminal = false;
    g.typed = "abc";
    EXPECT_EQ(bytes_of([] { EXPECT_FALSE(tty::enter_gui_mode(false)); }), "");
    EXPECT_FALSE(tty::active());
    EXPECT_EQ(g.raw_ons, 0);
    EXPECT_EQ(tty::poll_input(true), 0u);
    EXPECT_EQ(g.typed, "abc");
    EXPECT_EQ(tty::input().pending(), 0u);
    // A wait is a sleep, not the device's wait on input.
    tty::wait_input(1);
    EXPECT_EQ(g.waits, 0);
}

TEST_F(Tty, RawModeRefusedLeavesGuiModeOff) {
    g.raw_refused = true;
    EXPECT_EQ(bytes_of([] { EXPECT_FALSE(tty::enter_gui_mode(false)); }), "");
    EXPECT_FALSE(tty::active());
}

TEST_F(Tty, TheRestoreUndoesWhatIsSetAndOnlyThat) {
    struct Case {
        const char* name;
        void (*set)();
        const char* bytes;
    };
    const Case cases[] = {
        {"nothing set", [] {}, ""},
        {"mouse", tty::mouse_on, "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l"},
        {"alternate screen", tty::alternate_screen_on, "\x1b[2J\x1b[?1049l"},
        {"cursor hidden", tty::hide_cursor, "\x1b[?25h"},
        {"all three",
         [] { tty::hide_cursor(), tty::alternate_screen_on(), tty::mouse_on(); },
         "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l\x1b[2J\x1b[?1049l\x1b[?25h"},
        {"mouse on and off again", [] { tty::mouse_on(), tty::mouse_off(); }, ""},
    };
    for (const Case& c : cases) {
        g.raw_offs = 0;
        tty::enter_gui_mode(true);
        c.set();
        EXPECT_EQ(bytes_of(tty::restore), c.bytes) << c.name;
        EXPECT_EQ(g.raw_offs, 1) << c.name;
        EXPECT_FALSE(tty::active()) << c.name;
        // A second restore (the fatal path after a normal leave) writes nothing.
        EXPECT_EQ(bytes_of(tty::restore), "") << c.name;
        EXPECT_EQ(g.raw_offs, 1) << c.name;
    }
}

TEST_F(Tty, LeavingRestoresAndTheRestoreIsThePlatforms) {
    tty::enter_gui_mode(true);
    tty::mouse_on();
    tty::hide_cursor();
    EXPECT_EQ(bytes_of(tty::leave_gui_mode), "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l\x1b[?25h");
    EXPECT_FALSE(g.raw);
    EXPECT_EQ(bytes_of(tty::leave_gui_mode), "");

    // What a fatal error or a signal runs is the same restore.
    tty::enter_gui_mode(true);
    tty::alternate_screen_on();
    EXPECT_EQ(bytes_of(platform::restore_terminal), "\x1b[2J\x1b[?1049l");
    EXPECT_FALSE(g.raw);
    EXPECT_FALSE(tty::active());
}

TEST_F(Tty, PollingReadsKeepsOrDropsAndAppliesANewSize) {
    EXPECT_EQ(tty::poll_input(true), 0u);  // not active: nothing read
    tty::enter_gui_mode(true);
    g.typed = "xy";
    EXPECT_EQ(tty::poll_input(false), 2u);  // read and dropped
    EXPECT_EQ(tty::input().pending(), 0u);
    g.typed = "\xC3";
    tty::poll_input(true);
    Keys keys;
    tty::parse_input(keys);
    g.typed = "\xA9";
    tty::poll_input(true);
    tty::parse_input(keys);
    EXPECT_EQ(keys.text, "233 ");
    EXPECT_EQ(tty::poll_input(true), 0u);
}

TEST_F(Tty, ASizeUnknownOrZeroIs80x24) {
    struct Case {
        bool known;
        int32_t columns, rows, want_columns, want_rows;
    };
    const Case cases[] = {
        {true, 132, 43, 132, 43}, {false, 132, 43, 80, 24}, {true, 0, 43, 80, 24}, {true, 132, 0, 80, 24},
    };
    for (const Case& c : cases) {
        g.size_known = c.known;
        g.columns = c.columns;
        g.rows = c.rows;
        int32_t columns = -1, rows = -1;
        tty::read_size(columns, rows);
        EXPECT_EQ(columns, c.want_columns) << c.columns << "x" << c.rows << " " << c.known;
        EXPECT_EQ(rows, c.want_rows) << c.columns << "x" << c.rows << " " << c.known;
    }
}

TEST_F(Tty, AResizeIsTakenAtTheNextPollWhileActiveOnly) {
    g.columns = 80, g.rows = 24;
    tty::enter_gui_mode(true);
    EXPECT_EQ(g.size_calls, 1);
    g.columns = 100, g.rows = 30;
    ::raise(SIGWINCH);
    EXPECT_EQ(tty::columns(), 80);  // not before the poll
    tty::poll_input(true);
    EXPECT_EQ(tty::columns(), 100);
    EXPECT_EQ(tty::rows(), 30);
    EXPECT_EQ(g.size_calls, 2);
    EXPECT_EQ(g.applied_rows, 30);
    tty::poll_input(true);
    EXPECT_EQ(g.size_calls, 2);  // once per change

    tty::leave_gui_mode();
    g.columns = 120, g.rows = 40;
    ::raise(SIGWINCH);
    tty::poll_input(true);
    EXPECT_EQ(tty::columns(), 100);
    tty::enter_gui_mode(true);
    EXPECT_EQ(tty::columns(), 120);
    EXPECT_EQ(g.size_calls, 3);
}

// A terminal that never answers the query leaves no query open: Shift+F3,
// which xterm sends as the bytes of an answer, is then no answer.
TEST_F(Tty, AnUnansweredQueryIsGivenUpAfterASecond) {
    struct Case {
        int64_t after;
        const char* shown;
    };
    const Case cases[] = {{tty::CURSOR_REPORT_WAIT_MS, "report 0,1 "}, {tty::CURSOR_REPORT_WAIT_MS + 1, ""}};
    for (const Case& c : cases) {
        tty::enter_gui_mode(false);
        g.clock += c.after;
        g.typed = "\x1b[1;2R";
        tty::poll_input(true);
        Keys keys;
        tty::parse_input(keys);
        EXPECT_EQ(keys.text, c.shown) << c.after;
        tty::leave_gui_mode();
    }
}

// Once a query went unanswered, the terminal is asked no more: the GUI's
// end then waits for nothing (it waited out a second on every end after a
// print). A terminal that answers is asked every time, and its answers
// still on their way at the end are awaited and read.
TEST_F(Tty, ATerminalThatNeverAnsweredIsAskedNoMore) {
    struct Case {
        const char* name;
        bool answers;
        const char* asked_after;  // what a print's query writes after the first second
        bool end_waits;  // for the answer to the last query
    };
    const Case cases[] = {{"never answers", false, "", false}, {"answers", true, "\x1b[6n", true}};
    for (const Case& c : cases) {
        SetUp();
        tty::enter_gui_mode(false);
        g.clock += tty::CURSOR_REPORT_WAIT_MS / 2;
        if (c.answers) g.typed = "\x1b[3;1R";
        tty::poll_input(true);
        Keys keys;
        tty::parse_input(keys);
        g.clock += tty::CURSOR_REPORT_WAIT_MS;
        tty::poll_input(true);
        EXPECT_EQ(bytes_of(tty::ask_cursor_position), c.asked_after) << c.name;
        g.waits = 0;
        tty::drop_input(true);
        EXPECT_EQ(g.waits > 0, c.end_waits) << c.name;
        EXPECT_FALSE(tty::input().cursor_report_wanted()) << c.name;
        tty::leave_gui_mode();
        // Entering again asks nothing of a terminal that never answered.
        EXPECT_EQ(bytes_of([] { tty::enter_gui_mode(false); }), c.asked_after) << c.name;
        tty::leave_gui_mode();
        TearDown();
    }
    // Another terminal is asked afresh.
    SetUp();
    EXPECT_EQ(bytes_of([] { tty::enter_gui_mode(false); }), "\x1b[6n");
}
