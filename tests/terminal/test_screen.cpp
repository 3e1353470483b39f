// The screen: the bytes a frame writes (over a fake terminal), the erase and
// restore around prints, leaving, rendering; the colour mapping; the grid
// the primitives draw (dumped as text) and the text measurements.
// (A real terminal's view of frames and prints: tests/pty.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "foundation/utf8.h"
#include "terminal/screen.h"
#include "terminal/tty.h"
#include "tests/support/grid_text.h"
#include "tests/support/runtime_env.h"
#include "tests/support/text.h"

using namespace zel;
using screen::ScreenCell;

namespace screen_tests {

// State of the fake terminal. `written` collects every byte the device is asked to write.
// `terminal` and `shares_output` are what the device answers when asked whether it is a terminal
// and whether standard output goes to it. SetUp resets it for each test.
struct Terminal {
    std::string written;
    bool shares_output = true;
    bool terminal = true;
};
// The entries of FAKE are lambdas that capture nothing, so the only state they can reach is this
// global.
Terminal t;

// The fake device. Writes append to `t.written`, reads return no bytes, and the size query always
// reports 100 columns by 30 rows. The first and last entries read the two flags of `t`, so a test
// can change those answers between calls.
const tty::Device FAKE = {
    [] { return t.terminal; },
    [] { return true; },
    [] {},
    [](int32_t& c, int32_t& r) {
        // These 100 columns and 30 rows are what the rendering tests depend on. A 120-wide window
        // is cut to 100. An inline GUI of 5 rows at origin row 28 is pushed up to 25, because 25 +
        // 5 = 30.
        c = 100;
        r = 30;
        return true;
    },
    [](const char* bytes, size_t n) { t.written.append(bytes, n); },
    [](uint8_t*, size_t) { return size_t(0); },
    [](int) {},
    [] { return int64_t(0); },
    [] { return t.shares_output; },
};

// The fixture installs FAKE and enters GUI mode with output shared, so frames and prints reach
// `t.written`.
class Screen : public ::testing::Test {
protected:
    // Order matters here. The record is reset before the device is installed, so the first queries
    // already see the defaults. The written bytes are cleared after entering GUI mode, so nothing
    // written by entering reaches a test's expectation. The screen is then released, so each test
    // starts without a grid or a drawn frame.
    void SetUp() override {
        t = Terminal{};
        tty::set_device(&FAKE);
        tty::enter_gui_mode(true);
        t.written.clear();
        screen::release();
    }
    // The draw hook is cleared so that draw_hello, or a test's lambda, is never called from a
    // later test. The device is removed last, after GUI mode is left.
    void TearDown() override {
        screen::release();
        screen::g_hooks.draw_window = nullptr;
        tty::leave_gui_mode();
        tty::reset_input();
        tty::set_device(nullptr);
    }
    // Returns only the bytes that `operation` itself makes the device write. Anything written
    // earlier is dropped first.
    template <class F>
    std::string bytes_of(F operation) {
        t.written.clear();
        operation();
        return t.written;
    }
};

// The grid as text. The text tests compare against it with one line per row and '.' where nothing
// was drawn.
std::string dump() { return test::grid_text(); }

// Copies `cells` into row `y` from column 0. The grid must already be sized to at least
// `cells.size()` columns and more than `y` rows. The tables list a cell as character, background,
// foreground, attributes.
void set_row(int y, const std::vector<ScreenCell>& cells) {
    for (size_t x = 0; x < cells.size(); x++) *screen::cell_at(int64_t(x), y) = cells[x];
}

// Short names for the attribute bits so the tables below fit on a line.
constexpr uint32_t BOLD = screen::ATTR_BOLD, DIM = screen::ATTR_DIM, REVERSE = screen::ATTR_REVERSE,
                   ITALIC = screen::ATTR_ITALIC, STRIKE = screen::ATTR_STRIKE,
                   UNDERLINE = screen::ATTR_UNDERLINE, CONT = screen::ATTR_CONTINUATION;

// ---- Frames ----------------------------------------------------------------------------

struct FrameCase {
    // Shown with `<<` when a case fails, since every case runs inside one test.
    const char* name;
    // One vector per grid row. The grid is sized from the first row's length and the number of
    // rows.
    std::vector<std::vector<ScreenCell>> rows;
    // The exact bytes one flush must write, from the head sequence to the end of the last row.
    const char* bytes;
    // With `fullscreen` set the frame starts at the top-left with ESC [H. Otherwise it starts by
    // moving up from where the cursor was left.
    bool fullscreen = true;
    // How many rows the cursor sits below the frame's top before the flush. An inline head moves
    // up this many rows: 2 gives ESC [2A, and 0 gives no move at all.
    int32_t lines_above = 0;
};

// Worked frames. Attributes are switched on in the order dim, reverse, bold, italic, strike,
// underline and off in the same order; ESC [22m ends both bold and dim, so a dim cell after a bold
// one has dim sent again. A colour is written only when it changes, so 'b' repeats nothing. Each
// row but the last ends with ESC [49m and CR LF. A continuation cell writes nothing, a password
// cell writes '*', and char 0 and control characters write a blank. 0xE9 is written as its two
// UTF-8 bytes.
const FrameCase FRAMES[] = {
    {"full-screen head", {{{'a'}}}, "\x1b[Ha"},
    {"inline head, lines above 2", {{{'a'}}}, "\r\x1b[2A\x1b[0Ja", false, 2},
    {"inline head, lines above 0", {{{'a'}}}, "\r\x1b[0Ja", false, 0},
    {"every attribute on, then back, in order",
     {{{'x', 0, 0, DIM | REVERSE | BOLD | ITALIC | STRIKE | UNDERLINE}}},
     "\x1b[H\x1b[2m\x1b[7m\x1b[1m\x1b[3m\x1b[9m\x1b[4mx"
     "\x1b[22m\x1b[27m\x1b[22m\x1b[23m\x1b[29m\x1b[24m"},
    {"bold, then a plain cell", {{{'a', 0, 0, BOLD}, {'b'}}}, "\x1b[H\x1b[1ma\x1b[22mb"},
    {"bold, then dim: ESC [22m ends both, dim is set again",
     {{{'a', 0, 0, BOLD}, {'b', 0, 0, DIM}}}, "\x1b[H\x1b[1ma\x1b[2m\x1b[22m\x1b[2mb\x1b[22m"},
    {"bold and dim, then dim alone", {{{'a', 0, 0, BOLD | DIM}, {'b', 0, 0, DIM}}},
     "\x1b[H\x1b[2m\x1b[1ma\x1b[22m\x1b[2mb\x1b[22m"},
    {"foreground, then background; only what changes",
     {{{'a', screen::colour256(17), screen::colour256(196)}, {'b', screen::colour256(17), screen::colour256(196)},
       {'c', screen::colour256(18), screen::colour256(196)}}},
     "\x1b[H\x1b[38;5;196m\x1b[48;5;17mab\x1b[48;5;18mc\x1b[39m\x1b[49m"},
    {"a row ends on the default background", {{{'a', screen::colour256(17)}}, {{'b', screen::colour256(17)}}},
     "\x1b[H\x1b[48;5;17ma\x1b[49m\r\n\x1b[48;5;17mb\x1b[49m"},
    {"rows of default cells", {{{'a'}, {'b'}}, {{'c'}, {'d'}}, {{'e'}, {'f'}}},
     "\x1b[Hab\x1b[49m\r\ncd\x1b[49m\r\nef"},
    {"a continuation cell is skipped", {{{0x4E2D}, {0, 0, 0, CONT}, {'x'}}}, "\x1b[H\xE4\xB8\xADx"},
    {"a password cell is a star", {{{'s', 0, 0, screen::ATTR_PASSWORD}, {'t'}}}, "\x1b[H*t"},
    {"char 0 is a blank", {{{0}, {'a'}}}, "\x1b[H a"},
    {"control characters are blanks", {{{0x1B}, {'\n'}, {0x9B}, {0xE9}}}, "\x1b[H   \xC3\xA9"},
};

// Every case starts from a released screen, so nothing written by the previous case counts as
// already on the terminal.
TEST_F(Screen, AFrameWritesItsCellsAndOnlyTheChanges) {
    for (const FrameCase& c : FRAMES) {
        screen::release();
        // Width from the first row and height from the number of rows. All rows of a case are the
        // same length.
        screen::size_grid(int32_t(c.rows[0].size()), int32_t(c.rows.size()));
        for (size_t y = 0; y < c.rows.size(); y++) set_row(int(y), c.rows[y]);
        screen::State& s = screen::state();
        s.fullscreen = c.fullscreen;
        s.lines_above = c.lines_above;
        // After the flush the frame counts as drawn. With no caret set, the cursor is left on the
        // last row, so `lines_above` becomes `height - 1`: 0 for the one-row cases and 2 for the
        // three-row case.
        EXPECT_EQ(bytes_of(screen::flush), c.bytes) << c.name;
        EXPECT_TRUE(s.drawn) << c.name;
        EXPECT_EQ(s.lines_above, s.height - 1) << c.name;
    }
}

// The cell uses the same colour as both foreground and background, so each case checks both codes
// of one mode. The foreground comes first in the bytes, then the background, and both are reset to
// the defaults after the cell.
TEST_F(Screen, ColoursAreWrittenByTheirMode) {
    struct Case {
        uint32_t colour;
        const char* fg;
        const char* bg;
    };
    const Case cases[] = {
        {screen::colour16(0), "30", "40"},   {screen::colour16(7), "37", "47"},
        {screen::colour16(8), "0", "0"},     {screen::colour16(9), "39", "49"},
        {screen::colour16(10), "90", "100"}, {screen::colour16(16), "96", "106"},
        {screen::colour16(17), "97", "107"}, {screen::colour256(0), "38;5;0", "48;5;0"},
        {screen::colour256(255), "38;5;255", "48;5;255"},
        {screen::colour_rgb(1, 2, 3), "38;2;1;2;3", "48;2;1;2;3"},
        {0x03000001, "0", "0"},  // no such mode
    };
    // Full screen, so each frame begins with ESC [H and the expected string needs no inline head.
    screen::state().fullscreen = true;
    for (const Case& c : cases) {
        // One cell is enough: the whole frame is the head, the two colour codes, the character and
        // the two resets.
        screen::size_grid(1, 1);
        *screen::cell_at(0, 0) = {'a', c.colour, c.colour};
        const std::string bytes = bytes_of(screen::flush);
        const std::string expected = std::string("\x1b[H\x1b[") + c.fg + "m\x1b[" + c.bg + "ma\x1b[39m\x1b[49m";
        EXPECT_EQ(bytes, expected) << c.fg;
    }
}

// On a 5 by 3 grid the last row is written as five blanks, then the cursor moves from the end of
// that row to the caret. It takes CR, then `2 - row` rows up if that is non-zero, then `column`
// right if non-zero. For example, row 1 and column 3 give ESC [1A and ESC [3C.
TEST_F(Screen, TheCursorIsLeftOnTheCaret) {
    screen::State& s = screen::state();
    struct Case {
        int32_t row, column;
        const char* tail;
    };
    const Case cases[] = {
        {1, 3, "\r\x1b[1A\x1b[3C"},
        {0, 0, "\r\x1b[2A"},
        {2, 4, "\r\x1b[4C"},
        {2, 0, "\r"},
    };
    for (const Case& c : cases) {
        screen::size_grid(5, 3);
        s.fullscreen = true;
        screen::set_caret(c.row, c.column);
        const std::string bytes = bytes_of(screen::flush);
        // `rfind` finds the last row's five blanks. Everything after them is the cursor movement
        // only.
        EXPECT_EQ(bytes.substr(bytes.rfind("     ") + 5), c.tail) << c.row << "," << c.column;
        // After the move the cursor is on the caret's row, so `lines_above` equals that row.
        EXPECT_EQ(s.lines_above, c.row);
    }
    // Without a caret the cursor stays on the last row.
    s.caret_shown = false;
    // With the caret hidden, nothing follows the last row's blanks. `lines_above` stays at `height
    // - 1`, which is 2.
    const std::string bytes = bytes_of(screen::flush);
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "     ");
    EXPECT_EQ(s.lines_above, 2);
}

