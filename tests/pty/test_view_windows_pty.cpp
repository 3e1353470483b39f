// The first windows on a real terminal: faces made with make face!, shown by
// view from a script (or typed at the console's prompt), inline under the
// prompt or full-screen, driven by typed keys; what libvterm shows must be
// what a user would see, and the terminal must be as it was afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/pty/pty_session.h"

namespace test_view_windows_pty {

namespace {

using zel::pty::Session;
using namespace std::chrono_literals;

const std::string ENTER = "\r", TAB = "\t", BACK_TAB = "\x1b[Z", ESC = "\x1b";

// A session running the script `text` (written as NAME in its home).
Session run_script(const std::string& text, int columns = 80, int rows = 24) {
    return Session({ZEL_BINARY, "view.zel"}, columns, rows,
                   [&](const std::string& home) { std::ofstream(home + "/view.zel") << "Zel []\n" << text; });
}

// The two faces of the first window: a text and a focusable button.
const std::string HI_OK =
    "w: make face! [type: 'window size: 18x3 pane: reduce [\n"
    "    make face! [type: 'text offset: 1x1 size: 10x1 text: \"hi\"]\n"
    "    make face! [type: 'button offset: 12x1 size: 5x1 text: \"OK\" flags: 'focusable]\n"
    "]]\n";

// Row r shows " hi" and "OK" in reverse video at columns 12 and 13.
void expect_hi_ok(const Session& s, int r) {
    EXPECT_EQ(s.row(r), " hi         OK") << s.screen();
    std::vector<zel::pty::Cell> cells = s.cells(r);
    ASSERT_GT(cells.size(), 14u);
    EXPECT_FALSE(cells[1].reverse);
    EXPECT_TRUE(cells[12].reverse);
    EXPECT_TRUE(cells[13].reverse);
    EXPECT_FALSE(cells[14].reverse);
}

bool is_blank(const Session& s, int r) { return s.row(r).empty(); }

// The row of a field holding `text` at column 1 and a button "Go" at 13.
std::string field_row(const std::string& text) {
    std::string row = " " + text;
    return row + std::string(13 - row.size(), ' ') + "Go";
}

}  // namespace

TEST(ViewWindowsPty, AWindowFromAScriptIsDrawnAtTheTopWithTheFocusedButton) {
    Session s = run_script(HI_OK + "view w\nprint \"closed\"\n");
    ASSERT_TRUE(s.wait_for("hi")) << s.screen();
    ASSERT_TRUE(s.wait_until([&] { return s.cells(1).size() > 13 && s.cells(1)[12].reverse; })) << s.screen();
    EXPECT_TRUE(is_blank(s, 0));
    expect_hi_ok(s, 1);
    EXPECT_TRUE(is_blank(s, 2));
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_FALSE(s.alternate_screen());
    s.type(ESC);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(s.mode_restored());
    EXPECT_NE(s.screen().find("closed"), std::string::npos) << s.screen();
}

TEST(ViewWindowsPty, AWindowViewedAtThePromptIsDrawnUnderThePromptLine) {
    Session s({ZEL_BINARY}, 80, 24,
              [](const std::string& home) { std::ofstream(home + "/hi.zel") << "Zel []\n" << HI_OK; });
    ASSERT_TRUE(s.wait_until([&] { return s.row(s.cursor_row()) == ">>"; })) << s.screen();
    int prompt = s.cursor_row();
    s.type("do %hi.zel view w" + ENTER);
    ASSERT_TRUE(s.wait_until([&] {
        return s.cells(prompt + 2).size() > 13 && s.cells(prompt + 2)[12].reverse;
    })) << s.screen();
    EXPECT_EQ(s.row(prompt), ">> do %hi.zel view w");
    EXPECT_TRUE(is_blank(s, prompt + 1));
    expect_hi_ok(s, prompt + 2);
    EXPECT_TRUE(is_blank(s, prompt + 3));
    EXPECT_FALSE(s.cursor_visible());
    s.type(ESC);
    ASSERT_TRUE(s.wait_until([&] { return s.row(s.cursor_row()) == ">>" && s.cursor_visible(); })) << s.screen();
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
}

// Typing into a field, Tab and back-tab between it and a button, Space on
// the button: its actor prints and closes the window, and the printed line
// takes the GUI's place.
TEST(ViewWindowsPty, KeysEditAFieldMoveTheFocusAndPressAButton) {
    Session s = run_script(
        "print \"before\"\n"
        "w: make face! [type: 'window size: 20x3 pane: reduce [\n"
        "    f: make face! [type: 'field offset: 1x1 size: 10x1 text: \"\" flags: 'focusable]\n"
        "    b: make face! [type: 'button offset: 13x1 size: 4x1 text: \"Go\" flags: 'focusable\n"
        "        actors: object [on-click: func [face event] [print \"ok\" unview]]]\n"
        "]]\n"
        "view w\n"
        "print [\"text:\" mold f/text]\n");
    ASSERT_TRUE(s.wait_for("before")) << s.screen();
    ASSERT_TRUE(s.wait_until([&] { return s.reading_keys() && s.row(2) == field_row(""); })) << s.screen();
    s.type("abc");
    ASSERT_TRUE(s.wait_until([&] { return s.row(2) == field_row("abc"); })) << s.screen();
    // The caret after the text, the field focused: the button not reversed.
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_EQ(s.cursor_column(), 4);
    EXPECT_FALSE(s.cells(2)[13].reverse);

    s.type(TAB);
    ASSERT_TRUE(s.wait_until([&] { return s.cells(2)[13].reverse; })) << s.screen();
    EXPECT_FALSE(s.cursor_visible());
    s.type(BACK_TAB);
    ASSERT_TRUE(s.wait_until([&] { return !s.cells(2)[13].reverse && s.cursor_visible(); })) << s.screen();
    s.type("d");
    ASSERT_TRUE(s.wait_until([&] { return s.row(2) == field_row("abcd"); })) << s.screen();
    s.type(TAB);
    ASSERT_TRUE(s.wait_until([&] { return s.cells(2)[13].reverse; })) << s.screen();
    s.type(" ");
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    EXPECT_TRUE(s.cursor_visible());
    // "ok" stands where the GUI began; nothing of the GUI is left.
    EXPECT_EQ(s.row(0), "before");
    EXPECT_EQ(s.row(1), "ok");
    EXPECT_EQ(s.row(2), "text: \"abcd\"");
    for (int r = 3; r < 6; r++) EXPECT_TRUE(is_blank(s, r)) << r << "\n" << s.screen();
    EXPECT_EQ(s.screen().find("Go"), std::string::npos) << s.screen();
}

}  // namespace test_view_windows_pty
