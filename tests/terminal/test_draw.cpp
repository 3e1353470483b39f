// DRAW: blocks drawn at a face's origin into the screen's grid, compared
// cell by cell (characters, colours, attributes); the commands that draw
// nothing here; the errors through both entries and both modes, quiet
// while the view is silent; the style runs of rich text over a text's
// cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/platform.h"
#include "foundation/utf8.h"
#include "interpreter/error.h"
#include "terminal/draw.h"
#include "terminal/screen.h"
#include "tests/support/eval_env.h"

using namespace zel;
using namespace zel::test;
using screen::ScreenCell;

namespace draw_tests {

// The foreground or background a cell holds after drawing with the pen or fill colours 255.0.0,
// 0.0.255 and 0.255.0 that the tests use.
constexpr uint32_t RED = screen::colour256(196), BLUE = screen::colour256(21), GREEN = screen::colour256(46);

// The grid's rows as text: "." for a cell never drawn.
std::string row(int y, int from = 0, int to = -1) {
    // The state is read on each call, because tests resize the grid between drawings.
    const screen::State& s = screen::state();
    if (to < 0) to = s.width;
    std::string text;
    for (int x = from; x < to; x++) {
        // Coordinates are absolute grid cells, not relative to the face.
        const ScreenCell& c = *screen::cell_at(x, y);
        uint8_t bytes[4];
        // Each code point is encoded to UTF-8, so that box-drawing characters compare as text; 0,
        // a cell nothing wrote, shows as '.'.
        text.append(reinterpret_cast<char*>(bytes), utf8::encode(c.ch ? c.ch : '.', bytes));
    }
    return text;
}
// One string per row, top to bottom, so a whole grid compares against an expected vector.
std::vector<std::string> rows() {
    std::vector<std::string> all;
    for (int y = 0; y < screen::state().height; y++) all.push_back(row(y));
    return all;
}
const ScreenCell& at(int x, int y) { return *screen::cell_at(x, y); }

// A face at (10, 3) of 8x5 cells on a 30x12 grid.
screen::DrawContext face(int64_t x = 10, int64_t y = 3, int64_t w = 8, int64_t h = 5) {
    // The clip is stored as two corners, so the default face clips to columns 10 to 18 and rows 3
    // to 8; text reaching column 18 is cut there (see the "long" case below).
    screen::DrawContext cx;
    cx.origin_x = x;
    cx.origin_y = y;
    cx.clip = {x, y, x + w, y + h};
    return cx;
}

class Draw : public ::testing::Test {
protected:
    // Every test starts on a 30x12 grid whose cells are all 0, which is why an untouched grid
    // reads as rows of '.'.
    void SetUp() override {
        empty_both_stacks();
        screen::size_grid(30, 12);
    }
    void TearDown() override {
        // Each nested block the walk enters must be left again, also when a drawing raised or was
        // abandoned.
        EXPECT_EQ(cell::cycle_depth(), 0);
        screen::release();
        empty_both_stacks();
    }
    // The code's value (a block, words bound as loaded) drawn in raise mode.
    void draw(const std::string& code, screen::DrawContext cx = face()) {
        // The block is rooted for the whole draw, because drawing can run code that allocates. The
        // false selects raise mode; printed() passes true.
        Cell block = eval_value(code);
        gc::root keep(&block);
        draw::draw(cx, &block, false);
    }
    // The error the drawing raised: "id molded-argument".
    std::string error(const std::string& code, screen::DrawContext cx = face()) {
        // A raise leaves cells on the stacks, so they are emptied before the next evaluation. The
        // answer is "none" when nothing was raised.
        try {
            draw(code, cx);
        } catch (const ErrorThrow& e) {
            empty_both_stacks();
            return std::string(e.id_name()) + " " + mold_of(e.args[0]);
        }
        return "none";
    }
    // What a drawing in print mode printed.
    std::string printed(const std::string& code, screen::DrawContext cx = face()) {
        Cell block = eval_value(code);
        gc::root keep(&block);
        std::string out;
        // The sink gets &out as its first argument and appends every byte printed during the draw.
        // It is reset before returning, so later output goes back to the console.
        platform::set_output_sink([](void* to, const char* b, size_t n) { static_cast<std::string*>(to)->append(b, n); },
                                  &out);
        draw::draw(cx, &block, true);
        platform::reset_output_sink();
        return out;
    }
};

std::string form_of(Cell value) {
    // The text cell starts as none! and is rooted before make_at, so the collector never sees an
    // unset cell.
    Cell text{TYPE_NONE, 0, 0, 0};
    gc::root keep_value(&value), keep_text(&text);
    string::make_at(&text, 16);
    dispatch::form(&value, &text, INT_MAX);
    return utf8_of(text);
}

// Every cell of the grid holding `ch`.
void fill_grid(uint32_t ch) {
    // A grid full of 'x' shows both where a drawing wrote and where it left cells alone.
    for (int y = 0; y < screen::state().height; y++)
        for (int x = 0; x < screen::state().width; x++) *screen::cell_at(x, y) = {ch, 0, 0, 0};
}

TEST_F(Draw, ABoxAtTheFaceOriginInThePenColour) {
    fill_grid('x');
    draw("[pen 255.0.0 box 0x0 4x2]");
    // Rows 2 and 6 and columns 9 and 15 keep 'x', so the box from 0x0 to 4x2 covers columns 10 to
    // 14 and rows 3 to 5 of the grid, offset by the face origin (10, 3).
    EXPECT_EQ(row(2, 9, 16), "xxxxxxx");
    EXPECT_EQ(row(3, 9, 16), "x┌───┐x");
    EXPECT_EQ(row(4, 9, 16), "x│xxx│x");
    EXPECT_EQ(row(5, 9, 16), "x└───┘x");
    EXPECT_EQ(row(6, 9, 16), "xxxxxxx");
    // The condition keeps the top and bottom rows and the two side columns: the outline cells. The
    // inside at (12, 4) keeps fg 0, because without a fill the box only outlines.
    for (int y = 3; y <= 5; y++)
        for (int x = 10; x <= 14; x++)
            if (y != 4 || x == 10 || x == 14) {
                EXPECT_EQ(at(x, y).fg, RED) << x << "," << y;
            }
    EXPECT_EQ(at(12, 4).fg, 0u);
}

TEST_F(Draw, FillThenOutlineAndThePenOff) {
    // The fill sets the background of all 15 cells, the border included.
    draw("[fill-pen 0.0.255 box 0x0 4x2]");
    EXPECT_EQ(row(3, 10, 15), "┌───┐");
    EXPECT_EQ(row(4, 10, 15), "│   │");
    EXPECT_EQ(row(5, 10, 15), "└───┘");
    for (int y = 3; y <= 5; y++)
        for (int x = 10; x <= 14; x++) EXPECT_EQ(at(x, y).bg, BLUE) << x << "," << y;
    EXPECT_EQ(at(10, 3).fg, 0u);  // pen colour 0 at the start of a drawing

    // Resizing gives a fresh grid of zero cells before each further case.
    screen::size_grid(30, 12);
    draw("[fill-pen 0.0.255 pen off box 0x0 4x2]");
    // With the pen off, no border characters are written: the five cells of each row are spaces on
    // the fill, and '.' is left around them.
    for (int y = 3; y <= 5; y++) EXPECT_EQ(row(y, 9, 16), ".     .");
    EXPECT_EQ(at(12, 4).bg, BLUE);

    // A box the fill turned off again only outlines.
    screen::size_grid(30, 12);
    draw("[fill-pen 0.0.255 fill-pen off box 0x0 2x1]");
    EXPECT_EQ(row(3, 10, 13), "┌─┐");
    EXPECT_EQ(at(11, 3).bg, 0u);
}

TEST_F(Draw, LinesFromTheFaceOriginWhateverThePen) {
    // The path runs from the origin (10, 3) right to column 15, then down column 15 to row 8.
    const std::vector<std::string> expected = {
        "..........██████..............", "...............█..............", "...............█..............",
        "...............█..............", "...............█..............", "...............█..............",
    };
    // The pen off still draws the line. The float points (5.9, 0) and (5, -0.5) land on the same
    // cells as 5x0, so these three codes yield one result.
    for (const char* code : {"[line 0x0 5x0 5x5]", "[pen off line 0x0 5x0 5x5]", "[pen 0.255.0 line 0x0 (5.9, 0) (5, -0.5) 5x5]"}) {
        screen::size_grid(30, 12);
        // A 20x9 face makes the clip wide enough that the whole line fits.
        draw(code, face(10, 3, 20, 9));
        std::vector<std::string> got = rows();
        EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.begin() + 9), expected) << code;
    }
    // Only the last case sets a pen, so the end of the path at (15, 8) holds green.
    EXPECT_EQ(at(15, 8).fg, GREEN);
    // A line needs two points at least. The error's argument is the block from the point that
    // could not be used.
    EXPECT_EQ(error("[line 0x0]"), "draw-invalid [0x0]");
    EXPECT_EQ(error("[line 0x0 box 1x1 2x2]"), "draw-invalid [0x0 box 1x1 2x2]");
    EXPECT_EQ(error("[line]"), "draw-invalid []");
}