// before_print erases a drawn frame. It writes CR, moves up `lines_above` rows if that is
// non-zero, then ESC [0J. When nothing is drawn it writes nothing. In every case it leaves the
// frame undrawn with `lines_above` at 0.
TEST_F(Screen, APrintErasesTheFrameAndHasTheNextDrawnUnderIt) {
    screen::State& s = screen::state();
    struct Case {
        bool drawn;
        int32_t lines_above;
        const char* bytes;
    };
    // Also with the cursor on the frame's top row: ESC [0J, or the printed
    // line would run over the GUI's cells.
    const Case cases[] = {{true, 2, "\r\x1b[2A\x1b[0J"}, {true, 0, "\r\x1b[0J"}, {false, 0, ""}};
    for (const Case& c : cases) {
        s.drawn = c.drawn;
        s.lines_above = c.lines_above;
        // The printed text then starts where the frame's top row was.
        EXPECT_EQ(bytes_of(screen::before_print), c.bytes) << c.lines_above;
        EXPECT_FALSE(s.drawn);
        EXPECT_EQ(s.lines_above, 0);
    }
    s.redraw_requested = false;
    // after_print asks the terminal for the cursor position with ESC [6n. It also requests a
    // redraw and marks a cursor report as wanted in the input, so the next frame is placed under
    // the printed text.
    EXPECT_EQ(bytes_of(screen::after_print), "\x1b[6n");
    EXPECT_TRUE(s.redraw_requested);
    EXPECT_TRUE(tty::input().cursor_report_wanted());
}

