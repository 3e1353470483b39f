// The lives of widgets: made (the first focus, the window's extent, handles,
// fonts realised), updated (the facets in order, a list's removals, fonts
// and paras), measured (text metrics), destroyed (every reference dropped,
// the loop level), and the small operations and routines of the back-end.
#include "tests/support/eval_env.h"
#include "tests/terminal/widget_env.h"

namespace widget_tests {

using Life = Widgets;

// ---- Making ----------------------------------------------------------------------------

TEST_F(Life, TheFirstFocusableWidgetMadeInAWindowTakesTheFocus) {
    // a is a base without the flag, so f, the first focusable face, takes the focus; the single
    // word 'focusable counts as the block form does, and g, focusable too, stays unfocused.
    eval("a: make face! [type: 'base size: 4x1 extra: 'a]");
    eval("f: make face! [type: 'field offset: 0x1 size: 4x1 flags: 'focusable extra: 'f]");
    eval("g: make face! [type: 'field offset: 0x2 size: 4x1 flags: [focusable] extra: 'g]");
    eval("w: make-window 4x3 reduce [a f g]");
    // The window held the focus until then.
    EXPECT_EQ(g_sent, (std::vector<Sent>{{"unfocus", "win", 0}, {"focus", "f", 0}}));
    // Both the back-end and the window record f, and the window's own W_FOCUSED flag is dropped as
    // its focus passes to a child.
    const gui::Backend& b = gui::backend();
    EXPECT_EQ(b.focused, widget("f"));
    EXPECT_EQ(widget("w")->window->focused, widget("f"));
    EXPECT_EQ(eval("reduce [gui/has-focus? f/state/1 gui/has-focus? g/state/1 TUI-helpers/focused? f]"),
              "[true false true]");
    EXPECT_FALSE(widget("w")->flags & gui::W_FOCUSED);
    // The window's `selected` moves it.
    eval("w/selected: g");
    EXPECT_EQ(b.focused, widget("g"));
    EXPECT_EQ(eval("reduce [TUI-helpers/focused? f TUI-helpers/focused? g]"), "[false true]");
}

// a reaches column 2 + 10 = 12 and row 1 + 4 = 5, past the window's 8x2, so the extent grows to
// 12x5 and the rendered grid takes that size.
TEST_F(Life, AWindowsExtentHoldsItsChildrenAndItsGridFollows) {
    eval("a: make face! [type: 'base offset: 2x1 size: 10x4 extra: 'a]");
    eval("b: make face! [type: 'base offset: 1x1 size: 30x1 extra: 'b]");
    eval("p: make face! [type: 'panel offset: 0x0 size: 3x3 pane: reduce [b] extra: 'p]");
    eval("w: make-window 8x2 reduce [a p]");
    const screen::Window& window = *widget("w")->window;
    // b is no direct child: its panel holds it.
    EXPECT_EQ(window.right, 12);
    EXPECT_EQ(window.bottom, 5);
    render();
    EXPECT_EQ(screen::state().width, 12);
    EXPECT_EQ(screen::state().height, 5);
    // A window size larger than its children wins: right becomes the larger of 20 and 12, so 20.
    eval("w/size: 20x2");
    EXPECT_EQ(window.right, 20);
    // Shrunk to 4x1, a ends at row 2, so the panel's 0 + 3 = 3 sets the bottom.
    eval("a/size: 4x1");
    EXPECT_EQ(window.bottom, 3);
}

// Faces hold any numbers; a widget's box is whole-cell arithmetic away from
// the screen, so NaN reads as 0 and the rest stays within a million cells.
TEST_F(Life, AnyOffsetAndSizeGiveABoundedFiniteBox) {
    // NaN becomes 0, and any coordinate or extent beyond 1048576 cells either way is held at that
    // bound, so the infinities and the near-int32 limits give the same box; a negative size stays
    // negative.
    struct Case {
        const char* offset;
        const char* size;
        float left, top, width, height;
    };
    const Case cases[] = {
        {"0x0", "(1.#NaN, 2)", 0, 0, 0, 2},
        {"(1.#NaN, 1.#NaN)", "3x1", 0, 0, 3, 1},
        {"(-1.#INF, 1.#INF)", "(1e30, -1e30)", -1048576, 1048576, 1048576, -1048576},
        {"-2147483647x2147483647", "2147483647x-2147483647", -1048576, 1048576, 1048576, -1048576},
    };
    eval("f: make face! [type: 'field size: 10x1 text: \"ab\" extra: 'f]");
    eval("w: make-window 20x3 reduce [f]");
    for (const Case& c : cases) {
        eval(std::string("f/offset: ") + c.offset + " f/size: " + c.size);
        const gui::Widget* w = widget("f");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->left, c.left) << c.offset << " " << c.size;
        EXPECT_EQ(w->top, c.top) << c.offset << " " << c.size;
        EXPECT_EQ(w->width(), c.width) << c.offset << " " << c.size;
        EXPECT_EQ(w->height(), c.height) << c.offset << " " << c.size;
        // Each box is also drawn and typed into, so a case that fails in rendering or editing
        // shows here too.
        render();
        key("f", 'x');
    }
    // A field no cell wide takes no character.
    eval("f/offset: 0x0 f/size: (1.#NaN, 1) f/text: \"ab\"");
    key("f", 'x');
    EXPECT_EQ(eval("f/text"), "\"ab\"");
}