// The grid after the primitive draws into a fresh one of the same size
// (left fresh too).
template <class F>
std::vector<std::string> primitive(F draw_it) {
    // The grid is cleared before the call and again after it, so the drawing that follows starts
    // on a blank grid of the same size.
    const int32_t w = screen::state().width, h = screen::state().height;
    screen::size_grid(w, h);
    draw_it();
    std::vector<std::string> r = rows();
    screen::size_grid(w, h);
    return r;
}

// A face at (3, 2) reaching the edges of a 40x16 grid.
TEST_F(Draw, CirclesEllipsesAndTriangles) {
    screen::size_grid(40, 16);
    const std::vector<std::string> blank(16, std::string(40, '.'));
    // The face starts at (3, 2) and reaches the grid's right and bottom edges.
    const screen::DrawContext cx = face(3, 2, 37, 14);
    // It stands for what `pen 255.0.0 fill-pen 0.0.255` sets, so that direct calls can be compared
    // with the dialect.
    screen::DrawContext pen = cx;
    pen.pen = RED;
    pen.fill = BLUE;
    pen.fill_on = true;

    // The dialect's circle with radii 3 and 2 must match a direct ellipse of radii 4 and 2. The
    // centre is (3+10, 2+10) = (13, 12).
    auto expected = primitive([&] { screen::draw_ellipse(cx, {10, 10}, 4, 2); });
    draw("[circle 10x10 3 2]", cx);
    EXPECT_EQ(rows(), expected);
    // Columns 9 and 17 are 13 minus 4 and 13 plus 4.
    EXPECT_EQ(row(12, 8, 19), ".█.......█.");  // a horizontal radius of 4 round column 13
    EXPECT_EQ(at(13, 10).ch, 0x2588u);          // a vertical radius of 2 round row 12
    EXPECT_EQ(at(13, 14).ch, 0x2588u);
    EXPECT_EQ(at(13, 9).ch, 0u);

    // A float radius is truncated; a radius below one draws nothing.
    draw("[circle 10x10 2.9]", cx);
    EXPECT_EQ(rows(), expected);
    screen::size_grid(40, 16);
    // A radius below one, a negative one and one far past the grid each leave the blank grid
    // untouched.
    for (const char* code : {"[circle 10x10 0]", "[circle 10x10 3 0.5]", "[circle 10x10 -4]", "[circle 10x10 1e300]"}) {
        draw(code, cx);
        EXPECT_EQ(rows(), blank) << code;
    }
    // The argument is what follows the centre: nothing, or the string that is not a radius.
    EXPECT_EQ(error("[circle 10x10]"), "draw-invalid []");
    EXPECT_EQ(error("[circle 10x10 \"3\"]"), "draw-invalid [\"3\"]");

    // An ellipse is given by its top-left corner and size, and must match draw_ellipse_in with the
    // same values.
    expected = primitive([&] { screen::draw_ellipse_in(pen, {2, 1}, {9, 5}); });
    draw("[pen 255.0.0 fill-pen 0.0.255 ellipse 2x1 9x5]", cx);
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(at(9, 6).bg, BLUE);  // filled inside
    screen::size_grid(40, 16);
    // A zero width or a zero height draws nothing.
    draw("[ellipse 2x1 0x5 ellipse 2x1 5x0]", cx);
    EXPECT_EQ(rows(), blank);

    expected = primitive([&] { screen::draw_triangle(pen, {1, 1}, {12, 4}, {3, 9}); });
    draw("[pen 255.0.0 fill-pen 0.0.255 triangle 1x1 12x4 3x9]", cx);
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(at(4, 3).fg, RED);
    EXPECT_EQ(at(7, 6).bg, BLUE);
    // Two points are refused, and nothing follows them to report.
    EXPECT_EQ(error("[triangle 1x1 12x4]"), "draw-invalid []");
}