// Two situations write nothing around a print. In the first, standard output does not go to the
// terminal. In the second, GUI mode is off. Either way the drawn frame stays as it was.
TEST_F(Screen, PrintsElsewhereLeaveTheFrameAlone) {
    screen::State& s = screen::state();
    // Standard output redirected: printed lines never touch the GUI.
    tty::leave_gui_mode();
    // The flag is changed while GUI mode is off, so entering again is done with the device
    // answering that output is not shared.
    t.shares_output = false;
    tty::enter_gui_mode(true);
    s.drawn = true;
    s.lines_above = 2;
    // The comma operator runs before_print and then after_print, as a print would.
    EXPECT_EQ(bytes_of([] { screen::before_print(), screen::after_print(); }), "");
    EXPECT_TRUE(s.drawn);
    EXPECT_EQ(s.lines_above, 2);
    // No ESC [6n was written, so no redraw waits for a cursor report.
    EXPECT_FALSE(s.redraw_requested);
    // No GUI mode at all.
    tty::leave_gui_mode();
    // Output is shared again, but with GUI mode left the hooks still write nothing.
    t.shares_output = true;
    EXPECT_EQ(bytes_of([] { screen::before_print(), screen::after_print(); }), "");
    EXPECT_TRUE(s.drawn);
}

// Standard output into the same record as the terminal's bytes, in the
// order they are written.
TEST_F(Screen, TheRunTimesPrintsGoThroughTheHooks) {
    // init is called before the output sink is set, and prints are then expected to go through
    // before_print and after_print. The sink appends to the same record as the device, so the
    // erase, the printed text and ESC [6n appear in the order they were written.
    screen::init();
    platform::set_output_sink([](void*, const char* bytes, size_t n) { t.written.append(bytes, n); }, nullptr);
    screen::State& s = screen::state();
    const struct {
        void (*print)();
        const char* bytes;
    } cases[] = {
        {[] { platform::print({"printed ", int32_t(2)}); }, "\r\x1b[1A\x1b[0Jprinted 2\x1b[6n"},
        {[] { platform::print_line({"a line"}); }, "\r\x1b[1A\x1b[0Ja line\n\x1b[6n"},
    };
    for (const auto& c : cases) {
        s.drawn = true;
        s.lines_above = 1;
        s.redraw_requested = false;
        // Each case sets the frame drawn again, because the previous print erased it.
        EXPECT_EQ(bytes_of(c.print), c.bytes);
        EXPECT_TRUE(s.redraw_requested);
    }
    // Without this, platform prints in later tests would keep appending to `t`.
    platform::reset_output_sink();
}

// leave moves the cursor below a drawn GUI of height 5 and ends with CR LF. From the caret's row
// it moves down `height - lines_above` rows: 5 - 2 = 3, and 5 - 0 = 5. Without a caret the cursor
// is already on the last row, and after an erase nothing is drawn, so both write only CR LF.
TEST_F(Screen, LeavingPutsTheCursorBelowTheGui) {
    screen::State& s = screen::state();
    struct Case {
        const char* name;
        bool on_caret;
        int32_t lines_above;
        bool drawn;
        const char* bytes;
    };
    const Case cases[] = {
        {"the caret below the first row", true, 2, true, "\x1b[3B\r\n"},
        {"the caret on the first row", true, 0, true, "\x1b[5B\r\n"},
        {"no caret: on the last row already", false, 4, true, "\r\n"},
        {"the frame erased for a print", true, 0, false, "\r\n"},
    };
    for (const Case& c : cases) {
        s.height = 5;
        s.cursor_on_caret = c.on_caret;
        s.lines_above = c.lines_above;
        s.drawn = c.drawn;
        EXPECT_EQ(bytes_of(screen::leave), c.bytes) << c.name;
    }
}

// The alternate screen is switched only for a full-screen window, and only when its state changes.
// A second on, or a second off, writes nothing. Switching on also clears the screen. clear_screen
// writes ESC [2J only in full screen. Switching off clears the screen before leaving the alternate
// screen.
TEST_F(Screen, TheAlternateScreenIsForAFullScreenWindowOnly) {
    screen::State& s = screen::state();
    EXPECT_EQ(bytes_of(screen::alternate_screen_on), "");
    EXPECT_EQ(bytes_of(screen::clear_screen), "");
    s.fullscreen = true;
    EXPECT_EQ(bytes_of(screen::alternate_screen_on), "\x1b[?1049h\x1b[2J");
    EXPECT_EQ(bytes_of(screen::alternate_screen_on), "");
    EXPECT_EQ(bytes_of(screen::clear_screen), "\x1b[2J");
    EXPECT_EQ(bytes_of(screen::alternate_screen_off), "\x1b[2J\x1b[?1049l");
    EXPECT_EQ(bytes_of(screen::alternate_screen_off), "");
}