// The handle kept in state/1 names the widget only together with its own face; a face made with
// the same state, or with a state holding no handle, gets none.
TEST_F(Life, AFaceGetsAHandleThatDiesWithItsWidget) {
    eval("a: make face! [type: 'base size: 4x1 extra: 'a]");
    eval("w: make-window 4x1 reduce [a]");
    EXPECT_EQ(eval("handle? h: gui/face-handle? a"), "true");
    EXPECT_EQ(eval("h = a/state/1"), "true");
    EXPECT_EQ(eval("same? gui/get-face-handle a a/state/1"), "true");
    // A copy of the face's state names no widget of the copy.
    EXPECT_EQ(eval("gui/face-handle? make face! [state: a/state]"), "none");
    EXPECT_EQ(eval("gui/face-handle? make face! []"), "none");
    EXPECT_EQ(eval("gui/face-handle? make face! [state: [1 2]]"), "none");
    // Removing the face destroys its widget and empties its state; putting the old handle back
    // revives nothing, and the dead handle reads as no focus and data 0.
    eval("remove w/pane");
    EXPECT_EQ(eval("a/state"), "none");
    EXPECT_EQ(eval("a/state: reduce [h 0 none false] gui/face-handle? a"), "none");
    EXPECT_EQ(eval("gui/has-focus? h"), "false");
    EXPECT_EQ(eval("gui/widget-data h"), "0");
    // A new widget in the same slot has another handle.
    eval("b: make face! [type: 'base size: 4x1 extra: 'b] append w/pane b");
    EXPECT_EQ(eval("b/state/1 = h"), "false");
    // Even with b alive in that slot, the old handle stays dead for a.
    EXPECT_EQ(eval("a/state: reduce [h 0 none false] gui/face-handle? a"), "none");
}

TEST_F(Life, AFaceFontIsRealisedAndItsChangesReachTheScreenAtOnce) {
    eval("calls: copy []");
    // update-font is wrapped to record each flags value it gets, so calls lists the font changes
    // that reached the back-end.
    eval("system/view/platform/update-font: func [font flags] [append calls flags gui/update-font font flags]");
    eval("fo: make font! [size: 9] f: make face! [type: 'base size: 4x1 text: \"x\" font: fo extra: 'f]");
    eval("w: make-window 4x1 reduce [f] link-sub-to-parent f 'font none fo");
    EXPECT_EQ(eval("fo/state"), "[]");
    render();
    screen::state().redraw_requested = false;
    // Marking the font realised and changing its size calls update-font once with 1 and empties
    // the state, and a redraw is asked at once.
    eval("append fo/state 'realised fo/size: 12");
    EXPECT_EQ(eval("calls"), "[1]");
    EXPECT_EQ(eval("fo/state"), "[]");  // emptied, still realised
    EXPECT_TRUE(screen::state().redraw_requested);
    // The colour keeps the realised form and still redraws.
    screen::state().redraw_requested = false;
    // A colour change calls it with 5 and leaves realised in place; rendered, 255.0.0 shows as
    // palette entry 196.
    eval("append fo/state 'realised fo/color: 255.0.0");
    EXPECT_EQ(eval("calls"), "[1 5]");
    EXPECT_EQ(eval("fo/state"), "[realised]");
    EXPECT_TRUE(screen::state().redraw_requested);
    render();
    EXPECT_EQ(at(0, 0).fg, screen::colour256(196));
    // A font that was realised already keeps its state.
    eval("fo2: make font! [state: [keep]] g: make face! [type: 'base size: 1x1 font: fo2] append w/pane g");
    EXPECT_EQ(eval("fo2/state"), "[keep]");
    // A face destroyed leaves its font's and its para's faces.
    eval("pa: make para! [] link-sub-to-parent f 'para none pa f/para: pa");
    // Each font and para keeps its faces in parent: before the removal each holds one, afterwards
    // both are empty and fo/parent stands at its tail.
    EXPECT_EQ(eval("reduce [length? head fo/parent length? head pa/parent]"), "[1 1]");
    eval("remove find w/pane f");
    EXPECT_EQ(eval("reduce [head fo/parent head pa/parent tail? fo/parent]"), "[[] [] true]");
}

