// The first windows on a real terminal: faces made with make face!, shown by
// view from a script (or typed at the console's prompt), inline under the
// prompt or full-screen, driven by typed keys; what libvterm shows must be
// what a user would see, and the terminal must be as it was afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <thread>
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
    // "ok" stands where the GUI began; nothing of the GUI is left (leaving
    // the GUI starts a new line under the print).
    EXPECT_EQ(s.row(0), "before");
    EXPECT_EQ(s.row(1), "ok");
    EXPECT_TRUE(is_blank(s, 2));
    EXPECT_EQ(s.row(3), "text: \"abcd\"");
    for (int r = 4; r < 6; r++) EXPECT_TRUE(is_blank(s, r)) << r << "\n" << s.screen();
    EXPECT_EQ(s.screen().find("Go"), std::string::npos) << s.screen();
}

// A timer's actor prints while the window is open: the lines scroll above
// the inline window, which is drawn again under the last one.
TEST(ViewWindowsPty, LinesPrintedByAnActorScrollAboveTheInlineWindow) {
    Session s = run_script(
        "print \"start\"\n"
        "n: 0\n"
        "w: make face! [type: 'window size: 10x2 pane: reduce [\n"
        "    make face! [type: 'text offset: 1x0 size: 6x1 text: \"window\"]\n"
        "    make face! [type: 'base offset: 0x1 size: 1x1 rate: 2 actors: object [\n"
        "        on-time: func [face event] [n: n + 1 print [\"tick\" n] if n = 5 [unview]]]]\n"
        "]]\n"
        "view w\n"
        "print \"end\"\n",
        80, 5);
    for (int n = 1; n <= 4; n++) {
        const std::string tick = "tick " + std::to_string(n);
        ASSERT_TRUE(s.wait_until([&] {
            for (int r = 0; r + 2 < 5; r++)
                if (s.row(r) == tick && s.row(r + 1) == " window") return true;
            return false;
        })) << tick << "\n" << s.screen();
    }
    // Four lines printed under "start" on a five-row terminal: the window's
    // two rows at the bottom, the last lines above it.
    EXPECT_EQ(s.row(2), "tick 4") << s.screen();
    EXPECT_EQ(s.row(1), "tick 3") << s.screen();
    EXPECT_EQ(s.row(3), " window") << s.screen();
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    // The last print took the window's place, and nothing of it is left.
    EXPECT_EQ(s.row(0), "tick 4") << s.screen();
    EXPECT_EQ(s.row(1), "tick 5") << s.screen();
    EXPECT_EQ(s.row(3), "end") << s.screen();
    EXPECT_EQ(s.screen().find("window"), std::string::npos) << s.screen();
}