TEST_F(Draw, TextInThePenColourThenTheFontsWithTheContextsAttributes) {
    screen::DrawContext cx = face();
    // Attributes of the context apply to every text drawn, whatever the pen or font.
    cx.text_attrs = screen::ATTR_BOLD;
    // The font's colour wins over the pen while that font is set, so "cd" is blue though the pen
    // is green.
    draw("f: make object! [color: 0.0.255] [pen 255.0.0 text 1x0 \"ab\" font f pen 0.255.0 text 1x1 \"cd\"]", cx);
    EXPECT_EQ(row(3, 10, 14), ".ab.");
    EXPECT_EQ(row(4, 10, 14), ".cd.");
    EXPECT_EQ(at(11, 3).fg, RED);
    EXPECT_EQ(at(12, 4).fg, BLUE);
    EXPECT_EQ(at(11, 3).attrs, screen::ATTR_BOLD);
    EXPECT_EQ(at(11, 4).attrs, screen::ATTR_BOLD);

    // A font with no colour gives the text back to the pen; with the pen
    // off, the text keeps the colour it had. Text keeps the background of
    // what it is written over, and stops at the face's edge.
    screen::size_grid(30, 12);
    // Traced: font g has no colour, so "a" takes the green pen at (10, 3). With the pen off, "b"
    // at (10, 4) stays green. The box covers columns 10 to 17, and "long" from column 15 loses its
    // 'g' at the clip's edge, column 18.
    draw("g: make object! [color: none] [font f font g pen 0.255.0 text 0x0 \"a\" pen off text 0x1 \"b\""
         " pen 0.255.0 fill-pen 255.0.0 box 0x2 7x3 text 5x2 \"long\"]");
    EXPECT_EQ(at(10, 3).fg, GREEN);
    EXPECT_EQ(at(10, 4).fg, GREEN);
    EXPECT_EQ(row(5, 10, 19), "┌────lon.");
    // The text cell keeps the red fill the box put under it.
    EXPECT_EQ(at(15, 5).bg, RED);

    EXPECT_EQ(error("[text 0x0 42]"), "draw-invalid [42]");
    EXPECT_EQ(error("[font 1.2.3]"), "draw-invalid [1.2.3]");
}

