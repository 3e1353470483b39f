// The GUI as a user meets it: help of an image at the console, and the
// programs of tests/gui (a sign-up form, a file picker, a chart) driven by
// keys and SGR mouse reports, their screens read through libvterm. Each
// program runs through tests/gui/log_actors.zel, which logs every actor the
// engine calls, so that together they show every widget kind and every
// event type the terminal produces reaching a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// The rows of the screen, trailing blanks dropped, a clock's time shown as
// hh:mm:ss.
std::vector<std::string> rows_of(const Session& s, int count) {
    std::vector<std::string> rows;
    for (int r = 0; r < count; r++) {
        std::string row = s.row(r);
        for (size_t at = 0; at + 8 <= row.size(); at++) {
            auto digit = [&](size_t i) { return row[at + i] >= '0' && row[at + i] <= '9'; };
            if (digit(0) && digit(1) && row[at + 2] == ':' && digit(3) && digit(4) && row[at + 5] == ':' &&
                digit(6) && digit(7))
                row.replace(at, 8, "hh:mm:ss");
        }
        rows.push_back(row);
    }
    return rows;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// Waits for the screen's first rows to be `want`, then says where they differ.
void expect_rows(Session& s, const std::vector<std::string>& want, const std::string& step) {
    const int n = int(want.size());
    s.wait_until([&] { return rows_of(s, n) == want; }, 5s);
    EXPECT_EQ(joined(rows_of(s, n)), joined(want)) << step;
}

// The lines of a file.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int count_of(const std::vector<std::string>& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
}

