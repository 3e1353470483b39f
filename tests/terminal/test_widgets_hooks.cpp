// The widgets' own reactions to the events the loop hands their hooks:
// field editing, check boxes and radio buttons, text lists, buttons. Each
// table gives the input and what the face and the recorded events are
// after it.
#include "tests/support/eval_env.h"
#include "tests/terminal/widget_env.h"

namespace widget_tests {

using Hooks = Widgets;

// A key, a special key, or a click at a column (and row).
struct Input {
    // The kind picks which of the three deliveries send makes; code is the key code for KEY and
    // SPECIAL and the column for CLICK, and y, the row, matters only to a click and stays 0 when
    // the braces give just kind and code.
    enum Kind { KEY, SPECIAL, CLICK } kind;
    int32_t code;
    float y = 0;
};
// Codes of the special keys these tables press; they go out with FLAG_SPECIAL_KEY. The -25 used
// once below is only a special key the field must ignore.
constexpr int32_t UP = -20, DOWN = -21, RIGHT = -22, LEFT = -23, DEL = -27;
Input k(int32_t code) { return {Input::KEY, code}; }
Input s(int32_t code) { return {Input::SPECIAL, code}; }
// The row defaults to 0, so c(7) is a click at column 7 on the widget's first row; both are turned
// into the float pointer position deliver takes.
Input c(int32_t x, int32_t y = 0) { return {Input::CLICK, x, float(y)}; }

// Turns one table input into a Widgets::deliver call on the face named by word: keys carry their
// code, special keys the same code plus FLAG_SPECIAL_KEY, and clicks a zero code with the column
// and row as the pointer position.
void send(const char* word, const Input& in) {
    switch (in.kind) {
        case Input::KEY: Widgets::deliver(word, event::EVT_KEY, in.code); break;
        case Input::SPECIAL: Widgets::deliver(word, event::EVT_KEY, in.code, event::FLAG_SPECIAL_KEY); break;
        case Input::CLICK: Widgets::deliver(word, event::EVT_CLICK, 0, 0, float(in.code), in.y); break;
    }
}

// ---- Field -----------------------------------------------------------------------------

TEST_F(Hooks, AFieldEditsItsTextAtTheCaret) {
    struct Case {
        const char* name;
        const char* text;  // the field's text when made (the caret at its end)
        // The field's columns; a character is refused when its cells would pass them. "ab" at
        // width 4 takes a wide character (1 + 1 + 2 = 4 columns) and then refuses 'c', while "abc"
        // (3 columns) has no room for two more.
        int width;
        std::vector<Input> inputs;
        const char* after;
        // The caret as an index in characters, not a column: "ab" plus a wide character leaves
        // index 3 though it fills 4 columns.
        int caret;
    };
    // A click on a wide character's right half puts the caret before it: in "a", a wide character,
    // "b", the wide character fills columns 1 and 2, so c(2) gives index 1, X goes in there, and
    // the caret ends at 2.
    const Case cases[] = {
        {"inserted at the end", "\"ab\"", 10, {k('c')}, "\"abc\"", 3},
        {"inserted in the middle", "\"ac\"", 10, {s(LEFT), k('b')}, "\"abc\"", 2},
        {"full: a character refused", "\"0123456789\"", 10, {k('x')}, "\"0123456789\"", 10},
        {"a wide character fits, then nothing", "\"ab\"", 4, {k(0x4E2D), k('c')}, "\"ab\u4E2D\"", 3},
        {"a wide character does not fit", "\"abc\"", 4, {k(0x4E2D)}, "\"abc\"", 3},
        {"backspace deletes before the caret", "\"abc\"", 10, {s(LEFT), k(8)}, "\"ac\"", 1},
        {"127 deletes too", "\"abc\"", 10, {k(127)}, "\"ab\"", 2},
        {"backspace at index 0 does nothing", "\"ab\"", 10, {s(LEFT), s(LEFT), k(8)}, "\"ab\"", 0},
        {"left stops at the start", "\"ab\"", 10, {s(LEFT), s(LEFT), s(LEFT)}, "\"ab\"", 0},
        {"right stops at the end", "\"ab\"", 10, {s(LEFT), s(RIGHT), s(RIGHT)}, "\"ab\"", 2},
        {"2 and 6 move as left and right", "\"abc\"", 10, {k(2), k(2), k(6)}, "\"abc\"", 2},
        {"a click moves the caret", "\"abc\"", 10, {c(1), k('X')}, "\"aXbc\"", 2},
        {"a click past the text puts it at the end", "\"abc\"", 10, {c(0), c(7)}, "\"abc\"", 3},
        {"a click on a wide character's right half", "\"a\u4E2Db\"", 10, {c(2), k('X')}, "\"aX\u4E2Db\"", 2},
        {"tab and enter are left to the View engine", "\"ab\"", 10, {k(9), k(13), k(0)}, "\"ab\"", 2},
        {"other control keys do nothing", "\"ab\"", 10, {k(10), k(27), k(1)}, "\"ab\"", 2},
        {"other special keys do nothing", "\"ab\"", 10, {s(DEL), s(UP), s(-25)}, "\"ab\"", 2},
        {"a field without text gets one", "none", 10, {k('a')}, "\"a\"", 1},
    };
    // Each case makes its face and window afresh, so no text or caret carries over; the text is
    // script source, so none makes a field with no text.
    for (const Case& cs : cases) {
        eval(std::string("f: make face! [type: 'field size: ") + std::to_string(cs.width) + "x1 text: " + cs.text +
             " extra: 'f]");
        eval("w: make-window 12x1 reduce [f]");
        // Cleared after the window is made, so only what the inputs send is compared.
        g_sent.clear();
        for (const Input& in : cs.inputs) send("f", in);
        EXPECT_EQ(eval("f/text"), cs.after) << cs.name;
        EXPECT_EQ(widget("f")->caret.index, cs.caret) << cs.name;
        // Editing changes the text in place and tells no one.
        EXPECT_EQ(g_sent, std::vector<Sent>{}) << cs.name;
    }
}

// A script that replaces the text keeps the caret inside it: from index 6 in "abcdef" it moves to
// 2 in "xy", with column and width both following the new two-column text. A key then inserts at
// the end, and the rendered screen caret sits at column 3.
TEST_F(Hooks, AFieldsCaretFollowsATextAScriptReplaced) {
    eval("f: make face! [type: 'field size: 10x1 text: \"abcdef\" flags: [focusable] extra: 'f]");
    eval("w: make-window 10x1 reduce [f]");
    EXPECT_EQ(widget("f")->caret.index, 6);
    eval("f/text: \"xy\"");
    EXPECT_EQ(widget("f")->caret.index, 2);
    EXPECT_EQ(widget("f")->caret.column, 2);
    EXPECT_EQ(widget("f")->caret.width, 2);
    key("f", 'z');
    EXPECT_EQ(eval("f/text"), "\"xyz\"");
    render();
    EXPECT_EQ(screen::state().caret_column, 3);
    // A longer text leaves the caret where it was.
    eval("f/text: \"0123456\"");
    // The caret stays at 3, where "xyz" ended, while its width becomes 7, the columns of the new
    // text.
    EXPECT_EQ(widget("f")->caret.index, 3);
    EXPECT_EQ(widget("f")->caret.width, 7);
    // Cut in place: told through the text's owner, the same.
    eval("clear skip f/text 1");
    // clear skip 1 leaves one character, so the caret is pulled back from 3 to 1 although no facet
    // was assigned.
    EXPECT_EQ(widget("f")->caret.index, 1);
}

// ---- Check and radio -------------------------------------------------------------------

TEST_F(Hooks, CheckBoxesAndRadioButtonsChangeTheirData) {
    // data gets c/data appended after every input, so it has one entry per input; ui is the face's
    // molded text as built from the final data.
    struct Case {
        const char* name;
        const char* face;
        std::vector<Input> inputs;
        const char* data;  // after each input
        std::vector<Sent> sent;
        const char* ui;
    };
    // A Space on data that is no logic value gives false, not true, and still sends change.
    const Case cases[] = {
        {"check: none, Space, Space", "type: 'check data: none",
         {k(' '), k(' ')}, "[true false]",
         {{"change", "c", 0}, {"change", "c", 0}}, "\"\u2610 x\""},
        {"check: a click toggles and sends change", "type: 'check data: true",
         {c(0)}, "[false]", {{"change", "c", 0}}, "\"\u2610 x\""},
        {"check: data that is no logic becomes false", "type: 'check data: \"yes\"",
         {k(' ')}, "[false]", {{"change", "c", 0}}, "\"\u2610 x\""},
        {"check: other keys do nothing", "type: 'check data: true",
         {k('a'), k(13), s(DOWN)}, "[true true true]", {}, "\"\U0001F795 x\""},
        {"radio: Space turns it on with change", "type: 'radio data: false",
         {k(' ')}, "[true]", {{"change", "c", 0}}, "\"\u25C9 x\""},
        // The View engine's radio event function makes the click a change.
        {"radio: a click turns it on, no change of its own", "type: 'radio data: false",
         {c(0)}, "[true]", {}, "\"\u25C9 x\""},
        {"radio: on stays on", "type: 'radio data: true",
         {k(' ')}, "[true]", {{"change", "c", 0}}, "\"\u25C9 x\""},
    };
    for (const Case& cs : cases) {
        eval(std::string("c: make face! [") + cs.face + " text: \"x\" size: 6x1 extra: 'c]");
        // data is a fresh block for each case, so entries from the case before cannot appear.
        eval("w: make-window 6x1 reduce [c] data: copy []");
        g_sent.clear();
        for (const Input& in : cs.inputs) {
            send("c", in);
            eval("append data c/data");
        }
        EXPECT_EQ(eval("data"), cs.data) << cs.name;
        EXPECT_EQ(g_sent, cs.sent) << cs.name;
        // The ui is built again after each change.
        EXPECT_EQ(test::mold_of(widget("c")->ui), cs.ui) << cs.name;
    }
}

// Only Space clicks a button: 'a' and Enter (13) send nothing. The redraw flag is reset just
// before Space, so the check sees the request Space alone makes.
TEST_F(Hooks, ButtonsClickOnSpace) {
    eval("b: make face! [type: 'button size: 4x1 text: \"OK\" extra: 'b]");
    eval("w: make-window 4x1 reduce [b]");
    key("b", 'a');
    key("b", 13);
    EXPECT_EQ(g_sent, std::vector<Sent>{});
    screen::state().redraw_requested = false;
    key("b", ' ');
    EXPECT_EQ(g_sent, (std::vector<Sent>{{"click", "b", 0}}));
    EXPECT_TRUE(screen::state().redraw_requested);
}

// ---- Text list -------------------------------------------------------------------------

TEST_F(Hooks, ATextListMovesItsSelectionAndScrolls) {
    // The list is 6x2, so two items show; scroll is the number of items above the first one shown,
    // and each sent entry carries the item then selected.
    struct Case {
        const char* name;
        int count;            // items
        const char* selected;
        int scroll;           // the scroll top before
        Input input;
        const char* after;    // selected
        int scroll_after;
        std::vector<Sent> sent;
    };
    // A click picks scroll top + row + 1, its column not counting: c(3, 1) with scroll 2 gives
    // item 4. With 3 items and scroll 2, the same row would be item 4, past the end, so nothing
    // changes.
    const Case cases[] = {
        {"up at item 1 is ignored", 5, "1", 0, s(UP), "1", 0, {}},
        {"down at the last item is ignored", 5, "5", 3, s(DOWN), "5", 3, {}},
        {"down", 5, "1", 0, s(DOWN), "2", 0, {{"select", "l", 2}, {"change", "l", 2}}},
        {"down past the visible rows scrolls", 5, "2", 0, s(DOWN), "3", 1,
         {{"select", "l", 3}, {"change", "l", 3}}},
        {"up within the visible rows", 5, "5", 3, s(UP), "4", 3, {{"select", "l", 4}, {"change", "l", 4}}},
        {"up above the visible rows scrolls", 5, "4", 3, s(UP), "3", 2,
         {{"select", "l", 3}, {"change", "l", 3}}},
        {"down without a selection selects the first", 5, "none", 0, s(DOWN), "1", 0,
         {{"select", "l", 1}, {"change", "l", 1}}},
        {"other keys are not handled", 5, "2", 0, k(' '), "2", 0, {}},
        {"a click selects scroll top + row + 1", 5, "1", 2, c(3, 1), "4", 2,
         {{"select", "l", 4}, {"change", "l", 4}}},
        {"a click on the selected item sends nothing", 5, "4", 2, c(0, 1), "4", 2, {}},
        {"a click below the last item does nothing", 3, "1", 2, c(0, 1), "1", 2, {}},
        {"a click on the last item", 3, "1", 1, c(0, 1), "3", 1, {{"select", "l", 3}, {"change", "l", 3}}},
    };
    // Items are the strings "1" to count; selected is script source, so none means no selection.
    for (const Case& cs : cases) {
        eval(std::string("l: make face! [type: 'text-list size: 6x2 extra: 'l selected: ") + cs.selected +
             " data: collect [repeat i " + std::to_string(cs.count) + " [keep form i]]]");
        eval("w: make-window 6x5 reduce [l]");
        // Set after the window is made, so each case starts at its own scroll top whatever making
        // the list chose.
        widget("l")->scroll_top = cs.scroll;
        g_sent.clear();
        send("l", cs.input);
        EXPECT_EQ(eval("l/selected"), cs.after) << cs.name;
        EXPECT_EQ(widget("l")->scroll_top, cs.scroll_after) << cs.name;
        EXPECT_EQ(g_sent, cs.sent) << cs.name;
    }
}

// The select event's answer decides whether change follows, and a handler's own assignment to
// selected outlasts the move: from 2, a DOWN reports item 3 but selected stays 1.
TEST_F(Hooks, ATextListsSelectHandlerDecides) {
    eval("l: make face! [type: 'text-list size: 6x3 extra: 'l selected: 1 data: [\"a\" \"b\" \"c\"] flags: [focusable]]");
    eval("w: make-window 6x3 reduce [l]");
    g_sent.clear();
    // `select` answered done: the selection moves, no change follows.
    g_select_done = true;
    special("l", DOWN);
    EXPECT_EQ(eval("l/selected"), "2");
    EXPECT_EQ(g_sent, (std::vector<Sent>{{"select", "l", 2}}));
    // The list shows the new selection.
    render();
    // The cell of item 2 is drawn reversed, and the one of item 1 no longer is.
    EXPECT_TRUE(at(0, 1).attrs & screen::ATTR_REVERSE);
    EXPECT_FALSE(at(0, 0).attrs & screen::ATTR_REVERSE);
    // A `select` handler that set `selected` itself keeps its value.
    g_select_done = false;
    g_sent.clear();
    g_on_select = "l/selected: 1";
    special("l", DOWN);
    EXPECT_EQ(eval("l/selected"), "1");
    EXPECT_EQ(g_sent, (std::vector<Sent>{{"select", "l", 3}}));
}

}  // namespace widget_tests