TEST_F(Draw, SetWordsNestedBlocksAndTransformations) {
    // Drawn directly, so that `b` is the very block that is walked.
    Cell block = eval_value("b: [p: line 0x0 1x1]");
    gc::root keep(&block);
    screen::DrawContext cx = face();
    draw::draw(cx, &block, false);
    EXPECT_EQ(eval("p"), "[line 0x0 1x1]");
    // The set-word is set to the block at the position after it, not to a copy.
    EXPECT_EQ(eval("same? p next b"), "true");

    // The box alone is the reference: the transforms, clips and nested blocks below place it in
    // the same cells. Command words match whatever their case.
    auto box = primitive([&] { draw("[box 0x0 2x2]"); });
    for (const char* code : {"[rotate 30 [box 0x0 2x2]]", "[[box 0x0 2x2]]", "[push [box 0x0 2x2]]",
                             "[scale 'pen 2 50% 1x1 [box 0x0 2x2]]", "[translate 1x1 [box 0x0 2x2]]",
                             "[skew 10 [box 0x0 2x2]]", "[transform 1x1 30 2 2 1x1 [box 0x0 2x2]]",
                             "[clip 0x0 5x5 [box 0x0 2x2]]", "[ROTATE 30 [Box 0x0 2x2]]"}) {
        screen::size_grid(30, 12);
        draw(code);
        EXPECT_EQ(rows(), box) << code;
    }
    // What a nested command block changes of the pens stays inside it; a
    // plain nested block keeps nothing apart.
    screen::size_grid(30, 12);
    // The pen set inside `push` is gone for the first box (fg 0). The pen set in the plain nested
    // block still holds for the box at column 13.
    draw("[push [pen 255.0.0] box 0x0 1x1 [pen 0.255.0] box 3x0 4x1]");
    EXPECT_EQ(at(10, 3).fg, 0u);
    EXPECT_EQ(at(13, 3).fg, GREEN);

    // Each argument is the rest of the input from the value that could not be used.
    EXPECT_EQ(error("[rotate 'foo 30]"), "draw-invalid ['foo 30]");
    EXPECT_EQ(error("[matrix [1 2 3]]"), "draw-invalid [matrix [1 2 3]]");
    EXPECT_EQ(error("[matrix 'pen [1 2 3 4 5 x]]"), "draw-invalid ['pen [1 2 3 4 5 x]]");
    EXPECT_EQ(error("[matrix 1 2 3 4 5 6]"), "draw-invalid [1 2 3 4 5 6]");
    EXPECT_EQ(error("[rotate 30 [box 0x0]]"), "draw-invalid []");
    EXPECT_EQ(error("[box 0x0 1x1 'foo]"), "draw-invalid ['foo]");
    EXPECT_EQ(error("[push]"), "draw-invalid []");
}

