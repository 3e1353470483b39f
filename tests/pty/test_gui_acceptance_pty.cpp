// The GUI as a user meets it: help of an image at the console, and the
// programs of tests/gui (a sign-up form, a file picker, a chart) driven by
// keys and SGR mouse reports, their screens read through libvterm. Each
// program runs through tests/gui/log_actors.zel, which logs every actor the
// engine calls, so that together they show every widget kind and every
// event type the terminal produces reaching a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
// hh:mm:ss. A time before ten o'clock shows one digit of hours, so the
// clock is seven or eight characters wide.
std::vector<std::string> rows_of(const Session& s, int count) {
    std::vector<std::string> rows;
    for (int r = 0; r < count; r++) {
        std::string row = s.row(r);
        for (size_t at = 0; at + 7 <= row.size(); at++) {
            auto digit = [&](size_t i) { return at + i < row.size() && row[at + i] >= '0' && row[at + i] <= '9'; };
            const size_t hours = digit(1) ? 2 : 1;
            if (digit(0) && row[at + hours] == ':' && digit(hours + 1) && digit(hours + 2) &&
                row[at + hours + 3] == ':' && digit(hours + 4) && digit(hours + 5))
                row.replace(at, hours + 6, "hh:mm:ss");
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
    // Laying out the form takes seconds under the collector's stress.
    s.wait_until([&] { return rows_of(s, n) == want; }, 30s);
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
                    const std::function<void(const std::string&)>& prepare = nullptr,
                    const std::vector<std::string>& environment = {}) {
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
    }, std::chrono::seconds(120), environment);
}


// What each program's log must hold ("type on-name" lines): together every
// widget kind the terminal draws and every event type it produces reach an
// actor, and so do the actors the engine calls itself.
const std::set<std::string> FORM_LOG = {
    "field on-create", "field on-created", "field on-focus", "field on-unfocus", "field on-enter",
    "check on-change", "radio on-change", "button on-click", "text on-time", "group-box on-create",
    "rich-text on-create", "progress on-create"};
const std::set<std::string> PICKER_LOG = {
    "text-list on-select", "text-list on-change", "text-list on-dbl-click", "text-list on-key",
    "text-list on-wheel", "text-list on-over", "text-list on-alt-down", "text-list on-alt-up",
    "text-list on-mid-down", "text-list on-mid-up", "field on-enter", "button on-click", "text on-create"};
const std::set<std::string> CHART_LOG = {
    "base on-down", "base on-up", "base on-click", "base on-over", "base on-wheel", "base on-alt-up",
    "window on-key-down", "base on-time", "window on-resize", "window on-detect", "base on-drag-start",
    "base on-drag", "base on-drop", "progress on-create", "rich-text on-create", "base on-created"};

// The lines of `expected` missing from the log.
std::string missing_from(const std::vector<std::string>& log, const std::set<std::string>& expected) {
    std::string missing;
    for (const std::string& line : expected)
        if (std::find(log.begin(), log.end(), line) == log.end()) missing += line + "; ";
    return missing;
}

}  // namespace

TEST(GuiAcceptancePty, TheThreeProgramsLogsCoverEveryEventTypeAndWidgetKind) {
    std::set<std::string> events, kinds;
    for (const std::set<std::string>* log : {&FORM_LOG, &PICKER_LOG, &CHART_LOG})
        for (const std::string& line : *log) {
            const size_t space = line.find(' ');
            kinds.insert(line.substr(0, space));
            events.insert(line.substr(space + 4));
        }
    // The 19 event types the terminal produces and the 6 actors the engine
    // calls itself.
    const std::set<std::string> all_events = {
        "down", "up", "mid-down", "mid-up", "alt-down", "alt-up", "click", "dbl-click", "wheel", "over",
        "key", "key-down", "focus", "unfocus", "enter", "select", "change", "time", "resize",
        "detect", "drag-start", "drag", "drop", "create", "created"};
    EXPECT_EQ(events, all_events);
    const std::set<std::string> all_kinds = {"window", "field", "button", "check", "radio", "progress",
                                             "group-box", "rich-text", "base", "text-list", "text"};
    EXPECT_EQ(kinds, all_kinds);
}

