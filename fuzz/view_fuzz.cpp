// Fuzz target: a window shown by `view` on a terminal (a stand-in device
// with a clock of its own), driven by what the bytes make the terminal
// send, turn by turn: keys (Tab, arrows, Enter, Escape, wide and broken
// characters), clicks, presses, releases, moves and drags anywhere, wheel
// steps, raw bytes, size changes (signalled as the terminal signals them),
// quiet turns that let timers fire, answers to the cursor-position query.
// Its faces' actors do what the bytes choose: nothing, close one or every
// window, change texts, sizes, offsets, data, rates, draw blocks, remove
// faces or add new ones, move the focus, open a second window or run a
// nested loop, raise an error. When the bytes run out, every loop still
// running is ended at its next read.
//
// A crash, a read of a freed widget (AddressSanitizer), a hang, a widget
// left alive after the loop, or a terminal left in GUI mode (raw, mouse
// reporting, alternate screen, hidden cursor) is a fault; script errors
// are fine answers.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "foundation/collector.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/spelled.h"
#include "interpreter/routine.h"
#include "terminal/event_loop.h"
#include "terminal/screen.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "tests/support/boot_env.h"

namespace {

using namespace zel;

#define check ZEL_FUZZ_CHECK

// ---- The terminal ---------------------------------------------------------------------------

struct Terminal {
    const uint8_t* data = nullptr;
    size_t size = 0, at = 0;
    int64_t now = 0;
    int32_t columns = 80, rows = 24;
    std::deque<int> choices;  // what the actors do, in the order they ask
    int reads_after_end = 0;
    bool shares_output = false;
};
Terminal g_term;

const char* const KEYS[] = {
    "a", " ", "\r", "\t", "\x1b[Z", "\x1b", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[5~", "\x1b[6~",
    "\x1b[H", "\x1b[F", "\x7f", "\x08", "\x01", "\x05", "\x0b", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\xc3",
    "\xed\xa0\x80", "\x1bOP", "\x1b[15;2~", "\x1bx", "\x1b[1;2R", "\x1b]0;t\x07", "\x1bP", "\x1b\\", "\n", "Z",
};
constexpr size_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

std::string sgr(int cb, int x, int y, bool release) {
    return "\x1b[<" + std::to_string(cb) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1) +
           (release ? "m" : "M");
}

// The next turn's bytes from the next steps (two bytes each); steps that
// send nothing (the actors' choices) are taken on the way.
std::string next_turn(bool& quiet) {
    quiet = false;
    while (g_term.at + 1 < g_term.size) {
        const uint8_t op = g_term.data[g_term.at], arg = g_term.data[g_term.at + 1];
        g_term.at += 2;
        const int x = arg % 40 - 2, y = arg / 40 % 6 + (op >> 4) % 4 * 6 - 1;
        switch (op % 12) {
            case 0: return KEYS[arg % KEY_COUNT];
            case 1: return sgr(arg >> 7 ? 2 : 0, x, y, false) + sgr(arg >> 7 ? 2 : 0, x, y, true);
            case 2: return sgr(op >> 6, x, y, false);
            case 3: return sgr(op >> 6, x, y, true);
            case 4: return sgr(35, x, y, false);
            case 5: return sgr(32, x, y, false);
            case 6: return sgr(64 + (arg & 1), x, y, false);
            case 7: return std::string(1, char(arg));
            case 8:
                g_term.columns = arg % 100;  // 0: unknown
                g_term.rows = arg / 100 * 12 + op / 12 % 20;
                std::raise(SIGWINCH);
                quiet = true;
                return "";
            case 9: quiet = true; return "";
            case 10: g_term.choices.push_back(arg); break;
            default: return "\x1b[" + std::to_string(arg % 30) + ";" + std::to_string(op / 12) + "R";
        }
    }
    return "";
}

const tty::Device FUZZ_DEVICE = {
    [] { return true; },
    [] { return true; },
    [] {},
    [](int32_t& c, int32_t& r) {
        c = g_term.columns;
        r = g_term.rows;
        return c > 0 && r > 0;
    },
    [](const char*, size_t) {},
    [](uint8_t* bytes, size_t room) {
        if (g_term.at + 1 >= g_term.size) {
            // Every loop still running ends at its next read.
            g_term.reads_after_end++;
            gui::loop::post_quit();
            return size_t(0);
        }
        bool quiet;
        std::string turn = next_turn(quiet);
        if (turn.size() > room) turn.resize(room);
        turn.copy(reinterpret_cast<char*>(bytes), turn.size());
        return turn.size();
    },
    [](int ms) { g_term.now += ms; },
    [] { return g_term.now; },
    [] { return g_term.shares_output; },
};

// Made once a start of the run-time: what the actors may do, and the
// window.
const char* const PREPARE = R"ZEL(
fuzz-next: _boot-routine [return: [integer!]] [fuzz-next]
; Copied afresh for each input (with the window's spec): the actors and the
; engine change the blocks and strings they are given.
fuzz-actions-spec: [
    func [face] [none]
    func [face] [unview]
    func [face] [unview/all]
    func [face] ['done]
    func [face] [face/text: "changed ^(4E2D)"]
    func [face] [face/text: none]
    func [face] [face/size: 0x0]
    func [face] [face/size: 200x100]
    func [face] [face/offset: -3x-2]
    func [face] [face/visible?: not face/visible?]
    func [face] [face/enabled?: false]
    func [face] [if object? face/parent [remove find/same face/parent/pane face]]
    func [face] [if block? face/pane [clear face/pane]]
    func [face] [if all [object? face/parent block? face/parent/pane] [
        append face/parent/pane layout/only [button "new" [fuzz-act face] field "x" on-key [fuzz-act face]]
    ]]
    func [face] [face/rate: 30]
    func [face] [face/rate: none]
    func [face] [face/draw: [pen 255.0.0 box 0x0 5x5 text 1x1 "t"]]
    func [face] [face/draw: [foo bar]]
    func [face] [face/color: 1.2.3]
    func [face] [face/font: make font! [style: 'bold]]
    func [face] [face/data: none]
    func [face] [face/data: reduce [1 "a" none]]
    func [face] [face/selected: 99]
    func [face] [set-focus face]
    func [face] [view/no-wait [title "two" button "b" [fuzz-act face] field on-key [fuzz-act face]]]
    func [face] [view [button "nested" [fuzz-act face] base 2x1 rate 10 on-time [fuzz-act face]]]
    func [face] [do-events/no-wait]
    func [face] [cause-error 'user 'message ["boom"]]
    func [face] [show face]
    func [face] [system/view/auto-sync?: not system/view/auto-sync?]
    func [face] [print "."]
    func [face] [face/pane: none]
    func [face] [if face/parent [face/parent/size: 10x3]]
    func [face] [rtx/data: [b "bold" /b 255.0.0 "red"] rtx/text: "hello"]
    func [face] [lst/data: collect [repeat i 50 [keep form i]]]
    func [face] [clear lst/data]
    func [face] [fld/text: copy ""]
    func [face] [tabs/selected: 2]
    func [face] [face/flags: none]
    func [face] [unview/only face]
    func [face] [if face/parent [face/parent/pane: reduce [face]]]
    func [face] [wait 0.001]
    func [face] [face/size: (1e30, 1e30)]
    func [face] [face/size: (1.#NaN, 2)]
    func [face] [face/offset: (-1e30, 1.#INF)]
    func [face] [face/size: 2147483647x2147483647]
    func [face] [face/offset: -2147483647x2147483647]
    func [face] [face/font: make font! [size: 2147483647]]
    func [face] [face/rate: 0:00]
    func [face] [face/rate: -1]
    func [face] [face/draw: [box (-1e30, 0) (1e30, 1.#NaN) line 0x0 2147483647x-2147483647 circle 0x0 2147483647]]
    func [face] [rtx/data: [0x5 bold -1x2 italic 2147483647x2147483647 underline 1x1 1.2.3 "Mono" 99999]]
    func [face] [lst/data: [1 none "x" [a]] lst/selected: -2147483647]
    func [face] [fld/text: append/dup copy "" "^(4E2D)" 300]
    func [face] [face/text: 12]
    func [face] [face/para: make para! [align: 'right wrap?: true]]
    func [face] [face/image: make image! 300x200]
]
fuzz-actions: none
fuzz-act: func [face /local n] [
    n: fuzz-next
    either n < 0 [none] [do reduce [pick fuzz-actions n // (length? fuzz-actions) + 1 face]]
]
fuzz-window: [
    title "fuzz"
    on-resize [fuzz-act face] on-key [fuzz-act face]
    fld: field "abc" on-key [fuzz-act face] on-enter [fuzz-act face] on-change [fuzz-act face]
        on-focus [fuzz-act face] on-unfocus [fuzz-act face]
    btn: button "OK" [fuzz-act face]
    chk: check "c" [fuzz-act face]
    rad: radio "r" [fuzz-act face]
    return
    lst: text-list 10x3 data ["a" "b" "c" "d" "e" "f" "g"] on-select [fuzz-act face] on-change [fuzz-act face]
        on-dbl-click [fuzz-act face] on-wheel [fuzz-act face]
    area "x^/y" 12x3 on-change [fuzz-act face]
    rtx: rich-text 20x1 data [b "B" /b " plain"] on-down [fuzz-act face]
    return
    pnl: panel [button "in" [fuzz-act face] text "t" rate 5 on-time [fuzz-act face]]
    tabs: tab-panel 30x5 ["A" [button "a" [fuzz-act face]] "B" [field "b" on-enter [fuzz-act face]]]
        on-select [fuzz-act face] on-change [fuzz-act face]
    return
    gb: group-box 20x4 "g" [check "x" on-change [fuzz-act face]]
    bx: base 8x3 draw [pen 255.0.0 box 0x0 4x2] all-over on-over [fuzz-act face] on-down [fuzz-act face]
        on-up [fuzz-act face] on-alt-down [fuzz-act face] on-mid-up [fuzz-act face] on-click [fuzz-act face]
    cursor: box 1x3 255.0.0 loose on-drag [fuzz-act face] on-drop [fuzz-act face]
    prg: progress 10 50%
    img: image 4x2
]
)ZEL";

void run(const char* code) {
    try {
        test::run(test::load_text(code));
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::guard_stack(size_t(2) << 20);
    if (fuzz::fresh_runtime(test::boot_environment)) {
        routine::register_code("fuzz-next", [](const routine::MachineValue*) {
            int n = -1;
            if (!g_term.choices.empty()) {
                n = g_term.choices.front();
                g_term.choices.pop_front();
            }
            return routine::MachineValue{.integer = n};
        }, routine::RESULT_INTEGER, false);
        test::eval_value(PREPARE);
    }
    test::empty_both_stacks();
    gui::reset();
    gui::init();
    screen::release();
    g_term = Terminal{};
    g_term.data = data + 1;
    g_term.size = size - 1;
    g_term.shares_output = data[0] & 4;
    tty::set_device(&FUZZ_DEVICE);
    {
#ifdef ZEL_GC_STRESS
        // Laying the window out is the same work for every input, and the
        // VID tests lay windows out under the collector's stress already:
        // what the window then goes through is what is stressed here.
        collector::PauseStress calm;
#endif
        run("system/view/auto-sync?: true  fuzz-actions: reduce copy/deep fuzz-actions-spec  "
            "fuzz-face: layout copy/deep fuzz-window");
    }
    switch (data[0] & 3) {
        case 0: run("view/flags fuzz-face [fullscreen]"); break;
        case 1: run("view fuzz-face"); break;
        case 2: run("view/flags fuzz-face [modal resize]"); break;
        default: run("view/no-wait fuzz-face do-events"); break;
    }
    // The loop has ended: the terminal is as it was, and no widget lives.
    check(!tty::active() && !tty::mouse_reporting() && !tty::alternate_screen() && !tty::cursor_hidden());
    run("unview/all");
    check(gui::live_widgets() == 0);
    check(g_term.reads_after_end < 1000);
    gui::reset();
    screen::release();
    tty::reset_input();
    tty::set_device(nullptr);
    test::empty_both_stacks();
    return 0;
}
