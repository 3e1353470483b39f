// Rich text on the terminal: faces given their text and style runs by
// rtd-layout, realised by the back-end's make-view and rendered as a frame
// renders the active window; and the rich-text object's metrics over the
// back-end's own layout of the text.
#include "tests/support/eval_env.h"
#include "tests/terminal/widget_env.h"

namespace rich_text_tests {

using RichText = widget_tests::Widgets;
using screen::colour256;
using screen::COLOUR_DEFAULT;

constexpr uint32_t RED = colour256(196), BLUE = colour256(21);

bool has(const screen::ScreenCell& c, uint32_t attr) { return (c.attrs & attr) != 0; }

TEST_F(RichText, EachStyleFallsOnTheCharactersItsRunNames) {
    eval("r: make face! [type: 'rich-text size: 12x1 extra: 'r]");
    eval("rtd-layout/with [b \"Sign\" /b \" \" i [\"up \" 255.0.0 [\"now\"]] bg 0.0.255 [\"!\"]] r");
    EXPECT_EQ(eval("new-line/all copy r/data false"), "[1x4 bold 6x6 italic 9x3 255.0.0 12x1 backdrop 0.0.255]");
    eval("w: make-window 12x1 reduce [r]");
    render();
    EXPECT_EQ(grid(), "Sign up now!\n");
    for (int x = 0; x < 12; x++) {
        EXPECT_EQ(has(at(x, 0), screen::ATTR_BOLD), x < 4) << x;
        EXPECT_EQ(has(at(x, 0), screen::ATTR_ITALIC), x >= 5 && x <= 10) << x;
        EXPECT_EQ(at(x, 0).fg, x >= 8 && x <= 10 ? RED : COLOUR_DEFAULT) << x;
        EXPECT_EQ(at(x, 0).bg, x == 11 ? BLUE : COLOUR_DEFAULT) << x;
        EXPECT_FALSE(has(at(x, 0), screen::ATTR_UNDERLINE | screen::ATTR_STRIKE)) << x;
    }

    // Laid out again on the shown face: the new text with its runs alone.
    eval("rtd-layout/with [\"ab\" u [\"c\"] s [\"d\"]] r");
    render();
    EXPECT_EQ(grid(), "abcd        \n");
    for (int x = 0; x < 12; x++) {
        EXPECT_EQ(has(at(x, 0), screen::ATTR_UNDERLINE), x == 2) << x;
        EXPECT_EQ(has(at(x, 0), screen::ATTR_STRIKE), x == 3) << x;
        EXPECT_FALSE(has(at(x, 0), screen::ATTR_BOLD | screen::ATTR_ITALIC)) << x;
        EXPECT_EQ(at(x, 0).fg, COLOUR_DEFAULT) << x;
        EXPECT_EQ(at(x, 0).bg, COLOUR_DEFAULT) << x;
    }
}

// Runs count characters: one above U+FFFF is one, however many cells it
// takes (the face of a smile takes two, a mathematical A one).
TEST_F(RichText, ACharacterAboveFFFFIsOneCharacterOfARun) {
    eval("r: make face! [type: 'rich-text size: 8x1 extra: 'r]");
    eval("rtd-layout/with [\"^(1F600)\" b [\"ab\"] \"^(1D400)\" 255.0.0 [\"c\"] \"d\"] r");
    EXPECT_EQ(eval("new-line/all copy r/data false"), "[2x2 bold 5x1 255.0.0]");
    eval("w: make-window 8x1 reduce [r]");
    render();
    EXPECT_EQ(grid(), "\U0001F600ab\U0001D400cd \n");
    // Cells: the smile at 0 and 1, a 2, b 3, the A 4, c 5, d 6.
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(has(at(x, 0), screen::ATTR_BOLD), x == 2 || x == 3) << x;
        EXPECT_EQ(at(x, 0).fg, x == 5 ? RED : COLOUR_DEFAULT) << x;
    }
}

// The metrics are the back-end's measures of the text as it wraps at the
// face's width.
TEST_F(RichText, LinesAndTheirHeightOfAWrappedText) {
    eval("system/view/platform: make system/view/platform [text-box-metrics: :gui/text-box-metrics]");
    eval("m: make face! [type: 'rich-text size: 5x3 text: \"abcdefghijkl\"]");
    zel::test::expect_results({
        {"rich-text/line-count? m", "3"},
        {"rich-text/line-height? m 7", "1.0"},
        {"m/text: \"ab^/cd\" rich-text/line-count? m", "2"},
        {"t: make face! [type: 'text size: 5x3 text: \"abc\"] rich-text/line-count? t", "error script/face-type"},
        {"rich-text/line-height? t 1", "error script/face-type"},
        {"n: make face! [type: 'rich-text size: 5x3] reduce [rich-text/line-count? n rich-text/line-height? n 1]",
         "[none none]"},
    });
}

}  // namespace rich_text_tests
