// The GUI as a user meets it: help of an image at the console, and the
// programs of tests/gui (a sign-up form, a file picker, a chart) driven by
// keys and SGR mouse reports, their screens read through libvterm. Each
// program runs through tests/gui/log_actors.zel, which logs every actor the
// engine calls, so that together they show every widget kind and every
// event type the terminal produces reaching a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pty/pty_session.h"

namespace test_gui_acceptance_pty {

namespace {

using zel::pty::Session;
using namespace std::chrono_literals;

const std::string ENTER = "\r", TAB = "\t", BACK_TAB = "\x1b[Z", ESC = "\x1b", DOWN = "\x1b[B", UP = "\x1b[A",
                  LEFT = "\x1b[D", RIGHT = "\x1b[C", PAGE_DOWN = "\x1b[6~", PAGE_UP = "\x1b[5~";

bool at_prompt(Session& s) {
    return s.wait_until([&] { return s.row(s.cursor_row()) == ">>" && s.cursor_column() == 3; });
}

// The row on which `text` shows, or -1.
int row_of(const Session& s, const std::string& text) {
    for (int r = 0; r < s.rows_count(); r++)
        if (s.row(r).find(text) != std::string::npos) return r;
    return -1;
}

}  // namespace

TEST(GuiAcceptancePty, HelpOfAnImageOpensAWindowOfImageCellsClosedByEscape) {
    Session s({ZEL_BINARY}, 80, 24);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    int prompt = s.cursor_row();
    // Red at the top left, blue at the bottom right, white between.
    s.type("i: make image! 4x2 i/1: 255.0.0 i/8: 0.0.255 help i" + ENTER);
    ASSERT_TRUE(s.wait_until([&] { return s.row(prompt + 2) == " \u2584\u2584\u2584\u2584"; })) << s.screen();
    // Each cell a half block: its top pixel the background, its bottom
    // pixel the foreground.
    std::vector<zel::pty::Cell> top = s.cells(prompt + 2);
    ASSERT_GE(top.size(), 5u);
    EXPECT_NE(top[1].bg, top[2].bg) << s.screen();
    EXPECT_EQ(top[2].bg, top[3].bg);
    EXPECT_TRUE(s.reading_keys());
    s.type(ESC);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    EXPECT_GT(s.cursor_row(), prompt + 2);
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
}

}  // namespace test_gui_acceptance_pty