// ---- Rendering -------------------------------------------------------------------------

int g_draws = 0;

// Counts its calls so the tests can tell whether render called the hook. It draws "hello" in a 5
// by 1 box at the top-left.
void draw_hello(screen::Window&) {
    g_draws++;
    screen::draw_text(screen::Text::of(U"hello"), {0, 0, 5, 1}, {0, 0, 5, 1}, {});
}

// render writes nothing and calls no hook until a redraw is requested. It then draws once and
// clears the request, so a second render is silent again.
TEST_F(Screen, RenderDrawsTheActiveWindowWhenARedrawWasRequested) {
    screen::State& s = screen::state();
    screen::Window window{0, 0, 120, 2};
    s.window = &window;
    screen::g_hooks.draw_window = draw_hello;
    g_draws = 0;
    EXPECT_EQ(bytes_of(screen::render), "");
    EXPECT_EQ(g_draws, 0);
    screen::request_redraw();
    const std::string frame = bytes_of(screen::render);
    EXPECT_EQ(g_draws, 1);
    // Cut to the terminal's 100 columns; the cursor hidden first.
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.height, 2);
    // The cursor is hidden first, then the inline head for `lines_above` 0. "hello" is followed by
    // 95 blanks to fill 100 columns, then the row end. The second row is 100 blanks with no row
    // end after it.
    EXPECT_EQ(frame, "\x1b[?25l\r\x1b[0Jhello" + std::string(95, ' ') + "\x1b[49m\r\n" + std::string(100, ' '));
    EXPECT_FALSE(s.redraw_requested);
    EXPECT_EQ(bytes_of(screen::render), "");

    // A caret shows the cursor after the frame.
    screen::g_hooks.draw_window = [](screen::Window&) { screen::set_caret(0, 2); };
    screen::request_redraw();
    const std::string with_caret = bytes_of(screen::render);
    EXPECT_EQ(with_caret.substr(with_caret.size() - 15), "\r\x1b[1A\x1b[2C\x1b[?25h");

    // An extent of no whole cell, or none at all, draws no frame.
    screen::Window nothing{0, 0, -3, std::nanf("")};
    s.window = &nothing;
    screen::request_redraw();
    screen::render();
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
}

// Rows 28 to 32 would not fit the terminal's 30 rows, so the origin is moved to row 25, making the
// last row 29. In full screen the origin is set to 0,0, and this happens on a render with no new
// request.
TEST_F(Screen, AnInlineGuiIsPushedUpToFit) {
    screen::State& s = screen::state();
    screen::Window window{0, 0, 10, 5};
    s.window = &window;
    tty::input().origin_row = 28;
    screen::request_redraw();
    screen::render();
    EXPECT_EQ(tty::input().origin_row, 25);
    tty::input().origin_row = 3;
    tty::input().origin_column = 4;
    s.fullscreen = true;
    screen::render();
    EXPECT_EQ(tty::input().origin_row, 0);
    EXPECT_EQ(tty::input().origin_column, 0);
}

// With GUI mode off, render neither writes nor calls the hook, even after a request. leave writes
// nothing either.
TEST_F(Screen, WithoutGuiModeNothingIsDrawn) {
    screen::State& s = screen::state();
    tty::leave_gui_mode();
    screen::Window window{0, 0, 10, 5};
    s.window = &window;
    screen::g_hooks.draw_window = draw_hello;
    g_draws = 0;
    screen::request_redraw();
    EXPECT_EQ(bytes_of(screen::render), "");
    EXPECT_EQ(g_draws, 0);
    EXPECT_EQ(bytes_of(screen::leave), "");
}

// ---- Colours ---------------------------------------------------------------------------

TEST(ScreenColour, RgbMapsToTheNearestOfCubeAndGrey) {
    // The four channel values are packed into one word: r in the low byte, then g, b, and
    // transparency in the high byte.
    struct Case {
        uint32_t r, g, b, transparency;
        uint32_t colour;
    };
    // Each colour maps to the nearest entry among the 256-colour cube and grey ramp. A tie is
    // settled in favour of the grey, as the 4.4.4 case shows. A transparency of 254 still maps by
    // colour, and only 255 gives the default colour.
    const Case cases[] = {
        {255, 0, 0, 0, screen::colour256(196)},
        {30, 30, 30, 0, screen::colour256(234)},
        {4, 4, 4, 0, screen::colour256(232)},  // as near black (16) as grey 8: the grey
        {0, 0, 0, 0, screen::colour256(16)},
        {255, 255, 255, 0, screen::colour256(231)},
        {95, 135, 175, 0, screen::colour256(67)},
        {240, 240, 240, 0, screen::colour256(255)},
        {128, 128, 128, 0, screen::colour256(244)},
        {114, 115, 0, 0, screen::colour256(64)},  // the levels' edges: 95 and 135
        {255, 0, 0, 254, screen::colour256(196)},
        {255, 0, 0, 255, screen::COLOUR_DEFAULT},  // fully transparent
    };
    // For example, 255.0.0 with transparency 254 packs to 0xFE0000FF.
    for (const Case& c : cases)
        EXPECT_EQ(screen::rgb_to_terminal(c.r | c.g << 8 | c.b << 16 | c.transparency << 24), c.colour)
            << c.r << "." << c.g << "." << c.b << "." << c.transparency;
    // These check single PALETTE entries directly.
    EXPECT_EQ(screen::PALETTE[7].r, 192);
    EXPECT_EQ(screen::PALETTE[8].g, 128);
    EXPECT_EQ(screen::PALETTE[9].r, 255);
    EXPECT_EQ(screen::PALETTE[9].g, 0);
}

// ---- Text ------------------------------------------------------------------------------