// ---- Updating --------------------------------------------------------------------------

TEST_F(Life, UpdateViewAppliesTheChangedFacetsInOrderAndClearsThem) {
    eval("seen: copy []");
    // The progress hook records auto-sync? as it runs and sets the text, so seen shows the setting
    // the update ran under.
    eval("TUI-helpers/make-progress-ui: func [face] [append seen system/view/auto-sync? face/text: \"ui\"]");
    eval("img: make image! [4x4 255.0.0]");
    eval("p: make face! [type: 'progress offset: 1x1 size: 2x1 extra: 'p data: 0.5]");
    eval("f: make face! [type: 'field offset: 0x3 size: 3x1 flags: [focusable] extra: 'f]");
    eval("g: make face! [type: 'field offset: 0x4 size: 3x1 flags: [focusable] extra: 'g]");
    eval("w: make-window 10x6 reduce [p f g]");
    g_sent.clear();
    // With auto-sync? off, the assignments below are only marked in the state, and nothing is sent
    // until update-view.
    eval("clear seen system/view/auto-sync?: false");
    eval("p/rate: 2 p/offset: 3x2 p/size: 4x2 p/enabled?: false p/visible?: false p/flags: [all-over password]"
         " p/image: img");
    eval("w/selected: g");
    // The mark word after the assignments; only its clearing to 0 is checked below.
    EXPECT_EQ(eval("p/state/2"), "68374");
    EXPECT_TRUE(g_sent.empty());
    eval("system/view/auto-sync?: true");
    // update-view on the window applies its selected, then on p the changed facets, the timer
    // removed before it is set for the new rate.
    eval("gui/update-view w");
    eval("gui/update-view p");
    // The timer of `rate`, then the focus of the window's `selected`.
    EXPECT_EQ(g_sent, (std::vector<Sent>{{"unfocus", "f", 0}, {"focus", "g", 0}, {"remove-timer", "p", 0},
                                         {"set-timer", "p", 0}}));
    const gui::Widget* w = widget("p");
    // Offset 3x2 and size 4x2 give left 3, top 2, right 3 + 4 = 7 and bottom 2 + 2 = 4.
    EXPECT_EQ(w->left, 3);
    EXPECT_EQ(w->top, 2);
    EXPECT_EQ(w->right, 7);
    EXPECT_EQ(w->bottom, 4);
    EXPECT_EQ(eval("p/offset"), "(3, 2)");
    EXPECT_EQ(w->flags & (gui::W_DISABLED | gui::W_HIDDEN | gui::W_ALL_OVER | gui::W_PASSWORD),
              gui::W_DISABLED | gui::W_HIDDEN | gui::W_ALL_OVER | gui::W_PASSWORD);
    // The image cells are made for the new size.
    EXPECT_EQ(w->image_cells.size(), 8u);
    // The update hook ran with auto-sync? off, and what it changed is not
    // left marked.
    EXPECT_EQ(eval("seen"), "[false]");
    EXPECT_EQ(eval("system/view/auto-sync?"), "true");
    EXPECT_EQ(eval("reduce [p/state/2 w/state/2]"), "[0 0]");
    // With auto-sync? on again, each assignment applies at once: the flags clear, a rate of none
    // removes the timer, and an unknown flag word is an error.
    eval("p/enabled?: true p/visible?: true p/flags: none p/rate: none");
    EXPECT_EQ(w->flags & (gui::W_DISABLED | gui::W_HIDDEN | gui::W_ALL_OVER | gui::W_PASSWORD), 0u);
    EXPECT_EQ(g_sent.back(), (Sent{"remove-timer", "p", 0}));
    EXPECT_EQ(eval("p/flags: 'bogus"), "error script/invalid-arg");
}

