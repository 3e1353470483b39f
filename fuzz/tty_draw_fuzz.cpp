// Fuzz target: the screen's primitives over random drawings. The bytes are
// read as a stream of operations on a small grid: text (a random string of
// letters, line feeds, wide characters, combining marks, escape sequences
// and stray code points, with random box, clip, alignment, wrapping,
// embedded colours and password), runs, lines, boxes, triangles, ellipses
// and fills at random points and origins (some far outside the grid), and
// the text measurements. Every operation must end, write inside the grid
// only, and leave it whole: a continuation cell only right of the wide
// character it belongs to. Each drawing is flushed through a terminal that
// keeps nothing.
//
// Built with libFuzzer (cmake -DZEL_FUZZ=ON, clang) or linked with
// replay_main.cpp, which runs the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "series/unicode_width.h"
#include "terminal/screen.h"
#include "terminal/tty.h"
#include "tests/support/silent_terminal.h"

namespace {

namespace sc = zel::screen;

void check(bool ok) {
    if (!ok) std::abort();
}

struct Bytes {
    const uint8_t* data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Mostly near the grid, now and then far outside it.
    int64_t coordinate() {
        const uint8_t b = byte();
        if (b == 0xFF) return int64_t(int32_t(uint32_t(byte()) << 24 | uint32_t(byte()) << 8));
        return int64_t(int8_t(b)) / 4;
    }
    sc::Point point() { return {coordinate(), coordinate()}; }
    sc::Rect rect() {
        const int64_t left = coordinate(), top = coordinate();
        return {left, top, left + coordinate(), top + coordinate()};
    }
};

constexpr char32_t ALPHABET[] = {
    U'a', U'b', U'\n', U'\x1b', U'[', U';', U'm', U'1', U'3', U'8', U'5', U'2', U'0', U'9',
    U'\u4E2D', U'\u0301', U'\uFF21', U'\0', U'\t', U'\U0001F600', U'\u00E9', U'K', U'?', U' ',
};

std::u32string text_of(Bytes& in) {
    std::u32string text;
    for (int n = in.byte() % 40; n > 0 && in.more(); n--) {
        const uint8_t b = in.byte();
        text += b < sizeof ALPHABET / sizeof ALPHABET[0] * 8 ? ALPHABET[b / 8] : char32_t(b * 331);
    }
    return text;
}

// A continuation cell sits right of a wide character, and a wide character
// (but a password's stars) has its continuation.
void check_grid() {
    const sc::State& s = sc::state();
    auto wide = [](const sc::ScreenCell& c) {
        return !(c.attrs & (sc::ATTR_CONTINUATION | sc::ATTR_PASSWORD)) && c.ch &&
               zel::unicode::char_width(c.ch) == 2;
    };
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            const sc::ScreenCell& c = *sc::cell_at(x, y);
            if (c.attrs & sc::ATTR_CONTINUATION) check(x > 0 && wide(*sc::cell_at(x - 1, y)));
            else if (wide(c)) check(x + 1 < s.width && (sc::cell_at(x + 1, y)->attrs & sc::ATTR_CONTINUATION));
        }
    }
}

const zel::tty::Device& SILENT = zel::test::SILENT_TERMINAL<20, 8, false>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::tty::set_device(&SILENT);
    Bytes in{data, size};
    sc::size_grid(1 + in.byte() % 20, 1 + in.byte() % 8);
    while (in.more()) {
        const uint8_t op = in.byte();
        sc::DrawContext context;
        context.origin_x = in.coordinate();
        context.origin_y = in.coordinate();
        context.clip = in.rect();
        context.pen_on = op & 0x10;
        context.fill_on = op & 0x20;
        context.pen = sc::colour256(in.byte());
        context.fill = sc::colour256(in.byte());
        switch (op % 8) {
            case 0:
            case 1: {
                const std::u32string text = text_of(in);
                const sc::Rect box = in.rect(), clip = in.rect();
                sc::TextStyle style;
                style.para = in.byte() & 0x2F;
                style.flags = uint32_t(in.byte()) << 8 & (sc::TEXT_EMBEDDED_SGR | sc::ATTR_PASSWORD | 0x700);
                style.fg = sc::colour16(in.byte());
                if (op % 8 == 0) {
                    sc::draw_text(sc::Text::of(text), box, clip, style);
                } else {
                    std::vector<sc::ScreenCell> runs;
                    for (char32_t c : text) runs.push_back({uint32_t(c), 0, 0, uint32_t(in.byte()) & 0xFFF});
                    sc::set_run_foreground(runs, in.coordinate(), in.coordinate(), 0x0000FF);
                    sc::add_run_attributes(runs, in.coordinate(), in.coordinate(), sc::ATTR_BOLD);
                    sc::draw_runs(runs, box, clip, style);
                }
                const int32_t limit = in.byte() % 12;
                const sc::TextSize wrapped = sc::text_size_wrapping(sc::Text::of(text), limit);
                const sc::TextSize fitted = sc::text_size_fitting(sc::Text::of(text), limit);
                check(wrapped.width <= limit && fitted.width <= limit);
                check(fitted.count >= 0 && size_t(fitted.count) <= text.size());
                break;
            }
            case 2: sc::draw_line(context, in.point(), in.point()); break;
            case 3: sc::draw_box(context, in.point(), in.point()); break;
            case 4: sc::draw_triangle(context, in.point(), in.point(), in.point()); break;
            case 5: sc::draw_ellipse(context, in.point(), in.coordinate(), in.coordinate()); break;
            case 6: sc::draw_ellipse_in(context, in.point(), in.point()); break;
            case 7: {
                const sc::Rect r = in.rect();
                sc::fill_rect(r.left, r.top, r.right - r.left, r.bottom - r.top, sc::colour256(in.byte()));
                break;
            }
        }
        check_grid();
    }
    sc::flush();
    sc::release();
    zel::tty::set_device(nullptr);
    return 0;
}