struct TextCase {
    // Shown when a case fails, since all cases share one test.
    const char* name;
    std::u32string text;
    // `box` is where the text is laid out and aligned. `clip` limits which cells are written. Both
    // are given as left, top, right, bottom.
    screen::Rect box, clip;
    // Alignment bits and PARA_WRAP. With 0 the text is left and top aligned, and lines longer than
    // the box are cut.
    uint32_t para;
    const char* grid;  // a 6x4 grid after drawing
    // TextStyle flags, such as TEXT_EMBEDDED_SGR.
    uint32_t flags = 0;
};

constexpr uint32_t WRAP = screen::PARA_WRAP;

// Worked layouts. Centring splits the free space with the odd column on the right: (6 - 2) / 2 =
// 2, but (5 - 2) / 2 = 1. Middle puts 2 lines in 4 rows from row 1. Text wider than the box is
// drawn from the left and cut. A wide character that would cross the clip's last column ends that
// line, or wraps when PARA_WRAP is set. In one column it can never fit, so alone it ends the text,
// and among other characters it is skipped. Rows or columns outside the clip are laid out but not
// written. With the flag, escape sequences are dropped: a lone ESC before 'x' drops only the ESC,
// and an unterminated sequence at the end draws nothing.
const TextCase TEXTS[] = {
    {"left", U"ab", {0, 0, 6, 1}, {0, 0, 6, 4}, 0, "ab....\n......\n......\n......\n"},
    {"centred", U"ab", {0, 0, 6, 1}, {0, 0, 6, 4}, screen::PARA_CENTER, "..ab..\n......\n......\n......\n"},
    {"centred, an odd space", U"ab", {0, 0, 5, 1}, {0, 0, 6, 4}, screen::PARA_CENTER,
     ".ab...\n......\n......\n......\n"},
    {"right", U"ab", {0, 0, 6, 1}, {0, 0, 6, 4}, screen::PARA_RIGHT, "....ab\n......\n......\n......\n"},
    {"middle and bottom", U"a\nb", {0, 0, 6, 4}, {0, 0, 6, 4}, screen::PARA_MIDDLE,
     "......\na.....\nb.....\n......\n"},
    {"bottom, right", U"ab\nc", {0, 0, 6, 4}, {0, 0, 6, 4}, screen::PARA_BOTTOM | screen::PARA_RIGHT,
     "......\n......\n....ab\n....c.\n"},
    {"too wide to align", U"abcdefgh", {0, 0, 6, 1}, {0, 0, 6, 4}, screen::PARA_CENTER,
     "abcdef\n......\n......\n......\n"},
    {"one column, cut", U"ab\ncd", {0, 0, 1, 4}, {0, 0, 1, 4}, 0, "a.....\nc.....\n......\n......\n"},
    {"one column, wrapped", U"ab\ncd", {0, 0, 1, 4}, {0, 0, 1, 4}, WRAP, "a.....\nb.....\nc.....\nd.....\n"},
    {"wrapping stops at the clip's bottom", U"abcdefghij", {0, 0, 2, 4}, {0, 0, 2, 2}, WRAP,
     "ab....\ncd....\n......\n......\n"},
    {"a wide character in the clip's last column is cut", U"ab\u4E2Dc\nxy", {0, 0, 3, 4}, {0, 0, 3, 4}, 0,
     "ab....\nxy....\n......\n......\n"},
    {"... and wrapped to the next row", U"ab\u4E2Dc", {0, 0, 3, 4}, {0, 0, 3, 4}, WRAP,
     "ab....\n\u4E2Dc...\n......\n......\n"},
    {"a wide character alone in one column ends", U"\u4E2D", {0, 0, 1, 4}, {0, 0, 1, 4}, WRAP,
     "......\n......\n......\n......\n"},
    {"... and is skipped among others", U"a\u4E2Db", {0, 0, 1, 4}, {0, 0, 1, 4}, WRAP,
     "a.....\nb.....\n......\n......\n"},
    {"rows above the clip skipped", U"r0\nr1\nr2\nr3", {0, 0, 6, 4}, {0, 2, 6, 4}, 0,
     "......\n......\nr2....\nr3....\n"},
    {"wrapped rows above the clip skipped", U"abcdef", {0, 0, 2, 4}, {0, 1, 2, 4}, WRAP,
     "......\ncd....\nef....\n......\n"},
    {"columns left of the clip skipped", U"abcd\n\u4E2Dxy", {0, 0, 6, 4}, {1, 0, 6, 4}, 0,
     ".bcd..\n..xy..\n......\n......\n"},
    {"a box partly off the grid", U"abc\nde", {-1, -1, 5, 3}, {-1, -1, 5, 3}, 0,
     "e.....\n......\n......\n......\n"},
    {"a combining mark takes no cell", U"e\u0301x", {0, 0, 6, 1}, {0, 0, 6, 4}, 0,
     "ex....\n......\n......\n......\n"},
    {"embedded sequences are not drawn", U"a\x1b[1;38;5;196mb\x1b[Kc\x1b[2Jd\x1bxe\x1b[12", {0, 0, 6, 1},
     {0, 0, 6, 4}, 0, "abcdxe\n......\n......\n......\n", screen::TEXT_EMBEDDED_SGR},
    {"... nor measured", U"\x1b[7mab\x1b[27m", {0, 0, 6, 1}, {0, 0, 6, 4}, screen::PARA_CENTER,
     "..ab..\n......\n......\n......\n", screen::TEXT_EMBEDDED_SGR},
    {"without the flag an ESC is a character", U"\x1b[1mab", {0, 0, 6, 1}, {0, 0, 6, 4}, 0,
     "\x1b[1mab\n......\n......\n......\n"},
};

// Each case sizes the same 6 by 4 grid, and its expected dump shows only that case's text.
TEST_F(Screen, TextIsAlignedCutWrappedAndClipped) {
    for (const TextCase& c : TEXTS) {
        screen::size_grid(6, 4);
        screen::TextStyle style;
        style.para = c.para;
        style.flags = c.flags;
        screen::draw_text(screen::Text::of(c.text), c.box, c.clip, style);
        EXPECT_EQ(dump(), c.grid) << c.name;
    }
}

