// GUI mode on a real terminal: the test helper enters it with the mouse on,
// the alternate screen and the cursor hidden, and leaves it by one of the
// ways out; afterwards the terminal must be as the user had it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/pty/pty_session.h"

using namespace zel;

namespace {

// Under AddressSanitizer the helper's fault must reach its own handler.
void let_faults_through() {
    setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigfpe=0:handle_sigbus=0:handle_sigill=0", 1);
}

}  // namespace

TEST(GuiTerminal, EveryWayOutRestoresTheTerminal) {
    let_faults_through();
    struct Way {
        const char* mode;
        int status;
    };
    const Way ways[] = {
        {"gui-leave", 0},        // the event loop's normal end
        {"gui-exit", 3},         // quit, and an error that ends the script
        {"gui-fatal", 13},       // a fatal run-time error (integer divide by zero)
        {"gui-term", 128 + 15},  // SIGTERM: restored, and still ended by the signal
        {"gui-hup", 128 + 1},    // SIGHUP likewise
    };
    for (const Way& w : ways) {
        pty::Session s({ZEL_FAULT_HELPER, w.mode}, 80, 24);
        ASSERT_TRUE(s.started()) << w.mode;
        ASSERT_TRUE(s.wait_for("GUI ON")) << w.mode << "\n" << s.screen();
        EXPECT_EQ(s.mouse_mode(), 3) << w.mode;
        EXPECT_TRUE(s.alternate_screen()) << w.mode;
        EXPECT_FALSE(s.cursor_visible()) << w.mode;
        EXPECT_NE(s.written().find("\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h"), std::string::npos)
            << w.mode;
        s.type("q");
        EXPECT_EQ(s.wait_exit(), w.status) << w.mode;
        EXPECT_EQ(s.mouse_mode(), 0) << w.mode;
        EXPECT_FALSE(s.alternate_screen()) << w.mode;
        EXPECT_TRUE(s.cursor_visible()) << w.mode;
        EXPECT_TRUE(s.mode_restored()) << w.mode;
    }
}

TEST(GuiTerminal, WithoutATerminalOnStandardInputNothingIsWritten) {
    pty::Session s({ZEL_FAULT_HELPER, "gui-null"}, 80, 24);
    ASSERT_TRUE(s.started());
    EXPECT_EQ(s.wait_exit(std::chrono::seconds(20)), 0);
    EXPECT_EQ(s.written(), "");
    EXPECT_TRUE(s.mode_restored());
}

TEST(GuiTerminal, AResizeIsReadAtTheNextPoll) {
    pty::Session s({ZEL_FAULT_HELPER, "gui-leave"}, 80, 24);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for("SIZE 80x24")) << s.screen();
    s.resize(100, 30);
    EXPECT_TRUE(s.wait_for("SIZE 100x30")) << s.screen();
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

// What a terminal sends, through the real terminal to the parser: the
// helper shows each event on a line of its own.
TEST(GuiTerminal, KeysAndMouseReportsArriveAsEvents) {
    pty::Session s({ZEL_FAULT_HELPER, "gui-leave"}, 80, 24);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for("GUI ON"));
    // The query GUI mode asked on entry was answered: the origin is where
    // the cursor stood (the alternate screen was not on yet).
    EXPECT_TRUE(s.wait_for("origin 0,0")) << s.screen();
    struct Step {
        void (*act)(pty::Session&);
        const char* shown;
    };
    const Step steps[] = {
        {[](pty::Session& p) { p.type("\x1b[A"); }, "special -20"},
        {[](pty::Session& p) { p.type("\x03"); }, "key 3"},  // Ctrl-C is a key here
        // Alt+] and then, after a turn that read nothing, a key: the
        // string it began is dropped, the key comes.
        {[](pty::Session& p) {
             p.type("\x1b]0;x", std::chrono::milliseconds(0));
             EXPECT_TRUE(p.wait_read());
             EXPECT_TRUE(p.wait_sleeps(2));
             p.type("a");
         },
         "key 97"},
        {[](pty::Session& p) { p.mouse_press(9, 4); }, "button 1 9,4 flags 0"},
        {[](pty::Session& p) { p.mouse_move(10, 4, 0); }, "move 10,4 flags 2000000"},
        {[](pty::Session& p) { p.mouse_release(10, 4); }, "button 2 10,4 flags 0"},
        {[](pty::Session& p) { p.mouse_press(1, 2, 2, pty::Session::CONTROL); },
         "button 5 1,2 flags 10000000"},
        {[](pty::Session& p) { p.mouse_move(5, 6, -1, pty::Session::SHIFT); },
         "move 5,6 flags 20000000"},
        {[](pty::Session& p) { p.mouse_wheel(0, 0, -1, pty::Session::ALT); },
         "wheel -1 0,0 flags 40000000"},
    };
    for (const Step& step : steps) {
        step.act(s);
        EXPECT_TRUE(s.wait_for(step.shown)) << step.shown << "\n" << s.screen();
    }
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A resize while GUI mode is off is taken at the next entry, not before.
TEST(GuiTerminal, AResizeWhileOffIsTakenAtTheNextEntry) {
    pty::Session s({ZEL_FAULT_HELPER, "gui-reenter"}, 80, 24);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for("SIZE 80x24")) << s.screen();
    s.type("q");
    ASSERT_TRUE(s.wait_for("LEFT")) << s.screen();
    s.resize(100, 30);
    s.type("\r");
    EXPECT_TRUE(s.wait_for("BEFORE 80x24")) << s.screen();
    EXPECT_TRUE(s.wait_for("SIZE 100x30")) << s.screen();
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(s.mode_restored());
}
