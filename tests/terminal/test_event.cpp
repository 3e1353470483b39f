// Back-end events: the cell a dispatch makes from a record, read through
// event!'s paths and pick as a handler reads it; what the same cell reads
// once its dispatch is over (a script kept it); nested dispatches; and the
// widget routines over the widgets module's hooks. (Made events:
// tests/cases/event.cases.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "terminal/event.h"
#include "tests/support/eval_env.h"

using namespace zel;
using namespace zel::test;

namespace {

// A widget as the hooks below know it: its address stands for the record,
// and its face is the object the global word widget-face keeps.
int g_widget_marker;
// Only this address matters: the face_of hook below compares a dispatch's widget against it, so
// any distinct address would serve.
gui::Widget* const WIDGET = reinterpret_cast<gui::Widget*>(&g_widget_marker);
// Filled in each SetUp from the global widget-face, so `same? ev/face widget-face` can check the
// face the hook returns.
Cell g_widget_face;

// The value of the code with `ev` holding the event the dispatch makes.
std::string read(const event::Dispatch& d, const std::string& code) {
    Cell cell{};
    // make_at builds the event cell from the dispatch's record, and set_global binds it to `ev`;
    // eval then prints the value of `code`.
    d.make_at(&cell);
    set_global("ev", cell);
    return eval(code);
}

class BackendEvent : public ::testing::Test {
protected:
    void SetUp() override {
        g_widget_face = eval_value("widget-face: make object! [name: \"w\"]");
        // Maps WIDGET to the face and any other pointer to none; the nested test relies on the
        // none branch when it passes nullptr.
        event::g_widgets.face_of = [](const gui::Widget* w, Cell* out) {
            if (w == WIDGET) *out = g_widget_face;
            else cell::set(out, TYPE_NONE);
        };
    }
    // Resetting to NO_WIDGETS keeps hooks set by one test, such as the widget-routine hooks, out
    // of the next.
    void TearDown() override { event::g_widgets = event::NO_WIDGETS; }
};

}  // namespace

TEST_F(BackendEvent, OffsetIsThePositionTruncatedTowardZero) {
    struct Case {
        float x, y;
        const char* offset;
    };
    // Truncation toward zero: 3.7 and -2.2 give 3x-2, and -0.9 gives 0. Values past the int32
    // range clamp, so 1e10 becomes 2147483647.
    const Case cases[] = {
        {3.7f, -2.2f, "3x-2"}, {0.0f, 0.0f, "0x0"}, {-0.9f, 0.9f, "0x0"}, {79.99f, 23.5f, "79x23"},
        {1e10f, -1e10f, "2147483647x-2147483648"},
    };
    for (const Case& c : cases) {
        event::Dispatch d(event::EVT_DOWN, 0, {WIDGET, c.x, c.y, 0, 0});
        EXPECT_EQ(read(d, "ev/offset"), c.offset) << c.x << " " << c.y;
        // Position 4 of the event reads the same offset as the path.
        EXPECT_EQ(read(d, "pick ev 4"), c.offset);
    }
}

TEST_F(BackendEvent, KeyIsTheSpecialKeyWordOrTheCharacter) {
    for (const event::SpecialKey& k : event::SPECIAL_KEYS) {
        event::Dispatch d(event::EVT_KEY_DOWN, event::FLAG_SPECIAL_KEY, {WIDGET, 0, 0, k.code, 0});
        EXPECT_EQ(read(d, "ev/key"), k.word) << k.code;
        EXPECT_EQ(read(d, "word? ev/key"), "true") << k.code;
    }
    struct Case {
        uint32_t flags;
        int32_t code;
        const char* key;
    };
    // With FLAG_SPECIAL_KEY, a code missing from SPECIAL_KEYS reads none, even 97. Without the
    // flag, the code is a character, and a code above the 0x10FFFF range or below zero reads none.
    const Case cases[] = {
        {event::FLAG_SPECIAL_KEY, -30, "none"},
        {event::FLAG_SPECIAL_KEY, -19, "none"},
        {event::FLAG_SPECIAL_KEY, -43, "none"},
        {event::FLAG_SPECIAL_KEY, 97, "none"},
        {0, 97, "#\"a\""},
        {event::FLAG_SHIFT, 65, "#\"A\""},
        {0, 0x1F600, "#\"\xF0\x9F\x98\x80\""},
        {0, -20, "none"},
        {0, 0x110000, "none"},
    };
    for (const Case& c : cases) {
        event::Dispatch d(event::EVT_KEY, c.flags, {WIDGET, 0, 0, c.code, 0});
        EXPECT_EQ(read(d, "ev/key"), c.key) << c.code;
    }
}