// The style starts every cell underlined, with foreground 21 and background 250. Embedded codes
// then change only what they name. 1 adds bold, 38;5;196 sets the foreground, and 7 adds reverse.
// 27;22;39 removes reverse and bold and sets the foreground to colour16(9) rather than back to 21.
// 0 clears everything, the style's underline and colours included, so 'f' is all zeros. The last
// code sets italic, strike, dim and two colour16 colours. The eighth cell was never drawn.
TEST_F(Screen, TextCellsTakeTheStyle) {
    screen::size_grid(8, 1);
    const screen::TextStyle style{screen::ATTR_UNDERLINE | screen::TEXT_EMBEDDED_SGR, 0, screen::colour256(21),
                                  screen::colour256(250)};
    screen::draw_text(screen::Text::of(U"a\x1b[1mb\x1b[38;5;196mc\x1b[7md\x1b[27;22;39me\x1b[0mf\x1b[3;9;2;93;104mg"),
                      {0, 0, 8, 1}, {0, 0, 8, 1}, style);
    const ScreenCell expected[] = {
        {'a', screen::colour256(250), screen::colour256(21), UNDERLINE},
        {'b', screen::colour256(250), screen::colour256(21), UNDERLINE | BOLD},
        {'c', screen::colour256(250), screen::colour256(196), UNDERLINE | BOLD},
        {'d', screen::colour256(250), screen::colour256(196), UNDERLINE | BOLD | REVERSE},
        {'e', screen::colour256(250), screen::colour16(9), UNDERLINE},
        {'f', 0, 0, 0},
        {'g', screen::colour16(14), screen::colour16(13), ITALIC | STRIKE | DIM},
        {0},
    };
    for (int x = 0; x < 8; x++) EXPECT_EQ(*screen::cell_at(x, 0), expected[x]) << x;
}

// Reverse video or a background still on at a line's end reaches the box's
// right edge (within the clip); other attributes, and a line ended with
// them off, stop at the text.
TEST_F(Screen, ALineEndedInReverseOrABackgroundFillsItsRow) {
    struct Case {
        const char* name;
        const char32_t* text;
        screen::Rect clip;
        const char* reversed;  // a row, '#' where the cell is in reverse
        uint32_t row_bg;       // the background of row 1's last cell
    };
    const Case cases[] = {
        {"reverse off after the line feed", U"a\n\x1b[7mb\n\x1b[27mc", {0, 0, 5, 3}, ".....\n####.\n.....\n", 0},
        {"reverse off before it", U"a\n\x1b[7mb\x1b[27m\nc", {0, 0, 5, 3}, ".....\n#....\n.....\n", 0},
        {"cut to the clip", U"a\n\x1b[7mb\n\x1b[27mc", {0, 0, 2, 3}, ".....\n##...\n.....\n", 0},
        {"underline alone stops at the text", U"a\n\x1b[4mb\n\x1b[24mc", {0, 0, 5, 3}, ".....\n.....\n.....\n",
         0},
        {"a background", U"a\n\x1b[41mb\n\x1b[49mc", {0, 0, 5, 3}, ".....\n.....\n.....\n",
         screen::colour16(1)},
    };
    // In each case line two is "b", drawn with reverse, underline or a background switched on by
    // an embedded code. The cases differ in whether that code is turned off before or after the
    // line feed.
    for (const Case& c : cases) {
        screen::size_grid(5, 3);
        screen::TextStyle style;
        style.flags = screen::TEXT_EMBEDDED_SGR;
        screen::draw_text(screen::Text::of(c.text), {0, 0, 4, 3}, c.clip, style);
        std::string reversed;
        for (int y = 0; y < 3; y++) {
            for (int x = 0; x < 5; x++) reversed += (screen::cell_at(x, y)->attrs & REVERSE) ? '#' : '.';
            reversed += '\n';
        }
        // Reverse left on at the end of the line fills columns 0 to 3, or only 0 to 1 when the
        // clip is 2 wide. Reverse turned off before the line feed stops at 'b'. Underline never
        // fills.
        EXPECT_EQ(reversed, c.reversed) << c.name;
        // Column 3 is the box's last column. Only a background left on at the line's end colours
        // it.
        EXPECT_EQ(screen::cell_at(3, 1)->bg, c.row_bg) << c.name;
        EXPECT_EQ(screen::cell_at(4, 1)->bg, 0u) << c.name;  // past the box
    }
}

// A wide character takes two cells: its character in the first and CONT in the second.
TEST_F(Screen, WideAndPasswordCells) {
    screen::state().fullscreen = true;
    screen::size_grid(6, 2);
    screen::draw_text(screen::Text::of(U"\u4E2Da"), {0, 0, 6, 1}, {0, 0, 6, 1}, {});
    EXPECT_EQ(screen::cell_at(0, 0)->ch, 0x4E2Du);
    // The second cell holds only CONT, with no other attribute bits.
    EXPECT_EQ(screen::cell_at(1, 0)->attrs, CONT);
    // A password covers both columns with stars: the frame writes one a cell.
    screen::draw_text(screen::Text::of(U"\u4E2Da"), {0, 1, 6, 2}, {0, 1, 6, 2},
                      {screen::ATTR_PASSWORD, 0, 0, 0});
    // In a password the second column carries ATTR_PASSWORD instead of CONT, so the flush writes
    // it as a star and does not skip it.
    EXPECT_EQ(screen::cell_at(1, 1)->attrs, screen::ATTR_PASSWORD);
    // These 20 bytes are ESC [H (3 bytes) and the three UTF-8 bytes of the wide character. Then
    // come "a" and three blanks (4), ESC [49m (5), CR LF (2), and three stars, one for each column
    // of the password row.
    EXPECT_EQ(bytes_of(screen::flush).substr(0, 20), "\x1b[H\xE4\xB8\xAD" "a   \x1b[49m\r\n***");
}