TEST_F(Life, ImageCellsFollowTheSize) {
    // Cells follow the face's size, not the image's: 2x1 gives 2 and 3x2 gives 6 with image_width
    // 3 while the image stays 2x2; no image leaves none.
    eval("i: make face! [type: 'base size: 2x1 image: make image! [2x2 255.0.0] extra: 'i]");
    eval("w: make-window 4x2 reduce [i]");
    EXPECT_EQ(widget("i")->image_cells.size(), 2u);
    eval("i/size: 3x2");
    EXPECT_EQ(widget("i")->image_cells.size(), 6u);
    EXPECT_EQ(widget("i")->image_width, 3);
    eval("i/image: none");
    EXPECT_TRUE(widget("i")->image_cells.empty());
}

// An event whose widget went during its dispatch has no face.
TEST_F(Life, AnEventOfADestroyedWidgetHasNoFace) {
    eval("a: make face! [type: 'base size: 4x1 extra: 'a]");
    eval("w: make-window 4x1 reduce [a]");
    // The event is made for a and stored as the script global ev; read again after the removal,
    // its face is none although the event was made while a lived.
    event::Dispatch d(event::EVT_CLICK, 0, {widget("a"), 0, 0, 0, 0});
    Cell e{};
    d.make_at(&e);
    test::set_global("ev", e);
    EXPECT_EQ(eval("ev/face/extra"), "a");
    eval("remove w/pane");
    EXPECT_EQ(eval("ev/face"), "none");
}

TEST_F(Life, ARateStartsATimerAndAFaceWithoutWidgetIsNotUpdated) {
    // A rate at make time sends set-timer; update-view on a face whose state names no live widget,
    // or that has no widget, answers none and sends nothing.
    eval("t: make face! [type: 'base size: 1x1 rate: 10 extra: 't]");
    eval("w: make-window 4x1 reduce [t]");
    EXPECT_EQ(g_sent, (std::vector<Sent>{{"set-timer", "t", 0}}));
    g_sent.clear();
    EXPECT_EQ(eval("gui/update-view make face! [state: [1 2]]"), "none");
    EXPECT_EQ(eval("gui/update-view make face! [type: 'base]"), "none");
    EXPECT_TRUE(g_sent.empty());
}

// Showing the window already shown keeps hovered, captured and pressed, while switching to v
// clears all three.
TEST_F(Life, ShowingTheShownWindowKeepsThePointersCapture) {
    eval("b: make face! [type: 'base size: 2x1 extra: 'b]");
    eval("w: make-window 6x3 reduce [b]");
    eval("v: make-window 6x3 []");
    gui::Backend& b = gui::backend();
    gui::Widget* base = widget("b");
    gui::show_window(widget("w"));
    b.hovered = b.captured = base;
    b.pressed = {base};
    // Shown again, as a dragged face's window is at every move.
    gui::show_window(widget("w"));
    EXPECT_EQ(b.captured, base);
    EXPECT_EQ(b.hovered, base);
    EXPECT_EQ(b.pressed.size(), 1u);
    // Another window: the pointer's state is the old one's, forgotten.
    gui::show_window(widget("v"));
    EXPECT_EQ(b.captured, nullptr);
    EXPECT_EQ(b.hovered, nullptr);
    EXPECT_TRUE(b.pressed.empty());
}

TEST_F(Life, AListKeepsItsSelectionInSight) {
    // Made with an item below its rows selected, it shows that item last.
    eval("l: make face! [type: 'text-list size: 6x3 extra: 'l selected: 9 data: collect [repeat i 10 [keep form i]]]");
    eval("w: make-window 6x3 reduce [l]");
    gui::Widget* w = widget("l");
    // Three rows show, so with 9 selected, scroll top 6 shows items 7 to 9 with the selection
    // last.
    EXPECT_EQ(w->scroll_top, 6);
    // A script's selection above or below the rows shown scrolls to it.
    eval("l/selected: 2");
    // Item 2 lies above the rows shown and becomes the first, scroll 1; item 10 lies below and
    // becomes the last, scroll 10 - 3 = 7.
    EXPECT_EQ(w->scroll_top, 1);
    eval("l/selected: 10");
    EXPECT_EQ(w->scroll_top, 7);
    // One within them scrolls nothing; one past the end counts as the last.
    eval("l/selected: 9");
    EXPECT_EQ(w->scroll_top, 7);
    // 40 is past the 10 items and counts as item 10, already shown at scroll 7.
    eval("l/selected: 40");
    EXPECT_EQ(w->scroll_top, 7);
}

