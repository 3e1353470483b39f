// What the event loop's tests share: a fake terminal whose input arrives at
// given times of a fake clock (a wait ends early when input comes during
// it), faces of widget_faces.h with actors that record what they receive,
// stand-ins for the View API's windows (`open-window`, `unview`), and the
// fixture that puts them in place with the real loop and the real `awake`.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "interpreter/routine.h"
#include "scalars/integer.h"
#include "terminal/event_loop.h"
#include "terminal/screen.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "tests/support/blocks.h"
#include "tests/support/eval_env.h"
#include "tests/support/gui_env.h"
#include "tests/support/widget_faces.h"

namespace loop_tests {

using namespace zel;

// ---- The fake terminal and clock ---------------------------------------------------------

struct Arrival {
    int64_t at;
    std::string bytes;
};

struct FakeTerminal {
    int64_t now = 0;
    std::deque<Arrival> arrivals;  // in time order
    std::vector<int> waits;        // what the loop asked to wait
    std::string written;
    // When each wait began, and how much had been written by then.
    std::vector<std::pair<int64_t, size_t>> written_at_wait;
    int reads = 0;
    int32_t columns = 80, rows = 24;
    // When the clock has passed this, the next read ends the running loop.
    int64_t stop_at = -1;
};
inline FakeTerminal g_term;

inline const tty::Device FAKE_DEVICE = {
    [] { return true; },
    [] { return true; },
    [] {},
    [](int32_t& c, int32_t& r) {
        c = g_term.columns;
        r = g_term.rows;
        return true;
    },
    [](const char* bytes, size_t n) { g_term.written.append(bytes, n); },
    [](uint8_t* bytes, size_t room) {
        g_term.reads++;
        if (g_term.stop_at >= 0 && g_term.now >= g_term.stop_at) {
            g_term.stop_at = -1;
            gui::loop::post_quit();
        }
        size_t n = 0;
        while (!g_term.arrivals.empty() && g_term.arrivals.front().at <= g_term.now) {
            const std::string& b = g_term.arrivals.front().bytes;
            if (n + b.size() > room) break;
            b.copy(reinterpret_cast<char*>(bytes) + n, b.size());
            n += b.size();
            g_term.arrivals.pop_front();
        }
        return n;
    },
    [](int ms) {
        g_term.waits.push_back(ms);
        g_term.written_at_wait.push_back({g_term.now, g_term.written.size()});
        const int64_t until = g_term.now + ms;
        if (!g_term.arrivals.empty() && g_term.arrivals.front().at <= until)
            g_term.now = std::max(g_term.now, g_term.arrivals.front().at);
        else
            g_term.now = until;
    },
    [] { return g_term.now; },
    [] { return false; },
};

// ---- Input as a terminal sends it ---------------------------------------------------------

// SGR mouse reports at a cell (from 0): Cb 0 press/release, 32 a held move,
// 35 a move, 64 and 65 the wheel.
inline std::string mouse(int cb, int x, int y, bool release = false) {
    return "\x1b[<" + std::to_string(cb) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1) +
           (release ? "m" : "M");
}
inline std::string move_to(int x, int y) { return mouse(35, x, y); }
inline std::string drag_to(int x, int y) { return mouse(32, x, y); }
inline std::string press(int x, int y) { return mouse(0, x, y); }
inline std::string release(int x, int y) { return mouse(0, x, y, true); }

// ---- Faces --------------------------------------------------------------------------------

// Every actor records "extra type details" into `log`; what it answers is
// `answers`' entry for "extra type" (a word, or a block it does), else
// continue, so that the parents hear only what the loop sends them.
inline const char* const LOOP_FACES = R"ZEL(
gui: make gui [
    do-events: _boot-routine [no-wait? [logic!] return: [logic!]] [gui-do-events]
    process-events: _boot-routine [return: [logic!]] [gui-process-events]
    post-quit-msg: _boot-routine [] [gui-post-quit-msg]
    get-flags: _boot-routine [flags [any-type!] return: [integer!]] [gui-get-flags]
]
test-work: _boot-routine [ms [integer!]] [test-work]
test-now: _boot-routine [return: [integer!]] [test-now]
log: copy ""
answers: copy []
record: func [face event /local entry answer] [
    entry: rejoin [form face/extra " " form event/type]
    answer: select answers entry
    case [
        find [over down up click dbl-click mid-down mid-up alt-down alt-up resize] event/type [
            append append entry " " event/offset
        ]
        event/type = 'wheel [append append entry " " event/picked]
        find [key key-down] event/type [append append entry " " mold event/key]
        event/type = 'time [append append entry " @" test-now]
    ]
    if event/away? [append entry " away"]
    if event/down? [append entry " down"]
    if event/shift? [append entry " shift"]
    append append log entry "|"
    either block? :answer [do answer] [any [:answer 'continue]]
]
count-log: func [what /local n] [n: 0 foreach e split log "|" [if find/match e what [n: n + 1]] n]
recorder: make object! [
    on-over: on-down: on-up: on-mid-down: on-mid-up: on-alt-down: on-alt-up: on-click: on-dbl-click:
    on-wheel: on-key: on-key-down: on-focus: on-unfocus: on-time: on-resize: on-change: on-select:
    :record
]
face-of: func [name type spec /local f] [
    f: make face! append copy [actors: recorder] spec
    f/type: type
    f/extra: name
    f
]
windows: copy []
open-window: func [name wsize wpane /local w] [
    w: realise make face! [
        type: 'window size: wsize pane: wpane flags: [fullscreen] actors: recorder
    ] none
    w/extra: name
    append windows w
    gui/show-window w/state/1
    w
]
close-window: func [w] [
    remove find/same windows w
    gui/destroy-view w true
]
unview: func [/all] [
    either all [foreach w copy windows [close-window w]] [close-window last windows]
]
get-focusable: func [faces /back] [none]
set-focus: func [face] [none]
)ZEL";

class Loop : public test::GuiTest {
public:
    void SetUp() override {
        g_term = FakeTerminal{};
        start_gui(&FAKE_DEVICE);
        routine::register_code("test-work", [](const routine::MachineValue* a) {
            g_term.now += a[0].integer;
            return routine::MachineValue{.integer = 0};
        }, routine::RESULT_INTEGER, false);
        routine::register_code("test-now", [](const routine::MachineValue*) {
            return routine::MachineValue{.integer = int32_t(g_term.now)};
        }, routine::RESULT_INTEGER, false);
        test::eval_value(test::WIDGET_FACES);
        test::eval_value(LOOP_FACES);
    }

    // Input arriving at a time of the fake clock.
    static void at(int64_t time, const std::string& bytes) { g_term.arrivals.push_back({time, bytes}); }
    // The outer loop, ended at the first turn after the time.
    static void run_until(int64_t time) {
        g_term.stop_at = time;
        gui::loop::do_events(false);
    }

    // What the actors recorded, all or the entries that begin with the
    // prefix.
    static std::vector<std::string> log(const std::string& prefix = "") {
        const std::string all = test::formed(test::eval_value("log"));
        std::vector<std::string> out;
        for (size_t i = 0, j; (j = all.find('|', i)) != std::string::npos; i = j + 1) {
            std::string entry = all.substr(i, j - i);
            if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
        }
        return out;
    }
    using Log = std::vector<std::string>;
};

}  // namespace loop_tests