TEST_F(BackendEvent, PickedIsTheWheelDeltaOrTheCode) {
    struct Case {
        uint32_t type;
        int32_t code;
        float delta;
        const char* picked;
    };
    // A wheel event reads its float delta, so -3.0 prints as a decimal. Every other type reads the
    // integer code and ignores the delta.
    const Case cases[] = {
        {event::EVT_WHEEL, 7, -3.0f, "-3.0"},
        {event::EVT_WHEEL, 7, 0.5f, "0.5"},
        {event::EVT_SELECT, 4, 2.5f, "4"},
        {event::EVT_CHANGE, -1, 0.0f, "-1"},
        {event::EVT_CLICK, 0, 1.0f, "0"},
    };
    for (const Case& c : cases) {
        event::Dispatch d(c.type, 0, {WIDGET, 0, 0, c.code, c.delta});
        EXPECT_EQ(read(d, "ev/picked"), c.picked) << c.type;
        EXPECT_EQ(read(d, "pick ev 'picked"), c.picked) << c.type;
    }
}

TEST_F(BackendEvent, FaceIsTheWidgetsFaceAndTheRestComeFromTheCell) {
    // COMMAND is set here but is not listed in ev/flags, which shows only down and control.
    event::Dispatch d(event::EVT_CLICK, event::FLAG_CONTROL | event::FLAG_DOWN | event::FLAG_COMMAND,
                      {WIDGET, 1, 2, 3, 0});
    Cell cell{};
    d.make_at(&cell);
    set_global("ev", cell);
    expect_results({
        {"same? ev/face widget-face", "true"},
        {"ev/window", "none"},
        {"ev/type", "click"},
        {"ev/flags", "[down control]"},
        {"reduce [ev/ctrl? ev/down? ev/shift? ev/away?]", "[true true false false]"},
        {"ev/orientation", "none"},
        {"event? ev", "true"},
    });
}

TEST_F(BackendEvent, AnEventKeptPastItsDispatchReadsNoneForTheRecordsFields) {
    Cell kept{};
    // Rooting the cell keeps it alive for the collector after the dispatch's scope has closed.
    gc::root keep(&kept);
    {
        event::Dispatch d(event::EVT_KEY, event::FLAG_SHIFT | event::FLAG_SPECIAL_KEY, {WIDGET, 5.5f, 6.5f, -25, 0});
        d.make_at(&kept);
        set_global("kept", kept);
        // Code -25 with the special flag reads as the word home, while picked shows the raw -25.
        EXPECT_EQ(eval("reduce [kept/offset kept/key kept/picked]"), "[5x6 home -25]");
        EXPECT_EQ(eval("same? kept/face widget-face"), "true");
    }
    const char* const after = "reduce [kept/type kept/face kept/offset kept/key kept/picked kept/flags kept/shift?]";
    // Once the dispatch is gone, the record's fields read none, but type and flags are still read
    // from the cell itself.
    EXPECT_EQ(eval(after), "[key none none none none [shift] true]");
    // Positional picks of the record's fields follow the same rule as the paths.
    EXPECT_EQ(eval("reduce [pick kept 2 pick kept 4 pick kept 5 pick kept 6]"), "[none none none none]");
    // A later dispatch takes the same slot: the kept event still reads none.
    event::Dispatch later(event::EVT_KEY, 0, {WIDGET, 1, 1, 97, 0});
    // A new dispatch that is never made at `kept` does not bring back its readings.
    EXPECT_EQ(eval(after), "[key none none none none [shift] true]");
    EXPECT_EQ(read(later, "reduce [ev/key ev/offset]"), "[#\"a\" 1x1]");
}