TEST_F(Life, AListsRemovalsMoveItsScrollTopAndLowerItsSelection) {
    eval("l: make face! [type: 'text-list size: 6x3 extra: 'l selected: 9 data: collect [repeat i 10 [keep form i]]]");
    eval("w: make-window 6x3 reduce [l]");
    gui::Widget* w = widget("l");
    // Set directly, so the removals below start from scroll top 6.
    w->scroll_top = 6;
    eval("remove/part at l/data 3 5");
    EXPECT_EQ(w->scroll_top, 2);
    EXPECT_EQ(eval("l/selected"), "5");
    // Removals past the scroll top leave it.
    eval("remove back tail l/data");
    EXPECT_EQ(w->scroll_top, 2);
    EXPECT_EQ(eval("l/selected"), "4");
    // Clearing the data leaves both the scroll top and the selection at 0.
    eval("clear l/data");
    EXPECT_EQ(w->scroll_top, 0);
    EXPECT_EQ(eval("l/selected"), "0");
    // Additions change neither.
    w->scroll_top = 1;
    eval("append l/data [\"a\" \"b\"]");
    EXPECT_EQ(w->scroll_top, 1);
    // A drop-list's change of no item does nothing, not even an update.
    eval("d: make face! [type: 'drop-list size: 6x1 extra: 'd] append w/pane d d/state/2: 128");
    eval("gui/update-facet d 'data [] 'remove none 0 0");
    EXPECT_EQ(eval("d/state/2"), "128");
    eval("gui/update-facet d 'data [] 'remove none 0 1");
    EXPECT_EQ(eval("d/state/2"), "0");
}

TEST_F(Life, UpdateParaMarksThePara) {
    eval("a: make face! [type: 'base size: 4x1 extra: 'a]");
    eval("w: make-window 4x1 reduce [a]");
    // update-para sets a mark in state/2, read here as 262144.
    eval("gui/update-para a 3");
    EXPECT_EQ(eval("a/state/2"), "262144");
}

// ---- Measuring -------------------------------------------------------------------------

// "abcdef^/gh" wrapping at 4 columns: "abcd", "ef", "gh".
TEST_F(Life, TextBoxMetricsOnATextThatWraps) {
    // With 0, positions come back as zero-based column and row: index 5, 'e', opens row 1, index
    // 7, the newline after "ef", sits at column 2, and indexes past either end are held at the
    // text's start and end. The point 3x1, past "ef", gives 7, and 0x9, below the last row, gives
    // 10. In the wide-character text at 3 columns, the second wide character cannot follow the
    // first's 2 columns, so index 2 opens row 1.
    eval("r: make face! [type: 'rich-text size: 4x3 text: \"abcdef^/gh\"]");
    test::expect_results({
        {"gui/text-box-metrics r 1 0", "(0, 0)"},
        {"gui/text-box-metrics r 5 0", "(0, 1)"},
        {"gui/text-box-metrics r 7 0", "(2, 1)"},
        {"gui/text-box-metrics r 8 0", "(0, 2)"},
        {"gui/text-box-metrics r 10 0", "(2, 2)"},
        {"gui/text-box-metrics r 99 0", "(2, 2)"},
        {"gui/text-box-metrics r -5 0", "(0, 0)"},
        {"gui/text-box-metrics r 1 6", "(1, 1)"},
        {"gui/text-box-metrics r 8 6", "(1, 3)"},
        {"gui/text-box-metrics r 1x0 1", "2"},
        {"gui/text-box-metrics r (1.5, 0.5) 5", "2"},
        {"gui/text-box-metrics r 3x1 1", "7"},
        {"gui/text-box-metrics r 9x0 5", "5"},
        {"gui/text-box-metrics r 0x2 1", "8"},
        {"gui/text-box-metrics r 0x9 1", "10"},
        {"gui/text-box-metrics r -1x-1 5", "1"},
        {"gui/text-box-metrics r 0 2", "1.0"},
        {"gui/text-box-metrics r 0 3", "(4, 3)"},
        {"gui/text-box-metrics r 0 4", "3"},
        {"gui/text-box-metrics r 0 9", "3"},
        {"gui/text-box-metrics r \"x\" 0", "none"},
        {"gui/text-box-metrics make face! [] 1 0", "none"},
        {"gui/text-box-metrics make face! [text: \"\u4E2D\u4E2Da\" size: 3x2] 2 0", "(0, 1)"},
        {"gui/text-box-metrics make face! [text: \"\u4E2D\u4E2Da\" size: 3x2] 3x0 5", "2"},
    });
}

// The widest line sets the width: a wide character and "xyz" take 2 + 3 = 5 columns over 2 lines,
// and an empty text still counts one line.
TEST_F(Life, TextSizesAndTheScreenSize) {
    test::expect_results({
        {"gui/get-text-size make face! [] \"ab^/\u4E2Dxyz\"", "(5, 2)"},
        {"gui/get-text-size make face! [] \"\"", "(0, 1)"},
        {"gui/get-text-size make face! [] none", "none"},
        {"gui/get-screen-size", "100x30"},
    });
}