// Three wide characters fill all 6 columns. Writing over either half of one blanks its other half.
// Column 0 becomes blank for the point at 1, column 3 for the point at 2, and column 4 for the
// fill at 5. None keeps CONT.
TEST_F(Screen, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    screen::size_grid(6, 1);
    screen::draw_text(screen::Text::of(U"\u4E2D\u4E2D\u4E2D"), {0, 0, 6, 1}, {0, 0, 6, 1}, {});
    screen::DrawContext context;
    context.clip = {0, 0, 6, 1};
    screen::draw_line(context, {1, 0}, {1, 0});  // the right half of the first
    screen::draw_line(context, {2, 0}, {2, 0});  // the left half of the second
    // A fill with colour 0 leaves a blank cell, dumped as a space.
    screen::fill_rect(5, 0, 1, 1, 0);            // the right half of the third
    EXPECT_EQ(dump(), " \u2588\u2588   \n");
    for (int x = 0; x < 6; x++) EXPECT_FALSE(screen::cell_at(x, 0)->attrs & CONT) << x;
}

// Each run call takes a start and a length and is cut to the runs that exist. Start -1 with length
// 2 reaches only 'a', start 4 with length 10 reaches 'e' and 'f', and start 6 reaches nothing. In
// draw_runs, cells with no colour of their own take the style's colours, while attributes are
// combined with the style's reverse.
TEST_F(Screen, RichTextRunsKeepTheirOwnStyle) {
    std::vector<ScreenCell> runs;
    for (char32_t c : std::u32string(U"abcdef")) runs.push_back({uint32_t(c)});
    // 0x0000FF is 255.0.0 in the rgb_to_terminal packing, which mapped to colour256(196) above.
    screen::set_run_foreground(runs, 1, 2, 0x0000FF);     // 255.0.0
    screen::set_run_background(runs, 4, 10, 0x00FF00);    // 0.255.0, cut at the end
    screen::add_run_attributes(runs, -1, 2, BOLD);        // from before the start: a only
    screen::add_run_attributes(runs, 2, 1, ITALIC);
    screen::add_run_attributes(runs, 5, 1, UNDERLINE | STRIKE);
    screen::set_run_foreground(runs, 6, 1, 0xFFFFFF);     // past the end: nothing
    screen::size_grid(6, 1);
    screen::draw_runs(runs, {0, 0, 6, 1}, {0, 0, 6, 1},
                      {screen::ATTR_REVERSE, 0, screen::colour256(7), screen::colour256(8)});
    // These are the colours the two packed values map to, and the style's own foreground and
    // background.
    const uint32_t red = screen::colour256(196), green = screen::colour256(46);
    const uint32_t fg = screen::colour256(7), bg = screen::colour256(8);
    const ScreenCell expected[] = {
        {'a', bg, fg, REVERSE | BOLD},   {'b', bg, red, REVERSE},
        {'c', bg, red, REVERSE | ITALIC}, {'d', bg, fg, REVERSE},
        {'e', green, fg, REVERSE},        {'f', green, fg, REVERSE | UNDERLINE | STRIKE},
    };
    for (int x = 0; x < 6; x++) EXPECT_EQ(*screen::cell_at(x, 0), expected[x]) << x;
}

// `data1` is the position reading starts from. The count is the characters left after it, and a
// start past the end gives 0. The cases cover character units of 1, 2 and 4.
TEST(ScreenText, AStringIsReadFromItsPosition) {
    struct Case {
        int unit;
        std::vector<uint32_t> chars;
    };
    const Case cases[] = {{1, {'x', 'a', 0xE9}}, {2, {'x', 0x4E2D, 'b'}}, {4, {'x', 0x1F600, 'c'}}};
    for (const Case& c : cases) {
        // Each case has three characters, so starting after the first leaves a count of 2.
        Cell string = test::chars(c.chars, c.unit);
        string.data1 = 1;  // after the first character
        const screen::Text text = screen::text_of(&string);
        ASSERT_EQ(text.count, 2u) << c.unit;
        EXPECT_EQ(text.unit, c.unit);
        EXPECT_EQ(text.at(0), c.chars[1]);
        EXPECT_EQ(text.at(1), c.chars[2]);
        string.data1 = 5;  // past the tail
        EXPECT_EQ(screen::text_of(&string).count, 0u);
    }
}

// text_size_wrapping walks the whole text, moving to a new line at the limit. text_size_fitting
// stops at the first wrap but continues over line feeds. For example, "abcde" at limit 2 wraps to
// ab, cd, e: width 2 over 3 lines. Fitting stops after "ab", with a count of 2. "a\nbcdef" at
// limit 3 fits "a" and "bcd": 2 lines and 5 characters. A wide character that cannot fit even on
// an empty line ends both walks, without counting the line it would start.
TEST(ScreenMeasure, BothTextSizeForms) {
    struct Case {
        const char* name;
        std::u32string text;
        int32_t limit;
        screen::TextSize wrapping, fitting;  // width, lines, count
    };
    const Case cases[] = {
        {"no limit", U"abc\n\u4E2Dde", INT32_MAX, {4, 2, 7}, {4, 2, 7}},
        {"a line feed", U"ab\n", INT32_MAX, {2, 2, 3}, {2, 2, 3}},
        {"empty", U"", 10, {0, 1, 0}, {0, 1, 0}},
        {"wrapped at the limit", U"abcde", 2, {2, 3, 5}, {2, 1, 2}},
        {"a wide character past the limit moves on / is taken back", U"ab\u4E2D", 3, {2, 2, 3}, {2, 1, 2}},
        {"a wide character on an empty line ends the walk", U"\u4E2Dab", 1, {0, 1, 0}, {0, 1, 0}},
        {"... also after a wrap", U"a\u4E2Db", 1, {1, 1, 1}, {1, 1, 1}},
        {"a wide character fits exactly", U"a\u4E2D", 3, {3, 1, 2}, {3, 1, 2}},
        {"a line feed then a narrow limit", U"abcd\nxy", 2, {2, 3, 7}, {2, 1, 2}},
        {"a short line first", U"a\nbcdef", 3, {3, 3, 7}, {3, 2, 5}},
    };
    for (const Case& c : cases) {
        // Both forms measure the same Text with the same limit.
        const screen::Text text = screen::Text::of(c.text);
        const screen::TextSize w = screen::text_size_wrapping(text, c.limit);
        const screen::TextSize f = screen::text_size_fitting(text, c.limit);
        EXPECT_EQ(w.width, c.wrapping.width) << c.name;
        EXPECT_EQ(w.lines, c.wrapping.lines) << c.name;
        EXPECT_EQ(f.width, c.fitting.width) << c.name;
        EXPECT_EQ(f.lines, c.fitting.lines) << c.name;
        EXPECT_EQ(f.count, c.fitting.count) << c.name;
    }
}