// Each line printed over an inline window asks where the cursor went: after
// an actor prints several lines, the last answer places the window, so a
// click reaches the face drawn under it; and answers still on their way when
// the program ends are read by it, not left for the shell after it.
TEST(ViewWindowsPty, AClickAfterSeveralPrintsReachesTheFaceShownAndNoAnswerIsLeft) {
    Session s({"/bin/sh", "-c",
               std::string(ZEL_BINARY) + " view.zel; stty -icanon min 0 time 5; echo left:; cat -v; echo :done"},
              80, 24, [](const std::string& home) {
                  std::ofstream(home + "/view.zel")
                      << "Zel []\n"
                         "view [button \"Go\" [repeat i 3 [print [\"line\" i]]]\n"
                         "    button \"Quit\" [repeat i 2 [print [\"quit\" i]] unview]]\n";
              });
    ASSERT_TRUE(s.wait_for("Quit")) << s.screen();
    ASSERT_TRUE(s.wait_until([&] { return s.reading_keys(); })) << s.screen();
    auto click = [&](const std::string& text) {
        for (int r = 0; r < s.rows_count(); r++)
            if (size_t c = s.row(r).find(text); c != std::string::npos) {
                s.mouse_press(int(c) + 1, r);
                s.mouse_release(int(c) + 1, r);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(click("Go")) << s.screen();
    ASSERT_TRUE(s.wait_until([&] { return s.row(2) == "line 3" && s.row(4).find("Quit") != std::string::npos; }))
        << s.screen();
    // Quit clicked with the answers held back a while, as a slow terminal
    // would: the program prints, asks and ends before they come.
    const std::string quit = " Go    Quit";
    ASSERT_EQ(s.row(4), quit) << s.screen();
    const std::string at = std::to_string(quit.find("Quit") + 2) + ";5";
    s.type("\x1b[<0;" + at + "M\x1b[<0;" + at + "m", 0ms);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(s.wait_for(":done")) << s.screen();
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_EQ(s.row(3), "quit 1") << s.screen();
    EXPECT_EQ(s.row(4), "quit 2") << s.screen();
    // Nothing reached the shell's side: no report echoed nor read after.
    EXPECT_EQ(s.screen().find("R"), std::string::npos) << s.screen();
    EXPECT_NE(s.screen().find("left:\n:done"), std::string::npos) << s.screen();
}

// A window opened with view/no-wait is run by a later do-events; Escape
// closes every window, here the first and the second one an actor opened.
TEST(ViewWindowsPty, EscapeClosesEveryWindowOfALoopThatDoEventsRuns) {
    Session s = run_script(
        "two: make face! [type: 'window size: 8x1 pane: reduce [make face! [type: 'text offset: 0x0 size: 8x1 text: \"second\"]]]\n"
        "one: make face! [type: 'window size: 8x1 pane: reduce [\n"
        "    make face! [type: 'button offset: 0x0 size: 6x1 text: \"first\" flags: 'focusable\n"
        "        actors: object [on-click: func [face event] [\n"
        "            print [\"open:\" length? system/view/screens/1/pane] view two]]]\n"
        "]]\n"
        "print [\"no-wait:\" same? one view/no-wait one]\n"
        "print [\"loop:\" do-events]\n"
        "print [\"open:\" length? system/view/screens/1/pane]\n");
    ASSERT_TRUE(s.wait_for("no-wait: true")) << s.screen();
    ASSERT_TRUE(s.wait_for("first")) << s.screen();
    ASSERT_TRUE(s.wait_until([&] { return s.reading_keys(); })) << s.screen();
    s.type(" ");
    ASSERT_TRUE(s.wait_for("second")) << s.screen();
    EXPECT_NE(s.screen().find("open: 1"), std::string::npos) << s.screen();
    s.type(ESC);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    EXPECT_TRUE(s.wait_for("open: 0")) << s.screen();
}

// A full-screen window is drawn on the alternate screen; closing it brings
// the primary screen back with the rows printed before.
TEST(ViewWindowsPty, AFullScreenWindowIsOnTheAlternateScreen) {
    Session s = run_script(
        "print \"row a\"\n"
        "print \"row b\"\n"
        "w: make face! [type: 'window size: 12x3 flags: 'fullscreen pane: reduce [\n"
        "    make face! [type: 'text offset: 2x1 size: 6x1 text: \"full\"]\n"
        "]]\n"
        "view w\n"
        "print \"back\"\n");
    ASSERT_TRUE(s.wait_for("full")) << s.screen();
    EXPECT_TRUE(s.alternate_screen());
    EXPECT_EQ(s.row(1), "  full") << s.screen();
    EXPECT_EQ(s.screen().find("row a"), std::string::npos) << s.screen();
    s.type(ESC);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_FALSE(s.alternate_screen());
    EXPECT_TRUE(s.mode_restored());
    EXPECT_EQ(s.row(0), "row a") << s.screen();
    EXPECT_EQ(s.row(1), "row b") << s.screen();
    EXPECT_EQ(s.row(2), "back") << s.screen();
}

// quit in an actor, and SIGTERM while the window is open: the process ends
// with the terminal restored.
TEST(ViewWindowsPty, QuitFromAnActorAndSigtermRestoreTheTerminal) {
    const std::string window =
        "w: make face! [type: 'window size: 10x2 flags: FLAGS pane: reduce [\n"
        "    make face! [type: 'text offset: 0x0 size: 6x1 text: \"open\"]\n"
        "    make face! [type: 'button offset: 0x1 size: 6x1 text: \"quit\" flags: 'focusable\n"
        "        actors: object [on-click: func [face event] [quit/return 3]]]\n"
        "]]\n"
        "view w\n";
    for (const char* flags : {"none", "[fullscreen]"}) {
        std::string script = window;
        script.replace(script.find("FLAGS"), 5, flags);
        {
            Session s = run_script(script);
            ASSERT_TRUE(s.wait_for("open")) << s.screen();
            ASSERT_TRUE(s.wait_until([&] { return s.reading_keys(); })) << s.screen();
            s.type(" ");
            EXPECT_EQ(s.wait_exit(), 3) << flags << "\n" << s.screen();
            EXPECT_TRUE(s.mode_restored()) << flags;
            EXPECT_TRUE(s.cursor_visible()) << flags;
            EXPECT_FALSE(s.alternate_screen()) << flags;
        }
        {
            Session s = run_script(script);
            ASSERT_TRUE(s.wait_for("open")) << s.screen();
            ASSERT_TRUE(s.wait_until([&] { return s.reading_keys(); })) << s.screen();
            kill(s.pid(), SIGTERM);
            EXPECT_EQ(s.wait_exit(), 128 + SIGTERM) << flags << "\n" << s.screen();
            EXPECT_TRUE(s.mode_restored()) << flags;
            EXPECT_TRUE(s.cursor_visible()) << flags;
            EXPECT_FALSE(s.alternate_screen()) << flags;
        }
    }
}

// An actor opens a second window with view: a nested loop runs it until its
// own timer closes it, and the first window is back, still running.
TEST(ViewWindowsPty, ANestedViewReturnsToTheFirstWindow) {
    Session s = run_script(
        "second: make face! [type: 'window size: 10x1 pane: reduce [\n"
        "    make face! [type: 'text offset: 0x0 size: 6x1 text: \"second\"]\n"
        "    make face! [type: 'base offset: 8x0 size: 1x1 rate: 4 actors: object [\n"
        "        on-time: func [face event] [print \"closing second\" unview]]]\n"
        "]]\n"
        "first: make face! [type: 'window size: 10x1 pane: reduce [\n"
        "    make face! [type: 'button offset: 0x0 size: 6x1 text: \"first\" flags: 'focusable\n"
        "        actors: object [on-click: func [face event] [\n"
        "            print \"opening\" print [\"nested:\" view second] print \"back\"]]]\n"
        "]]\n"
        "view first\n"
        "print [\"done\" length? system/view/screens/1/pane]\n");
    ASSERT_TRUE(s.wait_for("first")) << s.screen();
    ASSERT_TRUE(s.wait_until([&] { return s.reading_keys(); })) << s.screen();
    s.type(" ");
    ASSERT_TRUE(s.wait_for("second")) << s.screen();
    ASSERT_TRUE(s.wait_for("back")) << s.screen();
    // The first window drawn again under the lines, taking keys: Space
    // opens the second once more.
    ASSERT_TRUE(s.wait_until([&] {
        int r = s.cursor_row();
        for (int i = 0; i <= r + 1 && i < 24; i++)
            if (s.row(i) == "back" && s.row(i + 1).find("first") != std::string::npos) return true;
        return false;
    })) << s.screen();
    s.type(" ");
    ASSERT_TRUE(s.wait_until([&] {
        std::string screen = s.screen();
        return screen.find("back") != screen.rfind("back");
    })) << s.screen();
    s.type(ESC);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    EXPECT_TRUE(s.wait_for("done 0")) << s.screen();
    EXPECT_NE(s.screen().find("nested: "), std::string::npos) << s.screen();
}

// Every event type the terminal produces, driven by typed keys and SGR
// mouse reports: the actors note each (face, type and what matters of it)
// once, and the notes are printed after the window closes.
const char* const EVENT_SCRIPT = R"(
notes: copy []
note: func [face event /local line] [
    line: rejoin [face/extra ": " event/type]
    switch event/type [
        over [if event/away? [append line " away"] if event/down? [append line " down"]]
        wheel [append line reduce [" " event/picked]]
        key key-down [append line reduce [" " mold event/key]]
        resize [append line reduce [" " event/offset]]
    ]
    unless find notes line [append notes line]
    none
]
noting: object [
    on-down: on-up: on-mid-down: on-mid-up: on-alt-down: on-alt-up: on-click: on-dbl-click:
    on-over: on-wheel: on-key-down: on-key: on-focus: on-unfocus: on-select: on-change:
    on-enter: on-time: func [face event] [note face event]
]
system/view/platform/mouse-event?: true
view make face! [
    type: 'window size: 30x6 flags: 'fullscreen extra: 'window
    actors: object [on-resize: func [face event] [note face event]]
    pane: reduce [
        make face! [type: 'base offset: 0x0 size: 10x3 flags: 'all-over extra: 'pad actors: noting]
        make face! [type: 'field offset: 0x4 size: 10x1 text: "" flags: 'focusable extra: 'field actors: noting]
        make face! [type: 'text-list offset: 12x0 size: 8x3 data: ["a" "b" "c"] flags: 'focusable
            extra: 'list actors: noting]
        make face! [type: 'base offset: 29x5 size: 1x1 rate: 20 extra: 'tick actors: make noting [
            on-time: func [face event] [note face event face/rate: none]]]
    ]
]
foreach line notes [print line]
print "notes end"
)";

// What the terminal never produces: no fourth mouse button, no key
// releases, no input method, no touch gestures, no menus, no window
// manager (close, move, resize by hand, minimise ...), no scroll bars, no
// drawing notices. Dispatch of these is tested with made events.
const char* const NEVER_PRODUCED[] = {
    "aux-down", "aux-up", "key-up", "ime", "zoom", "pan", "rotate", "two-tap", "press-tap", "menu",
    "close", "move", "moving", "resizing", "drawing", "scroll", "minimize", "maximize", "restore"};

TEST(ViewWindowsPty, EveryEventTypeTheTerminalProducesReachesItsActor) {
    Session s = run_script(EVENT_SCRIPT);
    ASSERT_TRUE(s.wait_until([&] { return s.alternate_screen() && s.reading_keys() && s.mouse_mode() == 3; }))
        << s.screen();
    ASSERT_TRUE(s.wait_for("a")) << s.screen();
    // The pointer over the pad; a click, a quick second one; the middle
    // and right buttons; a drag inside it; the wheel; then away.
    s.mouse_move(2, 1);
    s.mouse_press(2, 1);
    s.mouse_release(2, 1);
    s.mouse_press(2, 1);
    s.mouse_release(2, 1);
    s.mouse_press(2, 1, 1);
    s.mouse_release(2, 1, 1);
    s.mouse_press(2, 1, 2);
    s.mouse_release(2, 1, 2);
    s.mouse_press(3, 1);
    s.mouse_move(4, 1, 0);
    s.mouse_release(4, 1);
    s.mouse_wheel(4, 1, 1);
    s.mouse_wheel(4, 1, -1);
    s.mouse_move(25, 2);
    // Keys: typed into the field (focused first), Tab to the list, Down
    // in it, back-tab to the field, Enter there.
    s.type("x");
    s.type(TAB);
    s.type("\x1b[B");
    s.type(BACK_TAB);
    s.type(ENTER);
    // The resize is taken in the turn the signal wakes, before Esc.
    s.resize(70, 20);
    EXPECT_TRUE(s.wait_sleeps(2));
    s.type(ESC);
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_TRUE(s.mode_restored());
    const std::string& out = s.written();
    ASSERT_NE(out.find("notes end"), std::string::npos) << out;
    const std::string notes = out.substr(out.find("\x1b[?1049l"));
    for (const char* expected :
         {"pad: over\r\n", "pad: down\r\n", "pad: up\r\n", "pad: click\r\n", "pad: dbl-click\r\n",
          "pad: mid-down\r\n", "pad: mid-up\r\n", "pad: alt-down\r\n", "pad: alt-up\r\n", "pad: over down\r\n",
          "pad: wheel 1.0\r\n", "pad: wheel -1.0\r\n", "pad: over away\r\n", "field: key-down #\"x\"\r\n",
          "field: key #\"x\"\r\n", "field: unfocus\r\n", "list: focus\r\n", "list: select\r\n",
          "list: change\r\n", "field: focus\r\n", "field: enter\r\n", "tick: time\r\n", "window: resize 70x20\r\n"})
        EXPECT_NE(notes.find(expected), std::string::npos) << expected << "\n" << notes;
    for (const char* type : NEVER_PRODUCED)
        EXPECT_EQ(notes.find(std::string(": ") + type + "\r\n"), std::string::npos) << type;
}

}  // namespace test_view_windows_pty