// ---- Destroying ------------------------------------------------------------------------

// What the event loop does with the back-end's state on a move, a key and a
// tick, so that a reference left to a freed widget is followed.
std::vector<gui::Widget*> g_timers;

// Hovered and captured get an over event flagged away, and every pressed widget gets a release.
void move_pointer() {
    gui::Backend& b = gui::backend();
    for (gui::Widget* w : {b.hovered, b.captured})
        if (w) w->hooks->event(w, event::EVT_OVER, event::GuiEvent{w, 1, 1, 0, 0}, event::FLAG_AWAY);
    for (gui::Widget* w : b.pressed) w->hooks->event(w, event::EVT_UP, event::GuiEvent{w, 0, 0, 0, 0}, 0);
}

// Only the focused widget gets the key; with none focused, nothing is sent.
void type_key(int32_t code) {
    if (gui::Widget* w = gui::backend().focused)
        w->hooks->event(w, event::EVT_KEY, event::GuiEvent{w, 0, 0, code, 0}, 0);
}

// Every widget whose timer was started and not stopped gets a time event.
void tick() {
    for (gui::Widget* w : g_timers) w->hooks->event(w, event::EVT_TIME, event::GuiEvent{w, 0, 0, 0, 0}, 0);
}

// The recorder's two send hooks, plus timer hooks that add a widget to g_timers when its timer
// starts and drop every entry of it when the timer stops.
const gui::LoopHooks TIMED = {
    RECORDING.send,
    RECORDING.send_value,
    [](gui::Widget* w) { g_timers.push_back(w); },
    [](gui::Widget* w) { g_timers.erase(std::remove(g_timers.begin(), g_timers.end(), w), g_timers.end()); },
};

// Five references are set up before any removal: k hosts f's caret, f holds the focus, h is
// hovered and pressed, c is captured and pressed, and t has a timer.
TEST_F(Life, ADestroyedWidgetIsReferencedNoMore) {
    g_timers.clear();
    gui::g_loop = TIMED;
    eval("f: make face! [type: 'field size: 4x1 flags: [focusable] extra: 'f text: \"ab\"]");
    eval("h: make face! [type: 'base offset: 0x1 size: 4x1 extra: 'h]");
    eval("c: make face! [type: 'button offset: 0x2 size: 4x1 extra: 'c]");
    eval("t: make face! [type: 'base offset: 0x3 size: 4x1 rate: 5 extra: 't]");
    eval("k: make face! [type: 'base offset: 4x0 size: 1x1 options: reduce ['caret f] extra: 'k]");
    eval("p: make face! [type: 'panel size: 5x4 pane: reduce [f h c t k] extra: 'p]");
    eval("w: make-window 6x4 reduce [p]");
    gui::Backend& b = gui::backend();
    ASSERT_EQ(b.focused, widget("f"));
    ASSERT_EQ(g_timers.size(), 1u);
    ASSERT_EQ(widget("f")->caret_host, widget("k")->handle);
    b.hovered = widget("h");
    b.captured = widget("c");
    b.pressed = {widget("c"), widget("h")};
    gui::Widget* window = widget("w");
    // The widgets alive now; the five removals below must lower this by exactly 5.
    const int32_t live = gui::live_widgets();

    // One by one: the caret host, the focused field, then the rest.
    eval("remove find p/pane k");
    EXPECT_EQ(widget("f")->caret_host, 0u);
    eval("remove find p/pane f");
    // With its focused child gone, the window takes the focus itself and records no focused child.
    EXPECT_EQ(b.focused, window);
    EXPECT_TRUE(window->flags & gui::W_FOCUSED);
    EXPECT_EQ(window->window->focused, nullptr);
    // The three left after k and f went: h, c and t.
    eval("remove/part p/pane 3");
    EXPECT_EQ(b.hovered, nullptr);
    EXPECT_EQ(b.captured, nullptr);
    EXPECT_TRUE(b.pressed.empty());
    EXPECT_TRUE(g_timers.empty());
    EXPECT_EQ(gui::live_widgets(), live - 5);
    EXPECT_EQ(eval("reduce [f/state h/state c/state t/state k/state]"), "[none none none none none]");
    move_pointer();
    type_key('x');
    tick();
    render();
}