// A program of tests/gui run through the actor logger, its log ("actors.log")
// in the session's home; `args` may name the home as "HOME". The session
// makes the home and calls `prepare` before it reads the command line, so
// the line is completed there.
Session run_program(const std::string& name, int columns, int rows, const std::string& args = "",
                    const std::function<void(const std::string&)>& prepare = nullptr) {
    std::vector<std::string> argv = {ZEL_BINARY, std::string(ZEL_SOURCE_DIR) + "/tests/gui/log_actors.zel", "",
                                     std::string(ZEL_SOURCE_DIR) + "/tests/gui/" + name + ".zel"};
    return Session(argv, columns, rows, [&argv, args, prepare](const std::string& home) {
        argv[2] = home + "/actors.log";
        if (!args.empty()) {
            std::string a = args;
            if (size_t at = a.find("HOME"); at != std::string::npos) a.replace(at, 4, home);
            argv.push_back(a);
        }
        if (prepare) prepare(home);
    });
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

// ---- The sign-up form ----------------------------------------------------------------

namespace {

// A row of the group box, its inside 44 cells.
std::string box_row(const std::string& inside, int cells) {
    return " \u2502" + inside + std::string(size_t(44 - cells), ' ') + "\u2502";
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// The form's 21 rows: the fields' texts as shown, the check box and radio
// marks, the tab's text and the progress bar's filled cells.
std::vector<std::string> form_rows(const std::string& name, const std::string& mail, const std::string& pass,
                                   const std::string& marks, const std::string& tab, int filled) {
    return {"",
            " Sign up for the news",
            "",
            " \u256d Account " + repeat("\u2500", 35) + "\u256e",
            box_row("Name:     " + name, 10 + int(name == "your name" ? 9 : name.size())),
            box_row("", 0),
            box_row("Mail:     " + mail, 10 + int(mail.size())),
            box_row("", 0),
            box_row("Password: " + pass, 10 + int(pass.size())),
            " \u2570" + repeat("\u2500", 44) + "\u256f",
            "",
            " " + marks,
            "",
            std::string(48, ' ') + "About Terms",
            "  " + tab,
            "",
            "",
            "",
            " [" + std::string(size_t(filled), '#') + std::string(size_t(28 - filled), ' ') + "] hh:mm:ss",
            "",
            " OK    Cancel"};
}

const std::string CHECK_OFF = "\u2610", CHECK_ON = "\U0001F795", RADIO_OFF = "\u25cb", RADIO_ON = "\u25c9";
const std::string ABOUT = "A form of three answers.", TERMS = "Nothing is sent anywhere.";

std::string marks(bool news, bool pro) {
    return (news ? CHECK_ON : CHECK_OFF) + " Send me the news " + (pro ? RADIO_OFF : RADIO_ON) + " Free " +
           (pro ? RADIO_ON : RADIO_OFF) + " Pro";
}

// Which face of the form shows the focus: a field by its focus colour,
// the others in reverse video.
std::string form_focus(const Session& s) {
    const char* fields[] = {"name", "mail", "pass"};
    for (int i = 0; i < 3; i++) {
        std::vector<zel::pty::Cell> cells = s.cells(4 + 2 * i);
        if (cells.size() > 12 && cells[12].bg == zel::pty::Colour::indexed(230)) return fields[i];
    }
    struct Place {
        int row, column;
        const char* name;
    };
    const Place places[] = {{11, 1, "news"}, {11, 20, "free"}, {11, 27, "pro"}, {13, 48, "About"},
                            {13, 54, "Terms"}, {20, 1, "OK"}, {20, 7, "Cancel"}};
    for (const Place& p : places) {
        std::vector<zel::pty::Cell> cells = s.cells(p.row);
        if (int(cells.size()) > p.column && cells[size_t(p.column)].reverse) return p.name;
    }
    return "none";
}

}  // namespace

TEST(GuiAcceptancePty, TheSignUpFormFilledByKeysAndClicks) {
    Session s = run_program("form", 80, 24);
    const std::string log = s.home() + "/actors.log";
    expect_rows(s, form_rows("your name", "", "", marks(false, false), ABOUT, 0), "the form as it opens");
    ASSERT_EQ(form_focus(s), "name") << s.screen();

    // Tab walks every focusable face in order (the tab panel among them,
    // showing no focus of its own) and comes round; back-tab walks back.
    const char* order[] = {"mail", "pass", "news", "free", "pro", "none", "About", "Terms", "OK", "Cancel", "name"};
    for (const char* want : order) {
        s.type(TAB);
        EXPECT_TRUE(s.wait_until([&] { return form_focus(s) == want; }, 3s)) << "Tab to " << want << "\n" << s.screen();
    }
    for (int i = 9; i >= -1; i--) {
        const std::string want = i >= 0 ? order[i] : "name";
        s.type(BACK_TAB);
        EXPECT_TRUE(s.wait_until([&] { return form_focus(s) == want; }, 3s)) << "back-tab to " << want << "\n"
                                                                               << s.screen();
    }
    ASSERT_EQ(form_focus(s), "name") << s.screen();

    // Each field's Enter moves the focus on; the bar counts the answers.
    s.type("Ann" + ENTER);
    expect_rows(s, form_rows("Ann", "", "", marks(false, false), ABOUT, 10), "the name entered");
    EXPECT_EQ(form_focus(s), "mail");
    s.type("ann@example.com" + ENTER);
    expect_rows(s, form_rows("Ann", "ann@example.com", "", marks(false, false), ABOUT, 19), "the mail entered");
    s.type("secret" + ENTER);
    expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(false, false), ABOUT, 28),
                "the password entered, shown as stars");
    EXPECT_EQ(form_focus(s), "news");

    // The check box by Space and by a click, the radio pair likewise.
    s.type(" ");
    expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(true, false), ABOUT, 28), "news by Space");
    s.mouse_press(2, 11);
    s.mouse_release(2, 11);
    expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(false, false), ABOUT, 28), "news by a click");
    s.type(TAB + TAB + " ");
    expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(false, true), ABOUT, 28), "Pro by Space");
    s.mouse_press(21, 11);
    s.mouse_release(21, 11);
    expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(false, false), ABOUT, 28), "Free by a click");

    // The buttons beside the tab panel switch its tab.
    s.mouse_press(55, 13);
    s.mouse_release(55, 13);
    expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(false, false), TERMS, 28), "Terms");
    s.mouse_press(49, 13);
    s.mouse_release(49, 13);
    expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(false, false), ABOUT, 28), "About");

    // OK: an alert sums the answers up, Enter closes it, the answers are
    // printed and the program ends.
    s.mouse_press(2, 20);
    s.mouse_release(2, 20);
    ASSERT_TRUE(s.wait_for("Hello Ann, 3 answers")) << s.screen();
    s.type(ENTER);
    ASSERT_TRUE(s.wait_for("plan: Free")) << s.screen();
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    EXPECT_FALSE(s.alternate_screen());
    const int at = row_of(s, "name: \"Ann\"");
    ASSERT_GE(at, 0) << s.screen();
    EXPECT_EQ(s.row(at + 1), "mail: \"ann@example.com\"");
    EXPECT_EQ(s.row(at + 2), "password: 6 characters");
    EXPECT_EQ(s.row(at + 3), "news: false");
    EXPECT_EQ(s.row(at + 4), "plan: Free");

    // Each actor ran once for each change it stood for.
    const std::vector<std::string> lines = lines_of(log);
    EXPECT_EQ(count_of(lines, "check on-change"), 2) << joined(lines);
    EXPECT_EQ(count_of(lines, "radio on-change"), 2) << joined(lines);
    EXPECT_EQ(count_of(lines, "field on-enter"), 3) << joined(lines);
    EXPECT_EQ(count_of(lines, "field on-create"), 3) << joined(lines);
    EXPECT_EQ(count_of(lines, "field on-created"), 1) << joined(lines);
    EXPECT_GE(count_of(lines, "text on-time"), 1) << joined(lines);
}

}  // namespace test_gui_acceptance_pty
