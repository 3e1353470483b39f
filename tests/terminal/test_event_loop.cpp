// The event loop over a fake terminal and clock, with real faces and the
// real `awake`: clicks and double clicks, capture, hover and all-over, the
// wheel, keys and focus, timers and the frame's time, size changes, and
// actors that close windows, destroy their parents, remove their timers or
// run loops of their own in the middle of a delivery.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/platform.h"
#include "tests/terminal/loop_env.h"

namespace loop_tests {

// ---- Buttons ------------------------------------------------------------------------------

TEST_F(Loop, QuickReleasesGiveAClickThenADoubleClickThenAClickAgain) {
    eval("a: face-of 'a 'base [offset: 2x1 size: 5x1]");
    eval("w: open-window 'win 20x5 reduce [a]");
    at(0, move_to(3, 1));
    at(10, press(3, 1));
    at(20, release(3, 1));
    at(300, press(3, 1));  // within 15 turns of the first release
    at(310, release(3, 1));
    at(330, press(3, 1));  // a third quick one
    at(340, release(3, 1));
    at(1500, press(3, 1));
    at(1510, release(3, 1));
    at(2400, press(3, 1));  // long after the one before
    at(2410, release(3, 1));
    run_until(3000);
    EXPECT_EQ(log("a "), (Log{"a over 1x0", "a down 1x0", "a up 1x0", "a click 1x0", "a down 1x0", "a up 1x0",
                             "a click 1x0", "a dbl-click 1x0", "a down 1x0", "a up 1x0", "a click 1x0",
                             "a down 1x0", "a up 1x0", "a click 1x0", "a down 1x0", "a up 1x0",
                             "a click 1x0"}));
    // The window under it got the press and the release, and the clicks too.
    EXPECT_EQ(log("win click").size(), 5u);
    EXPECT_EQ(log("win dbl-click").size(), 1u);
}

TEST_F(Loop, APointerMovingBetweenTwoClicksDoesNotHastenTheClickClock) {
    eval("a: face-of 'a 'base [offset: 2x1 size: 5x1]");
    eval("w: open-window 'win 20x5 reduce [a]");
    at(0, move_to(3, 1));
    at(10, press(3, 1));
    at(20, release(3, 1));
    // Motion every 4 ms: a turn each, cut short by the report.
    for (int t = 24; t < 400; t += 4) at(t, move_to(3 + (t / 4) % 2, 1));
    at(400, press(3, 1));
    at(410, release(3, 1));
    run_until(600);
    EXPECT_EQ(log("a dbl-click").size(), 1u);
}

// A click read in the turn after one that worked long (an `over` actor
// working 700 ms): the second click, 60 ms after the first was read, is a
// double one. The long turn's time came before the first click and is not
// the user's pause between the two.
TEST_F(Loop, ALongTurnBeforeTheFirstClickDoesNotCloseTheDoubleClickWindow) {
    eval("a: face-of 'a 'base [offset: 2x1 size: 5x1]");
    eval("w: open-window 'win 20x5 reduce [a]");
    eval("append answers reduce [\"a over\" [test-work 700 'continue]]");
    at(0, move_to(3, 1));
    at(10, press(3, 1));
    at(20, release(3, 1));
    at(750, press(3, 1));
    at(760, release(3, 1));
    run_until(2000);
    EXPECT_EQ(log("a click").size(), 2u);
    EXPECT_EQ(log("a dbl-click").size(), 1u);
}

TEST_F(Loop, TheMiddleAndRightButtonsGiveTheirOwnEventsAndNoClick) {
    eval("a: face-of 'a 'base [offset: 2x1 size: 5x1]");
    eval("w: open-window 'win 20x5 reduce [a]");
    at(0, move_to(3, 1));
    at(10, mouse(2, 3, 1));
    at(20, mouse(2, 3, 1, true));
    at(30, mouse(1, 4, 1));
    at(40, mouse(1, 4, 1, true));
    at(50, mouse(2, 3, 1));
    at(60, mouse(2, 3, 1, true));
    run_until(200);
    EXPECT_EQ(log("a "), (Log{"a over 1x0", "a alt-down 1x0", "a alt-up 1x0", "a mid-down 2x0", "a mid-up 2x0",
                             "a alt-down 1x0", "a alt-up 1x0"}));
}

TEST_F(Loop, APressReleasedOverAnotherWidgetGivesThePressedOneItsUpAndNoClick) {
    eval("a: face-of 'a 'base [offset: 2x1 size: 5x1]");
    eval("b: face-of 'b 'base [offset: 10x1 size: 5x1]");
    eval("w: open-window 'win 20x5 reduce [a b]");
    at(0, move_to(3, 1));
    at(10, press(3, 1));
    at(20, drag_to(11, 1));
    at(30, release(11, 1));
    run_until(200);
    // Its up in its own coordinates: 11x1 less its offset 2x1.
    EXPECT_EQ(log("a "), (Log{"a over 1x0", "a down 1x0", "a over 1x0 away down", "a up 9x0"}));
    EXPECT_EQ(log("b "), (Log{"b over 1x0 down", "b up 1x0"}));
}

TEST_F(Loop, AClickOnAFocusableWidgetMovesTheFocus) {
    eval("f: face-of 'f 'field [offset: 0x0 size: 5x1 flags: [focusable]]");
    eval("g: face-of 'g 'field [offset: 0x2 size: 5x1 flags: [focusable]]");
    eval("w: open-window 'win 20x5 reduce [f g]");
    eval("clear log");
    at(0, move_to(1, 2));
    at(10, press(1, 2));
    at(20, release(1, 2));
    run_until(100);
    EXPECT_EQ(log("f "), (Log{"f unfocus"}));
    const Log all = log();
    const auto unfocus = std::find(all.begin(), all.end(), "f unfocus");
    const auto focus = std::find(all.begin(), all.end(), "g focus");
    ASSERT_NE(unfocus, all.end());
    ASSERT_NE(focus, all.end());
    EXPECT_LT(unfocus, focus);
    // After the click.
    EXPECT_LT(std::find(all.begin(), all.end(), "g click 1x0"), unfocus);
}

// ---- The pointer --------------------------------------------------------------------------

TEST_F(Loop, MovesGiveOverEnteringAndLeavingAndAllOverToTheParents) {
    eval("c1: face-of 'c1 'base [offset: 1x0 size: 3x1 flags: [all-over]]");
    eval("c2: face-of 'c2 'base [offset: 5x0 size: 3x1]");
    eval("p: face-of 'p 'panel [offset: 0x1 size: 10x2 flags: 'all-over]");
    eval("p/pane: reduce [c1 c2]");
    eval("w: open-window 'win 20x5 reduce [p]");
    eval("append answers reduce [\"c1 over\" 'done]");
    at(0, move_to(6, 1));   // first move: the whole path
    at(10, move_to(7, 1));  // within c2
    at(20, move_to(2, 1));  // into c1, which takes its all-over `over`
    at(30, move_to(2, 2));  // out of c1 into p
    at(40, press(6, 2));    // on p itself
    at(50, drag_to(6, 1));  // into c2 with the button held
    run_until(200);
    EXPECT_EQ(log(), (Log{
                         "win over 6x1", "p over 6x0", "c2 over 1x0", "p over 6x0",
                         "p over 7x0",
                         "c2 over 2x0 away", "c1 over 1x0", "c1 over 1x0",
                         "c1 over 1x0 away", "p over 2x1",
                         "p down 6x1", "win down 6x2",
                         "c2 over 1x0 down", "p over 6x0 down",
                     }));
}

// The pressed all-over widget the pointer left still hears the moves, in
// its own coordinates and as whole cells (a pair, formed 9x1), as every
// pointer event does.
TEST_F(Loop, ACapturedAllOverWidgetThePointerLeftHearsTheMovesInItsOwnCells) {
    eval("a: face-of 'a 'base [offset: 2x1 size: 5x1 flags: [all-over]]");
    eval("w: open-window 'win 20x5 reduce [a]");
    at(0, move_to(3, 1));
    at(10, press(3, 1));
    at(20, drag_to(11, 2));
    at(30, drag_to(12, 3));
    at(40, release(12, 3));
    run_until(200);
    EXPECT_EQ(log("a "), (Log{"a over 1x0", "a over 1x0", "a down 1x0", "a over 1x0 away down", "a over 9x1 down",
                             "a over 10x2 down", "a up 10x2"}));
}

TEST_F(Loop, APointerLeavingForAWidgetOfAnotherBranchLeavesAndEnters) {
    eval("c: face-of 'c 'base [offset: 1x0 size: 3x1]");
    eval("p: face-of 'p 'panel [offset: 0x1 size: 5x2]");
    eval("p/pane: reduce [c]");
    eval("q: face-of 'q 'base [offset: 10x1 size: 5x2]");
    eval("w: open-window 'win 20x5 reduce [p q]");
    at(0, move_to(2, 1));   // onto c, inside p
    at(10, move_to(11, 1)); // straight onto q
    at(20, move_to(2, 1));  // and back onto c
    run_until(100);
    EXPECT_EQ(log(), (Log{"win over 2x1", "p over 2x0", "c over 1x0", "c over 1x0 away", "q over 1x0",
                          "q over 1x0 away", "c over 1x0"}));
}

TEST_F(Loop, TheWheelGoesToTheDeepestWidgetFirst) {
    eval("a: face-of 'a 'base [offset: 2x1 size: 5x1]");
    eval("w: open-window 'win 20x5 reduce [a]");
    eval("append answers reduce [\"a wheel\" 'done]");
    at(0, mouse(64, 3, 1));
    at(10, mouse(65, 3, 1));
    at(20, mouse(65, 10, 3));
    run_until(100);
    EXPECT_EQ(log(), (Log{"a wheel 1.0", "a wheel -1.0", "win wheel -1.0"}));
}

// ---- Keys ---------------------------------------------------------------------------------

TEST_F(Loop, KeysGoToTheFocusedWidgetAsKeyDownThenKeyThenItsOwnEditing) {
    eval("f: face-of 'f 'field [offset: 0x0 size: 8x1 flags: [focusable] text: copy \"\"]");
    eval("w: open-window 'win 20x5 reduce [f]");
    eval("clear log");
    at(0, "a");
    at(40, "\x1b[Z");  // back-tab
    at(80, "\x1b[D");  // left arrow
    run_until(200);
    EXPECT_EQ(eval("f/text"), "\"a\"");
    // Tab itself is the tab event function's: its key-down is taken there.
    EXPECT_EQ(log(), (Log{"f key-down #\"a\"", "f key #\"a\"", "f key #\"^-\" shift", "f key-down left",
                          "f key left"}));
}

TEST_F(Loop, AKeyDownHandledWithDoneKeepsTheKeyFromTheFieldsEditing) {
    eval("f: face-of 'f 'field [offset: 0x0 size: 8x1 flags: [focusable] text: copy \"\"]");
    eval("w: open-window 'win 20x5 reduce [f]");
    eval("clear log");
    eval("append answers reduce [\"f key-down\" 'done]");
    at(0, "x");
    run_until(100);
    EXPECT_EQ(log(), (Log{"f key-down #\"x\""}));
    EXPECT_EQ(eval("f/text"), "\"\"");
}

// ---- Timers and the frame -----------------------------------------------------------------

TEST_F(Loop, RatesGiveTheirPeriodsAndBadOnesRaise) {
    eval("t3: face-of 't3 'base [size: 1x1 rate: 3]");
    eval("th: face-of 'th 'base [offset: 0x1 size: 1x1 rate: 0:0:0.5]");
    eval("w: open-window 'win 20x5 reduce [t3 th]");
    run_until(1000);
    // 33 ms turns: each fires at the first turn that reaches its period
    // (333 and 500 ms); the last turn ticks at 1023.
    EXPECT_EQ(log("t3 "), (Log{"t3 time @363", "t3 time @726"}));
    EXPECT_EQ(log("th "), (Log{"th time @528"}));
    for (const char* rate : {"0", "-1", "\"x\"", "0:0:0", "-0:0:1", "1.5"})
        EXPECT_EQ(test::eval_error(std::string("realise face-of 'x 'base [rate: ") + rate + "] none"),
                  "script/invalid-facet-type")
            << rate;
    EXPECT_EQ(eval("e: try [realise face-of 'x 'base [rate: 0:0:0] none] reduce [e/id e/arg1]"),
              "[invalid-facet-type 0:00:00]");
    EXPECT_EQ(gui::loop::timer_count(), 0);
}

TEST_F(Loop, ATurnThatWorkedLongerThanAFrameAdvancesTimersByItsTime) {
    // Period 100: a 33 ms turn at a time, unless the actor works.
    eval("t: face-of 't 'base [size: 1x1 rate: 10]");
    eval("w: open-window 'win 20x5 reduce [t]");
    eval("append answers reduce [\"t time\" [test-work 50 'continue]]");
    run_until(260);
    // Fired at 132, worked until 182: that turn's 50 ms count, no wait.
    EXPECT_EQ(log(), (Log{"t time @132", "t time @248"}));
    EXPECT_EQ(g_term.waits, (std::vector<int>{33, 33, 33, 33, 33, 33}));
}

TEST_F(Loop, ATurnThatWorkedLessThanAFrameWaitsTheRestAndCountsAFrame) {
    eval("t: face-of 't 'base [size: 1x1 rate: 10]");
    eval("w: open-window 'win 20x5 reduce [t]");
    eval("append answers reduce [\"t time\" [test-work 10 'continue]]");
    run_until(270);
    EXPECT_EQ(log(), (Log{"t time @132", "t time @264"}));
    EXPECT_EQ(g_term.waits, (std::vector<int>{33, 33, 33, 33, 23, 33, 33, 33, 23}));
}

TEST_F(Loop, TurnsCutShortByInputAdvanceTimersByTheTimeThatPassed) {
    eval("t: face-of 't 'base [size: 1x1 rate: 10]");
    eval("w: open-window 'win 20x5 reduce [t]");
    for (int time = 5; time <= 400; time += 5) at(time, move_to(10 + (time / 5) % 2, 3));
    run_until(400);
    EXPECT_EQ(log("t "), (Log{"t time @100", "t time @200", "t time @300", "t time @400"}));
}

TEST_F(Loop, RateNoneStopsTheTimeEvents) {
    eval("t: face-of 't 'base [size: 1x1 rate: 20]");
    eval("w: open-window 'win 20x5 reduce [t]");
    eval("append answers reduce [\"t time\" [if 2 = count-log \"t time\" [t/rate: none] 'continue]]");
    run_until(500);
    EXPECT_EQ(log("t "), (Log{"t time @66", "t time @132"}));
}

// ---- The loop -----------------------------------------------------------------------------

TEST_F(Loop, ProcessEventsWithoutInputPollsOnceAndDrawsNothing) {
    eval("a: face-of 'a 'base [size: 5x1 rate: 100]");
    eval("w: open-window 'win 20x5 reduce [a]");
    EXPECT_FALSE(gui::loop::process_events());  // not in GUI mode
    EXPECT_EQ(g_term.reads, 0);
    tty::enter_gui_mode(true);
    eval("clear log");
    g_term.written.clear();
    screen::request_redraw();
    EXPECT_FALSE(gui::loop::process_events());
    EXPECT_EQ(g_term.reads, 1);
    EXPECT_EQ(g_term.written, "");
    EXPECT_TRUE(screen::state().redraw_requested);
    EXPECT_TRUE(g_term.waits.empty());
    EXPECT_EQ(log(), Log{});
    // With input: one turn, no wait, the frame drawn.
    g_term.now = 50;
    at(50, "a");
    EXPECT_TRUE(gui::loop::process_events());
    EXPECT_TRUE(g_term.waits.empty());
    EXPECT_NE(g_term.written, "");
    EXPECT_EQ(log("win key "), (Log{"win key #\"a\""}));
}

TEST_F(Loop, ASizeChangeSendsResizeToEveryWindow) {
    static std::vector<std::pair<int32_t, int32_t>> screen_sizes;
    screen_sizes.clear();
    gui::loop::g_screen_size = [](int32_t c, int32_t r) { screen_sizes.push_back({c, r}); };
    routine::register_code("test-resize", [](const routine::MachineValue*) {
        g_term.columns = 100;
        g_term.rows = 30;
        ::raise(SIGWINCH);
        return routine::MachineValue{.integer = 0};
    }, routine::RESULT_INTEGER, false);
    eval("test-resize: _boot-routine [] [test-resize]");
    eval("w: open-window 'win 20x5 []");
    eval("w2: open-window 'win2 10x5 []");
    eval("append answers reduce [\"win2 key-down\" [test-resize 'continue]]");
    at(10, "k");
    run_until(100);
    // Entering read the size, which was no change to tell the windows of.
    EXPECT_EQ(log("win"), (Log{"win2 key-down #\"k\"", "win2 key #\"k\"", "win resize 100x30",
                               "win2 resize 100x30"}));
    EXPECT_EQ(screen_sizes, (std::vector<std::pair<int32_t, int32_t>>{{80, 24}, {100, 30}}));
    gui::loop::g_screen_size = nullptr;
}

TEST_F(Loop, TheOuterLoopEntersGuiModeAndLeavesNoWindowBehind) {
    eval("system/view/platform: make system/view/platform [mouse-event?: true]");
    eval("a: face-of 'a 'base [size: 5x1 rate: 10]");
    eval("w: open-window 'win 20x5 reduce [a]");
    run_until(50);
    const std::string& out = g_term.written;
    // Full-screen on the alternate screen, the mouse reported while it runs.
    const size_t alternate = out.find("\x1b[?1049h"), mouse = out.find("\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h");
    ASSERT_NE(alternate, std::string::npos);
    ASSERT_NE(mouse, std::string::npos);
    const size_t mouse_off = out.find("\x1b[?1000l", mouse), alternate_off = out.find("\x1b[?1049l", alternate);
    EXPECT_NE(mouse_off, std::string::npos);
    EXPECT_NE(alternate_off, std::string::npos);
    EXPECT_FALSE(tty::active());
    EXPECT_EQ(gui::backend().loop_level, 0);
    EXPECT_TRUE(gui::backend().windows.empty());
    EXPECT_EQ(gui::live_widgets(), 0);
    EXPECT_EQ(gui::loop::timer_count(), 0);
    EXPECT_EQ(eval("reduce [w/state a/state]"), "[none none]");
    // Without the field the mouse stays off.
    g_term.written.clear();
    eval("system/view/platform/mouse-event?: false");
    eval("w: open-window 'win 20x5 []");
    run_until(50);
    EXPECT_EQ(g_term.written.find("\x1b[?1000h"), std::string::npos);
}

TEST_F(Loop, GetFlagsReadsWordsAndBlocks) {
    test::expect_results({
        {"gui/get-flags 'all-over", "1"},
        {"gui/get-flags 'focusable", "2"},
        {"gui/get-flags 'tri-state", "131072"},
        {"gui/get-flags 'scrollable", "262144"},
        {"gui/get-flags 'password", "524288"},
        {"gui/get-flags 'no-sync", "1048576"},
        {"gui/get-flags 'fullscreen", "2097152"},
        {"gui/get-flags 'popup", "16777216"},
        {"gui/get-flags 'modal", "33554432"},
        {"gui/get-flags 'resize", "67108864"},
        {"gui/get-flags 'no-buttons", "134217728"},
        {"gui/get-flags 'no-max", "268435456"},
        {"gui/get-flags 'no-min", "536870912"},
        {"gui/get-flags 'no-title", "1073741824"},
        {"gui/get-flags 'no-border", "-2147483648"},
        {"gui/get-flags [all-over focusable]", "3"},
        {"gui/get-flags [modal popup no-border]", "-2097152000"},
        {"gui/get-flags []", "0"},
        {"gui/get-flags \"all-over\"", "0"},
        {"gui/get-flags none", "0"},
        {"gui/get-flags 'blink", "error script/invalid-arg"},
        {"gui/get-flags [all-over blink]", "error script/invalid-arg"},
    });
    EXPECT_EQ(eval("e: try [gui/get-flags [all-over blink]] e/arg1"), "[all-over blink]");
}

namespace {
void record_output(void* context, const char* bytes, size_t n) { static_cast<std::string*>(context)->append(bytes, n); }
std::string g_loop_printed;
}  // namespace

TEST_F(Loop, AnErrorEscapingATurnIsPrintedBetweenThePrintHooksAndEndsTheLoop) {
    eval("k: face-of 'k 'check [size: 8x1 flags: [focusable] text: \"news\"]");
    eval("w: open-window 'win 20x5 reduce [k]");
    eval("clear log");
    eval("TUI-helpers/make-checkbox-ui: func [face] [1 / 0]");
    at(0, " ");
    at(100, "x");  // never delivered
    g_loop_printed.clear();
    platform::set_output_sink(record_output, &g_loop_printed);
    platform::set_gui_print_hooks([] { g_loop_printed += "<"; }, [] { g_loop_printed += ">"; });
    run_until(1000);
    platform::reset_output_sink();
    screen::init();  // the screen's own hooks again
    EXPECT_EQ(log(), (Log{"k key-down #\" \"", "k key #\" \""}));
    EXPECT_EQ(g_loop_printed.rfind("<*** Math Error", 0), 0u) << g_loop_printed;
    EXPECT_EQ(g_loop_printed.back(), '>') << g_loop_printed;
    EXPECT_EQ(gui::backend().loop_level, 0);
}

// What a key changed is on the screen before the loop waits again: the
// program that waits for the frame is not kept a turn behind.
TEST_F(Loop, AKeysChangeIsDrawnInTheTurnItCameIn) {
    eval("f: face-of 'f 'field [size: 8x1 flags: [focusable] text: copy \"\"]");
    eval("w: open-window 'win 20x5 reduce [f]");
    at(50, "q");
    at(150, "r");
    run_until(300);
    EXPECT_EQ(eval("f/text"), "\"qr\"");
    for (const auto& [key, time] : {std::pair{'q', 50}, std::pair{'r', 150}}) {
        const auto next = std::find_if(g_term.written_at_wait.begin(), g_term.written_at_wait.end(),
                                       [&](const auto& w) { return w.first >= time; });
        ASSERT_NE(next, g_term.written_at_wait.end()) << key;
        const std::string before = g_term.written.substr(0, next->second);
        const size_t frame = before.rfind("\x1b[H");
        ASSERT_NE(frame, std::string::npos) << key;
        EXPECT_NE(before.find(key, frame), std::string::npos) << key << " not in the frame before the wait at " << next->first;
    }
}

// ---- Re-entrancy --------------------------------------------------------------------------

TEST_F(Loop, EscapeClosingEveryWindowEndsTheDeliveryAndTheLoop) {
    eval("f: face-of 'f 'field [size: 8x1 flags: [focusable] text: copy \"\"]");
    eval("w: open-window 'win 20x5 reduce [f]");
    eval("clear log");
    at(0, "\x1b");
    at(100, "z");  // never read: the loop has ended
    run_until(1000);
    EXPECT_EQ(log(), (Log{"f key-down #\"^[\""}));
    EXPECT_TRUE(gui::backend().windows.empty());
    EXPECT_EQ(gui::backend().loop_level, 0);
    EXPECT_EQ(eval("f/state"), "none");
}

TEST_F(Loop, ASpaceWhoseClickClosesTheWindow) {
    eval("b: face-of 'b 'button [size: 8x1 flags: [focusable] text: \"OK\"]");
    eval("w: open-window 'win 20x5 reduce [b]");
    eval("clear log");
    eval("append answers reduce [\"b click\" [unview 'continue]]");
    at(0, " ");
    run_until(1000);
    EXPECT_EQ(log("b "), (Log{"b key-down #\" \"", "b key #\" \"", "b click 0x0"}));
    EXPECT_TRUE(gui::backend().windows.empty());
}

TEST_F(Loop, AnActorDestroyingItsParentsDuringAButtonEvent) {
    eval("c: face-of 'c 'base [offset: 1x1 size: 3x1]");
    eval("p: face-of 'p 'panel [offset: 2x1 size: 8x3]");
    eval("p/pane: reduce [c]");
    eval("w: open-window 'win 20x5 reduce [p]");
    eval("append answers reduce [\"c down\" [gui/destroy-view p false 'continue]]");
    at(0, move_to(4, 2));
    at(10, press(4, 2));
    at(20, move_to(5, 2));
    at(30, release(5, 2));
    run_until(200);
    EXPECT_EQ(log("c "), (Log{"c over 1x0", "c down 1x0"}));
    EXPECT_EQ(log("p "), (Log{"p over 2x1"}));
    EXPECT_EQ(log("win down"), (Log{"win down 4x2"}));
    EXPECT_EQ(eval("reduce [p/state c/state]"), "[none none]");
}

TEST_F(Loop, ATimerRemovingItselfOrItsFaceDuringATick) {
    eval("a: face-of 'a 'base [size: 1x1 rate: 30]");
    eval("b: face-of 'b 'base [offset: 0x1 size: 1x1 rate: 30]");
    eval("c: face-of 'c 'base [offset: 0x2 size: 1x1 rate: 30]");
    eval("d: face-of 'd 'base [offset: 0x3 size: 1x1 rate: 30]");
    eval("w: open-window 'win 20x5 reduce [a b c d]");
    // d's timer, made anew by its actor, starts at the next tick.
    eval("append answers reduce [\"a time\" [a/rate: none 'continue] \"b time\" [gui/destroy-view b false 'continue]"
         "\"d time\" [d/rate: either d/rate = 30 [31] [30] 'continue]]");
    run_until(200);
    EXPECT_EQ(log("a ").size(), 1u);
    EXPECT_EQ(log("b ").size(), 1u);
    EXPECT_EQ(log("c ").size(), 7u);
    EXPECT_EQ(log("d ").size(), 7u);
    EXPECT_EQ(gui::loop::timer_count(), 0);  // the loop's end took c's
}

TEST_F(Loop, ASecondWindowsNestedLoopClosedByALaterActor) {
    eval("a: face-of 'a 'button [size: 4x1 flags: [focusable] text: \"go\"]");
    eval("w: open-window 'win 20x5 reduce [a]");
    eval("d: face-of 'd 'button [size: 4x1 flags: [focusable] text: \"end\"]");
    eval("append answers reduce ["
         "\"a click\" [open-window 'win2 10x3 reduce [d] append log \"nested|\" gui/do-events no"
         "             append log \"back|\" 'continue]"
         "\"d click\" [close-window last windows 'continue]]");
    at(0, " ");    // a: opens the second window and waits for it
    at(100, " ");  // d: closes it
    at(200, "x");  // a again, in the first window
    run_until(400);
    const Log all = log();
    const Log expected_order = {"a click 0x0", "nested", "d click 0x0", "back", "a key-down #\"x\""};
    auto at_of = [&](const std::string& e) { return std::find(all.begin(), all.end(), e) - all.begin(); };
    for (size_t i = 0; i + 1 < expected_order.size(); i++)
        EXPECT_LT(at_of(expected_order[i]), at_of(expected_order[i + 1])) << expected_order[i];
    EXPECT_LT(at_of(expected_order.back()), std::ptrdiff_t(all.size()));
    EXPECT_EQ(gui::backend().loop_level, 0);
}

TEST_F(Loop, AWaitInsideAnActorRunsATurnInWhichATimerFires) {
    eval("t: face-of 't 'base [size: 1x1 rate: 5]");
    eval("u: face-of 'u 'base [offset: 0x1 size: 1x1 rate: 5]");
    eval("f: face-of 'f 'field [offset: 0x2 size: 8x1 flags: [focusable] text: copy \"\"]");
    eval("w: open-window 'win 20x5 reduce [t u f]");
    eval("clear log");
    // The key's actor and t's own actor work 300 ms and wait, with input
    // come meanwhile: a turn in the wait, where the timers fire, t not into
    // its own actor.
    eval("append answers reduce ["
         "\"f key-down\" [test-work 300 wait 0.2 'continue]"
         "\"t time\" [if 1 = count-log \"t time\" [test-work 300 wait 0.2] 'continue]]");
    at(10, "k");
    at(20, move_to(15, 4));
    at(330, move_to(16, 4));
    run_until(900);
    // In the key's wait, t fires, and in t's own wait u alone (with the
    // move that came); then u's own turn of the first wait; then the key.
    EXPECT_EQ(log(), (Log{"f key-down #\"k\"", "t time @310", "u time @610", "win over 15x4", "u time @610",
                          "f key #\"k\"", "t time @841", "u time @841"}));
}

// ---- Headless -----------------------------------------------------------------------------

long voluntary_switches() {
    rusage used{};
    getrusage(RUSAGE_THREAD, &used);
    return used.ru_nvcsw;
}

double seconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST_F(Loop, WithoutATerminalTheLoopSleepsItsFramesAndTimersKeepTheirRate) {
    const int saved = ::dup(0);
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(saved, 0);
    ASSERT_GE(null, 0);
    ::dup2(null, 0);
    ::close(null);
    tty::set_device(nullptr);
    // The wall clock starts before the timer is armed: the firings are due
    // from then, and making the window can take long under the collector's
    // stress.
    const double wall = seconds(CLOCK_MONOTONIC);
    eval("n: 0 t: face-of 't 'base [size: 1x1 rate: 10]");
    eval("w: open-window 'win 20x5 reduce [t]");
    eval("append answers reduce [\"t time\" [n: n + 1 print [\"tick\" n] if n = 3 [gui/post-quit-msg] 'continue]]");
    std::string printed;
    platform::set_output_sink(record_output, &printed);
    const long slept = voluntary_switches();
    gui::loop::do_events(false);
    const double wall_used = seconds(CLOCK_MONOTONIC) - wall;
    const long sleeps = voluntary_switches() - slept;
    platform::reset_output_sink();
    ::dup2(saved, 0);
    ::close(saved);
    // What the actors print, and nothing else.
    EXPECT_EQ(printed, "tick 1\ntick 2\ntick 3\n");
    EXPECT_EQ(eval("n"), "3");
    EXPECT_FALSE(tty::active());
    EXPECT_EQ(gui::backend().loop_level, 0);
    // Four 33 ms frames a firing, slept: timers never fire early, whatever
    // the load. Above, only a loop stuck far past its last firing is caught;
    // how fast it goes is the benches' business.
    EXPECT_GE(wall_used, 0.39);
    EXPECT_LT(wall_used, 20.0);
    // A loop that polled instead of sleeping would never block: it would give
    // up the processor only when the scheduler took it (counted as
    // involuntary). A sleeping loop blocks once a frame, about three frames a
    // firing; the count does not depend on the machine's load as CPU time does.
    // (Under the collector's stress a turn can outlast its frame: nothing is
    // left to sleep.)
    if (!std::getenv("ZEL_GC_STRESS")) {
        EXPECT_GE(sleeps, 6) << sleeps;
    }
}

}  // namespace loop_tests
