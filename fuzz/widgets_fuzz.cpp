// Fuzz target: keys, clicks, focus changes, script changes and removals
// into a window of every kind of widget. Each input is a run of three-byte
// steps (an operation, a face, an argument); the window is made afresh for
// each input and drawn now and then. The events the widgets send reach a
// stand-in of the event loop that answers `done` or not by the input, and
// whose `select` sometimes runs script code of its own (changing or
// removing the very list). Script errors are fine answers; a crash, a read
// of a freed widget (AddressSanitizer), a text list scrolled above its top
// or a field's caret outside the text it was last told of is not.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/collector.h"
#include "fuzz/fresh_runtime.h"
#include "series/block.h"
#include "terminal/screen.h"
#include "terminal/widgets.h"
#include "tests/support/boot_env.h"
#include "tests/support/widget_faces.h"
#include "words/context.h"
#include "words/symbol.h"

namespace {

using namespace zel;

void check(bool ok) {
    if (!ok) std::abort();
}

// Made once a start of the run-time: the window's faces as code, and every
// piece of script code the steps run, loaded, so that a step loads nothing.
const char* const PREPARE = R"ZEL(
fuzz-window: [
    fld: make face! [type: 'field offset: 1x0 size: 8x1 text: "ab" flags: [focusable]]
    chk: make face! [type: 'check offset: 1x1 size: 8x1 text: "c"]
    rad1: make face! [type: 'radio size: 6x1 text: "r1" data: true]
    rad2: make face! [type: 'radio offset: 0x1 size: 6x1 text: "r2"]
    pnl: make face! [type: 'panel offset: 1x1 size: 7x2 pane: reduce [rad1 rad2]]
    grp: make face! [type: 'group-box offset: 10x0 size: 9x4 text: "g" pane: reduce [pnl]
        options: [border-corners: round]]
    lst: make face! [type: 'text-list offset: 0x4 size: 6x3 data: collect [repeat i 7 [keep form i]]
        selected: 1 flags: [focusable]]
    btn: make face! [type: 'button offset: 7x4 size: 4x1 text: "OK" flags: [focusable]]
    bse: make face! [type: 'base offset: 7x5 size: 1x1 options: reduce ['caret fld]]
    rtx: make face! [type: 'rich-text offset: 0x8 size: 10x2 text: "rich text here" data: [1x4 bold]]
    prg: make face! [type: 'progress offset: 12x5 size: 8x1 data: 0.5]
    pic: make image! [4x4 255.0.0] img: make face! [type: 'base offset: 12x6 size: 2x2 image: pic
        draw: [pen 0.0.255 box 0x0 1x1]]
    w: make-window 24x10 reduce [fld chk grp lst btn bse rtx prg img]
]
fuzz-faces: [fld chk rad1 rad2 pnl grp lst btn bse rtx prg img w]
fuzz-scripts: [
    [fld/text: ""] [fld/text: "a wide ^(4E2D)^(4E2D)^(4E2D) text"] [fld/text: none] [clear fld/text]
    [append fld/text "xyz"] [remove lst/data] [clear lst/data] [append lst/data ["x" "y"]]
    [remove/part at lst/data 2 3] [lst/data: none] [lst/selected: 99] [lst/selected: none]
    [lst/data: collect [repeat i 40 [keep form i]]] [chk/data: "odd"] [rad2/data: true]
    [rtx/data: [2x3 255.0.0 italic]] [rtx/text: ""] [prg/data: 2.0] [bse/options: none]
    [w/selected: lst] [w/selected: btn] [w/selected: none] [fld/flags: [focusable password]]
    [img/image: make image! 3x1] [img/draw: [foo]] [w/size: 3x2] [w/size: 30x12]
]
fuzz-facets: collect [
    foreach face fuzz-faces [
        foreach facet [
            [size: 0x0] [size: -3x2] [size: 1x1] [size: 40x20] [offset: -5x-5] [offset: 2x1]
            [visible?: false] [visible?: true] [enabled?: false] [enabled?: true] [rate: 3] [rate: none]
        ] [
            keep/only compose [(to set-path! reduce [face to word! first facet]) (second facet)]
        ]
    ]
]
fuzz-removals: collect [
    foreach face fuzz-faces [
        keep/only compose [remove find any [all [object? (face)/parent (face)/parent/pane] []] (face)]
    ]
]
fuzz-additions: collect [
    foreach face fuzz-faces [keep/only compose [unless find w/pane (face) [append w/pane (face)]]]
]
; What the select handler does now and then.
fuzz-on-select: [[lst/selected: 1] [remove find w/pane lst] [clear lst/data]]
)ZEL";

constexpr int FACE_COUNT = 13, SCRIPT_COUNT = 27, FACET_COUNT = 12;

const int32_t KEYS[] = {'a', ' ', 0x4E2D, 0xE9, 0x1F600, 13, 9, 8, 127, 2, 6, 0, 10, 27, 1, 'Z'};
const int32_t SPECIALS[] = {-20, -21, -22, -23, -24, -25, -27, -28, -29, -31};

uint8_t g_answer = 0;  // bits: `done` answers
int g_on_select = -1;

// A global word's value: a block of the prepared code, or a face.
const Cell* global(const char* name) {
    return context::get_by_symbol(symbol::make(name), context::g_global);
}

// The n-th block of a prepared list.
Cell code_of(const char* list, int n) {
    Cell b = *global(list);
    return *(block::head(&b) + n);
}

void run(Cell code) {
    try {
        test::run(code);
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
}

const gui::LoopHooks LOOP = {
    [](uint32_t, gui::Widget*, uint32_t) { return bool(g_answer & 1); },
    [](uint32_t type, gui::Widget*, int32_t) {
        if (type == event::EVT_SELECT && g_on_select >= 0) {
            const int n = g_on_select;
            g_on_select = -1;
            run(code_of("fuzz-on-select", n));
        }
        return bool(g_answer & 2);
    },
    [](gui::Widget*) {},
    [](gui::Widget*) {},
};

// The widget of the n-th face, as it is now.
gui::Widget* widget_of(int n) {
    Cell faces = *global("fuzz-faces");
    Cell word = *(block::head(&faces) + n);
    return gui::widget_of_face(context::get(&word));
}

void deliver(int face, uint32_t type, int32_t code, uint32_t flags, float x, float y) {
    gui::Widget* w = widget_of(face);
    if (!w || (w->flags & gui::W_DISABLED)) return;
    try {
        w->hooks->event(w, type, event::GuiEvent{w, x, y, code, 0}, flags);
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
}

void draw() {
    const screen::Window* window = screen::state().window;
    if (!window) return;
    screen::size_grid(40, 20);
    try {
        gui::draw_window(*screen::state().window);
    } catch (const ErrorThrow&) {
    }
    test::empty_both_stacks();
}

void check_widgets() {
    for (gui::Widget* w : gui::g_slots) {
        if (!w) continue;
        check(w->scroll_top >= 0);
        if (w->kind == gui::Kind::field) check(w->caret.index >= 0 && w->caret.column >= 0);
    }
    const gui::Backend& b = gui::backend();
    check(!b.focused || gui::live(b.focused));
    for (const screen::Window* window : b.windows) check(gui::live(window->root));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fuzz::fresh_runtime(test::boot_environment)) {
        test::eval_value(test::WIDGET_FACES);
        test::eval_value(PREPARE);
        test::eval_value("colour-mode: 2");
    }
    test::empty_both_stacks();
    gui::reset();
    screen::release();
    gui::g_loop = LOOP;
    g_answer = 0;
    g_on_select = -1;
    {
#ifdef ZEL_GC_STRESS
        // Making the window is the same work for every input, and the tests
        // make windows under the collector's stress already: the steps are
        // what is stressed here.
        collector::PauseStress calm;
#endif
        run(*global("fuzz-window"));  // copied: the global context may grow
    }
    for (size_t i = 0; i + 2 < size; i += 3) {
        const uint8_t op = data[i], arg = data[i + 2];
        const int face = data[i + 1] % FACE_COUNT;
        g_answer = op >> 5;
        switch (op % 10) {
            case 0: deliver(face, event::EVT_KEY, KEYS[arg % 16], 0, 0, 0); break;
            case 1: deliver(face, event::EVT_KEY, SPECIALS[arg % 10], event::FLAG_SPECIAL_KEY, 0, 0); break;
            case 2: deliver(face, event::EVT_CLICK, 0, 0, float(arg % 16) - 2, float(arg / 16 % 8) - 2); break;
            case 3:
                if (gui::Widget* w = widget_of(face)) gui::focus(w);
                deliver(face, event::EVT_FOCUS, 0, 0, 0, 0);
                break;
            case 4: run(code_of("fuzz-scripts", arg % SCRIPT_COUNT)); break;
            case 5: run(code_of("fuzz-facets", face * FACET_COUNT + arg % FACET_COUNT)); break;
            case 6: run(code_of("fuzz-removals", face)); break;
            case 7: run(code_of("fuzz-additions", face)); break;
            case 8: g_on_select = arg % 3; break;
            default: draw(); break;
        }
        check_widgets();
    }
    draw();
    run(test::load_text("gui/destroy-view w true"));
    // Every widget made was in the window's tree, or was destroyed leaving it.
    check(gui::live_widgets() == 0);
    gui::reset();
    test::empty_both_stacks();
    return 0;
}
