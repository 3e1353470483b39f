// Frames on a real terminal: the test helper draws through the screen
// module, inline under printed lines or full-screen, and prints lines
// between frames ("p"); the screen libvterm shows must be the one a user
// would see.
#include <gtest/gtest.h>

#include <string>

#include "tests/pty/pty_session.h"

using namespace zel;

namespace {

const char* const MIDDLE = "GUI middle ==========";
const char* const BOTTOM = "GUI bottom ----------";

std::string top(int origin) { return "GUI top, origin " + std::to_string(origin); }

}  // namespace

TEST(GuiScreen, AnInlineFrameLandsUnderThePrintedLinesAndPrintsScrollAboveIt) {
    pty::Session s({ZEL_FAULT_HELPER, "screen-inline"}, 80, 24);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for(top(3))) << s.screen();
    EXPECT_EQ(s.row(0), "one");
    EXPECT_EQ(s.row(2), "three");
    EXPECT_EQ(s.row(3), top(3));
    EXPECT_EQ(s.row(4), MIDDLE);
    EXPECT_EQ(s.row(5), BOTTOM);
    EXPECT_FALSE(s.alternate_screen());
    EXPECT_FALSE(s.cursor_visible());

    // A line printed between frames takes the GUI's first row, nothing of
    // the GUI left on it; the next frame is drawn under it, and knows it.
    for (int printed = 1; printed <= 2; printed++) {
        s.type("p");
        ASSERT_TRUE(s.wait_for(top(3 + printed))) << s.screen();
        EXPECT_EQ(s.row(2 + printed), "printed") << printed;
        EXPECT_EQ(s.row(3 + printed), top(3 + printed));
        EXPECT_EQ(s.row(5 + printed), BOTTOM);
        EXPECT_EQ(s.row(6 + printed), "");
    }
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
    // Leaving puts the cursor under the GUI, which stays as it was.
    EXPECT_EQ(s.row(7), BOTTOM);
    EXPECT_EQ(s.row(8), "after");
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(s.mode_restored());
}

// A terminal that never answers cursor queries is asked once: after its
// first query went unanswered, a print asks nothing (each query left open
// would hold the GUI's end for a second).
TEST(GuiScreen, ATerminalThatNeverAnswersIsAskedNoMore) {
    pty::Session s({ZEL_FAULT_HELPER, "screen-inline"}, 80, 24);
    ASSERT_TRUE(s.started());
    s.answer_queries(false);
    ASSERT_TRUE(s.wait_for(MIDDLE)) << s.screen();
    // The program's own second for the answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
    while (std::chrono::steady_clock::now() < until) s.pump(std::chrono::milliseconds(50));
    ASSERT_TRUE(s.wait_sleeps(2));
    s.type("p");
    ASSERT_TRUE(s.wait_for("printed")) << s.screen();
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
    size_t asked = 0;
    for (size_t at = s.written().find("\x1b[6n"); at != std::string::npos; at = s.written().find("\x1b[6n", at + 1))
        asked++;
    EXPECT_EQ(asked, 1u);
    EXPECT_TRUE(s.mode_restored());
}

// The cursor sits on a one-row GUI's only row: the erase must clear it
// from there too.
TEST(GuiScreen, APrintedLineTakesAOneRowGuisPlace) {
    pty::Session s({ZEL_FAULT_HELPER, "screen-line"}, 80, 24);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for(top(3))) << s.screen();
    s.type("p");
    ASSERT_TRUE(s.wait_for(top(4))) << s.screen();
    EXPECT_EQ(s.row(3), "printed");
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(GuiScreen, APrintedLineBelowAFullTerminalPushesTheGuiUp) {
    pty::Session s({ZEL_FAULT_HELPER, "screen-inline"}, 80, 6);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for(top(3))) << s.screen();
    s.type("p");
    // Printed on the frame's top row, then the frame scrolls the terminal
    // to fit under it and is placed at rows - height.
    ASSERT_TRUE(s.wait_until([&] {
        return s.row(2) == "printed" && s.row(3) == top(3) && s.row(5) == BOTTOM;
    })) << s.screen();
    EXPECT_EQ(s.row(1), "three");
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(GuiScreen, AFullScreenFrameIsOnTheAlternateScreen) {
    pty::Session s({ZEL_FAULT_HELPER, "screen-full"}, 80, 24);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for(MIDDLE)) << s.screen();
    EXPECT_TRUE(s.alternate_screen());
    EXPECT_EQ(s.row(0), top(0));
    EXPECT_EQ(s.row(1), MIDDLE);
    EXPECT_EQ(s.row(3), "");
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_FALSE(s.alternate_screen());
    EXPECT_EQ(s.row(0), "primary one");
    EXPECT_EQ(s.row(2), "primary three");
    EXPECT_EQ(s.row(3), "after");
    EXPECT_EQ(s.screen().find("GUI"), std::string::npos) << s.screen();
    EXPECT_TRUE(s.mode_restored());
}

TEST(GuiScreen, ColoursAndAttributesReadBackAsTheFrameWroteThem) {
    pty::Session s({ZEL_FAULT_HELPER, "screen-colours"}, 80, 24);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_until([&] { return s.row(3).substr(0, 4) == "BDIU"; })) << s.screen();
    const std::vector<pty::Cell> cells = s.cells(3);
    using pty::Colour;
    struct Expected {
        const char* text;
        bool bold, italic, underline, strike, reverse;
        Colour fg, bg;
    };
    const Expected expected[] = {
        {"B", true, false, false, false, false, {}, {}},
        {"D", false, false, false, false, false, {}, {}},  // dim: in the bytes below
        {"I", false, true, false, false, false, {}, {}},
        {"U", false, false, true, false, false, {}, {}},
        {"S", false, false, false, true, false, {}, {}},
        {"R", false, false, false, false, true, {}, {}},
        {"c", false, false, false, false, false, Colour::indexed(196), Colour::indexed(21)},
        {"t", false, false, false, false, false, Colour::rgb(10, 20, 30), Colour::rgb(40, 50, 60)},
        {"r", false, false, false, false, false, Colour::indexed(1), {}},
        {"g", false, false, false, false, false, Colour::indexed(10), Colour::indexed(3)},
        {"n", false, false, false, false, false, {}, {}},
    };
    for (size_t x = 0; x < sizeof expected / sizeof expected[0]; x++) {
        const Expected& e = expected[x];
        const pty::Cell& c = cells[x];
        EXPECT_EQ(c.text, e.text) << x;
        EXPECT_EQ(c.bold, e.bold) << e.text;
        EXPECT_EQ(c.italic, e.italic) << e.text;
        EXPECT_EQ(c.underline, e.underline) << e.text;
        EXPECT_EQ(c.strike, e.strike) << e.text;
        EXPECT_EQ(c.reverse, e.reverse) << e.text;
        EXPECT_TRUE(c.fg == e.fg) << e.text;
        EXPECT_TRUE(c.bg == e.bg) << e.text;
    }
    EXPECT_NE(s.written().find("\x1b[1mB\x1b[2m\x1b[22m\x1b[2mD\x1b[22m\x1b[3mI"), std::string::npos);
    s.type("q");
    EXPECT_EQ(s.wait_exit(), 0);
}
