// What each kind of widget draws into the grid: faces made from face!,
// realised by the back-end's make-view and rendered as a frame renders the
// active window. (The widgets' reactions: test_widgets_hooks.cpp; their
// lives: test_widgets_life.cpp.)
#include "tests/support/eval_env.h"
#include "tests/terminal/widget_env.h"

namespace widget_tests {

using Render = Widgets;
using screen::colour256;
using screen::colour_rgb;

// Short names for the two attribute bits tested below with &; a cell's attrs can carry several
// bits at once.
constexpr uint32_t REVERSE = screen::ATTR_REVERSE, DIM = screen::ATTR_DIM;

TEST_F(Render, AFieldShowsItsTextWithTheCaretAtItsEnd) {
    eval("f: make face! [type: 'field offset: 2x1 size: 10x1 text: \"abc\" flags: [focusable] extra: 'f]");
    eval("w: make-window 14x3 reduce [f]");
    render();
    // Cells the window never draws read '.'; the field fills columns 2 to 11 of row 1 with its
    // text, then blanks out to its width.
    EXPECT_EQ(grid(), "..............\n"
                      "..abc       ..\n"
                      "..............\n");
    const screen::State& s = screen::state();
    EXPECT_TRUE(s.caret_shown);
    EXPECT_EQ(s.caret_row, 1);
    // Column 5 is the field's x offset, 2, plus the three characters of "abc", so the caret sits
    // in the cell just past the text.
    EXPECT_EQ(s.caret_column, 5);
}

TEST_F(Render, AFieldIsOneRowTallAndItsPasswordCellsAreStars) {
    eval("f: make face! [type: 'field size: 6x3 text: \"pw\" flags: [password] extra: 'f]");
    eval("w: make-window 6x3 reduce [f]");
    render();
    // The size asks for three rows, yet only row 0 is drawn and rows 1 and 2 stay '.'. The grid
    // keeps the characters "pw" themselves and marks them with ATTR_PASSWORD instead of storing
    // stars.
    EXPECT_EQ(grid(), "pw    \n......\n......\n");
    EXPECT_TRUE(at(0, 0).attrs & screen::ATTR_PASSWORD);
    // Not focusable, so not focused: no caret.
    EXPECT_FALSE(screen::state().caret_shown);
}

TEST_F(Render, AFocusedButtonIsInReverseVideoWithItsColours) {
    eval("b: make face! [type: 'button size: 6x1 text: \"OK\" flags: [focusable] extra: 'b"
         "  color: 0.0.128 font: make font! [color: 255.255.0] para: make para! [align: 'center]]");
    eval("c: make face! [type: 'button offset: 0x1 size: 6x1 text: \"No\" flags: [focusable] extra: 'c]");
    eval("w: make-window 6x2 reduce [b c]");
    render();
    // Centring "OK" in six cells leaves (6 - 2) / 2 = 2 blanks on each side, so it starts at
    // column 2; c has no para and its text starts at column 0.
    EXPECT_EQ(grid(), "  OK  \nNo    \n");
    // Across b's row the face colour 0.0.128 fills every cell as index 18. Every cell showing a
    // character is reversed, while blanks may go either way. The row of c, the unfocused button,
    // has no reverse.
    for (int x = 0; x < 6; x++) {
        EXPECT_EQ(at(x, 0).bg, colour256(18)) << x;
        EXPECT_TRUE(at(x, 0).attrs & REVERSE || at(x, 0).ch == ' ') << x;
        EXPECT_FALSE(at(x, 1).attrs & REVERSE) << x;
    }
    // The 'O' at column 2 is reversed and carries the font colour 255.255.0 as index 226 in its
    // foreground.
    EXPECT_TRUE(at(2, 0).attrs & REVERSE);
    EXPECT_EQ(at(2, 0).fg, colour256(226));
}

TEST_F(Render, ACheckBoxAndARadioShowTheirUiPrefixes) {
    eval("c: make face! [type: 'check size: 8x1 text: \"news\" data: true extra: 'c]");
    eval("d: make face! [type: 'check offset: 0x1 size: 8x1 text: \"ads\" extra: 'd]");
    eval("r: make face! [type: 'radio offset: 0x2 size: 8x1 text: \"Pro\" extra: 'r]");
    eval("s: make face! [type: 'radio offset: 0x3 size: 8x1 text: \"Free\" data: true extra: 's]");
    eval("w: make-window 8x4 reduce [c d r s]");
    render();
    // Each row is a one-cell prefix, a space and the text, cut to the width of 8. data: true gives
    // the 'on' glyph (rows 0 and 3) and no data gives the 'off' one (rows 1 and 2), with checks
    // and radios using different glyphs.
    EXPECT_EQ(grid(), "\U0001F795 news  \n"
                      "\u2610 ads   \n"
                      "\u25CB Pro   \n"
                      "\u25C9 Free  \n");
}

// The builders keep one radio on in a parent: turning one on turns its
// siblings off, and no other face.
TEST_F(Render, ARadioTurnedOnTurnsItsSiblingsOff) {
    eval("a: make face! [type: 'radio size: 8x1 text: \"Free\" data: true flags: [focusable] extra: 'a]");
    eval("b: make face! [type: 'radio offset: 0x1 size: 8x1 text: \"Pro\" flags: [focusable] extra: 'b]");
    eval("c: make face! [type: 'check offset: 0x2 size: 8x1 text: \"news\" data: true extra: 'c]");
    eval("w: make-window 8x3 reduce [a b c]");
    render();
    EXPECT_EQ(grid(), "\u25C9 Free  \n"
                      "\u25CB Pro   \n"
                      "\U0001F795 news  \n");
    // A space key delivered to b's event hook, as the event loop would deliver it, turns b on; the
    // grid shows this only after the next render.
    key("b", ' ');
    render();
    EXPECT_EQ(grid(), "\u25CB Free  \n"
                      "\u25C9 Pro   \n"
                      "\U0001F795 news  \n");
    // c shares the parent but is a check, so it keeps its true; only the radio a is turned off.
    EXPECT_EQ(eval("reduce [a/data b/data c/data]"), "[false true true]");
}

TEST_F(Render, AGroupBoxDrawsItsBorderAndItsTextOnIt) {
    struct Case {
        const char* options;
        const char* grid;
        uint32_t border_fg;
    };
    // The first case asks for round corners and a 255.0.0 border, expected as index 196; with
    // options none the corners are square and the border keeps COLOUR_DEFAULT.
    const Case cases[] = {
        {"[border-corners: round border-color: 255.0.0]",
         "\u256D Acc \u2500\u256E\n"
         "\u2502      \u2502\n"
         "\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u256F\n",
         colour256(196)},
        {"none",
         "\u250C Acc \u2500\u2510\n"
         "\u2502      \u2502\n"
         "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n",
         screen::COLOUR_DEFAULT},
    };
    for (const Case& c : cases) {
        eval(std::string("g: make face! [type: 'group-box size: 8x3 text: \" Acc \" extra: 'g "
                         "font: make font! [color: 0.0.255] options: ") + c.options + "]");
        eval("w: make-window 8x3 reduce [g]");
        render();
        EXPECT_EQ(grid(), c.grid) << c.options;
        // The two top corners, both sides of row 1, the bottom-right corner and one cell of the
        // bottom edge all take the border colour, whatever the font's colour is.
        for (auto [x, y] : {std::pair{0, 0}, {7, 0}, {0, 1}, {7, 2}, {3, 2}, {7, 1}})
            EXPECT_EQ(at(x, y).fg, c.border_fg) << c.options << " " << x << "," << y;
        // The text, one column right of the corner, in the font's colour.
        EXPECT_EQ(at(2, 0).ch, uint32_t('A'));
        EXPECT_EQ(at(2, 0).fg, colour256(21));
    }
}

TEST_F(Render, ABaseWithoutTextShowsItsHintDim) {
    eval("a: make face! [type: 'base size: 8x1 options: [hint: \"name\"] extra: 'a]");
    eval("b: make face! [type: 'base offset: 0x1 size: 8x1 text: \"Ann\" options: [hint: \"name\"] extra: 'b]");
    eval("c: make face! [type: 'base offset: 0x2 size: 8x1 text: \"\" options: [hint: \"name\"] extra: 'c]");
    eval("w: make-window 8x3 reduce [a b c]");
    render();
    // a has no text and c an empty one, so both show the hint "name" with DIM set, while b's own
    // text "Ann" hides the hint and is drawn without DIM.
    EXPECT_EQ(grid(), "name    \nAnn     \nname    \n");
    EXPECT_TRUE(at(0, 0).attrs & DIM);
    EXPECT_FALSE(at(0, 1).attrs & DIM);
    EXPECT_TRUE(at(0, 2).attrs & DIM);
}

// A 2x4 image in 2x2 cells: each cell the lower half block, its upper
// pixel as the background and its lower as the foreground; a cell whose
// upper pixel is fully transparent is a blank.
TEST_F(Render, ImageCellsAreHalfBlocksOfTwoPixels) {
    struct Case {
        int mode;
        uint32_t red, blue, green, white, black;
    };
    const Case cases[] = {
        {4, colour_rgb(255, 0, 0), colour_rgb(0, 0, 255), colour_rgb(0, 255, 0), colour_rgb(255, 255, 255),
         colour_rgb(0, 0, 0)},
        {2, colour256(196), colour256(21), colour256(46), colour256(231), colour256(16)},
    };
    for (const Case& c : cases) {
        // Each pass sets colour-mode and reinitialises the GUI, so the same pixels are expected as
        // exact RGB in mode 4 and as 256-colour indices in mode 2.
        eval("colour-mode: " + std::to_string(c.mode) + " gui/init");
        eval("img: make image! 2x4 img/1: 255.0.0 img/2: 0.0.0.255 img/3: 0.0.255 img/4: 0.255.0 "
             "img/5: 0.255.0 img/6: 255.255.255 img/7: 255.255.255 img/8: 0.0.0");
        eval("i: make face! [type: 'base offset: 1x0 size: 2x2 image: img extra: 'i]");
        eval("w: make-window 4x2 reduce [i]");
        render();
        EXPECT_EQ(grid(), ".\u2584 .\n.\u2584\u2584.\n") << c.mode;
        // Tracing cell (1,0): its upper pixel img/1, 255.0.0, gives the background and its lower
        // pixel img/3, 0.0.255, the foreground. Cell (1,1) takes img/5 and img/7, and cell (2,1)
        // takes img/6 and img/8.
        EXPECT_EQ(at(1, 0).bg, c.red) << c.mode;
        EXPECT_EQ(at(1, 0).fg, c.blue) << c.mode;
        EXPECT_EQ(at(2, 0).bg, screen::COLOUR_DEFAULT) << c.mode;
        EXPECT_EQ(at(2, 0).fg, screen::COLOUR_DEFAULT) << c.mode;
        EXPECT_EQ(at(1, 1).bg, c.green) << c.mode;
        EXPECT_EQ(at(1, 1).fg, c.white) << c.mode;
        EXPECT_EQ(at(2, 1).bg, c.white) << c.mode;
        EXPECT_EQ(at(2, 1).fg, c.black) << c.mode;
    }
}

TEST_F(Render, AHiddenFaceAndItsChildrenAreNotDrawn) {
    eval("c: make face! [type: 'base offset: 1x0 size: 2x1 text: \"cc\" extra: 'c]");
    eval("p: make face! [type: 'panel size: 4x2 visible?: false pane: reduce [c] extra: 'p]");
    eval("q: make face! [type: 'base offset: 4x0 size: 2x1 text: \"qq\" extra: 'q]");
    eval("w: make-window 6x2 reduce [p q]");
    render();
    // p covers columns 0 to 3 of both rows, yet they stay '.', and so does its child c; only q is
    // drawn.
    EXPECT_EQ(grid(), "....qq\n......\n");
    EXPECT_TRUE(widget("p")->flags & gui::W_HIDDEN);
    // Nor is it hit: the point falls through to the window.
    gui::Widget* window = widget("w");
    // hit_child passes over the hidden p, so the point (1,0), inside p, finds no child of the
    // window.
    EXPECT_EQ(gui::hit_child(window, 1, 0), nullptr);
    EXPECT_EQ(gui::hit_child(window, 4, 0), widget("q"));
    eval("p/visible?: true");
    render();
    // Shown again, p paints its whole 4x2 area, blanks included, with c's "cc" at its offset 1x0.
    EXPECT_EQ(grid(), " cc qq\n    ..\n");
    EXPECT_EQ(gui::hit_child(window, 1, 0), widget("p"));
    EXPECT_EQ(gui::hit_child(widget("p"), 1, 0), widget("c"));
}

TEST_F(Render, TheLastChildIsHitFirstAndRightAndBottomEdgesAreOutside) {
    eval("a: make face! [type: 'base size: 4x2 extra: 'a]");
    eval("b: make face! [type: 'base offset: 2x1 size: 2x2 extra: 'b]");
    eval("w: make-window 6x3 reduce [a b]");
    gui::Widget* window = widget("w");
    struct Case {
        float x, y;
        const char* hit;
    };
    // a spans x 0 to 4 and y 0 to 2, and b spans x 2 to 4 and y 1 to 3. (2,1) lies in both, and b,
    // the later child, wins. (3.5,2.9) is only in b and (3.9,0.5) only in a. x = 4 is the right
    // edge of both, and y = 2 is a's bottom edge at x = 1, left of b. Those points hit nothing,
    // and neither does x = -0.1.
    const Case cases[] = {
        {0, 0, "a"}, {2, 1, "b"}, {3.5f, 2.9f, "b"}, {3.9f, 0.5f, "a"}, {4, 1, nullptr}, {1, 2, nullptr},
        {-0.1f, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::hit_child(window, c.x, c.y), c.hit ? widget(c.hit) : nullptr) << c.x << "," << c.y;
}

TEST_F(Render, AChildIsCutToItsParentsVisibleArea) {
    eval("c: make face! [type: 'base offset: 2x0 size: 6x2 text: \"abcdef\" extra: 'c]");
    eval("p: make face! [type: 'panel offset: 1x0 size: 4x1 pane: reduce [c] extra: 'p]");
    eval("w: make-window 8x2 reduce [p]");
    render();
    // p shows columns 1 to 4 of row 0, and c starts at column 1 + 2 = 3, so only "ab" of "abcdef"
    // fits. c's second row falls below p's single row and is not drawn.
    EXPECT_EQ(grid(), ".  ab...\n........\n");
    // A grandchild is cut to what its parent shows, not to its parent's
    // whole rectangle.
    eval("g: make face! [type: 'base offset: 1x0 size: 3x3 text: \"xyz\" extra: 'g] q: make face! "
         "[type: 'panel offset: 2x0 size: 6x3 pane: reduce [g] extra: 'q] o: make face! [type: 'panel "
         "offset: 1x0 size: 3x1 pane: reduce [q] extra: 'o] v: make-window 8x3 reduce [o]");
    render();
    // o shows columns 1 to 3 of row 0, and q, at column 1 + 2 = 3, keeps one column of that. g, at
    // 3 + 1 = 4, falls outside that column, so no "xyz" appears, though g lies within q's own 6x3
    // rectangle.
    EXPECT_EQ(grid(), ".   ....\n........\n........\n");
}

TEST_F(Render, AFaceInItsOwnPaneIsDrawnOnce) {
    eval("p: make face! [type: 'base size: 4x1 text: \"p\" extra: 'p]");
    eval("w: make-window 4x1 reduce [p] p/pane: reduce [p]");
    render();
    EXPECT_EQ(grid(), "p   \n");
    eval("gui/destroy-view p false");
    // Destroying p's view follows a pane that holds p again, and it still ends with a live count
    // of one.
    EXPECT_EQ(gui::live_widgets(), 1);
}

TEST_F(Render, ATextListHighlightsItsSelectedLine) {
    eval("l: make face! [type: 'text-list size: 6x3 data: [\"one\" \"two\" \"three\" \"four\"] selected: 2 "
         "flags: [focusable] extra: 'l]");
    eval("w: make-window 6x3 reduce [l]");
    render();
    // selected counts from 1, so 2 picks the second row, "two". The list has four lines, and only
    // the first three fit in its three rows.
    EXPECT_EQ(grid(), "one   \ntwo   \nthree \n");
    // The whole row, past the end of its text.
    for (int x = 0; x < 6; x++) {
        EXPECT_FALSE(at(x, 0).attrs & REVERSE) << x;
        EXPECT_TRUE(at(x, 1).attrs & REVERSE) << x;
        EXPECT_FALSE(at(x, 2).attrs & REVERSE) << x;
    }
}

TEST_F(Render, AProgressBarIsItsBuildersText) {
    eval("p: make face! [type: 'progress size: 12x1 data: 0.5 extra: 'p]");
    eval("w: make-window 12x1 reduce [p]");
    render();
    // Of the 12 cells the brackets take two, and the 10 between them fill in proportion: 0.5 gives
    // five '#' and five blanks, and 1.0 gives ten.
    EXPECT_EQ(grid(), "[#####     ]\n");
    eval("p/data: 1.0");
    render();
    EXPECT_EQ(grid(), "[##########]\n");
}

TEST_F(Render, ADrawBlockIsDrawnOverTheFaceFromItsOrigin) {
    eval("b: make face! [type: 'base offset: 3x1 size: 6x3 text: \"hi\" extra: 'b"
         "  draw: [pen 255.0.0 box 0x0 4x2 text 1x1 \"ok\"]]");
    eval("w: make-window 10x4 reduce [b]");
    render();
    // Both corners of the box are drawn, so 0x0 to 4x2, taken from the face's offset 3x1, spans
    // columns 3 to 7 and rows 1 to 3. text 1x1 puts "ok" at column 4 of row 2, and the box covers
    // the face's own "hi".
    EXPECT_EQ(grid(), "..........\n"
                      "...\u250C\u2500\u2500\u2500\u2510 .\n"
                      "...\u2502ok \u2502 .\n"
                      "...\u2514\u2500\u2500\u2500\u2518 .\n");
    // The pen colour 255.0.0 reaches both the box, at its corner (3,1), and the text, whose 'o' is
    // at (4,2).
    EXPECT_EQ(at(3, 1).fg, colour256(196));
    EXPECT_EQ(at(4, 2).fg, colour256(196));
    // Cut to the face: a box larger than it stops at its edge.
    eval("b/draw: [box 2x0 20x20]");
    render();
    // Starting at column 3 + 2 = 5, the box keeps its top edge and left side up to the face's last
    // column, 8, and its last row, 3. Its right side and bottom edge fall outside and are not
    // drawn, so "hi" shows again.
    EXPECT_EQ(grid(), "..........\n"
                      "...hi\u250C\u2500\u2500\u2500.\n"
                      "...  \u2502   .\n"
                      "...  \u2502   .\n");
}

TEST_F(Render, ARichTextFaceDrawsItsRuns) {
    eval("r: make face! [type: 'rich-text size: 12x1 text: \"Sign up now\" extra: 'r"
         "  data: [1x4 bold 6x2 255.0.0 9x3 italic backdrop 0.0.255]]");
    eval("w: make-window 12x1 reduce [r]");
    render();
    EXPECT_EQ(grid(), "Sign up now \n");
    // Runs are start x length, counting from 1. 1x4 makes columns 0 to 3 bold, and 6x2 colours
    // columns 5 and 6 as index 196. 9x3 makes columns 8 to 10 italic, on a 0.0.255 backdrop that
    // comes out as index 21. The blank at column 11 lies past the text and is not checked.
    for (int x = 0; x < 11; x++) {
        EXPECT_EQ(bool(at(x, 0).attrs & screen::ATTR_BOLD), x < 4) << x;
        EXPECT_EQ(at(x, 0).fg, x == 5 || x == 6 ? colour256(196) : screen::COLOUR_DEFAULT) << x;
        EXPECT_EQ(bool(at(x, 0).attrs & screen::ATTR_ITALIC), x >= 8) << x;
        EXPECT_EQ(at(x, 0).bg, x >= 8 ? colour256(21) : screen::COLOUR_DEFAULT) << x;
    }
    // New text and styles are laid out again.
    eval("r/data: [2x1 underline] r/text: \"ab\"");
    render();
    EXPECT_EQ(grid(), "ab          \n");
    EXPECT_FALSE(at(0, 0).attrs & screen::ATTR_UNDERLINE);
    EXPECT_TRUE(at(1, 0).attrs & screen::ATTR_UNDERLINE);
    // A style list with an unknown word fails, and eval returns the error's category and id.
    EXPECT_EQ(eval("r/data: [foo]"), "error script/draw-invalid");
}

// DRAW's `text` with a rich-text face draws it through a widget made for
// the drawing when it has none.
TEST_F(Render, DrawTextDrawsARichTextFace) {
    eval("rt: make face! [type: 'rich-text size: 5x1 text: \"hello\" data: [1x1 bold]]");
    // rt belongs to no window; compose puts the face itself into the draw block. The text lands at
    // b's column 1 plus 2 = 3 on row 1, and only its 'h' is bold, from the 1x1 run.
    eval("b: make face! [type: 'base offset: 1x0 size: 8x2 extra: 'b draw: compose [text 2x1 (rt)]]");
    eval("w: make-window 10x2 reduce [b]");
    const int32_t live = gui::live_widgets();
    render();
    EXPECT_EQ(grid(), ".        .\n"
                      ".  hello .\n");
    EXPECT_TRUE(at(3, 1).attrs & screen::ATTR_BOLD);
    EXPECT_FALSE(at(4, 1).attrs & screen::ATTR_BOLD);
    // The widget made for the drawing is gone once the frame is done: the live count is back where
    // it was, rt is left with no state, and no event loop is running.
    EXPECT_EQ(gui::live_widgets(), live);
    EXPECT_EQ(eval("rt/state"), "none");
    EXPECT_EQ(gui::backend().loop_level, 0);
}

}  // namespace widget_tests