// v, opened last, is the active window until destroyed; the back-end then returns to w and its
// focused field.
TEST_F(Life, DestroyingATreeDestroysItsChildrenFirstAndTheWindowLast) {
    g_timers.clear();
    gui::g_loop = TIMED;
    eval("f: make face! [type: 'field size: 4x1 flags: [focusable] extra: 'f text: \"ab\" rate: 1]");
    eval("p: make face! [type: 'panel size: 5x4 pane: reduce [f] extra: 'p]");
    eval("w: make-window 6x4 reduce [p]");
    eval("v: make-window 3x3 []");
    gui::Backend& b = gui::backend();
    b.hovered = widget("f");
    b.captured = widget("p");
    b.pressed = {widget("f")};
    screen::State& s = screen::state();
    EXPECT_EQ(s.window, widget("v")->window);
    // The window opened last is the active one; destroying it makes the one
    // before active again, with its focus.
    eval("gui/destroy-view v false");
    EXPECT_EQ(s.window, widget("w")->window);
    EXPECT_EQ(b.focused, widget("f"));
    EXPECT_EQ(b.current_window, widget("w"));
    // Destroying w takes its panel and field with it, leaving no live widget, window, focus or
    // current window, and the faces' states none.
    eval("gui/destroy-view w false");
    EXPECT_EQ(gui::live_widgets(), 0);
    EXPECT_TRUE(b.windows.empty());
    EXPECT_EQ(s.window, nullptr);
    EXPECT_EQ(b.focused, nullptr);
    EXPECT_EQ(b.current_window, nullptr);
    EXPECT_EQ(eval("reduce [w/state p/state f/state]"), "[none none none]");
    move_pointer();
    type_key('x');
    tick();
    render();
}

TEST_F(Life, OnlyAWindowsOwnBlockingLoopEndsWithIt) {
    eval("a: make face! [type: 'base size: 4x1 extra: 'a]");
    eval("w: make-window 4x1 reduce [a]");
    eval("v: make-window 4x1 []");
    eval("u: make-window 4x1 []");
    gui::Backend& b = gui::backend();
    // Two blocking loops are marked as running; only a destroy flagged true lowers the level, and
    // only once for the same window.
    b.loop_level = 2;
    eval("remove w/pane");  // a child face
    EXPECT_EQ(b.loop_level, 2);
    eval("gui/destroy-view v false");  // a window opened without waiting
    EXPECT_EQ(b.loop_level, 2);
    eval("gui/destroy-view u true");  // the window a blocking loop runs for
    EXPECT_EQ(b.loop_level, 1);
    eval("gui/destroy-view u true");  // destroyed already
    EXPECT_EQ(b.loop_level, 1);
}

// v holds the focus itself because it has no focusable child; showing w by its handle brings back
// f's focus and forgets the pointer's state.
TEST_F(Life, ShowingAWindowMakesItActive) {
    eval("f: make face! [type: 'field size: 4x1 flags: [focusable] extra: 'f]");
    eval("w: make-window 4x1 reduce [f]");
    eval("v: make-window 4x1 []");
    gui::Backend& b = gui::backend();
    b.hovered = widget("f");
    b.captured = widget("f");
    b.pressed = {widget("f")};
    EXPECT_EQ(b.focused, widget("v"));
    eval("gui/show-window w/state/1");
    EXPECT_EQ(screen::state().window, widget("w")->window);
    EXPECT_EQ(b.focused, widget("f"));
    EXPECT_EQ(b.hovered, nullptr);
    EXPECT_EQ(b.captured, nullptr);
    EXPECT_TRUE(b.pressed.empty());
    eval("gui/show-window v/state/1");
    EXPECT_EQ(b.focused, widget("v"));
    // Only a widget of the active window asks for a redraw.
    screen::state().redraw_requested = false;
    eval("gui/redraw f/state/1");
    EXPECT_FALSE(screen::state().redraw_requested);
    eval("gui/refresh-window v/state/1");
    EXPECT_TRUE(screen::state().redraw_requested);
}

// k, at 6x2, names f as its caret owner in options; rendered with f focused, the screen caret sits
// on k's cell, row 2 column 6, not on the field.
TEST_F(Life, ABaseShowsAFieldsCaretWhenTheFieldHasTheFocus) {
    eval("f: make face! [type: 'field size: 4x1 text: \"ab\" flags: [focusable] extra: 'f]");
    eval("k: make face! [type: 'base offset: 6x2 size: 1x1 extra: 'k]");
    eval("w: make-window 8x3 reduce [f k]");
    // g shares k's options block, so both name f.
    eval("k/options: reduce ['caret f] g: make face! [type: 'base offset: 6x2 size: 1x1 extra: 'g options: k/options]"
         " append w/pane g");
    render();
    const screen::State& s = screen::state();
    EXPECT_TRUE(s.caret_shown);
    EXPECT_EQ(s.caret_row, 2);
    EXPECT_EQ(s.caret_column, 6);
    // An odd option list is no caret option.
    eval("k2: make face! [type: 'base size: 1x1 options: reduce ['caret f 'x]] append w/pane k2");
    EXPECT_FALSE(widget("k2")->flags & gui::W_CARET_HOST);
}

