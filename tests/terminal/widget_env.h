// What the widget tests share: the faces of widget_faces.h, a fake
// terminal in GUI mode to render into, senders that record the events the
// widgets send, and the fixture that puts them in place.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/screen.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "tests/support/eval_env.h"
#include "tests/support/grid_text.h"
#include "tests/support/gui_env.h"
#include "tests/support/silent_terminal.h"
#include "tests/support/widget_faces.h"

namespace widget_tests {

using namespace zel;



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
inline constexpr const tty::Device& FAKE_TERMINAL = test::SILENT_TERMINAL<100, 30, true>;

class Widgets : public test::GuiTest {
public:
    void SetUp() override {
        start_gui(&FAKE_TERMINAL);
        tty::enter_gui_mode(true);
        test::eval_value(test::WIDGET_FACES);
        g_sent.clear();
        g_select_done = false;
        g_on_select.clear();
        gui::g_loop = RECORDING;
    }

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
    static std::string grid() { return test::grid_text(); }
    static const screen::ScreenCell& at(int x, int y) { return *screen::cell_at(x, y); }
};

}  // namespace widget_tests