// help of a 4x2 image typed at the prompt, red at its top left, blue at
// its bottom right, white between: a window of image cells, each a half
// block (its top pixel the background, its bottom pixel the foreground),
// the image filling the face's 4x2 cells; Escape closes it. `check` reads
// the cells of the window's two rows.
void help_of_an_image(int columns, int rows, const std::vector<std::string>& environment,
                      const std::function<void(const std::vector<zel::pty::Cell>&,
                                               const std::vector<zel::pty::Cell>&)>& check) {
    Session s({ZEL_BINARY}, columns, rows, nullptr, std::chrono::seconds(120), environment);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    int prompt = s.cursor_row();
    s.type("i: make image! 4x2 i/1: 255.0.0 i/8: 0.0.255 help i" + ENTER);
    ASSERT_TRUE(s.wait_until([&] { return s.row(prompt + 2) == " \u2584\u2584\u2584\u2584"; })) << s.screen();
    std::vector<zel::pty::Cell> top = s.cells(prompt + 2), bottom = s.cells(prompt + 3);
    ASSERT_GE(top.size(), 5u);
    ASSERT_GE(bottom.size(), 5u);
    check(top, bottom);
    EXPECT_TRUE(s.reading_keys());
    s.type(ESC);
    ASSERT_TRUE(at_prompt(s)) << s.screen();
    EXPECT_GT(s.cursor_row(), prompt + 2);
    s.type("q" + ENTER);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
}

TEST(GuiAcceptancePty, HelpOfAnImageOpensAWindowOfImageCellsClosedByEscape) {
    help_of_an_image(80, 24, {}, [](const auto& top, const auto& bottom) {
        EXPECT_NE(top[1].bg, top[2].bg);
        EXPECT_EQ(top[2].bg, top[3].bg);
        EXPECT_NE(bottom[4].fg, bottom[3].fg);
    });
}

