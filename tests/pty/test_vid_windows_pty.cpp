// Windows described in VID on a real terminal: view of a block typed at the
// console's prompt, a form whose button prints what was typed, alert, and
// the file and folder requesters (themselves VID windows) driven by keys.
// What libvterm shows must be what a user would see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pty/pty_session.h"

namespace test_vid_windows_pty {

namespace {

using zel::pty::Session;
using namespace std::chrono_literals;

const std::string ENTER = "\r", TAB = "\t", ESC = "\x1b", DOWN = "\x1b[B", RIGHT = "\x1b[C";

bool at_prompt(Session& s) {
    return s.wait_until([&] { return s.row(s.cursor_row()) == ">>" && s.cursor_column() == 3; });
}

// The row on which `text` shows, or -1.
int row_of(const Session& s, const std::string& text) {
    for (int r = 0; r < s.rows_count(); r++) {
        if (s.row(r).find(text) != std::string::npos) return r;
    }
    return -1;
}

// Whether the cells of `text` on row r, from column c, are in reverse video.
bool reversed(const Session& s, int r, size_t c, size_t length) {
    if (r < 0 || c == std::string::npos) return false;
    std::vector<zel::pty::Cell> cells = s.cells(r);
    if (cells.size() < c + length) return false;
    for (size_t i = 0; i < length; i++) {
        if (!cells[c + i].reverse) return false;
    }
    return true;
}

// A folder tree in the session's home: sub/ holds inner/ and c.txt, the
// home itself a.txt and b.zel.
void make_tree(const std::string& home) {
    std::filesystem::create_directories(home + "/sub/inner");
    std::ofstream(home + "/a.txt") << "a\n";
    std::ofstream(home + "/b.zel") << "Zel []\n";
    std::ofstream(home + "/sub/c.txt") << "c\n";
}

// A requester's answer: Tab twice (through the Selected field) to its
// first button, whose label shows focused on the buttons' row, then Enter;
// the console prints what the requester answered.
std::string press_first_button(Session& s, const std::string& label) {
    s.type(TAB);
    s.type(TAB);
    EXPECT_TRUE(s.wait_until([&] {
        int buttons = row_of(s, "Cancel");
        return buttons >= 0 && reversed(s, buttons, s.row(buttons).find(label), label.size());
    })) << s.screen();
    s.type(ENTER);
    EXPECT_TRUE(at_prompt(s)) << s.screen();
    return s.row(s.cursor_row() - 1);
}

}  // namespace

TEST(VidWindowsPty, AViewOfABlockIsDrawnUnderThePromptAndEscapeEndsIt) {
    Session s({ZEL_BINARY}, 80, 24);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    int prompt = s.cursor_row();
    s.type("view [text \"hi\" button \"OK\"]" + ENTER);
    ASSERT_TRUE(s.wait_until([&] { return reversed(s, prompt + 2, 12, 2); })) << s.screen();
    // The window is three rows: its margin, the faces, its margin.
    EXPECT_EQ(s.row(prompt + 1), "");
    EXPECT_EQ(s.row(prompt + 2), " hi         OK");
    EXPECT_FALSE(reversed(s, prompt + 2, 1, 1));
    EXPECT_FALSE(reversed(s, prompt + 2, 14, 1));
    EXPECT_EQ(s.row(prompt + 3), "");
    s.type(ESC);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    // What the loop answers: whether its last turn read a key. A lone
    // Escape is known for one only when no byte follows it in time, which
    // a slow run (the collector stressed) can leave to a turn of its own.
    std::string answer = s.row(s.cursor_row() - 1);
    EXPECT_TRUE(answer == "== true" || answer == "== false") << s.screen();
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
}

TEST(VidWindowsPty, AFormsButtonPrintsTheNameTypedInItsField) {
    Session s({ZEL_BINARY}, 80, 24);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    int prompt = s.cursor_row();
    s.type("view [text \"Name:\" name: field 20 button \"OK\" [print name/text unview]]" + ENTER);
    // The text 10 cells wide, the field (focused first) at column 12, the
    // button after its 20 cells.
    ASSERT_TRUE(s.wait_until([&] { return s.reading_keys() && s.row(prompt + 2).find("OK") == 33; })) << s.screen();
    EXPECT_EQ(s.row(prompt + 2).substr(0, 6), " Name:");
    s.type("Ada");
    ASSERT_TRUE(s.wait_until([&] { return s.row(prompt + 2).find("Name:      Ada") != std::string::npos; }))
        << s.screen();
    s.type(TAB);
    ASSERT_TRUE(s.wait_until([&] { return reversed(s, prompt + 2, 33, 2); })) << s.screen();
    s.type(" ");
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    EXPECT_NE(row_of(s, "Ada"), -1) << s.screen();
    EXPECT_EQ(s.row(s.cursor_row() - 1), "== true") << s.screen();
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
}

TEST(VidWindowsPty, AnAlertShowsItsMessageAndAFocusedOKAndClosesOnEnterOrEscape) {
    Session s({ZEL_BINARY}, 80, 24);
    for (const std::string& key : {ENTER, ESC}) {
        ASSERT_TRUE(at_prompt(s)) << s.screen();
        int prompt = s.cursor_row();
        s.type("alert \"hi\"" + ENTER);
        // The message centred over the button, both within the screen.
        ASSERT_TRUE(s.wait_until([&] { return reversed(s, prompt + 4, 1, 2); })) << s.screen();
        EXPECT_EQ(s.row(prompt + 2), "  hi");
        EXPECT_EQ(s.row(prompt + 4), " OK");
        s.type(key);
        ASSERT_TRUE(at_prompt(s)) << s.screen();
        EXPECT_GT(s.cursor_row(), prompt + 4);
    }
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
}

TEST(VidWindowsPty, TheFileRequesterWalksUpAFolderAndOpensAFileChosenFromItsList) {
    Session s({ZEL_BINARY}, 80, 24, make_tree);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    s.type("change-dir %sub/ print request-file" + ENTER);
    ASSERT_TRUE(s.wait_for("Please choose a file:")) << s.screen();
    ASSERT_TRUE(s.wait_until([&] { return row_of(s, "Cancel") != -1 && row_of(s, "c.txt") != -1; })) << s.screen();
    // Everything within the 24 rows: the folder and the lists, the
    // Selected field, the buttons.
    int folders = row_of(s, "Folders");
    ASSERT_NE(folders, -1) << s.screen();
    EXPECT_NE(s.row(folders).find("Files"), std::string::npos) << s.screen();
    EXPECT_NE(row_of(s, "/sub/"), -1) << s.screen();
    EXPECT_NE(row_of(s, "Selected:"), -1) << s.screen();
    EXPECT_NE(row_of(s, "Open"), -1) << s.screen();
    EXPECT_NE(s.row(folders + 1).find("│../"), std::string::npos) << s.screen();
    EXPECT_EQ(row_of(s, "│inner/"), folders + 2) << s.screen();

    // Enter on "../": the parent's folders and files, the first line of each selected.
    s.type(ENTER);
    ASSERT_TRUE(s.wait_until([&] { return row_of(s, "a.txt") != -1; })) << s.screen();
    EXPECT_NE(s.row(folders + 1).find("│../"), std::string::npos) << s.screen();
    EXPECT_GT(row_of(s, "│sub/"), folders + 1) << s.screen();
    EXPECT_NE(s.row(folders + 1).find("a.txt"), std::string::npos) << s.screen();
    EXPECT_NE(s.row(folders + 2).find("b.zel"), std::string::npos) << s.screen();
    EXPECT_TRUE(reversed(s, folders + 1, 2, 3)) << s.screen();
    EXPECT_EQ(row_of(s, "c.txt"), -1) << s.screen();

    // To the files, Enter on the first: it is the selected file; then Open.
    s.type(RIGHT);
    s.type(ENTER);
    ASSERT_TRUE(s.wait_until([&] { return s.row(row_of(s, "Selected:")).find("a.txt") != std::string::npos; }))
        << s.screen();
    EXPECT_EQ(press_first_button(s, "Open"), s.home() + "/a.txt") << s.screen();
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
}

TEST(VidWindowsPty, TheFolderRequesterAnswersTheFolderReached) {
    Session s({ZEL_BINARY}, 80, 24, make_tree);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    s.type("change-dir %sub/ print request-dir" + ENTER);
    ASSERT_TRUE(s.wait_until([&] { return row_of(s, "inner/") != -1 && row_of(s, "Cancel") != -1; })) << s.screen();
    s.type(DOWN);
    s.type(ENTER);
    ASSERT_TRUE(s.wait_until([&] { return row_of(s, "/sub/inner/") != -1; })) << s.screen();
    EXPECT_EQ(press_first_button(s, "OK"), s.home() + "/sub/inner/") << s.screen();
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
}

}  // namespace test_vid_windows_pty