// A set-word of an object runs its on-change*, which may change the block
// being walked (and move buffers): the walk reads what the block holds then.
TEST_F(Draw, AnObjectsSetWordMayChangeTheBlockUnderTheWalk) {
    // Traced: when p: is set, new is [box 0x0 1x1 box 6x0 7x1]. The changes make it [box 3x0 4x1],
    // and the loop of copies allocates in between. The walk then draws that box at columns 13 and
    // 14, and nothing at 16.
    draw("o: make object! [p: none on-change*: func [word old new] [loop 20 [copy/deep [[1] [2]]]"
         " change next new 3x0 change skip new 2 4x1 clear skip new 3]] bind [box 0x0 1x1 p: box 0x0 1x1 box 6x0 7x1] o");
    EXPECT_EQ(row(3, 10, 18), "┌┐.┌┐...");
    EXPECT_EQ(eval("o/p"), "[box 3x0 4x1]");
    screen::size_grid(30, 12);
    // Setting p: clears the whole block before any box is reached, so the grid stays blank.
    draw("o: make object! [p: none on-change*: func [word old new] [clear head new]]"
         " bind [p: box 0x0 1x1 box 3x0 4x1] o");
    EXPECT_EQ(rows(), std::vector<std::string>(12, std::string(30, '.')));
}

// Each is accepted and leaves the grid as it was.
TEST_F(Draw, CommandsThatDrawNothingHere) {
    // The image and the `red` word are there for the cases that refer to them.
    eval_value("img: make image! 2x2 red: 255.0.0");
    fill_grid('x');
    const std::vector<std::string> before = rows();
    const char* const cases[] = {
        "[line-width 2]",
        "[line-width 1.5 line-join round line-cap square]",
        "[line-pattern 1 2]",
        "[line-pattern]",
        "[polygon 0x0 5x0 5x5]",
        "[arc 5x5 3x3 0 90]",
        "[arc 5x5 3x3 0 90 closed]",
        "[curve 0x0 1x1 2x2]",
        "[curve 0x0 1x1 2x2 3x3]",
        "[spline 0x0 1x1]",
        "[spline 0x0 1x1 2x2 closed]",
        "[image img]",
        "[image img 0x0 1x1 255.0.0 border]",
        "[image img 0x0 red crop 0x0 1x1]",
        "[shadow 2x2 3]",
        "[shadow 2x2 3 1 0.0.0 inset]",
        "[shadow off]",
        "[clip 0x0 5x5 intersect]",
        "[clip [move 0x0 line 1x1] xor]",
        "[shape [move 0x0 line 1x1 close]]",
        "[shape [move 0x0 'line 1x1 2x2 hline 3 vline 2.5 arc 4x4 1 1 0 sweep large curve 1x1 2x2 3x3 "
        "curv 1x1 2x2 qcurve 1x1 2x2 qcurv 1x1 [close]]]",
        "[push []]",
        "[scale 2 2]",
        "[translate 1x1]",
        "[skew 10]",
        "[skew 10 20 1x1]",
        "[transform 30 2 2 1x1]",
        "[matrix [1 2 3 4 5 6]]",
        "[matrix 'fill-pen [1.0 0 0 1.0 0 0]]",
        "[reset-matrix]",
        "[invert-matrix 'pen]",
        "[anti-alias off]",
        "[anti-alias on]",
        "[pen linear 255.0.0 0.0.255]",
        "[pen linear red 0.2 0.0.255 0.8 0x0 5x5 repeat]",
        "[pen linear 0x0 0 10 255.0.0 0.0.255]",
        "[pen pattern 2x2 [box 0x0 1x1]]",
        "[pen pattern 2x2 0x0 1x1 flip-xy [foo]]",
        "[pen bitmap img 0x0 tile]",
        "[fill-pen radial 255.0.0 0.0.255 5x5 3]",
        "[fill-pen radial 255.0.0 0.0.255 5x5 3 1x1 reflect]",
        "[fill-pen diamond 255.0.0 0.0.255 0x0 5x5 2x2 pad]",
        "[fill-pen radial 0x0 0 10 1 2.0 3 255.0.0 0.5 red]",
    };
    for (const char* code : cases) {
        // Each case must be accepted without an error and write no cell: the grid keeps its 'x'.
        EXPECT_EQ(error(code), "none") << code;
        EXPECT_EQ(rows(), before) << code;
    }
}