TEST_F(BackendEvent, NestedDispatchesEachReadTheirOwnRecord) {
    Cell outer_cell{}, inner_cell{};
    gc::root keep_outer(&outer_cell), keep_inner(&inner_cell);
    event::Dispatch outer(event::EVT_DOWN, 0, {WIDGET, 1, 1, 10, 0});
    outer.make_at(&outer_cell);
    set_global("outer", outer_cell);
    {
        // A nullptr widget sends the face_of hook to its none branch, so inner/face is none.
        event::Dispatch inner(event::EVT_UP, 0, {nullptr, 2, 2, 20, 0});
        inner.make_at(&inner_cell);
        set_global("inner", inner_cell);
        EXPECT_EQ(eval("reduce [outer/picked inner/picked outer/offset inner/offset inner/face]"),
                  "[10 20 1x1 2x2 none]");
    }
    // The inner record is gone once its scope ends, while outer still reads its own record.
    EXPECT_EQ(eval("reduce [outer/picked inner/picked]"), "[10 none]");
}

TEST_F(BackendEvent, TooManyNestedDispatchesRaiseLimitHit) {
    std::vector<std::unique_ptr<event::Dispatch>> open;
    std::string error;
    try {
        // Nesting goes deeper with each live Dispatch. At some depth the constructor throws
        // ErrorThrow, so `open` holds only the dispatches built before that.
        for (int i = 0; i < 1000; i++) open.push_back(std::make_unique<event::Dispatch>(event::EVT_TIME, 0, event::GuiEvent{}));
    } catch (const ErrorThrow& e) {
        error = std::string(e.category_name()) + "/" + e.id_name();
    }
    EXPECT_EQ(error, "internal/limit-hit");
    EXPECT_GT(open.size(), 16u);
    open.clear();
    // After clear() destroys every open dispatch, a fresh one succeeds, so depth is given back on
    // destruction. An empty GuiEvent reads picked 0.
    event::Dispatch again(event::EVT_TIME, 0, {});
    EXPECT_EQ(read(again, "ev/picked"), "0");
}

// focused?, widget-data and set-face-ui answer false, 0 and nothing until
// the widgets module installs its hooks, and then what the hooks answer.
TEST_F(BackendEvent, WidgetRoutinesAnswerThroughTheHooks) {
    eval("focused?: _boot-routine [face [object!] return: [logic!]] [focused?]");
    eval("widget-data: _boot-routine [face [object!] return: [integer!]] [widget-data]");
    eval("set-face-ui: _boot-routine [face [object!] ui [string!]] [set-face-ui]");
    eval("f: make object! [text: \"f\"]");
    const char* const code = "reduce [focused? f widget-data f same? f set-face-ui f \"ui\"]";
    // Before any hooks are set: false, 0, and set-face-ui returns its face argument, which makes
    // `same?` true.
    EXPECT_EQ(eval(code), "[false 0 true]");

    // Static so the hook lambda can write to it without a capture.
    static std::string stored;
    event::g_widgets.has_focus = [](const Cell* face) { return type_of(face) == TYPE_OBJECT; };
    event::g_widgets.data_of = [](const Cell*) { return int32_t(42); };
    event::g_widgets.set_ui = [](const Cell*, const Cell* ui) { stored = utf8_of(*ui); };
    EXPECT_EQ(eval(code), "[true 42 true]");
    EXPECT_EQ(stored, "ui");
    // The argument's type is checked against [object!] before any hook runs.
    EXPECT_EQ(eval("focused? 1"), "error script/expect-arg");
}