TEST(GuiAcceptancePty, HelpOfAnImageIsDrawnIn24BitColourWhenTheTerminalSaysSo) {
    help_of_an_image(100, 30, {"COLORTERM=truecolor"}, [](const auto& top, const auto& bottom) {
        EXPECT_EQ(top[1].bg, zel::pty::Colour::rgb(255, 0, 0));
        EXPECT_EQ(bottom[4].fg, zel::pty::Colour::rgb(0, 0, 255));
    });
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

// The form at a terminal's size, with its environment.
void fill_the_form(int columns, int rows, const std::vector<std::string>& environment) {
    Session s = run_program("form", columns, rows, "", nullptr, environment);
    const std::string log = s.home() + "/actors.log";
    expect_rows(s, form_rows("your name", "", "", marks(false, false), ABOUT, 0), "the form as it opens");
    ASSERT_EQ(form_focus(s), "name") << s.screen();

    // Tab walks every focusable face in order (the tab panel among them,
    // showing no focus of its own) and comes round; back-tab walks back.
    const char* order[] = {"mail", "pass", "news", "free", "pro", "none", "About", "Terms", "OK", "Cancel", "name"};
    for (const char* want : order) {
        s.type(TAB);
        EXPECT_TRUE(s.wait_until([&] { return form_focus(s) == want; })) << "Tab to " << want << "\n" << s.screen();
    }
    for (int i = 9; i >= -1; i--) {
        const std::string want = i >= 0 ? order[i] : "name";
        s.type(BACK_TAB);
        EXPECT_TRUE(s.wait_until([&] { return form_focus(s) == want; })) << "back-tab to " << want << "\n"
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

    // The check box by Space and by a click, the radio pair likewise; the
    // buttons beside the tab panel switch its tab.
    struct Step {
        const char* name;
        std::string keys;  // typed, or else a click at (column, row)
        int column, row;
        bool news, pro;
        const std::string& tab;
    };
    const Step steps[] = {
        {"news by Space", " ", 0, 0, true, false, ABOUT},  {"news by a click", "", 2, 11, false, false, ABOUT},
        {"Pro by Space", TAB + TAB + " ", 0, 0, false, true, ABOUT},
        {"Free by a click", "", 21, 11, false, false, ABOUT}, {"Terms", "", 55, 13, false, false, TERMS},
        {"About", "", 49, 13, false, false, ABOUT}};
    for (const Step& step : steps) {
        if (!step.keys.empty()) {
            s.type(step.keys);
        } else {
            s.mouse_press(step.column, step.row);
            s.mouse_release(step.column, step.row);
        }
        expect_rows(s, form_rows("Ann", "ann@example.com", "******", marks(step.news, step.pro), step.tab, 28),
                    step.name);
    }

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
    EXPECT_EQ(missing_from(lines, FORM_LOG), "");
    EXPECT_EQ(count_of(lines, "check on-change"), 2) << joined(lines);
    EXPECT_EQ(count_of(lines, "radio on-change"), 2) << joined(lines);
    EXPECT_EQ(count_of(lines, "field on-enter"), 3) << joined(lines);
    EXPECT_EQ(count_of(lines, "field on-create"), 3) << joined(lines);
    EXPECT_EQ(count_of(lines, "field on-created"), 1) << joined(lines);
    EXPECT_GE(count_of(lines, "text on-time"), 1) << joined(lines);
}

TEST(GuiAcceptancePty, TheSignUpFormFilledByKeysAndClicks) { fill_the_form(80, 24, {}); }

// A larger terminal that says it shows 24-bit colour: the inline window
// is the same; face colours stay 256-colour sequences.
TEST(GuiAcceptancePty, TheSignUpFormOnALargerTrueColourTerminal) { fill_the_form(100, 30, {"COLORTERM=truecolor"}); }

// ---- The file picker -----------------------------------------------------------------

namespace {

// The fixture folder: file01.txt to file30.txt (file N of N*10 bytes, all
// last written at noon on 15 June 2024, UTC), and the folders docs/ (one
// file), music/ and photos/.
void make_pick_folder(const std::string& home) {
    const std::string root = home + "/pick";
    for (const char* folder : {"/docs", "/music", "/photos"}) std::filesystem::create_directories(root + folder);
    std::ofstream(root + "/docs/readme.txt") << "read me\n";
    const std::chrono::sys_seconds utc_noon{std::chrono::sys_days{std::chrono::June / 15 / 2024} + std::chrono::hours(12)};
    const auto noon = std::chrono::file_clock::from_sys(utc_noon);
    for (int i = 1; i <= 30; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/file%02d.txt", i);
        std::ofstream(root + name) << std::string(size_t(i * 10), 'x');
        std::filesystem::last_write_time(root + name, noon);
    }
}

// The list's rows (3 to 14) as shown, each cut to its 40 cells.
std::vector<std::string> list_rows(const Session& s) {
    std::vector<std::string> rows;
    for (int r = 3; r <= 14; r++) {
        std::string row = s.row(r);
        row = row.substr(0, std::min<size_t>(row.size(), 41));
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// The text of the info area's rows (3 to 5).
std::string info(const Session& s) {
    std::string text;
    for (int r = 3; r <= 5; r++) {
        std::string row = s.row(r);
        text += (row.size() > 42 ? row.substr(42) : "") + "|";
    }
    return text;
}

// The list row shown in reverse video, or -1.
int selected_row(const Session& s) {
    for (int r = 3; r <= 14; r++) {
        std::vector<zel::pty::Cell> cells = s.cells(r);
        if (cells.size() > 1 && cells[1].reverse) return r;
    }
    return -1;
}

}  // namespace

TEST(GuiAcceptancePty, TheFilePickerMovedByKeysWheelAndClicks) {
    Session s = run_program("picker", 80, 24, "HOME/pick", make_pick_folder);
    const std::string log = s.home() + "/actors.log";
    const std::string root = s.home() + "/pick/";
    auto status = [&] { return s.row(22); };
    auto wait = [&](const std::function<bool()>& done, const std::string& step) {
        EXPECT_TRUE(s.wait_until(done)) << step << "\n" << s.screen();
    };
    wait([&] { return s.row(1) == " " + root && selected_row(s) == 3; }, "the picker opens");
    EXPECT_EQ(list_rows(s), (std::vector<std::string>{" docs/", " music/", " photos/", " file01.txt", " file02.txt",
                                                      " file03.txt", " file04.txt", " file05.txt", " file06.txt",
                                                      " file07.txt", " file08.txt", " file09.txt"}));
    EXPECT_EQ(info(s), "docs/|folder||");

    // Down: one select and one change; Page Down and Page Up, ten rows.
    s.type(DOWN);
    wait([&] { return selected_row(s) == 4 && status() == " row 2"; }, "Down");
    EXPECT_EQ(info(s), "music/|folder||");
    s.type(PAGE_DOWN);
    wait([&] { return selected_row(s) == 14 && status() == " row 12"; }, "Page Down");
    EXPECT_EQ(info(s), "file09.txt|90 bytes||");
    s.type(PAGE_UP);
    wait([&] { return selected_row(s) == 4 && status() == " row 2"; }, "Page Up");
    // The wheel: three rows a notch.
    s.mouse_wheel(5, 6, -1);
    wait([&] { return selected_row(s) == 7 && status() == " row 5"; }, "the wheel down");
    EXPECT_EQ(info(s), "file02.txt|20 bytes||");
    s.mouse_wheel(5, 6, 1);
    wait([&] { return selected_row(s) == 4 && status() == " row 2"; }, "the wheel up");
    std::vector<std::string> lines = lines_of(log);
    EXPECT_EQ(count_of(lines, "text-list on-select"), 1) << joined(lines);
    EXPECT_EQ(count_of(lines, "text-list on-change"), 1) << joined(lines);

    // The pointer over a row names it; leaving the list clears the line.
    s.mouse_move(5, 8);
    wait([&] { return status() == " file03.txt"; }, "over a row");
    s.mouse_move(60, 22);
    wait([&] { return status().empty(); }, "away from the list");

    // A right click shows the selected file's size and date, a middle
    // click copies its name into the file field.
    s.type(PAGE_DOWN);
    wait([&] { return status() == " row 12"; }, "Page Down again");
    s.mouse_press(5, 8, 2);
    wait([&] { return status() == " details..."; }, "the right button down");
    s.mouse_release(5, 8, 2);
    wait([&] { return info(s).rfind("file09.txt|90 bytes|15-Jun-2024/12:00", 0) == 0; }, "the right button up");
    s.mouse_press(5, 8, 1);
    wait([&] { return status() == " copy"; }, "the middle button down");
    s.mouse_release(5, 8, 1);
    wait([&] { return s.row(18) == " File:    file09.txt"; }, "the middle button up");

    // The filter, applied by Enter: the folders and the names holding "2".
    s.mouse_press(12, 16);
    s.mouse_release(12, 16);
    s.type("2" + ENTER);
    wait([&] { return status() == " 15 entries"; }, "the filter");
    EXPECT_EQ(list_rows(s), (std::vector<std::string>{" docs/", " music/", " photos/", " file02.txt", " file12.txt",
                                                      " file20.txt", " file21.txt", " file22.txt", " file23.txt",
                                                      " file24.txt", " file25.txt", " file26.txt"}));

    // Enter on a folder enters it (its one file filtered out).
    s.mouse_press(3, 3);
    s.mouse_release(3, 3);
    s.type(ENTER);
    wait([&] { return s.row(1) == " " + root + "docs/" && status() == " 0 entries"; }, "Enter on docs/");

    // The folder requester, opened from the button at the folder shown,
    // answered with its parent.
    s.mouse_press(8, 20);
    s.mouse_release(8, 20);
    wait([&] { return row_of(s, "Folders") >= 0 && row_of(s, root + "docs/") >= 0; }, "the folder requester");
    s.type(ENTER);
    wait([&] { return row_of(s, "Selected:  " + root + " ") >= 0 || s.row(row_of(s, "Selected:")).find(root + " ") != std::string::npos; },
         "the requester in the parent folder");
    s.type(TAB + TAB);
    s.type(ENTER);
    wait([&] { return s.row(1) == " " + root && status() == " 15 entries"; }, "the picker at the folder answered");

    // A double click enters a folder; Open prints the chosen path.
    s.mouse_press(3, 5);
    s.mouse_release(3, 5);
    s.mouse_press(3, 5);
    s.mouse_release(3, 5);
    wait([&] { return s.row(1) == " " + root + "photos/" && status() == " 0 entries"; }, "the double click");
    // A click past the name's end puts the caret there.
    s.mouse_press(25, 18);
    s.mouse_release(25, 18);
    s.type("\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f" "chosen.txt");
    wait([&] { return s.row(18) == " File:    chosen.txt"; }, "the file typed");
    s.mouse_press(2, 20);
    s.mouse_release(2, 20);
    ASSERT_TRUE(s.wait_for(root + "photos/chosen.txt")) << s.screen();
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    EXPECT_EQ(missing_from(lines_of(log), PICKER_LOG), "");
}

// ---- The chart -------------------------------------------------------------------------

namespace {

// The colour of the cell at (column, row): its foreground.
zel::pty::Colour fg_at(const Session& s, int column, int row) {
    std::vector<zel::pty::Cell> cells = s.cells(row);
    return int(cells.size()) > column ? cells[size_t(column)].fg : zel::pty::Colour{};
}

zel::pty::Colour bg_at(const Session& s, int column, int row) {
    std::vector<zel::pty::Cell> cells = s.cells(row);
    return int(cells.size()) > column ? cells[size_t(column)].bg : zel::pty::Colour{};
}

// What the chart's status line says: row `row` after the logo's cells.
std::string chart_status(const Session& s, int row = 18) {
    const std::string r = s.row(row);
    const size_t at = r.rfind("\u2584");
    return at == std::string::npos || r.size() <= at + 4 ? "" : r.substr(at + 4);
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(GuiAcceptancePty, TheChartDrawnPickedZoomedDraggedAnimatedAndResized) {
    Session s = run_program("chart", 80, 24);
    const std::string log = s.home() + "/actors.log";
    auto wait = [&](const std::function<bool()>& done, const std::string& step) {
        EXPECT_TRUE(s.wait_until(done)) << step << "\n" << s.screen();
    };
    // Bars, axes, arrow heads, markers, the ring round the highest bar and
    // the labels, where the data puts them; the logo in half blocks.
    const std::vector<std::string> expected = lines_of(std::string(ZEL_SOURCE_DIR) + "/tests/gui/chart.screen");
    ASSERT_EQ(expected.size(), 20u);
    expect_rows(s, expected, "the chart as drawn");
    EXPECT_TRUE(s.alternate_screen());
    // The logo: red and blue pixels, two to a cell.
    EXPECT_NE(fg_at(s, 24, 18), bg_at(s, 24, 18)) << s.screen();
    EXPECT_EQ(fg_at(s, 24, 18), bg_at(s, 25, 18));
    // January, picked, in its own colour; February not.
    const zel::pty::Colour picked = fg_at(s, 5, 12), plain = fg_at(s, 14, 12);
    EXPECT_NE(picked, plain);


    // A click on March picks it; the arrow keys step along.
    s.mouse_move(25, 11);
    s.mouse_press(25, 11);
    s.mouse_release(25, 11);
    wait([&] { return chart_status(s) == "Mar: 2" && fg_at(s, 23, 12) == picked; }, "a click on March");

    EXPECT_EQ(fg_at(s, 5, 12), plain);
    s.type(RIGHT);
    wait([&] { return chart_status(s) == "Apr: 8" && fg_at(s, 32, 12) == picked; }, "Right");
    s.type(LEFT);
    wait([&] { return chart_status(s) == "Mar: 2"; }, "Left");

    // The pointer's bar; the wheel zooms, a right click resets.
    s.mouse_move(8, 12);
    wait([&] { return chart_status(s) == "over Jan = 3"; }, "over January");
    s.mouse_wheel(8, 12, 1);
    wait([&] { return chart_status(s) == "zoom 1.5"; }, "the wheel");
    // January's bar, half as tall again.
    EXPECT_TRUE(starts_with(s.row(9), "   \u2588 \u250c\u2500\u2588\u2588\u2588\u2500\u2510")) << s.screen();
    s.mouse_press(8, 12, 2);
    s.mouse_release(8, 12, 2);
    wait([&] { return chart_status(s) == "zoom 1.0"; }, "a right click");
    expect_rows(s, std::vector<std::string>(expected.begin(), expected.begin() + 15), "the chart at its own scale");

    // The red cursor dragged along the months, within the chart.
    const zel::pty::Colour red = bg_at(s, 2, 5);
    EXPECT_NE(red, bg_at(s, 5, 5));
    s.mouse_move(2, 5);
    s.mouse_press(2, 5);
    s.mouse_move(11, 5, 0);
    wait([&] { return chart_status(s) == "cursor at Jan" && bg_at(s, 11, 5) == red; }, "the first move");
    s.mouse_move(21, 5, 0);
    wait([&] { return chart_status(s) == "cursor at Feb" && bg_at(s, 21, 5) == red; }, "the second move");
    s.mouse_move(90 - 10, 5, 0);
    wait([&] { return bg_at(s, 76, 5) == red; }, "a move past the chart's end stops at its last column");
    s.mouse_release(79, 5);
    wait([&] { return chart_status(s) == "cursor on Aug"; }, "the drop");
    // A press with no move reported before it (a terminal that reports
    // only buttons) takes the face under it: the cursor is dragged back.
    s.mouse_press(76, 5);
    s.mouse_move(60, 5, 0);
    wait([&] { return bg_at(s, 60, 5) == red && chart_status(s).rfind("cursor at ", 0) == 0; },
         "a press with no move before it");
    s.mouse_release(60, 5);
    wait([&] { return chart_status(s) == "cursor on Jul"; }, "the second drop");

    // The timer moves the costs' markers (Space starts and stops it) and
    // the progress bar follows its step.
    s.type(" ");
    wait([&] { return s.row(18).rfind(" [#", 0) == 0 && rows_of(s, 15) != std::vector<std::string>(expected.begin(), expected.begin() + 15); },
         "the animation");
    s.type(" ");

    // A resize re-lays the chart out to the new size.
    s.resize(100, 30);
    wait([&] { return chart_status(s, 24) == "size 100x30"; }, "the resize");
    EXPECT_TRUE(starts_with(s.row(19), "   \u2588\u2588\u2588")) << s.screen();
    EXPECT_EQ(s.row(20).find("Jan"), 5u) << s.screen();
    EXPECT_NE(s.row(22).find("sales"), std::string::npos) << s.screen();

    s.type(ESC);
    ASSERT_TRUE(s.wait_for("picked: Mar zoom: 1.0 clicks: 1 ticks: true events seen: true logo: true")) << s.screen();
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_FALSE(s.alternate_screen());
    // Cleared before it is left: tmux, after a resize, would otherwise put
    // the frame's rows over the user's screen (this emulator does not).
    EXPECT_NE(s.written().find("\x1b[2J\x1b[?1049l"), std::string::npos);
    EXPECT_TRUE(s.mode_restored());
    EXPECT_EQ(missing_from(lines_of(log), CHART_LOG), "");
}

}  // namespace test_gui_acceptance_pty