TEST_F(Draw, ArgumentsRefused) {
    // `num` refers to an integer, so `[pen num]` is refused and not read as a colour.
    eval_value("img: make image! 2x2 num: 3");
    struct Case {
        const char* code;
        const char* error;
    };
    // The argument shows where parsing stopped. For example, the box accepts the 2 after its
    // corners, and the error points at the 3.
    const Case cases[] = {
        {"[foo]", "draw-invalid [foo]"},
        {"[box 0x0 1x1 2 3]", "draw-invalid [3]"},
        {"[\"text\"]", "draw-invalid [\"text\"]"},
        {"[pen]", "draw-invalid []"},
        {"[pen num]", "draw-invalid [num]"},
        {"[pen box 0x0 1x1]", "draw-invalid [box 0x0 1x1]"},
        {"[pen undefined-word]", "draw-invalid [undefined-word]"},
        {"[line-width none]", "draw-invalid [none]"},
        {"[line-join 1]", "draw-invalid [1]"},
        {"[polygon 0x0 1x1]", "draw-invalid [0x0 1x1]"},
        {"[spline 0x0]", "draw-invalid [0x0]"},
        {"[arc 5x5 3x3 0]", "draw-invalid []"},
        {"[image 1x1]", "draw-invalid [1x1]"},
        {"[image img crop 0x0]", "draw-invalid []"},
        {"[shadow 3]", "draw-invalid [3]"},
        {"[shape [move]]", "draw-invalid []"},
        {"[shape [curve 0x0 1x1]]", "draw-invalid [0x0 1x1]"},
        {"[shape [jump 1x1]]", "draw-invalid [jump 1x1]"},
        {"[shape [move 0x0 42]]", "draw-invalid [42]"},
        {"[shape [arc 1x1 1 1]]", "draw-invalid []"},
        {"[clip 0x0]", "draw-invalid []"},
        {"[scale 2]", "draw-invalid []"},
        {"[transform 30 2 2]", "draw-invalid []"},
        {"[pen pattern 2x2]", "draw-invalid []"},
        {"compose [pen bitmap (make image! 1x1) 0x0]", "draw-invalid [make image! [1x1 #{FFFFFF}] 0x0]"},
        {"[pen linear 0x0 0 255.0.0 0.0.255]", "draw-invalid [255.0.0 0.0.255]"},
        {"[pen linear 0x0 0 10 255.0.0]", "draw-invalid [255.0.0]"},
        {"[pen radial 255.0.0 5x5]", "draw-invalid []"},
        {"[pen linear 255.0.0 0x0]", "draw-invalid []"},
    };
    for (const Case& c : cases) EXPECT_EQ(error(c.code), c.error) << c.code;
}

// A block holding itself, directly or further down, in commands and in shapes.
TEST_F(Draw, ABlockInsideItselfIsInfiniteRecursion) {
    // The block holds itself after its box, so the walk meets it again while it is still inside
    // it.
    EXPECT_EQ(error("b: copy [box 0x0 1x1] append/only b b b"), "draw-infinite [box 0x0 1x1 [...]]");
    ErrorThrow e = caught_error([&] { draw("b"); });
    empty_both_stacks();
    // The argument is the very block drawn, not a copy of it.
    set_global("arg", e.args[0]);
    EXPECT_EQ(eval("same? arg b"), "true");
    // The cycle is found through a `push` whose block contains the outer block.
    EXPECT_EQ(error("c: copy [] d: reduce ['push c] append/only c d d"), "draw-infinite [push [[...]]]");
    EXPECT_EQ(error("s: copy [move 0x0] append/only s s compose/only [shape (s)]"),
              "draw-infinite [move 0x0 [...]]");
    // The same block twice, one after the other, is no recursion.
    EXPECT_EQ(error("x: [box 0x0 1x1] reduce [x x]"), "none");
}

// Far deeper than any drawing: an error, and the next drawing starts clean.
TEST_F(Draw, BlocksNestedTooDeepEndTheDrawing) {
    // The block is 1500 levels deep, each level holding only the one below it.
    const char* deep = "b: [box 0x0 1x1] loop 1500 [b: reduce [b]] b";
    EXPECT_EQ(error_of([&] { draw(deep); }), "internal/too-deep");
    empty_both_stacks();
    EXPECT_NE(printed(deep).find("*** Internal Error"), std::string::npos);
    // The depth count is back to 0 after the abort, and the next drawing puts the box's top-left
    // corner at the origin (10, 3).
    EXPECT_EQ(cell::cycle_depth(), 0);
    screen::size_grid(30, 12);
    draw("[box 0x0 1x1]");
    EXPECT_EQ(at(10, 3).ch, 0x250Cu);
}