// ---- Shapes ----------------------------------------------------------------------------

// What `draw` leaves on a grid of the size: "#" a full block, "+" a blank
// (on the fill colour), box-drawing characters as they are.
template <class F>
std::string picture(int32_t columns, int32_t rows, F draw) {
    // The grid is sized first, so the shape is drawn onto a grid of exactly `columns` by `rows`.
    screen::size_grid(columns, rows);
    draw();
    std::string all = dump();
    // The full block is three bytes in UTF-8, so each find replaces those three bytes with one
    // '#'.
    for (size_t i = 0; (i = all.find("\u2588", i)) != std::string::npos;) all.replace(i, 3, "#");
    // Blanks come from the fill colour, so '+' shows where a shape was filled.
    for (size_t i = 0; (i = all.find(' ', i)) != std::string::npos;) all[i] = '+';
    return all;
}

// Lines from the centre (8,4) to eight ends, one in each octant. The clip is the whole grid, so
// nothing is cut.
TEST_F(Screen, LinesInEveryOctant) {
    screen::DrawContext context;
    context.clip = {0, 0, 17, 9};
    const screen::Point ends[] = {{14, 6}, {10, 8}, {6, 8}, {2, 6}, {2, 2}, {6, 0}, {10, 0}, {14, 2}};
    const std::string star = picture(17, 9, [&] {
        for (const screen::Point& end : ends) screen::draw_line(context, {8, 4}, end);
    });
    EXPECT_EQ(star,
              "......#...#......\n"
              "......#...#......\n"
              "..##...#.#...##..\n"
              "....####.####....\n"
              ".......###.......\n"
              "....####.####....\n"
              "..##...#.#...##..\n"
              "......#...#......\n"
              "......#...#......\n");
}

// Points are offset by the origin (10,3) and then cut to the clip. For example, the box from (8,1)
// to (14,4) lands from (18,4) to (24,7). Its right edge falls outside column 21, so only the
// top-left corner, the left edge and parts of the top and bottom edges are drawn, with the inside
// filled.
TEST_F(Screen, ShapesAtAnOriginInsideAClip) {
    screen::DrawContext context;
    context.origin_x = 10;
    context.origin_y = 3;
    context.clip = {10, 3, 22, 9};
    context.fill_on = true;
    context.fill = screen::colour256(21);
    context.pen = screen::colour256(196);
    // The clip: columns 10 to 21, rows 3 to 8.
    const std::string box = picture(24, 10, [&] { screen::draw_box(context, {8, 1}, {14, 4}); });
    EXPECT_EQ(box,
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "..................\u250C\u2500\u2500\u2500..\n"
              "..................\u2502+++..\n"
              "..................\u2502+++..\n"
              "..................\u2514\u2500\u2500\u2500..\n"
              "........................\n"
              "........................\n");
    // Filled from the top row down to the bottom point's, between the edges
    // truncated, then outlined.
    const std::string triangle = picture(24, 10, [&] { screen::draw_triangle(context, {1, 0}, {10, 3}, {4, 8}); });
    EXPECT_EQ(triangle,
              "........................\n"
              "........................\n"
              "........................\n"
              "...........##...........\n"
              "...........#+###........\n"
              "...........+#+++###.....\n"
              "............#++++++##...\n"
              "............#++++++#....\n"
              "............+#++++#.....\n"
              "........................\n");
    // The ellipse's bounds land from (11,4) to (24,10) and are cut at column 21 and row 8.
    const std::string ellipse = picture(24, 10, [&] { screen::draw_ellipse_in(context, {1, 1}, {14, 7}); });
    EXPECT_EQ(ellipse,
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "...............#######..\n"
              ".............##+++++++..\n"
              "...........##+++++++++..\n"
              "...........#++++++++++..\n"
              "...........##+++++++++..\n"
              "........................\n");
    // The centre lands at (16,6). Rows run from 3 to 9, cut at 8, while the widest rows reach
    // column 10, six columns left of the centre.
    const std::string circle = picture(24, 10, [&] { screen::draw_circle(context, {6, 3}, 3); });
    EXPECT_EQ(circle,
              "........................\n"
              "........................\n"
              "........................\n"
              ".............#######....\n"
              "...........##+++++++##..\n"
              "..........#+++++++++++..\n"
              "..........#+++++++++++..\n"
              "..........#+++++++++++..\n"
              "...........##+++++++##..\n"
              "........................\n");
    // A line from outside the clip: the cells inside it.
    const std::string line = picture(24, 10, [&] { screen::draw_line(context, {-3, -1}, {20, 6}); });
    EXPECT_EQ(line,
              "........................\n"
              "........................\n"
              "........................\n"
              "..........##............\n"
              "............####........\n"
              "................###.....\n"
              "...................###..\n"
              "........................\n"
              "........................\n"
              "........................\n");
    // Outlines only; nothing when the clip is off the grid.
    context.fill_on = false;
    const std::string outline = picture(24, 10, [&] { screen::draw_ellipse_in(context, {1, 1}, {8, 4}); });
    EXPECT_EQ(outline,
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              ".............#####......\n"
              "............#.....#.....\n"
              "...........#.......#....\n"
              "............#.....#.....\n"
              ".............#####......\n"
              "........................\n");
    // A clip from column 30 lies wholly to the right of a 4-column grid, so neither the box nor
    // the circle writes any cell.
    context.clip = {30, 0, 40, 5};
    EXPECT_EQ(picture(4, 2, [&] {
                  screen::draw_box(context, {0, 0}, {3, 3});
                  screen::draw_circle(context, {0, 0}, 2);
              }),
              "....\n....\n");
}

}  // namespace screen_tests
