// What the widget tests share: real faces made from face!, realised by the
// back-end's own make-view (`gui/make-view` and the other `gui/...`
// routines made from their keys), a stand-in `system/view/platform` and
// `show` that hand a shown face's changes to `gui/update-view` as the View
// engine will, stand-in builders in TUI-helpers written as the back-end
// object's are, a fake terminal in GUI mode to render into, and senders
// that record the events the widgets send.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/utf8.h"
#include "terminal/screen.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "tests/support/eval_env.h"

namespace widget_tests {

using namespace zel;

inline const char* const SET_UP = R"ZEL(
gui: context [
    make-view: _boot-routine [face [object!] parent [handle!]] [gui-OS-make-view]
    update-view: _boot-routine [face [object!]] [gui-OS-update-view]
    update-facet: _boot-routine [
        owner [object!] word [any-word!] value [any-type!] action [word!] new [any-type!]
        index [integer!] part [integer!]
    ] [gui-OS-update-facet]
    destroy-view: _boot-routine [face [object!] empty? [logic!]] [gui-OS-destroy-view]
    show-window: _boot-routine [h [handle!]] [gui-OS-show-window]
    redraw: _boot-routine [h [handle!]] [gui-OS-redraw]
    refresh-window: _boot-routine [h [handle!]] [gui-OS-refresh-window]
    init: _boot-routine [] [gui-init]
    get-screen-size: _boot-routine [] [gui-get-screen-size]
    get-text-size: _boot-routine [face [object!] text [any-type!]] [gui-get-text-size]
    text-box-metrics: _boot-routine [face [object!] value [any-type!] kind [integer!]] [gui-OS-text-box-metrics]
    update-para: _boot-routine [face [object!] kind [integer!]] [gui-update-para]
    update-font: _boot-routine [font [object!] kind [integer!]] [gui-update-font]
    face-handle?: _boot-routine [face [object!]] [gui-face-handle?]
    get-face-handle: _boot-routine [face [object!]] [gui-get-face-handle]
    has-focus?: _boot-routine [h [handle!] return: [logic!]] [gui-has-focus?]
    widget-data: _boot-routine [h [handle!] return: [integer!]] [gui-widget-data]
    set-widget-ui: _boot-routine [h [handle!] ui [any-type!]] [gui-set-widget-ui]
    support-dark-mode?: _boot-routine [return: [logic!]] [gui-support-dark-mode?]
    set-dark-mode: _boot-routine [h [handle!] dark? [logic!] window? [logic!]] [gui-set-dark-mode]
    update-scroller: _boot-routine [scroller [object!] flags [integer!]] [gui-update-scroller]
    get-text-alt: _boot-routine [face [object!] kind [integer!]] [gui-get-text-alt]
    draw-face: _boot-routine [h [handle!] cmds [block!] flags [integer!]] [gui-OS-draw-face]
    request-font: _boot-routine [font [object!] selected [any-type!] mono? [logic!]] [gui-OS-request-font]
    request-file: _boot-routine [
        title [any-type!] name [any-type!] filter [any-type!] save? [logic!] multi? [logic!]
    ] [gui-OS-request-file]
    request-dir: _boot-routine [
        title [any-type!] dir [any-type!] filter [any-type!] keep? [logic!] multi? [logic!]
    ] [gui-OS-request-dir]
    to-image: _boot-routine [face [object!] return: [integer!]] [gui-OS-to-image]
    do-draw: _boot-routine [image [image!] cmds [block!]] [gui-OS-do-draw]
]

system/view/platform: make object! [
    update-view: func [face /local one] [
        either block? face [foreach one face [gui/update-view one]] [gui/update-view face]
    ]
    on-change-facet: func [owner word value action new index part] [
        gui/update-facet owner word :value action :new index part
    ]
    destroy-view: func [face empty?] [gui/destroy-view face empty?]
    update-font: func [font flags] [gui/update-font font flags]
    update-para: func [face flags] [gui/update-para face flags]
    detach-image: func [img] []
    version: build: product: none
]
show: func [face /with parent /force /nested] [
    either block? face/state [
        if face/state/2 <> 0 [gui/update-view face]
    ] [
        realise face either with [parent] [none]
    ]
    true
]
; Realises the face and its pane as show does: the widget first, then the
; state block.
realise: func [face parent /local h child] [
    h: gui/make-view face either parent [parent/state/1] [null-handle]
    if parent [face/parent: parent]
    face/state: reduce [h 0 none false]
    if block? face/pane [foreach child face/pane [realise child face]]
    face
]
make-window: func [wsize wpane /local w] [
    w: realise make face! [type: 'window size: wsize pane: wpane extra: 'win] none
    gui/show-window w/state/1
    w
]

TUI-helpers: context [
    check-color-support: does [colour-mode]
    focused?: _boot-routine [face [object!] return: [logic!]] [focused?]
    widget-data: _boot-routine [face [object!] return: [integer!]] [widget-data]
    set-face-ui: _boot-routine [face [object!] ui [string!]] [set-face-ui]
    make-progress-ui: func [face /local width filled] [
        width: face/size/x - 2
        filled: to integer! round/ceiling width * face/data
        face/text: rejoin ["[" append/dup copy "" "#" filled append/dup copy "" " " width - filled "]"]
    ]
    make-checkbox-ui: func [face /local ui] [
        ui: append copy either face/data ["^(1F795) "] ["^(2610) "] any [face/text ""]
        set-face-ui face ui
        ui
    ]
    make-radio-ui: func [face /local ui] [
        ui: append copy either face/data ["^(25C9) "] ["^(25CB) "] any [face/text ""]
        set-face-ui face ui
        ui
    ]
    ; The visible lines, the selected one in reverse video when focused.
    make-text-list-ui: func [face /local text selected offset n] [
        if not block? face/data [exit]
        selected: either integer? face/selected [face/selected] [1]
        unless focused? face [selected: -1]
        offset: widget-data face
        text: make string! 200
        n: offset
        foreach item skip face/data offset [
            n: n + 1
            if n > (offset + face/size/y) [break]
            either n = selected [
                append text rejoin ["^[[7m" form item "^/^[[27m"]
            ] [
                append text rejoin [form item "^/"]
            ]
        ]
        face/text: text
    ]
    request-file: func [title name filter save? multi?] [
        reduce ['request-file :title :name :filter save? multi?]
    ]
    request-dir: func [title dir filter keep? multi?] [
        reduce ['request-dir :title :dir :filter keep? multi?]
    ]
]
colour-mode: 4
)ZEL";

// An event a widget sent: its type word and the face's `extra`, and the
// value for those sent with one.
struct Sent {
    std::string type;
    std::string face;
    int32_t value;
    bool operator==(const Sent&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{" << s.type << " " << s.face << " " << s.value << "}";
}

inline std::vector<Sent> g_sent;
// The `awake` answer to a `select`: done when set.
inline bool g_select_done = false;
// Code the `awake` of a `select` runs, when not empty.
inline std::string g_on_select;

inline std::string extra_of(const gui::Widget* w) {
    Cell face = w->face;
    Cell word = word::load("extra");
    int32_t i = object::find_word(&face, &word);
    return i < 0 ? "?" : test::mold_of(object::get_values(&face)[i]);
}

inline const gui::LoopHooks RECORDING = {
    [](uint32_t type, gui::Widget* w, uint32_t) {
        g_sent.push_back({event::TYPE_WORDS[type - 1], extra_of(w), 0});
        return false;
    },
    [](uint32_t type, gui::Widget* w, int32_t value) {
        g_sent.push_back({event::TYPE_WORDS[type - 1], extra_of(w), value});
        if (type == event::EVT_SELECT && !g_on_select.empty()) test::eval_value(g_on_select);
        return type == event::EVT_SELECT && g_select_done;
    },
    [](gui::Widget* w) { g_sent.push_back({"set-timer", extra_of(w), 0}); },
    [](gui::Widget* w) { g_sent.push_back({"remove-timer", extra_of(w), 0}); },
};

// A terminal of 100 x 30 cells, in GUI mode, whose output goes nowhere.
inline const tty::Device FAKE_TERMINAL = {
    [] { return true; },
    [] { return true; },
    [] {},
    [](int32_t& c, int32_t& r) {
        c = 100;
        r = 30;
        return true;
    },
    [](const char*, size_t) {},
    [](uint8_t*, size_t) { return size_t(0); },
    [](int) {},
    [] { return int64_t(0); },
    [] { return true; },
};

class Widgets : public ::testing::Test {
public:
    void SetUp() override {
        gui::reset();
        gui::init();
        screen::release();
        tty::set_device(&FAKE_TERMINAL);
        tty::enter_gui_mode(true);
        test::eval_value(SET_UP);
        g_sent.clear();
        g_select_done = false;
        g_on_select.clear();
        gui::g_loop = RECORDING;
    }
    void TearDown() override {
        gui::reset();
        screen::release();
        tty::leave_gui_mode();
        tty::reset_input();
        tty::set_device(nullptr);
    }

    // The value of the code, molded ("error category/id" for an error).
    static std::string eval(const std::string& code) { return test::eval(code); }

    // The widget of the face a global word holds.
    static gui::Widget* widget(const char* word) {
        Cell face = test::eval_value(word);
        return gui::widget_of_face(&face);
    }

    // The widget's event hook gets the event, as the event loop delivers it.
    static void deliver(const char* word, uint32_t type, int32_t code = 0, uint32_t flags = 0, float x = 0,
                        float y = 0) {
        gui::Widget* w = widget(word);
        ASSERT_NE(w, nullptr) << word;
        w->hooks->event(w, type, event::GuiEvent{w, x, y, code, 0}, flags);
    }
    static void key(const char* word, int32_t code) { deliver(word, event::EVT_KEY, code); }
    static void special(const char* word, int32_t code) {
        deliver(word, event::EVT_KEY, code, event::FLAG_SPECIAL_KEY);
    }
    static void click(const char* word, float x, float y) { deliver(word, event::EVT_CLICK, 0, 0, x, y); }

    // The active window drawn as the next frame draws it.
    static void render() {
        screen::request_redraw();
        screen::render();
    }

    // The grid as rows of text: "." for a cell never drawn.
    static std::string grid() {
        const screen::State& s = screen::state();
        std::string all;
        for (int y = 0; y < s.height; y++) {
            for (int x = 0; x < s.width; x++) {
                const screen::ScreenCell& c = *screen::cell_at(x, y);
                if (c.attrs & screen::ATTR_CONTINUATION) continue;
                if (c.ch == 0) {
                    all += '.';
                } else {
                    uint8_t bytes[4];
                    all.append(reinterpret_cast<const char*>(bytes), utf8::encode(c.ch, bytes));
                }
            }
            all += '\n';
        }
        return all;
    }
    static const screen::ScreenCell& at(int x, int y) { return *screen::cell_at(x, y); }
};

}  // namespace widget_tests