// ---- The small operations --------------------------------------------------------------

TEST_F(Life, InitSetsThePlatformAndTheColourMode) {
    // init reads the script's colour-mode into the back-end and fills the platform fields; with
    // TUI-helpers set to none it leaves the earlier mode, 2, as it was.
    eval("colour-mode: 4 gui/init");
    EXPECT_EQ(eval("reduce [system/view/platform/version system/view/platform/build system/view/platform/product]"),
              "[10.10.10 1000 0]");
    EXPECT_EQ(gui::backend().colour_mode, 4);
    eval("colour-mode: 2 gui/init");
    EXPECT_EQ(gui::backend().colour_mode, 2);
    eval("TUI-helpers: none gui/init");
    EXPECT_EQ(gui::backend().colour_mode, 2);
}

TEST_F(Life, TheRequestersHandOnWhatTheBackEndGives) {
    // Each request answers with a block of what reached the back-end, so the call itself is
    // compared; request-font answers its own font, and with TUI-helpers none a request answers
    // none.
    test::expect_results({
        // The title, the start and the filter are handed on (a requester
        // started at the current folder whatever it was asked); values of
        // other types become none.
        {"gui/request-file \"T\" %a.txt [\"Text\" \"*.txt\"] true false",
         "[request-file \"T\" %a.txt [\"Text\" \"*.txt\"] true false]"},
        {"gui/request-dir \"T\" %d/ [\"x\" \"*\"] false true", "[request-dir \"T\" %d/ [\"x\" \"*\"] false true]"},
        {"gui/request-dir 1 2 3 false true", "[request-dir none none none false true]"},
        {"gui/request-file 'a \"b.txt\" 1.5 false false", "[request-file none \"b.txt\" none false false]"},
        {"fo: make font! [] same? fo gui/request-font fo none false", "true"},
        {"gui/support-dark-mode?", "false"},
        {"gui/to-image make face! []", "0"},
        {"to image! make face! [type: 'base]", "none"},
        {"gui/do-draw make image! 2x2 [pen 255.0.0 box 0x0 1x1]", "none"},
        {"gui/do-draw make image! 2x2 [foo]", "error script/draw-invalid"},
        {"gui/request-file none none none false false TUI-helpers: none gui/request-file none none none false false",
         "none"},
    });
}

TEST_F(Life, TheWidgetRoutinesAnswerForTheFacesWidget) {
    eval("l: make face! [type: 'text-list size: 4x2 data: [\"a\" \"b\" \"c\"] extra: 'l]");
    eval("w: make-window 4x2 reduce [l]");
    // For a text list, widget-data answers the scroll top, 2 here, by face or by handle; a face
    // with no widget gives 0 and is not focused.
    widget("l")->scroll_top = 2;
    test::expect_results({
        {"TUI-helpers/widget-data l", "2"},
        {"gui/widget-data l/state/1", "2"},
        {"TUI-helpers/widget-data make face! []", "0"},
        {"TUI-helpers/focused? make face! []", "false"},
        {"TUI-helpers/set-face-ui l \"ui\" gui/set-widget-ui w/state/1 \"wu\" 1", "1"},
    });
    // The last call answers 1, and both ui values are kept on their widgets.
    EXPECT_EQ(test::mold_of(widget("l")->ui), "\"ui\"");
    EXPECT_EQ(test::mold_of(widget("w")->ui), "\"wu\"");
    // The four that do nothing here.
    render();
    // The grid is saved so the four routines below can be shown to leave the screen as it was and
    // to ask no redraw.
    const std::string before = grid();
    screen::state().redraw_requested = false;
    test::expect_results({
        {"gui/set-dark-mode w/state/1 true true", "none"},
        {"gui/update-scroller make scroller! [] 0", "none"},
        {"gui/get-text-alt l -1", "none"},
        {"gui/draw-face l/state/1 [fill-pen 255.0.0 box 0x0 3x1] 0", "none"},
    });
    EXPECT_FALSE(screen::state().redraw_requested);
    render();
    EXPECT_EQ(grid(), before);
}

}  // namespace widget_tests