TEST_F(Draw, TheErrorsThroughTheImageEntryArePlainScriptErrors) {
    Cell block = eval_value("img: make image! 4x4 [foo]");
    gc::root keep(&block);
    Cell image = eval_value("img");
    gc::root keep_image(&image);
    // Through the image entry, a refused value raises a script error with the usual message.
    ErrorThrow e = caught_error([&] { draw::draw_image(&image, &block); });
    empty_both_stacks();
    EXPECT_EQ(std::string(e.category_name()) + "/" + e.id_name(), "script/draw-invalid");
    EXPECT_EQ(mold_of(e.args[0]), "[foo]");
    EXPECT_NE(form_of(e.value).find("DRAW - invalid input at: [foo]"), std::string::npos);
    // The screen entry still draws after that failure.
    draw("[box 0x0 1x1]");
    EXPECT_EQ(at(10, 3).ch, 0x250Cu);
    screen::size_grid(30, 12);
    // Validated, not drawn: the grid is untouched.
    Cell boxes = eval_value("[fill-pen 0.0.255 box 0x0 4x4 text 0x0 \"x\"]");
    gc::root keep_boxes(&boxes);
    draw::draw_image(&image, &boxes);
    EXPECT_EQ(rows(), std::vector<std::string>(12, std::string(30, '.')));
}

TEST_F(Draw, PrintModePrintsTheErrorAndAbandonsTheDrawing) {
    // In print mode the walk stops at the first refused value. The error is printed once, with the
    // rest of the block as its argument.
    std::string out = printed("[box 0x0 1x1 foo box 4x0 5x1]");
    EXPECT_EQ(out.find("*** Script Error: DRAW - invalid input at: [foo box 4x0 5x1]"), 0u) << out;
    EXPECT_EQ(out.find("*** Script Error", 1), std::string::npos) << out;  // one report
    EXPECT_EQ(at(10, 3).ch, 0x250Cu);                                     // drawn before it
    // The box before `foo` is drawn. The one at 4x0, which would start at column 14, is not.
    EXPECT_EQ(at(14, 3).ch, 0u);                                          // not after

    // An infinite recursion is reported in print mode as well.
    out = printed("b: copy [box 0x0 1x1] append/only b b b");
    EXPECT_NE(out.find("DRAW - infinite recursion at: [box 0x0 1x1 [...]]"), std::string::npos) << out;

    // A second drawing works, and raising mode raises again.
    screen::size_grid(30, 12);
    // A good drawing prints nothing.
    EXPECT_EQ(printed("[box 0x0 1x1]"), "");
    EXPECT_EQ(at(10, 3).ch, 0x250Cu);
    EXPECT_EQ(error("[foo]"), "draw-invalid [foo]");
}

// A face's block made inside a function is drawn after the call returned:
// its local words hold nothing by then.
TEST_F(Draw, WordsOfAFunctionsContextAreRefusedInPrintMode) {
    // f yields a block that uses its local `c`. g yields one that sets its local `q`. Both are
    // drawn after the call has returned.
    eval_value("f: func [/local c] [c: 255.0.0 [pen c box 0x0 1x1]]  g: func [/local q] [[q: box 0x0 1x1]]");
    std::string out = printed("f");
    EXPECT_NE(out.find("DRAW - invalid input at: [c box 0x0 1x1]"), std::string::npos) << out;
    out = printed("g");
    EXPECT_NE(out.find("DRAW - invalid input at: [q: box 0x0 1x1]"), std::string::npos) << out;
    // Raising, the call is over all the same.
    EXPECT_EQ(error("f"), "draw-invalid [c box 0x0 1x1]");
}

TEST_F(Draw, ASilentViewEndsEveryErrorQuietly) {
    // The view object is saved, because the test later sets it to none. The destructor restores it
    // whichever way the test ends.
    eval_value("saved-view: system/view system/view/silent?: true");
    struct Restore {
        ~Restore() { eval_value("system/view: saved-view system/view/silent?: false"); }
    } restore;
    // Each of the three errors, through both modes and the image entry, ends the drawing and
    // reports nothing.
    for (const char* code : {"[foo]", "b: copy [] append/only b b b", "[box 0x0 1x1 pen]"}) {
        EXPECT_EQ(error(code), "none") << code;
        EXPECT_EQ(printed(code), "") << code;
        Cell block = eval_value(code);
        gc::root keep(&block);
        Cell image = eval_value("make image! 2x2");
        gc::root keep_image(&image);
        EXPECT_EQ(error_of([&] { draw::draw_image(&image, &block); }), "") << code;
    }
    screen::size_grid(30, 12);
    // Drawing still works after those silent failures.
    draw("[box 0x0 1x1]");
    EXPECT_EQ(at(10, 3).ch, 0x250Cu);
    eval_value("system/view/silent?: false");
    EXPECT_EQ(error("[foo]"), "draw-invalid [foo]");
    // No view at all is no silent one.
    eval_value("system/view: none");
    EXPECT_EQ(error("[foo]"), "draw-invalid [foo]");
    EXPECT_NE(printed("[foo]"), "");
}

TEST_F(Draw, NothingForAnEmptyBlockOrAnotherValue) {
    // A block at its tail and values that are not blocks each draw nothing and raise nothing.
    for (const char* code : {"[]", "tail [box 0x0 1x1]", "42", "\"box 0x0 1x1\""}) {
        EXPECT_EQ(error(code), "none") << code;
        EXPECT_EQ(rows(), std::vector<std::string>(12, std::string(30, '.'))) << code;
    }
}

// ---- Style runs ------------------------------------------------------------------------

// Each cell as the runs left it: attributes as letters (b i u s), then
// "f" and "k" with a 256-colour foreground and background; "|" between.
std::string runs_of(const std::string& text, const std::string& styles) {
    Cell t = eval_value(text);
    gc::root keep_text(&t);
    Cell s = eval_value(styles);
    gc::root keep_styles(&s);
    std::vector<ScreenCell> cells;
    const screen::Text chars = screen::text_of(&t);
    // Each cell starts with its character and no colour or attributes, so only the runs set
    // anything.
    for (size_t i = 0; i < chars.count; i++) cells.push_back({chars.at(i), 0, 0, 0});
    try {
        draw::style_runs(cells, &s, &t, false);
    } catch (const ErrorThrow& e) {
        empty_both_stacks();
        return std::string(e.id_name()) + " " + mold_of(e.args[0]);
    }
    std::string out;
    // For example, "abcde" with [2x3 bold] gives "|b|b|b|": cells 2 to 4 are bold, counting from
    // 1.
    for (size_t i = 0; i < cells.size(); i++) {
        const ScreenCell& c = cells[i];
        if (i) out += "|";
        if (c.attrs & screen::ATTR_BOLD) out += "b";
        if (c.attrs & screen::ATTR_ITALIC) out += "i";
        if (c.attrs & screen::ATTR_UNDERLINE) out += "u";
        if (c.attrs & screen::ATTR_STRIKE) out += "s";
        // Only the low byte is written, so a colour built with colour256 shows as that number, as
        // in "f196".
        if (c.fg) out += "f" + std::to_string(c.fg & 0xFF);
        if (c.bg) out += "k" + std::to_string(c.bg & 0xFF);
    }
    return out;
}

TEST_F(Draw, StyleRunsOverTheCellsOfALaidOutText) {
    struct Case {
        const char* text;
        const char* styles;
        const char* cells;
    };
    eval_value("blue: 0.0.255");
    // The ranges are start x length, counted in characters from the string's position, from 1. A
    // range past the end is cut there. A style before any range does nothing. A start of 0 or
    // below covers only the part of its length that lands from 1 on, and a zero or negative length
    // covers nothing.
    const Case cases[] = {
        {"\"abcde\"", "[2x3 bold]", "|b|b|b|"},
        {"\"abcde\"", "[4x10 italic]", "|||i|i"},
        {"\"abcde\"", "[bold]", "||||"},  // no range yet
        {"\"abcde\"", "[1x2 255.0.0 3x1 backdrop 0.0.255 5x1 backdrop blue]", "f196|f196|k21||k21"},
        {"\"abcde\"", "[1x5 underline 2x1 strike 3x1 underline 255.0.0 'dash strike 0.0.0 'wave]", "u|us|us|u|u"},
        {"\"abcde\"", "[1x5 border 2x2 border 1.2.3 'x 10 \"Courier\" 2.5]", "||||"},
        {"\"abcde\"", "[1x2 bold 1x2 italic 2x0 strike]", "bi|bi|||"},
        {"\"abcde\"", "[0x2 bold -1x9 italic 3x-2 strike]", "bi|i|i|i|i"},
        {"next \"xabc\"", "[2x2 BOLD]", "|b|b"},
        // A character above U+FFFF is one character before the range.
        {"\"\U0001F600abc\"", "[2x2 bold]", "|b|b|"},
        {"\"xabc\"", "[2x2 bold]", "|b|b|"},
        {"\"abc\"", "[1x1 bold foo]", "draw-invalid [foo]"},
        {"\"abc\"", "[1x1 pen]", "draw-invalid [pen]"},
        {"\"abc\"", "[1x1 backdrop]", "draw-invalid []"},
        {"\"abc\"", "[1x1 backdrop 42]", "draw-invalid [42]"},
        {"\"abc\"", "[1x1 [bold]]", "draw-invalid [[bold]]"},
        {"\"abc\"", "[1x1 'bold]", "draw-invalid ['bold]"},
    };
    for (const Case& c : cases) EXPECT_EQ(runs_of(c.text, c.styles), c.cells) << c.text << " " << c.styles;
}

}  // namespace draw_tests
